import { useCallback, useEffect, useRef, useState } from 'react'
import { AnimatePresence, motion } from 'motion/react'
import { ArrowLeft } from 'lucide-react'
import { invoke } from '../../../shared/bridge'
import { useFrame } from '../../frame/frameStore'
import { TitleBar } from '../../frame/TitleBar'
import { Dialog } from './Dialog'
import {
  DOT_STEPS,
  ENGLISH_CHOICE,
  FIRST_STEP,
  SKIP_DIALOG,
  failureDialog,
  isEnglishSystem,
  isFailure,
  languageSetting,
  micForward,
  modelForLanguage,
  nextStep,
  previousStep,
  readSystemLanguage,
  stepEnteredTelemetry,
  type LanguageChoice,
  type Step,
} from './onboardingRules'
import { HotkeyStep } from './HotkeyStep'
import { MicTestStep } from './MicTestStep'
import { ModelStep } from './ModelStep'
import { HowItWorksStep, LanguageStep, SummaryStep, TryItStep, WelcomeStep } from './Steps'
import { useHotkeyCapture } from './useHotkeyCapture'
import { useMicTest } from './useMicTest'
import { useModelPreparation } from './useModelPreparation'

const logStep = (step: string, details: string | null = null) =>
  void invoke('log_onboarding_step', { step, details }).catch(() => {})

async function loadSetting<T>(command: string, failure: string, apply: (v: T) => void) {
  try {
    apply(await invoke<T>(command))
  } catch (err) {
    console.error(failure, err)
  }
}

const slide = {
  enter: (direction: number) => ({ x: 40 * direction, opacity: 0 }),
  centre: { x: 0, opacity: 1 },
  leave: (direction: number) => ({ x: -40 * direction, opacity: 0 }),
}

const primaryButton =
  'rounded-lg bg-primary px-4 py-2 text-sm font-semibold text-primary-foreground transition-colors hover:bg-primary-hover disabled:pointer-events-none disabled:opacity-40'

// The first-run wizard: language, speech model, microphone test, hotkey, the workflow and a summary.
export function Onboarding({ onComplete }: { onComplete: () => void }) {
  const hotkey = useFrame((s) => s.hotkey)
  const models = useFrame((s) => s.whisperModels)
  const [systemLanguage] = useState(readSystemLanguage)
  const [english] = useState(() => isEnglishSystem(systemLanguage))
  const [step, setStep] = useState<Step>(FIRST_STEP)
  const [direction, setDirection] = useState(1)
  const [language, setLanguage] = useState<LanguageChoice | null>(english ? ENGLISH_CHOICE : null)
  const [model, setModel] = useState<string | null>(english ? modelForLanguage(ENGLISH_CHOICE) : null)
  const [recordingMode, setRecordingMode] = useState<'toggle' | 'push_to_talk'>('toggle')
  const [autoPaste, setAutoPaste] = useState(true)
  const [dialog, setDialog] = useState<'skip' | 'failure' | null>(null)
  const autoPasteRef = useRef(autoPaste)
  autoPasteRef.current = autoPaste

  const preparation = useModelPreparation(model, step, models)
  const mic = useMicTest(logStep)
  const capture = useHotkeyCapture(
    useCallback((saved: string) => {
      useFrame.setState({ hotkey: saved })
      logStep('onboarding_hotkey_changed', saved)
    }, []),
  )

  useEffect(() => {
    logStep('onboarding_started')
    void loadSetting<string>('get_recording_mode', '[Onboarding] Failed to load recording mode:', (mode) => {
      if (mode === 'toggle' || mode === 'push_to_talk') setRecordingMode(mode)
    })
    void loadSetting<boolean>('get_auto_paste', '[Onboarding] Failed to load auto-paste:', (on) => {
      if (typeof on === 'boolean') setAutoPaste(on)
    })
  }, [])

  const goForward = () => {
    const target = nextStep(step, english)
    if (target === step) return
    const [name, details] = stepEnteredTelemetry(target as Exclude<Step, 1>, systemLanguage)
    logStep(name, details)
    setDirection(1)
    setStep(target)
  }

  const goBack = () => {
    setDirection(-1)
    setStep(previousStep(step, english))
  }

  const chooseLanguage = (choice: LanguageChoice) => {
    setLanguage(choice)
    setModel(modelForLanguage(choice))
    preparation.reset()
    const { language: code, detail } = languageSetting(choice)
    invoke('set_language', { language: code }).catch((err) => console.error('[Onboarding] Failed to set language:', err))
    logStep('onboarding_language_selected', detail)
  }

  const flipAutoPaste = () => {
    const previous = autoPasteRef.current
    setAutoPaste(!previous)
    invoke('set_auto_paste', { enabled: !previous }).catch((err) => {
      console.error('[Onboarding] Failed to set auto-paste:', err)
      setAutoPaste(previous)
    })
  }

  const chooseRecordingMode = (mode: 'toggle' | 'push_to_talk') => {
    invoke('set_recording_mode', { mode }).then(
      () => setRecordingMode(mode),
      (err) => console.error('[Onboarding] Failed to set recording mode:', err),
    )
  }

  const micButton = micForward(mic.state, mic.result)
  let forward: { label: string; disabled: boolean; press: () => void }
  switch (step) {
    case 2:
      forward = { label: 'Next', disabled: language === null, press: goForward }
      break
    case 3:
      forward = { label: 'Next', disabled: !(preparation.activated && preparation.download === 'complete'), press: goForward }
      break
    case 4:
      forward = {
        label: micButton.label,
        disabled: micButton.disabled,
        press: () => (micButton.action === 'next' ? goForward() : setDialog(micButton.action === 'skip-dialog' ? 'skip' : 'failure')),
      }
      break
    case 5:
      forward = {
        label: 'Next',
        disabled: false,
        press: () => {
          if (!capture.on) return goForward()
          if (!capture.captured) {
            capture.cancel()
            return goForward()
          }
          void capture.save().then((saved) => saved && goForward())
        },
      }
      break
    case 7:
      forward = {
        label: 'I tried it',
        disabled: false,
        press: () => {
          logStep('onboarding_try_it_confirmed')
          goForward()
        },
      }
      break
    case 8:
      forward = {
        label: 'Start Using Sayloom',
        disabled: !preparation.activated,
        press: () => {
          logStep('onboarding_completed', 'finished')
          onComplete()
        },
      }
      break
    default:
      forward = { label: 'Next', disabled: false, press: goForward }
  }

  const recording = step === 4 && mic.state === 'recording'
  const failure = isFailure(mic.diagnosis) ? mic.diagnosis : null

  let content
  switch (step) {
    case 1:
      content = <WelcomeStep />
      break
    case 2:
      content = <LanguageStep chosen={language} onChoose={chooseLanguage} />
      break
    case 3:
      content = <ModelStep language={language} preparation={preparation} models={models} model={model} />
      break
    case 4:
      content = <MicTestStep mic={mic} language={language} />
      break
    case 5:
      content = <HotkeyStep hotkey={hotkey} capture={capture} recordingMode={recordingMode} onRecordingMode={chooseRecordingMode} />
      break
    case 6:
      content = <HowItWorksStep autoPaste={autoPaste} onFlip={flipAutoPaste} />
      break
    case 7:
      content = <TryItStep hotkey={hotkey} />
      break
    default:
      content = (
        <SummaryStep
          models={models}
          model={model}
          hotkey={hotkey}
          recordingMode={recordingMode}
          autoPaste={autoPaste}
          preparation={preparation}
        />
      )
  }

  return (
    <div data-testid="screen-onboarding" data-step={step} className="flex h-full flex-col">
      <TitleBar />
      <div className="flex flex-1 items-center justify-center overflow-y-auto p-6">
        <div
          data-testid="onboarding-card"
          data-recording={recording ? 'true' : undefined}
          className={`flex w-full max-w-[512px] flex-col rounded-2xl border bg-card p-6 shadow-xl transition-shadow ${
            recording ? 'border-accent-recording shadow-[0_0_24px_hsl(var(--accent-recording)/0.35)]' : 'border-border'
          }`}
        >
          <div className="relative min-h-[380px] overflow-hidden">
            <AnimatePresence mode="wait" custom={direction} initial={false}>
              <motion.div
                key={step}
                data-testid={`onboarding-step-${step}`}
                custom={direction}
                variants={slide}
                initial="enter"
                animate="centre"
                exit="leave"
                transition={{ duration: 0.2, ease: 'easeInOut' }}
              >
                {content}
              </motion.div>
            </AnimatePresence>
          </div>
          <StepDots step={step} recording={recording} />
          <div className="mt-4 flex items-center justify-between">
            <button
              type="button"
              data-testid="onboarding-back"
              onClick={goBack}
              disabled={step === FIRST_STEP}
              className={`flex items-center gap-1.5 rounded-lg px-3 py-2 text-sm text-foreground-secondary transition-colors hover:bg-background-hover hover:text-foreground ${
                step === FIRST_STEP ? 'invisible' : ''
              }`}
            >
              <ArrowLeft size={14} />
              Back
            </button>
            <button type="button" data-testid="onboarding-forward" onClick={forward.press} disabled={forward.disabled} className={primaryButton}>
              {forward.label}
            </button>
          </div>
        </div>
      </div>
      {dialog === 'skip' && (
        <Dialog
          testId="skip-dialog"
          title={SKIP_DIALOG.title}
          body={SKIP_DIALOG.body}
          confirm="Skip anyway"
          stay="Test it now"
          onConfirm={() => {
            logStep('onboarding_mic_test_skipped')
            setDialog(null)
            goForward()
          }}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === 'failure' && failure && (
        <Dialog
          testId="failure-dialog"
          {...failureDialog(failure)}
          confirm="Continue anyway"
          stay="Try again"
          onConfirm={() => {
            logStep('onboarding_mic_test_skipped', `after_failure_${failure}`)
            setDialog(null)
            goForward()
          }}
          onClose={() => setDialog(null)}
        />
      )}
    </div>
  )
}

// One dot per step but the language step; the current one a pill that slides between them.
function StepDots({ step, recording }: { step: Step; recording: boolean }) {
  return (
    <div data-testid="onboarding-dots" className="mt-4 flex items-center justify-center gap-2">
      {DOT_STEPS.map((s) => {
        const current = s === step
        return (
          <span
            key={s}
            data-dot={s}
            data-current={current ? 'true' : undefined}
            className={`relative h-2 rounded-full ${current ? 'w-6' : 'w-2'} ${s < step ? 'bg-primary/50' : 'bg-foreground-faint/30'}`}
          >
            {current && (
              <motion.span
                layoutId="onboarding-current-dot"
                className={`absolute inset-0 rounded-full ${recording ? 'bg-accent-recording shadow-[0_0_10px_hsl(var(--accent-recording))]' : 'bg-primary'}`}
                transition={{ type: 'spring', stiffness: 420, damping: 34 }}
              />
            )}
          </span>
        )
      })}
    </div>
  )
}

