import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { fnv1a } from '../../main/components/streamerMode'
import { screenshot, type Answer, type MockPage } from './harness'
import { appReady, mainPages, openView, RETURNING, THEMES } from './mainApp'

const mainPage = mainPages()

const tab = async (p: MockPage, id: string) => {
  await p.page.getByTestId(`settings-tab-${id}`).click()
  // The speech tab may be empty here, so attached rather than visible.
  await p.page.getByTestId(`settings-panel-${id}`).waitFor({ state: 'attached' })
}
const openSettings = async (p: MockPage, id = 'general') => {
  await openView(p, 'settings')
  if (id !== 'general') await tab(p, id)
}
const text = (page: Page, testId: string) => page.getByTestId(testId).textContent()
const logged = (p: MockPage, line: string) => p.consoleLines.some((l) => l.startsWith(line))

// Every value the view reads when it opens, answered differently from its initial value.
const READS: Record<string, Answer> = {
  get_audio_devices: { value: [{ name: 'USB Mic', is_default: false }, { name: 'Built-in Audio', is_default: true }] },
  get_selected_audio_device: { value: 'USB Mic' },
  get_recording_mode: { value: 'push_to_talk' },
  get_use_gpu: { value: false },
  get_parakeet_use_gpu: { value: true },
  get_gpu_status: { value: { gpu_enabled: false, backend: 'CPU', flash_attn: false } },
  'app.version': { value: '0.6.9' },
  'autostart.is_enabled': { value: true },
  get_hide_pill_when_idle: { value: true },
  get_pill_idle_style: { value: 'orb' },
  get_live_typing: { value: true },
  get_sound_cues: { value: true },
}

const READ_FAILURES: Array<[string, string]> = [
  ['get_audio_devices', 'Failed to load audio devices:'],
  ['get_selected_audio_device', 'Failed to load selected audio device:'],
  ['get_recording_mode', 'Failed to load recording mode:'],
  ['get_use_gpu', 'Failed to load Whisper GPU setting:'],
  ['get_parakeet_use_gpu', 'Failed to load Parakeet GPU setting:'],
  ['get_gpu_status', 'Failed to load GPU status:'],
  ['app.version', 'Failed to get app version:'],
  ['autostart.is_enabled', 'Failed to check autostart:'],
  ['get_hide_pill_when_idle', 'Failed to read hide-pill setting:'],
  ['get_pill_idle_style', 'Failed to read pill idle style:'],
  ['get_live_typing', 'Failed to read live-typing setting:'],
  ['get_sound_cues', 'Failed to read sound-cues setting:'],
]

// What each screen of the view shows of the values read.
async function shownValues(p: MockPage) {
  const page = p.page
  const out: Record<string, unknown> = {}
  await tab(p, 'general')
  out.autostart = await text(page, 'row-autostart')
  await tab(p, 'dictation')
  out.mode = await text(page, 'row-recording-mode')
  out.microphone = await page.getByTestId('microphone-select').inputValue()
  out.liveTyping = await text(page, 'row-live-typing')
  out.soundCues = await text(page, 'row-sound-cues')
  await tab(p, 'pill')
  out.pill = await text(page, 'row-hide-pill')
  out.orb = await page.getByTestId('pill-style-orb').getAttribute('aria-pressed')
  await tab(p, 'about')
  out.version = await text(page, 'about-version')
  return out
}

describe('settings view: opening', () => {
  it('reads every value at once and shows what the backend answered', async () => {
    const p = await mainPage(READS)
    await openSettings(p)
    await expect.poll(() => text(p.page, 'row-autostart')).toContain('Enabled')
    expect(await shownValues(p)).toEqual({
      autostart: 'EnabledClick to disable',
      mode: 'Push to talkClick for toggle',
      microphone: 'USB Mic',
      liveTyping: 'EnabledClick to disable',
      soundCues: 'EnabledClick to disable',
      pill: 'Only while dictatingClick to keep always visible',
      orb: 'true',
      version: 'Version 0.6.9',
    })
    const names = (await p.calls()).map((c) => c.name)
    for (const [read] of READ_FAILURES) expect(names).toContain(read)
  })

  it('logs each failed read with its own text and keeps the initial value', async () => {
    const failing = Object.fromEntries(READ_FAILURES.map(([name]) => [name, { error: `${name} broke` }]))
    const p = await mainPage(failing)
    await openSettings(p)
    for (const [name, line] of READ_FAILURES) {
      await expect.poll(() => p.consoleLines.some((l) => l.startsWith(line) && l.includes(`${name} broke`)), { message: line }).toBe(true)
    }
    expect(await shownValues(p)).toEqual({
      autostart: 'DisabledClick to enable',
      mode: 'ToggleClick for push to talk',
      microphone: '',
      liveTyping: 'DisabledClick to enable',
      soundCues: 'DisabledClick to enable',
      pill: 'Always visibleClick to hide until activated',
      orb: 'false',
      version: 'Version …',
    })
  })

  it('opens at the tab handed in, follows one handed in while shown, and opens at "general" otherwise', async () => {
    const p = await mainPage()
    await appReady(p)
    const page = p.page
    const view = page.getByTestId('view-settings')
    // Without a model the record view sends the user to the speech tab.
    await page.getByRole('button', { name: 'Go to Settings to download a model' }).click()
    await view.waitFor()
    expect(await view.getAttribute('data-tab')).toBe('speech')
    expect(await page.getByTestId('speech-tab').count()).toBe(1)
    // The status bar asks for the AI tab while the view is shown.
    await page.getByTestId('statusbar-provider').click()
    await page.getByTestId('menu-provider').getByRole('menuitem', { name: 'More providers…' }).click()
    await expect.poll(() => view.getAttribute('data-tab')).toBe('ai')
    expect(await page.getByTestId('settings-tab-ai').getAttribute('aria-selected')).toBe('true')
    expect(await page.getByTestId('settings-tab-speech').getAttribute('aria-selected')).toBe('false')
    // The same tab handed in again after another was chosen in the view.
    await tab(p, 'general')
    await page.getByTestId('statusbar-provider').click()
    await page.getByTestId('menu-provider').getByRole('menuitem', { name: 'More providers…' }).click()
    await expect.poll(() => view.getAttribute('data-tab')).toBe('ai')
    await page.getByTestId('sidebar-history').click()
    await page.keyboard.press('Control+7')
    await expect.poll(() => page.getByTestId('view-settings').getAttribute('data-tab')).toBe('general')
    expect(await page.getByRole('heading', { level: 1 }).textContent()).toBe('Settings')
    expect(await page.getByRole('tab').allTextContents()).toEqual(['General', 'Dictation', 'Speech & Models', 'AI Cleanup', 'Pill', 'Account & About'])
  })
})

interface ToggleCase {
  row: string
  tab: string
  read: string
  command: string
  args: (on: boolean) => Record<string, unknown>
  on: string
  off: string
  log: string
}

const TOGGLES: ToggleCase[] = [
  { row: 'autostart', tab: 'general', read: 'autostart.is_enabled', command: 'autostart.enable', args: () => ({}), on: 'Enabled', off: 'Disabled', log: 'Failed to toggle autostart:' },
  { row: 'live-typing', tab: 'dictation', read: 'get_live_typing', command: 'set_live_typing', args: (enabled) => ({ enabled }), on: 'Enabled', off: 'Disabled', log: 'Failed to toggle live typing:' },
  { row: 'sound-cues', tab: 'dictation', read: 'get_sound_cues', command: 'set_sound_cues', args: (enabled) => ({ enabled }), on: 'Enabled', off: 'Disabled', log: 'Failed to toggle sound cues:' },
  { row: 'hide-pill', tab: 'pill', read: 'get_hide_pill_when_idle', command: 'set_hide_pill_when_idle', args: (enabled) => ({ enabled }), on: 'Only while dictating', off: 'Always visible', log: 'Failed to toggle hide-pill-when-idle:' },
]

describe('settings view: on/off rows', () => {
  it.each(TOGGLES)('$row flips at once, and a refusal puts it back and says so', async (c) => {
    const p = await mainPage({ [c.command]: { deferred: true }, 'autostart.disable': { deferred: true } })
    await openSettings(p, c.tab)
    const row = p.page.getByTestId(`row-${c.row}`)
    const refusal = p.page.getByTestId(`refusal-${c.row}`)
    await row.click()
    // Shown before the backend answers.
    await expect.poll(() => row.textContent()).toContain(c.on)
    expect(await p.calls(c.command)).toMatchObject([{ args: c.args(true) }])
    await p.release(c.command, { error: 'the settings file is read-only' })
    await expect.poll(() => row.textContent()).toContain(c.off)
    expect(await refusal.textContent()).toContain('the settings file is read-only')
    expect(logged(p, c.log)).toBe(true)

    // A stored change clears the message and stays.
    await row.click()
    await p.release(c.command, { value: null })
    await expect.poll(() => row.textContent()).toContain(c.on)
    expect(await refusal.count()).toBe(0)
    await expect.poll(async () => (await p.calls(c.command)).length).toBe(2)
    expect(await row.getAttribute('data-on')).toBe('true')
  })

  it.each(TOGGLES)('$row: a click before the opening read answers is not undone by that answer', async (c) => {
    const p = await mainPage({ [c.read]: { deferred: true } })
    await openSettings(p, c.tab)
    const row = p.page.getByTestId(`row-${c.row}`)
    await expect.poll(async () => (await p.calls(c.read)).length).toBe(1)
    await row.click()
    await expect.poll(async () => (await p.calls(c.command)).length).toBe(1)
    // The read was taken before the change was stored, so it still says "off".
    await p.release(c.read, { value: false })
    // The answer and the render it causes are done within two frames of the release.
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(null)))))
    expect(await row.textContent()).toContain(c.on)
    expect(await row.getAttribute('data-on')).toBe('true')
  })

  it('turning live typing on while the backend refuses puts the row back to "Disabled"', async () => {
    const p = await mainPage({ set_live_typing: { error: 'Live typing needs a microphone' } })
    await openSettings(p, 'dictation')
    await p.page.getByTestId('row-live-typing').click()
    await expect.poll(() => p.page.getByTestId('refusal-live-typing').count()).toBe(1)
    expect(await text(p.page, 'row-live-typing')).toBe('DisabledClick to enable')
    expect(await p.calls('set_live_typing')).toMatchObject([{ args: { enabled: true } }])
  })

  it('launch at startup off calls the disable operation', async () => {
    const p = await mainPage({ 'autostart.is_enabled': { value: true } })
    await openSettings(p)
    const row = p.page.getByTestId('row-autostart')
    await expect.poll(() => row.textContent()).toContain('Enabled')
    expect(await p.page.getByTestId('view-settings').textContent()).toContain('hide to the system tray.')
    await row.click()
    await expect.poll(() => row.textContent()).toContain('Disabled')
    await expect.poll(async () => (await p.calls('autostart.disable')).length).toBe(1)
    expect(await p.calls('autostart.enable')).toEqual([])
    expect(await p.page.getByTestId('view-settings').textContent()).toContain('Sayloom will not start automatically on login.')
  })

  it('output mode goes through the frame: set_auto_paste, and back with a message on refusal', async () => {
    const p = await mainPage({ set_auto_paste: { error: 'not now' } })
    await openSettings(p)
    const row = p.page.getByTestId('row-auto-paste')
    expect(await row.textContent()).toContain('Auto-paste at cursor')
    await row.click()
    await expect.poll(() => p.page.getByTestId('refusal-auto-paste').count()).toBe(1)
    expect(await row.textContent()).toContain('Auto-paste at cursor')
    expect(await p.calls('set_auto_paste')).toMatchObject([{ args: { enabled: false } }])
    expect(logged(p, '[App] Failed to set auto-paste:')).toBe(true)
    await p.answer('set_auto_paste', { value: null })
    await row.click()
    await expect.poll(() => row.textContent()).toContain('Copy to clipboard only')
    expect(await p.page.getByTestId('view-settings').textContent()).toContain('Paste manually with Ctrl+V.')
    expect(await p.page.getByTestId('refusal-auto-paste').count()).toBe(0)
  })

  it('the pill style shows the choice at once and puts the previous one back on refusal', async () => {
    const p = await mainPage({ set_pill_idle_style: { deferred: true } })
    await openSettings(p, 'pill')
    const orb = p.page.getByTestId('pill-style-orb')
    const wordmark = p.page.getByTestId('pill-style-wordmark')
    expect(await wordmark.getAttribute('aria-pressed')).toBe('true')
    await orb.click()
    await expect.poll(() => orb.getAttribute('aria-pressed')).toBe('true')
    expect(await p.calls('set_pill_idle_style')).toMatchObject([{ args: { style: 'orb' } }])
    await p.release('set_pill_idle_style', { error: 'refused' })
    await expect.poll(() => wordmark.getAttribute('aria-pressed')).toBe('true')
    expect(await text(p.page, 'refusal-pill-style')).toContain('refused')
    expect(logged(p, 'Failed to set pill idle style:')).toBe(true)
  })

  it('the recording mode changes only once the backend stored it', async () => {
    const p = await mainPage({ set_recording_mode: { deferred: true } })
    await openSettings(p, 'dictation')
    const row = p.page.getByTestId('row-recording-mode')
    await row.click()
    await expect.poll(async () => (await p.calls('set_recording_mode')).length).toBe(1)
    expect(await p.calls('set_recording_mode')).toMatchObject([{ args: { mode: 'push_to_talk' } }])
    expect(await row.textContent()).toContain('Toggle')
    await p.release('set_recording_mode', { error: 'push to talk needs a key release event' })
    await expect.poll(() => p.page.getByTestId('refusal-recording-mode').count()).toBe(1)
    expect(await row.textContent()).toContain('Toggle')
    expect(logged(p, 'Failed to set recording mode:')).toBe(true)
    await row.click()
    await p.release('set_recording_mode', { value: null })
    await expect.poll(() => row.textContent()).toContain('Push to talk')
    expect(await p.page.getByTestId('view-settings').textContent()).toContain('Hold the hotkey to record, release to transcribe.')
  })

  it('the microphone list marks the default device, and "(System default)" sends null', async () => {
    const p = await mainPage({ ...READS, set_selected_audio_device: { error: 'device gone' } })
    await openSettings(p, 'dictation')
    const select = p.page.getByTestId('microphone-select')
    await expect.poll(() => select.inputValue()).toBe('USB Mic')
    expect(await select.locator('option').allTextContents()).toEqual(['(System default)', 'USB Mic', 'Built-in Audio (Default)'])
    expect(await select.locator('option').evaluateAll((os) => os.map((o) => (o as HTMLOptionElement).value))).toEqual([
      '',
      'USB Mic',
      'Built-in Audio',
    ])
    await select.selectOption({ label: 'Built-in Audio (Default)' })
    await select.selectOption({ label: '(System default)' })
    await expect.poll(async () => (await p.calls('set_selected_audio_device')).map((c) => c.args)).toEqual([
      { deviceName: 'Built-in Audio' },
      { deviceName: null },
    ])
    // Kept on screen although the backend did not store it, and said so.
    expect(await select.inputValue()).toBe('')
    expect(await text(p.page, 'refusal-microphone')).toContain('device gone')
    expect(logged(p, 'Failed to save selected audio device:')).toBe(true)
  })
})

describe('settings view: dictation tab', () => {
  it('captures a hotkey, warns about Alt, keeps capturing on refusal and hands the saved one to the frame', async () => {
    const p = await mainPage({ set_hotkey: { error: 'Ctrl+Alt+H is taken; the previous hotkey is kept' } })
    await openSettings(p, 'dictation')
    const page = p.page
    const section = page.getByTestId('hotkey-section')
    expect(await text(page, 'hotkey-current')).toBe('Ctrl + Shift + Space')
    await section.getByRole('button', { name: 'Change' }).click()
    expect(await text(page, 'hotkey-combo')).toBe('Press a key combination…')
    expect(await section.getByRole('button', { name: 'Save' }).isDisabled()).toBe(true)
    // Escape is a key like another: alone it lacks a modifier and capturing goes on.
    await page.keyboard.press('Escape')
    await expect.poll(() => text(page, 'hotkey-error')).toBe('At least one modifier (Ctrl/Alt/Shift) is required')
    expect(await page.getByTestId('hotkey-capture').count()).toBe(1)
    // The view keys are not seen while capturing.
    await page.keyboard.press('Control+Alt+KeyH')
    await expect.poll(() => text(page, 'hotkey-combo')).toBe('Ctrl + Alt + H')
    expect(await page.getByTestId('hotkey-error').count()).toBe(0)
    expect(await text(page, 'hotkey-alt-warning')).toContain('Heads up: in many apps, pressing Alt opens the menu bar.')
    await section.getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => text(page, 'hotkey-error')).toBe('Ctrl+Alt+H is taken; the previous hotkey is kept')
    expect(await page.getByTestId('hotkey-capture').count()).toBe(1)
    expect(await p.calls('set_hotkey')).toMatchObject([{ args: { hotkey: 'Ctrl+Alt+H' } }])

    await p.answer('set_hotkey', { value: null })
    await section.getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => page.getByTestId('hotkey-current').count()).toBe(1)
    expect(await text(page, 'hotkey-current')).toBe('Ctrl + Alt + H')
    expect(await text(page, 'hotkey-alt-warning')).toContain('Because your hotkey contains Alt')
    // The frame holds it now: the try-it box and the status bar follow.
    expect(await page.getByTestId('try-dictation').locator('kbd').textContent()).toBe('Ctrl+Alt+H')
    await screenshot(page, 'settings-dictation-hotkey-dark')

    await section.getByRole('button', { name: 'Change' }).click()
    await page.keyboard.press('Control+KeyD')
    await section.getByRole('button', { name: 'Cancel' }).click()
    expect(await text(page, 'hotkey-current')).toBe('Ctrl + Alt + H')
    expect(await p.calls('set_hotkey')).toHaveLength(2)
  })

  it('warns about the input-method toggle on a system preferring Japanese', async () => {
    const p = await mainPage()
    await p.page.addInitScript(() => Object.defineProperty(navigator, 'languages', { get: () => ['ja-JP', 'en-US'] }))
    await p.page.reload()
    await openSettings(p, 'dictation')
    const page = p.page
    expect(await text(page, 'hotkey-ime-warning')).toContain('Your input method (IME) uses this shortcut to switch languages')
    await page.getByTestId('hotkey-section').getByRole('button', { name: 'Change' }).click()
    await page.keyboard.press('Control+Space')
    await expect.poll(() => text(page, 'hotkey-combo')).toBe('Ctrl + Space')
    expect(await text(page, 'hotkey-ime-warning')).toContain('Heads up: your input method (IME)')
    await page.keyboard.press('Control+Alt+Space')
    await expect.poll(() => text(page, 'hotkey-combo')).toBe('Ctrl + Alt + Space')
    expect(await page.getByTestId('hotkey-ime-warning').count()).toBe(0)
  })

  it('the try-it box counts the words typed into it and clears', async () => {
    const p = await mainPage()
    await openSettings(p, 'dictation')
    const area = p.page.getByTestId('try-dictation-text')
    expect(await area.getAttribute('placeholder')).toBe('Click here, then press your hotkey')
    await area.focus()
    expect(await area.getAttribute('placeholder')).toBe('Press your hotkey and speak…')
    await area.fill('   ')
    expect(await p.page.getByTestId('try-dictation-count').count()).toBe(0)
    await area.fill('  hello there\n  general   kenobi ')
    expect(await text(p.page, 'try-dictation-count')).toBe('4 words transcribed')
    await p.page.getByTestId('try-dictation').getByRole('button', { name: 'Clear' }).click()
    expect(await area.inputValue()).toBe('')
  })
})

describe('settings view: AI cleanup', () => {
  const SECRET = 'sk-live-7f3a-do-not-show'

  it('saves a key that the page never shows again, and removing it switches the provider to none', async () => {
    const p = await mainPage({ set_provider_api_key: { deferred: true } })
    await openSettings(p, 'ai')
    const page = p.page
    const select = page.getByTestId('provider-select')
    await select.selectOption('openai')
    expect(await p.calls('set_active_provider')).toMatchObject([{ args: { provider: 'openai' } }])
    expect(await text(page, 'provider-description')).toBe('Process via OpenAI API (uses your API key)')
    const input = page.getByTestId('api-key-input')
    expect(await input.getAttribute('type')).toBe('password')
    expect(await input.getAttribute('placeholder')).toBe('Enter OpenAI API key')
    const save = page.getByTestId('api-key').getByRole('button', { name: 'Save' })
    expect(await save.isDisabled()).toBe(true)
    await input.fill(`  ${SECRET} `)
    await p.answer('get_provider_has_key', { value: true })
    await save.click()
    await expect.poll(() => page.getByTestId('api-key').getByRole('button', { name: '…' }).isDisabled()).toBe(true)
    await p.release('set_provider_api_key', { value: null })
    await expect.poll(() => page.getByTestId('api-key').textContent()).toContain('API key configured')
    expect(await p.calls('set_provider_api_key')).toMatchObject([{ args: { provider: 'openai', apiKey: SECRET } }])
    expect(await page.getByTestId('api-key-input').count()).toBe(0)
    const values = await page.locator('input, textarea').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))
    expect(values.join('\n')).not.toContain(SECRET)
    expect(await page.content()).not.toContain(SECRET)
    expect(p.consoleLines.join('\n')).not.toContain(SECRET)
    await screenshot(page, 'settings-ai-key-dark')

    await p.answer('get_provider_has_key', { value: false })
    await page.getByTestId('api-key').getByRole('button', { name: 'Remove' }).click()
    await expect.poll(() => select.inputValue()).toBe('none')
    expect(await p.calls('delete_provider_api_key')).toMatchObject([{ args: { provider: 'openai' } }])
    expect((await p.calls('set_active_provider')).at(-1)).toMatchObject({ args: { provider: 'none' } })
    expect(await page.getByTestId('view-settings').textContent()).toContain('Select a provider above to enable AI processing.')
  })

  it('a failed save keeps the typed key; switching the provider clears it', async () => {
    const p = await mainPage({ set_provider_api_key: { error: 'keyring locked' } })
    await openSettings(p, 'ai')
    const page = p.page
    await page.getByTestId('provider-select').selectOption('openai')
    const input = page.getByTestId('api-key-input')
    await input.fill('sk-half-typed')
    await page.getByTestId('api-key').getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => logged(p, '[Settings] Failed to save API key:')).toBe(true)
    expect(await input.inputValue()).toBe('sk-half-typed')
    await page.getByTestId('provider-select').selectOption('anthropic')
    await expect.poll(() => input.getAttribute('placeholder')).toBe('Enter Anthropic API key')
    expect(await input.inputValue()).toBe('')
    expect(await page.getByTestId('api-key').textContent()).toContain('Never sent anywhere except Anthropic.')
    expect(await page.getByTestId('view-settings').textContent()).toContain('AI processing enabled — select a mode on the Record tab')
  })

  it('"Manage styles" opens the modes view', async () => {
    const p = await mainPage()
    await openSettings(p, 'ai')
    await p.page.getByRole('button', { name: 'Manage styles' }).click()
    await p.page.getByTestId('view-modes').waitFor()
  })
})

// A page whose account is not linked yet when the settings open (the frame has its token).
async function unlinkedAbout(answers: Record<string, Answer> = {}) {
  const p = await mainPage(answers)
  await appReady(p)
  await p.answer('get_user_token_status', { value: null })
  await openSettings(p, 'about')
  return p
}

describe('settings view: account', () => {
  it('the setup code keeps A-Z and 0-9 upper-cased, at most six, and Link needs four', async () => {
    const p = await unlinkedAbout({ claim_user_token: { deferred: true } })
    const page = p.page
    await page.getByRole('button', { name: 'Enter code manually' }).click()
    const code = page.getByTestId('setup-code')
    const link = page.getByTestId('code-entry').getByRole('button', { name: 'Link' })
    for (const [typed, kept, ready] of [
      ['ab-12c', 'AB12C', true],
      ['a b', 'AB', false],
      ['ab1', 'AB1', false],
      ['ab1z', 'AB1Z', true],
      ['ä1b2c', '1B2C', true],
    ] as const) {
      await code.fill('')
      await code.pressSequentially(typed)
      expect(await code.inputValue(), typed).toBe(kept)
      expect(await link.isDisabled(), typed).toBe(!ready)
    }
    await code.fill('')
    await code.pressSequentially('abc123x')
    expect(await code.inputValue()).toBe('ABC123')
    await link.click()
    await expect.poll(async () => (await p.calls('claim_user_token')).length).toBe(1)
    expect(await p.calls('claim_user_token')).toMatchObject([{ args: { token: null, setupCode: 'ABC123' } }])
    expect(await code.isDisabled()).toBe(true)
    expect(await link.isDisabled()).toBe(true)
    await p.release('claim_user_token', { error: 'That code has expired' })
    await expect.poll(() => text(page, 'link-error')).toBe('That code has expired')
    expect(await code.isDisabled()).toBe(false)

    await link.click()
    await p.release('claim_user_token', { value: { user_token: 'tok-new', email: 'ana@example.test' } })
    await expect.poll(() => text(page, 'link-success')).toBe('Linked to ana@example.test')
    expect(await page.content()).not.toContain('tok-new')
  })

  it('sign in waits for the browser, and the claim events move the state', async () => {
    const p = await unlinkedAbout()
    const page = p.page
    await page.getByRole('button', { name: 'Sign in to link account' }).click()
    await page.getByTestId('link-waiting').waitFor()
    expect(await p.calls('open_signin_browser')).toMatchObject([{ args: { nonce: null } }])
    await page.getByTestId('link-waiting').getByRole('button', { name: 'Cancel' }).click()
    await page.getByRole('button', { name: 'Sign in to link account' }).waitFor()
    await p.emit('deep-link-claim-error', 'The sign-in was cancelled in the browser')
    await expect.poll(() => text(page, 'link-error')).toBe('The sign-in was cancelled in the browser')
    await p.emit('deep-link-claim-success', { email: 'bo@example.test', display_name: 'Bo' })
    await expect.poll(() => text(page, 'link-success')).toBe('Linked to bo@example.test')
  })

  it('cancelling "Switch account" calls nothing; OK and "Sign out" forget the account', async () => {
    const p = await mainPage({ sign_out: { error: 'keyring locked' } })
    await openSettings(p, 'about')
    const page = p.page
    await page.getByTestId('account-linked').waitFor()
    const dialogs: string[] = []
    page.once('dialog', (d) => {
      dialogs.push(d.message())
      void d.dismiss()
    })
    await page.getByRole('button', { name: 'Switch account' }).click()
    await expect.poll(() => dialogs.length).toBe(1)
    expect(dialogs[0].split('\n\n')).toEqual([
      'Switch account?',
      "This fully removes your Sayloom credentials from this device. Use this if you want to sign in as a different person, or if you're handing this computer to someone else.",
      "If you just want to step away, use 'Sign out' instead — it's non-destructive and lets you sign back in instantly.",
    ])
    expect(await p.calls('switch_account')).toEqual([])
    expect(await page.getByTestId('account-linked').count()).toBe(1)

    // A failed sign-out changes nothing.
    await page.getByRole('button', { name: 'Sign out' }).click()
    await expect.poll(() => logged(p, '[Settings] sign_out failed')).toBe(true)
    expect(await page.getByTestId('account-linked').count()).toBe(1)

    page.once('dialog', (d) => void d.accept())
    await page.getByRole('button', { name: 'Switch account' }).click()
    await expect.poll(async () => (await p.calls('switch_account')).length).toBe(1)
    // Without an account the frame shows the linking screen.
    await page.getByTestId('screen-account-link').waitFor()
  })
})

const OFFER: Record<string, Answer> = { 'updater.check': { value: { version: '0.7.0', currentVersion: '0.6.9' } } }

async function offeredUpdate(p: MockPage) {
  await openSettings(p, 'about')
  await p.page.getByRole('button', { name: 'Check for updates' }).click()
  await expect.poll(() => text(p.page, 'update-status')).toBe('v0.7.0 is availableUpdate now')
}

describe('settings view: updates', () => {
  it('checks on the beta channel with its header and on the stable one without', async () => {
    const p = await mainPage()
    await openSettings(p, 'about')
    const page = p.page
    // The update bar checks once by itself; the view's checks come after it.
    await expect.poll(async () => (await p.calls('updater.check')).length, { timeout: 10_000 }).toBe(1)
    const check = page.getByRole('button', { name: 'Check for updates' })
    await check.click()
    await expect.poll(() => text(page, 'update-status')).toBe("You're on the latest version.")
    const beta = page.getByTestId('beta-updates').getByTestId('row-beta')
    expect(await page.getByTestId('beta-updates').getByRole('heading').textContent()).toBe('Beta updates')
    expect(await beta.textContent()).toContain('Stable builds only')
    await beta.click()
    expect(await beta.textContent()).toContain('Receiving beta builds')
    expect(await page.getByTestId('beta-updates').textContent()).toContain(' Takes effect on the next update check.')
    expect(await page.evaluate(() => localStorage.getItem('sl_beta_updates'))).toBe('1')
    await check.click()
    await expect.poll(async () => (await p.calls('updater.check')).length).toBe(3)
    await beta.click()
    expect(await page.evaluate(() => localStorage.getItem('sl_beta_updates'))).toBeNull()
    await check.click()
    await expect.poll(async () => (await p.calls('updater.check')).length).toBe(4)
    expect((await p.calls('updater.check')).slice(1).map((c) => c.args.headers)).toEqual([[], [['X-SL-Channel', 'beta']], []])
  })

  it('reads the beta flag stored before the view opened', async () => {
    const p = await mainPage({}, { storage: { ...RETURNING, sl_beta_updates: '1' } })
    await openSettings(p, 'about')
    expect(await p.page.getByTestId('row-beta').textContent()).toContain('Receiving beta builds')
  })

  it.each([
    { length: null, chunks: [300, 200], percent: '0%' },
    { length: 1000, chunks: [300, 200], percent: '50%' },
  ])('a download of length $length shows $percent, then ready after its finish', async ({ length, chunks, percent }) => {
    const p = await mainPage({ ...OFFER, 'updater.download_and_install': { deferred: true } })
    await offeredUpdate(p)
    await p.page.getByRole('button', { name: 'Update now' }).click()
    await expect.poll(async () => (await p.calls('updater.download_and_install')).length).toBe(1)
    const names = (await p.calls()).map((c) => c.name)
    // The backend hears of the installation before it starts.
    expect(names.lastIndexOf('begin_update_install')).toBeGreaterThan(-1)
    expect(names.lastIndexOf('begin_update_install')).toBeLessThan(names.indexOf('updater.download_and_install'))
    expect(await text(p.page, 'update-progress')).toBe('Downloading update… 0%')
    expect(await p.page.getByRole('button', { name: 'Check for updates' }).isDisabled()).toBe(true)
    const [call] = await p.calls('updater.download_and_install')
    const channel = String(call.args.channel)
    await p.emit(channel, { event: 'Started', data: { contentLength: length } })
    for (const chunkLength of chunks) await p.emit(channel, { event: 'Progress', data: { chunkLength } })
    await expect.poll(() => text(p.page, 'update-progress')).toBe(`Downloading update… ${percent}`)
    await p.emit(channel, { event: 'Finished' })
    await expect.poll(() => text(p.page, 'update-status')).toBe('Update downloaded. Restart to apply.Restart now')
    await p.release('updater.download_and_install', { value: null })
    expect(await p.calls('process.restart')).toEqual([])
    await p.page.getByRole('button', { name: 'Restart now' }).click()
    await expect.poll(async () => (await p.calls('process.restart')).length).toBe(1)
  })

  it('an install failure says the install failed, a check failure that the check failed', async () => {
    const p = await mainPage({ ...OFFER, 'updater.download_and_install': { error: 'signature mismatch' } })
    await offeredUpdate(p)
    await p.page.getByRole('button', { name: 'Update now' }).click()
    await expect.poll(() => text(p.page, 'update-status')).toBe('Update failed to install. signature mismatch')
    expect(await p.calls('begin_update_install')).toHaveLength(1)
    await p.answer('updater.check', { error: 'offline' })
    await p.page.getByRole('button', { name: 'Check for updates' }).click()
    await expect.poll(() => text(p.page, 'update-status')).toBe('Update check failed.')
  })
})

describe('settings view: screenshots', () => {
  it.each(THEMES)('every tab in the %s theme', async (theme) => {
    const p = await mainPage(
      { ...READS, get_active_provider: { value: 'openai' } },
      { storage: { ...RETURNING, 'sayloom-theme': theme } },
    )
    await openSettings(p)
    await expect.poll(() => text(p.page, 'row-autostart')).toContain('Enabled')
    for (const id of ['general', 'dictation', 'speech', 'ai', 'pill', 'about']) {
      await tab(p, id)
      if (id === 'about') await expect.poll(() => text(p.page, 'about-version')).toBe('Version 0.6.9')
      // The underline has come to rest under the tab.
      const underline = p.page.locator(`[data-testid=settings-tab-${id}] > span`).last()
      const button = p.page.getByTestId(`settings-tab-${id}`)
      await expect
        .poll(async () => {
          const [u, b] = await Promise.all([underline.boundingBox(), button.boundingBox()])
          return u && b ? Math.abs(u.x + u.width / 2 - (b.x + b.width / 2)) : Infinity
        }, { timeout: 3000, message: `underline under ${id}` })
        .toBeLessThan(1)
      await screenshot(p.page, `settings-${id}-${theme}`)
    }
  })
})

// Streamer mode is offered to one account only, fixed when the pages are built: this suite builds
// them with the digest of its own designated address.
const DESIGNATED = 'Host@Sayloom.test'

describe('streamer mode', () => {
  let dist = ''
  beforeAll(() => {
    dist = mkdtempSync(join(tmpdir(), 'sayloom-streamer-pages-'))
    execFileSync(resolve(__dirname, '../../node_modules/.bin/vite'), ['build', '--logLevel', 'warn'], {
      cwd: resolve(__dirname, '../..'),
      env: { ...process.env, SAYLOOM_UI_OUT_DIR: dist, SAYLOOM_STREAMER_ACCOUNT_DIGEST: fnv1a(DESIGNATED.toLowerCase()) },
      stdio: 'inherit',
    })
  }, 120_000)
  afterAll(() => rmSync(dist, { recursive: true, force: true }))
  const streamerPage = mainPages(() => dist)

  // Links the account with a setup code, whose claim names the account's e-mail.
  async function linkedAs(email: string, storage: Record<string, string> = RETURNING, open = streamerPage) {
    const p = await open({ claim_user_token: { value: { user_token: 'tok-streamer', email } } }, { storage })
    await appReady(p)
    await p.answer('get_user_token_status', { value: null })
    await openSettings(p, 'about')
    await p.page.getByRole('button', { name: 'Enter code manually' }).click()
    await p.page.getByTestId('setup-code').fill('ABCD12')
    await p.page.getByTestId('code-entry').getByRole('button', { name: 'Link' }).click()
    await p.page.getByTestId('link-success').waitFor()
    return p
  }
  const flag = (p: MockPage) => p.page.evaluate(() => localStorage.getItem('sl_streamer_mode'))
  const sidebarRed = (p: MockPage) => p.page.getByTestId('sidebar').getAttribute('data-streamer')

  it('Ctrl+Shift+S toggles the mode once per press in any view for the designated account', async () => {
    const p = await linkedAs('host@sayloom.test')
    const page = p.page
    await tab(p, 'general')
    const row = page.getByTestId('streamer-row')
    expect(await row.textContent()).toBe('OffCtrl+Shift+S')
    await page.keyboard.press('Control+Shift+KeyS')
    await expect.poll(() => row.textContent()).toBe('STREAMING — click to stop')
    expect(await flag(p)).toBe('1')
    await expect.poll(() => sidebarRed(p)).toBe('true')
    await screenshot(page, 'settings-general-streaming-dark')
    await tab(p, 'about')
    expect(await text(page, 'link-success')).toBe('Linked to Sayloom')

    // Held down, the key repeats (an even count of key-downs here); the mode flips once.
    await page.getByTestId('sidebar-history').click()
    await page.getByTestId('view-history').waitFor()
    await page.keyboard.down('Control')
    await page.keyboard.down('Shift')
    await page.keyboard.down('KeyS')
    await page.keyboard.down('KeyS')
    await page.keyboard.up('KeyS')
    await page.keyboard.up('Shift')
    await page.keyboard.up('Control')
    await expect.poll(() => flag(p)).toBeNull()
    await expect.poll(() => sidebarRed(p)).toBeNull()

    // The row toggles it too, and the feedback form masks the address.
    await page.getByTestId('sidebar-settings').click()
    await page.getByTestId('streamer-row').click()
    await expect.poll(() => flag(p)).toBe('1')
    await page.getByTestId('sidebar-feedback').click()
    expect(await page.getByLabel('Email').inputValue()).toBe('Sayloom')
  })

  it('does nothing for another account, yet a flag already on keeps masking', async () => {
    const p = await linkedAs('ana@example.test', { ...RETURNING, sl_streamer_mode: '1' })
    const page = p.page
    expect(await text(page, 'link-success')).toBe('Linked to user@***')
    await tab(p, 'general')
    expect(await page.getByTestId('streamer-row').count()).toBe(0)
    await page.keyboard.press('Control+Shift+KeyS')
    await page.getByTestId('sidebar-feedback').click()
    expect(await page.getByLabel('Email').inputValue()).toBe('user@***')
    expect(await flag(p)).toBe('1')
    expect(await sidebarRed(p)).toBe('true')
  })

  it('the pages built without a designated account never offer it', async () => {
    const p = await linkedAs('host@sayloom.test', RETURNING, mainPage)
    await tab(p, 'general')
    await p.page.keyboard.press('Control+Shift+KeyS')
    expect(await p.page.getByTestId('streamer-row').count()).toBe(0)
    expect(await flag(p)).toBeNull()
  })
})
