import { useEffect, useState } from 'react'
import { AnimatePresence, motion } from 'motion/react'
import { Keyboard, MessageCircle, X } from 'lucide-react'
import { KeyCap } from '../components/KeyCaps'
import { spacedHotkey } from '../components/hotkeyText'
import { useFrame } from '../frame/frameStore'
import { useDictation } from '../stores/dictationStore'

export const FIRST_LAUNCH_KEY = 'sl_first_launch_at'
export const DISMISSED_KEY = 'sl_get_started_dismissed_session'
const STUCK_AFTER_HOURS = 24
const RECHECK_MS = 60_000

// Hours since the first launch, noting the first launch when none is stored; 0 when the storage
// cannot be read.
export function hoursSinceFirstLaunch(now: number): number {
  try {
    let first = Number(localStorage.getItem(FIRST_LAUNCH_KEY))
    if (!localStorage.getItem(FIRST_LAUNCH_KEY) || !Number.isFinite(first)) {
      first = now
      localStorage.setItem(FIRST_LAUNCH_KEY, String(now))
    }
    return Math.max(0, (now - first) / 3_600_000)
  } catch {
    return 0
  }
}

function dismissedThisLaunch(): boolean {
  try {
    return sessionStorage.getItem(DISMISSED_KEY) === '1'
  } catch {
    return false
  }
}

// Reminds a new user of the hotkey until the first dictation lands.
export function GetStartedHint() {
  const hasTranscript = useDictation((s) => s.transcriptHistory.length > 0)
  const hotkey = useFrame((s) => s.hotkey)
  const [dismissed, setDismissed] = useState(dismissedThisLaunch)
  const [hours, setHours] = useState(() => hoursSinceFirstLaunch(Date.now()))

  useEffect(() => {
    const t = setInterval(() => setHours(hoursSinceFirstLaunch(Date.now())), RECHECK_MS)
    return () => clearInterval(t)
  }, [])

  const dismiss = () => {
    setDismissed(true)
    try {
      sessionStorage.setItem(DISMISSED_KEY, '1')
    } catch {
      /* hidden for this screen all the same */
    }
  }

  const stuck = hours >= STUCK_AFTER_HOURS
  const cap = <KeyCap>{hotkey ? spacedHotkey(hotkey) : 'Ctrl + Shift + Space'}</KeyCap>
  const shown = !hasTranscript && !dismissed
  return (
    <div data-testid="get-started-host" data-shown={String(shown)} className="contents">
    <AnimatePresence initial={false}>
      {shown && (
        <motion.div
          key="hint"
          data-testid="get-started-hint"
          data-form={stuck ? 'stuck' : 'fresh'}
          className={`flex shrink-0 items-center gap-3 overflow-hidden border-b px-4 text-xs ${
            stuck ? 'border-warning/30 bg-warning/10' : 'border-primary/20 bg-primary/10'
          }`}
          initial={{ height: 0, opacity: 0 }}
          animate={{ height: 36, opacity: 1 }}
          exit={{ height: 0, opacity: 0 }}
          transition={{ duration: 0.18 }}
        >
          {stuck ? <MessageCircle size={14} className="shrink-0 text-warning" /> : <Keyboard size={14} className="shrink-0 text-primary" />}
          <span data-testid="get-started-text" className="min-w-0 flex-1 truncate text-foreground-secondary">
            {stuck ? (
              <>
                <strong className="text-foreground">Stuck?</strong> Press {cap} in any app to dictate — or{' '}
                <button type="button" onClick={() => useFrame.setState({ view: 'feedback' })} className="font-medium text-primary hover:underline">
                  tell us what's blocking you
                </button>
                .
              </>
            ) : (
              <>
                <strong className="text-foreground">Ready to dictate.</strong> Press {cap} in any app and start speaking.
              </>
            )}
          </span>
          <button type="button" aria-label="Dismiss" title="Hide until next launch" onClick={dismiss} className="shrink-0 rounded p-1 text-foreground-muted hover:bg-background-hover hover:text-foreground">
            <X size={12} />
          </button>
        </motion.div>
      )}
    </AnimatePresence>
    </div>
  )
}
