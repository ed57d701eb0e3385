import { useEffect, useRef, useState } from 'react'
import { AnimatePresence, motion, useMotionValueEvent, useSpring } from 'motion/react'
import { TriangleAlert, X } from 'lucide-react'
import { Orb, type OrbState } from '../shared/Orb'
import { logoIconUrl } from '../shared/logo'
import { invoke } from '../shared/bridge'
import { useHitRect } from './hitRect'
import { onCapsuleContextMenu, onCapsuleMouseDown } from './capsuleInput'
import { useFittedFontSize } from './fitText'
import { capsuleShadow, capsuleWidth, elapsedColour, formatElapsed, isCentredOrb } from './pillModel'
import { dismissError, usePill } from './pillStore'

const capsuleSpring = { type: 'spring', stiffness: 280, damping: 24, mass: 0.8 } as const
const pressedSpring = { type: 'spring', stiffness: 400, damping: 28, mass: 0.5 } as const

function SpringOrb({ state }: { state: OrbState }) {
  const target = usePill((s) => s.levelTarget)
  const spring = useSpring(0, { stiffness: 140, damping: 14, mass: 0.6 })
  const [level, setLevel] = useState(0)
  useEffect(() => spring.set(target), [spring, target])
  useMotionValueEvent(spring, 'change', setLevel)
  return <Orb size={28} level={level} state={state} />
}

function CheckMark() {
  return (
    <svg width="20" height="20" viewBox="0 0 20 20" fill="none" data-testid="pill-check" style={{ filter: 'drop-shadow(0 0 4px #f97316aa)' }}>
      <defs>
        <linearGradient id="pill-check-gradient" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#f59e0b" />
          <stop offset="1" stopColor="#f97316" />
        </linearGradient>
      </defs>
      <motion.path
        d="M5 10 L9 14 L15 6"
        stroke="url(#pill-check-gradient)"
        strokeWidth={2.5}
        strokeLinecap="round"
        strokeLinejoin="round"
        initial={{ pathLength: 0 }}
        animate={{ pathLength: 1 }}
        transition={{ duration: 0.3, ease: 'easeOut' }}
      />
    </svg>
  )
}

function Wordmark() {
  return (
    <motion.div
      key="wordmark"
      className="absolute inset-0 flex items-center justify-center gap-[6px] pointer-events-none"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.15 }}
    >
      <div className="relative flex h-5 w-5 items-center justify-center">
        <motion.div
          className="absolute h-3 w-3 rounded-full"
          animate={{
            boxShadow: ['0 0 10px #f9731650', '0 0 14px #27B8FD55', '0 0 10px #f9731650'],
            scale: [1, 1.05, 1],
          }}
          transition={{ duration: 3.5, ease: 'easeInOut', repeat: Infinity }}
        />
        <img src={logoIconUrl} alt="" draggable={false} className="relative h-4 w-auto max-w-none" />
      </div>
      <span className="relative -top-px whitespace-nowrap text-[12px] font-semibold leading-none tracking-[0.1px]">
        <span className="text-[#27B8FD]">Say</span>
        <span className="text-[#f97316]">loom</span>
      </span>
    </motion.div>
  )
}

export function AuroraPill() {
  const { state, elapsed, errorNotice, idleStyle, livePartial, flash } = usePill()
  const [pressed, setPressed] = useState(false)
  const pressTimer = useRef<ReturnType<typeof setTimeout>>(undefined)
  const capsuleRef = useRef<HTMLDivElement>(null)
  useHitRect(capsuleRef)
  useEffect(() => () => clearTimeout(pressTimer.current), [])

  const active = state !== 'idle'
  const centred = isCentredOrb(state, livePartial)
  const width = capsuleWidth(state, livePartial, idleStyle)
  const orbState: OrbState = state === 'recording' || state === 'transcribing' || state === 'processing' ? state : 'idle'
  const showLive = livePartial && (state === 'recording' || state === 'transcribing')

  const press = () => {
    setPressed(true)
    clearTimeout(pressTimer.current)
    pressTimer.current = setTimeout(() => setPressed(false), 200)
  }

  return (
    <div className="flex h-[100vh] w-[100vw] flex-row items-start justify-center pt-2">
      <div className="flex h-8 w-[240px] items-center justify-center">
        <motion.div
          ref={capsuleRef}
          data-testid="pill-capsule"
          data-state={state}
          className={`relative h-8 overflow-hidden rounded-2xl bg-[#050814] select-none ${pressed ? 'cursor-grabbing' : 'cursor-grab'}`}
          initial={false}
          animate={{ width, scale: pressed ? 1.04 : 1, boxShadow: capsuleShadow(state, pressed) }}
          transition={pressed ? pressedSpring : capsuleSpring}
          onMouseDown={(e) => onCapsuleMouseDown(e, press)}
          onContextMenu={onCapsuleContextMenu}
        >
          <AnimatePresence>
            {!active && idleStyle === 'orb' && (
              <motion.div
                key="idle-orb"
                className="absolute inset-0 flex items-center justify-center pointer-events-none"
                initial={{ opacity: 0 }}
                animate={{ opacity: 1 }}
                exit={{ opacity: 0 }}
                transition={{ duration: 0.15 }}
              >
                <Orb size={28} level={0} state="idle" />
              </motion.div>
            )}
            {!active && idleStyle !== 'orb' && <Wordmark />}
          </AnimatePresence>

          <AnimatePresence>
            {active && state !== 'error' && (
              <motion.div
                key="active"
                className="absolute inset-0 flex items-center"
                initial={{ opacity: 0 }}
                animate={{ opacity: 1, transition: { duration: 0.2, delay: 0.1 } }}
                exit={{ opacity: 0, transition: { duration: 0.15 } }}
              >
                <div className={centred ? 'flex h-full w-full items-center justify-center' : 'flex h-full items-center pl-[10px]'}>
                  <AnimatePresence mode="wait" initial={false}>
                    <motion.div
                      key={state === 'done' ? 'check' : 'orb'}
                      initial={{ scale: 0.4, opacity: 0 }}
                      animate={{ scale: 1, opacity: 1 }}
                      exit={{ scale: 0.4, opacity: 0 }}
                      transition={capsuleSpring}
                    >
                      {state === 'done' ? <CheckMark /> : <SpringOrb state={orbState} />}
                    </motion.div>
                  </AnimatePresence>
                </div>
                {!centred && (
                  <div className="min-w-0 flex-1 overflow-hidden px-2 text-center">
                    <AnimatePresence>
                      {showLive && (
                        <motion.div
                          key="live"
                          data-testid="pill-live"
                          className="truncate whitespace-nowrap text-[12px] text-[#E8ECF2]"
                          initial={{ opacity: 0 }}
                          animate={{ opacity: 1 }}
                          exit={{ opacity: 0 }}
                          transition={{ duration: 0.15 }}
                        >
                          <span className="font-medium">{livePartial.committed}</span>
                          {livePartial.tail && !livePartial.tailGlued ? ' ' : ''}
                          <span className="font-normal opacity-55">{livePartial.tail}</span>
                        </motion.div>
                      )}
                    </AnimatePresence>
                  </div>
                )}
                {!centred && (
                  <div className="flex h-full items-center pr-[14px]">
                    <AnimatePresence>
                      {state === 'recording' && (
                        <motion.span
                          key="elapsed"
                          data-testid="pill-elapsed"
                          className="font-mono text-[11px] font-medium tabular-nums"
                          initial={{ opacity: 0, x: 4, color: elapsedColour(elapsed) }}
                          animate={{ opacity: 1, x: 0, color: elapsedColour(elapsed) }}
                          exit={{ opacity: 0, x: 4 }}
                          transition={{ duration: 0.15 }}
                        >
                          {formatElapsed(elapsed)}
                        </motion.span>
                      )}
                    </AnimatePresence>
                  </div>
                )}
              </motion.div>
            )}
          </AnimatePresence>

          {state === 'done' && (
            <motion.div
              key={`burst-${flash}`}
              className="pointer-events-none absolute inset-0 rounded-2xl"
              style={{ background: 'radial-gradient(circle, #f59e0b77 0%, #f9731633 40%, transparent 70%)' }}
              initial={{ opacity: 0.85, scale: 0.6 }}
              animate={{ opacity: 0, scale: 1.5 }}
              transition={{ duration: 0.65, ease: 'easeOut' }}
            />
          )}

          <AnimatePresence>
            {state === 'error' && errorNotice && (
              <motion.div
                key="error"
                role="alert"
                data-testid="pill-error"
                className="absolute inset-0 flex cursor-pointer items-center rounded-2xl"
                style={{
                  background: 'linear-gradient(to right, rgba(245,158,11,0.18), rgba(249,115,22,0.22))',
                  boxShadow: 'inset 0 0 0 1px rgba(249,115,22,0.45)',
                }}
                initial={{ opacity: 0 }}
                animate={{ opacity: 1 }}
                exit={{ opacity: 0 }}
                transition={{ duration: 0.18 }}
                onClick={() => void invoke('show_main_view', { view: 'record' }).catch(() => {})}
              >
                <div className="flex h-8 w-7 shrink-0 items-center justify-center">
                  <TriangleAlert size={14} color="#f59e0b" strokeWidth={2.5} />
                </div>
                <ErrorLabel text={errorNotice.label} />
                <button
                  type="button"
                  aria-label="Dismiss"
                  className="flex h-8 w-7 shrink-0 cursor-pointer items-center justify-center text-[#FBBF24]"
                  onClick={(e) => {
                    e.stopPropagation()
                    dismissError()
                  }}
                >
                  <X size={12} strokeWidth={2.5} />
                </button>
              </motion.div>
            )}
          </AnimatePresence>
        </motion.div>
      </div>
    </div>
  )
}

// The notice's label at 11 px, made smaller (down to 9 px) where this desktop's fonts are wider.
function ErrorLabel({ text }: { text: string }) {
  const { ref, size } = useFittedFontSize(text, 11, 9)
  return (
    <span
      ref={ref}
      data-testid="pill-error-label"
      className="min-w-0 flex-1 truncate whitespace-nowrap px-1 text-center font-medium text-[#FEF3C7]"
      style={{ fontSize: `${size}px` }}
    >
      {text}
    </span>
  )
}
