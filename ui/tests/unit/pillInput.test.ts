import { describe, expect, it } from 'vitest'
import { beyondDragThreshold, DRAG_THRESHOLD_PX } from '../../pill/capsuleInput'
import { fitFontSize } from '../../pill/fitText'

describe('drag threshold', () => {
  it.each([
    [0, 0, false],
    [3, 0, false],
    [2, 2, false],
    [0, -3.9, false],
    [4, 0, true],
    [0, -4, true],
    [3, 3, true],
    [-10, 2, true],
  ])('moved (%d, %d) -> drags: %s', (dx, dy, drags) => {
    expect(beyondDragThreshold(dx, dy)).toBe(drags)
  })
  it('is a few pixels', () => {
    expect(DRAG_THRESHOLD_PX).toBeGreaterThanOrEqual(3)
    expect(DRAG_THRESHOLD_PX).toBeLessThanOrEqual(6)
  })
})

describe('label font fitting', () => {
  // A font whose text is 18 units wide per pixel of size.
  const measure = (px: number) => px * 18
  it.each([
    [250, 11],    // fits at the base size
    [198, 11],
    [197.9, 10.75],
    [180, 10],
    [170, 9.25],
    [100, 9],     // never below the smallest size; the ellipsis cuts what is left
  ])('in %d px -> %d px', (available, size) => {
    expect(fitFontSize(measure, available, 11, 9)).toBe(size)
  })
})
