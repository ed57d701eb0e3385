import { useEffect, useState } from 'react'
import { CheckCircle2, Download } from 'lucide-react'
import { listen, subscriptions } from '../../shared/bridge'
import { formatBytes } from './downloadFormat'

interface DownloadProgress {
  model?: unknown
  downloaded_bytes?: unknown
  total_bytes?: unknown
  percentage?: unknown
}

const DONE_SHOWN_MS = 3000
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)

// The strip under the title bar that follows a model download.
export function ModelDownloadNotice() {
  const [progress, setProgress] = useState<DownloadProgress | null>(null)
  const [done, setDone] = useState(false)

  useEffect(() => {
    const subs = subscriptions()
    subs.add(
      listen<DownloadProgress>('model-download-progress', (e) => {
        setProgress(e.payload ?? {})
        setDone(false)
      }),
    )
    subs.add(
      listen('model-download-complete', () => {
        setProgress(null)
        setDone(true)
      }),
    )
    return () => subs.close()
  }, [])

  useEffect(() => {
    if (!done) return
    const t = setTimeout(() => setDone(false), DONE_SHOWN_MS)
    return () => clearTimeout(t)
  }, [done])

  if (!progress && !done) return null
  const percent = Math.round(Math.min(100, Math.max(0, num(progress?.percentage))))
  return (
    <div data-testid="model-download-notice" className="flex h-9 shrink-0 items-center gap-3 border-b border-border bg-primary/10 px-4 text-xs">
      {progress ? (
        <>
          <Download size={14} className="animate-pulse text-primary" />
          <span className="truncate text-foreground">Downloading {typeof progress.model === 'string' ? progress.model : ''}…</span>
          <div className="h-1.5 w-full max-w-[200px] overflow-hidden rounded-full bg-background-tertiary">
            <div className="h-full rounded-full bg-primary transition-[width]" style={{ width: `${percent}%` }} />
          </div>
          <span data-testid="download-percent" className="tabular-nums text-foreground">{percent}%</span>
          <span data-testid="download-sizes" className="tabular-nums text-foreground-muted">
            {formatBytes(num(progress.downloaded_bytes))} / {formatBytes(num(progress.total_bytes))}
          </span>
        </>
      ) : (
        <span className="flex items-center gap-2 font-medium text-success">
          <CheckCircle2 size={14} />
          Model downloaded successfully
        </span>
      )}
    </div>
  )
}
