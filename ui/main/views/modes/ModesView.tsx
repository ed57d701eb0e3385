import { useEffect, useState } from 'react'
import { motion } from 'motion/react'
import { AlertTriangle, Pencil, Plus, Trash2 } from 'lucide-react'
import { invoke } from '../../../shared/bridge'
import { HotkeyField } from '../../components/HotkeyField'
import { errorText } from '../../components/errorText'
import { listItemMotion } from '../../components/listMotion'
import { useFrame } from '../../frame/frameStore'
import { useProvider } from '../../stores/providerStore'
import { BUILT_IN_MODES } from '../../tables'
import type { CustomMode } from '../../types'

export const PROMPT_LIMIT = 2000

const card = 'flex items-start justify-between gap-4 rounded-lg border border-border bg-card p-3'
const input =
  'w-full rounded-md border border-input bg-background px-3 py-2 text-sm text-foreground placeholder:text-foreground-faint focus:border-border-focus focus:outline-none'

function NeedsProvider() {
  return (
    <p className="flex items-center text-xs text-warning">
      <AlertTriangle size={12} />
      <span> Needs a provider (Settings)</span>
    </p>
  )
}

function ModeHotkey({ modeId }: { modeId: string }) {
  const hotkey = useProvider((s) => s.modeHotkeys[modeId] ?? null)
  const provider = useProvider((s) => s.activeProvider)
  const bind = useProvider((s) => s.setModeHotkeyBinding)
  return (
    <div className="flex shrink-0 flex-col items-end gap-1">
      <HotkeyField testId={`hotkey-${modeId}`} value={hotkey} onSave={(h) => bind(modeId, h)} onClear={() => bind(modeId, null)} />
      {provider === 'none' && hotkey && <NeedsProvider />}
    </div>
  )
}

interface FormProps {
  name: string
  prompt: string
  error: string
  namePlaceholder: string
  promptPlaceholder: string
  onName(v: string): void
  onPrompt(v: string): void
  onCancel(): void
  onSave(): void
  testId: string
}

function ModeForm(p: FormProps) {
  const canSave = p.name.trim() !== '' && p.prompt.trim() !== ''
  return (
    <div data-testid={p.testId} className="flex flex-col gap-2 rounded-lg border border-primary/40 bg-card p-3">
      <input className={input} placeholder={p.namePlaceholder} value={p.name} onChange={(e) => p.onName(e.target.value)} />
      <textarea
        className={`${input} resize-none`}
        rows={3}
        maxLength={PROMPT_LIMIT}
        placeholder={p.promptPlaceholder}
        value={p.prompt}
        onChange={(e) => p.onPrompt(e.target.value)}
      />
      <div className="flex items-center justify-between">
        <span data-testid="prompt-counter" className="text-xs text-foreground-muted">
          {p.prompt.length}/{PROMPT_LIMIT}
        </span>
        <div className="flex gap-2">
          <button type="button" onClick={p.onCancel} className="rounded-md px-3 py-1.5 text-sm text-foreground-secondary hover:bg-background-hover">
            Cancel
          </button>
          <button
            type="button"
            disabled={!canSave}
            onClick={p.onSave}
            className="rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:opacity-40"
          >
            Save
          </button>
        </div>
      </div>
      {p.error && <p className="wrap-anywhere text-xs text-destructive">{p.error}</p>}
    </div>
  )
}

export function ModesView() {
  const hotkey = useFrame((s) => s.hotkey)
  const customModes = useProvider((s) => s.customModes)
  const addCustomMode = useProvider((s) => s.addCustomMode)
  const updateCustomMode = useProvider((s) => s.updateCustomMode)
  const deleteCustomMode = useProvider((s) => s.deleteCustomMode)
  const [mainHotkey, setMainHotkey] = useState('')
  const [adding, setAdding] = useState(false)
  const [editingId, setEditingId] = useState<string | null>(null)
  const [name, setName] = useState('')
  const [prompt, setPrompt] = useState('')
  const [error, setError] = useState('')

  useEffect(() => {
    let alive = true
    invoke<string>('get_hotkey')
      .then((h) => alive && setMainHotkey(typeof h === 'string' ? h : ''))
      .catch(() => {})
    return () => {
      alive = false
    }
  }, [])
  // A hotkey saved elsewhere (the picker, the settings) shows here too.
  useEffect(() => setMainHotkey((cur) => (cur ? hotkey : cur)), [hotkey])

  const saveMainHotkey = async (h: string) => {
    await invoke('set_hotkey', { hotkey: h })
    setMainHotkey(h)
    useFrame.setState({ hotkey: h })
  }

  const openAdd = () => {
    setEditingId(null)
    setName('')
    setPrompt('')
    setError('')
    setAdding(true)
  }
  const openEdit = (m: CustomMode) => {
    setAdding(false)
    setEditingId(m.id)
    setName(m.name)
    setPrompt(m.system_prompt)
    setError('')
  }
  const closeForms = () => {
    setAdding(false)
    setEditingId(null)
    setName('')
    setPrompt('')
    setError('')
  }
  const saveEdit = async (id: string) => {
    setError('')
    try {
      await updateCustomMode(id, name, prompt)
      setEditingId(null)
    } catch (err) {
      setError(errorText(err))
    }
  }
  const saveAdd = async () => {
    setError('')
    try {
      await addCustomMode(name, prompt)
      setAdding(false)
      setName('')
      setPrompt('')
    } catch (err) {
      setError(errorText(err))
    }
  }
  const remove = (id: string) => {
    deleteCustomMode(id).catch((err) => console.error('Failed to delete custom mode:', err))
  }

  return (
    <div data-testid="view-modes" className="mx-auto flex max-w-3xl flex-col gap-5 p-6">
      <div>
        <h1 className="text-lg font-semibold text-foreground">Modes</h1>
        <p className="mt-1 text-sm text-foreground-secondary">
          How your dictation is processed. Assign an optional hotkey to any mode to run a one-off dictation in it — your active mode won't change.{' '}
          <strong className="text-foreground">None</strong> is plain transcription and uses your main hotkey.
        </p>
      </div>

      <section className="flex flex-col gap-2">
        <h2 className="text-xs font-medium uppercase tracking-wide text-foreground-muted">Built-in</h2>
        {BUILT_IN_MODES.map((m) => (
          <div key={m.id} data-testid={`mode-${m.id}`} className={card}>
            <div className="min-w-0">
              <p className="text-sm font-medium text-foreground">{m.name}</p>
              <p className="text-xs text-foreground-secondary">{m.description}</p>
            </div>
            {m.id === 'none' ? (
              <HotkeyField testId="hotkey-none" value={mainHotkey || null} onSave={saveMainHotkey} />
            ) : (
              <ModeHotkey modeId={m.id} />
            )}
          </div>
        ))}
      </section>

      <section className="flex flex-col gap-2">
        <h2 className="flex items-center gap-2 text-xs font-medium uppercase tracking-wide text-foreground-muted">
          Custom
          {customModes.length > 0 && (
            <span data-testid="custom-count" className="rounded-full bg-primary/15 px-1.5 text-[10px] text-primary">
              {customModes.length}
            </span>
          )}
        </h2>
        {customModes.map((m, i) =>
          editingId === m.id ? (
            <ModeForm
              key={m.id}
              testId="edit-form"
              name={name}
              prompt={prompt}
              error={error}
              namePlaceholder="Mode name"
              promptPlaceholder="System prompt…"
              onName={setName}
              onPrompt={setPrompt}
              onCancel={closeForms}
              onSave={() => void saveEdit(m.id)}
            />
          ) : (
            <motion.div key={m.id} data-testid={`custom-mode-${m.id}`} className={card} {...listItemMotion(i)}>
              <div className="min-w-0 flex-1">
                <p className="text-sm font-medium text-foreground">{m.name}</p>
                <p className="whitespace-pre-wrap break-words text-xs text-foreground-secondary">{m.system_prompt}</p>
              </div>
              <div className="flex shrink-0 items-start gap-1">
                <ModeHotkey modeId={m.id} />
                <button type="button" title="Edit mode" aria-label="Edit mode" onClick={() => openEdit(m)} className="flex h-7 w-7 items-center justify-center rounded-md text-foreground-muted hover:bg-background-hover hover:text-foreground">
                  <Pencil size={13} />
                </button>
                <button type="button" title="Delete mode" aria-label="Delete mode" onClick={() => remove(m.id)} className="flex h-7 w-7 items-center justify-center rounded-md text-foreground-muted hover:bg-destructive/10 hover:text-destructive">
                  <Trash2 size={13} />
                </button>
              </div>
            </motion.div>
          ),
        )}
        {adding ? (
          <ModeForm
            testId="add-form"
            name={name}
            prompt={prompt}
            error={error}
            namePlaceholder="Mode name (e.g. Teams Message)"
            promptPlaceholder="System prompt — instructions for how the AI should process the text…"
            onName={setName}
            onPrompt={setPrompt}
            onCancel={closeForms}
            onSave={() => void saveAdd()}
          />
        ) : (
          <button
            type="button"
            onClick={openAdd}
            className="flex items-center justify-center gap-2 rounded-lg border border-dashed border-border p-3 text-sm text-foreground-secondary transition-colors hover:border-border-hover hover:text-foreground"
          >
            <Plus size={14} />
            Add custom mode
          </button>
        )}
      </section>
    </div>
  )
}
