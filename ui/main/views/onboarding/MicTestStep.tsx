import { useEffect, useRef, useState } from 'react'
import { motion, useSpring } from 'motion/react'
import { AlertCircle, AlertTriangle, CheckCircle2, Loader2, Mic, RefreshCw, Settings2 } from 'lucide-react'
import { invoke, listen, subscriptions } from '../../../shared/bridge'
import { Select } from '../../components/Select'
import { WaveformCanvas } from '../../strip/WaveformCanvas'
import { deviceChooser, diagnosisCard, levelDrive, type LanguageChoice } from './onboardingRules'
import type { MicTest } from './useMicTest'

const PULSE_MS = 2000

const openSoundSettings = () => void invoke('open_audio_settings').catch(() => {})

const secondaryButton =
  'flex items-center gap-1.5 rounded-lg border border-border px-3 py-1.5 text-xs font-medium text-foreground-secondary transition-colors hover:bg-background-hover hover:text-foreground'

// The recording's waveform, driven by the backend's level through a spring.
function RecordingPill() {
  const level = useSpring(0, { stiffness: 140, damping: 14, mass: 0.6 })
  const read = useRef(() => level.get())
  useEffect(() => {
    const subs = subscriptions()
    subs.add(listen<number>('audio-level', (e) => level.set(levelDrive(typeof e.payload === 'number' ? e.payload : 0))))
    return () => subs.close()
  }, [level])
  return (
    <div data-testid="mic-recording-pill" className="flex h-20 w-[400px] max-w-full items-center justify-center overflow-hidden rounded-full bg-[#0b0f1a] px-4">
      <WaveformCanvas level={read.current} state="recording" width={360} height={64} />
    </div>
  )
}

function DeviceChooser({ mic, pulse }: { mic: MicTest; pulse: boolean }) {
  const { entries, tooltip, value } = deviceChooser(mic.devices, mic.selected)
  const busy = mic.state === 'recording' || mic.state === 'transcribing'
  return (
    <label className="flex w-full items-center gap-2 text-xs text-foreground-secondary">
      <span className="shrink-0">Microphone:</span>
      <Select
        data-testid="mic-chooser"
        data-pulse={pulse ? 'true' : undefined}
        title={tooltip}
        value={value}
        disabled={busy}
        onChange={(e) => mic.chooseDevice(e.target.value === '' ? null : e.target.value)}
        boxClassName="min-w-0 flex-1"
        className={`truncate rounded-md border bg-background-secondary py-1.5 pl-2 text-xs text-foreground disabled:opacity-50 ${
          pulse ? 'animate-pulse border-warning ring-2 ring-warning/40' : 'border-border'
        }`}
      >
        {entries.map((e) => (
          <option key={e.value} value={e.value}>
            {e.label}
          </option>
        ))}
      </Select>
    </label>
  )
}

function NoMicrophone({ mic }: { mic: MicTest }) {
  return (
    <div data-testid="no-microphone" className="flex flex-col items-center gap-4 pt-4 text-center">
      <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-warning/15 text-warning">
        <AlertTriangle size={26} />
      </div>
      <h1 className="text-xl font-semibold text-foreground">No microphone detected</h1>
      <p className="text-sm text-foreground-secondary">
        The system isn't reporting any input devices. Connect a microphone (USB, Bluetooth, or built-in), then hit Refresh below. If you're sure one is
        plugged in, open Sound Settings to check it isn't disabled at the OS level.
      </p>
      <div className="flex gap-2">
        <button type="button" onClick={mic.refreshDevices} className={secondaryButton}>
          <RefreshCw size={12} />
          Refresh
        </button>
        <button type="button" onClick={openSoundSettings} className={secondaryButton}>
          <Settings2 size={12} />
          Open Sound Settings
        </button>
      </div>
      <p className="text-xs text-foreground-muted">
        You can still continue to the next step and finish setup — but Sayloom won't be able to dictate until a microphone is available.
      </p>
    </div>
  )
}

// Step 4: one real recording, transcribed by the backend, with a diagnosis when no words came back.
export function MicTestStep({ mic, language }: { mic: MicTest; language: LanguageChoice | null }) {
  const [pulse, setPulse] = useState(false)
  const diagnosis = mic.diagnosis
  useEffect(() => {
    if (!diagnosis) return
    setPulse(true)
    const t = setTimeout(() => setPulse(false), PULSE_MS)
    return () => clearTimeout(t)
  }, [diagnosis, mic.result])

  if (mic.devices.length === 0) return <NoMicrophone mic={mic} />
  const sentence = language?.sentence ?? null
  const card = diagnosis ? diagnosisCard(diagnosis, mic.result?.audio_seconds) : null

  return (
    <div className="flex flex-col items-center gap-4 pt-2 text-center">
      <h1 className="text-xl font-semibold text-foreground">Test your microphone</h1>
      <div className="w-full text-left">
        <p className="text-xs text-foreground-secondary">{sentence ? 'Read this sentence out loud:' : 'Say a short sentence in your own language:'}</p>
        {sentence && (
          <p data-testid="mic-sentence" className="mt-1.5 rounded-lg border border-border bg-background-secondary p-3 text-sm text-foreground">
            {sentence}
          </p>
        )}
      </div>
      <DeviceChooser mic={mic} pulse={pulse} />
      <div data-testid="mic-action" data-mic-state={mic.state} className="flex w-full flex-col items-center gap-3">
        {(mic.state === 'idle' || mic.state === 'error') && (
          <button
            type="button"
            onClick={mic.start}
            className="flex items-center gap-2 rounded-full bg-primary px-5 py-2.5 text-sm font-semibold text-primary-foreground transition-colors hover:bg-primary-hover"
          >
            <Mic size={16} />
            Start recording
          </button>
        )}
        {mic.state === 'recording' && (
          <>
            <RecordingPill />
            <button
              type="button"
              onClick={mic.stop}
              className="flex items-center gap-2 rounded-full bg-accent-recording px-5 py-2.5 text-sm font-semibold text-white"
            >
              <motion.span
                className="h-2.5 w-2.5 rounded-full bg-white"
                animate={{ opacity: [1, 0.35, 1] }}
                transition={{ duration: 1.2, repeat: Infinity }}
              />
              Stop recording
            </button>
          </>
        )}
        {mic.state === 'transcribing' && (
          <div className="flex items-center gap-2 text-sm text-foreground-secondary">
            <Loader2 size={16} className="animate-spin" />
            Transcribing…
          </div>
        )}
        {mic.state === 'error' && mic.error && (
          <div data-testid="mic-error" role="alert" className="flex w-full items-start gap-2 wrap-anywhere rounded-lg border border-destructive/30 bg-destructive/10 p-3 text-left text-xs text-destructive">
            <AlertCircle size={14} className="mt-0.5 shrink-0" />
            <span>{mic.error}</span>
          </div>
        )}
        {mic.state === 'result' && (
          <div data-testid="mic-result" data-diagnosis={diagnosis ?? 'got_text'} className="flex w-full flex-col gap-3 text-left">
            {card ? (
              <div className="flex items-start gap-2 rounded-lg border border-warning/30 bg-warning/10 p-3 text-xs">
                <AlertTriangle size={14} className="mt-0.5 shrink-0 text-warning" />
                <div>
                  <p data-testid="mic-diagnosis-title" className="font-semibold text-foreground">
                    {card.title}
                  </p>
                  <p data-testid="mic-diagnosis-body" className="mt-1 text-foreground-secondary">
                    {card.body}
                  </p>
                </div>
              </div>
            ) : (
              <div className="rounded-lg border border-success/30 bg-success/10 p-3 text-xs">
                <p className="text-foreground-muted">You said</p>
                <p data-testid="mic-text" className="mt-1 text-sm text-foreground">
                  {mic.text}
                </p>
                <p className="mt-2 flex items-center gap-1.5 font-medium text-success">
                  <CheckCircle2 size={13} />
                  Looks great — your microphone is working.
                </p>
              </div>
            )}
            <div className="flex justify-center gap-2">
              <button type="button" onClick={mic.again} className={secondaryButton}>
                <RefreshCw size={12} />
                Try again
              </button>
              {card && (
                <button type="button" onClick={openSoundSettings} className={secondaryButton}>
                  <Settings2 size={12} />
                  Open Sound settings
                </button>
              )}
            </div>
          </div>
        )}
      </div>
      <p className="text-xs text-foreground-muted">You'll set your global keyboard shortcut next.</p>
    </div>
  )
}
