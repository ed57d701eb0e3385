import { useCallback, useRef, useState } from 'react'
import { invoke } from '../../../shared/bridge'
import { errorText } from '../../components/errorText'
import { NO_MODIFIER_TEXT, useComboCapture } from '../../components/useComboCapture'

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

  useComboCapture(on, {
    onCombo: (hotkey) => {
      setCaptured(hotkey)
      setError('')
    },
    onNoModifier: () => setError(NO_MODIFIER_TEXT),
  })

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
