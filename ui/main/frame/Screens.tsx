import { Loader2, Mic } from 'lucide-react'
import { motion } from 'motion/react'
import type { ViewId } from '../types'
import { TitleBar } from './TitleBar'

export function StartupScreen() {
  return (
    <div data-testid="screen-startup" className="flex h-full flex-col">
      <TitleBar />
      <div className="flex flex-1 flex-col items-center justify-center gap-4">
        <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-primary/10 text-primary">
          <Mic size={28} />
        </div>
        <Loader2 size={20} className="animate-spin text-foreground-muted" />
      </div>
    </div>
  )
}

export function EngineLoadingScreen() {
  return (
    <div data-testid="screen-engine-loading" className="flex h-full flex-col">
      <TitleBar />
      <div className="flex flex-1 flex-col items-center justify-center gap-3 text-foreground-secondary">
        <Loader2 size={24} className="animate-spin" />
        <span>Loading speech engine...</span>
      </div>
    </div>
  )
}

const VIEW_TITLES: Record<ViewId, string> = {
  record: 'Record',
  history: 'History',
  dictionary: 'Dictionary',
  modes: 'Modes',
  stats: 'Statistics',
  feedback: 'Feedback',
  'whats-new': "What's New",
  settings: 'Settings',
}

// Views not built yet show as empty placeholders.
export function ViewPlaceholder({ view }: { view: ViewId }) {
  return (
    <motion.div
      key={view}
      data-testid={`view-${view}`}
      className="flex h-full flex-col p-6"
      initial={{ opacity: 0, y: 6 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.18, ease: 'easeOut' }}
    >
      <h1 className="text-lg font-semibold text-foreground">{VIEW_TITLES[view]}</h1>
    </motion.div>
  )
}
