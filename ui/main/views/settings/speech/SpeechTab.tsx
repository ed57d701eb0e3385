import { useMemo } from 'react'
import { changeLanguage } from '../../../frame/frameActions'
import { useFrame } from '../../../frame/frameStore'
import { reloadModels } from '../../../frame/startup'
import { EngineSelector } from './EngineSelector'
import { GpuSection } from './GpuSection'
import { SpeechLanguageSection } from './SpeechLanguage'
import { engineOf, readWhisperModels, type Engine } from './speechRules'
import { WhisperModelList } from './WhisperModelList'

export interface GpuStatus {
  gpu_enabled: boolean
  backend: string
  flash_attn: boolean
}
export interface GpuSettings {
  whisperGpu: boolean
  parakeetGpu: boolean
  gpuStatus: GpuStatus | null
}

const setEngine = (engine: Engine) => useFrame.setState({ engineKind: engine })

// The "Speech & Models" tab. The settings view reads the three GPU values when it opens
// (get_use_gpu, get_parakeet_use_gpu, get_gpu_status) and hands them in; the tab changes them
// through onGpuChange (flip at once, revert on failure, drop gpuStatus after a Whisper change).
export function SpeechTab({ gpu, onGpuChange }: { gpu: GpuSettings; onGpuChange: (patch: Partial<GpuSettings>) => void }) {
  const engine = engineOf(useFrame((s) => s.engineKind))
  const language = useFrame((s) => s.language)
  const records = useFrame((s) => s.whisperModels)
  const models = useMemo(() => readWhisperModels(records), [records])
  return (
    <div data-testid="speech-tab" data-engine={engine} className="flex flex-col gap-6">
      <EngineSelector engine={engine} onEngineChange={setEngine} reload={reloadModels} />
      {engine === 'Whisper' && (
        <>
          <SpeechLanguageSection models={models} language={language} onChange={(code) => void changeLanguage(code)} reload={reloadModels} />
          <WhisperModelList models={models} reload={reloadModels} whisperGpu={gpu.whisperGpu} language={language} embedded />
        </>
      )}
      <GpuSection engine={engine} gpu={gpu} onGpuChange={onGpuChange} />
    </div>
  )
}
