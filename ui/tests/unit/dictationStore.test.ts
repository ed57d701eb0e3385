import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// A local storage that counts writes, so unchanged writes can be seen to be skipped.
class CountingStorage {
  data = new Map<string, string>()
  writes = 0
  getItem(k: string) {
    return this.data.has(k) ? this.data.get(k)! : null
  }
  setItem(k: string, v: string) {
    this.writes++
    this.data.set(k, String(v))
  }
  removeItem(k: string) {
    this.data.delete(k)
  }
  clear() {
    this.data.clear()
  }
}

let storage: CountingStorage

async function loadStore(stored?: unknown) {
  storage = new CountingStorage()
  if (stored !== undefined) storage.data.set('sayloom-history', typeof stored === 'string' ? stored : JSON.stringify(stored))
  vi.stubGlobal('window', { localStorage: storage })
  vi.stubGlobal('localStorage', storage)
  vi.resetModules()
  const mod = await import('../../main/stores/dictationStore')
  return mod.useDictation
}

function stored() {
  return JSON.parse(storage.getItem('sayloom-history') ?? 'null')
}

const result = (text: string, words = text.split(' ').filter(Boolean).length) => ({
  text,
  word_count: words,
  duration_ms: 10,
  audio_duration_s: 1,
  model: 'base.en',
})

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date('2026-03-01T12:00:00Z'))
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('DictationStore history', () => {
  it('keeps at most 500 entries, dropping the oldest', async () => {
    const store = await loadStore()
    for (let i = 0; i < 501; i++) store.getState().setLastResult(result(`entry ${i}`))
    const { transcriptHistory, lastResult } = store.getState()
    expect(transcriptHistory).toHaveLength(500)
    expect(transcriptHistory[0].text).toBe('entry 500')
    expect(transcriptHistory[499].text).toBe('entry 1')
    expect(lastResult?.text).toBe('entry 500')
    expect(stored().state.transcriptHistory).toHaveLength(500)
    expect(stored().version).toBe(0)
  })

  it('cuts an over-long stored list and writes the cut list back', async () => {
    const list = Array.from({ length: 520 }, (_, i) => ({ ...result(`old ${i}`), timestamp: 1000 - i }))
    const store = await loadStore({ state: { transcriptHistory: list, lastResult: list[0] }, version: 0 })
    expect(store.getState().transcriptHistory).toHaveLength(500)
    expect(stored().state.transcriptHistory).toHaveLength(500)
    expect(stored().state.transcriptHistory[499].text).toBe('old 499')
  })

  it('back-fills missing timestamps a minute apart, newest at load time, and stores them', async () => {
    const now = Date.now()
    const list = [result('newest'), { ...result('kept'), timestamp: 42 }, result('oldest')]
    const store = await loadStore({ state: { transcriptHistory: list, lastResult: null }, version: 0 })
    expect(store.getState().transcriptHistory.map((e) => e.timestamp)).toEqual([now, 42, now - 120_000])
    expect(stored().state.transcriptHistory.map((e: { timestamp: number }) => e.timestamp)).toEqual([now, 42, now - 120_000])
  })

  it('does not rewrite storage when the history has not changed', async () => {
    const list = [{ ...result('one'), timestamp: 5 }]
    const store = await loadStore({ state: { transcriptHistory: list, lastResult: list[0] }, version: 0 })
    expect(storage.writes).toBe(0)
    // Nor serialise it again after the first change since loading: a recording's level and
    // duration updates come many times a second.
    store.getState().setAudioLevel(0)
    const stringify = vi.spyOn(JSON, 'stringify')
    for (let i = 0; i < 20; i++) store.getState().setAudioLevel(i / 20)
    store.getState().setStatus('recording')
    store.getState().setDuration(1.5)
    expect(stringify).not.toHaveBeenCalled()
    stringify.mockRestore()
    expect(storage.writes).toBe(0)
    store.getState().setLastResult(result('two words'))
    expect(storage.writes).toBe(1)
    store.getState().setAudioLevel(0.3)
    expect(storage.writes).toBe(1)
  })

  it.each([
    ['unreadable text', '{not json'],
    ['another version', { state: { transcriptHistory: [{ ...result('x'), timestamp: 1 }], lastResult: null }, version: 3 }],
  ])('starts empty from %s and replaces it at the next change', async (_, bad) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const store = await loadStore(bad)
    expect(store.getState().transcriptHistory).toEqual([])
    store.getState().setStatus('idle')
    expect(stored()).toEqual({ state: { transcriptHistory: [], lastResult: null }, version: 0 })
    errors.mockRestore()
  })

  it('adds no entry for a result without words or text, yet reports done', async () => {
    const store = await loadStore()
    store.getState().setLastResult(result('first'))
    store.getState().setLastResult({ ...result('   ', 0), processed_text: null })
    expect(store.getState().transcriptHistory).toHaveLength(1)
    expect(store.getState().lastResult?.text).toBe('first')
    expect(store.getState().status).toBe('done')
  })

  it('deletes entries and clears the history', async () => {
    const store = await loadStore()
    for (const t of ['a', 'b', 'c', 'd']) store.getState().setLastResult(result(t))
    // Newest first: d c b a.
    store.getState().deleteHistoryEntry(2)
    expect(store.getState().transcriptHistory.map((e) => e.text)).toEqual(['d', 'c', 'a'])
    expect(store.getState().lastResult?.text).toBe('d')
    store.getState().deleteHistoryEntry(0)
    expect(store.getState().transcriptHistory.map((e) => e.text)).toEqual(['c', 'a'])
    expect(store.getState().lastResult?.text).toBe('c')
    expect(stored().state.lastResult.text).toBe('c')
    store.getState().clearHistory()
    expect(store.getState().transcriptHistory).toEqual([])
    expect(store.getState().lastResult).toBeNull()
    expect(stored()).toEqual({ state: { transcriptHistory: [], lastResult: null }, version: 0 })
  })

  it('deleting the only entry leaves no last result', async () => {
    const store = await loadStore()
    store.getState().setLastResult(result('only'))
    store.getState().deleteHistoryEntry(0)
    expect(store.getState().lastResult).toBeNull()
  })

  it.each([
    ['silence', { kind: 'silence', audioSeconds: 2 }, 3, null],
    ['silence kept by an empty result', { kind: 'silence', audioSeconds: 2 }, 0, 'silence'],
    ['elevated target kept', { kind: 'elevated_target', targetTitle: 'Admin' }, 3, 'elevated_target'],
    ['no input device kept', { kind: 'no_input_device', selectedDevice: null }, 3, 'no_input_device'],
  ] as const)('a result and the diagnostic: %s', async (_, diag, words, remaining) => {
    const store = await loadStore()
    store.getState().setDiagnostic(diag)
    store.getState().setLastResult({ ...result(words ? 'one two three' : ''), word_count: words })
    expect(store.getState().diagnostic?.kind ?? null).toBe(remaining)
  })

  it('stamps each new entry with the current time', async () => {
    const store = await loadStore()
    store.getState().setLastResult({ ...result('x'), timestamp: 7 })
    expect(store.getState().lastResult?.timestamp).toBe(Date.now())
  })
})
