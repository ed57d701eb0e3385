import { motion } from 'motion/react'
import {
  BarChart3,
  BookOpen,
  ChevronLeft,
  ChevronRight,
  History,
  Layers,
  MessageSquare,
  Mic,
  Settings,
  Sparkles,
  type LucideIcon,
} from 'lucide-react'
import type { ViewId } from '../types'
import { useStreamerMode } from '../components/streamerMode'
import { useFrame } from './frameStore'

interface Entry {
  id: ViewId
  label: string
  icon: LucideIcon
}

const TOP: Entry[] = [
  { id: 'record', label: 'Record', icon: Mic },
  { id: 'history', label: 'History', icon: History },
  { id: 'dictionary', label: 'Dictionary', icon: BookOpen },
  { id: 'modes', label: 'Modes', icon: Layers },
  { id: 'stats', label: 'Statistics', icon: BarChart3 },
]

const BOTTOM: Entry[] = [
  { id: 'feedback', label: 'Feedback', icon: MessageSquare },
  { id: 'whats-new', label: "What's New", icon: Sparkles },
  { id: 'settings', label: 'Settings', icon: Settings },
]

function SidebarEntry({ entry, active, expanded }: { entry: Entry; active: boolean; expanded: boolean }) {
  const chooseView = useFrame((s) => s.chooseView)
  const unseen = useFrame((s) => s.unseenReleaseNotes)
  const feedback = entry.id === 'feedback'
  const Icon = entry.icon
  const colour = active
    ? feedback
      ? 'text-[#f97316]'
      : 'text-foreground'
    : feedback
      ? 'text-foreground-secondary hover:text-[#f97316]'
      : 'text-foreground-secondary hover:text-foreground'
  return (
    <button
      type="button"
      data-testid={`sidebar-${entry.id}`}
      aria-current={active ? 'page' : undefined}
      title={expanded ? undefined : entry.label}
      onClick={() => chooseView(entry.id)}
      className={`relative flex h-10 w-full items-center gap-3 rounded-md px-3 text-sm transition-colors ${colour}`}
    >
      {active && (
        <motion.span
          layoutId="sidebar-active"
          className={`absolute inset-0 rounded-md ${feedback ? 'bg-[#f97316]/10' : 'bg-primary/10'}`}
          transition={{ type: 'spring', stiffness: 420, damping: 34 }}
        >
          <span className={`absolute left-0 top-2 bottom-2 w-[2px] rounded-full ${feedback ? 'bg-[#f97316]' : 'bg-primary'}`} />
        </motion.span>
      )}
      <Icon size={18} className={`relative shrink-0 ${feedback && !active ? 'text-[#f97316]' : ''}`} />
      {expanded && <span className="relative truncate">{entry.label}</span>}
      {entry.id === 'whats-new' && unseen && (
        <span aria-label="New content" className="absolute left-7 top-2 h-2 w-2 rounded-full bg-primary" />
      )}
    </button>
  )
}

export function Sidebar() {
  const view = useFrame((s) => s.view)
  const expanded = useFrame((s) => s.sidebarExpanded)
  const toggle = useFrame((s) => s.toggleSidebar)
  const streaming = useStreamerMode()
  return (
    <nav
      data-testid="sidebar"
      data-streamer={streaming ? 'true' : undefined}
      className={`flex shrink-0 flex-col gap-1 overflow-hidden border-r p-1 ${
        streaming ? 'border-destructive bg-destructive/15' : 'border-border bg-background-secondary'
      }`}
      style={{ width: expanded ? 160 : 48, transition: 'width 200ms cubic-bezier(0.4, 0, 0.2, 1)' }}
    >
      {TOP.map((e) => (
        <SidebarEntry key={e.id} entry={e} active={view === e.id} expanded={expanded} />
      ))}
      <div className="flex-1" />
      {BOTTOM.map((e) => (
        <SidebarEntry key={e.id} entry={e} active={view === e.id} expanded={expanded} />
      ))}
      <div className="my-1 h-px bg-border" />
      <button
        type="button"
        title={expanded ? 'Collapse sidebar' : 'Expand sidebar'}
        onClick={toggle}
        className="flex h-8 w-full items-center justify-center rounded-md text-foreground-muted hover:bg-background-hover hover:text-foreground"
      >
        {expanded ? <ChevronLeft size={16} /> : <ChevronRight size={16} />}
      </button>
    </nav>
  )
}
