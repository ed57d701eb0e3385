import { useEffect, type RefObject } from 'react'
import { invoke } from '../shared/bridge'

// Reports the capsule's rectangle whenever its layout size changes, at most once per frame.
export function useHitRect(ref: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const el = ref.current
    if (!el) return
    let frame = 0
    const measure = () => {
      frame = 0
      const r = el.getBoundingClientRect()
      invoke('set_pill_hit_rect', { x: r.left, y: r.top, w: r.width, h: r.height }).catch(() => {})
    }
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure)
    }
    const observer = new ResizeObserver(schedule)
    observer.observe(el)
    schedule()
    return () => {
      observer.disconnect()
      if (frame) cancelAnimationFrame(frame)
    }
  }, [ref])
}
