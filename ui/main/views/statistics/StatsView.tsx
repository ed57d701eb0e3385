import { useMemo, type ReactNode } from 'react'
import { motion } from 'motion/react'
import { ArrowDown, ArrowUp, BarChart3, Clock, Flame, Gauge, Hash, Minus, Trophy, Type } from 'lucide-react'
import { useDictation } from '../../stores/dictationStore'
import {
  barHeight,
  computeStats,
  formatCount,
  formatMilestone,
  formatMs,
  formatSpeakingTime,
  formatTimeSaved,
  type Stats,
  type WpmTrend,
} from './computeStats'
import { Sparkline } from './Sparkline'

const ACCENT = {
  idle: 'hsl(var(--accent-idle))',
  transcribing: 'hsl(var(--accent-transcribing))',
  processing: 'hsl(var(--accent-processing))',
}

function Card({ icon, label, value, children }: { icon: ReactNode; label: string; value: string; children?: ReactNode }) {
  return (
    <div className="rounded-lg border border-border bg-card p-3">
      <div className="flex items-center gap-1.5 text-xs text-foreground-muted">
        {icon}
        {label}
      </div>
      <p data-testid={`stat-${label}`} className="mt-1 text-xl font-semibold text-foreground">
        {value}
      </p>
      {children}
    </div>
  )
}

function TrendChip({ trend }: { trend: WpmTrend }) {
  const icon =
    trend.direction === 'up' ? (
      <ArrowUp size={11} className="text-success" />
    ) : trend.direction === 'down' ? (
      <ArrowDown size={11} className="text-destructive" />
    ) : (
      <Minus size={11} className="text-foreground-muted" />
    )
  return (
    <span
      data-testid="trend-chip"
      title={`Last 7 days: ${trend.current} wpm · previous 7 days: ${trend.previous} wpm`}
      className="mt-2 inline-flex items-center gap-1 rounded-full bg-background-tertiary px-2 py-0.5 text-[11px] text-foreground-secondary"
    >
      {icon}
      {trend.direction === 'flat' ? 'flat' : `${Math.abs(trend.deltaPct)}%`} vs previous 7d
    </span>
  )
}

function Breakdown({ title, rows, total }: { title: string; rows: Array<{ name: string; count: number; words: number; avgMs?: number | null }>; total: number }) {
  return (
    <section className="rounded-lg border border-border bg-card p-4">
      <h2 className="mb-3 text-sm font-semibold text-foreground">{title}</h2>
      <div className="flex flex-col gap-3">
        {rows.map((r) => {
          const share = total > 0 ? Math.round((r.count / total) * 100) : 0
          return (
            <div key={r.name} data-testid="breakdown-row">
              <div className="flex items-baseline justify-between gap-2">
                <div className="min-w-0">
                  <p className="truncate text-sm text-foreground">{r.name}</p>
                  <p className="text-xs text-foreground-muted">
                    {r.count} dictation{r.count === 1 ? '' : 's'} · {formatCount(r.words)} words
                    {typeof r.avgMs === 'number' && r.avgMs > 0 ? ` · avg ${formatMs(r.avgMs)}` : ''}
                  </p>
                </div>
                <span className="text-xs text-foreground-secondary">{share}%</span>
              </div>
              <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-background-tertiary">
                <motion.div
                  className="h-full rounded-full bg-primary"
                  initial={{ width: 0 }}
                  animate={{ width: `${share}%` }}
                  transition={{ type: 'spring', stiffness: 120, damping: 24 }}
                />
              </div>
            </div>
          )
        })}
      </div>
    </section>
  )
}

function BarChart({ stats }: { stats: Stats }) {
  return (
    <section className="rounded-lg border border-border bg-card p-4">
      <h2 className="text-sm font-semibold text-foreground">Last 14 Days</h2>
      <p className="mb-3 text-xs text-foreground-muted">Total words</p>
      <div className="flex items-end gap-1.5" style={{ height: 84 }}>
        {stats.daily.map((d) => (
          <div key={d.date} className="flex flex-1 flex-col items-center justify-end gap-1">
            <span className="h-3 text-[9px] text-foreground-muted">{d.words > 0 ? formatCount(d.words) : ''}</span>
            <motion.div
              data-testid="day-bar"
              title={`${d.label}: ${formatCount(d.words)}`}
              className="w-full rounded-sm"
              style={{ background: d.words > 0 ? ACCENT.transcribing : 'hsl(var(--foreground) / 0.08)' }}
              initial={{ height: 3 }}
              animate={{ height: barHeight(d.words, stats.dailyMaxWords) }}
              transition={{ type: 'spring', stiffness: 180, damping: 26 }}
            />
          </div>
        ))}
      </div>
      <div className="mt-1 flex gap-1.5">
        {stats.daily.map((d) => (
          <span key={d.date} className="flex-1 text-center text-[9px] text-foreground-faint">
            {d.shortLabel}
          </span>
        ))}
      </div>
    </section>
  )
}

export function StatsView() {
  const history = useDictation((s) => s.transcriptHistory)
  // "Today" is fixed when the history changes, not on every render.
  const stats = useMemo(() => computeStats(history, Date.now()), [history])

  if (stats.totalTranscriptions === 0) {
    return (
      <div data-testid="view-stats" className="flex flex-col items-center gap-2 py-24 text-center">
        <BarChart3 size={28} className="text-foreground-muted" />
        <p className="text-sm font-medium text-foreground">No numbers to crunch yet</p>
        <p className="text-xs text-foreground-muted">Statistics appear after your first dictation.</p>
      </div>
    )
  }

  const { milestone, nextMilestone } = stats
  return (
    <div data-testid="view-stats" className="mx-auto flex max-w-3xl flex-col gap-4 p-6">
      <h1 className="text-lg font-semibold text-foreground">Statistics</h1>

      <section
        data-testid="hero-card"
        className="relative overflow-hidden rounded-xl border border-border bg-card p-5"
        style={{ backgroundImage: 'radial-gradient(ellipse 60% 90% at 12% 0%, hsl(var(--accent-idle) / 0.14), transparent 60%)' }}
      >
        <div className="flex items-start justify-between gap-4">
          <div className="min-w-0">
            <div className="flex items-center gap-2 text-xs text-foreground-muted">
              Time saved vs typing
              {milestone !== null && (
                <span
                  data-testid="milestone-badge"
                  title={`You've dictated over ${formatCount(milestone)} words`}
                  className="flex items-center gap-1 rounded-full bg-accent-processing/15 px-2 py-0.5 text-[11px] text-accent-processing"
                >
                  <Trophy size={10} />
                  {formatMilestone(milestone)} words club
                </span>
              )}
            </div>
            <p data-testid="time-saved" className="mt-1 text-4xl font-bold text-foreground">
              {formatTimeSaved(stats.timeSavedMinutes)}
            </p>
            <p className="mt-1 text-xs text-foreground-secondary">
              the same {formatCount(stats.totalWords)} words at a 40 wpm typing pace · you speak at {stats.avgWordsPerMinute} wpm
            </p>
            {nextMilestone !== null && (
              <p data-testid="milestone-progress" className="mt-1 text-xs text-foreground-muted">
                {Math.floor((stats.totalWords / nextMilestone) * 100)}% to {formatMilestone(nextMilestone)}
              </p>
            )}
          </div>
          <div className="flex shrink-0 flex-col items-end gap-3 text-right">
            {stats.streak > 1 && (
              <div data-testid="streak">
                <p className="flex items-center justify-end gap-1 text-xl font-semibold text-foreground">
                  <Flame size={16} className="text-accent-recording" />
                  {stats.streak}
                </p>
                <p className="text-[11px] text-foreground-muted">day streak</p>
              </div>
            )}
            {stats.bestDayWords > 0 && (
              <div>
                <p className="text-xl font-semibold text-foreground">{formatCount(stats.bestDayWords)}</p>
                <p className="text-[11px] text-foreground-muted">best day (words)</p>
              </div>
            )}
          </div>
        </div>
      </section>

      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        <Card icon={<Hash size={12} />} label="Dictations" value={String(stats.totalTranscriptions)}>
          <Sparkline values={stats.daily.map((d) => d.count)} colour={ACCENT.processing} />
        </Card>
        <Card icon={<Type size={12} />} label="Total words" value={formatCount(stats.totalWords)}>
          <Sparkline values={stats.daily.map((d) => d.words)} colour={ACCENT.transcribing} />
        </Card>
        <Card icon={<Clock size={12} />} label="Speaking time" value={formatSpeakingTime(stats.totalAudioSeconds)}>
          <Sparkline values={stats.daily.map((d) => d.seconds)} colour={ACCENT.idle} />
        </Card>
        <Card icon={<Gauge size={12} />} label="Avg speed" value={`${stats.avgWordsPerMinute} wpm`}>
          <p className="text-[11px] text-foreground-muted">words per minute of audio</p>
          {stats.wpmTrend && <TrendChip trend={stats.wpmTrend} />}
        </Card>
      </div>

      {stats.byModel.length > 0 && <Breakdown title="By Model" rows={stats.byModel} total={stats.totalTranscriptions} />}
      {stats.byProvider.length > 0 && <Breakdown title="By Provider" rows={stats.byProvider} total={stats.totalTranscriptions} />}
      <BarChart stats={stats} />
    </div>
  )
}
