import { invoke } from '../../shared/bridge'
import { useFrame } from './frameStore'
import { reloadModels } from './startup'

const frame = useFrame.setState

// Opens the settings view at one of its tabs.
export function openSettings(tab: string) {
  frame({ settingsTab: tab, view: 'settings' })
}

export async function toggleVoice() {
  const previous = useFrame.getState().voiceEnabled
  frame({ voiceEnabled: !previous })
  try {
    await invoke('set_voice_enabled', { enabled: !previous })
  } catch (err) {
    console.error('[App] Failed to set voice enabled:', err)
    frame({ voiceEnabled: previous })
  }
}

export async function toggleAutoPaste() {
  const previous = useFrame.getState().autoPaste
  frame({ autoPaste: !previous })
  try {
    await invoke('set_auto_paste', { enabled: !previous })
  } catch (err) {
    console.error('[App] Failed to set auto-paste:', err)
    frame({ autoPaste: previous })
  }
}

export async function changeLanguage(language: string) {
  const previous = useFrame.getState().language
  frame({ language })
  try {
    await invoke('set_language', { language })
  } catch (err) {
    console.error('[App] Failed to set language:', err)
    frame({ language: previous })
    return
  }
  try {
    const [recentLanguages] = await Promise.all([invoke<string[]>('get_recent_languages'), reloadModels()])
    frame({ recentLanguages })
  } catch (err) {
    console.error('[App] Failed to load recent languages:', err)
  }
}
