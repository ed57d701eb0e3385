import { invoke, listen, subscriptions } from '../../shared/bridge'
import { useAuth } from '../stores/authStore'
import { useDictation } from '../stores/dictationStore'
import { useDictionary } from '../stores/dictionaryStore'
import { useProvider } from '../stores/providerStore'
import { EVENT_TABLE } from './eventTable'
import { useFrame, type ModelRecord } from './frameStore'
import { fetchChangelog, hasUnseenUpdates } from '../views/whats-new/releaseNotes'
import { NAVIGABLE_VIEWS, viewForKey } from './views'
import { installStreamerShortcut } from '../components/streamerMode'
import type { ViewId } from '../types'

const frame = useFrame.setState

export async function reloadModels(): Promise<void> {
  try {
    const [whisperModels, parakeetModels, currentModel, engineKind] = await Promise.all([
      invoke<ModelRecord[]>('get_available_models'),
      invoke<ModelRecord[]>('get_available_parakeet_models'),
      invoke<string | null>('get_current_model'),
      invoke<string>('get_asr_engine'),
    ])
    frame({ whisperModels, parakeetModels, currentModel, engineKind })
  } catch (err) {
    console.error('[App] Failed to load models:', err)
  }
}

export async function loadSetting<T>(command: string, failure: string, apply: (v: T) => void) {
  try {
    apply(await invoke<T>(command))
  } catch (err) {
    console.error(failure, err)
  }
}

// Listens to the engine preload events, then asks for a preload.
export function startEngineWatch(subs: ReturnType<typeof subscriptions>) {
  subs.add(listen('engine-preload-started', () => frame({ engineLoading: true })))
  subs.add(
    listen<{ success?: boolean; skipped?: boolean; error?: string }>('engine-preload-complete', (e) => {
      frame({ engineLoading: false })
      const p = e.payload ?? {}
      if (!p.success && !p.skipped && typeof p.error === 'string' && p.error) {
        useDictation.getState().setError(`Engine load failed: ${p.error}`)
      }
    }),
  )
  subs.add(listen<string>('model-migration-failed', (e) => useDictation.getState().setError(String(e.payload ?? ''))))
  invoke<string | null>('get_current_model')
    .then((m) => {
      if (m) frame({ engineLoading: false })
    })
    .catch(() => {})
    .finally(() => void invoke('trigger_engine_preload').catch(() => {}))
}

// Everything the frame starts when it mounts; returns the teardown.
export function startFrame(): () => void {
  const subs = subscriptions()
  const removeStreamerShortcut = installStreamerShortcut()
  let engineWatchStarted = false
  const engineWatch = () => {
    if (engineWatchStarted) return
    engineWatchStarted = true
    startEngineWatch(subs)
  }

  void useAuth
    .getState()
    .restoreSession()
    .then(() => afterRestore(subs))

  invoke<string | null>('get_hotkey_failure')
    .then((failed) => {
      if (failed) frame({ failedHotkey: failed, pickerOpen: true })
    })
    .catch(() => {})

  fetchChangelog({ type: 'desktop' })
    .then((feed) => frame({ unseenReleaseNotes: hasUnseenUpdates(feed?.latest_date) }))
    .catch(() => {})

  subs.add(
    listen<unknown>('navigate-view', (e) => {
      if (typeof e.payload === 'string' && NAVIGABLE_VIEWS.has(e.payload)) frame({ view: e.payload as ViewId })
    }),
  )

  if (useFrame.getState().onboardingComplete) engineWatch()
  const unsubscribeOnboarding = useFrame.subscribe((s, prev) => {
    if (s.onboardingComplete && !prev.onboardingComplete) engineWatch()
  })

  return () => {
    unsubscribeOnboarding()
    removeStreamerShortcut()
    subs.close()
    window.removeEventListener('keydown', onViewKey)
  }
}

function onViewKey(e: KeyboardEvent) {
  const view = viewForKey(e)
  if (!view) return
  e.preventDefault()
  frame({ view })
}

async function afterRestore(subs: ReturnType<typeof subscriptions>) {
  void reloadModels()
  void loadSetting<boolean>('get_auto_paste', '[App] Failed to load auto-paste setting:', (autoPaste) => frame({ autoPaste }))
  void loadSetting<string>('get_hotkey', '[App] Failed to load hotkey setting:', (hotkey) => frame({ hotkey }))
  void loadSetting<string>('get_language', '[App] Failed to load language:', (language) => frame({ language }))
  void loadSetting<string[]>('get_recent_languages', '[App] Failed to load recent languages:', (recentLanguages) =>
    frame({ recentLanguages }),
  )
  void loadSetting<boolean>('get_voice_enabled', '[App] Failed to load voice enabled setting:', (voiceEnabled) =>
    frame({ voiceEnabled }),
  )
  void useProvider.getState().restore()
  void useProvider.getState().refreshKeyStatus()
  void useDictionary.getState().restore()
  void loadSetting<boolean>('get_gpu_crash_recovery', '[App] Failed to check GPU crash recovery:', (recovered) => {
    if (recovered) useDictation.getState().setError('GPU acceleration was disabled due to a crash. You can re-enable it in Settings > Model.')
  })
  window.addEventListener('keydown', onViewKey)
  for (const [name, apply] of Object.entries(EVENT_TABLE)) {
    subs.add(listen(name, (e) => apply(e.payload)))
  }
}
