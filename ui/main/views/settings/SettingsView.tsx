import { useEffect, useState } from 'react'
import { motion } from 'motion/react'
import { AudioLines, Info, Mic, Pill, Settings as Gear, Sparkles, type LucideIcon } from 'lucide-react'
import { useFrame } from '../../frame/frameStore'
import { AboutTab } from './AboutTab'
import { listenForClaims } from './accountFlow'
import { AiTab } from './AiTab'
import { DictationTab } from './DictationTab'
import { GeneralTab } from './GeneralTab'
import { PillTab } from './PillTab'
import { SETTINGS_TABS, tabToOpen, type SettingsTabId } from './settingsRules'
import { changeGpu, openSettingsValues, useSettings } from './settingsStore'
import { SpeechTab } from './speech/SpeechTab'

const ICONS: Record<SettingsTabId, LucideIcon> = {
  general: Gear,
  dictation: Mic,
  speech: AudioLines,
  ai: Sparkles,
  pill: Pill,
  about: Info,
}

function Speech() {
  const gpu = useSettings((s) => s.gpu)
  return <SpeechTab gpu={gpu} onGpuChange={changeGpu} />
}

const CONTENT: Record<SettingsTabId, () => React.JSX.Element> = {
  general: GeneralTab,
  dictation: DictationTab,
  speech: Speech,
  ai: AiTab,
  pill: PillTab,
  about: AboutTab,
}

export function SettingsView() {
  const requested = useFrame((s) => s.settingsTab)
  const handIns = useFrame((s) => s.settingsTabHandIns)
  const [tab, setTab] = useState<SettingsTabId>(() => tabToOpen(requested))

  // Every tab handed in while the view is shown is opened, also the one handed in before.
  useEffect(() => {
    if (requested) setTab(tabToOpen(requested))
  }, [requested, handIns])

  useEffect(() => {
    openSettingsValues()
    return listenForClaims()
  }, [])

  const Content = CONTENT[tab]
  return (
    <div data-testid="view-settings" data-tab={tab} className="mx-auto flex max-w-3xl flex-col gap-5 p-6">
      <h1 className="text-lg font-semibold text-foreground">Settings</h1>
      <div role="tablist" className="flex flex-wrap gap-1 border-b border-border">
        {SETTINGS_TABS.map((t) => {
          const Icon = ICONS[t.id]
          const active = t.id === tab
          return (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={active}
              data-testid={`settings-tab-${t.id}`}
              onClick={() => setTab(t.id)}
              className={`relative flex shrink-0 items-center gap-1.5 px-2.5 py-2 text-sm transition-colors ${
                active ? 'text-foreground' : 'text-foreground-muted hover:text-foreground-secondary'
              }`}
            >
              <Icon size={14} className={active ? 'text-primary' : ''} />
              {t.label}
              {active && (
                <motion.span
                  layoutId="settings-tab-underline"
                  className="absolute inset-x-1 -bottom-px h-0.5 rounded-full bg-primary"
                  transition={{ type: 'spring', stiffness: 420, damping: 34 }}
                />
              )}
            </button>
          )
        })}
      </div>
      <div role="tabpanel" data-testid={`settings-panel-${tab}`}>
        <Content />
      </div>
    </div>
  )
}
