import { useRef } from 'react'

// A reference that always holds the latest rendered value, for loops that read it every frame
// without restarting when it changes.
export function useLatest<T>(value: T) {
  const ref = useRef(value)
  ref.current = value
  return ref
}
