import { motion } from 'motion/react'
import { AlertTriangle, KeyRound } from 'lucide-react'
import { hotkeyParts } from '../components/hotkeyKeys'

export function NoShortcutBanner({ failed, onChoose }: { failed: string; onChoose(): void }) {
  return (
    <motion.div
      data-testid="no-shortcut-banner"
      role="status"
      className="flex shrink-0 items-center gap-2 wrap-anywhere border-b border-warning/30 bg-warning/10 px-3 py-1.5 text-xs text-foreground"
      initial={{ opacity: 0, y: -6 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.18 }}
    >
      <AlertTriangle size={14} className="shrink-0 text-warning" />
      <span className="min-w-0 flex-1">
        <strong>No keyboard shortcut active.</strong> Sayloom can't capture your voice until you pick a combo —
        <span className="text-foreground-muted"> {hotkeyParts(failed).join(' + ')} is in use by another app.</span>
      </span>
      <button type="button" onClick={onChoose} className="flex shrink-0 items-center gap-1 rounded bg-warning/20 px-2 py-1 font-medium hover:bg-warning/30">
        <KeyRound size={12} />
        Choose shortcut
      </button>
    </motion.div>
  )
}
