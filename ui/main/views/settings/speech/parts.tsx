import { useEffect, type ReactNode } from 'react'
import { motion } from 'motion/react'
import { AlertTriangle } from 'lucide-react'

export const primaryButton =
  'rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:cursor-not-allowed disabled:opacity-40'
export const quietButton = 'rounded-md px-3 py-1.5 text-sm text-foreground-secondary hover:bg-background-hover disabled:opacity-40'
export const dangerButton =
  'rounded-md bg-destructive px-3 py-1.5 text-sm font-medium text-destructive-foreground hover:opacity-90 disabled:opacity-40'

const BADGE_TONES = {
  neutral: 'bg-background-tertiary text-foreground-secondary',
  primary: 'bg-primary/15 text-primary',
  success: 'bg-success/15 text-success',
  warning: 'bg-warning/15 text-warning',
  accent: 'bg-accent/15 text-accent',
} as const

export function Badge({ tone = 'neutral', title, children }: { tone?: keyof typeof BADGE_TONES; title?: string; children: ReactNode }) {
  return (
    <span title={title} className={`inline-flex shrink-0 items-center rounded-full px-2 py-0.5 text-[10px] font-medium ${BADGE_TONES[tone]}`}>
      {children}
    </span>
  )
}

export function ProgressBar({ percentage, testId }: { percentage: number; testId?: string }) {
  return (
    <div className="h-1.5 w-full overflow-hidden rounded-full bg-background-tertiary">
      <div data-testid={testId} className="h-full rounded-full bg-primary transition-[width]" style={{ width: `${percentage}%` }} />
    </div>
  )
}

export function Section({ title, icon, children, testId }: { title: ReactNode; icon?: ReactNode; children: ReactNode; testId?: string }) {
  return (
    <section data-testid={testId} className="flex flex-col gap-3">
      <h2 className="flex items-center gap-2 text-sm font-semibold text-foreground">
        {icon}
        {title}
      </h2>
      {children}
    </section>
  )
}

// A modal over the page; the backdrop and Escape cancel it.
export function Dialog({ testId, title, children, onCancel }: { testId: string; title: ReactNode; children: ReactNode; onCancel(): void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onCancel()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [onCancel])
  return (
    <motion.div
      data-testid={`${testId}-backdrop`}
      className="fixed inset-0 z-[900] flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.15 }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel()
      }}
    >
      <motion.div
        data-testid={testId}
        role="dialog"
        aria-modal="true"
        className="w-full max-w-[420px] rounded-xl border border-border bg-popover p-5 text-popover-foreground shadow-2xl"
        initial={{ opacity: 0, scale: 0.96, y: 8 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ duration: 0.18, ease: 'easeOut' }}
      >
        <h3 className="mb-2 flex items-center gap-2 text-base font-semibold text-foreground">{title}</h3>
        {children}
      </motion.div>
    </motion.div>
  )
}

export function DialogButtons({ children }: { children: ReactNode }) {
  return <div className="mt-4 flex justify-end gap-2">{children}</div>
}

// A failure said under the control it belongs to.
export function ErrorLine({ testId, children, small = true }: { testId: string; children: ReactNode; small?: boolean }) {
  return (
    <p data-testid={testId} className={`flex items-center gap-2 wrap-anywhere text-destructive ${small ? 'text-xs' : ''}`}>
      <AlertTriangle size={14} className="shrink-0" />
      {children}
    </p>
  )
}
