import { callFacility } from '../../shared/bridge'

// The maker's community chat invite.
export const COMMUNITY_INVITE_URL = 'https://discord.gg/sayloom'

export function isHttpsLink(url: string): boolean {
  try {
    return new URL(url).protocol === 'https:'
  } catch {
    return false
  }
}

// Links leave the page only through the shell's opener, and only https links.
export function openExternal(url: string): Promise<void> {
  if (!isHttpsLink(url)) return Promise.reject(`Refused to open ${url}`)
  return callFacility('opener', 'open_url', { url }).then(() => undefined)
}

export function writeClipboard(text: string): Promise<void> {
  return callFacility('clipboard', 'write_text', { text }).then(() => undefined)
}
