import { useCallback, useEffect, useRef, useState } from 'react'
import { Clock, Download, Loader2, Sparkles, X } from 'lucide-react'
import { listen, subscriptions } from '../../shared/bridge'
import { appVersion, type UpdateOffer } from '../components/shellFacilities'
import { errorText } from '../components/errorText'
import { getDismissedUpdateVersion, setDismissedUpdateVersion } from '../views/whats-new/releaseNotes'
import { checkUpdate, installUpdate, restartSoon } from './updateFlow'

export const FIRST_CHECK_MS = 3000
export const STALL_MS = 15_000
export const STALL_TEST_MS = 3000

type Status =
  | { kind: 'checking' }
  | { kind: 'up-to-date' }
  | { kind: 'update-available'; version: string }
  | { kind: 'downloading'; percent: number }
  | { kind: 'waiting-for-model'; model: string; percent: number }
  | { kind: 'restarting' }
  | { kind: 'error'; message: string }

interface RunningDownload {
  model: string
  percent: number
  at: number
}

function Bar({ percent }: { percent: number }) {
  return (
    <div className="h-1.5 w-full max-w-[200px] overflow-hidden rounded-full bg-background-tertiary">
      <div className="h-full rounded-full bg-primary transition-[width]" style={{ width: `${Math.max(0, Math.min(100, percent))}%` }} />
    </div>
  )
}

// The strip above the status bar that offers, installs and restarts into a new version.
export function UpdateBar({ onShowReleaseNotes }: { onShowReleaseNotes(sinceVersion: string): void }) {
  const [status, setStatusState] = useState<Status>({ kind: 'checking' })
  const statusRef = useRef<Status>(status)
  const offer = useRef<UpdateOffer | null>(null)
  const runningVersion = useRef('')
  const download = useRef<RunningDownload | null>(null)
  const shown = useRef(true)

  const setStatus = useCallback((s: Status) => {
    statusRef.current = s
    if (shown.current) setStatusState(s)
  }, [])

  const finishWaiting = useCallback(() => {
    if (statusRef.current.kind !== 'waiting-for-model') return
    setStatus({ kind: 'restarting' })
    restartSoon(() => shown.current)
  }, [setStatus])

  useEffect(() => {
    shown.current = true
    const subs = subscriptions()
    subs.add(
      listen<{ model?: unknown; percentage?: unknown }>('model-download-progress', (e) => {
        const p = e.payload ?? {}
        const running = {
          model: typeof p.model === 'string' ? p.model : '',
          percent: Math.round(typeof p.percentage === 'number' ? p.percentage : 0),
          at: Date.now(),
        }
        download.current = running
        if (statusRef.current.kind === 'waiting-for-model') setStatus({ kind: 'waiting-for-model', model: running.model, percent: running.percent })
      }),
    )
    subs.add(
      listen('model-download-complete', () => {
        download.current = null
        finishWaiting()
      }),
    )
    const stallTest = setInterval(() => {
      if (download.current && Date.now() - download.current.at > STALL_MS) {
        download.current = null
        finishWaiting()
      }
    }, STALL_TEST_MS)
    const firstCheck = setTimeout(async () => {
      try {
        runningVersion.current = await appVersion()
        const found = await checkUpdate()
        if (!found || found.version === getDismissedUpdateVersion()) setStatus({ kind: 'up-to-date' })
        else {
          offer.current = found
          setStatus({ kind: 'update-available', version: found.version })
        }
      } catch (err) {
        setStatus({ kind: 'error', message: errorText(err) })
      }
    }, FIRST_CHECK_MS)
    return () => {
      shown.current = false
      subs.close()
      clearInterval(stallTest)
      clearTimeout(firstCheck)
    }
  }, [finishWaiting, setStatus])

  const updateNow = async () => {
    const update = offer.current
    if (statusRef.current.kind !== 'update-available' || !update) return
    setStatus({ kind: 'downloading', percent: 0 })
    try {
      await installUpdate(update, (percent) => setStatus({ kind: 'downloading', percent }))
    } catch (err) {
      setStatus({ kind: 'error', message: errorText(err) })
      return
    }
    const running = download.current
    if (running && Date.now() - running.at < STALL_MS) {
      setStatus({ kind: 'waiting-for-model', model: running.model, percent: running.percent })
      return
    }
    setStatus({ kind: 'restarting' })
    // Once installed, the restart happens even if the bar goes away meanwhile.
    restartSoon()
  }

  const dismiss = () => {
    if (statusRef.current.kind !== 'update-available') return
    setDismissedUpdateVersion(statusRef.current.version)
    setStatus({ kind: 'up-to-date' })
  }

  if (status.kind === 'checking' || status.kind === 'up-to-date') return null
  return (
    <div
      data-testid="update-bar"
      data-status={status.kind}
      className="flex h-8 shrink-0 items-center gap-2 border-t border-primary/25 bg-primary/8 px-3 text-xs text-foreground"
    >
      {status.kind === 'update-available' && (
        <>
          <Sparkles size={13} className="text-primary" />
          <span>
            Update <span className="font-mono">v{status.version}</span> available
          </span>
          <button type="button" onClick={() => onShowReleaseNotes(runningVersion.current)} className="text-primary underline-offset-2 hover:underline">
            What's New
          </button>
          <span className="flex-1" />
          <button type="button" onClick={() => void updateNow()} className="rounded bg-primary px-2.5 py-1 font-medium text-primary-foreground hover:bg-primary-hover">
            Update now
          </button>
          <button type="button" aria-label="Dismiss update notification" onClick={dismiss} className="flex h-6 w-6 items-center justify-center rounded text-foreground-muted hover:text-foreground">
            <X size={13} />
          </button>
        </>
      )}
      {status.kind === 'downloading' && (
        <>
          <Download size={13} className="animate-pulse text-primary" />
          <span>Installing update…</span>
          <Bar percent={status.percent} />
          <span data-testid="update-percent">{status.percent}%</span>
        </>
      )}
      {status.kind === 'waiting-for-model' && (
        <>
          <Clock size={13} className="shrink-0 text-primary" />
          <span className="min-w-0 truncate">Update ready — restarting after {status.model} finishes downloading…</span>
          <Bar percent={status.percent} />
          <span data-testid="update-percent">{status.percent}%</span>
        </>
      )}
      {status.kind === 'restarting' && (
        <>
          <Loader2 size={13} className="animate-spin text-success" />
          <span>Update installed. Restarting…</span>
        </>
      )}
      {status.kind === 'error' && (
        <span title={status.message} className="min-w-0 truncate text-destructive">
          Update failed: {status.message}
        </span>
      )}
    </div>
  )
}
