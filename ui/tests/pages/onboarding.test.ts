import { describe, expect, it } from 'vitest'
import { screenshot, type Answer, type MockPage } from './harness'
import { mainPages, THEMES } from './mainApp'

const openMain = mainPages()

const DEVICES = [
  { name: 'Built-in Audio Analog Stereo', is_default: true },
  { name: 'USB Headset Mono', is_default: false },
]
const HEARD = { text: '  Hello, this is a quick test of voice typing. ', audio_captured: true, rms: 0.05, audio_seconds: 3.2 }
const BASE_EN = { model_type: 'BaseEn', display_name: 'Base (English)', size_label: '142 MB', downloaded: false }
const BASE = { model_type: 'Base', display_name: 'Base', size_label: '142 MB', downloaded: false }

// What a fresh installation's backend answers the wizard.
const WIZARD: Record<string, Answer> = {
  get_current_model: { value: null },
  get_available_models: { value: [BASE_EN, BASE] },
  get_recording_mode: { value: 'toggle' },
  get_auto_paste: { value: true },
  get_audio_devices: { value: DEVICES },
  get_selected_audio_device: { value: null },
  download_model: { value: '/data/models/ggml-base.en.bin' },
  run_test_transcription: { value: HEARD },
}

interface Opts {
  locale?: string
  fakeClock?: boolean
}

async function wizard(answers: Record<string, Answer> = {}, opts: Opts = {}) {
  const p = await openMain({ ...WIZARD, ...answers }, { storage: {}, ...opts })
  await expect.poll(() => stepOf(p)).toBe('1')
  return p
}

const stepOf = (p: MockPage) => p.page.getByTestId('screen-onboarding').getAttribute('data-step')
const content = (p: MockPage, step: number) => p.page.getByTestId(`onboarding-step-${step}`)
// The step is current and its content in place (the old step slides out first).
async function at(p: MockPage, step: number) {
  await expect.poll(() => stepOf(p)).toBe(String(step))
  await content(p, step).waitFor()
}
const forward = (p: MockPage) => p.page.getByTestId('onboarding-forward')
const back = (p: MockPage) => p.page.getByTestId('onboarding-back')
const steps = async (p: MockPage) => (await p.calls('log_onboarding_step')).map((c) => [c.args.step, c.args.details])
const argsOf = async (p: MockPage, name: string) => (await p.calls(name)).map((c) => c.args)
const modelStatus = (p: MockPage) => p.page.getByTestId('model-status').textContent()

// From step 1 of an English system to the microphone step, the model ready.
async function toMicStep(p: MockPage) {
  await forward(p).click()
  await at(p, 3)
  await forward(p).click()
  await at(p, 4)
}

async function toHotkeyStep(p: MockPage) {
  await toMicStep(p)
  await forward(p).click()
  await p.page.getByTestId('skip-dialog').getByRole('button', { name: 'Skip anyway' }).click()
  await at(p, 5)
}

async function recordOnce(p: MockPage) {
  await content(p, 4).getByRole('button', { name: 'Start recording' }).click()
  await expect.poll(() => p.page.getByTestId('onboarding-card').getAttribute('data-recording')).toBe('true')
  await p.page.getByRole('button', { name: 'Stop recording' }).click()
  await p.page.getByTestId('mic-result').waitFor()
}

describe('onboarding wizard', () => {
  it('on an English system skips the language step, downloads on the welcome step and ends with the flag written', async () => {
    const p = await wizard({ download_model: { deferred: true } })
    expect(await p.page.evaluate(() => navigator.language)).toMatch(/^en/i)
    // The download began while the welcome step shows.
    await expect.poll(() => argsOf(p, 'download_model')).toEqual([{ modelType: 'BaseEn' }])
    expect(await stepOf(p)).toBe('1')
    expect(await argsOf(p, 'set_language')).toEqual([])
    expect(await p.page.getByText('Welcome to Sayloom').count()).toBe(1)
    expect(await back(p).isDisabled()).toBe(true)
    // Seven dots, none for the language step.
    expect(await p.page.getByTestId('onboarding-dots').locator('[data-dot]').evaluateAll((d) => d.map((e) => e.getAttribute('data-dot')))).toEqual([
      '1', '3', '4', '5', '6', '7', '8',
    ])

    await forward(p).click()
    await at(p, 3)
    expect(await p.page.locator('[data-current=true]').getAttribute('data-dot')).toBe('3')
    expect(await modelStatus(p)).toBe('Downloading…')
    expect(await p.page.getByTestId('model-progress-text').textContent()).toBe('0 B / 142 MB')
    expect(await forward(p).isDisabled()).toBe(true)
    await back(p).click()
    await at(p, 1)
    await forward(p).click()
    await at(p, 3)

    await p.release('download_model', { value: '/data/models/ggml-base.en.bin' })
    await expect.poll(() => argsOf(p, 'set_whisper_model')).toEqual([{ modelType: 'BaseEn' }])
    await expect.poll(async () => (await p.calls('trigger_engine_preload')).length).toBe(1)
    // The models changed: the frame asks for them again.
    await expect.poll(async () => (await p.calls('get_available_models')).length).toBeGreaterThan(1)
    await p.emit('engine-preload-started')
    await expect.poll(() => modelStatus(p)).toBe('Loading speech engine…')
    await p.emit('engine-preload-complete', { success: true })
    await expect.poll(() => modelStatus(p)).toBe('Ready!')
    expect(await content(p, 3).getByText('Speech model for English is ready to go.').count()).toBe(1)
    expect(await p.page.getByTestId('model-bar').getAttribute('data-tone')).toBe('ready')

    await forward(p).click()
    await at(p, 4)
    expect(await p.page.getByTestId('mic-sentence').textContent()).toBe('Hello — this is a quick test of voice typing. One, two, three.')
    await recordOnce(p)
    expect(await p.page.getByTestId('mic-text').textContent()).toBe('Hello, this is a quick test of voice typing.')
    expect(await forward(p).textContent()).toBe('Next')
    await forward(p).click()
    await at(p, 5)
    await forward(p).click()
    await at(p, 6)
    await forward(p).click()
    await at(p, 7)
    expect(await p.page.getByTestId('try-it-lines').textContent()).toContain('Press Ctrl + Shift + Space and say something.')
    await forward(p).click()
    await at(p, 8)
    expect(await p.page.getByTestId('summary-model').textContent()).toBe('ModelBase (English)')
    expect(await p.page.getByTestId('summary-hotkey').textContent()).toBe('HotkeyCtrl + Shift + Space')
    expect(await p.page.getByTestId('summary-recording').textContent()).toBe('RecordingToggle')
    expect(await p.page.getByTestId('summary-auto-paste').textContent()).toBe('Auto-pasteOn')
    expect(await p.page.getByTestId('summary-status').textContent()).toBe('Ready to go!')
    expect(await p.page.evaluate(() => localStorage.getItem('sayloom-onboarding-complete'))).toBeNull()
    await forward(p).click()
    await expect.poll(() => p.page.evaluate(() => localStorage.getItem('sayloom-onboarding-complete'))).toBe('true')
    await expect.poll(() => p.page.getByTestId('screen-onboarding').count()).toBe(0)

    // Going back sent nothing; every step entered forwards did, once each time.
    expect(await steps(p)).toEqual([
      ['onboarding_started', null],
      ['onboarding_step_download', null],
      ['onboarding_step_download', null],
      ['onboarding_step_mic_test', null],
      ['onboarding_mic_test_completed', 'got_text'],
      ['onboarding_step_set_hotkey', null],
      ['onboarding_step_how_it_works', null],
      ['onboarding_step_try_it', null],
      ['onboarding_try_it_confirmed', null],
      ['onboarding_step_summary', null],
      ['onboarding_completed', 'finished'],
    ])
    expect(await argsOf(p, 'start_recording')).toEqual([{}])
  })

  it('on a German system asks for the language first and downloads only once one is chosen', async () => {
    const p = await wizard({ download_model: { deferred: true } }, { locale: 'de-DE' })
    expect(await p.page.evaluate(() => navigator.language)).toBe('de-DE')
    await forward(p).click()
    await at(p, 2)
    expect(await steps(p)).toEqual([
      ['onboarding_started', null],
      ['onboarding_step_choose_language', 'locale=de-de'],
    ])
    // Nothing chosen, nothing downloaded, no way on.
    expect(await p.calls('download_model')).toEqual([])
    expect(await forward(p).isDisabled()).toBe(true)
    expect(await p.page.locator('[data-current=true]').count()).toBe(0)

    await p.page.getByTestId('language-de').click()
    await expect.poll(() => argsOf(p, 'download_model')).toEqual([{ modelType: 'Base' }])
    expect(await argsOf(p, 'set_language')).toEqual([{ language: 'de' }])
    expect(await p.page.getByTestId('language-de').getAttribute('aria-pressed')).toBe('true')
    // The multilingual entry keeps the model, sets English and reports "other".
    await p.page.getByTestId('language-other').click()
    await expect.poll(() => argsOf(p, 'set_language')).toEqual([{ language: 'de' }, { language: 'en' }])
    await expect.poll(() => argsOf(p, 'download_model')).toEqual([{ modelType: 'Base' }, { modelType: 'Base' }])
    await p.page.getByTestId('language-de').click()
    await expect.poll(async () => (await p.calls('download_model')).length).toBe(3)
    expect((await steps(p)).filter(([s]) => s === 'onboarding_language_selected')).toEqual([
      ['onboarding_language_selected', 'de'],
      ['onboarding_language_selected', 'other'],
      ['onboarding_language_selected', 'de'],
    ])

    await forward(p).click()
    await at(p, 3)
    expect(await content(p, 3).textContent()).toContain('Downloading the speech model for Deutsch.')
    // The two overtaken downloads finish late; only the newest one activates its model.
    await p.release('download_model', { value: '/data/models/ggml-base.bin' })
    await expect.poll(() => argsOf(p, 'set_whisper_model')).toEqual([{ modelType: 'Base' }])
    await expect.poll(() => forward(p).isEnabled()).toBe(true)
    expect(await p.calls('trigger_engine_preload')).toHaveLength(1)
    await back(p).click()
    await at(p, 2)
    await forward(p).click()
    await at(p, 3)
    await forward(p).click()
    await at(p, 4)
    expect(await p.page.getByTestId('mic-sentence').textContent()).toBe('Hallo — dies ist ein schneller Test der Spracheingabe. Eins, zwei, drei.')
    // Back sent nothing; entering the model step again did.
    expect((await steps(p)).filter(([s]) => s === 'onboarding_step_choose_language')).toHaveLength(1)
    expect((await steps(p)).filter(([s]) => s === 'onboarding_step_download')).toHaveLength(2)
  })

  it('only activates and warms a model that is already downloaded; a skipped preload still lets the user finish', async () => {
    const p = await wizard({ get_available_models: { value: [{ ...BASE_EN, downloaded: true }, BASE] } })
    await expect.poll(() => argsOf(p, 'set_whisper_model')).toEqual([{ modelType: 'BaseEn' }])
    await expect.poll(async () => (await p.calls('trigger_engine_preload')).length).toBe(1)
    expect(await p.calls('download_model')).toEqual([])
    await p.emit('engine-preload-complete', { success: false, skipped: true })
    await toHotkeyStep(p)
    for (const step of [6, 7, 8]) {
      await forward(p).click()
      await at(p, step)
    }
    expect(await p.page.getByTestId('summary-status').textContent()).toBe('Preparing engine…')
    expect(await forward(p).isEnabled()).toBe(true)
  })

  it('shows the download rate and time left, and retries a failed download and engine', async () => {
    const MB = 1024 * 1024
    const p = await wizard({ download_model: { deferred: true } }, { fakeClock: true })
    const run = (ms: number) => p.page.clock.runFor(ms)
    await expect.poll(async () => (await p.calls('download_model')).length).toBe(1)
    await forward(p).click()
    await run(600)
    await at(p, 3)
    const progressText = () => p.page.getByTestId('model-progress-text').textContent()
    const bar = p.page.getByTestId('model-bar')

    await p.emit('model-download-progress', { model: 'Base (English)', downloaded_bytes: 10 * MB, total_bytes: 100 * MB, percentage: 10 })
    await expect.poll(progressText).toBe('10 MB / 100 MB')
    expect(await bar.getAttribute('data-percent')).toBe('10')
    expect(await bar.getAttribute('data-tone')).toBe('downloading')
    // Within the first second no rate is known yet.
    await run(900)
    await p.emit('model-download-progress', { downloaded_bytes: 15 * MB, total_bytes: 100 * MB, percentage: 15 })
    await expect.poll(progressText).toBe('15 MB / 100 MB')
    // 20 MB in 2 s since the first payload: 10 MB/s, 70 MB to go.
    await run(1100)
    await p.emit('model-download-progress', { downloaded_bytes: 30 * MB, total_bytes: 100 * MB, percentage: 30 })
    await expect.poll(progressText).toBe('30 MB / 100 MB · 7s')
    expect(await bar.getAttribute('data-percent')).toBe('30')

    await p.release('download_model', { error: 'Network error: connection reset by peer' })
    await expect.poll(() => modelStatus(p)).toBe('Download failed')
    expect(await p.page.getByTestId('download-error').textContent()).toContain('Network error: connection reset by peer')
    expect(await bar.getAttribute('data-tone')).toBe('error')
    expect(await forward(p).isDisabled()).toBe(true)
    await p.page.getByTestId('download-error').getByRole('button', { name: 'Try again' }).click()
    await expect.poll(async () => (await p.calls('download_model')).length).toBe(2)
    await expect.poll(() => modelStatus(p)).toBe('Downloading…')
    // A restart forgets the old rate: the first payload of the new attempt shows no time.
    await p.emit('model-download-progress', { downloaded_bytes: 50 * MB, total_bytes: 100 * MB, percentage: 50 })
    await expect.poll(progressText).toBe('50 MB / 100 MB')
    await run(4000)
    await p.emit('model-download-progress', { downloaded_bytes: 70 * MB, total_bytes: 100 * MB, percentage: 70 })
    await expect.poll(progressText).toBe('70 MB / 100 MB · 6s')

    await p.emit('model-download-complete', 'Base (English)')
    await expect.poll(() => bar.getAttribute('data-percent')).toBe('100')
    await p.release('download_model', { value: '/data/models/ggml-base.en.bin' })
    await expect.poll(() => argsOf(p, 'set_whisper_model')).toEqual([{ modelType: 'BaseEn' }])
    await p.emit('engine-preload-complete', { success: false, error: 'failed to load model: bad magic' })
    await expect.poll(() => modelStatus(p)).toBe('Engine failed to load')
    expect(await p.page.getByTestId('engine-error').textContent()).toContain('failed to load model: bad magic')
    const preloads = (await p.calls('trigger_engine_preload')).length
    await p.answer('trigger_engine_preload', { error: 'engine busy' })
    await p.page.getByTestId('engine-error').getByRole('button', { name: 'Try again' }).click()
    await expect.poll(async () => (await p.calls('trigger_engine_preload')).length).toBe(preloads + 1)
    await expect.poll(() => p.page.getByTestId('engine-error').textContent()).toContain('engine busy')
  })

  it('offers a retry of a failed engine on the summary and follows the new preload', async () => {
    const p = await wizard({ get_available_models: { value: [{ ...BASE_EN, downloaded: true }, BASE] } })
    await expect.poll(async () => (await p.calls('trigger_engine_preload')).length).toBe(1)
    await toHotkeyStep(p)
    for (const step of [6, 7, 8]) {
      await forward(p).click()
      await at(p, step)
    }
    const status = p.page.getByTestId('summary-status')
    await p.emit('engine-preload-complete', { success: false, error: 'failed to allocate the model buffers' })
    await expect.poll(() => status.textContent()).toContain('failed to allocate the model buffers')
    await status.getByRole('button', { name: 'Retry' }).click()
    await expect.poll(async () => (await p.calls('trigger_engine_preload')).length).toBe(2)
    await expect.poll(() => status.textContent()).toBe('Preparing engine…')
    await p.emit('engine-preload-started')
    await expect.poll(() => status.textContent()).toBe('Loading speech engine…')
    await p.emit('engine-preload-complete', { success: true })
    await expect.poll(() => status.textContent()).toBe('Ready to go!')
    expect(await p.calls('download_model')).toEqual([])
  })

  it.each([
    [
      'no_audio',
      { text: '', audio_captured: false, rms: 0, audio_seconds: 0 },
      'No audio captured',
      'Your mic might be muted, or another app could be using it',
      'Continue anyway',
      'No audio was captured',
    ],
    [
      'silence',
      { text: '', audio_captured: true, rms: 0.004, audio_seconds: 2.46 },
      'Your mic was on, but very quiet',
      'We captured 2.5s of audio, but barely any sound.',
      'Continue anyway',
      'Your mic is nearly silent',
    ],
    [
      'no_words',
      { text: '  ', audio_captured: true, rms: 0.06, audio_seconds: 4 },
      "We captured your audio but couldn't make out words",
      'The volume looked fine (4.0s of audio)',
      'Next',
      null,
    ],
  ] as const)('a %s test result shows its card and the matching way on', async (diagnosis, result, title, body, button, dialogTitle) => {
    const p = await wizard({ run_test_transcription: { value: result } })
    await toMicStep(p)
    await recordOnce(p)
    expect(await p.page.getByTestId('mic-result').getAttribute('data-diagnosis')).toBe(diagnosis)
    expect(await p.page.getByTestId('mic-diagnosis-title').textContent()).toBe(title)
    expect(await p.page.getByTestId('mic-diagnosis-body').textContent()).toContain(body)
    expect(await p.page.getByTestId('mic-chooser').getAttribute('data-pulse')).toBe('true')
    await p.page.getByRole('button', { name: 'Open Sound settings' }).click()
    await expect.poll(async () => (await p.calls('open_audio_settings')).length).toBe(1)
    expect(await steps(p)).toContainEqual(['onboarding_mic_test_completed', diagnosis])
    expect(await forward(p).textContent()).toBe(button)
    await forward(p).click()
    if (!dialogTitle) {
      await at(p, 5)
      expect(await p.page.getByRole('dialog').count()).toBe(0)
      return
    }
    const dialog = p.page.getByTestId('failure-dialog')
    expect(await dialog.getByRole('heading').textContent()).toBe(dialogTitle)
    // "Try again" has the focus and only closes, as does the backdrop.
    expect(await dialog.getByRole('button', { name: 'Try again' }).evaluate((b) => b === document.activeElement)).toBe(true)
    await dialog.getByRole('button', { name: 'Try again' }).click()
    await expect.poll(() => dialog.count()).toBe(0)
    await forward(p).click()
    await p.page.getByTestId('failure-dialog-backdrop').click({ position: { x: 5, y: 5 } })
    await expect.poll(() => dialog.count()).toBe(0)
    expect(await stepOf(p)).toBe('4')
    expect((await steps(p)).some(([s]) => s === 'onboarding_mic_test_skipped')).toBe(false)
    await forward(p).click()
    await dialog.getByRole('button', { name: 'Continue anyway' }).click()
    await at(p, 5)
    expect(await steps(p)).toContainEqual(['onboarding_mic_test_skipped', `after_failure_${diagnosis}`])
  })

  it('skips the test only through the dialog, and records again after an error', async () => {
    const p = await wizard({ start_recording: { error: 'Failed to open the input device' } })
    await toMicStep(p)
    const chooser = p.page.getByTestId('mic-chooser')
    expect(await chooser.locator('option').allTextContents()).toEqual(['Default — Built-in Audio Analog Stereo', 'USB Headset Mono'])
    expect(await chooser.getAttribute('title')).toBe('Default — Built-in Audio Analog Stereo')
    await chooser.selectOption('USB Headset Mono')
    await chooser.selectOption('')
    await expect.poll(() => argsOf(p, 'set_selected_audio_device')).toEqual([{ deviceName: 'USB Headset Mono' }, { deviceName: null }])
    expect((await steps(p)).filter(([s]) => s === 'onboarding_audio_device_changed')).toEqual([
      ['onboarding_audio_device_changed', 'USB Headset Mono'],
      ['onboarding_audio_device_changed', 'default'],
    ])

    await content(p, 4).getByRole('button', { name: 'Start recording' }).click()
    await expect.poll(() => p.page.getByTestId('mic-error').textContent()).toBe('Failed to open the input device')
    await p.answer('start_recording', { value: null })
    await p.answer('run_test_transcription', { error: 'Model not loaded' })
    await content(p, 4).getByRole('button', { name: 'Start recording' }).click()
    await p.page.getByTestId('mic-recording-pill').waitFor()
    expect(await forward(p).isDisabled()).toBe(true)
    await p.page.getByRole('button', { name: 'Stop recording' }).click()
    await expect.poll(() => p.page.getByTestId('mic-error').textContent()).toBe('Model not loaded')

    expect(await forward(p).textContent()).toBe('Skip test')
    await forward(p).click()
    const dialog = p.page.getByTestId('skip-dialog')
    expect(await dialog.getByRole('heading').textContent()).toBe('Skip the mic test?')
    expect(await dialog.getByRole('button', { name: 'Test it now' }).evaluate((b) => b === document.activeElement)).toBe(true)
    await dialog.getByRole('button', { name: 'Test it now' }).click()
    await expect.poll(() => dialog.count()).toBe(0)
    await forward(p).click()
    await p.page.getByTestId('skip-dialog-backdrop').click({ position: { x: 5, y: 5 } })
    await expect.poll(() => dialog.count()).toBe(0)
    expect(await stepOf(p)).toBe('4')
    await forward(p).click()
    await dialog.getByRole('button', { name: 'Skip anyway' }).click()
    await at(p, 5)
    expect((await steps(p)).filter(([s]) => String(s).startsWith('onboarding_mic_test'))).toEqual([['onboarding_mic_test_skipped', null]])
  })

  it('without input devices says so, refreshes the list and can still be skipped', async () => {
    const p = await wizard({ get_audio_devices: { value: [] } })
    await toMicStep(p)
    await p.page.getByTestId('no-microphone').waitFor()
    expect(await p.page.getByTestId('no-microphone').textContent()).toContain("The system isn't reporting any input devices.")
    expect(await forward(p).textContent()).toBe('Skip test')
    await p.answer('get_audio_devices', { value: DEVICES })
    await p.page.getByRole('button', { name: 'Refresh' }).click()
    await p.page.getByTestId('mic-chooser').waitFor()
    expect(await p.page.getByTestId('no-microphone').count()).toBe(0)
  })

  it('keeps a refused hotkey on the hotkey step with the error shown, then saves a good one', async () => {
    const p = await wizard({ set_hotkey: { error: 'Hotkey Ctrl+Shift+D is already registered by another application' } })
    await toHotkeyStep(p)
    await content(p, 5).getByRole('button', { name: 'Change' }).click()
    await p.page.getByTestId('hotkey-capture').waitFor()
    expect(await p.page.getByTestId('hotkey-captured').textContent()).toBe('Press a key combination…')
    // Escape and Tab alone are taken by the capture: the error, no cancel, no focus move.
    const focusNow = () => p.page.evaluate(() => (document.activeElement === document.body ? 'body' : document.activeElement?.outerHTML.slice(0, 120)))
    const focused = await focusNow()
    for (const key of ['Escape', 'Tab']) {
      await p.page.keyboard.press(key)
      await expect.poll(() => p.page.getByTestId('hotkey-error').textContent()).toBe('At least one modifier (Ctrl/Alt/Shift) is required')
      expect(await p.page.getByTestId('hotkey-capture').count()).toBe(1)
    }
    expect(await focusNow()).toBe(focused)
    await p.page.keyboard.press('Control')
    await p.page.keyboard.press('Control+Alt+K')
    await expect.poll(() => p.page.getByTestId('hotkey-captured').textContent()).toBe('Ctrl + Alt + K')
    expect(await p.page.getByTestId('hotkey-error').count()).toBe(0)
    expect(await p.page.getByTestId('alt-warning').textContent()).toMatch(/^Heads up: in many apps, pressing Alt opens the menu bar\./)
    await p.page.keyboard.press('Control+Shift+KeyD')
    await expect.poll(() => p.page.getByTestId('hotkey-captured').textContent()).toBe('Ctrl + Shift + D')
    expect(await p.page.getByTestId('alt-warning').count()).toBe(0)

    await forward(p).click()
    await expect.poll(() => p.page.getByTestId('hotkey-error').textContent()).toBe('Hotkey Ctrl+Shift+D is already registered by another application')
    expect(await stepOf(p)).toBe('5')
    expect(await p.page.getByTestId('hotkey-capture').count()).toBe(1)
    expect(await argsOf(p, 'set_hotkey')).toEqual([{ hotkey: 'Ctrl+Shift+D' }])
    expect((await steps(p)).some(([s]) => s === 'onboarding_step_how_it_works' || s === 'onboarding_hotkey_changed')).toBe(false)

    await p.answer('set_hotkey', { value: null })
    await p.page.getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => p.page.getByTestId('hotkey-current').textContent()).toBe('Ctrl + Shift + D')
    expect(await steps(p)).toContainEqual(['onboarding_hotkey_changed', 'Ctrl+Shift+D'])
    expect(await stepOf(p)).toBe('5')
    // An open capture without a combination is simply dropped by Next.
    await content(p, 5).getByRole('button', { name: 'Change' }).click()
    await forward(p).click()
    await at(p, 6)
    expect(await p.calls('set_hotkey')).toHaveLength(2)
    await forward(p).click()
    await at(p, 7)
    expect(await p.page.getByTestId('try-it-lines').textContent()).toContain('Press Ctrl + Shift + D and say something.')
  })

  it('saves a captured hotkey on Next, warns about Alt, and sets the recording mode only when the backend takes it', async () => {
    const p = await wizard({ get_recording_mode: { value: 'push_to_talk' } })
    await toHotkeyStep(p)
    const mode = (m: string) => p.page.getByTestId(`mode-${m}`)
    await expect.poll(() => mode('push_to_talk').getAttribute('aria-pressed')).toBe('true')
    await p.answer('set_recording_mode', { error: 'Failed to save settings' })
    await mode('toggle').click()
    await expect.poll(() => argsOf(p, 'set_recording_mode')).toEqual([{ mode: 'toggle' }])
    expect(await mode('push_to_talk').getAttribute('aria-pressed')).toBe('true')
    expect(p.consoleLines.some((l) => l.startsWith('[Onboarding] Failed to set recording mode:'))).toBe(true)
    await p.answer('set_recording_mode', { value: null })
    await mode('toggle').click()
    await expect.poll(() => mode('toggle').getAttribute('aria-pressed')).toBe('true')

    await content(p, 5).getByRole('button', { name: 'Change' }).click()
    await p.page.keyboard.press('Control+Alt+KeyK')
    await expect.poll(() => p.page.getByTestId('hotkey-captured').textContent()).toBe('Ctrl + Alt + K')
    await forward(p).click()
    await at(p, 6)
    expect(await argsOf(p, 'set_hotkey')).toEqual([{ hotkey: 'Ctrl+Alt+K' }])
    expect(await steps(p)).toContainEqual(['onboarding_hotkey_changed', 'Ctrl+Alt+K'])
    await back(p).click()
    await at(p, 5)
    expect(await p.page.getByTestId('alt-warning').textContent()).toMatch(/^In many apps, pressing Alt opens the menu bar\./)
  })

  it('flips auto-paste at once and back when the backend refuses; the summary follows', async () => {
    const p = await wizard({ get_auto_paste: { value: false } })
    await toHotkeyStep(p)
    await forward(p).click()
    await at(p, 6)
    const row = p.page.getByTestId('auto-paste-row')
    await expect.poll(() => row.getAttribute('aria-checked')).toBe('false')
    await p.answer('set_auto_paste', { deferred: true })
    await row.click()
    expect(await row.getAttribute('aria-checked')).toBe('true')
    await p.release('set_auto_paste', { error: 'Failed to save settings' })
    await expect.poll(() => row.getAttribute('aria-checked')).toBe('false')
    expect(p.consoleLines.some((l) => l.startsWith('[Onboarding] Failed to set auto-paste:'))).toBe(true)
    await p.answer('set_auto_paste', { value: null })
    await row.click()
    await expect.poll(() => argsOf(p, 'set_auto_paste')).toEqual([{ enabled: true }, { enabled: true }])
    for (const step of [7, 8]) {
      await forward(p).click()
      await at(p, step)
    }
    expect(await p.page.getByTestId('summary-auto-paste').textContent()).toBe('Auto-pasteOn')
  })

  it('logs failed loads and keeps the initial values', async () => {
    const p = await wizard({
      get_recording_mode: { error: 'no settings' },
      get_auto_paste: { error: 'no settings' },
      get_selected_audio_device: { error: 'no settings' },
    })
    await expect
      .poll(() => p.consoleLines.filter((l) => l.startsWith('[Onboarding] Failed to load')).map((l) => l.split(':')[0]).sort())
      .toEqual(['[Onboarding] Failed to load auto-paste', '[Onboarding] Failed to load recording mode', '[Onboarding] Failed to load selected audio device'])
    await toHotkeyStep(p)
    expect(await p.page.getByTestId('mode-toggle').getAttribute('aria-pressed')).toBe('true')
  })

  it.each(THEMES)('draws every step (%s)', async (theme) => {
    const p = await wizard(
      { get_available_models: { value: [BASE_EN, { ...BASE, downloaded: true }] }, get_hotkey: { value: 'Ctrl+Alt+Space' } },
      { locale: 'de-DE' },
    )
    if (theme === 'light') await p.page.evaluate(() => document.documentElement.classList.add('light'))
    const shot = async (step: number, name: string) => {
      await at(p, step)
      // The slide has ended once the step stands at full opacity.
      await expect.poll(() => content(p, step).evaluate((e) => getComputedStyle(e).opacity)).toBe('1')
      await screenshot(p.page, `onboarding-${name}-${theme}`)
    }
    await shot(1, 'welcome')
    await forward(p).click()
    await p.page.getByTestId('language-de').click()
    await p.page.getByTestId('language-grid').evaluate((grid) => grid.scrollTo(0, 0))
    await shot(2, 'language')
    await forward(p).click()
    await expect.poll(() => modelStatus(p)).toBe('Ready!')
    await shot(3, 'model')
    await forward(p).click()
    await shot(4, 'mic')
    await recordOnce(p)
    await screenshot(p.page, `onboarding-mic-result-${theme}`)
    await forward(p).click()
    await shot(5, 'hotkey')
    await forward(p).click()
    await shot(6, 'how-it-works')
    await forward(p).click()
    await shot(7, 'try-it')
    await forward(p).click()
    await shot(8, 'summary')
  })
})
