import { describe, expect, it } from 'vitest'
import { pageSuite, type MockPage } from './harness'
import { appReady, BACKEND } from './mainApp'

// What a page keeps alive: bridge handlers, pending timeouts, running intervals, requested
// animation frames and elements. Counted by wrapping the page's own timer functions from before
// its first script runs.
function countLifetimes() {
  const w = window as unknown as Record<string, unknown>
  const live = { timeouts: new Set<number>(), intervals: new Set<number>(), frames: new Set<number>() }
  w.__live = live
  const { setTimeout: st, clearTimeout: ct, setInterval: si, clearInterval: ci } = window
  const { requestAnimationFrame: raf, cancelAnimationFrame: caf } = window
  w.setTimeout = (fn: TimerHandler, ms?: number, ...rest: unknown[]) => {
    const id: number = st(
      (...a: unknown[]) => {
        live.timeouts.delete(id)
        if (typeof fn === 'function') fn(...a)
      },
      ms,
      ...rest,
    )
    live.timeouts.add(id)
    return id
  }
  w.clearTimeout = (id?: number) => {
    if (id !== undefined) live.timeouts.delete(id)
    ct(id)
  }
  w.setInterval = (fn: TimerHandler, ms?: number, ...rest: unknown[]) => {
    const id = si(fn, ms, ...rest)
    live.intervals.add(id)
    return id
  }
  w.clearInterval = (id?: number) => {
    if (id !== undefined) live.intervals.delete(id)
    ci(id)
  }
  w.requestAnimationFrame = (fn: FrameRequestCallback) => {
    const id = raf((t) => {
      live.frames.delete(id)
      fn(t)
    })
    live.frames.add(id)
    return id
  }
  w.cancelAnimationFrame = (id: number) => {
    live.frames.delete(id)
    caf(id)
  }
}

interface Counts {
  listeners: number
  timeouts: number
  intervals: number
  frames: number
  elements: number
}

function counts(p: MockPage): Promise<Counts> {
  return p.page.evaluate(() => {
    const w = window as unknown as {
      __live: { timeouts: Set<number>; intervals: Set<number>; frames: Set<number> }
      __mock: { liveListeners(): number }
    }
    return {
      listeners: w.__mock.liveListeners(),
      timeouts: w.__live.timeouts.size,
      intervals: w.__live.intervals.size,
      frames: w.__live.frames.size,
      elements: document.getElementsByTagName('*').length,
    }
  })
}

const RESULT = { text: 'hello world', processed_text: null, word_count: 2, duration_ms: 140, audio_duration_s: 1.2, model: 'base.en', provider: 'none' }

// The events of dictations as the backend sends them: one that lands, one that ends in an error
// with a diagnostic, one with post-processing, and one aborted.
const CYCLES: Array<Array<[string, unknown?]>> = [
  [
    ['recording-started'],
    ...Array.from({ length: 8 }, (_, i): [string, unknown] => ['audio-level', 0.01 + 0.005 * i]),
    ['recording-stopped'],
    ['transcribing'],
    ['transcription-complete', 'hello world'],
    ['pipeline-complete', RESULT],
    ['pipeline-timing', { whisper_ms: 120, total_ms: 160 }],
  ],
  [
    ['recording-started'],
    ['audio-level', 0.02],
    ['recording-stopped'],
    ['transcribing'],
    ['pipeline-error', 'Transcription failed'],
    ['dictation-empty-result', { kind: 'silence', audio_seconds: 1.2 }],
  ],
  [
    ['recording-started'],
    ['audio-level', 0.03],
    ['recording-stopped'],
    ['transcribing'],
    ['processing-started'],
    ['processing-complete'],
    ['pipeline-complete', { ...RESULT, processed_text: 'Hello, world.', post_processing_ms: 90 }],
    ['pipeline-timing', { whisper_ms: 120, total_ms: 260 }],
  ],
  [['recording-started'], ['audio-level', 0.02], ['pipeline-aborted']],
]

// Events go out as the backend sends them, a few milliseconds apart, also those a page does not
// listen to.
async function dictate(p: MockPage, times: number) {
  for (let k = 0; k < times; k++)
    for (const cycle of CYCLES)
      await p.page.evaluate(async (events) => {
        const mock = (window as unknown as { __mock: { emit(n: string, p: unknown): void } }).__mock
        for (const [name, payload] of events) {
          mock.emit(name, payload ?? null)
          await new Promise((r) => setTimeout(r, 10))
        }
      }, cycle)
}

// What the page holds beyond the reference, per kind (0 where it holds no more).
async function excess(p: MockPage, reference: Counts): Promise<Counts> {
  const now = await counts(p)
  const out = { ...now }
  for (const k of Object.keys(now) as Array<keyof Counts>) out[k] = Math.max(0, now[k] - reference[k])
  return out
}

const NONE: Counts = { listeners: 0, timeouts: 0, intervals: 0, frames: 0, elements: 0 }

// After the first round the page holds some set of things; many more rounds of the same
// dictations must end, once the page is at rest, with no more than that.
async function expectNothingKeptPerDictation(p: MockPage, atRest: () => Promise<unknown>) {
  await dictate(p, 1)
  await atRest()
  await expect.poll(async () => (await counts(p)).frames, { timeout: 10000 }).toBeLessThanOrEqual(2)
  const first = await counts(p)
  await dictate(p, 6)
  await atRest()
  await expect.poll(() => excess(p, first), { timeout: 15000 }).toEqual(NONE)
}

const openPageOfSuite = pageSuite()

async function withCounters(p: MockPage) {
  await p.page.addInitScript(countLifetimes)
  await p.page.reload()
  return p
}

describe('what the pages keep per dictation', () => {
  it('the pill page ends many dictations with the handlers, timers, frames and elements of one', async () => {
    const p = await withCounters(
      await openPageOfSuite(
        '/pill.html',
        { get_sound_cues: { value: false }, get_hide_pill_when_idle: { value: false }, get_pill_idle_style: { value: 'wordmark' } },
        { viewport: { width: 300, height: 80 } },
      ),
    )
    const capsule = p.page.getByTestId('pill-capsule')
    await capsule.waitFor()
    await expect.poll(() => p.page.evaluate(() => (window as never as { __mock: { listening(n: string): boolean } }).__mock.listening('recording-started'))).toBe(true)
    await expectNothingKeptPerDictation(p, () => expect.poll(() => capsule.getAttribute('data-state'), { timeout: 5000 }).toBe('idle'))
  }, 120000)

  it.each(['record', 'dictionary'])('the main page in the %s view ends many dictations with what one left', async (view) => {
    const p = await withCounters(await openPageOfSuite('/index.html', BACKEND, { storage: { 'sayloom-onboarding-complete': 'true' } }))
    await appReady(p)
    if (view !== 'record') {
      await p.page.getByTestId(`sidebar-${view}`).click()
      await p.page.getByTestId(`view-${view}`).waitFor()
    }
    await expectNothingKeptPerDictation(p, async () => {
      if (view !== 'record')
        await expect.poll(() => p.page.getByTestId('status-strip-host').getAttribute('data-status'), { timeout: 5000 }).toBe('idle')
      await expect.poll(() => p.page.getByTestId('error-toast-host').getAttribute('data-open'), { timeout: 8000 }).toBe('false')
    })
  }, 120000)
})
