// The entrance of list rows, cards and chips: fade in while rising 8 px, staggered by position.
export function listItemMotion(position: number) {
  return {
    initial: { opacity: 0, y: 8 },
    animate: { opacity: 1, y: 0 },
    transition: { type: 'spring' as const, stiffness: 420, damping: 34, delay: Math.min(position, 12) * 0.03 },
  }
}
