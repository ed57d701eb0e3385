import { describe, expect, it } from 'vitest'
import { screenshot, type MockPage } from './harness'
import { appReady, mainPages, RETURNING, view, WITH_MODEL } from './mainBackend'

const mainPage = mainPages()

const run = (p: MockPage, ms: number) => p.page.clock.runFor(ms)
const attr = (p: MockPage, id: string, name: string) => p.page.getByTestId(id).getAttribute(name)

async function historyPage(answers = {}, storage: Record<string, string> = RETURNING, fakeClock = true) {
  const p = await mainPage({ ...WITH_MODEL, ...answers }, storage, fakeClock)
  await appReady(p)
  await p.page.getByTestId('sidebar-history').click()
  await expect.poll(() => view(p)).toBe('view-history')
  return p
}

describe('dictation status strip', () => {
  it('counts a 65 s recording as 1:05 with its label and source, then completes and closes', async () => {
    const p = await historyPage()
    expect(await attr(p, 'status-strip-host', 'data-status')).toBe('idle')
    expect(await p.page.getByTestId('status-strip').count()).toBe(0)
    await p.emit('recording-started')
    await expect.poll(() => p.page.getByTestId('strip-label').textContent()).toBe('Recording')
    expect(await p.page.getByTestId('waveform').count()).toBe(1)
    expect(await p.page.getByTestId('strip-source').textContent()).toBe('Voice to Text')
    await run(p, 65_000)
    await expect.poll(() => p.page.getByTestId('strip-duration').textContent()).toBe('1:05')
    await p.emit('transcribing')
    await expect.poll(() => p.page.getByTestId('strip-label').textContent()).toBe('Transcribing')
    expect(await p.page.getByTestId('strip-duration').count()).toBe(0)
    await p.emit('pipeline-complete', { text: 'hello from the strip', word_count: 4, duration_ms: 80 })
    await expect.poll(() => p.page.getByTestId('strip-label').textContent()).toBe('Complete')
    expect(await p.page.getByTestId('strip-text').textContent()).toBe('hello from the strip')
    expect(await p.page.getByTestId('status-strip').textContent()).toContain('4 words')
    await run(p, 1400)
    expect(await attr(p, 'status-strip-host', 'data-status')).toBe('done')
    await run(p, 200)
    await expect.poll(() => attr(p, 'status-strip-host', 'data-status')).toBe('idle')
  })

  it('names the provider and the mode while a provider is active', async () => {
    const p = await historyPage({ get_active_provider: { value: 'openai' }, get_processing_mode: { value: 'clean-up' } })
    await p.emit('recording-started')
    await expect.poll(() => p.page.getByTestId('strip-source').textContent()).toBe('OpenAI · Clean Up')
  })

  it('is not shown on the record view', async () => {
    const p = await mainPage(WITH_MODEL, RETURNING)
    await appReady(p)
    await p.emit('recording-started')
    await expect.poll(() => p.page.getByTestId('record-headline').textContent()).toBe('Listening')
    expect(await p.page.getByTestId('status-strip-host').count()).toBe(0)
  })
})

describe('error toast', () => {
  it('clears itself after 5 s, also after the strip closed its error face at 3 s; a new message restarts it', async () => {
    const p = await historyPage()
    await p.emit('pipeline-error', 'Transcription failed: engine crashed')
    await expect.poll(() => p.page.getByTestId('error-toast-text').textContent()).toBe('Transcription failed: engine crashed')
    expect(await p.page.getByTestId('strip-text').textContent()).toBe('Transcription failed: engine crashed')
    await run(p, 3000)
    await expect.poll(() => attr(p, 'status-strip-host', 'data-status')).toBe('idle')
    expect(await attr(p, 'error-toast-host', 'data-open')).toBe('true')
    await run(p, 1000)
    await p.emit('recording-error', 'Microphone unplugged')
    await expect.poll(() => p.page.getByTestId('error-toast-text').last().textContent()).toBe('Microphone unplugged')
    await run(p, 4900)
    expect(await attr(p, 'error-toast-host', 'data-open')).toBe('true')
    await run(p, 200)
    await expect.poll(() => attr(p, 'error-toast-host', 'data-open')).toBe('false')
  })

  it('closes at once with its cross', async () => {
    const p = await historyPage({}, RETURNING, false)
    await p.emit('pipeline-error', 'boom')
    await p.page.getByTestId('error-toast').getByRole('button', { name: 'Close' }).click()
    await expect.poll(() => attr(p, 'error-toast-host', 'data-open')).toBe('false')
    await expect.poll(() => p.page.getByTestId('error-toast').count()).toBe(0)
  })
})

describe('diagnostic banner', () => {
  it('closes a silence notice after 10 s, and hovering at second 9 keeps it until 10 s after leaving', async () => {
    const p = await historyPage()
    await p.emit('dictation-empty-result', { kind: 'silence', audio_seconds: 3.14 })
    await expect.poll(() => p.page.getByTestId('diagnostic-title').textContent()).toBe('We barely picked anything up')
    expect(await p.page.getByTestId('diagnostic-body').textContent()).toContain('Captured 3.1s of audio')
    await run(p, 10_000)
    await expect.poll(() => attr(p, 'diagnostic-host', 'data-kind')).toBe('')

    await p.emit('dictation-empty-result', { kind: 'silence', audio_seconds: 1 })
    await expect.poll(() => attr(p, 'diagnostic-host', 'data-kind')).toBe('silence')
    await run(p, 9000)
    await p.page.getByTestId('diagnostic-title').hover()
    await run(p, 5000)
    expect(await attr(p, 'diagnostic-host', 'data-kind')).toBe('silence')
    await p.page.mouse.move(400, 700)
    await run(p, 9900)
    expect(await attr(p, 'diagnostic-host', 'data-kind')).toBe('silence')
    await run(p, 200)
    await expect.poll(() => attr(p, 'diagnostic-host', 'data-kind')).toBe('')
  })

  it.each([
    ['paste-elevation-blocked', { target_title: '' }, 'elevated_target', "Can't paste into an app running as root"],
    ['audio-capture-failed', { selected: null }, 'no_input_device', 'No microphone detected'],
  ])('keeps "%s" until dismissed', async (event, payload, kind, title) => {
    const p = await historyPage()
    await p.emit(event, payload)
    await expect.poll(() => p.page.getByTestId('diagnostic-title').textContent()).toBe(title)
    const body = await p.page.getByTestId('diagnostic-body').textContent()
    expect(body).not.toMatch(/\(\)|\( \)|Sayloom was set to/)
    await run(p, 30_000)
    expect(await attr(p, 'diagnostic-host', 'data-kind')).toBe(kind)
    await p.page.getByTestId('diagnostic-banner').getByRole('button', { name: 'Dismiss' }).click()
    await expect.poll(() => attr(p, 'diagnostic-host', 'data-kind')).toBe('')
  })

  it.each([
    ['dictation-empty-result', { kind: 'no_words' }, 'Captured ?s of audio at a normal volume'],
    ['dictation-empty-result', { kind: 'silence', audio_seconds: null }, 'Captured ?s of audio but'],
    ['dictation-capture-stalled', { audio_seconds: 0.4 }, 'You held the hotkey for ?s but only 0.4s of audio'],
    ['dictation-capture-stalled', { press_seconds: 2 }, 'You held the hotkey for 2.0s but only ?s of audio'],
  ])('reads "?" for the seconds that "%s" %j leaves out', async (event, payload, text) => {
    const p = await historyPage({}, RETURNING, false)
    await p.emit(event, payload)
    await expect.poll(() => p.page.getByTestId('diagnostic-body').textContent()).toContain(text)
  })

  it('opens the sound settings and its help menu', async () => {
    const p = await historyPage({ open_audio_settings: { error: 'no sound settings' } }, RETURNING, false)
    await p.emit('dictation-capture-stalled', { press_seconds: 6.02, audio_seconds: 0.4 })
    const banner = p.page.getByTestId('diagnostic-banner')
    await expect.poll(() => p.page.getByTestId('diagnostic-body').textContent()).toContain('You held the hotkey for 6.0s but only 0.4s of audio')
    await banner.getByRole('button', { name: 'Open Sound Settings' }).click()
    await expect.poll(async () => (await p.calls('open_audio_settings')).length).toBe(1)
    await banner.getByRole('button', { name: 'Get help ▾' }).click()
    await banner.getByRole('menuitem', { name: 'Join us on Discord' }).click()
    await expect.poll(async () => (await p.calls('opener.open_url')).map((c) => c.args.url)).toEqual(['https://discord.gg/sayloom'])
    expect(await banner.getByRole('menu').count()).toBe(0)
    await banner.getByRole('button', { name: 'Get help ▾' }).click()
    expect(await banner.getByRole('button', { name: 'Get help ▴' }).count()).toBe(1)
    await p.page.mouse.click(400, 600)
    await expect.poll(() => banner.getByRole('menu').count()).toBe(0)
    await banner.getByRole('button', { name: 'Get help ▾' }).click()
    await banner.getByRole('menuitem', { name: 'Send feedback' }).click()
    await expect.poll(() => view(p)).toBe('view-feedback')
    await p.emit('gpu-reenabled-after-crash')
    await expect.poll(() => p.page.getByTestId('diagnostic-title').textContent()).toBe('GPU acceleration re-enabled')
    expect(await banner.getByRole('button', { name: 'Open Sound Settings' }).count()).toBe(0)
  })
})

describe('model download notice', () => {
  it('follows the progress, then shows the success for 3 s', async () => {
    const p = await historyPage()
    await p.emit('model-download-progress', { model: 'Base (English)', downloaded_bytes: 50 * 1024 * 1024, total_bytes: 142 * 1024 * 1024, percentage: 35.21 })
    const notice = p.page.getByTestId('model-download-notice')
    await expect.poll(() => notice.textContent()).toContain('Downloading Base (English)…')
    expect(await p.page.getByTestId('download-percent').textContent()).toBe('35%')
    expect(await p.page.getByTestId('download-sizes').textContent()).toBe('50 MB / 142 MB')
    await p.emit('model-download-complete')
    await expect.poll(() => notice.textContent()).toBe('Model downloaded successfully')
    await run(p, 2900)
    expect(await notice.count()).toBe(1)
    await run(p, 200)
    await expect.poll(() => notice.count()).toBe(0)
  })

  it('shows the success for a completion without progress before it', async () => {
    const p = await historyPage()
    await p.emit('model-download-complete')
    await expect.poll(() => p.page.getByTestId('model-download-notice').textContent()).toBe('Model downloaded successfully')
  })
})

describe('get-started hint', () => {
  it('reads "Ready to dictate." on a first launch and notes the launch time', async () => {
    const p = await historyPage()
    await expect.poll(() => p.page.getByTestId('get-started-text').textContent()).toBe(
      'Ready to dictate. Press Ctrl + Shift + Space in any app and start speaking.',
    )
    const first = Number(await p.page.evaluate(() => localStorage.getItem('sl_first_launch_at')))
    expect(Math.abs(first - (await p.page.evaluate(() => Date.now())))).toBeLessThan(5000)
  })

  it('reads "Stuck?" within a minute of the 24th hour, and leads to the feedback view', async () => {
    const p = await historyPage({}, { ...RETURNING, sl_first_launch_at: String(Date.now() - 24 * 3_600_000 + 30_000) })
    expect(await attr(p, 'get-started-hint', 'data-form')).toBe('fresh')
    await run(p, 60_000)
    await expect.poll(() => attr(p, 'get-started-hint', 'data-form')).toBe('stuck')
    expect(await p.page.getByTestId('get-started-text').textContent()).toBe(
      "Stuck? Press Ctrl + Shift + Space in any app to dictate — or tell us what's blocking you.",
    )
    await p.page.getByRole('button', { name: "tell us what's blocking you" }).click()
    await expect.poll(() => view(p)).toBe('view-feedback')
  })

  it('stays hidden while the history holds a transcript, and after a dismissal for the launch', async () => {
    const p = await historyPage({}, RETURNING, false)
    await p.page.getByTestId('get-started-hint').getByRole('button', { name: 'Dismiss' }).click()
    await expect.poll(() => attr(p, 'get-started-host', 'data-shown')).toBe('false')
    expect(await p.page.evaluate(() => sessionStorage.getItem('sl_get_started_dismissed_session'))).toBe('1')
    await p.page.reload()
    await appReady(p)
    expect(await attr(p, 'get-started-host', 'data-shown')).toBe('false')

    const q = await historyPage({}, RETURNING, false)
    expect(await attr(q, 'get-started-host', 'data-shown')).toBe('true')
    await q.emit('pipeline-complete', { text: 'first words', word_count: 2 })
    await expect.poll(() => attr(q, 'get-started-host', 'data-shown')).toBe('false')
  })
})

describe('notice screenshots', () => {
  it('draws the strip, toast, banner, download notice and hint in both themes', async () => {
    for (const theme of ['dark', 'light'] as const) {
      const p = await historyPage({}, { ...RETURNING, 'sayloom-theme': theme }, false)
      const shot = async (name: string) => {
        await p.page.waitForTimeout(450)
        await screenshot(p.page, `${name}-${theme}`)
      }
      await p.emit('model-download-progress', { model: 'Small', downloaded_bytes: 120 * 1024 * 1024, total_bytes: 466 * 1024 * 1024, percentage: 25.7 })
      await p.emit('recording-started')
      for (let i = 0; i < 6; i++) await p.emit('audio-level', 0.05)
      await shot('strip-recording')
      await p.emit('processing-started')
      await shot('strip-processing')
      await p.emit('pipeline-complete', { text: 'The strip shows what was said.', word_count: 6 })
      await shot('strip-done')
      await p.emit('dictation-empty-result', { kind: 'no_words', audio_seconds: 2.4 })
      await p.emit('pipeline-error', 'Transcription failed: the engine stopped')
      await shot('notices-banner-toast')
    }
  })
})
