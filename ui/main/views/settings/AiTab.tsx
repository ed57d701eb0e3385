import { useEffect, useState } from 'react'
import { ArrowRight, Shield, ShieldCheck, Sparkles, Trash2 } from 'lucide-react'
import { Select } from '../../components/Select'
import { useFrame } from '../../frame/frameStore'
import { useProvider } from '../../stores/providerStore'
import { PROVIDERS } from '../../tables'
import { Note, Section } from './rows'

type KeyProvider = 'openai' | 'anthropic'
const needsKey = (id: string): id is KeyProvider => id === 'openai' || id === 'anthropic'

// The key typed here goes to the backend's keyring and is never shown again: the page only
// learns whether one is stored.
function ApiKey({ provider, name }: { provider: KeyProvider; name: string }) {
  const stored = useProvider((s) => s.keyStatus[provider])
  const saveApiKey = useProvider((s) => s.saveApiKey)
  const deleteApiKey = useProvider((s) => s.deleteApiKey)
  const [input, setInput] = useState('')
  const [saving, setSaving] = useState(false)

  // A half-typed key never survives a change of provider.
  useEffect(() => setInput(''), [provider])

  const save = async () => {
    const key = input.trim()
    if (!key || saving) return
    setSaving(true)
    try {
      await saveApiKey(provider, key)
      setInput('')
    } catch (err) {
      console.error('[Settings] Failed to save API key:', err)
    } finally {
      setSaving(false)
    }
  }

  const remove = () => deleteApiKey(provider).catch((err) => console.error('Failed to delete API key:', err))

  return (
    <div data-testid="api-key" className="flex flex-col gap-2 rounded-lg border border-border bg-card px-4 py-3">
      {stored ? (
        <div className="flex items-center gap-2 text-sm">
          <ShieldCheck size={16} className="text-success" />
          <span className="flex-1 text-foreground">API key configured</span>
          <button
            type="button"
            onClick={() => void remove()}
            className="flex items-center gap-1 rounded-md px-2 py-1 text-xs text-destructive hover:bg-destructive/10"
          >
            <Trash2 size={12} />
            Remove
          </button>
        </div>
      ) : (
        <>
          <div className="flex items-center gap-2 text-sm">
            <Shield size={16} className="text-foreground-muted" />
            <span className="text-foreground-secondary">No API key set</span>
          </div>
          <div className="flex gap-2">
            <input
              data-testid="api-key-input"
              type="password"
              autoComplete="off"
              spellCheck={false}
              value={input}
              placeholder={`Enter ${name} API key`}
              onChange={(e) => setInput(e.target.value)}
              onKeyDown={(e) => e.key === 'Enter' && void save()}
              className="min-w-0 flex-1 rounded-md border border-input bg-background px-3 py-2 font-mono text-sm text-foreground placeholder:text-foreground-faint focus:border-border-focus focus:outline-none"
            />
            <button
              type="button"
              disabled={input.trim() === '' || saving}
              onClick={() => void save()}
              className="rounded-md bg-primary px-4 py-2 text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:opacity-40"
            >
              {saving ? '…' : 'Save'}
            </button>
          </div>
        </>
      )}
      <Note>Stored securely in your OS keyring. Never sent anywhere except {name}.</Note>
    </div>
  )
}

export function AiTab() {
  const active = useProvider((s) => s.activeProvider)
  const setProvider = useProvider((s) => s.setProvider)
  const info = PROVIDERS.find((p) => p.id === active) ?? PROVIDERS[0]
  return (
    <div className="flex flex-col gap-6">
      <Section title="Post-Processing Provider">
        <Select
          data-testid="provider-select"
          aria-label="Post-Processing Provider"
          value={active}
          onChange={(e) => void setProvider(e.target.value)}
          className="rounded-lg border border-input bg-card py-2.5 pl-3 text-sm text-foreground focus:border-border-focus focus:outline-none"
        >
          {PROVIDERS.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </Select>
        <Note testId="provider-description">{info.description}</Note>
        {needsKey(active) && <ApiKey provider={active} name={info.name} />}
        {active !== 'none' ? (
          <p className="flex items-center gap-1.5 text-xs text-primary">
            <Sparkles size={12} />
            AI processing enabled — select a mode on the Record tab
          </p>
        ) : (
          <Note>Select a provider above to enable AI processing.</Note>
        )}
      </Section>
      <Section title="Processing Styles">
        <Note>Styles control how AI rewrites your dictation — clean up, professional email, summarize, or your own custom prompts.</Note>
        <button
          type="button"
          onClick={() => useFrame.getState().setView('modes')}
          className="flex w-fit items-center gap-2 rounded-md border border-border px-3 py-2 text-sm text-foreground hover:bg-background-hover"
        >
          <Sparkles size={14} className="text-primary" />
          Manage styles
          <ArrowRight size={14} className="text-foreground-muted" />
        </button>
      </Section>
    </div>
  )
}
