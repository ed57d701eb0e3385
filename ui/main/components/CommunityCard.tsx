import { ArrowUpRight, MessageCircle } from 'lucide-react'
import { COMMUNITY_INVITE_URL, COMMUNITY_NAME } from '../buildSettings'

// The link card to the community chat, opened in the system browser by the shell.
export function CommunityCard({ title, line, arrow = false }: { title: string; line: string; arrow?: boolean }) {
  return (
    <a
      href={COMMUNITY_INVITE_URL}
      target="_blank"
      rel="noopener noreferrer"
      aria-label={`Join ${COMMUNITY_NAME} on Discord`}
      className="flex items-center gap-3 rounded-lg border border-border bg-card px-4 py-3 hover:border-border-hover"
    >
      <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-[#5865f2] text-white">
        <MessageCircle size={18} />
      </span>
      <span className="flex-1">
        <span className="block text-sm font-medium text-foreground">{title}</span>
        <span className="block text-xs text-foreground-muted">{line}</span>
      </span>
      {arrow && <ArrowUpRight size={16} className="text-foreground-muted" />}
    </a>
  )
}
