import { create } from 'zustand'
import { readStored as read, writeStored as write } from '../components/storage'
import type { ViewId } from '../types'

export type Theme = 'dark' | 'light'

// An installation that has used the main window before never sees the wizard.
export function onboardingCompleteAtStart(): boolean {
  return read('sayloom-onboarding-complete') === 'true' || read('sayloom-theme') !== null || read('sayloom-sidebar-expanded') !== null
}

export function themeAtStart(): Theme {
  return read('sayloom-theme') === 'light' ? 'light' : 'dark'
}

export function applyTheme(theme: Theme) {
  document.documentElement.classList.toggle('light', theme === 'light')
}

export interface ModelRecord {
  [field: string]: unknown
}

interface FrameState {
  view: ViewId
  settingsTab: string | null
  // Counts the hand-ins, so that handing in the same tab again still opens it.
  settingsTabHandIns: number
  sinceVersion: string | null
  unseenReleaseNotes: boolean
  hotkey: string
  autoPaste: boolean
  voiceEnabled: boolean
  language: string
  recentLanguages: string[]
  whisperModels: ModelRecord[]
  parakeetModels: ModelRecord[]
  currentModel: string | null
  engineKind: string
  failedHotkey: string | null
  pickerOpen: boolean
  engineLoading: boolean
  onboardingComplete: boolean
  theme: Theme
  sidebarExpanded: boolean
  chooseView(id: ViewId): void
  setView(id: ViewId): void
  toggleTheme(): void
  toggleSidebar(): void
  completeOnboarding(): void
}

export const useFrame = create<FrameState>()((set, get) => ({
  view: 'record',
  settingsTab: null,
  settingsTabHandIns: 0,
  sinceVersion: null,
  unseenReleaseNotes: false,
  hotkey: 'Ctrl+Shift+Space',
  autoPaste: true,
  voiceEnabled: true,
  language: 'en',
  recentLanguages: ['en'],
  whisperModels: [],
  parakeetModels: [],
  currentModel: null,
  engineKind: 'Whisper',
  failedHotkey: null,
  pickerOpen: false,
  engineLoading: false,
  onboardingComplete: onboardingCompleteAtStart(),
  theme: themeAtStart(),
  sidebarExpanded: read('sayloom-sidebar-expanded') === 'true',
  // A choice in the sidebar.
  chooseView: (id) =>
    set((s) => ({
      view: id,
      settingsTab: null,
      unseenReleaseNotes: id === 'whats-new' ? false : s.unseenReleaseNotes,
      sinceVersion: id === 'whats-new' ? s.sinceVersion : null,
    })),
  setView: (view) => set({ view }),
  toggleTheme: () => {
    const theme: Theme = get().theme === 'dark' ? 'light' : 'dark'
    write('sayloom-theme', theme)
    applyTheme(theme)
    set({ theme })
  },
  toggleSidebar: () => {
    const sidebarExpanded = !get().sidebarExpanded
    write('sayloom-sidebar-expanded', String(sidebarExpanded))
    set({ sidebarExpanded })
  },
  completeOnboarding: () => {
    write('sayloom-onboarding-complete', 'true')
    set({ onboardingComplete: true })
  },
}))
