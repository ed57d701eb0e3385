import { callFacility } from '../../shared/bridge'

export { COMMUNITY_INVITE_URL } from '../buildSettings'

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
