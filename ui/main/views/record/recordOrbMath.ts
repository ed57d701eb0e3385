// The record view's orb: its state advances in step(), apart from the canvas drawing, so the
// rules can be checked frame by frame without a canvas.
import { hash01, type FrameTick } from '../../../shared/frameClock'
import { hues } from '../../../shared/orbMath'
import type { DictationStatus } from '../../types'

export type OrbPhase = 'idle' | 'recording' | 'transcribing' | 'processing'

export const ORB_SIZE = 300
export const ORB_CENTRE = 150
export const PARTICLES = 56
export const BARS = 96
export const GREEN_HUE = 142

export function orbPhase(status: DictationStatus): OrbPhase {
  return status === 'recording' || status === 'transcribing' || status === 'processing' ? status : 'idle'
}

// The level an "audio-level" value asks for.
export function levelTarget(level: number, phase: OrbPhase): number {
  return phase === 'recording' ? Math.min(1, Math.sqrt(Math.max(0, level) * 12)) : 0
}

// The main and accent hues are the pill orb's.
export function orbHues(phase: OrbPhase, J: number, T: number): { h1: number; h2: number } {
  const { M, F } = hues(phase, J, T)
  return { h1: M, h2: F }
}

export interface Ripple {
  radius: number
  alpha: number
  width: number
  hue: number
}

export interface Particle {
  base: number
  angle: number
  speed: number
  size: number
  twinkle: number
  wobble: number
}

export interface OrbState {
  T: number
  E: number
  previousE: number
  J: number
  h1: number
  h2: number
  phase: OrbPhase
  status: DictationStatus
  lastLevelRipple: number
  nextFaintRipple: number
  greenAt: number[]
  ripples: Ripple[]
  particles: Particle[]
}

export function createOrbState(status: DictationStatus): OrbState {
  const particles: Particle[] = []
  for (let i = 0; i < PARTICLES; i++) {
    const speed = 0.12 + 0.3 * hash01(i + 200)
    particles.push({
      base: 70 + 64 * hash01(i),
      angle: 2 * Math.PI * hash01(i + 100),
      speed: hash01(i + 300) <= 0.5 ? -speed : speed,
      size: 0.8 + 1.5 * hash01(i + 400),
      twinkle: 2 * Math.PI * hash01(i + 500),
      wobble: 2 * Math.PI * hash01(i + 600),
    })
  }
  const phase = orbPhase(status)
  const { h1, h2 } = orbHues(phase, 0, 0)
  return {
    T: 0,
    E: 0,
    previousE: 0,
    J: 0,
    h1,
    h2,
    phase,
    status,
    lastLevelRipple: -Infinity,
    nextFaintRipple: 1.5,
    greenAt: [],
    ripples: [],
    particles,
  }
}

export interface OrbInput {
  status: DictationStatus
  // The last "audio-level" value, 0 to 1.
  level: number
  hasModel: boolean
}

// Advances the orb by one drawn frame.
export function step(s: OrbState, tick: FrameTick, input: OrbInput): void {
  const { dt, scaled } = tick
  const phase = orbPhase(input.status)
  s.T += scaled
  const target = levelTarget(input.level, phase)
  const tau = target > s.E ? 0.06 : 0.28
  s.E += (target - s.E) * (1 - Math.exp(-dt / tau))
  s.J = phase === 'recording' ? s.E : 0
  const { h1, h2 } = orbHues(phase, s.J, s.T)
  s.h1 = h1
  s.h2 = h2

  const spin = phase === 'recording' ? 0.5 + 3 * s.J : phase === 'idle' ? 0.35 : 1.6
  for (const p of s.particles) p.angle += scaled * p.speed * 3 * spin

  const grow = scaled * (90 + 80 * s.J)
  const fade = Math.exp(-1.8 * dt)
  for (const r of s.ripples) {
    r.radius += grow
    r.alpha *= fade
  }
  s.ripples = s.ripples.filter((r) => r.alpha >= 0.02 && r.radius <= 150)

  if (phase !== s.phase) {
    s.ripples.push({ radius: 54, alpha: 0.5, width: 2.5, hue: h1 })
    s.phase = phase
  }
  if (input.status !== s.status) {
    if (input.status === 'done' && s.status === 'processing') s.greenAt.push(s.T, s.T + 0.14, s.T + 0.28)
    s.status = input.status
  }
  while (s.greenAt.length && s.greenAt[0] <= s.T) {
    s.greenAt.shift()
    s.ripples.push({ radius: 54, alpha: 0.55, width: 2.5, hue: GREEN_HUE })
  }
  if (phase === 'idle' && input.hasModel && s.T >= s.nextFaintRipple) {
    s.ripples.push({ radius: 54, alpha: 0.22, width: 1.5, hue: h1 })
    s.nextFaintRipple = s.T + 2.4
  }
  if (phase === 'recording' && s.E > 0.5 && s.E - s.previousE > 0.02 && s.T - s.lastLevelRipple > 0.3) {
    s.ripples.push({ radius: 56, alpha: 0.32, width: 2, hue: h2 })
    s.lastLevelRipple = s.T
  }
  s.previousE = s.E
}

function angleDistance(a: number, b: number): number {
  const twoPi = 2 * Math.PI
  const d = (((a - b) % twoPi) + twoPi) % twoPi
  return Math.min(d, twoPi - d)
}

// How far bar k reaches out, 0 to 1.
export function barValue(phase: OrbPhase, k: number, T: number, J: number): number {
  const m = Math.min(k, BARS - k)
  let v: number
  if (phase === 'recording') {
    v = 0.1 + J * (0.2 + 0.85 * (0.5 + 0.5 * Math.sin(T * (3 + 5 * hash01(m)) + 2 * Math.PI * hash01(m + 50))))
  } else if (phase === 'transcribing' || phase === 'processing') {
    const a = (2 * Math.PI * k) / BARS - Math.PI / 2
    v = 0.08 + 0.9 * Math.exp(-2.2 * angleDistance(a, 2.4 * T)) + 0.3 * Math.exp(-2.2 * angleDistance(a, 2.4 * T + Math.PI))
  } else {
    v = 0.1 + 0.12 * (0.5 + 0.5 * Math.sin(T * (0.6 + 1.2 * hash01(m)) + 2 * Math.PI * hash01(m + 50)))
  }
  return Math.min(1, v)
}

export function coreRadius(T: number, J: number): number {
  return 49.92 * (1 + 0.025 * Math.sin(1.4 * T)) * (1 + 0.08 * J)
}

export function particleRadius(p: Particle, T: number): number {
  return p.base + 5 * Math.sin(0.8 * T + p.wobble)
}

export function particleAlpha(p: Particle, phase: OrbPhase, T: number, J: number): number {
  const twinkle = 0.1 + 0.4 * (0.5 + 0.5 * Math.sin(2.2 * T + p.twinkle))
  return Math.min(0.85, twinkle * (phase === 'idle' ? 0.55 : 0.5 + 0.8 * J))
}

export function orbitSpeed(phase: OrbPhase, J: number): number {
  return phase === 'recording' ? 1 + 2 * J : phase === 'idle' ? 1 : 2.2
}

export function glowSpeed(phase: OrbPhase, J: number): number {
  return phase === 'recording' ? 0.8 + 1.5 * J : phase === 'idle' ? 0.5 : 1.3
}
