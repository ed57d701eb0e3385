// The waveform's state advances in step(), apart from the canvas drawing; every value here is
// fixed-size, so a frame allocates nothing per bar.
import { hash01, type FrameTick } from '../../shared/frameClock'
import { hues } from '../../shared/orbMath'

export type WaveState = 'idle' | 'recording' | 'transcribing' | 'processing'

export interface WaveGeometry {
  width: number
  height: number
  mid: number
  bars: number
  maxHalf: number
  centreBar: number
  particleCount: number
}

export function waveGeometry(width: number, height: number): WaveGeometry {
  const bars = Math.max(16, Math.floor(width / 5))
  return {
    width,
    height,
    mid: height / 2,
    bars,
    maxHalf: 0.42 * height,
    centreBar: (bars - 1) / 2,
    particleCount: Math.max(8, Math.round(width / 18)),
  }
}

export interface WaveParticle {
  x: number
  offset: number
  speed: number
  size: number
  phase: number
}

export interface WaveRipple {
  radius: number
  strength: number
}

export interface WaveformState {
  geo: WaveGeometry
  smoothed: number
  previous: number
  clock: number
  lastRipple: number
  drive: number
  barHue: number
  particleHue: number
  ripples: WaveRipple[]
  particles: WaveParticle[]
}

export function createWaveform(width: number, height: number): WaveformState {
  const geo = waveGeometry(width, height)
  const particles: WaveParticle[] = []
  for (let i = 0; i < geo.particleCount; i++) {
    const speed = 0.015 + 0.03 * hash01(i + 200)
    particles.push({
      x: hash01(i),
      offset: 2 * hash01(i + 100) - 1,
      speed: hash01(i + 300) > 0.5 ? speed : -speed,
      size: 0.6 + 1.1 * hash01(i + 400),
      phase: 2 * Math.PI * hash01(i + 500),
    })
  }
  return { geo, smoothed: 0, previous: 0, clock: 0, lastRipple: -Infinity, drive: 0, barHue: 215, particleHue: 187, ripples: [], particles }
}

export function waveHues(state: WaveState, drive: number, clock: number): { bar: number; particle: number } {
  const { M, F } = hues(state, drive, clock)
  return { bar: M, particle: F }
}

// Advances the waveform by one drawn frame.
export function step(s: WaveformState, tick: FrameTick, level: number, state: WaveState): void {
  const { dt, scaled } = tick
  const bars = s.geo.bars
  s.clock += scaled
  const target = state === 'recording' ? level : 0
  const tau = target > s.smoothed ? 0.06 : 0.28
  s.smoothed += (target - s.smoothed) * (1 - Math.exp(-dt / tau))
  s.drive = state === 'recording' ? s.smoothed : 0
  const hues = waveHues(state, s.drive, s.clock)
  s.barHue = hues.bar
  s.particleHue = hues.particle

  // Grow and fade in place, dropping the spent ones.
  let kept = 0
  const fade = Math.exp(-3.2 * dt)
  for (const r of s.ripples) {
    r.radius += scaled * bars * 1.4
    r.strength *= fade
    if (r.strength >= 0.03 && r.radius <= bars) s.ripples[kept++] = r
  }
  s.ripples.length = kept
  if (state === 'recording' && s.smoothed > 0.5 && s.smoothed - s.previous > 0.02 && s.clock - s.lastRipple > 0.25) {
    s.ripples.push({ radius: 0, strength: 0.9 })
    s.lastRipple = s.clock
  }

  const factor = state === 'recording' ? 0.6 + 2.5 * s.drive : state === 'idle' ? 0.35 : 1.4
  for (const p of s.particles) {
    p.x += p.speed * factor * scaled
    if (p.x > 1.05) p.x -= 1.1
    else if (p.x < -0.05) p.x += 1.1
  }
  s.previous = s.smoothed
}

// Bar b's height as a fraction of the largest half-height.
export function barFraction(s: WaveformState, state: WaveState, b: number): number {
  const { bars, centreBar } = s.geo
  const seed = Math.min(b, bars - 1 - b)
  const t = s.clock
  let f: number
  if (state === 'recording') {
    f = 0.1 + s.drive * (0.25 + 0.8 * (0.5 + 0.5 * Math.sin(t * (3 + 5 * hash01(seed)) + 2 * Math.PI * hash01(seed + 50))))
  } else if (state === 'transcribing' || state === 'processing') {
    const sweep = (((t * 0.55) % 1.3) - 0.15) * (bars - 1)
    const x = ((b - sweep) / bars) * 9
    f = x > 0 ? 0.08 + 0.95 * Math.exp(-1.5 * x * x) : 0.08 + 0.9 * Math.exp(0.9 * x)
  } else {
    f = 0.1 + 0.14 * (0.5 + 0.5 * Math.sin(t * (0.6 + 1.2 * hash01(seed)) + 2 * Math.PI * hash01(seed + 50)))
  }
  for (const r of s.ripples) {
    const w = Math.abs(b - centreBar) - r.radius
    f += 0.6 * r.strength * Math.exp(-(w * w) / 6)
  }
  return Math.min(1, f)
}

export function particleAlpha(p: WaveParticle, state: WaveState, clock: number, drive: number): number {
  const twinkle = 0.12 + 0.4 * (0.5 + 0.5 * Math.sin(2.4 * clock + p.phase))
  return Math.min(0.8, twinkle * (state === 'idle' ? 0.55 : 0.55 + 0.7 * drive))
}

export function middleBrightness(clock: number, drive: number): number {
  return 0.55 + 0.2 * Math.sin(1.3 * clock) + 0.35 * drive
}
