import type { MouseEvent } from 'react'
import { invoke, startDragging } from '../shared/bridge'

// A primary press drags the window; a right click opens the native pill menu.
export function onCapsuleMouseDown(e: MouseEvent, onPressed?: () => void) {
  if (e.button !== 0) return
  e.preventDefault()
  onPressed?.()
  startDragging()
}

export function onCapsuleContextMenu(e: MouseEvent) {
  e.preventDefault()
  void invoke('pill_context_menu').catch(() => {})
}
