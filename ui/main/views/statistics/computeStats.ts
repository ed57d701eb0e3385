import { countsForSpeed, isSpeedOutlier, speechSeconds, wordsOf, averageSpeed } from '../../components/speechFigures'
import { providerLabel } from '../../tables'
import type { HistoryEntry } from '../../types'

export interface DayFigures {
  date: string
  label: string
  shortLabel: string
  count: number
  words: number
  seconds: number
}

export interface ModelFigures {
  name: string
  count: number
  words: number
  avgMs: number | null
}

export interface ProviderFigures {
  name: string
  count: number
  words: number
}

export interface WpmTrend {
  current: number
  previous: number
  deltaPct: number
  direction: 'up' | 'down' | 'flat'
}

export interface Stats {
  totalTranscriptions: number
  totalWords: number
  totalAudioSeconds: number
  avgWordsPerMinute: number
  byModel: ModelFigures[]
  byProvider: ProviderFigures[]
  daily: DayFigures[]
  dailyMaxWords: number
  wpmTrend: WpmTrend | null
  timeSavedMinutes: number
  bestDayWords: number
  streak: number
  milestone: number | null
  nextMilestone: number | null
}

export const MILESTONES = [1_000, 10_000, 50_000, 100_000, 500_000, 1_000_000]
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']
const TYPING_WPM = 40

const pad = (n: number, w = 2) => String(n).padStart(w, '0')
export const dayKey = (d: Date) => `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
const hasTimestamp = (e: HistoryEntry) => typeof e.timestamp === 'number' && Number.isFinite(e.timestamp)
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)

function dayBefore(d: Date, days: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - days)
}

function weekSpeed(days: DayFigures[]): number | null {
  const words = days.reduce((a, d) => a + d.words, 0)
  const seconds = days.reduce((a, d) => a + d.seconds, 0)
  if (seconds < 5) return null
  return Math.round(words / (seconds / 60))
}

function sortedByCount<T extends { count: number }>(groups: Map<string, T>): T[] {
  return [...groups.values()].sort((a, b) => b.count - a.count)
}

// Every figure of the statistics view from the stored history; "now" fixes today.
export function computeStats(
  history: HistoryEntry[],
  now: number,
  dayLabel: (d: Date) => string = (d) => d.toLocaleDateString(undefined, { month: 'short', day: 'numeric' }),
): Stats {
  const today = new Date(now)
  const totalWords = history.reduce((a, e) => a + wordsOf(e), 0)
  const totalAudioSeconds = history.reduce((a, e) => a + num(e.audio_duration_s), 0)
  const avgWordsPerMinute = Math.round(averageSpeed(history.filter(countsForSpeed)))

  const models = new Map<string, ModelFigures & { msSum: number; msCount: number }>()
  const providers = new Map<string, ProviderFigures>()
  const wordsByDay = new Map<string, DayFigures>()
  for (const e of history) {
    const model = typeof e.model === 'string' && e.model ? e.model : 'Unknown'
    const m = models.get(model) ?? { name: model, count: 0, words: 0, avgMs: null, msSum: 0, msCount: 0 }
    m.count++
    m.words += wordsOf(e)
    const ms = num(e.duration_ms)
    if (!isSpeedOutlier(e) && ms > 0 && ms <= 60_000) {
      m.msSum += ms
      m.msCount++
    }
    models.set(model, m)

    const provider = !e.provider || e.provider === 'none' ? 'None (raw)' : providerLabel(e.provider)
    const p = providers.get(provider) ?? { name: provider, count: 0, words: 0 }
    p.count++
    p.words += wordsOf(e)
    providers.set(provider, p)

    if (hasTimestamp(e)) {
      const key = dayKey(new Date(e.timestamp))
      const d = wordsByDay.get(key) ?? { date: key, label: '', shortLabel: '', count: 0, words: 0, seconds: 0 }
      d.count++
      d.words += wordsOf(e)
      d.seconds += speechSeconds(e)
      wordsByDay.set(key, d)
    }
  }

  const daily: DayFigures[] = []
  for (let back = 13; back >= 0; back--) {
    const day = dayBefore(today, back)
    const key = dayKey(day)
    const found = wordsByDay.get(key)
    daily.push({
      date: key,
      label: dayLabel(day),
      shortLabel: back === 0 ? 'Today' : back === 1 ? 'Yday' : WEEKDAYS[day.getDay()],
      count: found?.count ?? 0,
      words: found?.words ?? 0,
      seconds: found?.seconds ?? 0,
    })
  }

  const previous = weekSpeed(daily.slice(0, 7))
  const current = weekSpeed(daily.slice(7))
  let wpmTrend: WpmTrend | null = null
  if (previous !== null && current !== null) {
    const deltaPct = previous === 0 ? 0 : Math.round(((current - previous) / previous) * 100)
    wpmTrend = { current, previous, deltaPct, direction: Math.abs(deltaPct) < 2 ? 'flat' : deltaPct > 0 ? 'up' : 'down' }
  }

  // Today without a dictation does not break the streak: it may end yesterday.
  let streak = 0
  for (let back = 0; back < 3650; back++) {
    if (wordsByDay.has(dayKey(dayBefore(today, back)))) streak++
    else if (back > 0) break
  }

  const reached = MILESTONES.filter((m) => totalWords >= m)
  return {
    totalTranscriptions: history.length,
    totalWords,
    totalAudioSeconds,
    avgWordsPerMinute,
    byModel: sortedByCount(models).map(({ name, count, words, msSum, msCount }) => ({
      name,
      count,
      words,
      avgMs: msCount > 0 ? Math.round(msSum / msCount) : null,
    })),
    byProvider: sortedByCount(providers),
    daily,
    dailyMaxWords: Math.max(200, ...daily.map((d) => d.words)),
    wpmTrend,
    timeSavedMinutes: Math.max(0, totalWords / TYPING_WPM - totalAudioSeconds / 60),
    bestDayWords: Math.max(0, ...[...wordsByDay.values()].map((d) => d.words)),
    streak,
    milestone: reached.length > 0 ? reached[reached.length - 1] : null,
    nextMilestone: MILESTONES.find((m) => totalWords < m) ?? null,
  }
}

// 1234 → "1.2k"
export function formatCount(n: number): string {
  return n >= 1000 ? `${(n / 1000).toFixed(1)}k` : String(Math.round(n))
}

// 10000 → "10k", 1000000 → "1M"
export function formatMilestone(n: number): string {
  return n >= 1_000_000 ? `${n / 1_000_000}M` : `${n / 1000}k`
}

export function formatSpeakingTime(seconds: number): string {
  if (seconds < 60) return `${Math.round(seconds)}s`
  if (seconds < 3600) return `${Math.round(seconds / 60)}m`
  return `${Math.floor(seconds / 3600)}h ${Math.round((seconds % 3600) / 60)}m`
}

export function formatTimeSaved(minutes: number): string {
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h ${Math.round(minutes % 60)}m`
  return `${Math.round(minutes)}m`
}

// A model's mean transcription time: seconds with two decimals from 1000 ms up.
export function formatMs(ms: number): string {
  return ms >= 1000 ? `${(ms / 1000).toFixed(2)}s` : `${ms}ms`
}

// Points of a 14-value sparkline in its 100 x 24 box.
export function sparklinePoints(values: number[]): Array<[number, number]> {
  const max = Math.max(1, ...values)
  const last = Math.max(1, values.length - 1)
  return values.map((v, i) => [(i / last) * 100, 24 - 1.5 - (v / max) * 21])
}

export function barHeight(value: number, scale: number): number {
  return value > 0 ? Math.max(4, Math.round((value / scale) * 56)) : 3
}
