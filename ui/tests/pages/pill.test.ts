import { describe, expect, it } from 'vitest'
import { pageSuite, screenshot, type Answer, type MockPage, type openPage } from './harness'

const openPageOfSuite = pageSuite()

async function pill(answers: Record<string, Answer> = {}, opts: Parameters<typeof openPage>[4] = {}) {
  const p = await openPageOfSuite('/pill.html', {
    get_sound_cues: { value: false },
    get_hide_pill_when_idle: { value: false },
    get_pill_idle_style: { value: 'wordmark' },
    ...answers,
  }, { viewport: { width: 300, height: 80 }, ...opts })
  await p.page.locator('[data-testid=pill-capsule]').waitFor()
  return p
}

type Rect = [x: number, y: number, w: number, h: number]

// Waits until the last reported rectangle has settled on the expected one.
async function settledRect(p: MockPage, expected: Rect) {
  let last: Rect | null = null
  for (let i = 0; i < 150; i++) {
    const calls = await p.calls('set_pill_hit_rect')
    const a = calls.at(-1)?.args as { x: number; y: number; w: number; h: number } | undefined
    if (a) last = [a.x, a.y, a.w, a.h]
    if (last && last.every((v, k) => Math.abs(v - expected[k]) < 0.5)) return last
    await new Promise((r) => setTimeout(r, 20))
  }
  return last
}

async function state(p: MockPage) {
  return p.page.locator('[data-testid=pill-capsule]').getAttribute('data-state')
}

const LIVE = { committed: 'hello there', tail: 'wor', tail_glued: false }

// Each row: the events, then what the capsule shows and where the shell is told it is.
const TABLE: Array<{
  name: string
  idleStyle?: string
  events: Array<[string, unknown?]>
  state: string
  rect: Rect
  label?: string
  live?: string
}> = [
  { name: 'idle-wordmark', events: [], state: 'idle', rect: [80, 8, 140, 32] },
  { name: 'idle-orb', idleStyle: 'orb', events: [], state: 'idle', rect: [128, 8, 44, 32] },
  { name: 'recording', events: [['recording-started'], ['audio-level', 0.05]], state: 'recording', rect: [94, 8, 112, 32] },
  {
    name: 'recording-live',
    events: [['recording-started'], ['live-partial', LIVE]],
    state: 'recording',
    rect: [30, 8, 240, 32],
    live: 'hello there wor',
  },
  { name: 'transcribing', events: [['recording-started'], ['recording-stopped']], state: 'transcribing', rect: [128, 8, 44, 32] },
  { name: 'processing', events: [['transcribing'], ['processing-started']], state: 'processing', rect: [128, 8, 44, 32] },
  { name: 'done', events: [['transcribing'], ['transcription-complete']], state: 'done', rect: [128, 8, 44, 32] },
  { name: 'transcription-complete-while-recording', events: [['recording-started'], ['transcription-complete']], state: 'recording', rect: [94, 8, 112, 32] },
  { name: 'aborted', events: [['recording-started'], ['pipeline-aborted']], state: 'idle', rect: [80, 8, 140, 32] },
  { name: 'processing-error', events: [['processing-started'], ['processing-error', 'boom']], state: 'idle', rect: [80, 8, 140, 32] },
  { name: 'error-pipeline', events: [['recording-started'], ['pipeline-error', 'a long backend text']], state: 'error', rect: [30, 8, 240, 32], label: 'Dictation failed' },
  { name: 'error-mic', events: [['recording-error', 'device gone']], state: 'error', rect: [30, 8, 240, 32], label: 'Mic error' },
  { name: 'error-paste-gone', events: [['paste-target-gone']], state: 'error', rect: [30, 8, 240, 32], label: 'Window closed — Ctrl+V to paste' },
  { name: 'error-elevated', events: [['paste-elevation-blocked', { target_title: 'Admin' }]], state: 'error', rect: [30, 8, 240, 32], label: 'Admin app — Ctrl+V to paste' },
  { name: 'error-cleared-by-recording', events: [['pipeline-error', 'x'], ['recording-started']], state: 'recording', rect: [94, 8, 112, 32] },
]

describe('pill page', () => {
  it.each(TABLE)('$name', async (row) => {
    const p = await pill({ get_pill_idle_style: { value: row.idleStyle ?? 'wordmark' } })
    for (const [name, payload] of row.events) await p.emit(name, payload ?? null)
    expect(await state(p)).toBe(row.state)
    const last = await settledRect(p, row.rect)
    expect(last?.map((v) => Math.round(v))).toEqual(row.rect)
    if (row.label) {
      const label = p.page.getByTestId('pill-error-label')
      await expect.poll(() => label.textContent()).toBe(row.label)
      // Read whole: the text fits its box once the capsule has its full width.
      await expect.poll(() => label.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true)
    }
    else expect(await p.page.getByTestId('pill-error').count()).toBe(0)
    if (row.live) await expect.poll(() => p.page.getByTestId('pill-live').textContent()).toBe(row.live)
    // At most one report per animation frame, across the whole run of the row.
    const frames = (await p.calls('set_pill_hit_rect')).map((c) => c.frame)
    expect(new Set(frames).size).toBe(frames.length)
    await p.page.waitForTimeout(150)
    await screenshot(p.page, `pill-${row.name}`)
  })

  it('follows the capsule frame by frame while its width animates', async () => {
    const p = await pill()
    await settledRect(p, [80, 8, 140, 32])
    const before = (await p.calls('set_pill_hit_rect')).length
    await p.emit('pipeline-error', 'x')
    const last = await settledRect(p, [30, 8, 240, 32])
    expect(last?.map(Math.round)).toEqual([30, 8, 240, 32])
    const during = (await p.calls('set_pill_hit_rect')).slice(before).map((c) => (c.args as { w: number }).w)
    // Several intermediate widths, growing towards the final one.
    expect(during.length).toBeGreaterThan(3)
    expect(during.some((w) => w > 141 && w < 239)).toBe(true)
  })

  it('animates on its own frame loop, never through the Web Animations API', async () => {
    const p = await pill()
    await p.emit('recording-started')
    // Frame by frame through the recording face's fades and the orb's spring.
    const seen = await p.page.evaluate(async () => {
      let animations = 0
      const opacities = new Set<string>()
      const end = performance.now() + 700
      while (performance.now() < end) {
        animations = Math.max(animations, document.getAnimations().length)
        const elapsed = document.querySelector('[data-testid=pill-elapsed]')
        if (elapsed) opacities.add(getComputedStyle(elapsed).opacity)
        await new Promise(requestAnimationFrame)
      }
      return { animations, opacities: opacities.size, api: typeof Element.prototype.animate }
    })
    expect(seen).toEqual({ animations: 0, opacities: expect.any(Number), api: 'undefined' })
    // The elapsed time did fade in: several opacities on the way to 1.
    expect(seen.opacities).toBeGreaterThan(2)
  })

  it('returns from done to idle 600 ms after the last flash', async () => {
    const p = await pill({}, { fakeClock: true })
    await p.emit('transcribing')
    await p.emit('transcription-complete')
    expect(await state(p)).toBe('done')
    await p.page.clock.runFor(599)
    expect(await state(p)).toBe('done')
    await p.page.clock.runFor(2)
    expect(await state(p)).toBe('idle')

    // A second flash within the first one's time restarts the 600 ms.
    await p.emit('processing-complete')
    await p.page.clock.runFor(400)
    await p.emit('processing-complete')
    await p.page.clock.runFor(400)
    expect(await state(p)).toBe('done')
    await p.page.clock.runFor(201)
    expect(await state(p)).toBe('idle')
  })

  it('counts the recording time, three-digit minutes included', async () => {
    const p = await pill({}, { fakeClock: true })
    await p.emit('recording-started')
    await p.page.clock.fastForward(65_000)
    await p.page.clock.runFor(250)
    await expect.poll(() => p.page.getByTestId('pill-elapsed').textContent()).toBe('01:05')
    await p.page.clock.fastForward(100 * 60_000 - 65_000)
    await p.page.clock.runFor(250)
    await expect.poll(() => p.page.getByTestId('pill-elapsed').textContent()).toBe('100:00')
  })

  it('shows and hides its window with the hide-while-idle setting', async () => {
    const p = await pill({ get_hide_pill_when_idle: { value: true } })
    const visible = async () => (await p.calls('set_pill_visible')).map((c) => c.args.visible)
    await expect.poll(visible).toEqual([false])
    await p.emit('recording-started')
    await p.emit('pipeline-aborted')
    await p.emit('recording-error', 'x')
    await expect.poll(visible).toEqual([false, true, false, true])
    // Dismissing the notice hides the pill again and does not open the main window.
    await p.page.getByRole('button', { name: 'Dismiss' }).click()
    await expect.poll(visible).toEqual([false, true, false, true, false])
    expect(await p.calls('show_main_view')).toEqual([])
  })

  it('keeps asking to be shown when the hide setting cannot be read', async () => {
    const p = await pill({ get_hide_pill_when_idle: { error: 'settings unavailable' } })
    await expect.poll(async () => (await p.calls('set_pill_visible')).map((c) => c.args.visible)).toEqual([true])
  })

  it('makes no visibility call before the hide setting is known', async () => {
    const p = await pill({ get_hide_pill_when_idle: { deferred: true } })
    await p.emit('recording-started')
    await p.page.waitForTimeout(100)
    expect(await p.calls('set_pill_visible')).toEqual([])
    await p.release('get_hide_pill_when_idle', { value: true })
    await expect.poll(async () => (await p.calls('set_pill_visible')).map((c) => c.args.visible)).toEqual([true])
  })

  it('opens the record view from the notice, the menu on a right click, and drags on a primary press', async () => {
    const p = await pill()
    await p.emit('pipeline-error', 'x')
    await p.page.getByTestId('pill-error-label').click()
    await expect.poll(async () => (await p.calls('show_main_view')).map((c) => c.args)).toEqual([{ view: 'record' }])
    expect(await state(p)).toBe('error')
    const capsule = p.page.getByTestId('pill-capsule')
    const drags = async () => (await p.calls('window.start_dragging')).length
    const dragsBefore = await drags()
    await capsule.click({ button: 'right' })
    await expect.poll(async () => (await p.calls('pill_context_menu')).length).toBe(1)
    expect(await drags()).toBe(dragsBefore)
    // A click alone never starts a window move; pressing and moving a few pixels does.
    await capsule.click()
    expect(await drags()).toBe(dragsBefore)
    const box = (await capsule.boundingBox())!
    await p.page.mouse.move(box.x + 20, box.y + 16)
    await p.page.mouse.down()
    await p.page.mouse.move(box.x + 22, box.y + 16)
    expect(await drags()).toBe(dragsBefore)
    await p.page.mouse.move(box.x + 30, box.y + 18)
    await expect.poll(drags).toBe(dragsBefore + 1)
    await p.page.mouse.move(box.x + 50, box.y + 18)
    await p.page.mouse.up()
    expect(await drags()).toBe(dragsBefore + 1)
  })

  it('creates an audio context only once cues are on, and reuses it', async () => {
    const p = await pill()
    await p.emit('recording-started')
    await p.emit('recording-stopped')
    await p.page.waitForTimeout(100)
    expect(await p.audioContexts()).toBe(0)
    await p.emit('sound-cues-changed', true)
    await p.emit('recording-started')
    await p.emit('pipeline-complete', { text: 'x' })
    await p.page.waitForTimeout(100)
    expect(await p.audioContexts()).toBe(1)
  })

  it('ignores an unknown idle style', async () => {
    const p = await pill({ get_pill_idle_style: { value: 'orb' } })
    await p.emit('pill-idle-style-changed', 'sparkles')
    await p.page.waitForTimeout(300)
    expect((await settledRect(p, [128, 8, 44, 32]))?.map(Math.round)).toEqual([128, 8, 44, 32])
    await p.emit('pill-idle-style-changed', 'wordmark')
    expect((await settledRect(p, [80, 8, 140, 32]))?.map(Math.round)).toEqual([80, 8, 140, 32])
  })

  it('shows the classic layout for the stored variant', async () => {
    const p = await pill({}, { storage: { sl_pill_variant: 'v1' } })
    expect((await settledRect(p, [93, 8, 114, 26]))?.map(Math.round)).toEqual([93, 8, 114, 26])
    await p.emit('recording-started')
    expect((await settledRect(p, [66, 8, 168, 26]))?.map(Math.round)).toEqual([66, 8, 168, 26])
    await p.emit('recording-stopped')
    await expect.poll(() => p.page.getByText('Transcribing…').count()).toBe(1)
    await screenshot(p.page, 'pill-classic-transcribing')
    expect(await p.calls('get_sound_cues')).toEqual([])
    expect(await p.calls('set_pill_visible')).toEqual([])
  })
})
