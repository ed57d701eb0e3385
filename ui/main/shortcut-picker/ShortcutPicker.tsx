import { useCallback, useEffect, useRef, useState } from 'react'
import { motion } from 'motion/react'
import { ArrowRight, Check, Keyboard, Power, X, Zap } from 'lucide-react'
import { invoke } from '../../shared/bridge'
import { errorText } from '../components/errorText'
import { captureCombo, hotkeyParts, keyPressOf, modifiersOf } from '../components/hotkeyKeys'
import { exitProcess } from '../components/shellFacilities'
import { PROBE_DELAY_MS, probeOutcome, suggestionsFor, TEXTS, type ProbeStatus } from './pickerRules'

export function KeyCaps({ combo, accent = false }: { combo: string; accent?: boolean }) {
  const parts = hotkeyParts(combo)
  if (parts.length === 0) return <span className="text-sm italic text-foreground-muted">no combo</span>
  return (
    <span data-testid="key-caps" className="inline-flex flex-wrap items-center gap-1">
      {parts.map((p, i) => (
        <span key={i} className="inline-flex items-center gap-1">
          {i > 0 && <span className="text-xs text-foreground-muted">+</span>}
          <kbd
            className={`inline-flex h-9 min-w-9 items-center justify-center rounded-md border border-b-[3px] px-2 font-mono text-sm font-bold ${
              accent ? 'border-primary/50 bg-primary/15 text-primary' : 'border-border bg-background-tertiary text-foreground'
            }`}
          >
            {p}
          </kbd>
        </span>
      ))}
    </span>
  )
}

const BOX: Record<ProbeStatus, string> = {
  idle: 'border-border bg-background-secondary',
  checking: 'border-border bg-background-secondary',
  available: 'border-success/60 bg-success/8',
  taken: 'border-destructive/60 bg-destructive/8',
  invalid: 'border-destructive/60 bg-destructive/8',
}
const MESSAGE: Record<ProbeStatus, string> = {
  idle: 'text-foreground-muted',
  checking: 'text-foreground-muted',
  available: 'text-success',
  taken: 'text-destructive',
  invalid: 'text-destructive',
}

function StatusBadge({ status }: { status: ProbeStatus }) {
  if (status === 'idle') return null
  if (status === 'checking')
    return (
      <span data-testid="probe-badge" className="flex items-center gap-1.5 text-xs text-foreground-muted">
        <span className="h-2 w-2 animate-pulse rounded-full bg-foreground-muted" />
        Checking…
      </span>
    )
  if (status === 'available')
    return (
      <span data-testid="probe-badge" className="flex items-center gap-1 text-xs font-medium text-success">
        <Check size={13} />
        Available
      </span>
    )
  return (
    <span data-testid="probe-badge" className="flex items-center gap-1 text-xs font-medium text-destructive">
      <X size={13} />
      {status === 'taken' ? 'In use' : 'Invalid'}
    </span>
  )
}

interface Props {
  failed: string
  onSaved(hotkey: string): void
  onSkip(): void
}

// The modal that replaces a main hotkey another program holds.
export function ShortcutPicker({ failed, onSaved, onSkip }: Props) {
  const [combo, setCombo] = useState('')
  const [status, setStatus] = useState<ProbeStatus>('idle')
  const [message, setMessage] = useState('')
  const [saving, setSaving] = useState(false)
  const [saveError, setSaveError] = useState('')
  const probeNumber = useRef(0)
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null)
  const live = useRef({ combo, status, saving })
  live.current = { combo, status, saving }

  const probe = useCallback((candidate: string) => {
    setCombo(candidate)
    setStatus('checking')
    setMessage('')
    setSaveError('')
    if (pending.current) clearTimeout(pending.current)
    const mine = ++probeNumber.current
    pending.current = setTimeout(() => {
      pending.current = null
      invoke<boolean>('probe_hotkey', { hotkey: candidate }).then(
        (value) => mine === probeNumber.current && apply(probeOutcome({ value })),
        (err) => mine === probeNumber.current && apply(probeOutcome({ error: errorText(err) })),
      )
    }, PROBE_DELAY_MS)
    const apply = (o: { status: ProbeStatus; message: string }) => {
      setStatus(o.status)
      setMessage(o.message)
    }
  }, [])

  const save = useCallback(async () => {
    const { combo: c, status: s, saving: busy } = live.current
    if (!c || s !== 'available' || busy) return
    setSaving(true)
    setSaveError('')
    try {
      await invoke('set_hotkey', { hotkey: c })
      onSaved(c)
    } catch (err) {
      setSaveError(errorText(err))
      setStatus('taken')
      setMessage(TEXTS.saveRefused)
    } finally {
      setSaving(false)
    }
  }, [onSaved])

  const quit = useCallback(() => {
    exitProcess(0).catch((err) => {
      console.error('[ShortcutPicker] Quit refused:', err)
      onSkip()
    })
  }, [onSkip])

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Tab') return
      const press = keyPressOf(e)
      const noModifier = modifiersOf(press).length === 0
      if (noModifier && (e.key === 'Enter' || e.key === 'Escape')) {
        e.preventDefault()
        e.stopPropagation()
        if (e.key === 'Enter') void save()
        else onSkip()
        return
      }
      e.preventDefault()
      e.stopPropagation()
      const outcome = captureCombo(press)
      if (outcome.kind === 'no-modifier') {
        setStatus('invalid')
        setMessage(TEXTS.noModifier)
      } else if (outcome.kind === 'combo') probe(outcome.hotkey)
    }
    window.addEventListener('keydown', onKey, true)
    return () => {
      window.removeEventListener('keydown', onKey, true)
      if (pending.current) clearTimeout(pending.current)
      // Answers of probes still under way belong to a picker that is gone.
      probeNumber.current++
    }
  }, [probe, save, onSkip])

  return (
    <motion.div
      data-testid="shortcut-picker"
      role="dialog"
      aria-modal="true"
      aria-label="Pick a keyboard shortcut"
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.18 }}
    >
      <motion.div
        className="w-full max-w-[440px] rounded-xl border border-border bg-popover p-5 text-popover-foreground shadow-2xl"
        initial={{ opacity: 0, scale: 0.96, y: 8 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ duration: 0.22, ease: 'easeOut' }}
      >
        <div className="flex flex-col items-center gap-3 text-center">
          <span className="flex h-11 w-11 items-center justify-center rounded-xl bg-primary/15 text-primary shadow-[0_0_24px_hsl(var(--primary)/0.35)]">
            <Keyboard size={22} />
          </span>
          <h2 className="text-base font-semibold text-foreground">Pick a keyboard shortcut</h2>
          <KeyCaps combo={failed} />
          <p className="text-xs text-foreground-secondary">couldn't be registered — another app on your computer is already using it.</p>
        </div>

        <div data-testid="capture-box" data-status={status} className={`mt-4 rounded-lg border-2 p-3 ${BOX[status]}`}>
          <div className="flex min-h-9 items-center justify-between gap-2">
            {combo ? <KeyCaps combo={combo} accent={status === 'available'} /> : <span className="text-sm text-foreground-muted">Press any key combination…</span>}
            <StatusBadge status={status} />
          </div>
          {message && (
            <p data-testid="probe-message" className={`mt-2 wrap-anywhere text-xs ${MESSAGE[status]}`}>
              {message}
            </p>
          )}
        </div>

        <div className="mt-4">
          <p className="flex items-center gap-1 text-xs text-foreground-muted">
            <Zap size={12} />
            One-click suggestions
          </p>
          <div className="mt-2 flex flex-wrap gap-2">
            {suggestionsFor(failed).map((s) => (
              <button
                key={s}
                type="button"
                onClick={() => probe(s)}
                className={`rounded-md border px-2.5 py-1 font-mono text-xs transition-colors ${
                  s === combo ? 'border-primary bg-primary/15 text-primary' : 'border-border text-foreground-secondary hover:bg-background-hover'
                }`}
              >
                {s.split('+').join(' + ')}
              </button>
            ))}
          </div>
        </div>

        {saveError && <p data-testid="save-error" className="mt-4 wrap-anywhere text-xs text-destructive">{saveError}</p>}
        <button
          type="button"
          disabled={status !== 'available' || saving}
          onClick={() => void save()}
          className="mt-3 flex w-full items-center justify-center gap-2 rounded-md bg-primary px-4 py-2 text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:opacity-40"
        >
          {saving ? 'Saving…' : 'Save & continue'}
          {!saving && <ArrowRight size={14} />}
        </button>

        <div className="mt-4 flex items-center justify-between text-xs">
          <button type="button" onClick={onSkip} className="text-foreground-muted hover:text-foreground">
            Skip for now
          </button>
          <button type="button" data-testid="picker-quit" onClick={quit} className="flex items-center gap-1 text-foreground-muted hover:text-destructive">
            <Power size={12} />
            Quit Sayloom
          </button>
        </div>
      </motion.div>
    </motion.div>
  )
}
