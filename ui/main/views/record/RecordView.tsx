import { useState } from 'react'
import { AnimatePresence, motion } from 'motion/react'
import { ArrowRight, ChevronDown, Loader2, Mic, Square, Wand2 } from 'lucide-react'
import { invoke } from '../../../shared/bridge'
import { KeyCaps } from '../../components/KeyCaps'
import { openSettings } from '../../frame/frameActions'
import { useFrame } from '../../frame/frameStore'
import { useDictation } from '../../stores/dictationStore'
import { useProvider } from '../../stores/providerStore'
import type { DictationStatus } from '../../types'
import { RecordOrb } from './RecordOrb'
import { ResultCard } from './ResultCard'
import { StyleChooser } from './StyleChooser'
import { orbPhase } from './recordOrbMath'

export function headline(status: DictationStatus, hasModel: boolean): string {
  if (!hasModel) return 'Set up'
  if (status === 'recording') return 'Listening'
  if (status === 'transcribing') return 'Transcribing'
  if (status === 'processing') return 'Polishing'
  return 'Ready when you are'
}

const GLOWS = ['idle', 'recording', 'transcribing', 'processing'] as const

function Glows({ status }: { status: DictationStatus }) {
  const phase = orbPhase(status)
  return (
    <>
      {GLOWS.map((g) => (
        <div
          key={g}
          aria-hidden="true"
          className="pointer-events-none absolute inset-0"
          style={{
            background: `radial-gradient(55% 45% at 50% 40%, hsl(var(--accent-${g}) / 0.12), transparent 70%)`,
            opacity: g === phase ? 1 : 0,
            transition: 'opacity 700ms ease',
          }}
        />
      ))}
    </>
  )
}

const STEPS = ['Press the key', 'Speak', 'Text appears']

export function RecordView() {
  const status = useDictation((s) => s.status)
  const lastResult = useDictation((s) => s.lastResult)
  const hotkey = useFrame((s) => s.hotkey)
  const currentModel = useFrame((s) => s.currentModel)
  const hasModel = useFrame((s) => s.whisperModels.some((m) => m.downloaded === true))
  // Subscribed so the style line follows every change of the mode or the custom modes.
  useProvider((s) => s.processingMode)
  useProvider((s) => s.customModes)
  const modeInfo = useProvider.getState().getActiveModeInfo()
  const [choosing, setChoosing] = useState(false)

  const busy = status === 'transcribing' || status === 'processing'
  const disabled = !hasModel || busy
  const recording = status === 'recording'

  const press = async () => {
    const command = status === 'recording' ? 'run_pipeline' : status === 'idle' || status === 'done' || status === 'error' ? 'start_recording' : null
    if (!command) return
    try {
      await invoke(command)
    } catch (err) {
      useDictation.getState().setError(String(err))
    }
  }

  let line
  if (!hasModel)
    line = (
      <>
        <span>Download a model to get started</span>
        <button type="button" onClick={() => openSettings('speech')} className="mt-2 rounded-md bg-primary px-3 py-1.5 text-xs font-medium text-primary-foreground hover:bg-primary-hover">
          Go to Settings to download a model
        </button>
      </>
    )
  else if (status === 'processing') line = <span>Polishing with AI…</span>
  else if (status === 'transcribing') line = <span>Transcribing…</span>
  else if (recording)
    line = (
      <span>
        Listening — press <KeyCaps hotkey={hotkey} /> to stop
      </span>
    )
  else
    line = (
      <>
        <span>
          Press <KeyCaps hotkey={hotkey} /> and start talking
        </span>
        <span className="mt-1 text-xs text-foreground-muted">Your words appear wherever your cursor is — in any app.</span>
      </>
    )

  const stepsVisible = status === 'idle' || status === 'done' || status === 'error'

  return (
    <div data-testid="record-view" data-status={status} className="relative flex min-h-full flex-col items-center overflow-hidden px-6 py-8">
      <Glows status={status} />
      <div className="relative z-10 flex w-full flex-col items-center gap-4">
        <h1 data-testid="record-headline" className="text-xs font-semibold uppercase tracking-[0.18em] text-foreground-secondary">
          {headline(status, hasModel)}
        </h1>
        <div className="relative flex h-[300px] w-[300px] items-center justify-center">
          <RecordOrb hasModel={hasModel} />
          <motion.button
            type="button"
            data-testid="record-button"
            aria-label={recording ? 'Stop recording' : 'Start recording'}
            disabled={disabled}
            onClick={() => void press()}
            whileHover={disabled ? undefined : { scale: 1.04 }}
            whileTap={disabled ? undefined : { scale: 0.95 }}
            className="relative z-10 flex h-[112px] w-[112px] items-center justify-center rounded-full text-white disabled:cursor-not-allowed"
          >
            {busy ? <Loader2 size={34} className="animate-spin" /> : recording ? <Square size={30} fill="currentColor" /> : <Mic size={36} />}
          </motion.button>
        </div>
        <div data-testid="record-line" className="flex min-h-[80px] flex-col items-center text-center text-sm text-foreground-secondary">
          {line}
        </div>
        {hasModel && (
          <div className="flex items-center gap-2 text-xs">
            <span className="text-foreground-muted">Style</span>
            <button
              type="button"
              data-testid="style-button"
              onClick={() => setChoosing(true)}
              className={`flex items-center gap-1.5 rounded-full border px-3 py-1 ${
                modeInfo.id === 'none' ? 'border-border text-foreground-secondary' : 'border-primary/40 bg-primary/10 text-primary'
              } hover:border-border-hover`}
            >
              <Wand2 size={12} />
              <span>{modeInfo.name}</span>
              <ChevronDown size={12} />
            </button>
          </div>
        )}
        {hasModel && (
          <div className="flex items-center gap-2 text-xs text-foreground-muted" style={{ opacity: stepsVisible ? 1 : 0, transition: 'opacity 300ms' }}>
            {STEPS.map((s, i) => (
              <span key={s} className="flex items-center gap-2">
                {i > 0 && <ArrowRight size={12} className="text-foreground-faint" />}
                <span className="flex h-4 w-4 items-center justify-center rounded-full bg-background-tertiary text-[10px] text-foreground-secondary">{i + 1}</span>
                <span>{s}</span>
              </span>
            ))}
          </div>
        )}
        {lastResult && <ResultCard result={lastResult} currentModel={currentModel} />}
      </div>
      <AnimatePresence>
        {choosing && (
          <StyleChooser
            onClose={() => setChoosing(false)}
            onManage={() => {
              setChoosing(false)
              openSettings('ai')
            }}
          />
        )}
      </AnimatePresence>
    </div>
  )
}
