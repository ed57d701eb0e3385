import { useEffect, useState } from 'react'
import { readStored, removeStored, writeStored } from './storage'
import { useAuth } from '../stores/authStore'

// Streamer mode hides the account's identity on screen. Its flag lives in local storage and
// every change is announced inside the page with the window event "sl-streamer-changed".
export const STREAMER_KEY = 'sl_streamer_mode'
export const STREAMER_EVENT = 'sl-streamer-changed'

declare const __SAYLOOM_STREAMER_ACCOUNT_DIGEST__: string | undefined
// The FNV-1a digest of the one account whose identity masks as "Sayloom"; none by default.
const DESIGNATED_DIGEST: string | null =
  typeof __SAYLOOM_STREAMER_ACCOUNT_DIGEST__ === 'string' && __SAYLOOM_STREAMER_ACCOUNT_DIGEST__ ? __SAYLOOM_STREAMER_ACCOUNT_DIGEST__ : null

export function isStreamerModeOn(): boolean {
  return readStored(STREAMER_KEY) === '1'
}

// 32-bit FNV-1a over the UTF-16 code units, as 8 lower-case hex digits.
export function fnv1a(text: string): string {
  let h = 2166136261
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i)
    h = Math.imul(h, 16777619) >>> 0
  }
  return h.toString(16).padStart(8, '0')
}

export function isDesignatedAccount(email: string | null | undefined, digest: string | null = DESIGNATED_DIGEST): boolean {
  return !!email && digest !== null && fnv1a(email.toLowerCase()) === digest
}

export function maskEmail(email: string | null | undefined, on: boolean, digest: string | null = DESIGNATED_DIGEST): string {
  if (!on) return email ?? ''
  return isDesignatedAccount(email, digest) ? 'Sayloom' : 'user@***'
}

export function maskName(name: string | null | undefined, on: boolean): string | null {
  if (!on) return name ?? null
  return name ? 'Sayloom' : null
}

// Flips the flag (storage failures are ignored) and tells the page.
export function toggleStreamerMode() {
  if (isStreamerModeOn()) removeStored(STREAMER_KEY)
  else writeStored(STREAMER_KEY, '1')
  window.dispatchEvent(new Event(STREAMER_EVENT))
}

// Only the designated account may switch the mode; a flag already on stays on either way.
export const streamerModeAllowed = (): boolean => isDesignatedAccount(useAuth.getState().customerEmail)

export function isStreamerKey(e: { key: string; ctrlKey: boolean; shiftKey: boolean; altKey: boolean; metaKey: boolean }): boolean {
  return e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey && (e.key === 'S' || e.key === 's')
}

function onStreamerKey(e: KeyboardEvent) {
  if (!isStreamerKey(e) || !streamerModeAllowed()) return
  e.preventDefault()
  // A held key repeats its key-down; one press toggles once.
  if (!e.repeat) toggleStreamerMode()
}

// The page's one listener for Ctrl+Shift+S; returns its removal.
export function installStreamerShortcut(): () => void {
  window.addEventListener('keydown', onStreamerKey)
  return () => window.removeEventListener('keydown', onStreamerKey)
}

// Follows the flag while the calling view is shown.
export function useStreamerMode(): boolean {
  const [on, setOn] = useState(isStreamerModeOn)
  useEffect(() => {
    const reread = () => setOn(isStreamerModeOn())
    window.addEventListener(STREAMER_EVENT, reread)
    window.addEventListener('storage', reread)
    return () => {
      window.removeEventListener(STREAMER_EVENT, reread)
      window.removeEventListener('storage', reread)
    }
  }, [])
  return on
}
