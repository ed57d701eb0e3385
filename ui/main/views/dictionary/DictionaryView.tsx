import { useState, type ReactNode } from 'react'
import { motion } from 'motion/react'
import { ArrowRightLeft, BookOpen, Plus, X } from 'lucide-react'
import { listItemMotion } from '../../components/listMotion'
import { useDictionary } from '../../stores/dictionaryStore'

const input =
  'min-w-0 flex-1 rounded-md border border-input bg-background px-3 py-2 text-sm text-foreground placeholder:text-foreground-faint focus:border-border-focus focus:outline-none'
const addButton =
  'flex shrink-0 items-center gap-1.5 rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:opacity-40'

function EmptyState({ tint, icon, title, hint }: { tint: string; icon: ReactNode; title: string; hint: string }) {
  return (
    <div className="flex flex-col items-center gap-2 rounded-lg border border-dashed border-border py-6 text-center">
      <div className={`flex h-10 w-10 items-center justify-center rounded-xl ${tint}`}>{icon}</div>
      <p className="text-sm font-medium text-foreground">{title}</p>
      <p className="text-xs text-foreground-muted">{hint}</p>
    </div>
  )
}

export function DictionaryView() {
  const replacements = useDictionary((s) => s.replacements)
  const vocabulary = useDictionary((s) => s.vocabulary)
  const addReplacement = useDictionary((s) => s.addReplacement)
  const removeReplacement = useDictionary((s) => s.removeReplacement)
  const addVocabWord = useDictionary((s) => s.addVocabWord)
  const removeVocabWord = useDictionary((s) => s.removeVocabWord)
  const [find, setFind] = useState('')
  const [replace, setReplace] = useState('')
  const [term, setTerm] = useState('')
  const total = replacements.length + vocabulary.length

  const onAddReplacement = () => {
    if (!find.trim()) return
    void addReplacement(find.trim(), replace.trim())
    setFind('')
    setReplace('')
  }
  const onAddTerm = () => {
    if (!term.trim()) return
    void addVocabWord(term.trim())
    setTerm('')
  }

  return (
    <div data-testid="view-dictionary" className="mx-auto flex max-w-3xl flex-col gap-6 p-6">
      <h1 className="flex items-center gap-2 text-lg font-semibold text-foreground">
        Dictionary
        {total > 0 && (
          <span data-testid="dictionary-count" className="rounded-full bg-primary/15 px-2 text-xs font-medium text-primary">
            {total}
          </span>
        )}
      </h1>

      <section className="flex flex-col gap-3">
        <div>
          <h2 className="text-sm font-semibold text-foreground">Replacements</h2>
          <p className="text-xs text-foreground-secondary">
            Case-insensitive whole-word find-and-replace applied after transcription, before AI processing.
          </p>
        </div>
        {replacements.length > 0 ? (
          <div className="flex flex-col gap-1.5">
            {replacements.map((r, i) => (
              <motion.div
                key={`${i}-${r.from}`}
                data-testid="replacement-row"
                className="flex items-center gap-2 rounded-md border border-border bg-card px-3 py-2 text-sm"
                {...listItemMotion(i)}
              >
                <span className="min-w-0 truncate font-medium text-foreground">{r.from}</span>
                <span className="text-foreground-muted">→</span>
                <span className="min-w-0 flex-1 truncate text-foreground-secondary">{r.to}</span>
                <button
                  type="button"
                  title="Remove replacement"
                  aria-label="Remove replacement"
                  onClick={() => void removeReplacement(i)}
                  className="flex h-6 w-6 items-center justify-center rounded text-foreground-muted hover:bg-destructive/10 hover:text-destructive"
                >
                  <X size={13} />
                </button>
              </motion.div>
            ))}
          </div>
        ) : (
          <EmptyState
            tint="bg-accent-idle/12 text-accent-idle"
            icon={<ArrowRightLeft size={18} />}
            title="No replacements yet"
            hint="Teach Sayloom the words it keeps mishearing."
          />
        )}
        <div className="flex gap-2">
          <input className={input} placeholder="Find" value={find} onChange={(e) => setFind(e.target.value)} />
          <input className={input} placeholder="Replace with" value={replace} onChange={(e) => setReplace(e.target.value)} />
          <button type="button" data-testid="add-replacement" disabled={!find.trim()} onClick={onAddReplacement} className={addButton}>
            <Plus size={14} />
            Add
          </button>
        </div>
      </section>

      <section className="flex flex-col gap-3">
        <div>
          <h2 className="text-sm font-semibold text-foreground">Vocabulary Hints</h2>
          <p className="text-xs text-foreground-secondary">
            Terms injected into the Whisper prompt to improve recognition of names, jargon, or uncommon words. Changing vocabulary clears the engine cache.
          </p>
        </div>
        {vocabulary.length > 0 ? (
          <div className="flex flex-wrap gap-1.5">
            {vocabulary.map((t, i) => (
              <motion.span
                key={`${i}-${t}`}
                data-testid="vocabulary-chip"
                className="flex items-center gap-1 rounded-full border border-border bg-card py-1 pl-3 pr-1 text-sm text-foreground"
                {...listItemMotion(i)}
              >
                {t}
                <button
                  type="button"
                  title="Remove term"
                  aria-label="Remove term"
                  onClick={() => void removeVocabWord(i)}
                  className="flex h-5 w-5 items-center justify-center rounded-full text-foreground-muted hover:bg-destructive/10 hover:text-destructive"
                >
                  <X size={11} />
                </button>
              </motion.span>
            ))}
          </div>
        ) : (
          <EmptyState
            tint="bg-accent-processing/12 text-accent-processing"
            icon={<BookOpen size={18} />}
            title="No vocabulary hints yet"
            hint="Add names and jargon so Whisper hears them right the first time."
          />
        )}
        <div className="flex gap-2">
          <input
            className={input}
            placeholder="Add a term"
            value={term}
            onChange={(e) => setTerm(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') onAddTerm()
            }}
          />
          <button type="button" data-testid="add-term" disabled={!term.trim()} onClick={onAddTerm} className={addButton}>
            <Plus size={14} />
            Add
          </button>
        </div>
      </section>
    </div>
  )
}
