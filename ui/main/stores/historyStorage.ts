import { createJSONStorage, type PersistStorage, type StateStorage, type StorageValue } from 'zustand/middleware'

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

// The persist middleware hands over the whole persisted state after every change of the store,
// also after the many level and duration updates of a recording. Serialising the history (up to
// 500 entries) each time made garbage at the event rate; a state whose parts are the very objects
// last handed over is not serialised again.
export function unchangedSkippingJSONStorage<S>(getStorage: () => StateStorage): PersistStorage<S> | undefined {
  const json = createJSONStorage<S>(getStorage)
  if (!json) return undefined
  const last = new Map<string, StorageValue<S>>()
  const sameParts = (a: StorageValue<S>, b: StorageValue<S>) => {
    if (a.version !== b.version) return false
    const x = a.state as Record<string, unknown>
    const y = b.state as Record<string, unknown>
    const keys = Object.keys(x)
    return keys.length === Object.keys(y).length && keys.every((k) => Object.is(x[k], y[k]))
  }
  return {
    getItem: (name) => {
      last.delete(name)
      return json.getItem(name)
    },
    setItem: (name, value) => {
      const before = last.get(name)
      if (before && sameParts(before, value)) return
      last.set(name, value)
      return json.setItem(name, value)
    },
    removeItem: (name) => {
      last.delete(name)
      return json.removeItem(name)
    },
  }
}
