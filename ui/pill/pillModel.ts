// Pure rules of the pill: what the capsule shows and how wide it is.

export type PillState = 'idle' | 'recording' | 'transcribing' | 'processing' | 'done' | 'error'
export type IdleStyle = 'wordmark' | 'orb'

export interface LivePartial {
  committed: string
  tail: string
  tailGlued: boolean
}

export const ERROR_LABELS = {
  'paste-elevation-blocked': 'Admin app — Ctrl+V to paste',
  'pipeline-error': 'Dictation failed',
  'recording-error': 'Mic error',
  'paste-target-gone': 'Window closed — Ctrl+V to paste',
} as const

export const COLOURS: Record<PillState, { outline: string; glow: string }> = {
  idle: { outline: '#f97316', glow: '#06b6d4' },
  recording: { outline: '#f43f3f', glow: '#f97316' },
  transcribing: { outline: '#f5b80b', glow: '#f5b80b' },
  processing: { outline: '#8b5cf6', glow: '#8b5cf6' },
  done: { outline: '#22c55e', glow: '#22c55e' },
  error: { outline: '#f59e0b', glow: '#f59e0b' },
}

export function isCentredOrb(state: PillState, livePartial: LivePartial | null): boolean {
  return state !== 'idle' && state !== 'error' && state !== 'recording' && !livePartial
}

export function capsuleWidth(state: PillState, livePartial: LivePartial | null, idleStyle: IdleStyle): number {
  if (state === 'idle') return idleStyle === 'orb' ? 44 : 140
  if (state === 'error' || livePartial) return 240
  if (state === 'recording') return 112
  return 44
}

export function capsuleShadow(state: PillState, pressed: boolean): string {
  const { outline, glow } = COLOURS[state]
  if (pressed) return `0 6px 32px rgba(0,0,0,0.75), 0 0 18px ${glow}55, inset 0 0 0 1.5px ${outline}99`
  const blur = state === 'recording' ? 16 : 10
  return `0 3px 20px rgba(0,0,0,0.6), 0 0 ${blur}px ${glow}40, inset 0 0 0 1.5px ${outline}80`
}

export function mapLevel(p: unknown): number {
  const v = typeof p === 'number' && Number.isFinite(p) ? p : 0
  return Math.min(1, Math.sqrt(12 * Math.max(0, v)))
}

export function formatElapsed(seconds: number): string {
  const m = Math.floor(seconds / 60)
  const s = seconds % 60
  return `${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`
}

export function elapsedColour(seconds: number): string {
  if (seconds > 90) return '#f59e0b'
  if (seconds > 60) return '#FCD34D'
  return '#E8ECF2'
}

export function livePartialFrom(payload: unknown): LivePartial | null {
  const p = (payload ?? {}) as { committed?: unknown; tail?: unknown; tail_glued?: unknown }
  const committed = typeof p.committed === 'string' ? p.committed : ''
  const tail = typeof p.tail === 'string' ? p.tail : ''
  if (!committed && !tail) return null
  return { committed, tail, tailGlued: Boolean(p.tail_glued) }
}

export function isVisible(state: PillState, hideWhenIdle: boolean): boolean {
  return !hideWhenIdle || state !== 'idle'
}

export function readVariant(): 'classic' | 'aurora' {
  try {
    return window.localStorage.getItem('sl_pill_variant') === 'v1' ? 'classic' : 'aurora'
  } catch {
    return 'aurora'
  }
}
