import { useEffect, useRef, useState, type ReactNode } from 'react'
import { Check, ChevronUp, Globe } from 'lucide-react'
import { invoke } from '../../shared/bridge'
import { availableProviders } from '../components/providerAvailability'
import { spacedHotkey } from '../components/hotkeyText'
import { changeLanguage, openSettings, toggleAutoPaste, toggleVoice } from '../frame/frameActions'
import { useFrame } from '../frame/frameStore'
import { reloadModels } from '../frame/startup'
import { useDictation } from '../stores/dictationStore'
import { useProvider } from '../stores/providerStore'
import { PROVIDERS } from '../tables'
import { anyMissing, downloadedModels, languageButtonText, recentLanguageEntries, voiceWord, type ModelEntry } from './statusBarRules'

type MenuId = 'model' | 'language' | 'provider' | 'paste'

function Rule() {
  return <div className="my-1 h-px bg-border" />
}

function Heading({ children }: { children: ReactNode }) {
  return <div className="px-2 pb-1 pt-1.5 text-[10px] font-semibold uppercase tracking-wider text-foreground-muted">{children}</div>
}

function Entry({ checked, onClick, children, testId }: { checked?: boolean; onClick: () => void; children: ReactNode; testId?: string }) {
  return (
    <button
      type="button"
      role="menuitem"
      data-testid={testId}
      onClick={onClick}
      className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-xs text-foreground hover:bg-background-hover"
    >
      <span className="flex w-3 shrink-0 justify-center">{checked && <Check size={12} className="text-primary" />}</span>
      {children}
    </button>
  )
}

function LinkEntry({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" role="menuitem" onClick={onClick} className="w-full rounded px-2 py-1.5 text-left text-xs font-medium text-primary hover:bg-background-hover">
      {children}
    </button>
  )
}

function Menu({
  id,
  open,
  onToggle,
  button,
  title,
  children,
}: {
  id: MenuId
  open: MenuId | null
  onToggle: (id: MenuId) => void
  button: ReactNode
  title?: string
  children: ReactNode
}) {
  return (
    <div data-menu-area className="relative">
      <button
        type="button"
        data-testid={`statusbar-${id}`}
        title={title}
        aria-expanded={open === id}
        onClick={() => onToggle(id)}
        className="flex h-6 items-center gap-1 rounded px-1.5 text-foreground-secondary hover:bg-background-hover hover:text-foreground"
      >
        {button}
        <ChevronUp size={10} className={open === id ? '' : 'rotate-180'} />
      </button>
      {open === id && (
        <div role="menu" data-testid={`menu-${id}`} className="absolute bottom-full left-0 z-50 mb-1 min-w-[240px] rounded-md border border-border bg-popover p-1 shadow-xl">
          {children}
        </div>
      )}
    </div>
  )
}

function ModelRow({ m }: { m: ModelEntry }) {
  return (
    <>
      <span className={`flex-1 truncate ${m.active === true ? 'font-semibold' : ''}`}>{String(m.display_name ?? '')}</span>
      <span className="text-foreground-muted">{String(m.size_label ?? '')}</span>
    </>
  )
}

const Sep = () => <span className="mx-1 h-3 w-px bg-border" />

// The thin bar along the bottom of the main window with its quick menus.
export function StatusBar() {
  const f = useFrame()
  const status = useDictation((s) => s.status)
  const activeProvider = useProvider((s) => s.activeProvider)
  const keyStatus = useProvider((s) => s.keyStatus)
  const [open, setOpen] = useState<MenuId | null>(null)
  const barRef = useRef<HTMLDivElement>(null)

  useEffect(() => {
    if (!open) return
    const onPress = (e: MouseEvent) => {
      const areas = barRef.current?.querySelectorAll('[data-menu-area]') ?? []
      if (![...areas].some((a) => a.contains(e.target as Node))) setOpen(null)
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [open])

  const toggle = (id: MenuId) => setOpen((o) => (o === id ? null : id))
  const choose = (fn: () => void) => {
    setOpen(null)
    fn()
  }

  const whisper = f.whisperModels as ModelEntry[]
  const parakeet = f.parakeetModels as ModelEntry[]
  const whisperDone = downloadedModels(whisper)
  const parakeetDone = downloadedModels(parakeet)

  const chooseWhisper = async (m: ModelEntry) => {
    try {
      if (f.engineKind !== 'Whisper') await invoke('set_asr_engine', { kind: 'Whisper' })
      await invoke('set_whisper_model', { modelType: m.model_type })
      await reloadModels()
    } catch (err) {
      console.error('[StatusBar] Failed to switch model:', err)
    }
  }
  const chooseParakeet = async () => {
    try {
      if (f.engineKind !== 'Parakeet') await invoke('set_asr_engine', { kind: 'Parakeet' })
      await reloadModels()
    } catch (err) {
      console.error('[StatusBar] Failed to switch to Parakeet:', err)
    }
  }

  const providers = availableProviders(keyStatus)
  const providerName = (PROVIDERS.find((p) => p.id === activeProvider) ?? PROVIDERS[0]).name
  const recent = recentLanguageEntries(f.recentLanguages)

  return (
    <div ref={barRef} data-testid="status-bar" className="flex h-8 shrink-0 select-none items-center border-t border-border bg-background-secondary px-2 text-[11px]">
      <button
        type="button"
        data-testid="statusbar-voice"
        title={f.voiceEnabled ? 'Disable voice' : 'Enable voice'}
        onClick={() => void toggleVoice()}
        className="flex min-w-[100px] shrink-0 items-center gap-1.5 rounded px-1 text-foreground-secondary hover:text-foreground"
      >
        {/* The switch keeps its size; a wide font widens the item instead of squeezing the switch. */}
        <span className={`relative h-3 w-5 shrink-0 rounded-full transition-colors ${f.voiceEnabled ? 'bg-success' : 'bg-background-tertiary'}`}>
          <span className={`absolute top-0.5 h-2 w-2 rounded-full bg-white transition-all ${f.voiceEnabled ? 'left-[10px]' : 'left-0.5'}`} />
        </span>
        <span data-testid="statusbar-voice-word" className="whitespace-nowrap">
          {voiceWord(f.voiceEnabled, status)}
        </span>
      </button>
      <Sep />
      <Menu id="model" open={open} onToggle={toggle} button={<span>Model: {f.currentModel ?? 'None'}</span>}>
        {whisperDone.length > 0 && <Heading>Whisper</Heading>}
        {whisperDone.map((m, i) => (
          <Entry key={`w${i}`} checked={m.active === true} onClick={() => choose(() => void chooseWhisper(m))}>
            <ModelRow m={m} />
          </Entry>
        ))}
        {whisperDone.length > 0 && parakeetDone.length > 0 && <Rule />}
        {parakeetDone.length > 0 && <Heading>Parakeet</Heading>}
        {parakeetDone.map((m, i) => (
          <Entry key={`p${i}`} checked={m.active === true} onClick={() => choose(() => void chooseParakeet())}>
            <ModelRow m={m} />
          </Entry>
        ))}
        {whisperDone.length === 0 && parakeetDone.length === 0 && <div className="px-2 py-1.5 text-xs text-foreground-muted">No models downloaded</div>}
        {anyMissing([whisper, parakeet]) && (
          <>
            <Rule />
            <LinkEntry onClick={() => choose(() => openSettings('speech'))}>Download more models</LinkEntry>
          </>
        )}
      </Menu>
      {f.engineKind === 'Whisper' && (
        <>
          <Sep />
          <Menu
            id="language"
            open={open}
            onToggle={toggle}
            title="Speech language"
            button={
              <>
                <Globe size={11} />
                <span>{languageButtonText(f.language)}</span>
              </>
            }
          >
            <Entry checked={f.language === 'auto'} onClick={() => choose(() => f.language !== 'auto' && void changeLanguage('auto'))}>
              <span className="flex-1">Auto-detect</span>
              <span className="rounded bg-primary/15 px-1 text-[9px] font-semibold uppercase text-primary">Beta</span>
            </Entry>
            <Rule />
            {recent.length === 0 && <div className="px-2 py-1.5 text-xs text-foreground-muted">No recent languages</div>}
            {recent.map((l) => (
              <Entry key={l.code} checked={f.language === l.code} onClick={() => choose(() => f.language !== l.code && void changeLanguage(l.code))}>
                <span className="flex-1">{l.label}</span>
                {l.nativeLabel !== l.label && <span className="text-foreground-muted">{l.nativeLabel}</span>}
              </Entry>
            ))}
            <Rule />
            <LinkEntry onClick={() => choose(() => openSettings('speech'))}>More languages…</LinkEntry>
          </Menu>
        </>
      )}
      <Sep />
      <Menu id="provider" open={open} onToggle={toggle} button={<span>Provider: {providerName}</span>}>
        {providers.map((p) => (
          <Entry key={p.id} testId={`provider-${p.id}`} checked={p.id === activeProvider} onClick={() => choose(() => void useProvider.getState().setProvider(p.id))}>
            <span>{p.name}</span>
          </Entry>
        ))}
        {providers.length < PROVIDERS.length && (
          <>
            <Rule />
            <LinkEntry onClick={() => choose(() => openSettings('ai'))}>More providers…</LinkEntry>
          </>
        )}
      </Menu>
      <Sep />
      <Menu
        id="paste"
        open={open}
        onToggle={toggle}
        button={
          <>
            <span className={`h-1.5 w-1.5 rounded-full ${f.autoPaste ? 'bg-success' : 'bg-foreground-faint'}`} />
            <span>{f.autoPaste ? 'Auto-paste' : 'Clipboard only'}</span>
          </>
        }
      >
        <Entry checked={f.autoPaste} onClick={() => choose(() => !f.autoPaste && void toggleAutoPaste())}>
          <span>Auto-paste</span>
        </Entry>
        <Entry checked={!f.autoPaste} onClick={() => choose(() => f.autoPaste && void toggleAutoPaste())}>
          <span>Clipboard only</span>
        </Entry>
      </Menu>
      <div className="flex-1" />
      <span data-testid="statusbar-hotkey" className="px-2 font-mono text-foreground-muted">
        {spacedHotkey(f.hotkey)}
      </span>
    </div>
  )
}
