export type DictationStatus = 'idle' | 'recording' | 'transcribing' | 'processing' | 'done' | 'error'

// The "pipeline-complete" payload, every field kept, plus the page's own timestamp.
export interface HistoryEntry {
  text: string
  processed_text?: string | null
  word_count: number
  duration_ms?: number
  audio_duration_s?: number
  voiced_duration_s?: number
  post_processing_ms?: number
  model?: string
  provider?: string
  timestamp: number
  [field: string]: unknown
}

export type Diagnostic =
  | { kind: 'silence' | 'no_words'; audioSeconds?: number }
  | { kind: 'elevated_target'; targetTitle: string }
  | { kind: 'no_input_device'; selectedDevice: string | null }
  | { kind: 'capture_stalled'; pressSeconds?: number; audioSeconds?: number }
  | { kind: 'silent_capture' }
  | { kind: 'recording_too_long' }
  | { kind: 'gpu_reenabled' }

export interface CustomMode {
  id: string
  name: string
  system_prompt: string
}

export interface DictionaryReplacement {
  from: string
  to: string
}

export type ViewId = 'record' | 'history' | 'dictionary' | 'modes' | 'stats' | 'feedback' | 'whats-new' | 'settings'
