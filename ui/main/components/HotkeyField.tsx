import { useState } from 'react'
import { Check, Pencil, X } from 'lucide-react'
import { clashesWithImeToggle, hasAltModifier } from './hotkeyKeys'
import { NO_MODIFIER_TEXT, useComboCapture } from './useComboCapture'
import { errorText } from './errorText'

export { NO_MODIFIER_TEXT }

interface Props {
  value: string | null
  onSave(hotkey: string): Promise<unknown>
  onClear?(): Promise<unknown>
  setLabel?: string
  testId?: string
}

const iconButton =
  'flex h-7 w-7 items-center justify-center rounded-md text-foreground-muted transition-colors hover:bg-background-hover hover:text-foreground disabled:opacity-40 disabled:pointer-events-none'

export function Keycap({ children, muted = false }: { children: string; muted?: boolean }) {
  return (
    <kbd
      className={`inline-flex h-7 min-w-7 items-center rounded-md border border-b-2 border-border bg-background-tertiary px-2 font-mono text-xs ${
        muted ? 'text-foreground-muted' : 'text-foreground'
      }`}
    >
      {children}
    </kbd>
  )
}

// An inline control that shows a hotkey and captures a new one from the keyboard.
export function HotkeyField({ value, onSave, onClear, setLabel = 'Set hotkey', testId }: Props) {
  const [capturing, setCapturing] = useState(false)
  const [captured, setCaptured] = useState('')
  const [message, setMessage] = useState('')
  const [busy, setBusy] = useState(false)

  useComboCapture(capturing, {
    onEscape: () => {
      setCapturing(false)
      setCaptured('')
      setMessage('')
    },
    onNoModifier: () => setMessage(NO_MODIFIER_TEXT),
    onCombo: (hotkey) => {
      setCaptured(hotkey)
      setMessage('')
    },
  })

  const start = () => {
    setCaptured(value ?? '')
    setMessage('')
    setCapturing(true)
  }

  const save = async () => {
    if (!captured) return
    setBusy(true)
    setMessage('')
    try {
      await onSave(captured)
      setCapturing(false)
      setCaptured('')
    } catch (err) {
      setMessage(errorText(err))
    } finally {
      setBusy(false)
    }
  }

  const clear = async () => {
    if (!onClear) return
    setBusy(true)
    setMessage('')
    try {
      await onClear()
    } catch (err) {
      setMessage(errorText(err))
    } finally {
      setBusy(false)
    }
  }

  const messageLine = message && <p className="wrap-anywhere text-xs text-destructive">{message}</p>

  if (capturing) {
    return (
      <div data-testid={testId} data-capturing="true" className="flex flex-col items-end gap-1">
        <div className="flex items-center gap-1">
          <span className="rounded-md ring-2 ring-primary/60">
            <Keycap muted={!captured}>{captured || 'Press keys…'}</Keycap>
          </span>
          <button type="button" title="Save" aria-label="Save" disabled={!captured || busy} onClick={() => void save()} className={iconButton}>
            <Check size={14} />
          </button>
          <button
            type="button"
            title="Cancel"
            aria-label="Cancel"
            disabled={busy}
            onClick={() => {
              setCapturing(false)
              setCaptured('')
              setMessage('')
            }}
            className={iconButton}
          >
            <X size={14} />
          </button>
        </div>
        {hasAltModifier(captured) && <p className="text-xs text-warning">Alt combos can trigger app menus and swallow the paste.</p>}
        {clashesWithImeToggle(captured) && <p className="text-xs text-warning">This combo clashes with the IME language toggle.</p>}
        {messageLine}
      </div>
    )
  }

  if (!value) {
    return (
      <div data-testid={testId} className="flex flex-col items-end gap-1">
        <button
          type="button"
          onClick={start}
          className="flex items-center gap-1.5 rounded-md border border-border px-2.5 py-1 text-xs text-foreground-secondary transition-colors hover:bg-background-hover hover:text-foreground"
        >
          <Pencil size={12} />
          {setLabel}
        </button>
        {messageLine}
      </div>
    )
  }

  return (
    <div data-testid={testId} className="flex flex-col items-end gap-1">
      <div className="flex items-center gap-1">
        <Keycap>{value}</Keycap>
        <button type="button" title="Change hotkey" aria-label="Change hotkey" onClick={start} className={iconButton}>
          <Pencil size={13} />
        </button>
        {onClear && (
          <button type="button" title="Clear hotkey" aria-label="Clear hotkey" disabled={busy} onClick={() => void clear()} className={iconButton}>
            <X size={13} />
          </button>
        )}
      </div>
      {messageLine}
    </div>
  )
}
