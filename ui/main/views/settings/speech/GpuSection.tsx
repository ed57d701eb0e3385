import { useState } from 'react'
import { Cpu, Zap } from 'lucide-react'
import { invoke } from '../../../../shared/bridge'
import { errorText } from '../../../components/errorText'
import { ErrorLine, Section } from './parts'
import { backendLine, gpuRow, type Engine } from './speechRules'
import type { GpuSettings } from './SpeechTab'

// GPU use of the chosen engine: flipped on screen at once, put back when the backend refuses.
export function GpuSection({ engine, gpu, onGpuChange }: { engine: Engine; gpu: GpuSettings; onGpuChange(patch: Partial<GpuSettings>): void }) {
  const [failure, setFailure] = useState('')
  const parakeet = engine === 'Parakeet'
  const on = parakeet ? gpu.parakeetGpu : gpu.whisperGpu
  const row = gpuRow(engine, on)
  const backend = backendLine(gpu.gpuStatus, engine)

  const flip = async () => {
    const next = !on
    setFailure('')
    onGpuChange(parakeet ? { parakeetGpu: next } : { whisperGpu: next })
    try {
      await invoke(parakeet ? 'set_parakeet_use_gpu' : 'set_use_gpu', { enabled: next })
    } catch (err) {
      console.error(parakeet ? 'Failed to set Parakeet GPU:' : 'Failed to set Whisper GPU:', err)
      onGpuChange(parakeet ? { parakeetGpu: on } : { whisperGpu: on })
      setFailure(`Couldn't change GPU acceleration: ${errorText(err)}`)
      return
    }
    // The loaded engine is dropped; its backend is known again once the view reopens.
    if (!parakeet) onGpuChange({ gpuStatus: null })
  }

  return (
    <Section testId="gpu-section" title={`GPU Acceleration (${engine})`}>
      <button
        type="button"
        data-testid="gpu-row"
        data-on={on}
        onClick={() => void flip()}
        className="flex w-full items-center justify-between gap-3 rounded-lg border border-border bg-card px-3 py-2.5 text-left hover:bg-background-hover"
      >
        <span className="flex items-center gap-2.5 text-sm text-foreground">
          {on ? <Zap size={16} className="text-warning" /> : <Cpu size={16} className="text-foreground-muted" />}
          <span data-testid="gpu-label">{row.label}</span>
        </span>
        <span className="text-xs text-foreground-muted">{row.hint}</span>
      </button>
      {failure && <ErrorLine testId="gpu-error">{failure}</ErrorLine>}
      {backend && (
        <p data-testid="gpu-backend" className="font-mono text-xs text-foreground-muted">
          {backend}
        </p>
      )}
      <p data-testid="gpu-explanation" className="text-xs text-foreground-secondary">
        {row.explanation}
      </p>
    </Section>
  )
}
