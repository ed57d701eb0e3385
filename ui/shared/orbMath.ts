// Pure parts of the orb drawing, kept apart so they can be reasoned about without a canvas.

export type OrbState = 'idle' | 'recording' | 'transcribing' | 'processing'

export interface OrbGeometry {
  c: number
  f: number
  d: number
  g: number
  y: number
}

export const TICKS = 36

export function geometry(n: number): OrbGeometry {
  const f = n / 2
  return { c: n / 2, f, d: 0.5 * f, g: 0.62 * f, y: 0.34 * f }
}

export function tickHash(x: number): number {
  const v = Math.sin(127.1 * x + 311.7) * 43758.5453
  return v - Math.floor(v)
}

export function hues(state: OrbState, R: number, P: number): { M: number; F: number } {
  switch (state) {
    case 'recording':
      return { M: 6 + 10 * R, F: 32 }
    case 'transcribing':
      return { M: 42, F: 52 }
    case 'processing':
      return { M: 258, F: 224 }
    default: {
      const M = 215 + 14 * Math.sin(0.22 * P)
      return { M, F: M - 28 }
    }
  }
}

export function hsla(h: number, s: number, l: number, a: number): string {
  return `hsla(${Math.round(h)}, ${Math.round(s)}%, ${Math.round(l)}%, ${Math.round(a * 1000) / 1000})`
}

export function tickIntensity(state: OrbState, i: number, P: number, R: number): number {
  const a = (2 * Math.PI * i) / TICKS - Math.PI / 2
  const j = Math.min(i, TICKS - i)
  let I: number
  if (state === 'recording') {
    const o = 0.5 + 0.5 * Math.sin(P * (3 + 5 * tickHash(j)) + 2 * Math.PI * tickHash(j + 50))
    I = 0.15 + R * (0.25 + 0.8 * o)
  } else if (state === 'transcribing' || state === 'processing') {
    const twoPi = 2 * Math.PI
    const delta = (((a - 2.4 * P) % twoPi) + twoPi) % twoPi
    const dist = Math.min(delta, twoPi - delta)
    I = 0.12 + 0.9 * Math.exp(-2.2 * dist)
  } else {
    I = 0.12 + 0.16 * (0.5 + 0.5 * Math.sin(P * (0.6 + 1.2 * tickHash(j)) + 2 * Math.PI * tickHash(j + 50)))
  }
  return Math.min(1, I)
}

export interface Ring {
  radius: number
  alpha: number
  hue: number
}

export interface OrbDrawState {
  smoothed: number
  previousSmoothed: number
  lastState: OrbState
  lastRisingRing: number
  P: number
  rings: Ring[]
}

export function createDrawState(state: OrbState): OrbDrawState {
  return { smoothed: 0, previousSmoothed: 0, lastState: state, lastRisingRing: 0, P: 0, rings: [] }
}

// Advances the clock, the level smoothing and the ring list by one drawn frame (the frame loop
// of frameClock decides which frames are drawn and how long each step is).
export function step(
  s: OrbDrawState,
  tick: { dt: number; scaled: number },
  state: OrbState,
  level: number,
  n: number,
): { dt: number; R: number; M: number; F: number } {
  const { dt, scaled } = tick
  s.P += scaled
  const target = state === 'recording' ? level : 0
  const tau = target > s.smoothed ? 0.06 : 0.28
  s.smoothed += (target - s.smoothed) * (1 - Math.exp(-dt / tau))
  const R = state === 'recording' ? s.smoothed : 0
  const { M, F } = hues(state, R, s.P)
  const { d, f } = geometry(n)
  if (state !== s.lastState) {
    s.rings.push({ radius: d, alpha: 0.6, hue: M })
    s.lastState = state
  }
  if (
    state === 'recording' &&
    s.smoothed > 0.5 &&
    s.smoothed - s.previousSmoothed > 0.02 &&
    s.P - s.lastRisingRing > 0.3
  ) {
    s.rings.push({ radius: d, alpha: 0.45, hue: F })
    s.lastRisingRing = s.P
  }
  s.previousSmoothed = s.smoothed
  for (const ring of s.rings) {
    ring.radius += scaled * (0.9 * n + 0.6 * n * R)
    ring.alpha *= Math.exp(-2.6 * dt)
  }
  s.rings = s.rings.filter((r) => r.alpha >= 0.03 && r.radius <= f)
  return { dt, R, M, F }
}
