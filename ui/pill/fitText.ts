import { useLayoutEffect, useRef, useState } from 'react'

// The largest font size from `base` down to `min` (in `step`s) at which the text's measured width
// fits the available width; `min` when none does (the ellipsis then cuts it).
export function fitFontSize(measure: (px: number) => number, available: number, base: number, min: number, step = 0.25): number {
  for (let px = base; px >= min; px -= step) if (measure(px) <= available) return px
  return min
}

let canvas: HTMLCanvasElement | null = null

// Shrinks the label's font until the whole text fits its box, with the fonts this desktop has.
export function useFittedFontSize(text: string, base: number, min: number, weight = 500) {
  const ref = useRef<HTMLSpanElement>(null)
  const [size, setSize] = useState(base)
  useLayoutEffect(() => {
    const el = ref.current
    if (!el) return
    const fit = () => {
      const style = getComputedStyle(el)
      const available = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)
      canvas ??= document.createElement('canvas')
      const ctx = canvas.getContext('2d')
      if (!ctx || available <= 0) return
      const measure = (px: number) => {
        ctx.font = `${weight} ${px}px ${style.fontFamily}`
        return ctx.measureText(text).width
      }
      setSize(fitFontSize(measure, available, base, min))
    }
    fit()
    // The box grows with the capsule's width animation; fit again as it does.
    const observer = new ResizeObserver(fit)
    observer.observe(el)
    return () => observer.disconnect()
  }, [text, base, min, weight])
  return { ref, size }
}
