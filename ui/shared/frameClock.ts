// The display-frame loop that every canvas animation of the pages shares: it caps the time step,
// draws only every second frame while the caller says it is idle, scales the animation clock
// under reduced motion, and stops while the document is hidden (restarting without a jump).

export const MAX_STEP_S = 0.05
export const REDUCED_MOTION_FACTOR = 0.35

export function motionFactor(): number {
  const reduced = typeof window !== 'undefined' && (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false)
  return reduced ? REDUCED_MOTION_FACTOR : 1
}

export interface FrameTick {
  // Seconds since the previous drawn frame, at most MAX_STEP_S.
  dt: number
  // dt times the motion factor: what the animation clock advances by.
  scaled: number
}

export interface FrameClock {
  reference: number
  skip: boolean
  motion: number
}

export function createFrameClock(now: number, motion: number): FrameClock {
  return { reference: now, skip: false, motion }
}

// One display frame at time t (ms). Returns null for a frame skipped while idle; a skipped frame
// leaves the reference alone, so the next drawn frame's step covers both.
export function advanceFrame(clock: FrameClock, t: number, idle: boolean): FrameTick | null {
  if (idle) {
    clock.skip = !clock.skip
    if (clock.skip) return null
  } else {
    clock.skip = false
  }
  const dt = Math.min(MAX_STEP_S, Math.max(0, (t - clock.reference) / 1000))
  clock.reference = t
  return { dt, scaled: dt * clock.motion }
}

// Sizes a canvas for sharp drawing: the backing store in device pixels, drawing in CSS pixels.
export function sizeCanvas(canvas: HTMLCanvasElement, width: number, height: number): CanvasRenderingContext2D | null {
  const ratio = window.devicePixelRatio || 1
  canvas.width = Math.round(width * ratio)
  canvas.height = Math.round(height * ratio)
  const ctx = canvas.getContext('2d')
  ctx?.setTransform(ratio, 0, 0, ratio, 0, 0)
  return ctx
}

// Runs draw once per display frame while the document is visible; returns the stop function.
export function runFrameLoop(isIdle: () => boolean, draw: (tick: FrameTick, t: number) => void): () => void {
  const clock = createFrameClock(performance.now(), motionFactor())
  let frame = 0
  const onFrame = (t: number) => {
    frame = requestAnimationFrame(onFrame)
    const tick = advanceFrame(clock, t, isIdle())
    if (tick) draw(tick, t)
  }
  const start = () => {
    if (frame) return
    clock.reference = performance.now()
    frame = requestAnimationFrame(onFrame)
  }
  const stop = () => {
    cancelAnimationFrame(frame)
    frame = 0
  }
  const onVisibility = () => (document.hidden ? stop() : start())
  document.addEventListener('visibilitychange', onVisibility)
  if (!document.hidden) start()
  return () => {
    stop()
    document.removeEventListener('visibilitychange', onVisibility)
  }
}

// The drawings' stable pseudo-random values and colour text come from the orb's module.
export { tickHash as hash01, hsla } from './orbMath'

export function isLightTheme(): boolean {
  return document.documentElement.classList.contains('light')
}
