import { describe, expect, it } from 'vitest'
import { screenshot, type Answer, type MockPage } from './harness'
import { mainPages, screen, TOKEN } from './mainBackend'
import { WEB_SERVICE_ORIGIN } from './policy'

const mainPage = mainPages()

const SIGNIN = 'https://web.test/auth/desktop'
const TIMEOUT_TEXT = "We didn't hear back from the sign-in browser window. Please try again."

// A backend with no account token anywhere.
const UNLINKED: Record<string, Answer> = {
  get_user_token_status: { value: null },
  restore_user_token_from_keyring: { value: null },
  get_signin_url: { value: SIGNIN },
  open_signin_browser: { value: null },
  poll_claim_by_nonce: { value: null },
  log_onboarding_step: { value: null },
}

async function linkPage(answers: Record<string, Answer> = {}, storage?: Record<string, string>) {
  const p = await mainPage({ ...UNLINKED, ...answers }, storage, true)
  await expect.poll(() => screen(p)).toBe('screen-account-link')
  await expect.poll(async () => (await p.calls('get_signin_url')).length).toBe(1)
  return p
}

const linkState = (p: MockPage) => p.page.getByTestId('screen-account-link').getAttribute('data-link-state')
const steps = async (p: MockPage) => (await p.calls('log_onboarding_step')).map((c) => [c.args.step, c.args.details])
const polledNonces = async (p: MockPage) => (await p.calls('poll_claim_by_nonce')).map((c) => c.args.nonce as string)
const run = (p: MockPage, ms: number) => p.page.clock.runFor(ms)
const signIn = (p: MockPage) => p.page.getByRole('button', { name: 'Sign in to Sayloom' }).click()

describe('account linking screen', () => {
  it('polls every 2 s with the attempt nonce, hints at 15 s, and starts over on Try again', async () => {
    const p = await linkPage()
    expect(await steps(p)).toEqual([['account_link_screen_shown', null]])
    await signIn(p)
    await expect.poll(() => linkState(p)).toBe('waiting')
    const [opened] = await p.calls('open_signin_browser')
    const nonce = opened.args.nonce as string
    expect(nonce).toMatch(/^[0-9a-f]{64}$/)
    expect((await p.calls('get_signin_url')).at(-1)?.args).toEqual({ nonce })
    // At once, then every 2 s.
    await expect.poll(() => polledNonces(p)).toEqual([nonce])
    await run(p, 2000)
    await expect.poll(async () => (await polledNonces(p)).length).toBe(2)
    await run(p, 2000)
    await expect.poll(async () => (await polledNonces(p)).length).toBe(3)
    expect(new Set(await polledNonces(p))).toEqual(new Set([nonce]))

    await run(p, 10_000)
    expect(await p.page.getByTestId('still-waiting').count()).toBe(0)
    await run(p, 1000)
    await expect.poll(() => p.page.getByTestId('still-waiting').textContent()).toContain(
      "Still waiting? If the browser window didn't open, or you already signed in:",
    )
    await run(p, 5000)
    const before = (await polledNonces(p)).length
    await p.page.getByTestId('still-waiting').getByRole('button', { name: 'Try again' }).click()
    await expect.poll(async () => (await p.calls('open_signin_browser')).length).toBe(2)
    const second = (await p.calls('open_signin_browser'))[1].args.nonce as string
    expect(second).toMatch(/^[0-9a-f]{64}$/)
    expect(second).not.toBe(nonce)
    expect(await p.page.getByTestId('still-waiting').count()).toBe(0)
    await run(p, 6000)
    const after = (await polledNonces(p)).slice(before)
    expect(after.length).toBeGreaterThanOrEqual(3)
    expect(new Set(after)).toEqual(new Set([second]))
    await run(p, 8000)
    expect(await p.page.getByTestId('still-waiting').count()).toBe(0)
    await run(p, 1000)
    await expect.poll(() => p.page.getByTestId('still-waiting').count()).toBe(1)
    expect((await steps(p)).filter(([s]) => s === 'account_link_signin_clicked')).toHaveLength(2)
  })

  it('gives up after 180 s from the last attempt and offers the manual address with its nonce', async () => {
    const p = await linkPage({ get_signin_url: { deferred: true } })
    await p.release('get_signin_url', { value: SIGNIN })
    await signIn(p)
    await expect.poll(async () => (await p.calls('get_signin_url')).length).toBe(2)
    const nonce = (await p.calls('get_signin_url'))[1].args.nonce as string
    await p.release('get_signin_url', { value: `${SIGNIN}?nonce=${nonce}` })
    await run(p, 179_000)
    expect(await linkState(p)).toBe('waiting')
    await run(p, 1000)
    await expect.poll(() => linkState(p)).toBe('error')
    expect(await p.page.getByTestId('link-error').textContent()).toBe(TIMEOUT_TEXT)
    const manual = p.page.getByTestId('manual-url')
    expect(await manual.textContent()).toContain('Open this URL manually in your browser')
    expect(await manual.locator('code').getAttribute('title')).toBe(`${SIGNIN}?nonce=${nonce}`)
    expect((await steps(p)).filter(([s]) => s === 'account_link_waiting_timeout')).toHaveLength(1)
    // The poll has stopped.
    const polls = (await polledNonces(p)).length
    await run(p, 10_000)
    expect((await polledNonces(p)).length).toBe(polls)

    await manual.getByRole('button', { name: 'Copy' }).click()
    await expect.poll(async () => (await p.calls('clipboard.write_text')).map((c) => c.args.text)).toEqual([`${SIGNIN}?nonce=${nonce}`])
    await expect.poll(() => manual.getByRole('button').textContent()).toBe('Copied')
    await run(p, 1500)
    await expect.poll(() => manual.getByRole('button').textContent()).toBe('Copy')
    await p.page.getByRole('link', { name: 'Open dashboard' }).click()
    // The web service's dashboard, not the sign-in address's origin.
    await expect.poll(async () => (await p.calls('opener.open_url')).map((c) => c.args.url)).toEqual([`${WEB_SERVICE_ORIGIN}/dashboard`])
  })

  it.each([
    ['Claim failed: ALREADY_CLAIMED by another machine', 'This link was used on another device. Start sign-in again to link this one.'],
    ['Claim failed: nonce expired', 'The sign-in link expired before we heard back. Please try again.'],
    ['Network error: connection refused', 'Network error: connection refused'],
  ])('shows the poll error %j as %j', async (error, text) => {
    const p = await linkPage({ poll_claim_by_nonce: { error } })
    await signIn(p)
    await expect.poll(() => p.page.getByTestId('link-error').textContent()).toBe(text)
    expect(await steps(p)).toContainEqual(['account_link_poll_error', error])
    expect(await p.page.getByRole('button', { name: 'Try again' }).count()).toBe(1)
  })

  it('drops poll answers that arrive after the wait ended', async () => {
    const p = await linkPage({ poll_claim_by_nonce: { deferred: true } })
    await signIn(p)
    await run(p, 4000)
    await expect.poll(async () => (await polledNonces(p)).length).toBe(3)
    await p.page.getByRole('button', { name: 'Cancel' }).click()
    await expect.poll(() => linkState(p)).toBe('idle')
    await p.release('poll_claim_by_nonce', { value: { user_token: TOKEN, email: 'late@example.com', display_name: 'Late' } })
    await run(p, 3000)
    expect(await linkState(p)).toBe('idle')
    expect(await screen(p)).toBe('screen-account-link')
    expect(await p.page.getByText('late@example.com').count()).toBe(0)
  })

  it('links through the poll, shows the e-mail and leaves after 1 s without showing the token', async () => {
    const p = await linkPage({ poll_claim_by_nonce: { value: { user_token: TOKEN, email: 'ada@example.com', display_name: 'Ada' } } })
    await signIn(p)
    await expect.poll(() => p.page.getByTestId('link-success').textContent()).toBe('Linked to ada@example.com')
    expect(await steps(p)).toContainEqual(['account_link_success', 'poll'])
    expect(await p.page.content()).not.toContain(TOKEN)
    await run(p, 900)
    expect(await screen(p)).toBe('screen-account-link')
    await run(p, 200)
    await expect.poll(() => screen(p)).toBe('screen-onboarding')
    expect(p.consoleLines.join('\n')).not.toContain(TOKEN)
  })

  it('takes a token from the credential store and leaves after 500 ms without a click', async () => {
    const p = await mainPage({ ...UNLINKED, restore_user_token_from_keyring: { deferred: true } }, undefined, true)
    await expect.poll(async () => (await p.calls('restore_user_token_from_keyring')).length).toBe(1)
    await p.release('restore_user_token_from_keyring', { value: TOKEN })
    await expect.poll(() => p.page.getByTestId('link-success').textContent()).toBe('Linked to your account')
    expect(await steps(p)).toEqual([
      ['account_link_screen_shown', null],
      ['account_link_keyring_restore', null],
    ])
    await run(p, 400)
    expect(await screen(p)).toBe('screen-account-link')
    await run(p, 200)
    await expect.poll(() => screen(p)).toBe('screen-onboarding')
  })

  it('finishes on a claim link that arrives while idle, once the backend reports the token', async () => {
    const p = await linkPage()
    await p.emit('deep-link-claim-success', { email: 'grace@example.com', display_name: 'Grace' })
    await expect.poll(() => p.page.getByTestId('link-success').textContent()).toBe('Linked to grace@example.com')
    expect(await steps(p)).toContainEqual(['account_link_success', 'deeplink'])
    await p.answer('get_user_token_status', { value: TOKEN })
    const asked = (await p.calls('get_user_token_status')).length
    await run(p, 1400)
    expect((await p.calls('get_user_token_status')).length).toBe(asked)
    await run(p, 200)
    await expect.poll(() => screen(p)).toBe('screen-onboarding')
  })

  it('keeps the success state when the backend has no token after a claim link', async () => {
    const p = await linkPage()
    await p.emit('deep-link-claim-success', { email: 'grace@example.com', display_name: 'Grace' })
    await run(p, 3000)
    expect(await screen(p)).toBe('screen-account-link')
    expect(await linkState(p)).toBe('success')
  })

  it.each([
    ['a claim link error', { }, 'Invalid setup code', 'account_link_deeplink_error'],
    ['a browser that cannot open', { open_signin_browser: { error: 'No browser found' } }, 'No browser found', 'account_link_signin_error'],
  ] as const)('shows %s in the error box', async (_, answers, text, step) => {
    const p = await linkPage(answers as Record<string, Answer>)
    if (step === 'account_link_deeplink_error') await p.emit('deep-link-claim-error', text)
    else await signIn(p)
    await expect.poll(() => p.page.getByTestId('link-error').textContent()).toBe(text)
    expect(await steps(p)).toContainEqual([step, text])
    expect(await p.page.getByTestId('manual-url').locator('code').textContent()).toBe(SIGNIN)
  })

  it.each(['dark', 'light'] as const)('wraps a long address inside the error box (%s)', async (theme) => {
    const error = `Network error: error sending request for url (https://backend.sayloom.test/api/claim/poll?nonce=${'0f'.repeat(32)})`
    const p = await linkPage({ poll_claim_by_nonce: { error } }, { 'sayloom-theme': theme })
    await signIn(p)
    const box = p.page.getByTestId('link-error')
    await expect.poll(() => box.textContent()).toBe(error)
    const overflow = await box.evaluate((el) => {
      const edge = el.getBoundingClientRect().right
      const text = el.querySelector('span')!.getBoundingClientRect().right
      return { scroll: el.scrollWidth - el.clientWidth, past: text - edge }
    })
    expect(overflow.scroll).toBeLessThanOrEqual(0)
    expect(overflow.past).toBeLessThanOrEqual(0)
    await run(p, 300)
    await screenshot(p.page, `linking-error-long-address-${theme}`)
  })

  it('draws every state in both themes', async () => {
    for (const theme of ['dark', 'light'] as const) {
      const p = await linkPage({ poll_claim_by_nonce: { deferred: true } }, { 'sayloom-theme': theme })
      const shot = async (name: string) => {
        await run(p, 300)
        await p.page.waitForTimeout(300)
        await screenshot(p.page, `linking-${name}-${theme}`)
      }
      await shot('idle')
      await signIn(p)
      await shot('waiting')
      await run(p, 15_000)
      await shot('still-waiting')
      await run(p, 165_000)
      await shot('error')
      await p.emit('deep-link-claim-success', { email: 'ada@example.com', display_name: 'Ada' })
      await shot('success')
    }
  })
})
