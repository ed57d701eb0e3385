import { callFacility as facility } from '../../shared/bridge'

// The shell facilities the main page calls directly, one wrapper each.

export const writeClipboardText = (text: string) => facility<null>('clipboard', 'write_text', { text })
export const appVersion = () => facility<string>('app', 'version')
export const restartProcess = () => facility<null>('process', 'restart')
export const exitProcess = (code = 0) => facility<null>('process', 'exit', { code })

// Launch at login (the shell starts the application hidden, with "--silent").
export const autostartEnabled = () => facility<boolean>('autostart', 'is_enabled')
export const enableAutostart = () => facility<null>('autostart', 'enable')
export const disableAutostart = () => facility<null>('autostart', 'disable')

// What the updater's check finds: the offered version and the handle the install needs.
export interface UpdateOffer {
  version: string
  currentVersion?: string
  [field: string]: unknown
}

export function checkForUpdate(headers: Array<[string, string]>): Promise<UpdateOffer | null> {
  return facility<UpdateOffer | null>('updater', 'check', { headers })
}

export type InstallEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown }

let nextChannel = 1

// Downloads and installs an offer; the shell reports its progress as messages of this call, which
// end with the call.
export async function downloadAndInstall(update: UpdateOffer, onEvent: (e: InstallEvent) => void): Promise<void> {
  const channel = `updater-progress-${Date.now().toString(36)}-${nextChannel++}`
  await facility('updater', 'download_and_install', { update, channel }, (message) => {
    if (message && typeof message === 'object') onEvent(message as InstallEvent)
  })
}
