import { invoke } from '../../shared/bridge'
import { readStored } from '../components/storage'
import { checkForUpdate, downloadAndInstall, restartProcess, type UpdateOffer } from '../components/shellFacilities'

// The one update flow of the page, used by the update bar and the settings: check (on the
// chosen channel), announce the installation, download and install with progress, restart.

export const BETA_KEY = 'sl_beta_updates'

export function betaChannelOn(): boolean {
  return readStored(BETA_KEY) === '1'
}

export function channelHeaders(): Array<[string, string]> {
  return betaChannelOn() ? [['X-SL-Channel', 'beta']] : []
}

export function checkUpdate(): Promise<UpdateOffer | null> {
  return checkForUpdate(channelHeaders())
}

// Whole per cent of the bytes received, 0 while the length is unknown.
export function progressPercent(received: number, total: number | null): number {
  return total && total > 0 ? Math.round((received / total) * 100) : 0
}

// From here on closing the main window ends the application, so the installed version starts
// next time even if the restart never comes.
export async function installUpdate(
  update: UpdateOffer,
  onPercent: (percent: number) => void,
  onFinished: () => void = () => {},
): Promise<void> {
  await invoke('begin_update_install').catch(() => {})
  let total: number | null = null
  let received = 0
  await downloadAndInstall(update, (e) => {
    if (e.event === 'Started') {
      const length = e.data?.contentLength
      total = typeof length === 'number' && length > 0 ? length : null
    } else if (e.event === 'Progress') {
      received += typeof e.data?.chunkLength === 'number' ? e.data.chunkLength : 0
      onPercent(progressPercent(received, total))
    } else if (e.event === 'Finished') onFinished()
  })
}

export const RESTART_DELAY_MS = 1500

export function restartSoon(stillWanted: () => boolean = () => true) {
  setTimeout(() => {
    if (stillWanted()) restartProcess().catch((err) => console.error('[UpdateBar] Restart failed:', err))
  }, RESTART_DELAY_MS)
}
