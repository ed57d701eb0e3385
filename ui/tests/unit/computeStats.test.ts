import { describe, expect, it } from 'vitest'
import {
  barHeight,
  computeStats,
  formatCount,
  formatMilestone,
  formatMs,
  formatSpeakingTime,
  formatTimeSaved,
  sparklinePoints,
} from '../../main/views/statistics/computeStats'
import type { HistoryEntry } from '../../main/types'

// Noon local time, so that whole days back stay on their calendar day.
const NOW = new Date(2026, 5, 15, 12, 0, 0).getTime()
const daysAgo = (n: number, hour = 12) => new Date(2026, 5, 15 - n, hour, 0, 0).getTime()
const entry = (over: Partial<HistoryEntry>): HistoryEntry => ({ text: 'x', word_count: 10, audio_duration_s: 6, timestamp: NOW, ...over })
const stats = (history: HistoryEntry[]) => computeStats(history, NOW, (d) => `${d.getMonth() + 1}/${d.getDate()}`)

describe('computeStats', () => {
  it('an empty history', () => {
    const s = stats([])
    expect(s).toMatchObject({
      totalTranscriptions: 0,
      totalWords: 0,
      totalAudioSeconds: 0,
      avgWordsPerMinute: 0,
      byModel: [],
      byProvider: [],
      dailyMaxWords: 200,
      wpmTrend: null,
      timeSavedMinutes: 0,
      bestDayWords: 0,
      streak: 0,
      milestone: null,
      nextMilestone: 1000,
    })
    expect(s.daily).toHaveLength(14)
    expect(s.daily.every((d) => d.count === 0 && d.words === 0 && d.seconds === 0)).toBe(true)
  })

  it.each([
    ['only today', [0], 1],
    ['today and yesterday', [0, 1], 2],
    ['yesterday and the day before, none today', [1, 2], 2],
    ['a gap of one day ends it', [0, 1, 3, 4], 2],
    ['a gap right after today', [0, 2, 3], 1],
    ['nothing for two days', [2, 3], 0],
    ['two entries on one day count once', [0, 0, 1], 2],
    ['a long run', Array.from({ length: 40 }, (_, i) => i), 40],
  ])('streak: %s', (_, days, streak) => {
    expect(stats(days.map((d) => entry({ timestamp: daysAgo(d) }))).streak).toBe(streak)
  })

  it.each([
    [999, null, 1000],
    [1000, 1000, 10_000],
    [10_000, 10_000, 50_000],
    [499_999, 100_000, 500_000],
    [1_000_000, 1_000_000, null],
    [2_500_000, 1_000_000, null],
  ])('milestones at %i words', (words, milestone, next) => {
    const s = stats([entry({ word_count: words, audio_duration_s: 100_000 })])
    expect([s.milestone, s.nextMilestone]).toEqual([milestone, next])
  })

  it('100 words in 30 s save 2 minutes; a slow typist never saves less than nothing', () => {
    expect(stats([entry({ word_count: 100, audio_duration_s: 30 })]).timeSavedMinutes).toBeCloseTo(2, 9)
    expect(stats([entry({ word_count: 1, audio_duration_s: 120 })]).timeSavedMinutes).toBe(0)
  })

  const week = (daysBack: number[], words: number, seconds: number) =>
    daysBack.map((d) => entry({ timestamp: daysAgo(d), word_count: words, audio_duration_s: seconds }))

  it.each([
    ['faster this week', [...week([8], 100, 60), ...week([1], 120, 60)], { current: 120, previous: 100, deltaPct: 20, direction: 'up' }],
    ['slower this week', [...week([13], 100, 60), ...week([0], 80, 60)], { current: 80, previous: 100, deltaPct: -20, direction: 'down' }],
    ['a change of 1 % is flat', [...week([7], 100, 60), ...week([6], 101, 60)], { current: 101, previous: 100, deltaPct: 1, direction: 'flat' }],
    ['a change of 2 % is not', [...week([7], 100, 60), ...week([6], 102, 60)], { current: 102, previous: 100, deltaPct: 2, direction: 'up' }],
    ['no words last week', [...week([9], 0, 60), ...week([2], 60, 60)], { current: 60, previous: 0, deltaPct: 0, direction: 'flat' }],
    ['under 5 s last week', [...week([9], 10, 4.9), ...week([2], 60, 60)], null],
    ['under 5 s this week', [...week([9], 60, 60), ...week([2], 1, 4)], null],
    ['nothing before the 14 days counts', [...week([14], 60, 60), ...week([2], 60, 60)], null],
  ])('trend: %s', (_, history, trend) => {
    expect(stats(history).wpmTrend).toEqual(trend)
  })

  it('the 14 days, oldest first, with their labels and figures', () => {
    const s = stats([
      entry({ timestamp: daysAgo(0, 9), word_count: 5, audio_duration_s: 4, voiced_duration_s: 3 }),
      entry({ timestamp: daysAgo(0, 23), word_count: 7, audio_duration_s: 5 }),
      entry({ timestamp: daysAgo(13, 0), word_count: 300, audio_duration_s: 60 }),
      entry({ timestamp: daysAgo(14, 23), word_count: 999, audio_duration_s: 60 }),
    ])
    expect(s.daily.map((d) => d.date)[0]).toBe('2026-06-02')
    expect(s.daily[13]).toEqual({ date: '2026-06-15', label: '6/15', shortLabel: 'Today', count: 2, words: 12, seconds: 8 })
    expect(s.daily[12].shortLabel).toBe('Yday')
    // 15 June 2026 is a Monday.
    expect(s.daily.slice(0, 12).map((d) => d.shortLabel)).toEqual(['Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'])
    expect(s.daily[0].words).toBe(300)
    expect(s.dailyMaxWords).toBe(300)
    expect(s.bestDayWords).toBe(999)
    expect(s.totalWords).toBe(1311)
    expect(s.totalAudioSeconds).toBe(129)
  })

  it('speed, models and providers', () => {
    const s = stats([
      entry({ model: 'base.en', word_count: 20, audio_duration_s: 10, duration_ms: 400, provider: 'openai' }),
      entry({ model: 'base.en', word_count: 10, audio_duration_s: 10, voiced_duration_s: 5, duration_ms: 800, provider: 'none' }),
      // A speed outlier and an over-long transcription still count as entries of their model.
      entry({ model: 'base.en', word_count: 5, audio_duration_s: 20, duration_ms: 100 }),
      entry({ model: 'base.en', word_count: 10, audio_duration_s: 5, duration_ms: 60_001 }),
      entry({ model: 'small', word_count: 1, audio_duration_s: 1, duration_ms: 0, provider: 'sayloom' }),
      entry({ word_count: 3, audio_duration_s: 0, duration_ms: 50, provider: 'openai' }),
    ])
    // (20 + 10 + 10) words over (10 + 5 + 5) s; the outlier, the one-word and the speechless entry left out.
    expect(s.avgWordsPerMinute).toBe(120)
    expect(s.byModel).toEqual([
      { name: 'base.en', count: 4, words: 45, avgMs: 600 },
      { name: 'small', count: 1, words: 1, avgMs: null },
      { name: 'Unknown', count: 1, words: 3, avgMs: 50 },
    ])
    expect(s.byProvider).toEqual([
      { name: 'None (raw)', count: 3, words: 25 },
      { name: 'OpenAI', count: 2, words: 23 },
      { name: 'Sayloom Cloud', count: 1, words: 1 },
    ])
  })
})

describe('number forms', () => {
  it.each([
    [formatCount, 999, '999'],
    [formatCount, 1000, '1.0k'],
    [formatCount, 1234, '1.2k'],
    [formatMilestone, 1000, '1k'],
    [formatMilestone, 50_000, '50k'],
    [formatMilestone, 500_000, '500k'],
    [formatMilestone, 1_000_000, '1M'],
    [formatSpeakingTime, 59.4, '59s'],
    [formatSpeakingTime, 90, '2m'],
    [formatSpeakingTime, 3600, '1h 0m'],
    [formatSpeakingTime, 5430, '1h 31m'],
    [formatTimeSaved, 2, '2m'],
    [formatTimeSaved, 59.4, '59m'],
    [formatTimeSaved, 125, '2h 5m'],
    [formatMs, 999, '999ms'],
    [formatMs, 1234, '1.23s'],
  ] as Array<[(n: number) => string, number, string]>)('%o of %d is %j', (format, n, text) => {
    expect(format(n)).toBe(text)
  })

  it('sparkline points and bar heights', () => {
    const pts = sparklinePoints([0, 5, 10, ...Array(11).fill(0)])
    expect(pts[0]).toEqual([0, 22.5])
    expect(pts[2]).toEqual([(2 / 13) * 100, 1.5])
    expect(pts[13][0]).toBe(100)
    expect(sparklinePoints(Array(14).fill(0)).every(([, y]) => y === 22.5)).toBe(true)
    expect([barHeight(0, 200), barHeight(1, 200), barHeight(100, 200), barHeight(200, 200)]).toEqual([3, 4, 28, 56])
  })
})
