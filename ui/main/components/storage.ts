// The page's own preferences in local storage: reads fail as "nothing stored", writes are best
// effort (a full or disabled storage must not break the page).
export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key)
  } catch {
    return null
  }
}

export function writeStored(key: string, value: string) {
  try {
    window.localStorage.setItem(key, value)
  } catch {
    /* best effort */
  }
}

export function removeStored(key: string) {
  try {
    window.localStorage.removeItem(key)
  } catch {
    /* best effort */
  }
}
