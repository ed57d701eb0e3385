import { create } from 'zustand'
import { persist } from 'zustand/middleware'
import type { Diagnostic, DictationStatus, HistoryEntry } from '../types'
import { dedupedStorage, unchangedSkippingJSONStorage } from './historyStorage'

export const HISTORY_KEY = 'sayloom-history'
export const HISTORY_LIMIT = 500

interface DictationState {
  status: DictationStatus
  audioLevel: number
  duration: number
  lastResult: HistoryEntry | null
  transcriptHistory: HistoryEntry[]
  errorMessage: string | null
  diagnostic: Diagnostic | null
  setStatus(status: DictationStatus): void
  setAudioLevel(level: number): void
  setDuration(seconds: number): void
  setLastResult(result: Omit<HistoryEntry, 'timestamp'> & { timestamp?: number }): void
  setError(text: string): void
  clearError(): void
  setDiagnostic(d: Diagnostic): void
  clearDiagnostic(): void
  clearHistory(): void
  deleteHistoryEntry(index: number): void
  reset(): void
}

// Diagnostics that a result with words makes obsolete.
const CLEARED_BY_WORDS = new Set(['silence', 'no_words', 'capture_stalled', 'silent_capture', 'recording_too_long', 'gpu_reenabled'])

function shownText(r: { text?: unknown; processed_text?: unknown }): string {
  const t = r.processed_text ?? r.text
  return typeof t === 'string' ? t : ''
}

// Stored entries without a timestamp get one a minute apart, newest at load time; an over-long
// list is cut. Returns whether anything changed.
export function repairHistory(list: HistoryEntry[], now: number): { list: HistoryEntry[]; changed: boolean } {
  let changed = false
  let out = list.map((e, i) => {
    if (typeof e?.timestamp === 'number') return e
    changed = true
    return { ...e, timestamp: now - i * 60_000 }
  })
  if (out.length > HISTORY_LIMIT) {
    out = out.slice(0, HISTORY_LIMIT)
    changed = true
  }
  return { list: out, changed }
}

let repairedOnLoad = false

export const useDictation = create<DictationState>()(
  persist(
    (set) => ({
      status: 'idle',
      audioLevel: 0,
      duration: 0,
      lastResult: null,
      transcriptHistory: [],
      errorMessage: null,
      diagnostic: null,
      setStatus: (status) => set({ status, errorMessage: null }),
      setAudioLevel: (audioLevel) => set({ audioLevel }),
      setDuration: (duration) => set({ duration }),
      setLastResult: (result) =>
        set((s) => {
          const entry = { ...result, timestamp: Date.now() } as HistoryEntry
          const words = typeof entry.word_count === 'number' ? entry.word_count : 0
          if (words === 0 && shownText(entry).trim() === '') return { status: 'done' }
          const diagnostic = words > 0 && s.diagnostic && CLEARED_BY_WORDS.has(s.diagnostic.kind) ? null : s.diagnostic
          return {
            status: 'done',
            lastResult: entry,
            transcriptHistory: [entry, ...s.transcriptHistory].slice(0, HISTORY_LIMIT),
            diagnostic,
          }
        }),
      setError: (errorMessage) => set({ errorMessage, status: 'error' }),
      clearError: () => set({ errorMessage: null }),
      setDiagnostic: (diagnostic) => set({ diagnostic }),
      clearDiagnostic: () => set({ diagnostic: null }),
      clearHistory: () => set({ transcriptHistory: [], lastResult: null }),
      deleteHistoryEntry: (index) =>
        set((s) => {
          if (index < 0 || index >= s.transcriptHistory.length) return {}
          const transcriptHistory = s.transcriptHistory.filter((_, i) => i !== index)
          return index === 0 ? { transcriptHistory, lastResult: transcriptHistory[0] ?? null } : { transcriptHistory }
        }),
      reset: () => set({ status: 'idle', audioLevel: 0, duration: 0 }),
    }),
    {
      name: HISTORY_KEY,
      version: 0,
      storage: unchangedSkippingJSONStorage(() => dedupedStorage()),
      partialize: (s) => ({ transcriptHistory: s.transcriptHistory, lastResult: s.lastResult }),
      merge: (persisted, current) => {
        const p = (persisted ?? {}) as Partial<DictationState>
        const stored = Array.isArray(p.transcriptHistory) ? p.transcriptHistory : current.transcriptHistory
        const { list, changed } = repairHistory(stored, Date.now())
        repairedOnLoad = changed
        return {
          ...current,
          transcriptHistory: list,
          lastResult: p.lastResult !== undefined ? p.lastResult : current.lastResult,
        }
      },
    },
  ),
)

// A repaired history is written back at once.
if (repairedOnLoad) useDictation.setState({})
