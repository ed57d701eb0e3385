import { describe, expect, it } from 'vitest'
import { screenshot, type Answer, type MockPage } from './harness'
import { appReady, finishOnboarding, mainPages, RETURNING, screenOf, TOKEN } from './mainApp'

const openMain = mainPages()

async function mainPage(answers: Record<string, Answer> = {}, storage?: Record<string, string>, fakeClock = false) {
  return openMain(answers, { storage: storage ?? {}, fakeClock })
}

const screen = screenOf
const view = (p: MockPage) => p.page.locator('[data-testid^=view-]').first().getAttribute('data-testid')

describe('main page frame', () => {
  it('walks a fresh profile from the spinner to the account linking screen', async () => {
    const p = await mainPage({ get_user_token_status: { deferred: true } })
    await expect.poll(() => screen(p)).toBe('screen-startup')
    await p.release('get_user_token_status', { value: null })
    await expect.poll(() => screen(p)).toBe('screen-account-link')
    await screenshot(p.page, 'main-account-link-dark')
  })

  it('with a token held, shows the onboarding, then engine loading, then the record view', async () => {
    const p = await mainPage({ get_current_model: { value: null } })
    await expect.poll(() => screen(p)).toBe('screen-onboarding')
    await finishOnboarding(p)
    expect(await p.page.evaluate(() => localStorage.getItem('sayloom-onboarding-complete'))).toBe('true')
    await p.emit('engine-preload-started')
    await expect.poll(() => screen(p)).toBe('screen-engine-loading')
    expect(await p.page.getByText('Loading speech engine...').count()).toBe(1)
    await p.emit('engine-preload-complete', { success: false, skipped: false })
    await expect.poll(() => screen(p)).toBe('screen-app')
    expect(await view(p)).toBe('view-record')
    // A preload that fails without a text shows no toast.
    expect(await p.page.getByTestId('error-toast').count()).toBe(0)
    // One preload of the model the wizard activated, one from the engine watch.
    await expect.poll(async () => (await p.calls('trigger_engine_preload')).length).toBe(2)
  })

  it('never puts the account token on screen, in storage or in the console', async () => {
    const p = await mainPage({}, RETURNING)
    await appReady(p)
    const html = await p.page.content()
    const storage = await p.page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }))
    expect(html).not.toContain(TOKEN)
    expect(storage).not.toContain(TOKEN)
    expect(p.consoleLines.join('\n')).not.toContain(TOKEN)
  })

  it('goes past the onboarding for a profile that chose a theme before', async () => {
    const p = await mainPage({}, { 'sayloom-theme': 'dark' })
    await appReady(p)
  })

  it.each([
    ['record', 'view-record'],
    ['history', 'view-history'],
    ['dictionary', 'view-dictionary'],
    ['stats', 'view-stats'],
    ['feedback', 'view-feedback'],
    ['settings', 'view-settings'],
    ['modes', 'view-dictionary'],
    ['whats-new', 'view-dictionary'],
    ['unknown', 'view-dictionary'],
    [42, 'view-dictionary'],
  ])('"navigate-view" with %j shows %s', async (id, expected) => {
    const p = await mainPage({}, RETURNING)
    await appReady(p)
    await p.page.getByTestId('sidebar-dictionary').click()
    await expect.poll(() => view(p)).toBe('view-dictionary')
    await p.emit('navigate-view', id)
    await p.page.waitForTimeout(100)
    expect(await view(p)).toBe(expected)
  })

  it('switches views with the view keys, also before the application screen shows', async () => {
    const p = await mainPage()
    await expect.poll(() => screen(p)).toBe('screen-onboarding')
    await expect.poll(async () => (await p.calls('get_gpu_crash_recovery')).length).toBe(1)
    await p.page.keyboard.press('Control+7')
    await finishOnboarding(p)
    await expect.poll(() => view(p)).toBe('view-settings')
    for (const [key, expected] of [
      ['Control+2', 'view-history'],
      ['Control+5', 'view-history'],
      ['Control+8', 'view-history'],
      ['Control+4', 'view-stats'],
      ['3', 'view-stats'],
      ['Control+1', 'view-record'],
    ] as const) {
      await p.page.keyboard.press(key)
      await p.page.waitForTimeout(50)
      expect(await view(p), key).toBe(expected)
    }
  })

  it('shows the toast for a closed paste target and clears it after five seconds', async () => {
    const p = await mainPage({}, RETURNING)
    await appReady(p)
    await p.emit('paste-target-gone')
    const shown = Date.now()
    await expect
      .poll(() => p.page.getByTestId('error-toast-text').textContent())
      .toBe('The window you were dictating into closed — your text is on the clipboard, press Ctrl+V to paste it.')
    await expect.poll(() => p.page.getByTestId('error-toast').count(), { timeout: 8000 }).toBe(0)
    expect(Date.now() - shown).toBeGreaterThanOrEqual(4900)
  })

  it.each([
    ['processing-error', 'rate limited', 'AI processing failed: rate limited'],
    ['pipeline-error', 'Transcription failed: no model', 'Transcription failed: no model'],
    ['engine-preload-complete', { success: false, error: 'bad file' }, 'Engine load failed: bad file'],
  ])('"%s" shows its error text', async (event, payload, text) => {
    const p = await mainPage({}, RETURNING)
    await appReady(p)
    await p.emit(event, payload)
    await expect.poll(() => p.page.getByTestId('error-toast-text').textContent()).toBe(text)
  })

  it('keeps a finished dictation in the stored history', async () => {
    const p = await mainPage({}, RETURNING)
    await appReady(p)
    await p.emit('pipeline-complete', { text: 'hello world', word_count: 2, duration_ms: 120, audio_duration_s: 1.5 })
    const stored = JSON.parse((await p.page.evaluate(() => localStorage.getItem('sayloom-history'))) ?? 'null')
    expect(stored.version).toBe(0)
    expect(stored.state.transcriptHistory).toHaveLength(1)
    expect(stored.state.transcriptHistory[0]).toMatchObject({ text: 'hello world', word_count: 2 })
    expect(typeof stored.state.lastResult.timestamp).toBe('number')
  })

  it('draws the frame in both themes and hides to tray from the title bar', async () => {
    for (const theme of ['dark', 'light'] as const) {
      const p = await mainPage({}, { 'sayloom-theme': theme, 'sayloom-sidebar-expanded': 'true' })
      await appReady(p)
      expect(await p.page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(theme === 'light')
      await p.page.waitForTimeout(300)
      await screenshot(p.page, `main-frame-${theme}`)
      await p.page.getByTitle('Hide to tray').first().click()
      await expect.poll(async () => (await p.calls('hide_to_tray')).length).toBe(1)
      // A press on the bar outside its buttons drags the window; on a button it does not.
      expect((await p.calls('window.start_dragging')).length).toBe(0)
      await p.page.getByTestId('title-bar').click({ position: { x: 300, y: 16 } })
      expect((await p.calls('window.start_dragging')).length).toBe(1)
    }
  })
})
