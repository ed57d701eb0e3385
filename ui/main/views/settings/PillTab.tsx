import { Sparkles } from 'lucide-react'
import { Note, OnOffSection, Refusal, Section } from './rows'
import { choosePillStyle, toggleHidePill, useSettings, type PillIdleStyle } from './settingsStore'

const STYLES: Array<{ id: PillIdleStyle; title: string; line: string }> = [
  { id: 'wordmark', title: 'Logo & name', line: 'SL logo with the Sayloom wordmark.' },
  { id: 'orb', title: 'Orb only', line: 'Just the breathing orb — smallest footprint.' },
]

export function PillTab() {
  const hidden = useSettings((s) => s.hidePillWhenIdle)
  const style = useSettings((s) => s.pillIdleStyle)
  return (
    <div className="flex flex-col gap-6">
      <OnOffSection
        title="Pill Visibility"
        row="hide-pill"
        icon={Sparkles}
        on={hidden}
        onToggle={toggleHidePill}
        texts={['Only while dictating', 'Click to keep always visible', 'Always visible', 'Click to hide until activated']}
        note={
          hidden
            ? "The pill stays hidden and only appears while you're recording, transcribing, or processing (and for error alerts)."
            : 'The pill is always shown on screen, even when idle.'
        }
      />
      <Section title="Idle Pill Style">
        <div className="grid grid-cols-2 gap-2">
          {STYLES.map((s) => (
            <button
              key={s.id}
              type="button"
              data-testid={`pill-style-${s.id}`}
              aria-pressed={style === s.id}
              onClick={() => void choosePillStyle(s.id)}
              className={`flex flex-col gap-1 rounded-lg border px-4 py-3 text-left transition-colors ${
                style === s.id ? 'border-primary bg-primary/10' : 'border-border bg-card hover:border-border-hover'
              }`}
            >
              <span className="text-sm font-medium text-foreground">{s.title}</span>
              <span className="text-xs text-foreground-muted">{s.line}</span>
            </button>
          ))}
        </div>
        <Refusal row="pill-style" />
        <Note>Choose what the floating pill shows while idle. During dictation it always shows the live orb and timer.</Note>
      </Section>
    </div>
  )
}
