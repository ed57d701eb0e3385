import { afterEach, describe, expect, it, vi } from 'vitest'
import { fnv1a, isDesignatedAccount, maskEmail, maskName } from '../../main/components/streamerMode'
import { channelHeaders, progressPercent } from '../../main/update/updateFlow'

describe('streamer mode masks', () => {
  const digest = fnv1a('host@sayloom.test')
  it.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
  ])('FNV-1a of %j is %s', (text, hex) => {
    expect(fnv1a(text)).toBe(hex)
  })
  it.each([
    ['ana@example.test', false, null, 'ana@example.test'],
    [null, false, null, ''],
    ['ana@example.test', true, null, 'user@***'],
    ['Host@Sayloom.test', true, digest, 'Sayloom'],
    ['ana@example.test', true, digest, 'user@***'],
    [null, true, digest, 'user@***'],
  ])('e-mail %j (on: %s, digest %s) shows %j', (email, on, d, shown) => {
    expect(maskEmail(email, on, d)).toBe(shown)
  })
  it.each([
    ['Ana', false, 'Ana'],
    [null, false, null],
    ['Ana', true, 'Sayloom'],
    ['', true, null],
    [null, true, null],
  ])('name %j (on: %s) shows %j', (name, on, shown) => {
    expect(maskName(name, on)).toBe(shown)
  })
  it('without a digest no account is the designated one', () => {
    expect(isDesignatedAccount('host@sayloom.test', null)).toBe(false)
  })
})

describe('update flow', () => {
  afterEach(() => vi.unstubAllGlobals())
  it.each([
    [0, 1000, 0],
    [376, 1000, 38],
    [1000, 1000, 100],
    [500, null, 0],
    [500, 0, 0],
  ])('%d of %s bytes is %d %%', (received, total, percent) => {
    expect(progressPercent(received, total)).toBe(percent)
  })
  it.each([
    ['1', [['X-SL-Channel', 'beta']]],
    ['true', []],
    [null, []],
  ])('the beta flag %j sends %j', (flag, headers) => {
    vi.stubGlobal('window', { localStorage: { getItem: () => flag } })
    expect(channelHeaders()).toEqual(headers)
  })
  it('a storage that fails reads as the stable channel', () => {
    vi.stubGlobal('window', {
      localStorage: {
        getItem: () => {
          throw new Error('denied')
        },
      },
    })
    expect(channelHeaders()).toEqual([])
  })
})
