import { describe, expect, it } from 'vitest'
import { advanceFrame, createFrameClock, REDUCED_MOTION_FACTOR } from '../../shared/frameClock'
import { BARS, barValue, createOrbState, GREEN_HUE, levelTarget, orbPhase, step as orbStep, type OrbInput } from '../../main/views/record/recordOrbMath'
import { barFraction, createWaveform, step as waveStep, waveGeometry } from '../../main/strip/waveformMath'
import type { DictationStatus } from '../../main/types'

const tick = (dt: number, motion = 1) => ({ dt, scaled: dt * motion })

describe('shared frame clock', () => {
  it.each([
    // [frame times (ms), idle, motion, expected steps (null = skipped)]
    [[16, 32, 48], false, 1, [0.016, 0.016, 0.016]],
    [[16, 32, 48, 64], true, 1, [null, 0.032, null, 0.032]],
    [[500], false, 1, [0.05]],
    [[20], false, REDUCED_MOTION_FACTOR, [0.02 * REDUCED_MOTION_FACTOR]],
  ] as const)('frames %j idle=%s motion=%s', (times, idle, motion, expected) => {
    const clock = createFrameClock(0, motion)
    const got = times.map((t) => {
      const r = advanceFrame(clock, t, idle)
      return r ? Number(r.scaled.toFixed(6)) : null
    })
    expect(got).toEqual(expected.map((e) => (e === null ? null : Number(e.toFixed(6)))))
  })

  it('caps the step after a stall and never goes backwards', () => {
    const clock = createFrameClock(1000, 1)
    expect(advanceFrame(clock, 9000, false)?.dt).toBe(0.05)
    expect(advanceFrame(clock, 8000, false)?.dt).toBe(0)
  })
})

// Runs the orb through a list of (status, level, frames) segments at 60 frames a second.
function runOrb(segments: [DictationStatus, number, number][], hasModel = true, motion = 1) {
  const s = createOrbState(segments[0][0])
  const log: { T: number; hue: number; radius: number; alpha: number }[] = []
  for (const [status, level, frames] of segments) {
    for (let i = 0; i < frames; i++) {
      const before = new Set(s.ripples)
      const input: OrbInput = { status, level, hasModel }
      orbStep(s, tick(1 / 60, motion), input)
      for (const r of s.ripples) if (!before.has(r)) log.push({ T: s.T, hue: r.hue, radius: r.radius, alpha: r.alpha })
    }
  }
  return { s, started: log }
}

describe('record orb step', () => {
  it.each([
    ['idle', 'idle'],
    ['done', 'idle'],
    ['error', 'idle'],
    ['recording', 'recording'],
    ['transcribing', 'transcribing'],
    ['processing', 'processing'],
  ] as const)('status %s draws as %s', (status, phase) => expect(orbPhase(status)).toBe(phase))

  it.each([
    [0, 'recording', 0],
    [1 / 12, 'recording', 1],
    [0.5, 'recording', 1],
    [0.03, 'recording', 0.6],
    [0.5, 'idle', 0],
  ] as const)('level %s while %s aims at %s', (level, phase, target) => expect(levelTarget(level, phase)).toBeCloseTo(target, 6))

  it('sends one ripple in the new hue on a change of state', () => {
    const { started } = runOrb([
      ['recording', 0, 5],
      ['transcribing', 0, 1],
    ])
    expect(started.map((r) => r.hue)).toEqual([42])
    expect(started[0].radius).toBe(54)
  })

  it('ends a dictation with post-processing in three green ripples, 0.14 s apart', () => {
    const { started } = runOrb([
      ['processing', 0, 5],
      ['done', 0, 40],
    ])
    const green = started.filter((r) => r.hue === GREEN_HUE)
    expect(green).toHaveLength(3)
    expect(green[1].T - green[0].T).toBeCloseTo(0.14, 1)
    expect(green[2].T - green[0].T).toBeCloseTo(0.28, 1)
  })

  it('ends a dictation without post-processing without green ripples', () => {
    const { started } = runOrb([
      ['transcribing', 0, 5],
      ['idle', 0, 2],
      ['done', 0, 40],
    ])
    expect(started.filter((r) => r.hue === GREEN_HUE)).toHaveLength(0)
  })

  it('sends a faint idle ripple after 1.5 s and then every 2.4 s, only with a model', () => {
    const withModel = runOrb([['idle', 0, 60 * 7]]).started
    expect(withModel.map((r) => Number(r.T.toFixed(1)))).toEqual([1.5, 3.9, 6.3])
    expect(withModel.every((r) => r.alpha === 0.22)).toBe(true)
    expect(runOrb([['idle', 0, 60 * 7]], false).started).toHaveLength(0)
  })

  it('sends an orange ripple on a sharp rise of the level, at most one per 0.3 s', () => {
    const { started } = runOrb([
      ['recording', 0, 30],
      ['recording', 0.5, 30],
    ])
    const rises = started.filter((r) => r.hue === 32)
    expect(rises).toHaveLength(1)
    expect(rises[0].radius).toBe(56)
  })

  it('runs the clock and the growth at 0.35 under reduced motion, the fading at full speed', () => {
    const full = runOrb([['recording', 0, 1], ['transcribing', 0, 30]])
    const slow = runOrb([['recording', 0, 1], ['transcribing', 0, 30]], true, REDUCED_MOTION_FACTOR)
    expect(slow.s.T / full.s.T).toBeCloseTo(REDUCED_MOTION_FACTOR, 6)
    const [a] = full.s.ripples
    const [b] = slow.s.ripples
    expect((b.radius - 54) / (a.radius - 54)).toBeCloseTo(REDUCED_MOTION_FACTOR, 6)
    expect(b.alpha).toBeCloseTo(a.alpha, 6)
  })

  it('keeps the bars mirrored and within 0 to 1 in every phase', () => {
    for (const phase of ['idle', 'recording', 'processing'] as const)
      for (let k = 1; k < BARS; k++) {
        const v = barValue(phase, k, 3.7, 0.8)
        expect(v).toBeGreaterThan(0)
        expect(v).toBeLessThanOrEqual(1)
        if (phase !== 'processing') expect(barValue(phase, BARS - k, 3.7, 0.8)).toBeCloseTo(v, 9)
      }
  })

  it('drops the swell at once when recording ends while the level decays slowly', () => {
    const { s } = runOrb([
      ['recording', 0.5, 30],
      ['transcribing', 0.5, 1],
    ])
    expect(s.J).toBe(0)
    expect(s.E).toBeGreaterThan(0.8)
  })
})

describe('waveform step', () => {
  it.each([
    [300, 28, 60, 17],
    [60, 28, 16, 8],
    [400, 80, 80, 22],
  ])('a width of %i gives %i bars and %i particles', (w, h, bars, particles) => {
    const g = waveGeometry(w, h)
    expect([g.bars, g.particleCount]).toEqual([bars, particles])
    expect(createWaveform(w, h).particles).toHaveLength(particles)
    expect(g.maxHalf).toBeCloseTo(0.42 * h, 9)
  })

  it('starts a ripple on a sharp rise, grows it across the bars and drops it when spent', () => {
    const s = createWaveform(300, 28)
    for (let i = 0; i < 20; i++) waveStep(s, tick(1 / 60), 0, 'recording')
    waveStep(s, tick(1 / 60), 1, 'recording')
    waveStep(s, tick(1 / 60), 1, 'recording')
    waveStep(s, tick(1 / 60), 1, 'recording')
    expect(s.ripples).toHaveLength(1)
    const r = s.ripples[0]
    const before = r.radius
    waveStep(s, tick(0.05), 1, 'recording')
    expect(r.radius - before).toBeCloseTo(0.05 * 60 * 1.4, 6)
    for (let i = 0; i < 40; i++) waveStep(s, tick(0.05), 1, 'recording')
    expect(s.ripples.every((x) => x.radius <= 60 && x.strength >= 0.03)).toBe(true)
  })

  it('wraps particles around the edges', () => {
    const s = createWaveform(300, 28)
    for (let i = 0; i < 2000; i++) waveStep(s, tick(0.05), 0, 'processing')
    expect(s.particles.every((p) => p.x >= -0.05 && p.x <= 1.05)).toBe(true)
  })

  it('runs its clock at 0.35 under reduced motion', () => {
    const a = createWaveform(300, 28)
    const b = createWaveform(300, 28)
    for (let i = 0; i < 10; i++) {
      waveStep(a, tick(0.02), 0, 'idle')
      waveStep(b, tick(0.02, REDUCED_MOTION_FACTOR), 0, 'idle')
    }
    expect(b.clock / a.clock).toBeCloseTo(REDUCED_MOTION_FACTOR, 9)
  })

  it('keeps bars mirrored and the sweep bright just ahead of its position', () => {
    const s = createWaveform(300, 28)
    s.clock = 1
    for (let b = 0; b < 60; b++) expect(barFraction(s, 'idle', b)).toBeCloseTo(barFraction(s, 'idle', 59 - b), 9)
    const sweep = ((0.55 % 1.3) - 0.15) * 59
    const at = Math.ceil(sweep)
    expect(barFraction(s, 'transcribing', at)).toBeGreaterThan(0.9)
    expect(barFraction(s, 'transcribing', at + 20)).toBeLessThan(0.1)
  })
})
