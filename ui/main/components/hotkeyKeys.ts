// Naming of hotkeys as the backend stores them ("Ctrl+Alt+1"), shared by every place that
// captures one: the hotkey field, the settings and the shortcut picker.

const NAMED_KEYS: Readonly<Record<string, string>> = {
  Enter: 'Enter',
  Tab: 'Tab',
  Escape: 'Escape',
  Backspace: 'Backspace',
  Delete: 'Delete',
  Insert: 'Insert',
  Home: 'Home',
  End: 'End',
  PageUp: 'PageUp',
  PageDown: 'PageDown',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backquote: '`',
}

// The name of a key from its physical code, or null for a key a hotkey cannot use.
export function keyNameFromCode(code: string): string | null {
  if (code === 'Space') return 'Space'
  const letter = /^Key([A-Za-z])$/.exec(code)
  if (letter) return letter[1].toUpperCase()
  const digit = /^Digit([0-9])$/.exec(code)
  if (digit) return digit[1]
  if (/^F[1-9][0-9]*$/.test(code)) return code
  return Object.hasOwn(NAMED_KEYS, code) ? NAMED_KEYS[code] : null
}

export function hasAltModifier(hotkey: string): boolean {
  return hotkey.split('+').some((part) => part.toLowerCase() === 'alt')
}

function systemLanguages(): readonly string[] {
  try {
    const list = navigator.languages
    if (list && list.length > 0) return list
    return navigator.language ? [navigator.language] : []
  } catch {
    return []
  }
}

const IME_LANGUAGES = new Set(['zh', 'ja', 'ko'])

// Ctrl+Space and Ctrl+Shift+Space switch the input method on Chinese, Japanese and Korean systems.
export function clashesWithImeToggle(hotkey: string, languages: () => readonly string[] = systemLanguages): boolean {
  let cjk = false
  try {
    cjk = languages().some((tag) => IME_LANGUAGES.has(String(tag).split('-')[0].toLowerCase()))
  } catch {
    cjk = false
  }
  if (!cjk) return false
  const parts = hotkey
    .split('+')
    .map((p) => p.trim().toLowerCase())
    .filter((p) => p !== '')
  if (!parts.includes('space')) return false
  const others = parts.filter((p) => p !== 'space').sort()
  return others.join('+') === 'ctrl' || others.join('+') === 'ctrl+shift'
}

// The parts of a key press that capturing looks at.
export interface KeyPress {
  key: string
  code: string
  ctrlKey: boolean
  altKey: boolean
  shiftKey: boolean
  metaKey: boolean
  altGraph?: boolean
}

export function keyPressOf(e: KeyboardEvent): KeyPress {
  let altGraph = false
  try {
    altGraph = e.getModifierState('AltGraph')
  } catch {
    altGraph = false
  }
  return { key: e.key, code: e.code, ctrlKey: e.ctrlKey, altKey: e.altKey, shiftKey: e.shiftKey, metaKey: e.metaKey, altGraph }
}

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'AltGraph'])

export type CaptureOutcome =
  | { kind: 'ignored' }
  | { kind: 'no-modifier' }
  | { kind: 'combo'; hotkey: string }

// Modifiers in the order Ctrl, Alt, Shift, Super; AltGr counts as Ctrl and Alt.
export function modifiersOf(p: KeyPress): string[] {
  const mods: string[] = []
  if (p.ctrlKey || p.altGraph) mods.push('Ctrl')
  if (p.altKey || p.altGraph) mods.push('Alt')
  if (p.shiftKey) mods.push('Shift')
  if (p.metaKey) mods.push('Super')
  return mods
}

// What one key press makes of the combination being captured (Escape is the caller's).
export function captureCombo(p: KeyPress): CaptureOutcome {
  if (MODIFIER_KEYS.has(p.key)) return { kind: 'ignored' }
  const mods = modifiersOf(p)
  if (mods.length === 0) return { kind: 'no-modifier' }
  const name = keyNameFromCode(p.code)
  if (!name) return { kind: 'ignored' }
  return { kind: 'combo', hotkey: [...mods, name].join('+') }
}

// The parts of a combination as key caps: split at "+", trimmed, empty parts dropped.
export function hotkeyParts(hotkey: string): string[] {
  return hotkey
    .split('+')
    .map((p) => p.trim())
    .filter((p) => p !== '')
}
