import type { ViewId } from '../types'

export const NAVIGABLE_VIEWS: ReadonlySet<string> = new Set(['record', 'history', 'stats', 'dictionary', 'feedback', 'settings'])

// Ctrl (or the Windows key) with these keys selects a view.
export const VIEW_KEYS: Readonly<Record<string, ViewId>> = {
  '1': 'record',
  '2': 'history',
  '3': 'dictionary',
  '4': 'stats',
  '6': 'feedback',
  '7': 'settings',
}

export function viewForKey(e: { key: string; ctrlKey: boolean; metaKey: boolean }): ViewId | null {
  if (!e.ctrlKey && !e.metaKey) return null
  return VIEW_KEYS[e.key] ?? null
}
