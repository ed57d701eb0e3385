import { create } from 'zustand'
import { invoke } from '../../shared/bridge'
import { BUILT_IN_MODES, PROVIDERS, type Choice } from '../tables'
import type { CustomMode } from '../types'

interface ProviderState {
  activeProvider: string
  processingMode: string
  keyStatus: { openai: boolean; anthropic: boolean }
  customModes: CustomMode[]
  modeHotkeys: Record<string, string>
  restore(): Promise<void>
  setProvider(id: string): Promise<void>
  setMode(id: string): Promise<void>
  refreshKeyStatus(): Promise<void>
  saveApiKey(provider: 'openai' | 'anthropic', key: string): Promise<void>
  deleteApiKey(provider: 'openai' | 'anthropic'): Promise<void>
  getActiveProviderInfo(): Choice
  getActiveModeInfo(): Choice
  modeList(): Choice[]
  loadCustomModes(): Promise<void>
  addCustomMode(name: string, systemPrompt: string): Promise<CustomMode>
  updateCustomMode(id: string, name: string, systemPrompt: string): Promise<void>
  deleteCustomMode(id: string): Promise<void>
  loadModeHotkeys(): Promise<void>
  setModeHotkeyBinding(id: string, hotkey: string | null): Promise<void>
}

export const useProvider = create<ProviderState>()((set, get) => ({
  activeProvider: 'none',
  processingMode: 'none',
  keyStatus: { openai: false, anthropic: false },
  customModes: [],
  modeHotkeys: {},
  restore: async () => {
    try {
      const [activeProvider, processingMode] = await Promise.all([
        invoke<string>('get_active_provider'),
        invoke<string>('get_processing_mode'),
      ])
      set({ activeProvider, processingMode })
    } catch (err) {
      console.error('[ProviderStore] Failed to restore settings:', err)
    }
    await get().loadCustomModes()
    await get().loadModeHotkeys()
  },
  setProvider: async (provider) => {
    set({ activeProvider: provider })
    try {
      await invoke('set_active_provider', { provider })
    } catch (err) {
      console.error('[ProviderStore] Failed to persist provider:', err)
    }
  },
  setMode: async (mode) => {
    set({ processingMode: mode })
    try {
      await invoke('set_processing_mode', { mode })
    } catch (err) {
      console.error('[ProviderStore] Failed to persist mode:', err)
    }
  },
  refreshKeyStatus: async () => {
    try {
      const [openai, anthropic] = await Promise.all([
        invoke<boolean>('get_provider_has_key', { provider: 'openai' }),
        invoke<boolean>('get_provider_has_key', { provider: 'anthropic' }),
      ])
      set({ keyStatus: { openai: Boolean(openai), anthropic: Boolean(anthropic) } })
    } catch (err) {
      console.error('[ProviderStore] Failed to check key status:', err)
    }
  },
  saveApiKey: async (provider, apiKey) => {
    await invoke('set_provider_api_key', { provider, apiKey })
    set((s) => ({ keyStatus: { ...s.keyStatus, [provider]: true } }))
    await get().refreshKeyStatus()
  },
  deleteApiKey: async (provider) => {
    await invoke('delete_provider_api_key', { provider })
    set((s) => ({ keyStatus: { ...s.keyStatus, [provider]: false } }))
    if (get().activeProvider === provider) await get().setProvider('none')
    await get().refreshKeyStatus()
  },
  getActiveProviderInfo: () => PROVIDERS.find((p) => p.id === get().activeProvider) ?? PROVIDERS[0],
  modeList: () => [
    ...BUILT_IN_MODES,
    ...get().customModes.map((m) => ({ id: m.id, name: m.name, description: m.system_prompt.slice(0, 80) })),
  ],
  getActiveModeInfo: () => get().modeList().find((m) => m.id === get().processingMode) ?? BUILT_IN_MODES[0],
  loadCustomModes: async () => {
    try {
      set({ customModes: await invoke<CustomMode[]>('get_custom_modes') })
    } catch (err) {
      console.error('[ProviderStore] Failed to load custom modes:', err)
    }
  },
  addCustomMode: async (name, systemPrompt) => {
    const mode = await invoke<CustomMode>('add_custom_mode', { name, systemPrompt })
    set((s) => ({ customModes: [...s.customModes, mode] }))
    return mode
  },
  updateCustomMode: async (id, name, systemPrompt) => {
    await invoke('update_custom_mode', { id, name, systemPrompt })
    set((s) => ({ customModes: s.customModes.map((m) => (m.id === id ? { ...m, name, system_prompt: systemPrompt } : m)) }))
  },
  deleteCustomMode: async (id) => {
    await invoke('delete_custom_mode', { id })
    set((s) => {
      const modeHotkeys = { ...s.modeHotkeys }
      delete modeHotkeys[id]
      return {
        customModes: s.customModes.filter((m) => m.id !== id),
        processingMode: s.processingMode === id ? 'none' : s.processingMode,
        modeHotkeys,
      }
    })
  },
  loadModeHotkeys: async () => {
    try {
      set({ modeHotkeys: (await invoke<Record<string, string>>('get_mode_hotkeys')) ?? {} })
    } catch (err) {
      console.error('[ProviderStore] Failed to load mode hotkeys:', err)
    }
  },
  setModeHotkeyBinding: async (modeId, hotkey) => {
    await invoke('set_mode_hotkey', { modeId, hotkey })
    set((s) => {
      const modeHotkeys = { ...s.modeHotkeys }
      if (hotkey === null) delete modeHotkeys[modeId]
      else modeHotkeys[modeId] = hotkey
      return { modeHotkeys }
    })
  },
}))
