import { useEffect, useState } from 'react'
import { Check, Copy } from 'lucide-react'
import { writeClipboard } from '../../components/externalLinks'
import type { HistoryEntry } from '../../types'

const COPIED_MS = 2000

export function resultFigures(r: HistoryEntry, currentModel: string | null): { text: string; title?: string }[] {
  const out: { text: string; title?: string }[] = [{ text: `${r.word_count} words` }]
  if (typeof r.duration_ms === 'number') out.push({ text: `${r.duration_ms}ms` })
  if (typeof r.post_processing_ms === 'number') out.push({ text: `+${r.post_processing_ms}ms cleanup`, title: 'Cloud LLM cleanup latency' })
  if (typeof r.audio_duration_s === 'number') out.push({ text: `${r.audio_duration_s.toFixed(1)}s audio` })
  const model = r.model || currentModel
  if (model) out.push({ text: model })
  if (r.provider && r.provider !== 'none') out.push({ text: r.provider })
  return out
}

// The last dictation's text, its figures, and a copy button.
export function ResultCard({ result, currentModel }: { result: HistoryEntry; currentModel: string | null }) {
  const [copied, setCopied] = useState(false)
  const [showRaw, setShowRaw] = useState(false)
  const processed = typeof result.processed_text === 'string' ? result.processed_text : null

  useEffect(() => {
    if (!copied) return
    const t = setTimeout(() => setCopied(false), COPIED_MS)
    return () => clearTimeout(t)
  }, [copied])

  const copy = async () => {
    try {
      await writeClipboard(processed ?? result.text)
      setCopied(true)
    } catch (err) {
      console.error('Failed to copy:', err)
    }
  }

  const shown = showRaw ? result.text : (processed ?? result.text)
  return (
    <div data-testid="result-card" className="w-full max-w-xl rounded-xl border border-border bg-card/80 p-4 shadow-sm backdrop-blur">
      <div className="mb-2 flex items-center justify-between gap-2">
        <h3 className="text-xs font-semibold uppercase tracking-wide text-foreground-muted">{processed !== null ? 'Processed Result' : 'Last Transcription'}</h3>
        <div className="flex items-center gap-1">
          {processed !== null && (
            <button
              type="button"
              title={showRaw ? 'Show processed' : 'Show original'}
              onClick={() => setShowRaw((v) => !v)}
              className="rounded-md px-2 py-1 text-xs text-foreground-secondary hover:bg-background-hover hover:text-foreground"
            >
              {showRaw ? 'Processed' : 'Original'}
            </button>
          )}
          <button
            type="button"
            data-testid="result-copy"
            onClick={() => void copy()}
            className="flex items-center gap-1 rounded-md px-2 py-1 text-xs text-foreground-secondary hover:bg-background-hover hover:text-foreground"
          >
            {copied ? <Check size={12} className="text-success" /> : <Copy size={12} />}
            {copied ? 'Copied' : 'Copy'}
          </button>
        </div>
      </div>
      <p data-testid="result-text" className="whitespace-pre-wrap break-words text-sm leading-relaxed text-foreground">
        {shown}
      </p>
      <div data-testid="result-figures" className="mt-3 flex flex-wrap gap-x-3 gap-y-1 text-[11px] text-foreground-muted">
        {resultFigures(result, currentModel).map((f, i) => (
          <span key={i} title={f.title}>
            {f.text}
          </span>
        ))}
      </div>
    </div>
  )
}
