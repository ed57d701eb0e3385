import { useId } from 'react'
import { sparklinePoints } from './computeStats'

// A 14-day line in a 100 x 24 box stretched to the card's width, with a fading area under it.
export function Sparkline({ values, colour }: { values: number[]; colour: string }) {
  const gradient = useId()
  const pts = sparklinePoints(values)
  const line = pts.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${x.toFixed(2)} ${y.toFixed(2)}`).join(' ')
  const flat = values.every((v) => v === 0)
  return (
    <div className="mt-2">
      <svg viewBox="0 0 100 24" preserveAspectRatio="none" className="h-6 w-full" aria-hidden>
        <defs>
          <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={colour} stopOpacity={0.35} />
            <stop offset="100%" stopColor={colour} stopOpacity={0} />
          </linearGradient>
        </defs>
        {!flat && <path d={`${line} L100 24 L0 24 Z`} fill={`url(#${gradient})`} />}
        <path
          d={line}
          fill="none"
          stroke={flat ? 'hsl(var(--foreground) / 0.15)' : colour}
          strokeWidth={1.5}
          strokeLinejoin="round"
          strokeLinecap="round"
          vectorEffect="non-scaling-stroke"
        />
      </svg>
      <p className="text-[10px] text-foreground-faint">14d trend</p>
    </div>
  )
}
