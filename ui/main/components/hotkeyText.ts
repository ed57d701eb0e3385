// How a hotkey text such as "ctrl+shift+space" reads on screen.

const KEY_NAMES: Record<string, string> = {
  ctrl: 'Ctrl',
  control: 'Ctrl',
  alt: 'Alt',
  shift: 'Shift',
  super: 'Super',
  win: 'Super',
  meta: 'Super',
  cmd: 'Super',
  space: 'Space',
}

// The key names of a hotkey, one key cap each.
export function hotkeyCaps(hotkey: string): string[] {
  return hotkey
    .split('+')
    .map((k) => k.trim())
    .filter((k) => k.length > 0)
    .map((k) => KEY_NAMES[k.toLowerCase()] ?? (k === k.toLowerCase() ? k.charAt(0).toUpperCase() + k.slice(1) : k))
}

// The hotkey on one line, every "+" spaced out: "Ctrl + Shift + Space".
export function spacedHotkey(hotkey: string): string {
  return hotkey.split('+').join(' + ')
}
