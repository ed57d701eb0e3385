import { averageSpeed, countsForSpeed, speechSeconds, wordsOf } from '../../components/speechFigures'
import type { HistoryEntry } from '../../types'

const WEEK_MS = 7 * 24 * 60 * 60 * 1000

export function shownText(e: HistoryEntry): string {
  return typeof e.processed_text === 'string' ? e.processed_text : e.text
}

export function matchesSearch(e: HistoryEntry, search: string): boolean {
  if (search.trim() === '') return true
  const q = search.toLowerCase()
  return (
    (typeof e.text === 'string' && e.text.toLowerCase().includes(q)) ||
    (typeof e.processed_text === 'string' && e.processed_text.toLowerCase().includes(q))
  )
}

// "just now", "5m ago", "3h ago", "6d ago", then the short date.
export function entryAge(timestamp: unknown, now: number, shortDate: (t: number) => string = (t) => new Date(t).toLocaleDateString()): string | null {
  if (typeof timestamp !== 'number' || !Number.isFinite(timestamp)) return null
  const m = Math.floor((now - timestamp) / 60_000)
  if (m < 1) return 'just now'
  if (m < 60) return `${m}m ago`
  const h = Math.floor(m / 60)
  if (h < 24) return `${h}h ago`
  const d = Math.floor(h / 24)
  if (d < 7) return `${d}d ago`
  return shortDate(timestamp)
}

// The entry's own speed, rounded, or null when it has no words or no speech.
export function entryWpm(e: HistoryEntry): number | null {
  const s = speechSeconds(e)
  if (!(s > 0) || !(wordsOf(e) > 0)) return null
  return Math.round(wordsOf(e) / (s / 60))
}

// The speaker's average over the last seven days (entries without a timestamp count), unrounded.
export function sevenDayAverage(history: HistoryEntry[], now: number): number {
  return averageSpeed(
    history.filter((e) => !(typeof e.timestamp === 'number' && now - e.timestamp > WEEK_MS) && countsForSpeed(e)),
  )
}

export interface SpeedChip {
  text: string
  tooltip: string
  fast: boolean
}

export function speedChip(wpm: number | null, average: number): SpeedChip | null {
  if (wpm === null) return null
  if (average > 0)
    return { text: `${wpm} WPM`, tooltip: `${wpm} WPM · your 7-day avg is ${Math.round(average)}`, fast: wpm >= average }
  return { text: `${wpm} WPM`, tooltip: `${wpm} words per minute`, fast: false }
}
