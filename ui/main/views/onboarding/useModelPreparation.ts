import { useCallback, useEffect, useRef, useState } from 'react'
import { invoke, listen, subscriptions } from '../../../shared/bridge'
import { errorText } from '../../components/errorText'
import { reloadModels } from '../../frame/startup'
import type { ModelRecord } from '../../frame/frameStore'
import {
  modelDownloaded,
  preloadOutcome,
  trackProgress,
  type DownloadProgress,
  type DownloadState,
  type EngineState,
  type RateMark,
} from './onboardingRules'

export interface ModelPreparation {
  download: DownloadState
  progress: DownloadProgress | null
  downloadError: string | null
  timeLeft: number | null
  engine: EngineState
  engineError: string | null
  activated: boolean
  // Back to the start, for a newly chosen model.
  reset(): void
  retryDownload(): void
  retryEngine(): void
}

const PRELOAD_FAILED = '[Onboarding] Engine preload failed:'

// Downloads, activates and warms the chosen model whenever the step or the model changes while
// nothing is under way; the backend's events keep the state current.
export function useModelPreparation(model: string | null, step: number, models: readonly ModelRecord[]): ModelPreparation {
  const [download, setDownload] = useState<DownloadState>('idle')
  const [progress, setProgress] = useState<DownloadProgress | null>(null)
  const [downloadError, setDownloadError] = useState<string | null>(null)
  const [timeLeft, setTimeLeft] = useState<number | null>(null)
  const [engine, setEngine] = useState<EngineState>('idle')
  const [engineError, setEngineError] = useState<string | null>(null)
  const [activated, setActivated] = useState(false)
  const mark = useRef<RateMark | null>(null)
  // Each start of a preparation; a chain overtaken by a newer one (another language) stops.
  const run = useRef(0)
  const alive = useRef(true)
  const modelsRef = useRef(models)
  modelsRef.current = models
  // Whether a model is on disk is read from the list, so nothing starts before the list is in.
  const [modelsKnown, setModelsKnown] = useState(models.length > 0)

  useEffect(() => {
    if (modelsKnown) return
    if (modelsRef.current.length > 0) return setModelsKnown(true)
    void reloadModels().finally(() => alive.current && setModelsKnown(true))
  }, [modelsKnown])

  useEffect(() => {
    alive.current = true
    const subs = subscriptions()
    subs.add(
      listen<DownloadProgress>('model-download-progress', (e) => {
        const payload = e.payload && typeof e.payload === 'object' ? e.payload : {}
        setProgress(payload)
        const next = trackProgress(mark.current, payload, Date.now())
        mark.current = next.mark
        if (next.timeLeft !== undefined) setTimeLeft(next.timeLeft)
      }),
    )
    subs.add(
      listen('model-download-complete', () => {
        setDownload('complete')
        setProgress(null)
        setTimeLeft(null)
        void reloadModels()
      }),
    )
    subs.add(listen('engine-preload-started', () => setEngine('preloading')))
    subs.add(
      listen('engine-preload-complete', (e) => {
        const outcome = preloadOutcome(e.payload)
        setEngine(outcome.engine)
        setEngineError(outcome.error)
      }),
    )
    return () => {
      alive.current = false
      subs.close()
    }
  }, [])

  const current = (id: number) => alive.current && run.current === id

  const startDownload = useCallback((modelType: string) => {
    const id = ++run.current
    setDownload('downloading')
    setDownloadError(null)
    setProgress(null)
    setTimeLeft(null)
    mark.current = null
    void (async () => {
      try {
        await invoke('download_model', { modelType })
        if (!current(id)) return
        // The file is in place. A model already on disk sends no completion event, so this
        // answer ends the download too.
        setDownload('complete')
        setProgress(null)
        setTimeLeft(null)
        await invoke('set_whisper_model', { modelType })
        if (!current(id)) return
        setActivated(true)
        void reloadModels()
        await invoke('trigger_engine_preload')
      } catch (err) {
        if (!current(id)) return
        setDownload('error')
        setDownloadError(errorText(err))
      }
    })()
  }, [])

  const activateDownloaded = useCallback((modelType: string) => {
    const id = ++run.current
    setDownload('complete')
    void (async () => {
      try {
        await invoke('set_whisper_model', { modelType })
        if (!current(id)) return
        setActivated(true)
        await invoke('trigger_engine_preload')
      } catch (err) {
        console.error(PRELOAD_FAILED, err)
      }
    })()
  }, [])

  useEffect(() => {
    if (download !== 'idle' || !model || !modelsKnown) return
    if (modelDownloaded(modelsRef.current, model)) activateDownloaded(model)
    else startDownload(model)
  }, [step, model, download, modelsKnown, activateDownloaded, startDownload])

  const reset = useCallback(() => {
    run.current++
    setDownload('idle')
    setProgress(null)
    setDownloadError(null)
    setTimeLeft(null)
    setEngine('idle')
    setEngineError(null)
    setActivated(false)
    mark.current = null
  }, [])

  const retryDownload = useCallback(() => {
    if (!model) return
    setActivated(false)
    startDownload(model)
  }, [model, startDownload])

  const retryEngine = useCallback(() => {
    setEngine('idle')
    setEngineError(null)
    invoke('trigger_engine_preload').catch((err) => {
      if (!alive.current) return
      setEngine('error')
      setEngineError(errorText(err))
    })
  }, [])

  return { download, progress, downloadError, timeLeft, engine, engineError, activated, reset, retryDownload, retryEngine }
}
