import { useEffect, useState } from 'react'
import { AlertTriangle, Download, Loader2 } from 'lucide-react'
import { invoke, listen, subscriptions } from '../../../../shared/bridge'
import { errorText } from '../../../components/errorText'
import { ErrorLine, ProgressBar } from './parts'
import { bannerGoal, bannerLack, multilingualTwin, percentText, readProgress, type WhisperModel } from './speechRules'

type Phase = 'idle' | 'downloading' | 'error'

// Offers the multilingual twin of the active English-only model while another language is chosen.
export function MultilingualDownloadBanner({
  models,
  active,
  language,
  reload,
}: {
  models: WhisperModel[]
  active: WhisperModel
  language: string
  reload: () => Promise<void>
}) {
  const twin = multilingualTwin(models, active)
  const [phase, setPhase] = useState<Phase>('idle')
  const [percentage, setPercentage] = useState(0)
  const [error, setError] = useState('')
  const twinName = twin?.display_name

  useEffect(() => {
    if (phase !== 'downloading' || !twinName) return
    const subs = subscriptions()
    subs.add(
      listen('model-download-progress', (e) => {
        const p = readProgress(e.payload)
        if (p.model === twinName) setPercentage(p.percentage)
      }),
    )
    return () => subs.close()
  }, [phase, twinName])

  const tone = 'flex flex-col gap-2 rounded-lg border p-3 text-sm'
  if (!twin) {
    return (
      <div data-testid="multilingual-banner" className={`${tone} border-warning/40 bg-warning/10 text-foreground`}>
        <p className="flex items-start gap-2">
          <AlertTriangle size={16} className="mt-0.5 shrink-0 text-warning" />
          <span>
            Your active model (<strong>{active.display_name}</strong>) is English-only. Download a multilingual model below to{' '}
            {bannerGoal(language)}.
          </span>
        </p>
      </div>
    )
  }

  const start = async () => {
    setPhase('downloading')
    setError('')
    setPercentage(0)
    try {
      await invoke('download_model', { modelType: twin.model_type })
      await invoke('set_whisper_model', { modelType: twin.model_type })
      await reload()
    } catch (err) {
      console.error('[MultilingualDownloadBanner] Download failed:', err)
      setError(errorText(err))
      setPhase('error')
    }
  }

  return (
    <div data-testid="multilingual-banner" data-phase={phase} className={`${tone} border-primary/40 bg-primary/5 text-foreground`}>
      {phase === 'downloading' ? (
        <>
          <p className="flex items-center gap-2">
            <Loader2 size={16} className="shrink-0 animate-spin text-primary" />
            <span data-testid="banner-progress">
              Downloading <strong>{twin.display_name}</strong> ({twin.size_label}) — {percentText(percentage)}
            </span>
          </p>
          <ProgressBar percentage={percentage} testId="banner-progress-bar" />
        </>
      ) : (
        <>
          <p>
            Your active model (<strong>{active.display_name}</strong>) is English-only and can't {bannerLack(language)}.
          </p>
          {phase === 'error' && (
            <ErrorLine testId="banner-error" small={false}>
              Download failed: {error}
            </ErrorLine>
          )}
          <div className="flex items-center gap-3">
            <button
              type="button"
              onClick={() => void start()}
              className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground hover:bg-primary-hover"
            >
              <Download size={14} />
              {phase === 'error' ? 'Retry' : `Download ${twin.display_name} (${twin.size_label})`}
            </button>
            {phase === 'idle' && <span className="text-xs text-foreground-muted">or pick another below</span>}
          </div>
        </>
      )}
    </div>
  )
}
