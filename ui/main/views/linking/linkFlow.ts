import { WEB_SERVICE_ORIGIN } from '../../buildSettings'
// Pure rules of the account linking screen.

export const STILL_WAITING_MS = 15_000
export const GIVE_UP_MS = 180_000
export const POLL_EVERY_MS = 2_000
export const CLOCK_EVERY_MS = 1_000

export const TIMEOUT_TEXT = "We didn't hear back from the sign-in browser window. Please try again."
export const ALREADY_CLAIMED_TEXT = 'This link was used on another device. Start sign-in again to link this one.'
export const EXPIRED_TEXT = 'The sign-in link expired before we heard back. Please try again.'

// Two random (version 4) UUIDs without hyphens: 64 lower-case hexadecimal characters.
export function makeNonce(uuid: () => string = () => crypto.randomUUID()): string {
  return (uuid() + uuid()).replace(/-/g, '').toLowerCase()
}

export function pollErrorText(error: string): string {
  const lower = error.toLowerCase()
  if (lower.includes('already_claimed')) return ALREADY_CLAIMED_TEXT
  if (lower.includes('expired')) return EXPIRED_TEXT
  return error
}

// The dashboard is the web service's page, wherever the backend's sign-in address points.
export const DASHBOARD_URL = `${WEB_SERVICE_ORIGIN}/dashboard`
