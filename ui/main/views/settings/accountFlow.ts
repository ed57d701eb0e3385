import { invoke, listen, subscriptions } from '../../../shared/bridge'
import { errorText } from '../../components/errorText'
import { restartProcess } from '../../components/shellFacilities'
import { useAuth } from '../../stores/authStore'
import { BETA_KEY, checkUpdate, installUpdate } from '../../update/updateFlow'
import { removeStored, writeStored } from '../../components/storage'
import { currentOpening, useSettings } from './settingsStore'
import { setupCodeOf, setupCodeReady, SWITCH_ACCOUNT_CONFIRM } from './settingsRules'

// The account linking, sign-out and update operations of the "Account & About" tab. The account
// token goes straight to the auth store; the view only learns whether one is held.

const set = useSettings.setState
const get = useSettings.getState

interface ClaimResult {
  user_token?: unknown
  email?: unknown
}

const hasToken = (t: unknown): t is string => typeof t === 'string' && t.length > 0
const textOrNull = (v: unknown) => (typeof v === 'string' && v ? v : null)

function linked(email: string | null) {
  set({ linkState: 'success', linkedEmail: email, linkError: null, accountLinked: true })
  // Streamer mode decides by the signed-in account's e-mail.
  if (email) useAuth.setState({ customerEmail: email })
}

function failLink(err: unknown) {
  set({ linkState: 'error', linkError: errorText(err) })
}

// The claim events of the deep link, while the view is shown; returns their removal.
export function listenForClaims(): () => void {
  const subs = subscriptions()
  const current = currentOpening()
  subs.add(
    listen<{ email?: unknown }>('deep-link-claim-success', (e) => {
      if (!current()) return
      linked(textOrNull(e.payload?.email))
      invoke<string | null>('get_user_token_status').then(
        (token) => hasToken(token) && useAuth.getState().setUserToken(token),
        () => {},
      )
    }),
  )
  subs.add(
    listen<unknown>('deep-link-claim-error', (e) => {
      if (!current()) return
      failLink(typeof e.payload === 'string' ? e.payload : String(e.payload ?? ''))
    }),
  )
  return () => subs.close()
}

export async function signIn() {
  const current = currentOpening()
  set({ linkState: 'waiting', linkError: null })
  try {
    await invoke('open_signin_browser', { nonce: null })
  } catch (err) {
    if (current()) failLink(err)
  }
}

// Back to the sign-in button; a later claim event still applies.
export const cancelWaiting = () => set({ linkState: 'idle' })

export async function claimWithCode(typed: string) {
  const code = setupCodeOf(typed.trim())
  if (!setupCodeReady(code) || get().linkState === 'claiming') return
  const current = currentOpening()
  set({ linkState: 'claiming', linkError: null })
  try {
    const result = await invoke<ClaimResult | null>('claim_user_token', { token: null, setupCode: code })
    if (!current()) return
    linked(textOrNull(result?.email))
    const token = result?.user_token
    if (hasToken(token)) useAuth.getState().setUserToken(token)
  } catch (err) {
    if (current()) failLink(err)
  }
}

function forgetAccount() {
  useAuth.getState().setUserToken(null)
  useAuth.setState({ customerEmail: null, customerName: null })
  set({ accountLinked: false, linkState: 'idle', linkedEmail: null })
}

// Both leave the device without an account; a refusal changes nothing.
async function leaveAccount(command: 'sign_out' | 'switch_account') {
  try {
    await invoke(command)
  } catch (err) {
    console.error(`[Settings] ${command} failed`, err)
    return
  }
  forgetAccount()
}

export const signOut = () => leaveAccount('sign_out')

export async function switchAccount(confirm: (text: string) => boolean = (text) => window.confirm(text)) {
  if (confirm(SWITCH_ACCOUNT_CONFIRM)) await leaveAccount('switch_account')
}

export async function checkForUpdates() {
  const state = get().updateState
  if (state === 'checking' || state === 'downloading') return
  const current = currentOpening()
  set({ updateState: 'checking', updateError: '' })
  try {
    const found = await checkUpdate()
    if (!current()) return
    if (found) set({ updateState: 'available', updateVersion: String(found.version ?? ''), pendingUpdate: found })
    else set({ updateState: 'up-to-date', pendingUpdate: null })
  } catch (err) {
    if (current()) set({ updateState: 'error', updateError: errorText(err) })
  }
}

// The same installation as the update bar's: announced to the backend first, then downloaded
// with progress. It does not restart by itself.
export async function updateNow() {
  const update = get().pendingUpdate
  if (!update || get().updateState !== 'available') return
  const current = currentOpening()
  set({ updateState: 'downloading', downloadPercent: 0, updateError: '' })
  try {
    await installUpdate(
      update,
      (downloadPercent) => current() && set({ downloadPercent }),
      () => current() && set({ updateState: 'ready' }),
    )
    if (current()) set({ updateState: 'ready' })
  } catch (err) {
    if (current()) set({ updateState: 'install-failed', updateError: errorText(err) })
  }
}

export const restartNow = () => restartProcess().catch((err) => console.error('[Settings] Restart failed:', err))

export function toggleBetaChannel() {
  const betaChannel = !get().betaChannel
  set({ betaChannel })
  if (betaChannel) writeStored(BETA_KEY, '1')
  else removeStored(BETA_KEY)
}

