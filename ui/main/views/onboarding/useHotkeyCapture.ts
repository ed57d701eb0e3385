import { useCallback, useEffect, useRef, useState } from 'react'
import { invoke } from '../../../shared/bridge'
import { errorText } from '../../components/errorText'
import { NO_MODIFIER_TEXT } from '../../components/HotkeyField'
import { captureCombo, keyPressOf } from '../../components/hotkeyKeys'

export interface HotkeyCapture {
  on: boolean
  captured: string
  error: string
  begin(): void
  cancel(): void
  // Saves the captured combination; true when the capture ended (saved, or nothing to save).
  save(): Promise<boolean>
}

// Takes every key press while on (Escape and Tab included: only Cancel, Save or moving on end it).
export function useHotkeyCapture(onSaved: (hotkey: string) => void): HotkeyCapture {
  const [on, setOn] = useState(false)
  const [captured, setCaptured] = useState('')
  const [error, setError] = useState('')
  const capturedRef = useRef('')
  capturedRef.current = captured

  useEffect(() => {
    if (!on) return
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault()
      e.stopPropagation()
      const outcome = captureCombo(keyPressOf(e))
      if (outcome.kind === 'no-modifier') setError(NO_MODIFIER_TEXT)
      else if (outcome.kind === 'combo') {
        setCaptured(outcome.hotkey)
        setError('')
      }
    }
    window.addEventListener('keydown', onKey, true)
    return () => window.removeEventListener('keydown', onKey, true)
  }, [on])

  const begin = useCallback(() => {
    setCaptured('')
    setError('')
    setOn(true)
  }, [])

  const cancel = useCallback(() => {
    setOn(false)
    setCaptured('')
    setError('')
  }, [])

  const save = useCallback(async () => {
    const hotkey = capturedRef.current
    if (!hotkey) return false
    setError('')
    try {
      await invoke('set_hotkey', { hotkey })
    } catch (err) {
      setError(errorText(err))
      return false
    }
    onSaved(hotkey)
    setOn(false)
    setCaptured('')
    return true
  }, [onSaved])

  return { on, captured, error, begin, cancel, save }
}
