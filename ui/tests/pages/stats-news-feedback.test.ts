import { describe, expect, it } from 'vitest'
import { screenshot, type WebService } from './harness'
import { appReady, history, mainPages, openView, RETURNING, THEMES } from './mainApp'

const mainPage = mainPages()
const DAY = 86_400_000


describe('statistics view', () => {
  const now = Date.now()
  const entries = [
    ...Array.from({ length: 9 }, (_, d) => ({
      text: 'daily notes',
      word_count: 60 + d * 25,
      audio_duration_s: 24 + d * 4,
      duration_ms: 300 + d * 20,
      model: d % 3 ? 'Base English' : 'Small English',
      provider: d % 2 ? 'openai' : 'none',
      timestamp: now - d * DAY,
    })),
    { text: 'an old one', word_count: 400, audio_duration_s: 150, duration_ms: 900, model: 'Base English', timestamp: now - 12 * DAY },
  ]

  it('shows the figures of the stored history and follows a new dictation', async () => {
    const p = await mainPage({}, { storage: { ...RETURNING, ...history(entries) } })
    await openView(p, 'stats')
    const page = p.page
    // 1840 words; 1840 / 40 minutes typing against 436 s spoken.
    expect(await page.getByTestId('stat-Dictations').textContent()).toBe('10')
    expect(await page.getByTestId('stat-Total words').textContent()).toBe('1.8k')
    expect(await page.getByTestId('time-saved').textContent()).toBe('38m')
    expect(await page.getByTestId('milestone-badge').textContent()).toBe('1k words club')
    expect(await page.getByTestId('milestone-progress').textContent()).toBe('18% to 10k')
    expect(await page.getByTestId('streak').textContent()).toBe('9day streak')
    expect(await page.getByTestId('day-bar').count()).toBe(14)
    expect(await page.getByTestId('breakdown-row').count()).toBe(4)
    await p.emit('pipeline-complete', { text: 'one more', word_count: 200, audio_duration_s: 60, duration_ms: 100 })
    await expect.poll(() => page.getByTestId('stat-Dictations').textContent()).toBe('11')
  })

  it.each(THEMES)('draws the figures and the empty face (%s)', async (theme) => {
    for (const [name, list] of [
      ['figures', entries],
      ['empty', []],
    ] as const) {
      const p = await mainPage({}, { storage: { ...RETURNING, 'sayloom-theme': theme, ...history([...list]) } })
      await openView(p, 'stats')
      await p.page.waitForTimeout(900)
      await screenshot(p.page, `statistics-${name}-${theme}`)
    }
  })
})

const day = (n: number) => new Date(Date.now() - n * DAY).toISOString().slice(0, 10)
const FEED = {
  latest_date: day(1),
  entries: [
    {
      date: day(1),
      version: '0.7.1',
      type: 'Desktop',
      types: ['desktop'],
      summary: 'Faster first dictation',
      body: 'The model loads while the window opens.\n- Warm start `x < y`\n  - nested **detail**\n- [Docs](https://docs.sayloom.test/start) and [bad](javascript:alert(1)) and [local](file:///etc/passwd)\n<img src=x onerror=alert(1)>',
    },
    { date: day(20), version: '0.7.0', type: 'Desktop + Web', types: ['desktop', 'web'], summary: 'Custom modes', body: '- *Teams* messages' },
    { date: day(40), version: '0.6.9', type: 'Desktop', types: ['desktop'], summary: 'Installed version', body: 'Base line.' },
    { date: day(50), version: null, type: 'Web', types: ['web'], summary: 'Dashboard redesign', body: 'New charts.' },
  ],
}

describe("what's new view", () => {
  const served = (reply: { status: number; body?: unknown } | null) => {
    const seen: string[] = []
    const service: WebService = (url) => {
      seen.push(url.pathname + url.search)
      return reply
    }
    return { seen, service }
  }

  it('builds the notes as elements: only http(s) links, markup in the feed stays text', async () => {
    const { seen, service } = served({ status: 200, body: FEED })
    const p = await mainPage({}, { webService: service })
    await appReady(p)
    await expect.poll(() => p.page.getByLabel('New content').count()).toBe(1)
    await openView(p, 'whats-new')
    const page = p.page
    await expect.poll(() => page.getByTestId('release-entry').count()).toBe(3)
    const first = page.getByTestId('release-entry').first()
    expect(await first.locator('code').textContent()).toBe('x < y')
    expect(await first.locator('ul ul strong').textContent()).toBe('detail')
    expect(await first.locator('a').evaluateAll((as) => as.map((a) => [a.getAttribute('href'), a.getAttribute('target'), a.textContent]))).toEqual([
      ['https://docs.sayloom.test/start', '_blank', 'Docs'],
    ])
    expect(await first.textContent()).toContain('Docs and bad) and local<img')
    expect(await first.textContent()).toContain('<img src=x onerror=alert(1)>')
    expect(await first.locator('img').count()).toBe(0)
    expect(await first.getByTestId('latest-badge').count()).toBe(1)
    // Seen: the marker is stored and the sidebar dot goes.
    expect(await page.evaluate(() => localStorage.getItem('sl_last_seen_changelog_date'))).toBe(FEED.latest_date)
    expect(await page.getByLabel('New content').count()).toBe(0)
    await page.getByRole('button', { name: 'Everything' }).click()
    await expect.poll(() => page.getByTestId('release-entry').count()).toBe(4)
    await page.getByPlaceholder('Search releases…').fill('nothing like this')
    await expect.poll(() => page.getByText('No matches').count()).toBe(1)
    await page.getByRole('button', { name: 'Clear search' }).first().click()
    await expect.poll(() => page.getByTestId('release-entry').count()).toBe(4)
    // One request for the start-up check and the desktop view within the cache's life, one for "all".
    expect(seen).toEqual(['/api/changelog?type=desktop', '/api/changelog?type=all'])
  })

  it('falls back to a stale cached copy when the feed fails, and says so when there is none', async () => {
    const stale = { sl_changelog_cache_v1_desktop: JSON.stringify({ fetchedAt: Date.now() - 16 * 60_000, data: FEED }) }
    const failing = served(null)
    const p = await mainPage({}, { storage: { ...RETURNING, ...stale }, webService: failing.service })
    await openView(p, 'whats-new')
    await expect.poll(() => p.page.getByTestId('release-entry').count()).toBe(3)
    expect(await p.page.getByTestId('release-error').count()).toBe(0)
    expect(failing.seen.length).toBeGreaterThanOrEqual(1)

    const down = served({ status: 503, body: { error: 'maintenance' } })
    const q = await mainPage({}, { webService: down.service })
    await openView(q, 'whats-new')
    await expect.poll(() => q.page.getByTestId('release-error').textContent()).toBe(
      "Couldn't load the changelog" + 'HTTP 503. Check your connection and try reopening this panel.',
    )
  })

  it('opened from the update bar, shows only the releases after the installed version', async () => {
    const p = await mainPage({ 'updater.check': { value: { version: '0.7.1' } } }, { webService: served({ status: 200, body: FEED }).service })
    await appReady(p)
    await p.page.getByTestId('update-bar').getByRole('button', { name: "What's New" }).click({ timeout: 8000 })
    await p.page.getByTestId('view-whats-new').waitFor()
    await expect.poll(() => p.page.getByTestId('since-banner').textContent()).toBe('Showing changes since v0.6.9Show all releases')
    await expect.poll(() => p.page.getByTestId('release-entry').count()).toBe(2)
    await p.page.getByRole('button', { name: 'Show all releases' }).click()
    await expect.poll(() => p.page.getByTestId('release-entry').count()).toBe(3)
    // A sidebar choice of another view forgets the start version.
    await p.page.getByTestId('sidebar-history').click()
    await p.page.getByTestId('sidebar-whats-new').click()
    await expect.poll(() => p.page.getByTestId('release-entry').count()).toBe(3)
    expect(await p.page.getByTestId('since-banner').count()).toBe(0)
  })

  it.each(THEMES)('draws the timeline (%s)', async (theme) => {
    const p = await mainPage({}, { storage: { ...RETURNING, 'sayloom-theme': theme }, webService: () => ({ status: 200, body: FEED }) })
    await openView(p, 'whats-new')
    await p.page.getByTestId('release-entry').first().waitFor()
    await p.page.waitForTimeout(400)
    await screenshot(p.page, `whats-new-${theme}`)
  })
})

describe('feedback view', () => {
  it('masks the identity in streamer mode and sends the real values', async () => {
    const p = await mainPage()
    await openView(p, 'feedback')
    const page = p.page
    const submit = page.getByRole('button', { name: 'Submit feedback' })
    await page.getByLabel('Email').fill('ana@example.test')
    await page.getByLabel('Name').fill('  Ana  ')
    await page.getByLabel('Category').selectOption('feature')
    await page.getByPlaceholder('Brief summary of your feedback').fill('   ')
    await page.getByPlaceholder('Describe the issue, feature, or feedback in detail…').fill('Please add a dark pill.')
    expect(await submit.isDisabled()).toBe(true)
    await page.getByPlaceholder('Brief summary of your feedback').fill(' Pill colours ')
    await page.evaluate(() => {
      localStorage.setItem('sl_streamer_mode', '1')
      window.dispatchEvent(new Event('sl-streamer-changed'))
    })
    await expect.poll(() => page.getByLabel('Email').inputValue()).toBe('user@***')
    expect(await page.getByLabel('Name').inputValue()).toBe('Sayloom')
    expect(await page.getByLabel('Email').getAttribute('readonly')).not.toBeNull()
    expect(await page.content()).not.toContain('ana@example.test')
    await screenshot(page, 'feedback-streamer-dark')
    await submit.click()
    await expect.poll(() => page.getByTestId('feedback-success').count()).toBe(1)
    expect((await p.calls('submit_beta_feedback')).map((c) => c.args)).toEqual([
      { email: 'ana@example.test', name: 'Ana', category: 'feature', subject: 'Pill colours', description: 'Please add a dark pill.' },
    ])
    expect(await page.getByPlaceholder('Brief summary of your feedback').inputValue()).toBe('')
    expect(await page.getByLabel('Category').inputValue()).toBe('feature')
    await page.evaluate(() => {
      localStorage.removeItem('sl_streamer_mode')
      window.dispatchEvent(new Event('sl-streamer-changed'))
    })
    await expect.poll(() => page.getByLabel('Email').inputValue()).toBe('ana@example.test')
  })

  it('shows the backend error and keeps every field for a retry', async () => {
    const p = await mainPage({ submit_beta_feedback: { error: 'Response error: 429 Too Many Requests' } })
    await openView(p, 'feedback')
    const page = p.page
    await page.getByLabel('Email').fill('ana@example.test')
    await page.getByPlaceholder('Brief summary of your feedback').fill('Crash')
    await page.getByPlaceholder('Describe the issue, feature, or feedback in detail…').fill('It crashed.')
    await page.getByRole('button', { name: 'Submit feedback' }).click()
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Response error: 429 Too Many Requests')
    expect(await page.getByPlaceholder('Brief summary of your feedback').inputValue()).toBe('Crash')
    expect(await page.getByTestId('feedback-success').count()).toBe(0)
    expect((await p.calls('submit_beta_feedback'))[0].args).toMatchObject({ name: '', category: 'bug' })
  })

  it.each(THEMES)('draws the form (%s)', async (theme) => {
    const p = await mainPage({}, { storage: { ...RETURNING, 'sayloom-theme': theme } })
    await openView(p, 'feedback')
    await p.page.getByLabel('Email').fill('ana@example.test')
    await p.page.waitForTimeout(300)
    await screenshot(p.page, `feedback-${theme}`)
  })
})
