import { expect } from 'vitest'
import { pageSuite, type Answer, type MockPage, type WebService } from './harness'

export const TOKEN = 'tok-7f3a-secret-account-token'

// The backend answers a returning user's main page needs to reach the application screen.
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
  'app.version': { value: '0.6.9' },
  'updater.check': { value: null },
}

export const RETURNING = { 'sayloom-onboarding-complete': 'true' }

// Main pages on one suite's server and browser; a page without a given storage is a returning user's.
export function mainPages(dist?: () => string) {
  const openPageOfSuite = pageSuite(dist)
  return (
    answers: Record<string, Answer> = {},
    opts: { storage?: Record<string, string>; fakeClock?: boolean; locale?: string; webService?: WebService } = {},
  ): Promise<MockPage> =>
    openPageOfSuite('/index.html', { ...BACKEND, ...answers }, { ...opts, storage: opts.storage ?? RETURNING })
}

export const screenOf = (p: MockPage) => p.page.locator('[data-testid^=screen-]').first().getAttribute('data-testid')

export async function appReady(p: MockPage) {
  await expect.poll(() => screenOf(p)).toBe('screen-app')
  // The event table is installed once the session is restored.
  await expect
    .poll(() => p.page.evaluate(() => (window as never as { __mock: { listening(n: string): boolean } }).__mock.listening('pipeline-complete')))
    .toBe(true)
}

export async function openView(p: MockPage, id: string) {
  await appReady(p)
  await p.page.getByTestId(`sidebar-${id}`).click()
  await p.page.getByTestId(`view-${id}`).waitFor()
}

// Walks the onboarding wizard of an English system to its end the way a person does: past the
// model step once the model is ready, skipping the microphone test.
export async function finishOnboarding(p: MockPage) {
  const forward = p.page.getByTestId('onboarding-forward')
  const at = (step: number) => expect.poll(() => p.page.getByTestId('screen-onboarding').getAttribute('data-step')).toBe(String(step))
  await at(1)
  await forward.click()
  await at(3)
  await forward.click()
  await at(4)
  await forward.click()
  await p.page.getByTestId('skip-dialog').getByRole('button', { name: 'Skip anyway' }).click()
  for (const step of [5, 6, 7, 8]) {
    await at(step)
    await forward.click()
  }
}

export const THEMES = ['dark', 'light'] as const

// A stored history the way the dictation store writes it.
export function history(entries: Array<Record<string, unknown>>) {
  return { 'sayloom-history': JSON.stringify({ state: { transcriptHistory: entries, lastResult: entries[0] ?? null }, version: 0 }) }
}
