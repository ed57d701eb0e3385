import { describe, expect, it } from 'vitest'
import { captureCombo, clashesWithImeToggle, hasAltModifier, keyNameFromCode, type KeyPress } from '../../main/components/hotkeyKeys'

describe('keyNameFromCode', () => {
  it.each([
    ['Space', 'Space'],
    ['KeyA', 'A'],
    ['KeyZ', 'Z'],
    ['Digit0', '0'],
    ['Digit9', '9'],
    ['F1', 'F1'],
    ['F12', 'F12'],
    ['F24', 'F24'],
    ['Enter', 'Enter'],
    ['Tab', 'Tab'],
    ['Escape', 'Escape'],
    ['Backspace', 'Backspace'],
    ['Delete', 'Delete'],
    ['Insert', 'Insert'],
    ['Home', 'Home'],
    ['End', 'End'],
    ['PageUp', 'PageUp'],
    ['PageDown', 'PageDown'],
    ['ArrowUp', 'Up'],
    ['ArrowDown', 'Down'],
    ['ArrowLeft', 'Left'],
    ['ArrowRight', 'Right'],
    ['Minus', '-'],
    ['Equal', '='],
    ['BracketLeft', '['],
    ['BracketRight', ']'],
    ['Backslash', '\\'],
    ['Semicolon', ';'],
    ['Quote', "'"],
    ['Comma', ','],
    ['Period', '.'],
    ['Slash', '/'],
    ['Backquote', '`'],
    ['F0', null],
    ['Numpad1', null],
    ['ShiftLeft', null],
    ['ControlRight', null],
    ['IntlBackslash', null],
    ['KeyAB', null],
    ['toString', null],
    ['', null],
  ])('%j names %j', (code, name) => {
    expect(keyNameFromCode(code)).toBe(name)
  })
})

describe('hasAltModifier', () => {
  it.each([
    ['Ctrl+Alt+Q', true],
    ['alt+1', true],
    ['ALT+Space', true],
    ['Ctrl+Shift+Space', false],
    ['AltGr+Q', false],
    ['Ctrl+Salt', false],
    ['', false],
  ])('%j: %s', (hotkey, expected) => {
    expect(hasAltModifier(hotkey)).toBe(expected)
  })
})

describe('clashesWithImeToggle', () => {
  const ja = () => ['en-US', 'ja-JP']
  const en = () => ['en-US', 'en-GB']
  it.each([
    ['Ctrl+Space', ja, true],
    ['Ctrl+Shift+Space', ja, true],
    ['shift + ctrl + SPACE', ja, true],
    ['Ctrl++Space', ja, true],
    ['Ctrl+Alt+Space', ja, false],
    ['Shift+Space', ja, false],
    ['Ctrl+Shift+K', ja, false],
    ['Ctrl+Space', () => ['ZH-hans'], true],
    ['Ctrl+Space', () => ['ko'], true],
    ['Ctrl+Space', () => ['jav'], false],
    ['Ctrl+Space', en, false],
    ['Ctrl+Shift+Space', en, false],
    ['Ctrl+Space', () => [], false],
    [
      'Ctrl+Space',
      () => {
        throw new Error('no languages')
      },
      false,
    ],
  ])('%j with %s: %s', (hotkey, languages, expected) => {
    expect(clashesWithImeToggle(hotkey, languages)).toBe(expected)
  })
})

describe('capturing a key press', () => {
  const press = (key: string, code: string, mods: Partial<KeyPress> = {}): KeyPress => ({
    key,
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    altGraph: false,
    ...mods,
  })
  it.each([
    ['Shift alone', press('Shift', 'ShiftLeft', { shiftKey: true }), { kind: 'ignored' }],
    ['Control alone', press('Control', 'ControlLeft', { ctrlKey: true }), { kind: 'ignored' }],
    ['AltGr alone', press('AltGraph', 'AltRight', { altGraph: true }), { kind: 'ignored' }],
    ['Meta alone', press('Meta', 'MetaLeft', { metaKey: true }), { kind: 'ignored' }],
    ['a lone key', press('a', 'KeyA'), { kind: 'no-modifier' }],
    ['Shift+A', press('A', 'KeyA', { shiftKey: true }), { kind: 'combo', hotkey: 'Shift+A' }],
    ['AltGr+Q', press('@', 'KeyQ', { altGraph: true }), { kind: 'combo', hotkey: 'Ctrl+Alt+Q' }],
    ['AltGr+Q as Ctrl and Alt', press('@', 'KeyQ', { ctrlKey: true, altKey: true, altGraph: true }), { kind: 'combo', hotkey: 'Ctrl+Alt+Q' }],
    [
      'every modifier',
      press('!', 'Digit1', { metaKey: true, shiftKey: true, altKey: true, ctrlKey: true }),
      { kind: 'combo', hotkey: 'Ctrl+Alt+Shift+Super+1' },
    ],
    ['Super+Space', press(' ', 'Space', { metaKey: true }), { kind: 'combo', hotkey: 'Super+Space' }],
    ['a key without a name', press('1', 'Numpad1', { ctrlKey: true }), { kind: 'ignored' }],
  ])('%s', (_, p, outcome) => {
    expect(captureCombo(p)).toEqual(outcome)
  })
})
