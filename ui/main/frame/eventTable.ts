import { useDictation } from '../stores/dictationStore'
import { useFrame } from './frameStore'
import type { Diagnostic, HistoryEntry } from '../types'

export const PASTE_TARGET_GONE_TEXT =
  'The window you were dictating into closed — your text is on the clipboard, press Ctrl+V to paste it.'

type Payload = unknown

function text(p: Payload): string {
  return typeof p === 'string' ? p : String(p ?? '')
}

function num(v: unknown): number {
  return typeof v === 'number' ? v : 0
}

// Seconds that an event may leave out: the banner reads "?" for them.
function seconds(v: unknown): number | undefined {
  return typeof v === 'number' ? v : undefined
}

function field(p: Payload, key: string): unknown {
  return p && typeof p === 'object' ? (p as Record<string, unknown>)[key] : undefined
}

const d = () => useDictation.getState()

function diagnostic(record: Diagnostic) {
  d().setDiagnostic(record)
}

// Turns each backend event into a change of the page's stores.
export const EVENT_TABLE: Record<string, (payload: Payload) => void> = {
  'audio-level': (p) => d().setAudioLevel(num(p)),
  'recording-started': () => d().setStatus('recording'),
  'recording-stopped': () => {},
  transcribing: () => d().setStatus('transcribing'),
  'transcription-complete': () => {
    if (d().status === 'transcribing') d().setStatus('idle')
  },
  'processing-started': () => d().setStatus('processing'),
  'processing-complete': () => {},
  'processing-error': (p) => d().setError(`AI processing failed: ${text(p)}`),
  'pipeline-complete': (p) => d().setLastResult(p as HistoryEntry),
  'pipeline-error': (p) => d().setError(text(p)),
  'recording-error': (p) => d().setError(text(p)),
  'gpu-fallback-cpu': (p) => d().setError(text(p)),
  'pipeline-aborted': () => {
    const s = d().status
    if (s === 'recording' || s === 'transcribing' || s === 'processing') d().setStatus('idle')
  },
  'paste-target-gone': () => d().setError(PASTE_TARGET_GONE_TEXT),
  'paste-elevation-blocked': (p) => diagnostic({ kind: 'elevated_target', targetTitle: text(field(p, 'target_title') ?? '') }),
  'dictation-empty-result': (p) => {
    const kind = field(p, 'kind') === 'no_words' ? 'no_words' : 'silence'
    diagnostic({ kind, audioSeconds: seconds(field(p, 'audio_seconds')) })
  },
  'audio-capture-failed': (p) => {
    const selected = field(p, 'selected')
    diagnostic({ kind: 'no_input_device', selectedDevice: typeof selected === 'string' ? selected : null })
  },
  'dictation-capture-stalled': (p) =>
    diagnostic({ kind: 'capture_stalled', pressSeconds: seconds(field(p, 'press_seconds')), audioSeconds: seconds(field(p, 'audio_seconds')) }),
  'dictation-silent-capture': () => diagnostic({ kind: 'silent_capture' }),
  'dictation-too-long': () => diagnostic({ kind: 'recording_too_long' }),
  'gpu-reenabled-after-crash': () => diagnostic({ kind: 'gpu_reenabled' }),
  'hotkey-registration-failed': (p) => {
    // A plain text payload is an error with no hotkey.
    const hotkey = typeof p === 'string' ? '' : text(field(p, 'hotkey') ?? '')
    useFrame.setState({ failedHotkey: hotkey || null, pickerOpen: true })
  },
  'pipeline-timing': () => {},
}
