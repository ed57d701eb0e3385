import { Check, Keyboard, Loader2, MessageSquare, Mic, MousePointerClick, PartyPopper, Sparkles, Type, type LucideIcon } from 'lucide-react'
import { logoUrl } from '../../../shared/logo'
import { KeyCap } from '../../components/KeyCaps'
import { spacedHotkey } from '../../components/hotkeyText'
import type { ModelRecord } from '../../frame/frameStore'
import { ErrorBox } from './ModelStep'
import { LANGUAGE_CHOICES, NO_HOTKEY_FALLBACK, modelName, modelSizeLabel, summaryStatus, type LanguageChoice } from './onboardingRules'
import type { ModelPreparation } from './useModelPreparation'

function Heading({ title, detail }: { title: string; detail: string }) {
  return (
    <div>
      <h1 className="text-xl font-semibold text-foreground">{title}</h1>
      <p className="mt-1 text-sm text-foreground-secondary">{detail}</p>
    </div>
  )
}

const TILE_TONES = { primary: 'bg-primary/10 text-primary', success: 'bg-success/15 text-success' }

// A step's icon on its tinted tile, its title and one line under it.
export function StepHeader({ Icon, tone = 'primary', title, detail }: { Icon: LucideIcon; tone?: keyof typeof TILE_TONES; title: string; detail: string }) {
  return (
    <>
      <div className={`flex h-14 w-14 items-center justify-center rounded-2xl ${TILE_TONES[tone]}`}>
        <Icon size={26} />
      </div>
      <Heading title={title} detail={detail} />
    </>
  )
}

export function WelcomeStep() {
  return (
    <div className="flex flex-col items-center gap-5 pt-8 text-center">
      <div className="flex h-24 w-24 items-center justify-center rounded-2xl bg-white p-4 shadow-lg">
        <img src={logoUrl} alt="Sayloom" draggable={false} className="max-h-full max-w-full" />
      </div>
      <Heading title="Welcome to Sayloom" detail="Press a hotkey, speak, and text appears at your cursor — in any app." />
      <p className="max-w-sm text-sm text-foreground-muted">
        Takes about a minute to set up. We'll pick your language, get your speech model ready, test your microphone, and set a hotkey.
      </p>
    </div>
  )
}

export function LanguageStep({ chosen, onChoose }: { chosen: LanguageChoice | null; onChoose(choice: LanguageChoice): void }) {
  return (
    <div className="flex flex-col gap-4 pt-2 text-center">
      <Heading title="What language do you speak?" detail="We'll use the right speech model for you." />
      <div data-testid="language-grid" className="grid max-h-[260px] grid-cols-2 gap-2 overflow-y-auto p-0.5">
        {LANGUAGE_CHOICES.map((choice) => {
          const selected = chosen === choice
          return (
            <button
              key={choice.label}
              type="button"
              data-testid={`language-${choice.code ?? 'other'}`}
              aria-pressed={selected}
              onClick={() => onChoose(choice)}
              className={`flex items-center gap-2.5 rounded-lg border px-3 py-2.5 text-left text-sm transition-colors ${
                selected ? 'border-primary bg-primary/10 text-foreground' : 'border-border text-foreground-secondary hover:bg-background-hover hover:text-foreground'
              }`}
            >
              <span className="text-lg leading-none" aria-hidden="true">
                {choice.flag}
              </span>
              <span className="flex-1 truncate">{choice.label}</span>
              {selected && <Check size={14} className="shrink-0 text-primary" />}
            </button>
          )
        })}
      </div>
      <p className="text-xs text-foreground-muted">You can change this later in Settings.</p>
    </div>
  )
}

const CARDS = [
  { Icon: Keyboard, title: 'Press your hotkey', detail: 'Activate recording from anywhere' },
  { Icon: Mic, title: 'Speak', detail: 'Say what you want to type' },
  { Icon: Type, title: 'Text at cursor', detail: 'Transcription appears instantly' },
]

export function HowItWorksStep({ autoPaste, onFlip }: { autoPaste: boolean; onFlip(): void }) {
  return (
    <div className="flex flex-col gap-4 pt-2 text-center">
      <Heading title="How it works" detail="Three simple steps to voice-powered typing." />
      <div className="grid grid-cols-3 gap-2">
        {CARDS.map(({ Icon, title, detail }, i) => (
          <div key={title} className="flex flex-col items-center gap-2 rounded-lg border border-border bg-background-secondary p-3">
            <div className="flex h-9 w-9 items-center justify-center rounded-full bg-primary/10 text-primary">
              <Icon size={16} />
            </div>
            <span className="text-[11px] text-foreground-faint">{i + 1}</span>
            <span className="text-sm font-medium text-foreground">{title}</span>
            <span className="text-xs text-foreground-muted">{detail}</span>
          </div>
        ))}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={autoPaste}
        data-testid="auto-paste-row"
        onClick={onFlip}
        className="flex w-full items-center justify-between rounded-lg border border-border bg-background-secondary px-4 py-3 text-left transition-colors hover:bg-background-hover"
      >
        <span>
          <span className="block text-sm font-medium text-foreground">Auto-paste</span>
          <span className="block text-xs text-foreground-muted">Automatically paste text at your cursor</span>
        </span>
        <span className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${autoPaste ? 'bg-primary' : 'bg-background-tertiary'}`}>
          <span className={`absolute top-0.5 h-4 w-4 rounded-full bg-white shadow transition-all ${autoPaste ? 'left-[18px]' : 'left-0.5'}`} />
        </span>
      </button>
    </div>
  )
}

export function TryItStep({ hotkey }: { hotkey: string }) {
  const lines = [
    <>Click into a text field in another app.</>,
    <>
      Press <KeyCap>{spacedHotkey(hotkey || NO_HOTKEY_FALLBACK)}</KeyCap> and say something.
    </>,
    <>Watch your words appear wherever you typed.</>,
  ]
  return (
    <div className="flex flex-col items-center gap-4 pt-2 text-center">
      <StepHeader
        Icon={MousePointerClick}
        title="Try it for real"
        detail="Open any text field — a text editor, your browser, an email draft. Then come back here and we'll continue."
      />
      <ol data-testid="try-it-lines" className="flex w-full flex-col gap-2 text-left">
        {lines.map((line, i) => (
          <li key={i} className="flex items-center gap-3 rounded-lg border border-border bg-background-secondary px-3 py-2.5 text-sm text-foreground">
            <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-primary/15 text-xs font-semibold text-primary">{i + 1}</span>
            <span>{line}</span>
          </li>
        ))}
      </ol>
      <p className="flex items-start gap-2 text-left text-xs text-foreground-muted">
        <MessageSquare size={13} className="mt-0.5 shrink-0" />
        Once it works once, your muscle memory will do the rest. If it doesn't work, no problem — you can still finish setup and reach out from the Feedback tab.
      </p>
    </div>
  )
}

function SummaryRow({ label, value }: { label: string; value: string }) {
  return (
    <div data-testid={`summary-${label.toLowerCase()}`} className="flex items-center justify-between px-3 py-2.5 text-sm">
      <span className="text-foreground-muted">{label}</span>
      <span className="font-medium text-foreground">{value}</span>
    </div>
  )
}

function StatusBox({ models, model, preparation: p }: { models: readonly ModelRecord[]; model: string | null; preparation: ModelPreparation }) {
  const status = summaryStatus(p, p.progress, p.timeLeft, modelSizeLabel(models, model))
  if (!status) return null
  const box = 'w-full rounded-lg border border-border bg-background-secondary p-3 text-left text-xs'
  switch (status.kind) {
    case 'downloading':
      return (
        <div data-testid="summary-status" data-kind={status.kind} className={box}>
          <p className="flex items-center gap-1.5 font-medium text-foreground">
            <Loader2 size={12} className="animate-spin" />
            Downloading model…
          </p>
          <div className="mt-2 h-1.5 w-full overflow-hidden rounded-full bg-background-tertiary">
            <div className="h-full rounded-full bg-accent-idle" style={{ width: `${status.percent}%` }} />
          </div>
          <p className="mt-1.5 flex justify-between tabular-nums text-foreground-muted">
            <span data-testid="summary-percent">
              {status.percent}%{status.timeLeft && ` · ~${status.timeLeft} left`}
            </span>
            <span>{status.sizes}</span>
          </p>
        </div>
      )
    case 'download-error':
      return <ErrorBox testId="summary-status" text={status.text} retry="Retry download" onRetry={p.retryDownload} />
    case 'engine-error':
      return <ErrorBox testId="summary-status" text={status.text} retry="Retry" onRetry={p.retryEngine} />
    case 'preloading':
      return (
        <p data-testid="summary-status" data-kind={status.kind} className={`${box} flex items-center gap-1.5 text-foreground`}>
          <Loader2 size={12} className="animate-spin" />
          Loading speech engine…
        </p>
      )
    case 'ready':
      return (
        <p data-testid="summary-status" data-kind={status.kind} className={`${box} flex items-center gap-1.5 font-medium text-success`}>
          <Sparkles size={12} />
          Ready to go!
        </p>
      )
    case 'preparing':
      return (
        <p data-testid="summary-status" data-kind={status.kind} className={`${box} flex items-center gap-1.5 text-foreground`}>
          <Loader2 size={12} className="animate-spin" />
          Preparing engine…
        </p>
      )
  }
}

export function SummaryStep(props: {
  models: readonly ModelRecord[]
  model: string | null
  hotkey: string
  recordingMode: 'toggle' | 'push_to_talk'
  autoPaste: boolean
  preparation: ModelPreparation
}) {
  const { models, model, hotkey, recordingMode, autoPaste, preparation } = props
  return (
    <div className="flex flex-col items-center gap-4 pt-2 text-center">
      <StepHeader Icon={PartyPopper} tone="success" title="You're All Set" detail="Here's a summary of your configuration." />
      <div className="w-full divide-y divide-border rounded-lg border border-border bg-background-secondary">
        <SummaryRow label="Model" value={modelName(models, model)} />
        <SummaryRow label="Hotkey" value={spacedHotkey(hotkey)} />
        <SummaryRow label="Recording" value={recordingMode === 'push_to_talk' ? 'Push to talk' : 'Toggle'} />
        <SummaryRow label="Auto-paste" value={autoPaste ? 'On' : 'Off'} />
      </div>
      <StatusBox models={models} model={model} preparation={preparation} />
      <p className="text-xs text-foreground-muted">
        Want better accuracy later? Settings → Processing has larger speech models you can download anytime — they're more accurate but slower.
      </p>
    </div>
  )
}
