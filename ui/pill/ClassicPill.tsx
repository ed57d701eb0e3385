import { useEffect, useRef, useState } from 'react'
import { listen, subscriptions } from '../shared/bridge'
import { logoIconUrl } from '../shared/logo'
import { useHitRect } from './hitRect'
import { onCapsuleContextMenu, onCapsuleMouseDown } from './capsuleInput'
import { formatElapsed, mapLevel } from './pillModel'

type ClassicState = 'idle' | 'recording' | 'transcribing' | 'processing'

const BARS = 16

function barColour(level: number): string {
  return `rgb(${Math.round(39 + 216 * level)}, ${Math.round(184 + 15 * level)}, ${Math.round(253 - 253 * level)})`
}

function Spinner({ colour }: { colour: string }) {
  return (
    <span
      className="block h-3 w-3 rounded-full border-2 border-t-transparent animate-spin"
      style={{ borderColor: colour, borderTopColor: 'transparent' }}
    />
  )
}

// The older compact layout, chosen only by the stored variant key.
export function ClassicPill() {
  const [state, setState] = useState<ClassicState>('idle')
  const [elapsed, setElapsed] = useState(0)
  const [levels, setLevels] = useState<number[]>(() => Array(BARS).fill(0))
  const stateRef = useRef(state)
  stateRef.current = state
  const capsuleRef = useRef<HTMLDivElement>(null)
  useHitRect(capsuleRef)

  useEffect(() => {
    let ticker: ReturnType<typeof setInterval> | undefined
    const stopTicker = () => {
      if (ticker !== undefined) clearInterval(ticker)
      ticker = undefined
    }
    const subs = subscriptions()
    const on = (name: string, fn: (p: unknown) => void) => subs.add(listen(name, (e) => fn(e.payload)))
    on('recording-started', () => {
      const start = Date.now()
      setState('recording')
      setElapsed(0)
      stopTicker()
      ticker = setInterval(() => setElapsed(Math.floor((Date.now() - start) / 1000)), 200)
    })
    on('recording-stopped', () => {
      stopTicker()
      setState('transcribing')
      setLevels(Array(BARS).fill(0))
    })
    on('audio-level', (p) => setLevels((l) => [...l.slice(1), mapLevel(p)]))
    on('transcribing', () => setState('transcribing'))
    on('processing-started', () => setState('processing'))
    on('transcription-complete', () => {
      if (stateRef.current === 'transcribing') setState('idle')
    })
    const toIdle = () => {
      setState('idle')
      setElapsed(0)
    }
    on('processing-complete', toIdle)
    on('processing-error', toIdle)
    return () => {
      subs.close()
      stopTicker()
    }
  }, [])

  const active = state !== 'idle'
  return (
    <div className="flex h-[100vh] w-[100vw] flex-row items-start justify-center pt-2">
      <div className="flex h-[26px] w-[168px] items-center justify-center">
        <div
          ref={capsuleRef}
          data-testid="pill-capsule"
          data-state={state}
          className="relative flex h-[26px] cursor-grab select-none items-center overflow-hidden rounded-full bg-[#0B1120]"
          style={{ width: active ? 168 : 114, transition: 'width 300ms cubic-bezier(0.4, 0, 0.2, 1)' }}
          onMouseDown={(e) => onCapsuleMouseDown(e)}
          onContextMenu={onCapsuleContextMenu}
        >
          {!active ? (
            <div className="flex w-full items-center justify-center gap-[3px]">
              <img src={logoIconUrl} alt="" draggable={false} className="h-4 w-auto max-w-none" />
              <span className="text-[11px] font-semibold tracking-[0.02em] text-[#E8ECF2]">Sayloom</span>
            </div>
          ) : (
            <>
              <div className="flex h-[26px] w-[26px] shrink-0 items-center justify-center">
                <img src={logoIconUrl} alt="" draggable={false} className="h-[18px] w-auto max-w-none" />
              </div>
              <div className="flex min-w-0 flex-1 items-center justify-center" style={{ transition: 'opacity 200ms ease 100ms' }}>
                {state === 'recording' && (
                  <div className="flex h-[11px] items-center gap-px">
                    {levels.map((level, i) => (
                      <span
                        key={i}
                        className="block w-[2px] rounded-full"
                        style={{
                          height: Math.max(2, 11 * level),
                          background: barColour(level),
                          opacity: 0.6 + 0.4 * level,
                          boxShadow: level > 0.4 ? `0 0 4px ${barColour(level)}` : 'none',
                          transition: 'all 75ms',
                        }}
                      />
                    ))}
                  </div>
                )}
                {state === 'transcribing' && (
                  <span className="animate-pulse whitespace-nowrap text-[12px] font-medium text-[#27B8FD]">Transcribing…</span>
                )}
                {state === 'processing' && (
                  <span className="animate-pulse whitespace-nowrap text-[12px] font-medium text-[#FFC700]">Processing…</span>
                )}
              </div>
              <div className="flex items-center gap-[6px] pr-3" style={{ transition: 'opacity 200ms ease 100ms' }}>
                {state === 'recording' && (
                  <>
                    <span className="block h-2 w-2 animate-pulse rounded-full bg-[#FFC700]" />
                    <span className="w-10 text-right font-mono text-[12px] tabular-nums text-[rgb(209,213,219)]">
                      {formatElapsed(elapsed)}
                    </span>
                  </>
                )}
                {state === 'transcribing' && <Spinner colour="#27B8FD" />}
                {state === 'processing' && <Spinner colour="#FFC700" />}
              </div>
            </>
          )}
        </div>
      </div>
    </div>
  )
}
