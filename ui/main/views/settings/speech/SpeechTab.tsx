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

// Stand-in for the "Speech & Models" tab, which is built elsewhere.
export function SpeechTab(_props: { gpu: GpuSettings; onGpuChange: (patch: Partial<GpuSettings>) => void }) {
  return <div data-testid="speech-tab-stub" />
}
