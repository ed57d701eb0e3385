import type { StateStorage } from 'zustand/middleware'

// Local storage that skips a write whose text equals the text last read from or written to the
// key, so an unchanged history is not re-written on every level update. Works in memory only
// when local storage is unusable.
export function dedupedStorage(): StateStorage {
  const last = new Map<string, string | null>()
  const memory = new Map<string, string>()
  const storage = (): Storage | null => {
    try {
      return window.localStorage
    } catch {
      return null
    }
  }
  return {
    getItem(name) {
      let value: string | null
      try {
        value = storage()?.getItem(name) ?? memory.get(name) ?? null
      } catch {
        value = memory.get(name) ?? null
      }
      last.set(name, value)
      return value
    },
    setItem(name, value) {
      if (last.get(name) === value) return
      last.set(name, value)
      try {
        const s = storage()
        if (s) s.setItem(name, value)
        else memory.set(name, value)
      } catch {
        memory.set(name, value)
      }
    },
    removeItem(name) {
      last.delete(name)
      memory.delete(name)
      try {
        storage()?.removeItem(name)
      } catch {
        /* in memory only */
      }
    },
  }
}
