import { describe, expect, it } from 'vitest'
import { screenshot, type Answer, type MockPage } from './harness'
import { appReady, mainPages, RETURNING, view, WITH_MODEL } from './mainBackend'

const mainPage = mainPages()

const PARAKEET: Answer = {
  value: [
    { display_name: 'Parakeet TDT v3', size_label: '640 MB', downloaded: true, active: false, model_kind: 'TdtV3Int8' },
  ],
}

async function barPage(answers: Record<string, Answer> = {}, storage: Record<string, string> = RETURNING) {
  const p = await mainPage({ ...WITH_MODEL, ...answers }, storage)
  await appReady(p)
  await expect.poll(() => p.page.getByTestId('statusbar-model').textContent()).toBe('Model: base.en')
  return p
}

const item = (p: MockPage, id: string) => p.page.getByTestId(`statusbar-${id}`)
const menu = (p: MockPage, id: string) => p.page.getByTestId(`menu-${id}`)
const openMenus = (p: MockPage) => p.page.locator('[data-testid^=menu-]').evaluateAll((els) => els.map((e) => e.getAttribute('data-testid')))
const args = async (p: MockPage, name: string) => (await p.calls(name)).map((c) => c.args)

describe('status bar', () => {
  it('opens one menu at a time and closes it on a press outside', async () => {
    const p = await barPage()
    await item(p, 'model').click()
    expect(await openMenus(p)).toEqual(['menu-model'])
    await item(p, 'language').click()
    expect(await openMenus(p)).toEqual(['menu-language'])
    await item(p, 'language').click()
    expect(await openMenus(p)).toEqual([])
    await item(p, 'provider').click()
    await p.page.mouse.click(450, 300)
    await expect.poll(() => openMenus(p)).toEqual([])
    expect(await item(p, 'hotkey').textContent()).toBe('Ctrl + Shift + Space')
  })

  it('switches the Whisper model, also the active one, and the engine with it', async () => {
    const p = await barPage({ get_asr_engine: { value: 'Parakeet' }, get_available_parakeet_models: PARAKEET })
    // No language menu while Parakeet is the engine.
    await expect.poll(() => item(p, 'language').count()).toBe(0)
    await item(p, 'model').click()
    const m = menu(p, 'model')
    expect(await m.innerText()).toMatch(/WHISPER\s+Base \(English\)\s+142 MB\s+PARAKEET\s+Parakeet TDT v3\s+640 MB\s+Download more models/i)
    const reloads = (await p.calls('get_available_models')).length
    await p.answer('get_asr_engine', { value: 'Whisper' })
    await m.getByRole('menuitem', { name: /Base \(English\)/ }).click()
    expect(await openMenus(p)).toEqual([])
    await expect.poll(() => args(p, 'set_whisper_model')).toEqual([{ modelType: 'BaseEn' }])
    expect(await args(p, 'set_asr_engine')).toEqual([{ kind: 'Whisper' }])
    await expect.poll(async () => (await p.calls('get_available_models')).length).toBe(reloads + 1)
    await expect.poll(() => item(p, 'language').count()).toBe(1)
    await item(p, 'model').click()
    await menu(p, 'model').getByRole('menuitem', { name: /Parakeet TDT v3/ }).click()
    await expect.poll(() => args(p, 'set_asr_engine')).toEqual([{ kind: 'Whisper' }, { kind: 'Parakeet' }])
    await item(p, 'model').click()
    await menu(p, 'model').getByRole('menuitem', { name: 'Download more models' }).click()
    await expect.poll(() => view(p)).toBe('view-settings')
  })

  it('says so when no model is downloaded', async () => {
    const p = await mainPage({}, RETURNING)
    await appReady(p)
    await item(p, 'model').click()
    expect(await menu(p, 'model').innerText()).toBe('No models downloaded')
  })

  it('lists the known recent languages and changes the language', async () => {
    const p = await barPage({ get_recent_languages: { value: ['en', 'xx', 'auto', 'fr'] } })
    await expect.poll(() => item(p, 'language').textContent()).toBe('English')
    await item(p, 'language').click()
    const entries = await menu(p, 'language').getByRole('menuitem').allTextContents()
    expect(entries.map((e) => e.replace(/\s+/g, ' ').trim())).toEqual(['Auto-detectBeta', 'English', 'FrenchFrançais', 'More languages…'])
    const recentAsked = (await p.calls('get_recent_languages')).length
    await menu(p, 'language').getByRole('menuitem', { name: /French/ }).click()
    await expect.poll(() => args(p, 'set_language')).toEqual([{ language: 'fr' }])
    await expect.poll(async () => (await p.calls('get_recent_languages')).length).toBe(recentAsked + 1)
    expect(await item(p, 'language').textContent()).toBe('French')
    // The current language changes nothing.
    await item(p, 'language').click()
    await menu(p, 'language').getByRole('menuitem', { name: /French/ }).click()
    await p.page.waitForTimeout(100)
    expect((await p.calls('set_language')).length).toBe(1)
  })

  it.each([
    [['auto'], 'auto', 'Auto', 'No recent languages'],
    [['xx'], 'xx', 'XX', 'No recent languages'],
  ])('with the recent list %j and language %s shows %s and %s', async (recent, language, button, text) => {
    const p = await barPage({ get_recent_languages: { value: recent }, get_language: { value: language } })
    await expect.poll(() => item(p, 'language').textContent()).toBe(button)
    await item(p, 'language').click()
    expect(await menu(p, 'language').innerText()).toContain(text)
  })

  it('shows a failed language change undone', async () => {
    const p = await barPage({ set_language: { error: 'bad language' }, get_recent_languages: { value: ['en', 'de'] } })
    await item(p, 'language').click()
    await menu(p, 'language').getByRole('menuitem', { name: /German/ }).click()
    await expect.poll(() => p.consoleLines.some((l) => l.startsWith('[App] Failed to set language:'))).toBe(true)
    expect(await item(p, 'language').textContent()).toBe('English')
  })

  it('offers the available providers and more', async () => {
    const p = await barPage()
    await item(p, 'provider').click()
    expect(await menu(p, 'provider').getByRole('menuitem').allInnerTexts()).toEqual(['None', 'Sayloom Cloud', 'More providers…'])
    await menu(p, 'provider').getByRole('menuitem', { name: 'Sayloom Cloud' }).click()
    await expect.poll(() => args(p, 'set_active_provider')).toEqual([{ provider: 'sayloom' }])
    expect(await item(p, 'provider').textContent()).toBe('Provider: Sayloom Cloud')
    await item(p, 'provider').click()
    await menu(p, 'provider').getByRole('menuitem', { name: 'More providers…' }).click()
    await expect.poll(() => view(p)).toBe('view-settings')
  })

  it('lists a provider whose key is stored', async () => {
    const p = await barPage({ get_provider_has_key: { value: true } })
    await item(p, 'provider').click()
    await expect.poll(() => menu(p, 'provider').getByRole('menuitem').allInnerTexts()).toEqual(['None', 'Sayloom Cloud', 'OpenAI', 'Anthropic'])
  })

  it('switches between auto-paste and clipboard only, undoing a failure', async () => {
    const p = await barPage()
    await item(p, 'paste').click()
    await menu(p, 'paste').getByRole('menuitem', { name: 'Auto-paste' }).click()
    await item(p, 'paste').click()
    await menu(p, 'paste').getByRole('menuitem', { name: 'Clipboard only' }).click()
    await expect.poll(() => args(p, 'set_auto_paste')).toEqual([{ enabled: false }])
    expect(await item(p, 'paste').textContent()).toBe('Clipboard only')
    await p.answer('set_auto_paste', { error: 'disk full' })
    await item(p, 'paste').click()
    await menu(p, 'paste').getByRole('menuitem', { name: 'Auto-paste' }).click()
    await expect.poll(() => p.consoleLines.some((l) => l.startsWith('[App] Failed to set auto-paste:'))).toBe(true)
    expect(await item(p, 'paste').textContent()).toBe('Clipboard only')
  })

  it('toggles voice input and reads Disabled whatever the dictation does', async () => {
    const p = await barPage()
    const word = p.page.getByTestId('statusbar-voice-word')
    expect(await word.textContent()).toBe('Ready')
    await p.emit('recording-started')
    await expect.poll(() => word.textContent()).toBe('Recording')
    expect(await item(p, 'voice').getAttribute('title')).toBe('Disable voice')
    await item(p, 'voice').click()
    await expect.poll(() => args(p, 'set_voice_enabled')).toEqual([{ enabled: false }])
    expect(await word.textContent()).toBe('Disabled')
    expect(await item(p, 'voice').getAttribute('title')).toBe('Enable voice')
    await p.emit('transcribing')
    await p.page.waitForTimeout(100)
    expect(await word.textContent()).toBe('Disabled')
    await p.answer('set_voice_enabled', { error: 'nope' })
    await item(p, 'voice').click()
    await expect.poll(() => p.consoleLines.some((l) => l.startsWith('[App] Failed to set voice enabled:'))).toBe(true)
    expect(await word.textContent()).toBe('Disabled')
  })

  // The page's own font stack, and the wide sans font every Debian desktop has.
  it.each([null, '"DejaVu Sans"'])('keeps the voice switch whole beside every status word in the font %s', async (font) => {
    const p = await barPage()
    if (font) await p.page.evaluate((f) => void (document.documentElement.style.fontFamily = f), font)
    const word = p.page.getByTestId('statusbar-voice-word')
    const fits = () =>
      p.page.evaluate(() => {
        const box = (id: string) => document.querySelector(`[data-testid=${id}]`)!.getBoundingClientRect()
        const item = box('statusbar-voice')
        // The switch is the item's first part, its knob inside it.
        const track = document.querySelector('[data-testid=statusbar-voice] > span')!.getBoundingClientRect()
        const knob = document.querySelector('[data-testid=statusbar-voice] > span > span')!.getBoundingClientRect()
        const text = box('statusbar-voice-word')
        return {
          item: item.width >= 100,
          track: [track.width, track.height],
          knobInside: knob.left >= track.left && knob.right <= track.right,
          wordFits: text.left >= track.right && text.right <= item.right,
        }
      })
    const whole = { item: true, track: [20, 12], knobInside: true, wordFits: true }
    const steps: Array<[string, () => Promise<unknown>]> = [
      ['Ready', async () => {}],
      ['Recording', () => p.emit('recording-started')],
      ['Transcribing', () => p.emit('transcribing')],
      ['Processing', () => p.emit('processing-started')],
      ['Done', () => p.emit('pipeline-complete', { text: 'hi', word_count: 1 })],
      ['Error', () => p.emit('pipeline-error', 'boom')],
      ['Disabled', () => item(p, 'voice').click()],
    ]
    for (const [text, step] of steps) {
      await step()
      await expect.poll(() => word.textContent()).toBe(text)
      // The knob slides when voice is switched off.
      await expect.poll(fits, { message: text }).toEqual(whole)
    }
  })

  it('draws its menus in both themes', async () => {
    for (const theme of ['dark', 'light'] as const) {
      const p = await barPage({ get_available_parakeet_models: PARAKEET, get_recent_languages: { value: ['en', 'de', 'ja'] } }, { ...RETURNING, 'sayloom-theme': theme })
      for (const id of ['model', 'language', 'provider', 'paste']) {
        await item(p, id).click()
        await p.page.waitForTimeout(150)
        await screenshot(p.page, `status-bar-${id}-menu-${theme}`)
      }
    }
  })
})
