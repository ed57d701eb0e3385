import { useEffect, useState } from 'react'
import { invoke } from '../../../shared/bridge'
import { useFrame } from '../../frame/frameStore'
import { SpeechTab, type GpuSettings, type GpuStatus } from './speech/SpeechTab'

// Stand-in until the full settings view lands: the tab bar and the speech tab with its GPU reads.
const TABS = [
  { id: 'general', label: 'General' },
  { id: 'dictation', label: 'Dictation' },
  { id: 'speech', label: 'Speech & Models' },
  { id: 'ai', label: 'AI Cleanup' },
  { id: 'pill', label: 'Pill' },
  { id: 'about', label: 'Account & About' },
]

async function read<T>(command: string, failure: string, accept: (v: unknown) => v is T): Promise<T | undefined> {
  try {
    const v = await invoke(command)
    return accept(v) ? v : undefined
  } catch (err) {
    console.error(failure, err)
    return undefined
  }
}

const isBool = (v: unknown): v is boolean => typeof v === 'boolean'
const isStatus = (v: unknown): v is GpuStatus => typeof v === 'object' && v !== null

export function SettingsView() {
  const [tab, setTab] = useState(() => useFrame.getState().settingsTab ?? 'general')
  const [gpu, setGpu] = useState<GpuSettings>({ whisperGpu: true, parakeetGpu: false, gpuStatus: null })

  useEffect(() => {
    let alive = true
    const patch = (p: Partial<GpuSettings>) => alive && setGpu((g) => ({ ...g, ...p }))
    void read('get_use_gpu', 'Failed to load Whisper GPU setting:', isBool).then((v) => v !== undefined && patch({ whisperGpu: v }))
    void read('get_parakeet_use_gpu', 'Failed to load Parakeet GPU setting:', isBool).then((v) => v !== undefined && patch({ parakeetGpu: v }))
    void read('get_gpu_status', 'Failed to load GPU status:', isStatus).then((v) => v !== undefined && patch({ gpuStatus: v }))
    return () => {
      alive = false
    }
  }, [])

  return (
    <div data-testid="view-settings" className="flex flex-col gap-4 p-6">
      <h1 className="text-lg font-semibold text-foreground">Settings</h1>
      <div className="flex gap-1 border-b border-border">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            data-testid={`settings-tab-${t.id}`}
            aria-selected={tab === t.id}
            onClick={() => setTab(t.id)}
            className={`border-b-2 px-3 py-2 text-sm ${tab === t.id ? 'border-primary text-foreground' : 'border-transparent text-foreground-muted hover:text-foreground'}`}
          >
            {t.label}
          </button>
        ))}
      </div>
      {tab === 'speech' && <SpeechTab gpu={gpu} onGpuChange={(p) => setGpu((g) => ({ ...g, ...p }))} />}
    </div>
  )
}
