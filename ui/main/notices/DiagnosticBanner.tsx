import { useEffect, useRef, useState } from 'react'
import { AnimatePresence, motion } from 'motion/react'
import { AlertTriangle, X } from 'lucide-react'
import { invoke } from '../../shared/bridge'
import { COMMUNITY_INVITE_URL, openExternal } from '../components/externalLinks'
import { useFrame } from '../frame/frameStore'
import { useDictation } from '../stores/dictationStore'
import { DIAGNOSTIC_CLOSE_MS, diagnosticFace } from './diagnosticTexts'

// Explains why a dictation produced nothing, or what the backend changed.
export function DiagnosticBanner() {
  const diagnostic = useDictation((s) => s.diagnostic)
  const clear = useDictation((s) => s.clearDiagnostic)
  const [helpOpen, setHelpOpen] = useState(false)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)
  const helpRef = useRef<HTMLDivElement>(null)
  const face = diagnostic ? diagnosticFace(diagnostic) : null
  const closesBySelf = face?.closesBySelf ?? false

  const stopTimer = () => {
    if (timer.current) clearTimeout(timer.current)
    timer.current = null
  }
  const startTimer = () => {
    if (timer.current || !closesBySelf) return
    timer.current = setTimeout(() => {
      timer.current = null
      useDictation.getState().clearDiagnostic()
    }, DIAGNOSTIC_CLOSE_MS)
  }

  // A new or changed record starts a fresh timer.
  useEffect(() => {
    stopTimer()
    if (diagnostic) startTimer()
    return stopTimer
  }, [diagnostic])

  useEffect(() => {
    if (!helpOpen) return
    const onPress = (e: MouseEvent) => {
      if (helpRef.current && !helpRef.current.contains(e.target as Node)) setHelpOpen(false)
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [helpOpen])

  return (
    <div data-testid="diagnostic-host" data-kind={diagnostic?.kind ?? ''} className="contents">
    <AnimatePresence>
      {diagnostic && face && (
        <motion.div
          key="diagnostic"
          role="alert"
          data-testid="diagnostic-banner"
          data-kind={diagnostic.kind}
          onMouseEnter={stopTimer}
          onMouseLeave={startTimer}
          className="absolute left-3 right-3 top-3 z-40 flex items-start gap-3 wrap-anywhere rounded-lg border border-warning/50 bg-background-secondary p-3 shadow-xl"
          style={{ backgroundImage: 'linear-gradient(hsl(var(--warning) / 0.1), hsl(var(--warning) / 0.1))' }}
          initial={{ opacity: 0, y: -10, scale: 0.98 }}
          animate={{ opacity: 1, y: 0, scale: 1 }}
          exit={{ opacity: 0, y: -10, scale: 0.98 }}
          transition={{ duration: 0.18 }}
        >
          <AlertTriangle size={18} className="mt-0.5 shrink-0 text-warning" />
          <div className="min-w-0 flex-1">
            <div data-testid="diagnostic-title" className="text-sm font-semibold text-foreground">
              {face.title}
            </div>
            <p data-testid="diagnostic-body" className="mt-1 text-xs leading-relaxed text-foreground-secondary">
              {face.body}
            </p>
            <div className="mt-2 flex items-center gap-2">
              {face.soundSettings && (
                <button
                  type="button"
                  onClick={() => void invoke('open_audio_settings').catch(() => {})}
                  className="rounded-md bg-warning/20 px-2.5 py-1 text-xs font-medium text-foreground hover:bg-warning/30"
                >
                  Open Sound Settings
                </button>
              )}
              <div ref={helpRef} className="relative">
                <button
                  type="button"
                  onClick={() => setHelpOpen((v) => !v)}
                  className="rounded-md px-2.5 py-1 text-xs font-medium text-foreground-secondary hover:bg-background-hover hover:text-foreground"
                >
                  Get help {helpOpen ? '▴' : '▾'}
                </button>
                {helpOpen && (
                  <div role="menu" className="absolute left-0 top-full z-50 mt-1 min-w-[180px] rounded-md border border-border bg-popover p-1 text-xs shadow-lg">
                    <button
                      type="button"
                      role="menuitem"
                      onClick={() => {
                        setHelpOpen(false)
                        useFrame.setState({ view: 'feedback' })
                      }}
                      className="block w-full rounded px-2 py-1.5 text-left text-foreground hover:bg-background-hover"
                    >
                      Send feedback
                    </button>
                    <a
                      role="menuitem"
                      href={COMMUNITY_INVITE_URL}
                      target="_blank"
                      rel="noreferrer"
                      onClick={(e) => {
                        e.preventDefault()
                        setHelpOpen(false)
                        void openExternal(COMMUNITY_INVITE_URL).catch(() => {})
                      }}
                      className="block w-full rounded px-2 py-1.5 text-left text-foreground hover:bg-background-hover"
                    >
                      Join us on Discord
                    </a>
                  </div>
                )}
              </div>
            </div>
          </div>
          <button type="button" aria-label="Dismiss" onClick={clear} className="shrink-0 rounded p-1 text-foreground-muted hover:bg-background-hover hover:text-foreground">
            <X size={14} />
          </button>
        </motion.div>
      )}
    </AnimatePresence>
    </div>
  )
}
