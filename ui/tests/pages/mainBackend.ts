import { mainPages as appPages, screenOf } from './mainApp'
import type { Answer, MockPage } from './harness'

export { appReady, RETURNING, TOKEN } from './mainApp'

// A downloaded model, so the record view can dictate.
export const WITH_MODEL: Record<string, Answer> = {
  get_available_models: {
    value: [
      { display_name: 'Base (English)', size_label: '142 MB', downloaded: true, active: true, model_type: 'BaseEn' },
      { display_name: 'Small', size_label: '466 MB', downloaded: false, active: false, model_type: 'Small' },
    ],
  },
}

export const screen = screenOf
export const view = (p: MockPage) => p.page.locator('[data-testid^=view-]').first().getAttribute('data-testid')

// The record, notices and status-bar suites open pages with a storage given positionally; no storage
// means a fresh profile.
export function mainPages() {
  const open = appPages()
  return (answers: Record<string, Answer> = {}, storage?: Record<string, string>, fakeClock = false): Promise<MockPage> =>
    open(answers, { storage: storage ?? {}, fakeClock })
}
