import { Fragment } from 'react'
import { hotkeyCaps } from './hotkeyText'

export function KeyCap({ children }: { children: string }) {
  return (
    <kbd className="inline-flex min-w-[1.5rem] items-center justify-center rounded-md border border-border bg-background-tertiary px-1.5 py-0.5 font-mono text-[11px] font-medium text-foreground shadow-[inset_0_-1px_0_hsl(var(--border))]">
      {children}
    </kbd>
  )
}

// A hotkey as one key cap per key, joined by small plus signs.
export function KeyCaps({ hotkey }: { hotkey: string }) {
  const caps = hotkeyCaps(hotkey)
  return (
    <span data-testid="keycaps" className="inline-flex items-center gap-1 align-middle">
      {caps.map((c, i) => (
        <Fragment key={i}>
          {i > 0 && <span className="text-foreground-faint">+</span>}
          <KeyCap>{c}</KeyCap>
        </Fragment>
      ))}
    </span>
  )
}
