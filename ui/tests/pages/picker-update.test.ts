import { describe, expect, it } from 'vitest'
import { screenshot, type MockPage } from './harness'
import { appReady, mainPages, RETURNING, screenOf, THEMES, TOKEN } from './mainApp'

const mainPage = mainPages()

const picker = (p: MockPage) => p.page.getByTestId('shortcut-picker')
const probes = async (p: MockPage) => (await p.calls('probe_hotkey')).map((c) => c.args.hotkey)

describe('shortcut picker', () => {
  it('the newest probe wins when answers come out of order, and Enter saves it', async () => {
    const p = await mainPage({ get_hotkey_failure: { value: 'ctrl+shift+h' }, probe_hotkey: { deferred: true } })
    await appReady(p)
    const page = p.page
    await picker(p).waitFor()
    // The suggestion equal to the failed combination is left out, whatever its case.
    expect(await picker(p).getByRole('button', { name: /\+/ }).allTextContents()).toEqual(['Ctrl + Alt + Space', 'Alt + Shift + V'])
    await page.keyboard.press('Control+1')
    await expect.poll(() => probes(p)).toEqual(['Ctrl+1'])
    // Ctrl+1 is taken by the picker, not by the view keys.
    expect(await page.locator('[data-testid^=view-]').first().getAttribute('data-testid')).toBe('view-record')
    await picker(p).getByRole('button', { name: 'Ctrl + Alt + Space' }).click()
    await expect.poll(() => probes(p)).toEqual(['Ctrl+1', 'Ctrl+Alt+Space'])
    expect(await page.getByTestId('probe-badge').textContent()).toBe('Checking…')
    // Enter while checking does nothing.
    await page.keyboard.press('Enter')
    await p.release('probe_hotkey', { value: true }, 'newest')
    await expect.poll(() => page.getByTestId('probe-badge').textContent()).toBe('Available')
    await p.release('probe_hotkey', { value: false }, 'oldest')
    await page.waitForTimeout(200)
    expect(await page.getByTestId('probe-badge').textContent()).toBe('Available')
    expect(await page.getByTestId('probe-message').textContent()).toBe('Available — looks good.')
    expect(await page.getByTestId('capture-box').textContent()).toContain('Ctrl+Alt+Space')
    expect(await p.calls('set_hotkey')).toEqual([])
    await page.keyboard.press('Enter')
    await expect.poll(() => picker(p).count()).toBe(0)
    expect((await p.calls('set_hotkey')).map((c) => c.args)).toEqual([{ hotkey: 'Ctrl+Alt+Space' }])
    expect(await page.getByTestId('no-shortcut-banner').count()).toBe(0)
  })

  it('debounces typing into one probe and marks taken, invalid and refused combinations', async () => {
    const p = await mainPage({
      get_hotkey_failure: { value: 'Ctrl+Shift+Space' },
      probe_hotkey: { value: false },
      set_hotkey: { error: 'The hotkey could not be registered' },
    })
    await appReady(p)
    const page = p.page
    await picker(p).waitFor()
    await page.keyboard.press('Control+Alt+A')
    await page.keyboard.press('Control+Alt+B')
    await expect.poll(() => page.getByTestId('probe-badge').textContent()).toBe('In use')
    expect(await probes(p)).toEqual(['Ctrl+Alt+B'])
    expect(await page.getByTestId('probe-message').textContent()).toBe('Another app on your computer is already using this combination.')
    await page.keyboard.press('KeyQ')
    await expect.poll(() => page.getByTestId('probe-badge').textContent()).toBe('Invalid')
    expect(await page.getByTestId('probe-message').textContent()).toBe('Hold a modifier (Ctrl, Alt, Shift) and press another key.')
    expect(await page.getByTestId('capture-box').textContent()).toContain('Ctrl+Alt+B')
  })

  it.each([
    ['an unreadable combo', { probe_hotkey: { error: 'unknown key' } }, 'Invalid', "Couldn't read that combo: unknown key", null],
    ['a refused save', { probe_hotkey: { value: true }, set_hotkey: { error: 'Hotkey already in use' } }, 'In use', "Couldn't claim that combo — please try another.", 'Hotkey already in use'],
  ])('%s', async (_, answers, badge, message, saveError) => {
    const p = await mainPage({ get_hotkey_failure: { value: 'Ctrl+Shift+Space' }, ...answers })
    await appReady(p)
    await picker(p).getByRole('button', { name: 'Alt + Shift + V' }).click()
    if (saveError) {
      await expect.poll(() => p.page.getByTestId('probe-badge').textContent()).toBe('Available')
      await picker(p).getByRole('button', { name: 'Save & continue' }).click()
    }
    await expect.poll(() => p.page.getByTestId('probe-badge').textContent()).toBe(badge)
    expect(await p.page.getByTestId('probe-message').textContent()).toBe(message)
    const saveErrors = await p.page.getByTestId('save-error').allTextContents()
    expect(saveErrors).toEqual(saveError ? [saveError] : [])
    expect(await picker(p).count()).toBe(1)
  })

  it('Skip leaves the banner; "Choose shortcut" opens an empty picker; Escape skips', async () => {
    const p = await mainPage({ get_hotkey_failure: { value: 'Ctrl+Shift+H' }, probe_hotkey: { value: true } })
    await appReady(p)
    const page = p.page
    await picker(p).getByRole('button', { name: 'Alt + Shift + V' }).click()
    await expect.poll(() => page.getByTestId('probe-badge').textContent()).toBe('Available')
    await picker(p).getByRole('button', { name: 'Skip for now' }).click()
    await expect.poll(() => picker(p).count()).toBe(0)
    const banner = page.getByTestId('no-shortcut-banner')
    expect(await banner.textContent()).toBe(
      "No keyboard shortcut active. Sayloom can't capture your voice until you pick a combo — Ctrl + Shift + H is in use by another app.Choose shortcut",
    )
    await banner.getByRole('button', { name: 'Choose shortcut' }).click()
    await picker(p).waitFor()
    expect(await page.getByTestId('capture-box').textContent()).toBe('Press any key combination…')
    expect(await banner.count()).toBe(0)
    await page.keyboard.press('Escape')
    await banner.waitFor()
    expect(await p.calls('set_hotkey')).toEqual([])
  })

  it('"Quit Sayloom" asks the shell to end the process, and skips when that is refused', async () => {
    for (const [answer, skipped] of [
      [{ value: null }, false],
      [{ error: 'process.exit not allowed' }, true],
    ] as const) {
      const p = await mainPage({ get_hotkey_failure: { value: 'Ctrl+Shift+H' }, 'process.exit': answer })
      await appReady(p)
      await picker(p).getByRole('button', { name: 'Quit Sayloom' }).click()
      await expect.poll(async () => (await p.calls('process.exit')).map((c) => c.args)).toEqual([{ code: 0 }])
      await expect.poll(() => p.page.getByTestId('no-shortcut-banner').count()).toBe(skipped ? 1 : 0)
      expect(await picker(p).count()).toBe(skipped ? 0 : 1)
    }
  })

  it('an empty failed hotkey shows neither the picker nor the banner; the picker shows over the onboarding', async () => {
    const p = await mainPage({}, { storage: {} })
    await expect.poll(() => p.page.getByTestId('screen-onboarding').count()).toBe(1)
    await p.emit('hotkey-registration-failed', 'the hotkey service failed')
    await p.page.waitForTimeout(200)
    expect(await picker(p).count()).toBe(0)
    await p.emit('hotkey-registration-failed', { hotkey: 'Ctrl+Shift+Space', error: 'taken' })
    await picker(p).waitFor()
    expect(await p.page.getByTestId('screen-onboarding').count()).toBe(1)
  })

  it('stays off the start-up spinner and the engine-loading screen; the download notice sits above the banner', async () => {
    const p = await mainPage({ get_hotkey_failure: { value: 'Ctrl+Shift+H' }, get_user_token_status: { deferred: true } })
    await expect.poll(async () => (await p.calls('get_hotkey_failure')).length).toBe(1)
    expect(await screenOf(p)).toBe('screen-startup')
    await p.page.waitForTimeout(200)
    expect(await picker(p).count()).toBe(0)
    await p.release('get_user_token_status', { value: TOKEN })
    await appReady(p)
    await picker(p).waitFor()
    await p.emit('engine-preload-started')
    await expect.poll(() => screenOf(p)).toBe('screen-engine-loading')
    expect(await picker(p).count()).toBe(0)
    await p.emit('engine-preload-complete', { success: true })
    await appReady(p)
    await picker(p).waitFor()
    await picker(p).getByRole('button', { name: 'Skip for now' }).click()
    await p.emit('model-download-progress', { model: 'Small', downloaded_bytes: 1, total_bytes: 4, percentage: 25 })
    const top = (id: string) => p.page.getByTestId(id).evaluate((el) => el.getBoundingClientRect().top)
    await p.page.getByTestId('model-download-notice').waitFor()
    await p.page.getByTestId('no-shortcut-banner').waitFor()
    expect(await top('model-download-notice')).toBeLessThan(await top('no-shortcut-banner'))
  })

  it('stays off the account linking screen', async () => {
    const p = await mainPage({
      get_hotkey_failure: { value: 'Ctrl+Shift+H' },
      get_user_token_status: { value: null },
      restore_user_token_from_keyring: { value: null },
      get_signin_url: { value: 'https://web.test/auth/desktop' },
      log_onboarding_step: { value: null },
    })
    await expect.poll(() => screenOf(p)).toBe('screen-account-link')
    await expect.poll(async () => (await p.calls('get_hotkey_failure')).length).toBe(1)
    await p.emit('hotkey-registration-failed', { hotkey: 'Ctrl+Shift+Space', error: 'taken' })
    await p.page.waitForTimeout(300)
    expect(await picker(p).count()).toBe(0)
  })

  it.each(THEMES)('draws the picker and the banner (%s)', async (theme) => {
    const p = await mainPage(
      { get_hotkey_failure: { value: 'Ctrl+Shift+Space' }, probe_hotkey: { value: true } },
      { storage: { ...RETURNING, 'sayloom-theme': theme } },
    )
    await appReady(p)
    await picker(p).getByRole('button', { name: 'Ctrl + Alt + Space' }).click()
    await expect.poll(() => p.page.getByTestId('probe-badge').textContent()).toBe('Available')
    await p.page.waitForTimeout(400)
    await screenshot(p.page, `shortcut-picker-${theme}`)
    await picker(p).getByRole('button', { name: 'Skip for now' }).click()
    await p.page.getByTestId('no-shortcut-banner').waitFor()
    await p.page.waitForTimeout(300)
    await screenshot(p.page, `shortcut-picker-banner-${theme}`)
  })
})

const bar = (p: MockPage) => p.page.getByTestId('update-bar')

async function installEvents(p: MockPage, events: unknown[]) {
  await expect.poll(async () => (await p.calls('updater.download_and_install')).length).toBe(1)
  const [call] = await p.calls('updater.download_and_install')
  expect(call.args.update).toMatchObject({ version: '0.7.0' })
  for (const e of events) await p.emit(String(call.args.channel), e)
}

const OFFER = { 'updater.check': { value: { version: '0.7.0', currentVersion: '0.6.9', available: true } } }

describe('update bar', () => {
  it('offers the update 3 s after the screen shows, holds the restart for a model download, then restarts', async () => {
    const p = await mainPage({ ...OFFER, 'updater.download_and_install': { deferred: true } }, { fakeClock: true })
    await appReady(p)
    const page = p.page
    // The bar starts again each time the application screen shows, from a moment known here.
    await p.emit('engine-preload-started')
    await page.getByTestId('screen-engine-loading').waitFor()
    const before = (await p.calls('updater.check')).length
    await p.emit('engine-preload-complete', { success: true })
    await appReady(p)
    await page.clock.runFor(2900)
    expect(await p.calls('updater.check')).toHaveLength(before)
    await page.clock.runFor(200)
    await expect.poll(() => bar(p).getAttribute('data-status')).toBe('update-available')
    expect((await p.calls('updater.check')).map((c) => c.args).at(-1)).toEqual({ headers: [] })
    expect(await bar(p).textContent()).toContain('Update v0.7.0 available')
    await p.emit('model-download-progress', { model: 'Small English', downloaded_bytes: 10, total_bytes: 24, percentage: 41.6 })
    await bar(p).getByRole('button', { name: 'Update now' }).click()
    await expect.poll(async () => (await p.calls('begin_update_install')).length).toBe(1)
    await installEvents(p, [
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 250 } },
      { event: 'Progress', data: { chunkLength: 126 } },
    ])
    await expect.poll(() => page.getByTestId('update-percent').textContent()).toBe('38%')
    expect(await bar(p).textContent()).toContain('Installing update…')
    await p.emit('model-download-progress', { model: 'Small English', downloaded_bytes: 12, total_bytes: 24, percentage: 50.2 })
    await p.release('updater.download_and_install', { value: null })
    await expect.poll(() => bar(p).getAttribute('data-status')).toBe('waiting-for-model')
    expect(await bar(p).textContent()).toBe('Update ready — restarting after Small English finishes downloading…50%')
    await p.emit('model-download-progress', { model: 'Small English', downloaded_bytes: 20, total_bytes: 24, percentage: 83.4 })
    await expect.poll(() => page.getByTestId('update-percent').textContent()).toBe('83%')
    await screenshot(page, 'update-bar-waiting-dark')
    await page.clock.runFor(10_000)
    expect(await bar(p).getAttribute('data-status')).toBe('waiting-for-model')
    await p.emit('model-download-complete', { model: 'Small English' })
    await expect.poll(() => bar(p).textContent()).toBe('Update installed. Restarting…')
    await page.clock.runFor(1400)
    expect(await p.calls('process.restart')).toEqual([])
    await page.clock.runFor(200)
    await expect.poll(async () => (await p.calls('process.restart')).length).toBe(1)
  })

  it('a stalled model download no longer holds the restart; a missing length shows 0 %', async () => {
    const p = await mainPage({ ...OFFER, 'updater.download_and_install': { deferred: true } }, { fakeClock: true, storage: { ...RETURNING, sl_beta_updates: '1' } })
    await appReady(p)
    await p.page.clock.runFor(3100)
    await expect.poll(() => bar(p).getAttribute('data-status')).toBe('update-available')
    expect((await p.calls('updater.check')).map((c) => c.args)).toEqual([{ headers: [['X-SL-Channel', 'beta']] }])
    await p.emit('model-download-progress', { model: 'Base English', downloaded_bytes: 1, total_bytes: 4, percentage: 25 })
    await bar(p).getByRole('button', { name: 'Update now' }).click()
    await installEvents(p, [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 500 } }])
    await expect.poll(() => p.page.getByTestId('update-percent').textContent()).toBe('0%')
    await p.release('updater.download_and_install', { value: null })
    await expect.poll(() => bar(p).getAttribute('data-status')).toBe('waiting-for-model')
    // Tested every 3 s: the first test after 15 s without progress lets the restart go.
    await p.page.clock.runFor(15_000)
    expect(await bar(p).getAttribute('data-status')).toBe('waiting-for-model')
    await p.page.clock.runFor(3000)
    await expect.poll(() => bar(p).getAttribute('data-status')).toBe('restarting')
    await p.page.clock.runFor(1600)
    await expect.poll(async () => (await p.calls('process.restart')).length).toBe(1)
  })

  it.each([
    ['the dismissed version is not offered again', { sl_dismissed_update_version: '0.7.0' }, OFFER, null],
    ['no update', {}, { 'updater.check': { value: null } }, null],
    ['a failed check', {}, { 'updater.check': { error: 'the feed answered 500' } }, 'Update failed: the feed answered 500'],
  ])('%s', async (_, storage, answers, text) => {
    const p = await mainPage(answers, { fakeClock: true, storage: { ...RETURNING, ...storage } })
    await appReady(p)
    await p.page.clock.runFor(3100)
    await expect.poll(async () => (await p.calls('updater.check')).length).toBe(1)
    await p.page.waitForTimeout(100)
    expect(await bar(p).allTextContents()).toEqual(text ? [text] : [])
  })

  it('dismissing stores the version; a failed install shows its text', async () => {
    const p = await mainPage({ ...OFFER, 'updater.download_and_install': { error: 'signature mismatch' } }, { fakeClock: true })
    await appReady(p)
    await p.page.clock.runFor(3100)
    await bar(p).getByRole('button', { name: 'Update now' }).click()
    await expect.poll(() => bar(p).textContent()).toBe('Update failed: signature mismatch')
    expect(await bar(p).locator('[title]').getAttribute('title')).toBe('signature mismatch')
    const q = await mainPage(OFFER, { fakeClock: true })
    await appReady(q)
    await q.page.clock.runFor(3100)
    await bar(q).getByRole('button', { name: 'Dismiss update notification' }).click()
    await expect.poll(() => bar(q).count()).toBe(0)
    expect(await q.page.evaluate(() => localStorage.getItem('sl_dismissed_update_version'))).toBe('0.7.0')
  })

  it.each(THEMES)('draws the offer and the installation (%s)', async (theme) => {
    const p = await mainPage({ ...OFFER, 'updater.download_and_install': { deferred: true } }, { fakeClock: true, storage: { ...RETURNING, 'sayloom-theme': theme } })
    await appReady(p)
    await p.page.clock.runFor(3100)
    await bar(p).waitFor()
    await screenshot(p.page, `update-bar-offer-${theme}`)
    await bar(p).getByRole('button', { name: 'Update now' }).click()
    await installEvents(p, [{ event: 'Started', data: { contentLength: 100 } }, { event: 'Progress', data: { chunkLength: 64 } }])
    await expect.poll(() => p.page.getByTestId('update-percent').textContent()).toBe('64%')
    await screenshot(p.page, `update-bar-installing-${theme}`)
  })
})
