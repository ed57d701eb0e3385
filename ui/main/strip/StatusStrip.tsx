import { useEffect, useRef } from 'react'
import { AnimatePresence, motion, useSpring } from 'motion/react'
import { Check, Loader2, XCircle } from 'lucide-react'
import { useDictation } from '../stores/dictationStore'
import { useProvider } from '../stores/providerStore'
import type { DictationStatus } from '../types'
import { WaveformCanvas } from './WaveformCanvas'

export const STRIP_FACES: Record<Exclude<DictationStatus, 'idle'>, { colour: string; label: string }> = {
  recording: { colour: '#FFC700', label: 'Recording' },
  transcribing: { colour: '#27B8FD', label: 'Transcribing' },
  processing: { colour: '#FFC700', label: 'Processing' },
  done: { colour: '#22C55E', label: 'Complete' },
  error: { colour: '#EF4444', label: 'Error' },
}

// 65 seconds read "1:05".
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds))
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`
}

export function stripSourceLabel(provider: { id: string; name: string }, mode: { name: string }): string {
  return provider.id === 'none' ? 'Voice to Text' : `${provider.name} · ${mode.name}`
}

function Indicator({ status, colour }: { status: DictationStatus; colour: string }) {
  if (status === 'recording')
    return (
      <motion.span
        className="h-2.5 w-2.5 rounded-full"
        style={{ background: colour, boxShadow: `0 0 10px ${colour}` }}
        animate={{ scale: [1, 1.3, 1], opacity: [1, 0.7, 1] }}
        transition={{ duration: 1.2, repeat: Infinity }}
      />
    )
  if (status === 'transcribing' || status === 'processing') return <Loader2 size={14} className="animate-spin" style={{ color: colour }} />
  if (status === 'done')
    return (
      <motion.span initial={{ scale: 0 }} animate={{ scale: 1 }} transition={{ type: 'spring', damping: 15, stiffness: 400 }}>
        <Check size={14} style={{ color: colour }} />
      </motion.span>
    )
  return <XCircle size={14} style={{ color: colour }} />
}

// The strip across the top of the content area that follows a running dictation.
export function StatusStrip() {
  const status = useDictation((s) => s.status)
  const duration = useDictation((s) => s.duration)
  const lastResult = useDictation((s) => s.lastResult)
  const errorMessage = useDictation((s) => s.errorMessage)
  useProvider((s) => s.activeProvider)
  useProvider((s) => s.processingMode)
  useProvider((s) => s.customModes)
  const providers = useProvider.getState()
  const level = useSpring(0, { stiffness: 140, damping: 14, mass: 0.6 })
  const levelRef = useRef(() => level.get())

  // The spring follows the level without re-rendering the strip.
  useEffect(() => {
    const follow = (d: { status: DictationStatus; audioLevel: number }) =>
      level.set(d.status === 'recording' ? Math.min(1, Math.sqrt(Math.max(0, d.audioLevel) * 12)) : 0)
    follow(useDictation.getState())
    return useDictation.subscribe(follow)
  }, [level])

  useEffect(() => {
    if (status !== 'recording') return
    const started = Date.now()
    const timer = setInterval(() => useDictation.getState().setDuration((Date.now() - started) / 1000), 100)
    return () => clearInterval(timer)
  }, [status])

  useEffect(() => {
    if (status !== 'done' && status !== 'error') return
    const t = setTimeout(() => useDictation.getState().reset(), status === 'done' ? 1500 : 3000)
    return () => clearTimeout(t)
  }, [status])

  const face = status === 'idle' ? null : STRIP_FACES[status]
  const live = status === 'recording' || status === 'transcribing' || status === 'processing'
  return (
    <div data-testid="status-strip-host" data-status={status} className="contents">
    <AnimatePresence initial={false}>
      {face && (
        <motion.div
          key="strip"
          data-testid="status-strip"
          data-status={status}
          className="relative z-10 shrink-0 overflow-hidden"
          initial={{ height: 0, opacity: 0 }}
          animate={{ height: 50, opacity: 1 }}
          exit={{ height: 0, opacity: 0 }}
          transition={{ type: 'spring', damping: 30, stiffness: 400 }}
        >
          <div className="h-[2px]" style={{ background: face.colour }} />
          <div
            className="flex h-12 items-center gap-3 px-4"
            style={{
              background: 'linear-gradient(to bottom, hsl(222 47% 9% / 0.98), hsl(222 47% 7% / 0.95))',
              borderBottom: '1px solid hsl(217 33% 17% / 0.6)',
            }}
          >
            <div className="flex w-32 shrink-0 items-center gap-2">
              <Indicator status={status} colour={face.colour} />
              <span data-testid="strip-label" className="text-sm font-medium" style={{ color: '#E8ECF2' }}>
                {face.label}
              </span>
            </div>
            <div className="flex min-w-0 flex-1 items-center justify-center">
              {live && (
                <div
                  style={{
                    maskImage: 'linear-gradient(to right, transparent 0%, black 8%, black 92%, transparent 100%)',
                    WebkitMaskImage: 'linear-gradient(to right, transparent 0%, black 8%, black 92%, transparent 100%)',
                  }}
                >
                  <WaveformCanvas level={levelRef.current} state={status} width={300} height={28} />
                </div>
              )}
              {status === 'done' && (
                <span data-testid="strip-text" className="truncate text-sm" style={{ color: 'rgba(232,236,242,0.72)' }}>
                  {lastResult?.text ?? ''}
                </span>
              )}
              {status === 'error' && (
                <span data-testid="strip-text" className="truncate text-sm" style={{ color: '#EF4444' }}>
                  {errorMessage ?? ''}
                </span>
              )}
            </div>
            <div className="flex shrink-0 items-center gap-3">
              {status === 'recording' && (
                <span data-testid="strip-duration" className="text-sm font-medium tabular-nums" style={{ color: face.colour }}>
                  {formatDuration(duration)}
                </span>
              )}
              {status === 'done' && lastResult && (
                <span className="text-xs" style={{ color: 'rgba(232,236,242,0.6)' }}>
                  {lastResult.word_count} words
                </span>
              )}
              <span data-testid="strip-source" className="text-[10px] font-medium uppercase tracking-wider" style={{ color: 'rgba(232,236,242,0.42)' }}>
                {stripSourceLabel(providers.getActiveProviderInfo(), providers.getActiveModeInfo())}
              </span>
            </div>
          </div>
        </motion.div>
      )}
    </AnimatePresence>
    </div>
  )
}
