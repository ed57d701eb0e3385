import { useEffect } from 'react'
import { useLatest } from '../../shared/useLatest'
import { captureCombo, keyPressOf } from './hotkeyKeys'

export const NO_MODIFIER_TEXT = 'At least one modifier (Ctrl/Alt/Shift) is required'

interface CaptureHandlers {
  onCombo(hotkey: string): void
  onNoModifier(): void
  // When given, Escape ends the capture instead of counting as a key.
  onEscape?(): void
}

// While active, takes every key press of the window before any other handler and suppresses its
// default action; the presses that make a combination are handed on.
export function useComboCapture(active: boolean, handlers: CaptureHandlers) {
  const latest = useLatest(handlers)
  useEffect(() => {
    if (!active) return
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault()
      e.stopPropagation()
      const h = latest.current
      if (e.key === 'Escape' && h.onEscape) {
        h.onEscape()
        return
      }
      const outcome = captureCombo(keyPressOf(e))
      if (outcome.kind === 'no-modifier') h.onNoModifier()
      else if (outcome.kind === 'combo') h.onCombo(outcome.hotkey)
    }
    window.addEventListener('keydown', onKey, true)
    return () => window.removeEventListener('keydown', onKey, true)
  }, [active, latest])
}
