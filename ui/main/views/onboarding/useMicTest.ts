import { useCallback, useEffect, useRef, useState } from 'react'
import { invoke } from '../../../shared/bridge'
import { errorText } from '../../components/errorText'
import { diagnose, micTestOutcome, type Diagnosis, type InputDevice, type MicState, type TestResult } from './onboardingRules'

export interface MicTest {
  state: MicState
  text: string
  error: string
  result: TestResult | null
  diagnosis: Diagnosis | null
  devices: InputDevice[]
  selected: string | null
  start(): void
  stop(): void
  again(): void
  refreshDevices(): void
  chooseDevice(name: string | null): void
}

const asDevices = (v: unknown): InputDevice[] =>
  Array.isArray(v)
    ? v
        .filter((d) => d && typeof d === 'object' && typeof (d as InputDevice).name === 'string')
        .map((d) => ({ name: (d as InputDevice).name, is_default: (d as InputDevice).is_default === true }))
    : []

// The microphone test: one real recording through the backend, and the input device choice.
export function useMicTest(logStep: (step: string, details?: string | null) => void): MicTest {
  const [state, setState] = useState<MicState>('idle')
  const [text, setText] = useState('')
  const [error, setError] = useState('')
  const [result, setResult] = useState<TestResult | null>(null)
  const [devices, setDevices] = useState<InputDevice[]>([])
  const [selected, setSelected] = useState<string | null>(null)
  const alive = useRef(true)

  const loadDevices = useCallback((failure: string) => {
    invoke('get_audio_devices')
      .then((list) => alive.current && setDevices(asDevices(list)))
      .catch((err) => console.error(failure, err))
  }, [])

  useEffect(() => {
    alive.current = true
    loadDevices('[Onboarding] Failed to load audio devices:')
    invoke<string | null>('get_selected_audio_device')
      .then((name) => alive.current && setSelected(typeof name === 'string' && name !== '' ? name : null))
      .catch((err) => console.error('[Onboarding] Failed to load selected audio device:', err))
    return () => {
      alive.current = false
    }
  }, [loadDevices])

  const start = useCallback(() => {
    setState('recording')
    setText('')
    setError('')
    setResult(null)
    invoke('start_recording').catch((err) => {
      if (!alive.current) return
      setState('error')
      setError(errorText(err))
    })
  }, [])

  const stop = useCallback(() => {
    setState('transcribing')
    invoke<TestResult>('run_test_transcription').then(
      (r) => {
        if (!alive.current) return
        const got = r && typeof r === 'object' ? r : {}
        setText(typeof got.text === 'string' ? got.text.trim() : '')
        setResult(got)
        setState('result')
        logStep('onboarding_mic_test_completed', micTestOutcome(got))
      },
      (err) => {
        if (!alive.current) return
        setState('error')
        setError(errorText(err))
      },
    )
  }, [logStep])

  const again = useCallback(() => {
    setState('idle')
    setText('')
    setError('')
    setResult(null)
  }, [])

  const refreshDevices = useCallback(() => loadDevices('[Onboarding] Failed to refresh audio devices:'), [loadDevices])

  const chooseDevice = useCallback(
    (name: string | null) => {
      setSelected(name)
      invoke('set_selected_audio_device', { deviceName: name }).catch((err) => console.error('[Onboarding] Failed to set audio device:', err))
      logStep('onboarding_audio_device_changed', name ?? 'default')
    },
    [logStep],
  )

  const diagnosis = state === 'result' && result ? diagnose(result) : null
  return { state, text, error, result, diagnosis, devices, selected, start, stop, again, refreshDevices, chooseDevice }
}
