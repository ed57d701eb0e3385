import { useEffect, useRef } from 'react'
import { hsla, isLightTheme, runFrameLoop, sizeCanvas } from '../../../shared/frameClock'
import { useLatest } from '../../../shared/useLatest'
import { useDictation } from '../../stores/dictationStore'
import {
  BARS,
  ORB_CENTRE as C,
  ORB_SIZE,
  barValue,
  coreRadius,
  createOrbState,
  glowSpeed,
  orbPhase,
  orbitSpeed,
  particleAlpha,
  particleRadius,
  step,
  type OrbState,
} from './recordOrbMath'

function draw(ctx: CanvasRenderingContext2D, s: OrbState, hasModel: boolean) {
  const light = isLightTheme()
  const off = light ? -8 : 0
  const add: GlobalCompositeOperation = light ? 'source-over' : 'lighter'
  const { T, J, h1, h2, phase } = s
  ctx.clearRect(0, 0, ORB_SIZE, ORB_SIZE)
  ctx.globalAlpha = hasModel ? 1 : 0.45
  ctx.globalCompositeOperation = add

  const haloAlpha = light ? 0.1 + 0.12 * J : 0.16 + 0.2 * J
  const halo = ctx.createRadialGradient(C, C, 20.8, C, C, 140)
  halo.addColorStop(0, hsla(h1, 90, 55 + off, haloAlpha))
  halo.addColorStop(1, hsla(h1, 90, 55 + off, 0))
  ctx.fillStyle = halo
  ctx.fillRect(0, 0, ORB_SIZE, ORB_SIZE)

  for (const p of s.particles) {
    const r = particleRadius(p, T)
    ctx.fillStyle = hsla(h2, 95, light ? 50 : 70, particleAlpha(p, phase, T, J))
    ctx.beginPath()
    ctx.arc(C + r * Math.cos(p.angle), C + r * Math.sin(p.angle), p.size * (1 + 0.5 * J), 0, 2 * Math.PI)
    ctx.fill()
  }

  ctx.lineWidth = 2
  ctx.lineCap = 'round'
  for (let k = 0; k < BARS; k++) {
    const a = (2 * Math.PI * k) / BARS - Math.PI / 2
    const v = barValue(phase, k, T, J)
    const cos = Math.cos(a)
    const sin = Math.sin(a)
    ctx.strokeStyle = hsla(h1, 92, (light ? 46 : 58) + 22 * v, 0.2 + 0.6 * v)
    ctx.beginPath()
    ctx.moveTo(C + 60 * cos, C + 60 * sin)
    ctx.lineTo(C + (60 + 34 * v) * cos, C + (60 + 34 * v) * sin)
    ctx.stroke()
  }

  const orbit = orbitSpeed(phase, J)
  ctx.lineWidth = 1.5
  ctx.strokeStyle = hsla(h2, 90, light ? 48 : 65, 0.4)
  ctx.beginPath()
  ctx.arc(C, C, 74, 0.7 * orbit * T, 0.7 * orbit * T + 1.9)
  ctx.stroke()
  ctx.strokeStyle = hsla(h1, 90, light ? 48 : 65, 0.3)
  ctx.beginPath()
  ctx.arc(C, C, 82, -0.4 * orbit * T, -0.4 * orbit * T + 0.9)
  ctx.stroke()

  for (const r of s.ripples) {
    ctx.lineWidth = r.width
    ctx.strokeStyle = hsla(r.hue, 92, light ? 48 : 62, r.alpha)
    ctx.beginPath()
    ctx.arc(C, C, r.radius, 0, 2 * Math.PI)
    ctx.stroke()
  }

  const core = coreRadius(T, J)
  ctx.globalCompositeOperation = 'source-over'
  const fill = ctx.createRadialGradient(C, C - 0.15 * core, 0, C, C, core)
  fill.addColorStop(0, hsla(h2, 80, 92, 0.95))
  fill.addColorStop(0.3, hsla(h2, 92, 64 + off, 0.9))
  fill.addColorStop(0.75, hsla(h1, 92, 48 + off, 0.92))
  fill.addColorStop(1, hsla(h1, 92, 38 + off, 0.85))
  ctx.fillStyle = fill
  ctx.beginPath()
  ctx.arc(C, C, core, 0, 2 * Math.PI)
  ctx.fill()

  ctx.save()
  ctx.beginPath()
  ctx.arc(C, C, core, 0, 2 * Math.PI)
  ctx.clip()
  ctx.globalCompositeOperation = 'lighter'
  const c = glowSpeed(phase, J)
  for (let j = 0; j < 3; j++) {
    const a = T * c * (0.6 + 0.25 * j) + (2 * Math.PI * j) / 3
    const x = C + Math.cos(a) * 0.38 * core
    const y = C + Math.sin(1.3 * a) * 0.38 * core
    const radius = core * (0.45 + 0.1 * Math.sin(1.1 * T + 2 * j))
    const glow = ctx.createRadialGradient(x, y, 0, x, y, radius)
    glow.addColorStop(0, hsla(h2 + 18 * j, 95, 70, 0.35 + 0.25 * J))
    glow.addColorStop(1, hsla(h2 + 18 * j, 95, 70, 0))
    ctx.fillStyle = glow
    ctx.beginPath()
    ctx.arc(x, y, radius, 0, 2 * Math.PI)
    ctx.fill()
  }
  ctx.restore()

  ctx.globalCompositeOperation = 'source-over'
  ctx.lineWidth = 1
  ctx.strokeStyle = `rgba(255,255,255,${light ? 0.35 : 0.12})`
  ctx.beginPath()
  ctx.arc(C, C, core, 0, 2 * Math.PI)
  ctx.stroke()
  ctx.lineWidth = 1.5
  ctx.strokeStyle = 'rgba(255,255,255,0.3)'
  ctx.beginPath()
  ctx.arc(C, C, Math.max(0, core - 2), -2.4, -0.7)
  ctx.stroke()
  ctx.globalAlpha = 1
}

// The animated ring around the record button. The level arrives through a store subscription into
// a plain value, so level events never re-render the view.
export function RecordOrb({ hasModel }: { hasModel: boolean }) {
  const canvasRef = useRef<HTMLCanvasElement>(null)
  const hasModelRef = useLatest(hasModel)

  useEffect(() => {
    const canvas = canvasRef.current
    if (!canvas) return
    const ctx = sizeCanvas(canvas, ORB_SIZE, ORB_SIZE)
    if (!ctx) return
    const input = { status: useDictation.getState().status, level: useDictation.getState().audioLevel, hasModel: hasModelRef.current }
    const unsubscribe = useDictation.subscribe((d) => {
      input.status = d.status
      input.level = d.audioLevel
    })
    const s = createOrbState(input.status)
    const stop = runFrameLoop(
      () => orbPhase(input.status) === 'idle',
      (tick) => {
        input.hasModel = hasModelRef.current
        step(s, tick, input)
        draw(ctx, s, input.hasModel)
      },
    )
    return () => {
      stop()
      unsubscribe()
    }
  }, [])

  return (
    <canvas
      ref={canvasRef}
      aria-hidden="true"
      data-testid="record-orb"
      className="pointer-events-none absolute left-1/2 top-1/2 block -translate-x-1/2 -translate-y-1/2"
      style={{ width: ORB_SIZE, height: ORB_SIZE }}
    />
  )
}
