import { motion } from 'motion/react'
import { AlertTriangle } from 'lucide-react'

interface Props {
  testId: string
  title: string
  body: string
  // Moves on; the focused button and the backdrop only close.
  confirm: string
  stay: string
  onConfirm(): void
  onClose(): void
}

export function Dialog({ testId, title, body, confirm, stay, onConfirm, onClose }: Props) {
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-6">
      <div data-testid={`${testId}-backdrop`} className="absolute inset-0 bg-black/60" onClick={onClose} />
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${testId}-title`}
        data-testid={testId}
        initial={{ opacity: 0, scale: 0.96 }}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: 0.15 }}
        className="relative w-full max-w-sm rounded-xl border border-border bg-popover p-5 text-popover-foreground shadow-2xl"
      >
        <div className="flex items-start gap-3">
          <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-warning/15 text-warning">
            <AlertTriangle size={18} />
          </div>
          <div>
            <h2 id={`${testId}-title`} className="text-base font-semibold">
              {title}
            </h2>
            <p className="mt-1.5 text-sm text-foreground-secondary">{body}</p>
          </div>
        </div>
        <div className="mt-5 flex justify-end gap-2">
          <button
            type="button"
            onClick={onConfirm}
            className="rounded-lg px-3 py-2 text-sm text-foreground-secondary transition-colors hover:bg-background-hover hover:text-foreground"
          >
            {confirm}
          </button>
          <button
            type="button"
            autoFocus
            onClick={onClose}
            className="rounded-lg bg-primary px-4 py-2 text-sm font-semibold text-primary-foreground transition-colors hover:bg-primary-hover"
          >
            {stay}
          </button>
        </div>
      </motion.div>
    </div>
  )
}
