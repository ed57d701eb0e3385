import { WEB_SERVICE_ORIGIN } from '../../buildSettings'
import { readStored as read, writeStored as write } from '../../components/storage'

// The maker's release notes, fetched from the web service with a local cache, and the markers
// of what the user has seen and which update offer was dismissed.

export interface ReleaseEntry {
  date: string
  version: string | null
  type: string
  types: string[]
  summary: string | null
  body: string
}

export interface ReleaseFeed {
  entries: ReleaseEntry[]
  latest_date: string | null
}

export type FeedType = 'desktop' | 'all'

export const CACHE_PREFIX = 'sl_changelog_cache_v1'
export const LAST_SEEN_KEY = 'sl_last_seen_changelog_date'
export const DISMISSED_UPDATE_KEY = 'sl_dismissed_update_version'
export const CACHE_LIFETIME_MS = 900_000


function cached(key: string): { fetchedAt: number; data: ReleaseFeed } | null {
  const text = read(key)
  if (text === null) return null
  try {
    const record = JSON.parse(text)
    if (record && typeof record === 'object' && typeof record.fetchedAt === 'number' && 'data' in record) return record
  } catch {
    /* an unreadable cache entry is ignored */
  }
  return null
}

export async function fetchChangelog(options: { type?: FeedType; force?: boolean } = {}): Promise<ReleaseFeed> {
  const type = options.type ?? 'desktop'
  const key = `${CACHE_PREFIX}_${type}`
  const hit = cached(key)
  if (!options.force && hit && Date.now() - hit.fetchedAt < CACHE_LIFETIME_MS) return hit.data
  try {
    const reply = await fetch(`${WEB_SERVICE_ORIGIN}/api/changelog?type=${encodeURIComponent(type)}`)
    if (!reply.ok) throw new Error(`HTTP ${reply.status}`)
    const data = (await reply.json()) as ReleaseFeed
    write(key, JSON.stringify({ fetchedAt: Date.now(), data }))
    return data
  } catch (err) {
    // Any copy, however old, beats an error.
    const stale = cached(key)
    if (stale) return stale.data
    throw err
  }
}

export function getLastSeenDate(): string | null {
  return read(LAST_SEEN_KEY)
}

export function markSeen(date: string) {
  const seen = getLastSeenDate()
  if (seen === null || date > seen) write(LAST_SEEN_KEY, date)
}

export function hasUnseenUpdates(latest: string | null | undefined): boolean {
  if (!latest) return false
  const seen = getLastSeenDate()
  return seen === null || latest > seen
}

export function getDismissedUpdateVersion(): string | null {
  return read(DISMISSED_UPDATE_KEY)
}

export function setDismissedUpdateVersion(version: string) {
  write(DISMISSED_UPDATE_KEY, version)
}

// Negative, zero or positive as a is older than, equal to or newer than b.
export function compareSemver(a: string, b: string): number {
  const parts = (v: string) =>
    v
      .replace(/^v/, '')
      .split('.')
      .map((p) => {
        const m = /^\d+/.exec(p)
        return m ? parseInt(m[0], 10) : 0
      })
  const pa = parts(a)
  const pb = parts(b)
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0)
    if (d !== 0) return d
  }
  return 0
}

export type EntryKind = 'desktop+web' | 'desktop' | 'web' | 'other'

export function entryKind(type: string): EntryKind {
  const t = String(type ?? '').toLowerCase()
  if (t.includes('desktop') && t.includes('web')) return 'desktop+web'
  if (t.includes('desktop')) return 'desktop'
  if (t.includes('web')) return 'web'
  return 'other'
}

const DAY_MS = 86_400_000

// "Today", "Yesterday", "3 days ago", "2 weeks ago", … from a date taken at 00:00 UTC.
export function relativeDate(date: string, now: number): string {
  const d = Math.floor((now - Date.parse(`${date}T00:00:00Z`)) / DAY_MS)
  if (!(d > 0)) return 'Today'
  if (d === 1) return 'Yesterday'
  if (d < 7) return `${d} days ago`
  const plural = (n: number, unit: string) => `${n} ${unit}${n === 1 ? '' : 's'} ago`
  if (d < 30) return plural(Math.floor(d / 7), 'week')
  if (d < 365) return plural(Math.floor(d / 30), 'month')
  return plural(Math.floor(d / 365), 'year')
}

export function longDate(date: string): string {
  const t = Date.parse(`${date}T00:00:00Z`)
  if (Number.isNaN(t)) return date
  return new Date(t).toLocaleDateString(undefined, { timeZone: 'UTC', month: 'long', day: 'numeric', year: 'numeric' })
}

// The entries the view shows for a filter, a start version and a search text.
export function shownEntries(
  entries: ReleaseEntry[],
  filter: FeedType,
  sinceVersion: string | null,
  showAll: boolean,
  search: string,
): ReleaseEntry[] {
  let list = entries
  if (filter === 'desktop') list = list.filter((e) => Array.isArray(e.types) && e.types.some((t) => String(t).toLowerCase().includes('desktop')))
  if (sinceVersion && !showAll) list = list.filter((e) => typeof e.version === 'string' && compareSemver(e.version, sinceVersion) > 0)
  const q = search.trim().toLowerCase()
  if (q)
    list = list.filter((e) =>
      [e.summary, e.body, e.version, e.type].some((f) => typeof f === 'string' && f.toLowerCase().includes(q)),
    )
  return list
}
