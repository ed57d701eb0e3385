import { findLanguage, LANGUAGES, type Language } from '../tables'
import type { DictationStatus } from '../types'

export const VOICE_WORDS: Record<DictationStatus, string> = {
  idle: 'Ready',
  recording: 'Recording',
  transcribing: 'Transcribing',
  processing: 'Processing',
  done: 'Done',
  error: 'Error',
}

export function voiceWord(voiceEnabled: boolean, status: DictationStatus): string {
  return voiceEnabled ? VOICE_WORDS[status] : 'Disabled'
}

export function languageButtonText(code: string): string {
  if (code === 'auto') return 'Auto'
  return LANGUAGES.find((l) => l.code === code)?.label ?? code.toUpperCase()
}

// The recent codes the menu lists: without "auto" and without codes the table does not know.
export function recentLanguageEntries(codes: string[]): Language[] {
  return codes.filter((c) => c !== 'auto').flatMap((c) => {
    const l = findLanguage(c)
    return l ? [l] : []
  })
}

export interface ModelEntry {
  display_name?: unknown
  size_label?: unknown
  downloaded?: unknown
  active?: unknown
  model_type?: unknown
  model_kind?: unknown
}

export const downloadedModels = (list: ModelEntry[]) => list.filter((m) => m.downloaded === true)
export const anyMissing = (lists: ModelEntry[][]) => lists.some((l) => l.some((m) => m.downloaded !== true))
