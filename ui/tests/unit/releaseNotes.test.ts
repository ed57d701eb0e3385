import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { parseBody, parseInline, safeLinkTarget } from '../../main/views/whats-new/markup'
import {
  compareSemver,
  entryKind,
  fetchChangelog,
  hasUnseenUpdates,
  markSeen,
  relativeDate,
  shownEntries,
  type ReleaseEntry,
} from '../../main/views/whats-new/releaseNotes'

const sign = (n: number) => Math.sign(n)

describe('compareSemver', () => {
  it.each([
    ['v1.10.0', '1.9.9', 1],
    ['1.9.9', 'v1.10.0', -1],
    ['1.2', '1.2.0', 0],
    ['1.2.x', '1.2.0', 0],
    ['0.6.10', '0.6.9', 1],
    ['0.6.9', '0.6.9', 0],
    ['v0.7.0', 'v0.6.99', 1],
    ['2', '10', -1],
    ['1.0.0-beta', '1.0.0', 0],
    ['1.2.3rc1', '1.2.3', 0],
    ['V1.0.0', '1.0.0', -1],
    ['vv1.0', '1.0', -1],
    ['', '0.0.0', 0],
  ])('%j against %j', (a, b, expected) => {
    expect(sign(compareSemver(a, b))).toBe(expected)
  })
})

describe('release-notes markup', () => {
  it('nests lists by indentation and comes back to the top', () => {
    expect(parseBody('- a\n  - b\n- c')).toEqual([
      {
        t: 'list',
        children: [
          { t: 'item', children: [{ t: 'text', text: 'a' }] },
          { t: 'list', children: [{ t: 'item', children: [{ t: 'text', text: 'b' }] }] },
          { t: 'item', children: [{ t: 'text', text: 'c' }] },
        ],
      },
    ])
  })

  it('opens two levels at once, closes lists on a blank line and on a paragraph', () => {
    const item = (text: string) => ({ t: 'item', children: [{ t: 'text', text }] })
    expect(parseBody('- a\n    - deep\n\n- b\n  Heading line  \n-not an item')).toEqual([
      { t: 'list', children: [item('a'), { t: 'list', children: [{ t: 'list', children: [item('deep')] }] }] },
      { t: 'list', children: [item('b')] },
      { t: 'paragraph', children: [{ t: 'text', text: 'Heading line' }] },
      { t: 'paragraph', children: [{ t: 'text', text: '-not an item' }] },
    ])
  })

  it.each([
    ['`x < y` and **bold**', [{ t: 'code', text: 'x < y' }, { t: 'text', text: ' and ' }, { t: 'bold', children: [{ t: 'text', text: 'bold' }] }]],
    ['<img src=x onerror=alert(1)>', [{ t: 'text', text: '<img src=x onerror=alert(1)>' }]],
    ['a & b', [{ t: 'text', text: 'a & b' }]],
    ['*it* and **b**', [{ t: 'italic', children: [{ t: 'text', text: 'it' }] }, { t: 'text', text: ' and ' }, { t: 'bold', children: [{ t: 'text', text: 'b' }] }]],
    ['`**not bold**`', [{ t: 'code', text: '**not bold**' }]],
    ['``', [{ t: 'text', text: '``' }]],
    ['[docs](https://sayloom.test/docs)', [{ t: 'link', href: 'https://sayloom.test/docs', children: [{ t: 'text', text: 'docs' }] }]],
    ['[plain](http://sayloom.test/)', [{ t: 'link', href: 'http://sayloom.test/', children: [{ t: 'text', text: 'plain' }] }]],
    ['[**bold link**](https://a.test/)', [{ t: 'link', href: 'https://a.test/', children: [{ t: 'bold', children: [{ t: 'text', text: 'bold link' }] }] }]],
    ['[run](javascript:alert(1))', [{ t: 'text', text: 'run)' }]],
    ['[click](javascript:alert)', [{ t: 'text', text: 'click' }]],
    ['[passwords](file:///etc/passwd)', [{ t: 'text', text: 'passwords' }]],
    ['[x](data:text/html,hi)', [{ t: 'text', text: 'x' }]],
    ['[rel](/relative/path)', [{ t: 'text', text: 'rel' }]],
    [
      '[q](https://a.test/x" onmouseover="alert(1))',
      [{ t: 'link', href: 'https://a.test/x%22%20onmouseover=%22alert(1', children: [{ t: 'text', text: 'q' }] }, { t: 'text', text: ')' }],
    ],
  ])('%j', (text, nodes) => {
    expect(parseInline(text)).toEqual(nodes)
  })

  it.each([
    ['https://a.test/', 'https://a.test/'],
    ['HTTPS://A.TEST/x', 'https://a.test/x'],
    ['  https://a.test/  ', 'https://a.test/'],
    ['javascript:alert(1)', null],
    ['JaVaScRiPt:alert(1)', null],
    ['file:///etc/passwd', null],
    ['vbscript:x', null],
    ['//a.test/', null],
    ['mailto:a@b.test', null],
  ])('link target %j', (target, href) => {
    expect(safeLinkTarget(target)).toBe(href)
  })
})

describe('release entries shown', () => {
  const e = (version: string | null, types: string[], summary = '', body = ''): ReleaseEntry => ({
    date: '2026-06-01',
    version,
    type: types.join(' + '),
    types,
    summary,
    body,
  })
  const feed = [e('0.7.1', ['Desktop'], 'Faster start'), e(null, ['desktop']), e('0.6.9', ['desktop']), e('0.7.0', ['web'], 'Dashboard'), e('0.6.10', ['desktop', 'web'], '', 'Fixes **paste**')]
  const versions = (l: ReleaseEntry[]) => l.map((x) => x.version)
  it.each([
    ['desktop', null, false, '', ['0.7.1', null, '0.6.9', '0.6.10']],
    ['all', null, false, '', ['0.7.1', null, '0.6.9', '0.7.0', '0.6.10']],
    ['desktop', '0.6.9', false, '', ['0.7.1', '0.6.10']],
    ['desktop', '0.6.9', true, '', ['0.7.1', null, '0.6.9', '0.6.10']],
    ['all', null, false, ' PASTE ', ['0.6.10']],
    ['all', null, false, 'dash', ['0.7.0']],
    ['all', null, false, '0.7', ['0.7.1', '0.7.0']],
    ['all', null, false, 'web', ['0.7.0', '0.6.10']],
  ] as const)('%s since %s (all: %s) search %j', (filter, since, showAll, search, expected) => {
    expect(versions(shownEntries(feed, filter, since, showAll, search))).toEqual(expected)
  })

  it.each([
    ['Desktop + Web', 'desktop+web'],
    ['DESKTOP', 'desktop'],
    ['web', 'web'],
    ['API', 'other'],
  ])('kind of %j', (type, kind) => {
    expect(entryKind(type)).toBe(kind)
  })

  const NOW = Date.parse('2026-06-15T18:00:00Z')
  it.each([
    ['2026-06-15', 'Today'],
    ['2026-06-20', 'Today'],
    ['2026-06-14', 'Yesterday'],
    ['2026-06-09', '6 days ago'],
    ['2026-06-08', '1 week ago'],
    ['2026-05-17', '4 weeks ago'],
    ['2026-05-16', '1 month ago'],
    ['2025-06-16', '12 months ago'],
    ['2025-06-15', '1 year ago'],
    ['2023-06-01', '3 years ago'],
  ])('%s reads %j', (date, text) => {
    expect(relativeDate(date, NOW)).toBe(text)
  })
})

class MemoryStorage {
  data = new Map<string, string>()
  getItem(k: string) {
    return this.data.has(k) ? this.data.get(k)! : null
  }
  setItem(k: string, v: string) {
    this.data.set(k, String(v))
  }
  removeItem(k: string) {
    this.data.delete(k)
  }
}

describe('fetching the feed', () => {
  let storage: MemoryStorage
  const fresh = { entries: [], latest_date: '2026-06-15' }
  const old = { entries: [], latest_date: '2026-06-01' }
  const KEY = 'sl_changelog_cache_v1_desktop'
  beforeEach(() => {
    storage = new MemoryStorage()
    vi.stubGlobal('window', { localStorage: storage })
    vi.useFakeTimers({ now: Date.parse('2026-06-15T12:00:00Z') })
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
  })
  const cacheAged = (minutes: number, type = 'desktop') =>
    storage.setItem(`sl_changelog_cache_v1_${type}`, JSON.stringify({ fetchedAt: Date.now() - minutes * 60_000, data: old }))

  it.each([
    ['14 minutes old: served from the cache', 14, { ok: true, status: 200, body: fresh }, old, 0],
    ['16 minutes old: fetched again', 16, { ok: true, status: 200, body: fresh }, fresh, 1],
    ['16 minutes old and the request fails: the stale copy', 16, 'network down', old, 1],
    ['16 minutes old and a 503: the stale copy', 16, { ok: false, status: 503, body: null }, old, 1],
    ['no cache and a 503', null, { ok: false, status: 503, body: null }, 'HTTP 503', 1],
    ['no cache and no network', null, 'network down', 'network down', 1],
  ] as const)('%s', async (_, age, reply, expected, requests) => {
    if (age !== null) cacheAged(age)
    const fetchMock = vi.fn(async () => {
      if (typeof reply === 'string') throw new TypeError(reply)
      return { ok: reply.ok, status: reply.status, json: async () => reply.body }
    })
    vi.stubGlobal('fetch', fetchMock)
    const result = fetchChangelog()
    if (typeof expected === 'string') await expect(result).rejects.toThrow(expected)
    else await expect(result).resolves.toEqual(expected)
    expect(fetchMock).toHaveBeenCalledTimes(requests)
    if (requests) expect(fetchMock.mock.calls[0]).toEqual(['https://app.sayloom.com/api/changelog?type=desktop'])
    if (expected === fresh) expect(JSON.parse(storage.getItem(KEY)!)).toEqual({ fetchedAt: Date.now(), data: fresh })
  })

  it('a forced fetch ignores a fresh cache; each feed type has its own cache', async () => {
    cacheAged(1)
    const fetchMock = vi.fn(async () => ({ ok: true, status: 200, json: async () => fresh }))
    vi.stubGlobal('fetch', fetchMock)
    await expect(fetchChangelog({ force: true })).resolves.toEqual(fresh)
    await expect(fetchChangelog({ type: 'all' })).resolves.toEqual(fresh)
    expect(fetchMock.mock.calls[1]).toEqual(['https://app.sayloom.com/api/changelog?type=all'])
  })

  it('an unparsable cache entry is ignored', async () => {
    storage.setItem(KEY, '{not json')
    vi.stubGlobal('fetch', vi.fn(async () => ({ ok: true, status: 200, json: async () => fresh })))
    await expect(fetchChangelog()).resolves.toEqual(fresh)
  })

  it('the seen marker only moves forward', () => {
    expect(hasUnseenUpdates(null)).toBe(false)
    expect(hasUnseenUpdates('2026-06-01')).toBe(true)
    markSeen('2026-06-10')
    markSeen('2026-06-01')
    expect(storage.getItem('sl_last_seen_changelog_date')).toBe('2026-06-10')
    expect(hasUnseenUpdates('2026-06-10')).toBe(false)
    expect(hasUnseenUpdates('2026-06-11')).toBe(true)
  })
})
