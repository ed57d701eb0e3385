import { describe, expect, it } from 'vitest'
import { screenshot, type MockPage } from './harness'
import { appReady, mainPages, RETURNING, view, WITH_MODEL } from './mainBackend'

const mainPage = mainPages()

const headline = (p: MockPage) => p.page.getByTestId('record-headline').textContent()
const line = (p: MockPage) => p.page.getByTestId('record-line').textContent()
const button = (p: MockPage) => p.page.getByTestId('record-button')

const PROCESSED = {
  text: 'um so the meeting is at three',
  processed_text: 'The meeting is at 3 PM.',
  word_count: 6,
  duration_ms: 412,
  post_processing_ms: 230,
  audio_duration_s: 2.46,
  model: 'base.en',
  provider: 'sayloom',
}

async function recordPage(answers = {}, storage: Record<string, string> = RETURNING) {
  const p = await mainPage({ ...WITH_MODEL, ...answers }, storage)
  await appReady(p)
  await expect.poll(() => headline(p)).toBe('Ready when you are')
  return p
}

describe('record view', () => {
  it('starts and finishes a dictation through the button, and its texts follow the events', async () => {
    const p = await recordPage()
    expect(await line(p)).toContain('Press Ctrl+Shift+Space and start talking')
    expect(await line(p)).toContain('Your words appear wherever your cursor is — in any app.')
    expect(await button(p).getAttribute('aria-label')).toBe('Start recording')
    await button(p).click()
    await expect.poll(async () => (await p.calls('start_recording')).length).toBe(1)
    // The status changes only through the backend's events.
    expect(await headline(p)).toBe('Ready when you are')
    await p.emit('recording-started')
    await expect.poll(() => headline(p)).toBe('Listening')
    expect(await line(p)).toBe('Listening — press Ctrl+Shift+Space to stop')
    expect(await button(p).getAttribute('aria-label')).toBe('Stop recording')
    await button(p).click()
    await expect.poll(async () => (await p.calls('run_pipeline')).length).toBe(1)
    expect((await p.calls('start_recording')).length).toBe(1)

    await p.emit('transcribing')
    await expect.poll(() => headline(p)).toBe('Transcribing')
    expect(await line(p)).toBe('Transcribing…')
    expect(await button(p).isDisabled()).toBe(true)
    await button(p).click({ force: true })
    await p.emit('processing-started')
    await expect.poll(() => headline(p)).toBe('Polishing')
    expect(await line(p)).toBe('Polishing with AI…')
    expect(await button(p).isDisabled()).toBe(true)
    expect((await p.calls('run_pipeline')).length).toBe(1)
    expect((await p.calls('start_recording')).length).toBe(1)

    await p.emit('pipeline-complete', PROCESSED)
    await expect.poll(() => headline(p)).toBe('Ready when you are')
    expect(await p.page.getByTestId('result-card').locator('h3').textContent()).toBe('Processed Result')
    expect(await p.page.getByTestId('result-text').textContent()).toBe('The meeting is at 3 PM.')
    expect(await p.page.getByTestId('result-figures').innerText()).toMatch(/6 words\s+412ms\s+\+230ms cleanup\s+2\.5s audio\s+base\.en\s+sayloom/)
    expect(await p.page.getByText('+230ms cleanup').getAttribute('title')).toBe('Cloud LLM cleanup latency')

    // The result stays while the next dictation records.
    await p.emit('recording-started')
    await expect.poll(() => headline(p)).toBe('Listening')
    expect(await p.page.getByTestId('result-text').textContent()).toBe('The meeting is at 3 PM.')
  })

  it('puts a failing command into the error toast and stays usable', async () => {
    const p = await recordPage({ start_recording: { error: 'Microphone busy' } })
    await button(p).click()
    await expect.poll(() => p.page.getByTestId('error-toast-text').textContent()).toBe('Microphone busy')
    expect(await button(p).isDisabled()).toBe(false)
    await button(p).click()
    await expect.poll(async () => (await p.calls('start_recording')).length).toBe(2)
  })

  it('copies the processed text, also while the raw text is shown, and reads Copied for 2 s', async () => {
    const p = await recordPage()
    await p.emit('pipeline-complete', PROCESSED)
    const card = p.page.getByTestId('result-card')
    await card.getByRole('button', { name: 'Original' }).click()
    expect(await p.page.getByTestId('result-text').textContent()).toBe(PROCESSED.text)
    expect(await card.getByRole('button', { name: 'Processed' }).getAttribute('title')).toBe('Show processed')
    expect(await card.locator('h3').textContent()).toBe('Processed Result')
    await p.page.getByTestId('result-copy').click()
    await expect.poll(async () => (await p.calls('clipboard.write_text')).map((c) => c.args.text)).toEqual(['The meeting is at 3 PM.'])
    const copied = Date.now()
    await expect.poll(() => p.page.getByTestId('result-copy').textContent()).toBe('Copied')
    await expect.poll(() => p.page.getByTestId('result-copy').textContent(), { timeout: 4000 }).toBe('Copy')
    expect(Date.now() - copied).toBeGreaterThanOrEqual(1900)
  })

  it('shows a plain transcription without the switch, cleanup or a "none" provider', async () => {
    const p = await recordPage()
    await p.emit('pipeline-complete', { text: 'hello world', word_count: 2, duration_ms: 120, audio_duration_s: 1.5, provider: 'none' })
    const card = p.page.getByTestId('result-card')
    await expect.poll(() => card.locator('h3').textContent()).toBe('Last Transcription')
    expect(await card.getByRole('button', { name: 'Original' }).count()).toBe(0)
    expect(await p.page.getByTestId('result-figures').innerText()).toMatch(/^2 words\s+120ms\s+1\.5s audio\s+base\.en$/)
    await p.page.getByTestId('result-copy').click()
    await expect.poll(async () => (await p.calls('clipboard.write_text')).map((c) => c.args.text)).toEqual(['hello world'])
  })

  it.each([
    ['ctrl+shift+space', ['Ctrl', 'Shift', 'Space']],
    ['Super+H', ['Super', 'H']],
    ['CommandOrControl+Shift+K', ['Ctrl', 'Shift', 'K']],
    ['cmdorctrl+alt+f5', ['Ctrl', 'Alt', 'f5']],
    ['cmd+Option+k', ['Cmd', 'Alt', 'k']],
    ['Command+meta+F12', ['Cmd', 'Super', 'F12']],
  ])('shows the hotkey %s as key caps', async (hotkey, caps) => {
    const p = await recordPage({ get_hotkey: { value: hotkey } })
    await expect.poll(() => p.page.getByTestId('record-line').locator('kbd').allTextContents()).toEqual(caps)
  })

  it('chooses a style: the mode, then the provider that goes with it', async () => {
    const p = await recordPage({ get_custom_modes: { value: [{ id: 'custom-1', name: 'Haiku', system_prompt: 'Write a haiku' }] } })
    const style = p.page.getByTestId('style-button')
    expect(await style.textContent()).toBe('None')
    await style.click()
    const dialog = p.page.getByRole('dialog', { name: 'Choose a style' })
    expect(await dialog.getByRole('button').allTextContents()).toEqual(
      expect.arrayContaining([expect.stringContaining('Clean Up'), expect.stringContaining('Haiku'), 'Manage modes & providers…']),
    )
    await p.page.getByTestId('style-clean-up').click()
    await expect.poll(() => dialog.count()).toBe(0)
    expect((await p.calls('set_processing_mode')).map((c) => c.args)).toEqual([{ mode: 'clean-up' }])
    expect((await p.calls('set_active_provider')).map((c) => c.args)).toEqual([{ provider: 'sayloom' }])
    expect(await style.textContent()).toBe('Clean Up')

    await style.click()
    await p.page.getByTestId('style-none').click()
    await expect.poll(async () => (await p.calls('set_active_provider')).map((c) => c.args.provider)).toEqual(['sayloom', 'none'])

    // Escape and a press outside the panel close it without a choice.
    await style.click()
    await p.page.keyboard.press('Escape')
    await expect.poll(() => dialog.count()).toBe(0)
    await style.click()
    await p.page.mouse.click(10, 400)
    await expect.poll(() => dialog.count()).toBe(0)
    await style.click()
    await dialog.getByRole('button', { name: 'Manage modes & providers…' }).click()
    await expect.poll(() => view(p)).toBe('view-settings')
    expect((await p.calls('set_processing_mode')).length).toBe(2)
  })

  it('without a model, asks for one and leads to the speech settings', async () => {
    const p = await mainPage({}, RETURNING)
    await appReady(p)
    await expect.poll(() => headline(p)).toBe('Set up')
    expect(await button(p).isDisabled()).toBe(true)
    expect(await p.page.getByTestId('style-button').count()).toBe(0)
    await p.page.getByRole('button', { name: 'Go to Settings to download a model' }).click()
    await expect.poll(() => view(p)).toBe('view-settings')
  })

  it('draws every state in both themes', async () => {
    for (const theme of ['dark', 'light'] as const) {
      const storage = { ...RETURNING, 'sayloom-theme': theme }
      const none = await mainPage({}, storage)
      await appReady(none)
      await expect.poll(() => headline(none)).toBe('Set up')
      await none.page.waitForTimeout(400)
      await screenshot(none.page, `record-no-model-${theme}`)

      const p = await recordPage({}, storage)
      await p.page.waitForTimeout(400)
      await screenshot(p.page, `record-idle-${theme}`)
      await p.emit('recording-started')
      for (let i = 0; i < 8; i++) await p.emit('audio-level', 0.04 + 0.03 * (i % 3))
      await p.page.waitForTimeout(400)
      await screenshot(p.page, `record-recording-${theme}`)
      await p.emit('transcribing')
      await p.page.waitForTimeout(400)
      await screenshot(p.page, `record-transcribing-${theme}`)
      await p.emit('processing-started')
      await p.page.waitForTimeout(400)
      await screenshot(p.page, `record-processing-${theme}`)
      await p.emit('pipeline-complete', PROCESSED)
      await p.page.waitForTimeout(400)
      await screenshot(p.page, `record-done-${theme}`)
      await p.page.getByTestId('style-button').click()
      await p.page.waitForTimeout(300)
      await screenshot(p.page, `record-style-chooser-${theme}`)
    }
  })
})
