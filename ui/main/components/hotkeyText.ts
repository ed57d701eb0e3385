// How a hotkey text such as "ctrl+shift+space" reads on screen.

const KEY_NAMES: Record<string, string> = {
  commandorcontrol: 'Ctrl',
  commandorctrl: 'Ctrl',
  cmdorcontrol: 'Ctrl',
  cmdorctrl: 'Ctrl',
  control: 'Ctrl',
  ctrl: 'Ctrl',
  cmd: 'Cmd',
  command: 'Cmd',
  // The Windows key is Super on this desktop.
  super: 'Super',
  meta: 'Super',
  win: 'Super',
  alt: 'Alt',
  option: 'Alt',
  shift: 'Shift',
  space: 'Space',
}

// The key names of a hotkey, one key cap each; a name outside the table is shown as written.
export function hotkeyCaps(hotkey: string): string[] {
  return hotkey
    .split('+')
    .map((k) => k.trim())
    .filter((k) => k.length > 0)
    .map((k) => KEY_NAMES[k.toLowerCase()] ?? k)
}

// The hotkey on one line, every "+" spaced out: "Ctrl + Shift + Space".
export function spacedHotkey(hotkey: string): string {
  return hotkey.split('+').join(' + ')
}

// The warnings for a hotkey that contains Alt or clashes with the input-method toggle, worded for
// the current hotkey and for one being captured.
export const ALT_WARNING =
  'In many apps, pressing Alt opens the menu bar. Because your hotkey contains Alt, pasted text can vanish into a menu instead of landing in your document. Consider changing to a combo without Alt.'
export const IME_WARNING =
  'Your input method (IME) uses this shortcut to switch languages, so it can toggle the IME instead of starting a recording. Consider changing to a combo without Space — like Ctrl+Shift+D.'
export const ALT_CAPTURE_WARNING =
  'Heads up: in many apps, pressing Alt opens the menu bar. If your hotkey contains Alt, pasted text can vanish into a menu instead of landing in your document. Pick a combo without Alt to avoid this.'
export const IME_CAPTURE_WARNING =
  'Heads up: your input method (IME) uses this shortcut to switch languages, so it can toggle the IME instead of starting a recording. A combo without Space — like Ctrl+Shift+D — avoids the conflict.'
