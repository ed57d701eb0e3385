import type { HistoryEntry } from '../types'

// Figures of one dictation shared by the history and the statistics.

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0)

// Voiced seconds when the backend measured them, else the whole recording.
export function speechSeconds(e: HistoryEntry): number {
  const voiced = num(e.voiced_duration_s)
  return voiced > 0 ? voiced : num(e.audio_duration_s)
}

export function wordsOf(e: HistoryEntry): number {
  return num(e.word_count)
}

// Unrounded words per minute of speech, 0 without speech seconds.
export function rawSpeed(e: HistoryEntry): number {
  const s = speechSeconds(e)
  return s > 0 ? wordsOf(e) / (s / 60) : 0
}

// A long recording at a crawl: mostly silence, so its speed says nothing about the speaker.
export function isSpeedOutlier(e: HistoryEntry): boolean {
  const speed = rawSpeed(e)
  return num(e.audio_duration_s) > 15 && speed > 0 && speed < 30
}

// Words per minute over a set of entries that count for an average.
export function averageSpeed(entries: HistoryEntry[]): number {
  let words = 0
  let seconds = 0
  for (const e of entries) {
    words += wordsOf(e)
    seconds += speechSeconds(e)
  }
  return seconds > 0 ? words / (seconds / 60) : 0
}

// Entries that say something about the speaker's speed: speech, two words or more, no outlier.
export function countsForSpeed(e: HistoryEntry): boolean {
  return speechSeconds(e) > 0 && wordsOf(e) >= 2 && !isSpeedOutlier(e)
}
