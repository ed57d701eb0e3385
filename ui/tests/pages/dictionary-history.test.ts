import { describe, expect, it } from 'vitest'
import { screenshot } from './harness'
import { history, mainPages, openView, RETURNING, THEMES } from './mainApp'

const mainPage = mainPages()

const HOUR = 3_600_000


describe('dictionary view', () => {
  it('adds trimmed replacements and terms, removes them, and writes each whole list', async () => {
    const p = await mainPage({ set_dictionary_vocabulary: { error: 'disk full' } })
    await openView(p, 'dictionary')
    const page = p.page
    expect(await page.getByText('No replacements yet').count()).toBe(1)
    expect(await page.getByTestId('dictionary-count').count()).toBe(0)
    const add = page.getByTestId('add-replacement')
    await page.getByPlaceholder('Find').fill('   ')
    expect(await add.isDisabled()).toBe(true)
    await page.getByPlaceholder('Find').fill('  sail loom ')
    await page.getByPlaceholder('Replace with').fill(' Sayloom ')
    // Enter does nothing in the replacement fields.
    await page.getByPlaceholder('Replace with').press('Enter')
    expect(await page.getByTestId('replacement-row').count()).toBe(0)
    await add.click()
    await page.getByPlaceholder('Find').fill('sail loom')
    await add.click()
    await page.getByPlaceholder('Find').fill('um')
    await add.click()
    await expect.poll(() => page.getByTestId('replacement-row').count()).toBe(3)
    expect(await page.getByPlaceholder('Find').inputValue()).toBe('')
    expect((await p.calls('set_dictionary_replacements')).at(-1)?.args).toEqual({
      replacements: [
        { from: 'sail loom', to: 'Sayloom' },
        { from: 'sail loom', to: '' },
        { from: 'um', to: '' },
      ],
    })
    await page.getByPlaceholder('Add a term').fill('  Kubernetes  ')
    await page.getByPlaceholder('Add a term').press('Enter')
    await page.getByPlaceholder('Add a term').fill('Zustand')
    await page.getByTestId('add-term').click()
    // A failed write keeps the list on screen and empties the field all the same.
    await expect.poll(() => page.getByTestId('vocabulary-chip').allTextContents()).toEqual(['Kubernetes', 'Zustand'])
    expect(await page.getByPlaceholder('Add a term').inputValue()).toBe('')
    expect(await page.getByTestId('dictionary-count').textContent()).toBe('5')
    await page.getByRole('button', { name: 'Remove replacement' }).nth(1).click()
    await page.getByRole('button', { name: 'Remove term' }).first().click()
    await expect.poll(() => page.getByTestId('dictionary-count').textContent()).toBe('3')
    expect((await p.calls('set_dictionary_replacements')).at(-1)?.args).toEqual({
      replacements: [
        { from: 'sail loom', to: 'Sayloom' },
        { from: 'um', to: '' },
      ],
    })
    expect((await p.calls('set_dictionary_vocabulary')).at(-1)?.args).toEqual({ vocabulary: ['Zustand'] })
  })

  it.each(THEMES)('draws the lists and the empty faces (%s)', async (theme) => {
    for (const [name, lists] of [
      ['filled', { replacements: [{ from: 'sail loom', to: 'Sayloom' }, { from: 'jason', to: 'JSON' }], vocabulary: ['Kubernetes', 'WebKitGTK', 'Whisper'] }],
      ['empty', { replacements: [], vocabulary: [] }],
    ] as const) {
      const p = await mainPage(
        { get_dictionary_replacements: { value: lists.replacements }, get_dictionary_vocabulary: { value: lists.vocabulary } },
        { storage: { ...RETURNING, 'sayloom-theme': theme } },
      )
      await openView(p, 'dictionary')
      await p.page.waitForTimeout(400)
      await screenshot(p.page, `dictionary-${name}-${theme}`)
    }
  })
})

describe('history view', () => {
  const now = Date.now()
  const entries = [
    { text: 'send the report tomorrow', processed_text: 'Send the report tomorrow.', word_count: 4, audio_duration_s: 2, duration_ms: 210, post_processing_ms: 640, provider: 'openai', timestamp: now - 30_000 },
    { text: 'hello there general', word_count: 3, audio_duration_s: 1.5, duration_ms: 180, provider: 'none', timestamp: now - 2 * HOUR },
    { text: 'hello', word_count: 1, audio_duration_s: 0.5, duration_ms: 90, timestamp: now - 3 * 24 * HOUR },
    { text: 'a long slow ramble', word_count: 5, audio_duration_s: 20, duration_ms: 900, timestamp: now - 8 * 24 * HOUR },
  ]

  it('searches, shows ages and speeds, copies, deletes the right entry and clears', async () => {
    const p = await mainPage({}, { storage: { ...RETURNING, ...history(entries) } })
    await openView(p, 'history')
    const page = p.page
    const cards = page.getByTestId('history-entry')
    await expect.poll(() => cards.count()).toBe(4)
    expect(await page.getByTestId('entry-age').allTextContents()).toEqual(['just now', '2h ago', '3d ago', new Date(entries[3].timestamp).toLocaleDateString('en-US')])
    // The average leaves out the one-word entry and the slow ramble: 7 words in 3.5 s.
    expect(await page.getByTestId('speed-chip').allTextContents()).toEqual(['120 WPM', '120 WPM', '120 WPM', '15 WPM'])
    expect(await page.getByTestId('speed-chip').first().getAttribute('title')).toBe('120 WPM · your 7-day avg is 120')
    expect(await cards.first().textContent()).toContain('Original: send the report tomorrow')
    expect(await cards.first().textContent()).toContain('OpenAI')
    expect(await cards.nth(1).textContent()).not.toContain('None')

    await page.getByPlaceholder('Search dictations…').fill('hello ')
    await expect.poll(() => cards.count()).toBe(1)
    await page.getByPlaceholder('Search dictations…').fill('zebra')
    await expect.poll(() => page.getByText('No results for "zebra"').count()).toBe(1)
    await page.getByPlaceholder('Search dictations…').fill('HELLO')
    await expect.poll(() => cards.count()).toBe(2)
    await cards.nth(1).getByRole('button', { name: 'Copy' }).click()
    await expect.poll(async () => (await p.calls('clipboard.write_text')).map((c) => c.args)).toEqual([{ text: 'hello' }])
    await expect.poll(() => cards.nth(1).textContent()).toContain('Copied')
    await expect.poll(() => cards.nth(1).textContent(), { timeout: 4000 }).not.toContain('Copied')
    // Deleting under a search removes that entry from the full history.
    await cards.nth(1).getByRole('button', { name: 'Delete entry' }).click()
    await page.getByRole('button', { name: 'Clear search' }).click()
    await expect.poll(() => cards.count()).toBe(3)
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('sayloom-history'))) ?? '{}')
    expect(stored.state.transcriptHistory.map((e: { text: string }) => e.text)).toEqual(['send the report tomorrow', 'hello there general', 'a long slow ramble'])
    await p.emit('pipeline-complete', { text: 'a new one arrives', word_count: 4, audio_duration_s: 2, duration_ms: 100 })
    await expect.poll(() => cards.first().textContent()).toContain('a new one arrives')

    await page.getByRole('button', { name: 'Clear all' }).click()
    await expect.poll(() => page.getByText('Nothing here yet').count()).toBe(1)
    const cleared = JSON.parse((await page.evaluate(() => localStorage.getItem('sayloom-history'))) ?? '{}')
    expect(cleared.state).toEqual({ transcriptHistory: [], lastResult: null })
  })

  it('a failed copy keeps the button reading Copy', async () => {
    const p = await mainPage({ 'clipboard.write_text': { error: 'no clipboard' } }, { storage: { ...RETURNING, ...history(entries.slice(0, 1)) } })
    await openView(p, 'history')
    await p.page.getByRole('button', { name: 'Copy' }).click()
    await expect.poll(() => p.consoleLines.some((l) => l.startsWith('Failed to copy:'))).toBe(true)
    expect(await p.page.getByTestId('history-entry').textContent()).not.toContain('Copied')
  })

  it.each(THEMES)('draws the list and the empty face (%s)', async (theme) => {
    for (const [name, list] of [
      ['list', entries],
      ['empty', []],
    ] as const) {
      const p = await mainPage({}, { storage: { ...RETURNING, 'sayloom-theme': theme, ...history([...list]) } })
      await openView(p, 'history')
      await p.page.waitForTimeout(400)
      await screenshot(p.page, `history-${name}-${theme}`)
    }
  })
})
