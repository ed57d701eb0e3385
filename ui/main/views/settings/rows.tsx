import type { ReactNode } from 'react'
import { AlertCircle, type LucideIcon } from 'lucide-react'
import { useSettings, type RowId } from './settingsStore'

// The two row patterns every tab is built from: a titled section, and a full-width setting row.

export function Section({ title, children, testId }: { title?: ReactNode; children: ReactNode; testId?: string }) {
  return (
    <section data-testid={testId} className="flex flex-col gap-2">
      {title && <h2 className="text-xs font-semibold uppercase tracking-wide text-foreground-muted">{title}</h2>}
      {children}
    </section>
  )
}

interface RowProps {
  icon: LucideIcon
  label: ReactNode
  hint?: ReactNode
  // Colours the icon: the setting is on.
  on?: boolean
  onClick(): void
  testId?: string
  className?: string
  iconClassName?: string
}

export function SettingRow({ icon: Icon, label, hint, on = false, onClick, testId, className = '', iconClassName }: RowProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      data-on={on ? 'true' : 'false'}
      onClick={onClick}
      className={`flex w-full items-center gap-3 rounded-lg border border-border bg-card px-4 py-3 text-left transition-colors hover:border-border-hover hover:bg-background-hover ${className}`}
    >
      <Icon size={18} className={`shrink-0 ${iconClassName ?? (on ? 'text-success' : 'text-foreground-muted')}`} />
      <span className="min-w-0 flex-1 truncate text-sm font-medium text-foreground">{label}</span>
      {hint && <span className="shrink-0 text-xs text-foreground-muted">{hint}</span>}
    </button>
  )
}

export function Note({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <p data-testid={testId} className="text-xs leading-relaxed text-foreground-muted">
      {children}
    </p>
  )
}

// Says that a change was refused and the row shows the stored value again.
export function Refusal({ row }: { row: RowId }) {
  const refusal = useSettings((s) => (s.refusal?.row === row ? s.refusal.text : null))
  if (!refusal) return null
  return (
    <p role="alert" data-testid={`refusal-${row}`} className="flex items-center gap-1.5 wrap-anywhere text-xs text-destructive">
      <AlertCircle size={12} className="shrink-0" />
      {refusal}
    </p>
  )
}

interface OnOffProps {
  title: ReactNode
  row: RowId
  icon: LucideIcon
  on: boolean
  onToggle(): unknown
  note: ReactNode
  // Label and hint while on, then while off.
  texts?: [string, string, string, string]
  testId?: string
}

const ENABLED_TEXTS: [string, string, string, string] = ['Enabled', 'Click to disable', 'Disabled', 'Click to enable']

// A section holding one on/off row, its refusal and its note.
export function OnOffSection({ title, row, icon, on, onToggle, note, texts = ENABLED_TEXTS, testId }: OnOffProps) {
  const [onLabel, onHint, offLabel, offHint] = texts
  return (
    <Section title={title} testId={testId}>
      <SettingRow
        testId={`row-${row}`}
        icon={icon}
        on={on}
        label={on ? onLabel : offLabel}
        hint={on ? onHint : offHint}
        onClick={() => void onToggle()}
      />
      <Refusal row={row} />
      <Note>{note}</Note>
    </Section>
  )
}
