import { describe, expect, it } from 'vitest'
import { isStreamerKey } from '../../main/components/streamerMode'
import {
  deviceArgument,
  hostOf,
  microphoneOptions,
  setupCodeOf,
  setupCodeReady,
  spacedHotkey,
  tabToOpen,
  wordCount,
} from '../../main/views/settings/settingsRules'

describe('settings rules', () => {
  it.each([
    ['ai', 'ai'],
    ['speech', 'speech'],
    [null, 'general'],
    ['', 'general'],
    ['model', 'general'],
  ])('the tab asked for as %j opens %s', (asked, opened) => {
    expect(tabToOpen(asked)).toBe(opened)
  })

  it('lists the system default first, then the devices in order, the default one marked', () => {
    expect(
      microphoneOptions([
        { name: 'USB Mic', is_default: false },
        { name: 'Built-in', is_default: true },
        { name: 'Built-in (Default)', is_default: false },
      ]),
    ).toEqual([
      { value: '', label: '(System default)' },
      { value: 'USB Mic', label: 'USB Mic' },
      { value: 'Built-in', label: 'Built-in (Default)' },
      { value: 'Built-in (Default)', label: 'Built-in (Default)' },
    ])
    expect(microphoneOptions([])).toEqual([{ value: '', label: '(System default)' }])
  })

  it.each([
    ['', null],
    ['USB Mic', 'USB Mic'],
    [' ', ' '],
  ])('the microphone value %j sends %j', (value, sent) => {
    expect(deviceArgument(value)).toBe(sent)
  })

  it.each([
    ['', 0],
    ['   \n\t ', 0],
    ['one', 1],
    ['  two  words ', 2],
    ['tabs\tand\nnew  lines', 4],
  ])('%j counts %d words', (text, words) => {
    expect(wordCount(text)).toBe(words)
  })

  it.each([
    ['Ctrl+Shift+Space', 'Ctrl + Shift + Space'],
    ['F9', 'F9'],
    ['Ctrl+Alt+=', 'Ctrl + Alt + ='],
  ])('the hotkey %s reads %s', (stored, shown) => {
    expect(spacedHotkey(stored)).toBe(shown)
  })

  it.each([
    ['ab-12c', 'AB12C', true],
    ['abc', 'ABC', false],
    ['a1b2', 'A1B2', true],
    ['abc123xyz', 'ABC123', true],
    ['ä ö ü', '', false],
    [' q-w-e ', 'QWE', false],
  ])('a setup code typed %j keeps %j (ready: %s)', (typed, kept, ready) => {
    expect(setupCodeOf(typed)).toBe(kept)
    expect(setupCodeReady(setupCodeOf(typed))).toBe(ready)
  })

  it.each([
    ['https://app.sayloom.com', 'app.sayloom.com'],
    ['http://127.0.0.1:8443', '127.0.0.1:8443'],
    ['not a url', 'not a url'],
  ])('the web service %s reads %s', (origin, host) => {
    expect(hostOf(origin)).toBe(host)
  })

  const press = (key: string, mods: Partial<Record<'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey', boolean>>) => ({
    key,
    ctrlKey: false,
    shiftKey: false,
    altKey: false,
    metaKey: false,
    ...mods,
  })
  it.each([
    [press('S', { ctrlKey: true, shiftKey: true }), true],
    [press('s', { ctrlKey: true, shiftKey: true }), true],
    [press('S', { shiftKey: true }), false],
    [press('s', { ctrlKey: true }), false],
    [press('S', { ctrlKey: true, shiftKey: true, altKey: true }), false],
    [press('D', { ctrlKey: true, shiftKey: true }), false],
  ])('%j is the streamer key: %s', (e, yes) => {
    expect(isStreamerKey(e)).toBe(yes)
  })
})
