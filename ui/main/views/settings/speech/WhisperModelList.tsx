import { useEffect, useState } from 'react'
import { Check, Download, Loader2, Trash2 } from 'lucide-react'
import { invoke, listen, subscriptions } from '../../../../shared/bridge'
import { formatBytes } from '../../../notices/downloadFormat'
import { Badge, Dialog, DialogButtons, dangerButton, primaryButton, ProgressBar, quietButton } from './parts'
import {
  DESCRIPTIONS,
  groupModels,
  modelListIntro,
  needsLargeModelWarning,
  percentText,
  readProgress,
  RECOMMENDATION,
  visibleModels,
  type DownloadProgress,
  type WhisperModel,
} from './speechRules'

function RatingDots({ label, value }: { label: string; value: number }) {
  return (
    <span className="flex items-center gap-1" data-rating={label} data-value={value}>
      <span className="text-[10px] text-foreground-muted">{label}</span>
      {[1, 2, 3, 4, 5].map((i) => (
        <span key={i} className={`h-1.5 w-1.5 rounded-full ${i <= value ? 'bg-primary' : 'bg-foreground-faint/35'}`} />
      ))}
    </span>
  )
}

function ProgressCard({ progress }: { progress: DownloadProgress }) {
  return (
    <div data-testid="model-progress-card" className="flex flex-col gap-2 rounded-lg border border-primary/40 bg-primary/5 p-3">
      <div className="flex items-center justify-between text-sm">
        <span data-testid="model-progress-name" className="flex items-center gap-2 font-medium text-foreground">
          <Loader2 size={14} className="animate-spin text-primary" />
          {progress.model}
        </span>
        <span data-testid="model-progress-percent" className="tabular-nums text-foreground">
          {percentText(progress.percentage)}
        </span>
      </div>
      <ProgressBar percentage={progress.percentage} testId="model-progress-bar" />
      <span data-testid="model-progress-bytes" className="text-xs tabular-nums text-foreground-muted">
        {formatBytes(progress.downloaded_bytes)} / {formatBytes(progress.total_bytes)}
      </span>
    </div>
  )
}

interface RowProps {
  model: WhisperModel
  children: React.ReactNode
}

function ModelRow({ model, children }: RowProps) {
  const recommendation = RECOMMENDATION[model.model_type]
  const description = DESCRIPTIONS[model.model_type]
  return (
    <div
      data-testid={`model-${model.model_type}`}
      data-active={model.active || undefined}
      className={`flex items-center justify-between gap-3 rounded-lg border p-3 ${
        model.active ? 'border-primary/50 bg-primary/5' : 'border-border bg-card'
      }`}
    >
      <div className="flex min-w-0 flex-col gap-1">
        <div className="flex flex-wrap items-center gap-1.5">
          <span className="text-sm font-medium text-foreground">{model.display_name}</span>
          <span className="text-xs text-foreground-muted">{model.size_label}</span>
          <Badge tone={model.english_only ? 'neutral' : 'accent'}>{model.english_only ? 'English' : '99 languages'}</Badge>
          {recommendation && <Badge tone="primary">{recommendation}</Badge>}
          {model.active && model.downloaded && <Badge tone="success">Active</Badge>}
        </div>
        {description && <p className="text-xs text-foreground-secondary">{description}</p>}
        <div className="flex gap-4">
          <RatingDots label="Speed" value={model.speed_rating} />
          <RatingDots label="Accuracy" value={model.accuracy_rating} />
        </div>
      </div>
      <div className="flex shrink-0 items-center gap-1.5">{children}</div>
    </div>
  )
}

export interface WhisperModelListProps {
  models: WhisperModel[]
  reload: () => Promise<void>
  whisperGpu?: boolean
  language?: string
  embedded?: boolean
}

// The Whisper models to download, activate and delete, with the running download's progress.
export function WhisperModelList({ models, reload, whisperGpu = true, language = 'en', embedded = false }: WhisperModelListProps) {
  const [downloading, setDownloading] = useState<string | null>(null)
  const [progress, setProgress] = useState<DownloadProgress | null>(null)
  const [activating, setActivating] = useState<string | null>(null)
  const [deleting, setDeleting] = useState<string | null>(null)
  const [confirmDelete, setConfirmDelete] = useState<WhisperModel | null>(null)
  const [warnLarge, setWarnLarge] = useState<WhisperModel | null>(null)

  useEffect(() => {
    const subs = subscriptions()
    // Any download shows here, a Parakeet one started from this tab too.
    subs.add(listen('model-download-progress', (e) => setProgress(readProgress(e.payload))))
    subs.add(
      listen('model-download-complete', () => {
        setDownloading(null)
        setProgress(null)
        void reload()
      }),
    )
    return () => subs.close()
  }, [reload])

  const busy = activating !== null || deleting !== null
  // A model the lists show on disk is no longer downloading, whether or not a completion event came
  // (a file already in place answers at once without one).
  const downloadRunning =
    downloading !== null && !models.some((m) => m.file_name === downloading && m.downloaded) ? downloading : null
  const { downloaded, available } = groupModels(visibleModels(models, language))

  const use = async (m: WhisperModel) => {
    setActivating(m.file_name)
    try {
      await invoke('set_whisper_model', { modelType: m.model_type })
      await reload()
    } catch (err) {
      console.error('Model switch failed:', err)
    } finally {
      setActivating(null)
    }
  }

  // A freshly downloaded model becomes the active one; the completion event ends the spinner.
  const download = async (m: WhisperModel) => {
    setWarnLarge(null)
    setDownloading(m.file_name)
    try {
      await invoke('download_model', { modelType: m.model_type })
      await invoke('set_whisper_model', { modelType: m.model_type })
      await reload()
    } catch (err) {
      console.error('Download failed:', err)
      setDownloading(null)
      setProgress(null)
    }
  }

  const askDownload = (m: WhisperModel) => {
    if (needsLargeModelWarning(m, whisperGpu)) setWarnLarge(m)
    else void download(m)
  }

  const remove = async (m: WhisperModel) => {
    setConfirmDelete(null)
    setDeleting(m.file_name)
    try {
      await invoke('delete_model', { modelType: m.model_type })
      await reload()
    } catch (err) {
      console.error('Delete failed:', err)
    } finally {
      setDeleting(null)
    }
  }

  return (
    <div data-testid="whisper-model-list" className={`flex flex-col gap-3 ${embedded ? '' : 'max-h-full overflow-y-auto'}`}>
      <div>
        <h2 className={embedded ? 'text-sm font-semibold text-foreground' : 'text-lg font-semibold text-foreground'}>Speech Models</h2>
        <p data-testid="model-list-intro" className="mt-1 text-xs text-foreground-secondary">
          {modelListIntro(language)}
        </p>
      </div>

      {progress && <ProgressCard progress={progress} />}

      {downloaded.length > 0 && (
        <div data-testid="group-downloaded" className="flex flex-col gap-2">
          <h3 className="text-xs font-medium uppercase tracking-wide text-foreground-muted">Downloaded</h3>
          {downloaded.map((m) => (
            <ModelRow key={m.file_name} model={m}>
              {m.active ? (
                <Check size={18} aria-label="Active model" className="text-success" />
              ) : activating === m.file_name ? (
                <Loader2 size={18} aria-label="Activating" className="animate-spin text-primary" />
              ) : (
                <>
                  <button type="button" disabled={busy} onClick={() => void use(m)} className={primaryButton}>
                    Use
                  </button>
                  {deleting === m.file_name ? (
                    <Loader2 size={16} aria-label="Deleting" className="mx-1.5 animate-spin text-foreground-muted" />
                  ) : (
                    <button
                      type="button"
                      title="Delete model"
                      aria-label="Delete model"
                      disabled={busy}
                      onClick={() => setConfirmDelete(m)}
                      className="rounded-md p-1.5 text-foreground-muted hover:bg-background-hover hover:text-destructive disabled:opacity-40"
                    >
                      <Trash2 size={16} />
                    </button>
                  )}
                </>
              )}
            </ModelRow>
          ))}
        </div>
      )}

      {available.length > 0 && (
        <div data-testid="group-available" className="flex flex-col gap-2">
          <h3 className="text-xs font-medium uppercase tracking-wide text-foreground-muted">Available for Download</h3>
          {available.map((m) => (
            <ModelRow key={m.file_name} model={m}>
              {downloadRunning === m.file_name ? (
                <Loader2 size={18} aria-label="Downloading" className="animate-spin text-primary" />
              ) : (
                <button
                  type="button"
                  aria-label={`Download ${m.display_name}`}
                  disabled={downloadRunning !== null}
                  onClick={() => askDownload(m)}
                  className="flex items-center gap-1.5 rounded-md border border-border px-2.5 py-1.5 text-xs text-foreground hover:bg-background-hover disabled:cursor-not-allowed disabled:opacity-40"
                >
                  <Download size={14} />
                  {m.size_label}
                </button>
              )}
            </ModelRow>
          ))}
        </div>
      )}

      {warnLarge && (
        <Dialog testId="large-model-warning" title="Large model without GPU" onCancel={() => setWarnLarge(null)}>
          <p className="text-sm text-foreground-secondary">
            <strong className="text-foreground">{warnLarge.display_name}</strong> ({warnLarge.size_label}) is very slow without GPU
            acceleration. We recommend <strong className="text-foreground">Base English</strong> for the best CPU experience.
          </p>
          <DialogButtons>
            <button type="button" className={quietButton} onClick={() => setWarnLarge(null)}>
              Cancel
            </button>
            <button type="button" className={primaryButton} onClick={() => void download(warnLarge)}>
              Download Anyway
            </button>
          </DialogButtons>
        </Dialog>
      )}

      {confirmDelete && (
        <Dialog testId="delete-model-dialog" title={`Delete ${confirmDelete.display_name}?`} onCancel={() => setConfirmDelete(null)}>
          <p className="text-sm text-foreground-secondary">
            This will free {confirmDelete.size_label} of disk space. You can re-download it anytime.
          </p>
          <DialogButtons>
            <button type="button" className={quietButton} onClick={() => setConfirmDelete(null)}>
              Cancel
            </button>
            <button type="button" className={dangerButton} onClick={() => void remove(confirmDelete)}>
              Delete
            </button>
          </DialogButtons>
        </Dialog>
      )}
    </div>
  )
}
