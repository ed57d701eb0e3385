import type { MouseEvent } from 'react'
import { invoke, startDragging } from '../shared/bridge'

// How far the pointer must travel with the button held before the window moves: a plain click on
// the capsule's buttons is never swallowed by the window manager's move grab.
export const DRAG_THRESHOLD_PX = 4

export function beyondDragThreshold(dx: number, dy: number, threshold = DRAG_THRESHOLD_PX): boolean {
  return dx * dx + dy * dy >= threshold * threshold
}

// A primary press arms the drag, which starts once the pointer has moved far enough; a right
// click opens the native pill menu.
export function onCapsuleMouseDown(e: MouseEvent, onPressed?: () => void) {
  if (e.button !== 0) return
  e.preventDefault()
  onPressed?.()
  const startX = e.screenX
  const startY = e.screenY
  const stop = () => {
    window.removeEventListener('mousemove', move)
    window.removeEventListener('mouseup', stop)
  }
  const move = (m: globalThis.MouseEvent) => {
    if ((m.buttons & 1) === 0) return stop()
    if (!beyondDragThreshold(m.screenX - startX, m.screenY - startY)) return
    stop()
    startDragging()
  }
  window.addEventListener('mousemove', move)
  window.addEventListener('mouseup', stop)
}

export function onCapsuleContextMenu(e: MouseEvent) {
  e.preventDefault()
  void invoke('pill_context_menu').catch(() => {})
}
