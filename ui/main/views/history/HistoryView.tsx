import { useEffect, useMemo, useRef, useState } from 'react'
import { motion } from 'motion/react'
import { Check, Copy, Search, Sparkles, Trash2 } from 'lucide-react'
import { Orb } from '../../../shared/Orb'
import { listItemMotion } from '../../components/listMotion'
import { SearchField } from '../../components/SearchField'
import { writeClipboardText } from '../../components/shellFacilities'
import { useDictation } from '../../stores/dictationStore'
import { providerLabel } from '../../tables'
import type { HistoryEntry } from '../../types'
import { entryAge, entryWpm, matchesSearch, sevenDayAverage, shownText, speedChip } from './historyFigures'

function EntryCard({
  entry,
  position,
  now,
  average,
  copied,
  onCopy,
  onDelete,
}: {
  entry: HistoryEntry
  position: number
  now: number
  average: number
  copied: boolean
  onCopy(): void
  onDelete(): void
}) {
  const age = entryAge(entry.timestamp, now)
  const chip = speedChip(entryWpm(entry), average)
  const audio = typeof entry.audio_duration_s === 'number' ? entry.audio_duration_s : 0
  const hasProcessed = typeof entry.processed_text === 'string'
  return (
    <motion.article data-testid="history-entry" className="rounded-lg border border-border bg-card p-3" {...listItemMotion(position)}>
      <div className="flex items-start justify-between gap-3">
        <p className="min-w-0 flex-1 whitespace-pre-wrap break-words text-sm text-foreground">{shownText(entry)}</p>
        {age && <span data-testid="entry-age" className="shrink-0 text-xs text-foreground-muted">{age}</span>}
      </div>
      {hasProcessed && <p className="mt-1 text-xs text-foreground-muted">Original: {entry.text}</p>}
      <div className="mt-2 flex flex-wrap items-center gap-x-3 gap-y-1 text-xs text-foreground-muted">
        <span>{entry.word_count} words</span>
        {chip && (
          <span
            data-testid="speed-chip"
            title={chip.tooltip}
            className={`rounded-full px-1.5 py-0.5 ${chip.fast ? 'bg-success/15 text-success' : 'bg-background-tertiary'}`}
          >
            {chip.text}
          </span>
        )}
        <span>{audio.toFixed(1)}s</span>
        <span title="Local transcription time">{entry.duration_ms ?? 0}ms</span>
        {typeof entry.post_processing_ms === 'number' && (
          <span title="Cloud LLM cleanup latency" className="text-accent-processing">
            +{entry.post_processing_ms}ms
          </span>
        )}
        {typeof entry.provider === 'string' && entry.provider !== 'none' && (
          <span className="flex items-center gap-1 rounded-full bg-accent-processing/12 px-1.5 py-0.5 text-accent-processing">
            <Sparkles size={10} />
            {providerLabel(entry.provider)}
          </span>
        )}
        <span className="flex-1" />
        <button type="button" title="Delete entry" aria-label="Delete entry" onClick={onDelete} className="flex h-6 w-6 items-center justify-center rounded text-foreground-muted hover:bg-destructive/10 hover:text-destructive">
          <Trash2 size={12} />
        </button>
        <button type="button" onClick={onCopy} className="flex items-center gap-1 rounded px-2 py-1 text-foreground-secondary hover:bg-background-hover hover:text-foreground">
          {copied ? <Check size={12} className="text-success" /> : <Copy size={12} />}
          {copied ? 'Copied' : 'Copy'}
        </button>
      </div>
    </motion.article>
  )
}

export function HistoryView() {
  const history = useDictation((s) => s.transcriptHistory)
  const clearHistory = useDictation((s) => s.clearHistory)
  const deleteHistoryEntry = useDictation((s) => s.deleteHistoryEntry)
  const [search, setSearch] = useState('')
  const [copiedAt, setCopiedAt] = useState<number | null>(null)
  const copyTimer = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(() => () => {
    if (copyTimer.current) clearTimeout(copyTimer.current)
  }, [])

  const now = Date.now()
  const average = useMemo(() => sevenDayAverage(history, Date.now()), [history])
  // Positions in the full history, so that deleting under a search removes the right entry.
  const shown = useMemo(
    () => history.map((entry, index) => ({ entry, index })).filter(({ entry }) => matchesSearch(entry, search)),
    [history, search],
  )

  const copy = async (entry: HistoryEntry, position: number) => {
    try {
      await writeClipboardText(shownText(entry))
      setCopiedAt(position)
      if (copyTimer.current) clearTimeout(copyTimer.current)
      copyTimer.current = setTimeout(() => setCopiedAt(null), 2000)
    } catch (err) {
      console.error('Failed to copy:', err)
    }
  }

  return (
    <div data-testid="view-history" className="mx-auto flex max-w-3xl flex-col gap-4 p-6">
      <div className="flex items-center gap-2">
        <h1 className="text-lg font-semibold text-foreground">History</h1>
        {history.length > 0 && (
          <>
            <span data-testid="history-count" className="rounded-full bg-primary/15 px-2 text-xs font-medium text-primary">
              {history.length}
            </span>
            <span className="flex-1" />
            <button type="button" onClick={clearHistory} className="flex items-center gap-1.5 rounded-md px-2.5 py-1.5 text-xs text-foreground-secondary hover:bg-destructive/10 hover:text-destructive">
              <Trash2 size={13} />
              Clear all
            </button>
          </>
        )}
      </div>

      {history.length > 0 && (
        <SearchField value={search} onChange={setSearch} placeholder="Search dictations…" />
      )}

      {history.length === 0 ? (
        <div data-testid="history-empty" className="flex flex-col items-center gap-3 py-16 text-center">
          <div
            className="flex h-16 w-16 items-center justify-center rounded-full"
            style={{
              background: '#050814',
              boxShadow: 'inset 0 0 0 1px hsl(var(--accent-idle) / 0.35), 0 0 24px hsl(var(--accent-idle) / 0.12)',
            }}
          >
            <Orb level={0} state="idle" size={44} />
          </div>
          <p className="text-sm font-medium text-foreground">Nothing here yet</p>
          <p className="text-xs text-foreground-muted">Your dictations will collect here the moment you speak.</p>
        </div>
      ) : shown.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-12 text-sm text-foreground-muted">
          <Search size={20} />
          <p>No results for "{search}"</p>
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          {shown.map(({ entry, index }, position) => (
            <EntryCard
              key={`${entry.timestamp}-${index}`}
              entry={entry}
              position={position}
              now={now}
              average={average}
              copied={copiedAt === position}
              onCopy={() => void copy(entry, position)}
              onDelete={() => deleteHistoryEntry(index)}
            />
          ))}
        </div>
      )}
    </div>
  )
}
