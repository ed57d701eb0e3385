import { invoke } from '../../shared/bridge'
import { useFrame } from './frameStore'
import { reloadModels } from './startup'

const frame = useFrame.setState

// Opens the settings view at one of its tabs.
export function openSettings(tab: string) {
  frame((s) => ({ settingsTab: tab, settingsTabHandIns: s.settingsTabHandIns + 1, view: 'settings' }))
}

// Shows the flipped value at once and takes it back when the backend refuses it; resolves to the
// refusal, or null when the value was stored.
async function flip(key: 'voiceEnabled' | 'autoPaste', command: string, failure: string): Promise<unknown> {
  const previous = useFrame.getState()[key]
  frame({ [key]: !previous })
  try {
    await invoke(command, { enabled: !previous })
    return null
  } catch (err) {
    console.error(failure, err)
    frame({ [key]: previous })
    return err ?? 'failed'
  }
}

export const toggleVoice = () => flip('voiceEnabled', 'set_voice_enabled', '[App] Failed to set voice enabled:')
export const toggleAutoPaste = () => flip('autoPaste', 'set_auto_paste', '[App] Failed to set auto-paste:')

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
