import { useEffect, useRef } from 'react'
import { runFrameLoop, sizeCanvas } from './frameClock'
import { useLatest } from './useLatest'
import { createDrawState, geometry, hsla, step, tickIntensity, TICKS, type OrbState } from './orbMath'

export type { OrbState }

interface OrbProps {
  level?: number
  state: OrbState
  size?: number
}

export function Orb({ level = 0, state, size = 30 }: OrbProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null)
  const levelRef = useLatest(level)
  const stateRef = useLatest(state)

  useEffect(() => {
    const canvas = canvasRef.current
    if (!canvas) return
    const n = size
    const ctx = sizeCanvas(canvas, n, n)
    if (!ctx) return
    const s = createDrawState(stateRef.current)
    const { c, d, g, y } = geometry(n)

    const draw = (tick: { dt: number; scaled: number }) => {
      const S = stateRef.current
      const { R, M, F } = step(s, tick, S, levelRef.current, n)
      const P = s.P
      ctx.clearRect(0, 0, n, n)
      ctx.globalCompositeOperation = 'lighter'
      ctx.lineCap = 'round'
      ctx.lineWidth = 1.4
      for (let i = 0; i < TICKS; i++) {
        const a = (2 * Math.PI * i) / TICKS - Math.PI / 2
        const I = tickIntensity(S, i, P, R)
        const len = Math.max(0.6, I * y)
        ctx.strokeStyle = hsla(M, 92, 58 + 24 * I, 0.3 + 0.6 * I)
        ctx.beginPath()
        ctx.moveTo(c + g * Math.cos(a), c + g * Math.sin(a))
        ctx.lineTo(c + (g + len) * Math.cos(a), c + (g + len) * Math.sin(a))
        ctx.stroke()
      }
      ctx.lineWidth = 1.2
      for (let k = s.rings.length - 1; k >= 0; k--) {
        const ring = s.rings[k]
        ctx.strokeStyle = hsla(ring.hue, 92, 62, ring.alpha)
        ctx.beginPath()
        ctx.arc(c, c, ring.radius, 0, 2 * Math.PI)
        ctx.stroke()
      }
      const r = d * (1 + 0.03 * Math.sin(1.4 * P)) * (1 + 0.12 * R)
      ctx.globalCompositeOperation = 'source-over'
      const core = ctx.createRadialGradient(c, c - 0.15 * r, 0, c, c, r)
      core.addColorStop(0, hsla(F, 80, 92, 0.95))
      core.addColorStop(0.35, hsla(F, 92, 64, 0.9))
      core.addColorStop(0.8, hsla(M, 92, 48, 0.92))
      core.addColorStop(1, hsla(M, 92, 38, 0.85))
      ctx.fillStyle = core
      ctx.beginPath()
      ctx.arc(c, c, r, 0, 2 * Math.PI)
      ctx.fill()
      ctx.save()
      ctx.beginPath()
      ctx.arc(c, c, r, 0, 2 * Math.PI)
      ctx.clip()
      ctx.globalCompositeOperation = 'lighter'
      const k = S === 'idle' ? 0.5 : S === 'recording' ? 0.8 + 1.5 * R : 1.3
      for (let b = 0; b < 2; b++) {
        const q = P * k * (0.7 + 0.3 * b) + b * Math.PI
        const bx = c + 0.4 * r * Math.cos(q)
        const by = c + 0.4 * r * Math.sin(1.3 * q)
        const blob = ctx.createRadialGradient(bx, by, 0, bx, by, 0.6 * r)
        blob.addColorStop(0, hsla(F + 20 * b, 95, 70, 0.4 + 0.25 * R))
        blob.addColorStop(1, hsla(F + 20 * b, 95, 70, 0))
        ctx.fillStyle = blob
        ctx.beginPath()
        ctx.arc(bx, by, 0.6 * r, 0, 2 * Math.PI)
        ctx.fill()
      }
      ctx.restore()
      ctx.globalCompositeOperation = 'source-over'
      ctx.lineWidth = 0.8
      ctx.strokeStyle = 'rgba(255,255,255,0.14)'
      ctx.beginPath()
      ctx.arc(c, c, r, 0, 2 * Math.PI)
      ctx.stroke()
      ctx.lineWidth = 1
      ctx.strokeStyle = 'rgba(255,255,255,0.32)'
      ctx.beginPath()
      ctx.arc(c, c, Math.max(0, r - 1), -2.4, -0.7)
      ctx.stroke()
    }

    return runFrameLoop(() => stateRef.current === 'idle', draw)
  }, [size])

  return (
    <canvas
      ref={canvasRef}
      aria-hidden="true"
      className="block"
      style={{ width: size, height: size }}
    />
  )
}
