import { afterAll, afterEach, beforeAll, expect } from 'vitest'
import { openPage, startBrowser, startServer, type Answer, type Browser, type MockPage, type PageServer } from './harness'

export const TOKEN = 'tok-7f3a-secret-account-token'

// What the backend answers a main page that holds an account token.
export const BACKEND: Record<string, Answer> = {
  get_user_token_status: { value: TOKEN },
  get_hotkey_failure: { value: null },
  get_available_models: { value: [] },
  get_available_parakeet_models: { value: [] },
  get_current_model: { value: 'base.en' },
  get_asr_engine: { value: 'Whisper' },
  get_auto_paste: { value: true },
  get_hotkey: { value: 'Ctrl+Shift+Space' },
  get_language: { value: 'en' },
  get_recent_languages: { value: ['en'] },
  get_voice_enabled: { value: true },
  get_active_provider: { value: 'none' },
  get_processing_mode: { value: 'none' },
  get_provider_has_key: { value: false },
  get_custom_modes: { value: [] },
  get_mode_hotkeys: { value: {} },
  get_dictionary_replacements: { value: [] },
  get_dictionary_vocabulary: { value: [] },
  get_gpu_crash_recovery: { value: false },
  trigger_engine_preload: { value: null },
}

// A profile that has used the main window before.
export const RETURNING = { 'sayloom-onboarding-complete': 'true' }

// A downloaded model, so the record view can dictate.
export const WITH_MODEL: Record<string, Answer> = {
  get_available_models: {
    value: [
      { display_name: 'Base (English)', size_label: '142 MB', downloaded: true, active: true, model_type: 'BaseEn' },
      { display_name: 'Small', size_label: '466 MB', downloaded: false, active: false, model_type: 'Small' },
    ],
  },
}

export const screen = (p: MockPage) => p.page.locator('[data-testid^=screen-]').first().getAttribute('data-testid')
export const view = (p: MockPage) => p.page.locator('[data-testid^=view-]').first().getAttribute('data-testid')

export async function appReady(p: MockPage) {
  await expect.poll(() => screen(p)).toBe('screen-app')
  // The event table is installed once the session is restored.
  await expect
    .poll(() => p.page.evaluate(() => (window as never as { __mock: { listening(n: string): boolean } }).__mock.listening('pipeline-complete')))
    .toBe(true)
}

// One server and browser per test file; every page opened is checked for policy violations and
// page errors when its test ends.
export function mainPages() {
  let server: PageServer
  let browser: Browser
  let open: MockPage[] = []
  beforeAll(async () => {
    server = await startServer()
    browser = await startBrowser()
  })
  afterAll(async () => {
    await browser?.close()
    await server?.close()
  })
  afterEach(async () => {
    for (const p of open) {
      expect(await p.violations()).toEqual([])
      expect(p.consoleLines.filter((l) => l.startsWith('pageerror'))).toEqual([])
      await p.close()
    }
    open = []
  })
  return async function mainPage(
    answers: Record<string, Answer> = {},
    storage?: Record<string, string>,
    fakeClock = false,
  ): Promise<MockPage> {
    const p = await openPage(browser, server, '/index.html', { ...BACKEND, ...answers }, { storage, fakeClock })
    open.push(p)
    return p
  }
}
