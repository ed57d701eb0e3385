import { useEffect, useRef } from 'react'
import { hsla, isLightTheme, runFrameLoop, sizeCanvas } from '../../shared/frameClock'
import { useLatest } from '../../shared/useLatest'
import { barFraction, createWaveform, middleBrightness, particleAlpha, step, type WaveState, type WaveformState } from './waveformMath'

function draw(ctx: CanvasRenderingContext2D, s: WaveformState, state: WaveState) {
  const { width, height, mid, bars, maxHalf } = s.geo
  const light = isLightTheme()
  ctx.clearRect(0, 0, width, height)
  ctx.globalCompositeOperation = light ? 'source-over' : 'lighter'

  const brightness = middleBrightness(s.clock, s.drive)
  const line = ctx.createLinearGradient(0, 0, width, 0)
  const lineLight = light ? 50 : 60
  line.addColorStop(0, hsla(s.barHue, 90, lineLight, 0))
  line.addColorStop(0.5, hsla(s.barHue, 90, lineLight, brightness / 2))
  line.addColorStop(1, hsla(s.barHue, 90, lineLight, 0))
  ctx.strokeStyle = line
  ctx.lineCap = 'round'
  ctx.globalAlpha = 0.35
  ctx.lineWidth = Math.max(4, 0.16 * height)
  ctx.beginPath()
  ctx.moveTo(0, mid)
  ctx.lineTo(width, mid)
  ctx.stroke()
  ctx.globalAlpha = 1
  ctx.lineWidth = 1.2
  ctx.beginPath()
  ctx.moveTo(0, mid)
  ctx.lineTo(width, mid)
  ctx.stroke()

  for (const p of s.particles) {
    const y = mid + p.offset * height * 0.28 + Math.sin(0.9 * s.clock + p.phase) * height * 0.06
    ctx.fillStyle = hsla(s.particleHue, 95, light ? 48 : 72, particleAlpha(p, state, s.clock, s.drive))
    ctx.beginPath()
    ctx.arc(p.x * width, y, p.size * (1 + 0.4 * s.drive), 0, 2 * Math.PI)
    ctx.fill()
  }

  ctx.lineWidth = 2.5
  const gap = bars > 1 ? width / (bars - 1) : 0
  for (let b = 0; b < bars; b++) {
    const f = barFraction(s, state, b)
    const half = Math.max(1, f * maxHalf)
    const x = b * gap
    ctx.strokeStyle = hsla(s.barHue, 92, (light ? 46 : 58) + 24 * f, 0.25 + 0.6 * f)
    ctx.beginPath()
    ctx.moveTo(x, mid - half)
    ctx.lineTo(x, mid + half)
    ctx.stroke()
  }
  ctx.globalCompositeOperation = 'source-over'
}

interface WaveformProps {
  // The level, 0 to 1, or a function read every frame (so level changes never restart the loop).
  level: number | (() => number)
  state: WaveState
  width: number
  height: number
}

export function WaveformCanvas({ level, state, width, height }: WaveformProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null)
  const levelRef = useLatest(level)
  const stateRef = useLatest(state)

  useEffect(() => {
    const canvas = canvasRef.current
    if (!canvas) return
    const ctx = sizeCanvas(canvas, width, height)
    if (!ctx) return
    const s = createWaveform(width, height)
    return runFrameLoop(
      () => stateRef.current === 'idle',
      (tick) => {
        const l = levelRef.current
        step(s, tick, typeof l === 'function' ? l() : l, stateRef.current)
        draw(ctx, s, stateRef.current)
      },
    )
  }, [width, height])

  return <canvas ref={canvasRef} aria-hidden="true" data-testid="waveform" className="block" style={{ width, height }} />
}
