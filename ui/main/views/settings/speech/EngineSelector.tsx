import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { Check, Cpu, Loader2, Trash2 } from 'lucide-react'
import { invoke, listen, subscriptions } from '../../../../shared/bridge'
import { errorText } from '../../../components/errorText'
import { Select } from '../../../components/Select'
import { useFrame } from '../../../frame/frameStore'
import { Badge, Dialog, DialogButtons, ErrorLine, primaryButton, ProgressBar, quietButton } from './parts'
import {
  engineLine,
  NOT_AVAILABLE_TEXT,
  parakeetAvailability,
  parakeetCardLine,
  percentText,
  readParakeetModels,
  readProgress,
  type DownloadProgress,
  type Engine,
  type ParakeetModel,
} from './speechRules'

const EXPERIMENTAL_TIP =
  "This engine is experimental — accuracy and speed may differ from Whisper. Speech still stays on your device; we just don't recommend it as your daily driver yet."

function ParakeetCard({
  model,
  downloading,
  progress,
  deleting,
  onDownload,
  onDelete,
}: {
  model: ParakeetModel
  downloading: boolean
  progress: DownloadProgress | null
  deleting: boolean
  onDownload(): void
  onDelete(): void
}) {
  return (
    <div data-testid="parakeet-card" className="flex flex-col gap-2 rounded-lg border border-border bg-card p-3">
      <div className="flex items-center justify-between gap-3">
        <div className="flex min-w-0 items-center gap-3">
          <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
            <Cpu size={18} />
          </span>
          <div className="flex min-w-0 flex-col gap-0.5">
            <div className="flex flex-wrap items-center gap-1.5">
              <span className="text-sm font-medium text-foreground">{model.display_name}</span>
              <Badge tone="warning" title={EXPERIMENTAL_TIP}>
                Experimental
              </Badge>
              {model.active && <Badge tone="success">Active</Badge>}
            </div>
            <span className="text-xs text-foreground-muted">{parakeetCardLine(model.size_label)}</span>
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-2">
          {downloading ? (
            <span data-testid="parakeet-card-progress" className="flex items-center gap-1.5 text-xs tabular-nums text-foreground">
              <Loader2 size={14} className="animate-spin text-primary" />
              {progress ? percentText(progress.percentage) : 'Starting…'}
            </span>
          ) : model.downloaded ? (
            <>
              <Check size={18} aria-label="Downloaded" className="text-success" />
              <button
                type="button"
                aria-label="Delete Parakeet model"
                title={model.active ? 'Switch to Whisper before deleting' : 'Delete Parakeet model'}
                disabled={deleting || model.active}
                onClick={onDelete}
                className="rounded-md p-1.5 text-foreground-muted hover:bg-background-hover hover:text-destructive disabled:cursor-not-allowed disabled:opacity-40"
              >
                {deleting ? <Loader2 size={16} className="animate-spin" /> : <Trash2 size={16} />}
              </button>
            </>
          ) : (
            <button type="button" className={primaryButton} onClick={onDownload}>
              Download
            </button>
          )}
        </div>
      </div>
      {downloading && progress && progress.total_bytes > 0 && <ProgressBar percentage={progress.percentage} testId="parakeet-progress-bar" />}
    </div>
  )
}

// The engine choice, the Parakeet model's card, and its download before the first switch.
export function EngineSelector({ engine, onEngineChange, reload }: { engine: Engine; onEngineChange(e: Engine): void; reload: () => Promise<void> }) {
  const [list, setList] = useState<ParakeetModel[]>(() => readParakeetModels(useFrame.getState().parakeetModels))
  const [downloadingKind, setDownloadingKind] = useState<string | null>(null)
  const [progress, setProgress] = useState<DownloadProgress | null>(null)
  const [deletingKind, setDeletingKind] = useState<string | null>(null)
  const [error, setError] = useState('')
  const [confirming, setConfirming] = useState(false)

  const refresh = useCallback(async () => {
    try {
      setList(readParakeetModels(await invoke('get_available_parakeet_models')))
    } catch (err) {
      console.error('[EngineSelector] refresh failed', err)
    }
  }, [])
  useEffect(() => void refresh(), [refresh])
  // The frame reads the list again after every switch; its Active marks show here.
  const frameList = useFrame((s) => s.parakeetModels)
  const firstFrameList = useRef(frameList)
  useEffect(() => {
    if (frameList !== firstFrameList.current) setList(readParakeetModels(frameList))
  }, [frameList])

  const model = list[0] ?? null
  const availability = parakeetAvailability(list)
  const names = useMemo(() => list.map((m) => m.display_name), [list])
  const namesKey = names.join('\n')

  useEffect(() => {
    const ours = new Set(namesKey.split('\n'))
    const subs = subscriptions()
    subs.add(
      listen('model-download-progress', (e) => {
        const p = readProgress(e.payload)
        if (ours.has(p.model)) setProgress(p)
      }),
    )
    subs.add(
      listen('model-download-complete', (e) => {
        if (typeof e.payload !== 'string' || !ours.has(e.payload)) return
        setDownloadingKind(null)
        setProgress(null)
        void refresh()
      }),
    )
    return () => subs.close()
  }, [namesKey, refresh])

  const switchTo = async (kind: Engine) => {
    try {
      await invoke('set_asr_engine', { kind })
    } catch (err) {
      console.error('[EngineSelector] setAsrEngine failed', err)
      setError(errorText(err))
      return
    }
    onEngineChange(kind)
    void reload()
    if (kind === 'Parakeet') void invoke('trigger_parakeet_preload').catch(() => {})
  }

  const choose = (kind: Engine) => {
    if (kind === 'Parakeet' && !availability.available) {
      setError(availability.reason ?? NOT_AVAILABLE_TEXT)
      return
    }
    if (kind === engine) return
    setError('')
    if (kind === 'Parakeet' && !model?.downloaded) setConfirming(true)
    else void switchTo(kind)
  }

  const downloadAndSwitch = async () => {
    setConfirming(false)
    if (!model) {
      setError('No Parakeet variant available')
      return
    }
    if (!model.downloaded) {
      setDownloadingKind(model.model_kind)
      setProgress(null)
      try {
        await invoke('download_parakeet_model', { modelKind: model.model_kind })
      } catch (err) {
        console.error('[EngineSelector] download failed', err)
        setDownloadingKind(null)
        setProgress(null)
        setError(`Download failed: ${errorText(err)}`)
        return
      }
      // The files are in place: the card no longer waits for the completion event.
      await refresh()
      setDownloadingKind(null)
      setProgress(null)
    }
    await switchTo('Parakeet')
  }

  const remove = async (m: ParakeetModel) => {
    if (deletingKind) return
    setDeletingKind(m.model_kind)
    try {
      await invoke('delete_parakeet_model', { modelKind: m.model_kind })
      await refresh()
    } catch (err) {
      console.error('[EngineSelector] delete failed', err)
      setError(errorText(err))
    } finally {
      setDeletingKind(null)
    }
  }

  // A download runs on from an earlier visit: its next progress event shows it again.
  const downloading = model !== null && (downloadingKind === model.model_kind || (progress !== null && progress.model === model.display_name))
  // Shown under Whisper too while its files are on disk, so they can be deleted there.
  const showCard = model !== null && (engine === 'Parakeet' || downloading || model.downloaded)

  return (
    <section data-testid="engine-selector" className="flex flex-col gap-3">
      <label className="flex flex-col gap-1.5">
        <span className="text-sm font-semibold text-foreground">Speech recognition engine</span>
        <Select
          data-testid="engine-select"
          value={engine}
          onChange={(e) => choose(e.target.value as Engine)}
          className="rounded-md border border-input bg-background py-2 pl-3 text-sm text-foreground focus:border-border-focus focus:outline-none"
        >
          <option value="Whisper">Whisper (default — GPU-accelerated)</option>
          <option value="Parakeet" disabled={!availability.available}>
            {availability.available ? 'Parakeet TDT 0.6B v3 (experimental — 25 langs)' : 'Parakeet TDT 0.6B v3 — not available'}
          </option>
        </Select>
      </label>
      <p data-testid="engine-line" className="text-xs text-foreground-secondary">
        {engineLine(engine, availability)}
      </p>

      {showCard && model && (
        <ParakeetCard
          model={model}
          downloading={downloading}
          progress={progress}
          deleting={deletingKind === model.model_kind}
          onDownload={() => setConfirming(true)}
          onDelete={() => void remove(model)}
        />
      )}

      {error && <ErrorLine testId="engine-error">{error}</ErrorLine>}

      {confirming && (
        <Dialog
          testId="parakeet-dialog"
          title={
            <>
              Switch to Parakeet? <Badge tone="warning">Experimental</Badge>
            </>
          }
          onCancel={() => setConfirming(false)}
        >
          <p className="text-sm text-foreground-secondary">
            Parakeet TDT 0.6B v3 is an experimental second speech engine — accuracy and behaviour may differ from Whisper. It needs a
            one-time <strong className="text-foreground">~{model?.size_label || '670 MB'}</strong> download. After that it runs fully
            offline like Whisper, and you can switch back any time without re-downloading.
          </p>
          <DialogButtons>
            <button type="button" className={quietButton} onClick={() => setConfirming(false)}>
              Cancel
            </button>
            <button type="button" className={primaryButton} onClick={() => void downloadAndSwitch()}>
              Download &amp; switch
            </button>
          </DialogButtons>
        </Dialog>
      )}
    </section>
  )
}
