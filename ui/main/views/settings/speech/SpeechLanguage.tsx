import { useEffect, useRef, useState } from 'react'
import { Globe } from 'lucide-react'
import { MultilingualDownloadBanner } from './MultilingualDownloadBanner'
import { Badge, Section } from './parts'
import { filterLanguages, languageHint, languageLabel, noMatchText, type WhisperModel } from './speechRules'

// The field that shows the current language and, while focused, filters the language list.
function LanguagePicker({ language, onPick }: { language: string; onPick(code: string): void }) {
  const [open, setOpen] = useState(false)
  const [filter, setFilter] = useState('')
  const root = useRef<HTMLDivElement>(null)
  const field = useRef<HTMLInputElement>(null)

  useEffect(() => {
    if (!open) return
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) {
        setOpen(false)
        setFilter('')
      }
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [open])

  const pick = (code: string) => {
    setOpen(false)
    setFilter('')
    field.current?.blur()
    if (code !== language) onPick(code)
  }

  const matches = filterLanguages(filter)
  const option = (code: string, selected: boolean) =>
    `flex w-full items-center justify-between gap-2 px-3 py-1.5 text-left text-sm ${
      selected ? 'bg-primary/15 text-primary' : 'text-foreground hover:bg-background-hover'
    }`

  return (
    <div ref={root} className="relative">
      <input
        ref={field}
        data-testid="language-field"
        aria-label="Speech language"
        className="w-full rounded-md border border-input bg-background px-3 py-2 text-sm text-foreground placeholder:text-foreground-faint focus:border-border-focus focus:outline-none"
        value={open ? filter : languageLabel(language)}
        placeholder={open ? 'Type to filter 99 languages…' : undefined}
        onFocus={() => {
          setOpen(true)
          setFilter('')
        }}
        onChange={(e) => {
          setOpen(true)
          setFilter(e.target.value)
        }}
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return
          setOpen(false)
          setFilter('')
          e.currentTarget.blur()
        }}
      />
      {open && (
        <div
          data-testid="language-list"
          role="listbox"
          className="absolute left-0 right-0 top-full z-20 mt-1 max-h-72 overflow-y-auto rounded-md border border-border bg-popover py-1 shadow-xl"
        >
          {matches.autoDetect && (
            <>
              <button
                type="button"
                role="option"
                aria-selected={language === 'auto'}
                data-testid="language-option-auto"
                className={option('auto', language === 'auto')}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => pick('auto')}
              >
                <span className="flex flex-col">
                  <span className="flex items-center gap-2">
                    Auto-detect <Badge tone="warning">Beta</Badge>
                  </span>
                  <span className="text-xs text-foreground-muted">Whisper picks the language from your audio — less accurate on short dictation.</span>
                </span>
              </button>
              <div className="my-1 border-t border-border" />
            </>
          )}
          {matches.languages.map((l) => (
            <button
              key={l.code}
              type="button"
              role="option"
              aria-selected={language === l.code}
              data-testid={`language-option-${l.code}`}
              className={option(l.code, language === l.code)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pick(l.code)}
            >
              <span>{l.label}</span>
              {l.nativeLabel !== l.label && <span className="text-xs text-foreground-muted">{l.nativeLabel}</span>}
            </button>
          ))}
          {!matches.autoDetect && matches.languages.length === 0 && (
            <p data-testid="language-no-match" className="px-3 py-2 text-sm text-foreground-muted">
              {noMatchText(filter)}
            </p>
          )}
        </div>
      )}
    </div>
  )
}

// The "Speech Language" section: the picker, what it means for the models, and the offer of a
// multilingual model while an English-only one is active for another language.
export function SpeechLanguageSection({
  models,
  language,
  onChange,
  reload,
}: {
  models: WhisperModel[]
  language: string
  onChange(code: string): void
  reload: () => Promise<void>
}) {
  const active = models.find((m) => m.active)
  return (
    <Section testId="speech-language" title="Speech Language" icon={<Globe size={16} className="text-foreground-muted" />}>
      <LanguagePicker language={language} onPick={onChange} />
      <p data-testid="language-hint" className="text-xs text-foreground-secondary">
        {languageHint(language)}
      </p>
      {language !== 'en' && active?.english_only && (
        <MultilingualDownloadBanner key={active.model_type} models={models} active={active} language={language} reload={reload} />
      )}
    </Section>
  )
}
