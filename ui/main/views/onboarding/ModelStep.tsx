import { AlertCircle, Check, Download, Loader2 } from 'lucide-react'
import type { ModelRecord } from '../../frame/frameStore'
import {
  READY_LINE,
  barTone,
  downloadPercent,
  downloadedOfTotal,
  formatTimeLeft,
  modelSizeLabel,
  modelStatusLine,
  type LanguageChoice,
} from './onboardingRules'
import type { ModelPreparation } from './useModelPreparation'

const BAR_CLASS = {
  error: 'bg-destructive',
  ready: 'bg-success',
  downloading: 'bg-accent-idle shadow-[0_0_10px_hsl(var(--accent-idle))]',
  idle: 'bg-accent-idle',
}

export function ErrorBox({ testId, text, retry, onRetry }: { testId: string; text: string; retry: string; onRetry(): void }) {
  return (
    <div data-testid={testId} role="alert" className="flex items-start gap-2 wrap-anywhere rounded-lg border border-destructive/30 bg-destructive/10 p-3 text-left text-xs text-destructive">
      <AlertCircle size={14} className="mt-0.5 shrink-0" />
      <span className="flex-1 break-words">{text}</span>
      <button type="button" onClick={onRetry} className="shrink-0 font-medium underline-offset-2 hover:underline">
        {retry}
      </button>
    </div>
  )
}

// Step 3: the chosen language's model is downloaded, activated and warmed.
export function ModelStep(props: { language: LanguageChoice | null; preparation: ModelPreparation; models: readonly ModelRecord[]; model: string | null }) {
  const { language, preparation: p, models, model } = props
  const line = modelStatusLine(p)
  const ready = line === READY_LINE
  const label = language?.label ?? 'your language'
  const percent = downloadPercent(p.download, p.progress)
  const timeLeft = formatTimeLeft(p.timeLeft)
  return (
    <div className="flex flex-col items-center gap-5 pt-4 text-center">
      <div className={`flex h-16 w-16 items-center justify-center rounded-2xl ${ready ? 'bg-success/15 text-success' : 'bg-primary/10 text-primary'}`}>
        {ready ? <Check size={30} /> : <Download size={28} />}
      </div>
      {ready ? (
        <div>
          <h1 className="text-xl font-semibold text-foreground">All set</h1>
          <p className="mt-1 text-sm text-foreground-secondary">Speech model for {label} is ready to go.</p>
        </div>
      ) : (
        <div>
          <h1 className="text-xl font-semibold text-foreground">Setting up your speech model</h1>
          <p className="mt-1 text-sm text-foreground-secondary">
            Downloading the speech model for {label}. Please be patient — this only happens once.
          </p>
        </div>
      )}
      <div className="w-full">
        <div className="mb-1.5 flex items-center justify-between text-xs">
          <span data-testid="model-status" className="flex items-center gap-1.5 font-medium text-foreground">
            {(line === 'Downloading…' || line === 'Loading speech engine…' || line === 'Preparing…') && (
              <Loader2 size={12} className="animate-spin text-foreground-muted" />
            )}
            {line}
          </span>
          {p.download === 'downloading' && (
            <span data-testid="model-progress-text" className="tabular-nums text-foreground-muted">
              {downloadedOfTotal(p.progress, modelSizeLabel(models, model))}
              {timeLeft && ` · ${timeLeft}`}
            </span>
          )}
        </div>
        <div className="h-2 w-full overflow-hidden rounded-full bg-background-tertiary">
          <div
            data-testid="model-bar"
            data-tone={barTone(p)}
            data-percent={percent}
            className={`h-full rounded-full transition-[width] duration-300 ${BAR_CLASS[barTone(p)]}`}
            style={{ width: `${percent}%` }}
          />
        </div>
      </div>
      {p.downloadError && <ErrorBox testId="download-error" text={p.downloadError} retry="Try again" onRetry={p.retryDownload} />}
      {p.engineError && <ErrorBox testId="engine-error" text={p.engineError} retry="Try again" onRetry={p.retryEngine} />}
      <div className="mt-auto space-y-1.5 text-xs text-foreground-muted">
        <p>Downloaded once and stored locally — no internet needed for transcription.</p>
        <p>Dictating in a different language? You can switch to a multilingual speech model anytime in Settings → AI once you're in the app.</p>
      </div>
    </div>
  )
}
