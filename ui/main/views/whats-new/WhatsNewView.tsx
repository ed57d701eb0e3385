import { useEffect, useMemo, useState } from 'react'
import { Calendar, Globe, Layers, Monitor, Search, Sparkles, type LucideIcon } from 'lucide-react'
import { COMMUNITY_INVITE_URL, COMMUNITY_NAME } from '../../buildSettings'
import { SearchField } from '../../components/SearchField'
import { useFrame } from '../../frame/frameStore'
import { ReleaseBody } from './ReleaseBody'
import {
  entryKind,
  fetchChangelog,
  longDate,
  markSeen,
  relativeDate,
  shownEntries,
  type EntryKind,
  type FeedType,
  type ReleaseEntry,
} from './releaseNotes'

const KINDS: Record<EntryKind, { icon: LucideIcon; dot: string; badge: string }> = {
  'desktop+web': { icon: Layers, dot: 'bg-purple-500', badge: 'bg-purple-500/12 text-purple-500' },
  desktop: { icon: Monitor, dot: 'bg-blue-500', badge: 'bg-blue-500/12 text-blue-500' },
  web: { icon: Globe, dot: 'bg-primary', badge: 'bg-primary/12 text-primary' },
  other: { icon: Sparkles, dot: 'bg-foreground-muted', badge: 'bg-background-tertiary text-foreground-muted' },
}

function Article({ entry, latest, now }: { entry: ReleaseEntry; latest: boolean; now: number }) {
  const kind = KINDS[entryKind(entry.type)]
  const KindIcon = kind.icon
  return (
    <article data-testid="release-entry" className="relative pb-8 pl-8">
      <span className="absolute left-[7px] top-1.5 flex h-3 w-3 items-center justify-center">
        {latest && <span className="absolute h-3 w-3 animate-ping rounded-full bg-primary/50" />}
        <span className={`relative h-2.5 w-2.5 rounded-full ${latest ? 'bg-primary' : kind.dot}`} />
      </span>
      <div className="flex flex-wrap items-center gap-2 text-xs">
        {entry.version && <span className="font-mono font-semibold text-foreground">v{entry.version}</span>}
        <span className={`flex items-center gap-1 rounded-full px-2 py-0.5 text-[10px] font-medium uppercase ${kind.badge}`}>
          <KindIcon size={10} />
          {entry.type}
        </span>
        {latest && (
          <span data-testid="latest-badge" className="flex items-center gap-1 rounded-full bg-primary/15 px-2 py-0.5 text-[10px] font-medium text-primary">
            <Sparkles size={10} />
            Latest
          </span>
        )}
        <span title={longDate(entry.date)} className="flex items-center gap-1 text-foreground-muted">
          <Calendar size={11} />
          {relativeDate(entry.date, now)}
        </span>
      </div>
      {entry.summary && <h3 className={`mt-2 font-semibold text-foreground ${latest ? 'text-lg' : 'text-base'}`}>{entry.summary}</h3>}
      <div className="mt-2">
        <ReleaseBody body={entry.body} />
      </div>
    </article>
  )
}

export function WhatsNewView() {
  const sinceVersion = useFrame((s) => s.sinceVersion)
  const [filter, setFilter] = useState<FeedType>('desktop')
  const [entries, setEntries] = useState<ReleaseEntry[] | null>(null)
  const [newest, setNewest] = useState<string | null>(null)
  const [loading, setLoading] = useState(true)
  const [error, setError] = useState<string | null>(null)
  const [search, setSearch] = useState('')
  const [showAll, setShowAll] = useState(false)

  useEffect(() => {
    let current = true
    setLoading(true)
    setError(null)
    fetchChangelog({ type: filter })
      .then((feed) => {
        if (!current) return
        setEntries(Array.isArray(feed?.entries) ? feed.entries : [])
        const latest = typeof feed?.latest_date === 'string' ? feed.latest_date : null
        setNewest(latest)
        if (latest) {
          markSeen(latest)
          useFrame.setState({ unseenReleaseNotes: false })
        }
      })
      .catch((err) => {
        if (current) setError(err instanceof Error ? err.message : "Couldn't load changelog")
      })
      .finally(() => {
        if (current) setLoading(false)
      })
    return () => {
      current = false
    }
  }, [filter])

  const shown = useMemo(() => shownEntries(entries ?? [], filter, sinceVersion, showAll, search), [entries, filter, sinceVersion, showAll, search])
  const now = Date.now()
  const filterButton = (id: FeedType, label: string, Icon: LucideIcon) => (
    <button
      type="button"
      aria-pressed={filter === id}
      onClick={() => setFilter(id)}
      className={`flex items-center gap-1.5 rounded-md px-2.5 py-1.5 text-xs transition-colors ${
        filter === id ? 'bg-primary/15 text-primary' : 'text-foreground-secondary hover:bg-background-hover hover:text-foreground'
      }`}
    >
      <Icon size={12} />
      {label}
    </button>
  )

  return (
    <div data-testid="view-whats-new" className="mx-auto flex w-full max-w-3xl flex-col gap-4 p-6">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-lg font-semibold text-foreground">What's New</h1>
          <p className="text-sm text-foreground-secondary">
            Recent improvements to Sayloom
            {newest && (
              <>
                {' · '}
                <span title={longDate(newest)}>Last update {relativeDate(newest, now)}</span>
              </>
            )}
          </p>
        </div>
        <div className="flex gap-1">
          {filterButton('desktop', 'Desktop', Monitor)}
          {filterButton('all', 'Everything', Layers)}
        </div>
      </header>

      <SearchField value={search} onChange={setSearch} placeholder="Search releases…" />

      {sinceVersion && !showAll && (
        <div data-testid="since-banner" className="flex items-center justify-between rounded-md border border-primary/30 bg-primary/10 px-3 py-2 text-sm text-foreground">
          <span>Showing changes since v{sinceVersion}</span>
          <button type="button" onClick={() => setShowAll(true)} className="text-xs font-medium text-primary hover:underline">
            Show all releases
          </button>
        </div>
      )}

      {loading && entries === null && (
        <div className="flex flex-col gap-3">
          {[0, 1, 2].map((i) => (
            <div key={i} data-testid="release-placeholder" className="h-24 animate-pulse rounded-lg bg-background-tertiary" />
          ))}
        </div>
      )}

      {error !== null && entries === null && !loading && (
        <div data-testid="release-error" className="wrap-anywhere rounded-lg border border-destructive/30 bg-destructive/10 p-4 text-sm">
          <p className="font-medium text-foreground">Couldn't load the changelog</p>
          <p className="mt-1 text-foreground-secondary">{error}. Check your connection and try reopening this panel.</p>
        </div>
      )}

      {entries !== null && shown.length > 0 && (
        <div className="relative">
          <span className="absolute bottom-0 left-[12px] top-2 w-px bg-border" />
          {shown.map((e, i) => (
            <Article key={`${e.date}-${e.version ?? ''}-${i}`} entry={e} latest={i === 0 && search.trim() === ''} now={now} />
          ))}
        </div>
      )}

      {!loading && error === null && entries !== null && shown.length === 0 &&
        (search.trim() ? (
          <div className="flex flex-col items-center gap-2 py-12 text-center">
            <Search size={22} className="text-foreground-muted" />
            <p className="text-sm font-medium text-foreground">No matches</p>
            <p className="text-xs text-foreground-muted">No entries match "{search}". Try a different search.</p>
            <button type="button" onClick={() => setSearch('')} className="mt-1 rounded-md border border-border px-3 py-1.5 text-xs text-foreground-secondary hover:bg-background-hover">
              Clear search
            </button>
          </div>
        ) : (
          <div className="flex flex-col items-center gap-2 py-12 text-center">
            <Sparkles size={22} className="text-foreground-muted" />
            <p className="text-sm font-medium text-foreground">Nothing new to show</p>
            <p className="text-xs text-foreground-muted">Check back after the next release.</p>
          </div>
        ))}

      {!loading && error === null && shown.length > 0 && (
        <a
          href={COMMUNITY_INVITE_URL}
          target="_blank"
          rel="noopener noreferrer"
          aria-label={`Discuss releases in ${COMMUNITY_NAME}`}
          className="flex items-center justify-between rounded-lg border border-border bg-card px-4 py-3 text-sm text-foreground hover:border-border-hover"
        >
          Discuss this release in Discord
          <span aria-hidden>→</span>
        </a>
      )}
    </div>
  )
}
