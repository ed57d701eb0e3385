import { describe, expect, it } from 'vitest'
import { screenshot } from './harness'
import { mainPages, openView, RETURNING, THEMES } from './mainApp'

const mainPage = mainPages()

describe('modes view', () => {
  it('creates, edits and deletes a custom mode through the backend', async () => {
    const p = await mainPage({
      add_custom_mode: { value: { id: 'custom-1', name: 'Teams Message', system_prompt: 'Write it for Teams.' } },
    })
    await openView(p, 'modes')
    const page = p.page
    await page.getByRole('button', { name: 'Add custom mode' }).click()
    const add = page.getByTestId('add-form')
    const save = add.getByRole('button', { name: 'Save' })
    await add.getByPlaceholder('Mode name (e.g. Teams Message)').fill('Teams Message')
    expect(await save.isDisabled()).toBe(true)
    await add.getByPlaceholder('System prompt — instructions for how the AI should process the text…').fill('   ')
    expect(await save.isDisabled()).toBe(true)
    await add.getByPlaceholder('System prompt — instructions for how the AI should process the text…').fill('Write it for Teams.')
    expect(await add.getByTestId('prompt-counter').textContent()).toBe('19/2000')
    await save.click()
    await page.getByTestId('custom-mode-custom-1').waitFor()
    expect(await p.calls('add_custom_mode')).toMatchObject([{ args: { name: 'Teams Message', systemPrompt: 'Write it for Teams.' } }])
    expect(await page.getByTestId('custom-count').textContent()).toBe('1')
    expect(await page.getByTestId('add-form').count()).toBe(0)

    await page.getByRole('button', { name: 'Edit mode' }).click()
    const edit = page.getByTestId('edit-form')
    expect(await edit.getByPlaceholder('Mode name').inputValue()).toBe('Teams Message')
    // Sent as typed, untrimmed.
    await edit.getByPlaceholder('Mode name').fill(' Slack ')
    await edit.getByPlaceholder('System prompt…').fill('Casual.')
    await edit.getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => page.getByTestId('custom-mode-custom-1').textContent()).toContain('Casual.')
    expect(await p.calls('update_custom_mode')).toMatchObject([{ args: { id: 'custom-1', name: ' Slack ', systemPrompt: 'Casual.' } }])
    await screenshot(page, 'modes-custom-dark')

    await page.getByRole('button', { name: 'Delete mode' }).click()
    await expect.poll(() => page.getByTestId('custom-mode-custom-1').count()).toBe(0)
    expect(await p.calls('delete_custom_mode')).toMatchObject([{ args: { id: 'custom-1' } }])
    expect(await page.getByTestId('custom-count').count()).toBe(0)
  })

  it('keeps the form open with the backend error, and caps the prompt at 2000 characters', async () => {
    const p = await mainPage({ add_custom_mode: { error: 'A mode with that name already exists' } })
    await openView(p, 'modes')
    const page = p.page
    await page.getByRole('button', { name: 'Add custom mode' }).click()
    const add = page.getByTestId('add-form')
    await add.getByPlaceholder('Mode name (e.g. Teams Message)').fill('Clean')
    await add.getByPlaceholder('System prompt — instructions for how the AI should process the text…').fill('x'.repeat(2100))
    expect(await add.getByTestId('prompt-counter').textContent()).toBe('2000/2000')
    await add.getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => add.textContent()).toContain('A mode with that name already exists')
    await add.getByRole('button', { name: 'Cancel' }).click()
    await page.getByRole('button', { name: 'Add custom mode' }).click()
    expect(await page.getByTestId('add-form').getByPlaceholder('Mode name (e.g. Teams Message)').inputValue()).toBe('')
    expect(await page.getByTestId('add-form').textContent()).not.toContain('already exists')
  })

  it('captures a mode hotkey, shows the backend refusal and warns while no provider is set', async () => {
    const p = await mainPage({ set_mode_hotkey: { error: 'Ctrl+Shift+Space is already the main hotkey' } })
    await openView(p, 'modes')
    const page = p.page
    const field = page.getByTestId('hotkey-clean-up')
    await field.getByRole('button', { name: 'Set hotkey' }).click()
    await page.keyboard.press('KeyA')
    await expect.poll(() => field.textContent()).toContain('At least one modifier (Ctrl/Alt/Shift) is required')
    // The view keys do not fire while capturing.
    await page.keyboard.press('Control+Alt+1')
    await expect.poll(() => field.textContent()).toContain('Ctrl+Alt+1')
    expect(await field.textContent()).toContain('Alt combos can trigger app menus and swallow the paste.')
    expect(await page.getByTestId('view-modes').count()).toBe(1)
    await field.getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => field.textContent()).toContain('is already the main hotkey')
    expect(await field.getAttribute('data-capturing')).toBe('true')
    expect(await p.calls('set_mode_hotkey')).toMatchObject([{ args: { modeId: 'clean-up', hotkey: 'Ctrl+Alt+1' } }])
    await page.keyboard.press('Escape')
    await expect.poll(() => field.getAttribute('data-capturing')).toBe(null)
  })

  it('binds and clears a mode hotkey and saves the main hotkey for "None"', async () => {
    const p = await mainPage({ get_mode_hotkeys: { value: { 'meeting-notes': 'Ctrl+Alt+M' } }, get_hotkey: { value: 'Ctrl+Shift+K' } })
    await openView(p, 'modes')
    const page = p.page
    await expect.poll(() => page.getByTestId('hotkey-none').textContent()).toContain('Ctrl+Shift+K')
    await expect.poll(() => page.getByTestId('mode-meeting-notes').textContent()).toContain('Needs a provider (Settings)')
    expect(await page.getByTestId('mode-clean-up').textContent()).not.toContain('Needs a provider')
    // No clear button for the main hotkey.
    expect(await page.getByTestId('hotkey-none').getByRole('button', { name: 'Clear hotkey' }).count()).toBe(0)
    await page.getByTestId('hotkey-meeting-notes').getByRole('button', { name: 'Clear hotkey' }).click()
    await expect.poll(() => page.getByTestId('mode-meeting-notes').textContent()).not.toContain('Ctrl+Alt+M')
    expect(await p.calls('set_mode_hotkey')).toMatchObject([{ args: { modeId: 'meeting-notes', hotkey: null } }])

    const main = page.getByTestId('hotkey-none')
    await main.getByRole('button', { name: 'Change hotkey' }).click()
    // Save right away saves the current value again.
    await main.getByRole('button', { name: 'Save' }).click()
    await main.getByRole('button', { name: 'Change hotkey' }).click()
    await page.keyboard.press('Control+Shift+F9')
    await main.getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => main.textContent()).toContain('Ctrl+Shift+F9')
    expect((await p.calls('set_hotkey')).map((c) => c.args)).toEqual([{ hotkey: 'Ctrl+Shift+K' }, { hotkey: 'Ctrl+Shift+F9' }])
  })

  it.each(THEMES)('draws the built-in and custom modes (%s)', async (theme) => {
    const p = await mainPage(
      {
        get_custom_modes: { value: [{ id: 'c1', name: 'Standup', system_prompt: 'Turn this into a standup update: yesterday, today, blockers.' }] },
        get_mode_hotkeys: { value: { 'clean-up': 'Ctrl+Alt+C', c1: 'Ctrl+Alt+S' } },
      },
      { storage: { ...RETURNING, 'sayloom-theme': theme } },
    )
    await openView(p, 'modes')
    await p.page.getByTestId('custom-mode-c1').waitFor()
    await p.page.waitForTimeout(400)
    await screenshot(p.page, `modes-${theme}`)
  })
})
