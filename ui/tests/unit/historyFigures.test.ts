import { describe, expect, it } from 'vitest'
import { entryAge, entryWpm, matchesSearch, sevenDayAverage, speedChip } from '../../main/views/history/historyFigures'
import type { HistoryEntry } from '../../main/types'

const NOW = Date.UTC(2026, 5, 15, 12, 0, 0)
const MIN = 60_000
const HOUR = 60 * MIN
const DAY = 24 * HOUR

const entry = (over: Partial<HistoryEntry>): HistoryEntry => ({ text: 'x', word_count: 0, timestamp: NOW, ...over })

describe('entry ages', () => {
  const shortDate = (t: number) => `date:${new Date(t).toISOString().slice(0, 10)}`
  it.each([
    [NOW - 59_000, 'just now'],
    [NOW, 'just now'],
    [NOW - MIN, '1m ago'],
    [NOW - 59 * MIN - 59_000, '59m ago'],
    [NOW - 61 * MIN, '1h ago'],
    [NOW - 23 * HOUR - 59 * MIN, '23h ago'],
    [NOW - DAY, '1d ago'],
    [NOW - 6 * DAY - 23 * HOUR, '6d ago'],
    [NOW - 7 * DAY, 'date:2026-06-08'],
    [undefined, null],
  ])('made at %s reads %j', (timestamp, text) => {
    expect(entryAge(timestamp, NOW, shortDate)).toBe(text)
  })
})

describe('speed of an entry', () => {
  it.each([
    [{ word_count: 30, audio_duration_s: 12 }, 150],
    [{ word_count: 30, audio_duration_s: 12, voiced_duration_s: 9 }, 200],
    [{ word_count: 30, audio_duration_s: 12, voiced_duration_s: 0 }, 150],
    [{ word_count: 5, audio_duration_s: 20 }, 15],
    [{ word_count: 1, audio_duration_s: 0.5 }, 120],
    [{ word_count: 7, audio_duration_s: 3 }, 140],
    [{ word_count: 0, audio_duration_s: 3 }, null],
    [{ word_count: 3, audio_duration_s: 0 }, null],
    [{ word_count: 3 }, null],
  ])('%j: %s WPM', (fields, wpm) => {
    expect(entryWpm(entry(fields))).toBe(wpm)
  })
})

describe('seven-day average', () => {
  it.each([
    ['an empty history', [], 0],
    ['one entry', [entry({ word_count: 20, audio_duration_s: 10 })], 120],
    ['words over summed seconds', [entry({ word_count: 20, audio_duration_s: 10 }), entry({ word_count: 10, audio_duration_s: 20 })], 60],
    ['voiced seconds first', [entry({ word_count: 20, audio_duration_s: 20, voiced_duration_s: 10 })], 120],
    ['an entry older than a week left out', [entry({ word_count: 20, audio_duration_s: 10 }), entry({ word_count: 100, audio_duration_s: 10, timestamp: NOW - 7 * DAY - 1 })], 120],
    ['an entry of exactly a week kept', [entry({ word_count: 10, audio_duration_s: 10, timestamp: NOW - 7 * DAY })], 60],
    ['an entry without a timestamp counts', [entry({ word_count: 20, audio_duration_s: 10, timestamp: undefined as unknown as number })], 120],
    ['a one-word entry left out', [entry({ word_count: 20, audio_duration_s: 10 }), entry({ word_count: 1, audio_duration_s: 10 })], 120],
    ['a slow long recording left out', [entry({ word_count: 20, audio_duration_s: 10 }), entry({ word_count: 5, audio_duration_s: 20 })], 120],
    ['a slow short recording kept', [entry({ word_count: 2, audio_duration_s: 10 })], 12],
    ['entries without speech left out', [entry({ word_count: 20, audio_duration_s: 10 }), entry({ word_count: 9 })], 120],
  ])('%s', (_, history, average) => {
    expect(sevenDayAverage(history, NOW)).toBeCloseTo(average, 9)
  })

  it.each([
    [null, 100, null],
    [120, 100, { text: '120 WPM', tooltip: '120 WPM · your 7-day avg is 100', fast: true }],
    [100, 100.4, { text: '100 WPM', tooltip: '100 WPM · your 7-day avg is 100', fast: false }],
    [101, 100.4, { text: '101 WPM', tooltip: '101 WPM · your 7-day avg is 100', fast: true }],
    [90, 0, { text: '90 WPM', tooltip: '90 words per minute', fast: false }],
  ])('speed %s against %s', (wpm, average, chip) => {
    expect(speedChip(wpm, average)).toEqual(chip)
  })
})

describe('history search', () => {
  const e = entry({ text: 'Say hello', processed_text: 'Say Hello there.' })
  it.each([
    ['', true],
    ['   ', true],
    ['HELLO', true],
    ['there', true],
    ['hello ', true],
    ['hello  ', false],
    ['goodbye', false],
  ])('%j: %s', (q, found) => {
    expect(matchesSearch(e, q)).toBe(found)
  })
  it('"hello " does not find "hello" at the end of a text', () => {
    expect(matchesSearch(entry({ text: 'I said hello' }), 'hello ')).toBe(false)
  })
})
