// Pure rules of the settings view.

export const SETTINGS_TABS = [
  { id: 'general', label: 'General' },
  { id: 'dictation', label: 'Dictation' },
  { id: 'speech', label: 'Speech & Models' },
  { id: 'ai', label: 'AI Cleanup' },
  { id: 'pill', label: 'Pill' },
  { id: 'about', label: 'Account & About' },
] as const

export type SettingsTabId = (typeof SETTINGS_TABS)[number]['id']

export function tabToOpen(requested: string | null | undefined): SettingsTabId {
  return SETTINGS_TABS.find((t) => t.id === requested)?.id ?? 'general'
}

export interface AudioDevice {
  name: string
  is_default: boolean
}

export interface DeviceOption {
  value: string
  label: string
}

// "(System default)" first (empty value), then the devices in the backend's order.
export function microphoneOptions(devices: readonly AudioDevice[]): DeviceOption[] {
  return [
    { value: '', label: '(System default)' },
    ...devices.map((d) => ({ value: d.name, label: d.is_default ? `${d.name} (Default)` : d.name })),
  ]
}

// What the microphone choice sends: the device name, or null for the system default.
export const deviceArgument = (value: string): string | null => (value === '' ? null : value)

export function wordCount(text: string): number {
  const trimmed = text.trim()
  return trimmed === '' ? 0 : trimmed.split(/\s+/).length
}

// A stored hotkey ("Ctrl+Shift+D") as it reads on screen.
export { spacedHotkey } from '../../components/hotkeyText'

export const SETUP_CODE_LENGTH = 6
export const SETUP_CODE_MINIMUM = 4

// What the setup-code field keeps of a typed text: A-Z and 0-9, upper-cased, at most six.
export function setupCodeOf(typed: string): string {
  return typed
    .toUpperCase()
    .replace(/[^A-Z0-9]/g, '')
    .slice(0, SETUP_CODE_LENGTH)
}

export const setupCodeReady = (code: string): boolean => code.trim().length >= SETUP_CODE_MINIMUM

export const SWITCH_ACCOUNT_CONFIRM = [
  'Switch account?',
  'This fully removes your Sayloom credentials from this device. Use this if you want to sign in as a different person, or if you\'re handing this computer to someone else.',
  "If you just want to step away, use 'Sign out' instead — it's non-destructive and lets you sign back in instantly.",
].join('\n\n')

// The host name a link to the web service reads.
export function hostOf(origin: string): string {
  try {
    return new URL(origin).host
  } catch {
    return origin
  }
}
