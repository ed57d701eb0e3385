import { useCallback, useEffect, useRef, useState } from 'react'
import { AlertCircle, Check, Copy, Loader2, Wifi } from 'lucide-react'
import { invoke, listen, subscriptions } from '../../../shared/bridge'
import { logoUrl } from '../../../shared/logo'
import { openExternal, writeClipboard } from '../../components/externalLinks'
import { TitleBar } from '../../frame/TitleBar'
import { useAuth } from '../../stores/authStore'
import {
  CLOCK_EVERY_MS,
  DASHBOARD_URL,
  GIVE_UP_MS,
  POLL_EVERY_MS,
  STILL_WAITING_MS,
  TIMEOUT_TEXT,
  makeNonce,
  pollErrorText,
} from './linkFlow'

type LinkState = 'idle' | 'waiting' | 'success' | 'error'

interface ClaimResult {
  user_token?: unknown
  email?: unknown
}

const logStep = (step: string, details: string | null = null) => void invoke('log_onboarding_step', { step, details }).catch(() => {})
const hasToken = (t: unknown): t is string => typeof t === 'string' && t.length > 0

export function AccountLinkScreen() {
  const [state, setState] = useState<LinkState>('idle')
  const [email, setEmail] = useState<string | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [waited, setWaited] = useState(0)
  const [attempt, setAttempt] = useState<{ nonce: string; started: number } | null>(null)
  const [manualUrl, setManualUrl] = useState('')
  const [copied, setCopied] = useState(false)
  // What the asynchronous answers check before they may change anything.
  const stateRef = useRef<LinkState>('idle')
  const nonceRef = useRef<string | null>(null)
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>())
  const alive = useRef(true)

  const go = useCallback((next: LinkState) => {
    stateRef.current = next
    setState(next)
  }, [])

  const later = useCallback((ms: number, fn: () => void) => {
    const t = setTimeout(() => {
      timers.current.delete(t)
      if (alive.current) fn()
    }, ms)
    timers.current.add(t)
  }, [])

  // The token goes straight to the store; the screen never keeps it.
  const succeedWith = useCallback(
    (token: string, delay: number) => {
      go('success')
      later(delay, () => useAuth.getState().setUserToken(token))
    },
    [go, later],
  )

  const fail = useCallback(
    (text: string) => {
      go('error')
      setError(text)
    },
    [go],
  )

  useEffect(() => {
    alive.current = true
    const subs = subscriptions()
    logStep('account_link_screen_shown')
    void (async () => {
      try {
        const held = await invoke<string | null>('get_user_token_status')
        if (hasToken(held)) return alive.current && succeedWith(held, 500)
        const restored = await invoke<string | null>('restore_user_token_from_keyring')
        if (hasToken(restored) && alive.current) {
          logStep('account_link_keyring_restore')
          succeedWith(restored, 500)
        }
      } catch {
        /* the screen stays idle */
      }
    })()
    invoke<string>('get_signin_url', { nonce: null })
      .then((url) => alive.current && typeof url === 'string' && setManualUrl((u) => u || url))
      .catch(() => {})
    subs.add(
      listen<{ email?: unknown }>('deep-link-claim-success', (e) => {
        logStep('account_link_success', 'deeplink')
        go('success')
        setEmail(typeof e.payload?.email === 'string' ? e.payload.email : null)
        later(1500, () => {
          invoke<string | null>('get_user_token_status')
            .then((token) => {
              if (hasToken(token) && alive.current) useAuth.getState().setUserToken(token)
            })
            .catch(() => {})
        })
      }),
    )
    subs.add(
      listen<unknown>('deep-link-claim-error', (e) => {
        const text = typeof e.payload === 'string' ? e.payload : String(e.payload ?? '')
        logStep('account_link_deeplink_error', text)
        fail(text)
      }),
    )
    const pending = timers.current
    return () => {
      alive.current = false
      subs.close()
      pending.forEach(clearTimeout)
      pending.clear()
    }
  }, [go, later, succeedWith, fail])

  // The wait clock and the poll of one attempt; a new attempt or leaving "waiting" ends both.
  useEffect(() => {
    if (state !== 'waiting' || !attempt) return
    const { nonce, started } = attempt
    const current = () => alive.current && stateRef.current === 'waiting' && nonceRef.current === nonce
    const poll = () => {
      invoke<ClaimResult | null>('poll_claim_by_nonce', { nonce }).then(
        (result) => {
          if (!current() || !result) return
          logStep('account_link_success', 'poll')
          go('success')
          setEmail(typeof result.email === 'string' ? result.email : null)
          const token = result.user_token
          if (hasToken(token)) later(1000, () => useAuth.getState().setUserToken(token))
        },
        (err) => {
          if (!current()) return
          const text = String(err)
          logStep('account_link_poll_error', text)
          fail(pollErrorText(text))
        },
      )
    }
    poll()
    const polling = setInterval(poll, POLL_EVERY_MS)
    const clock = setInterval(() => {
      const elapsed = Date.now() - started
      setWaited(elapsed)
      if (elapsed >= GIVE_UP_MS && current()) {
        logStep('account_link_waiting_timeout')
        fail(TIMEOUT_TEXT)
      }
    }, CLOCK_EVERY_MS)
    return () => {
      clearInterval(polling)
      clearInterval(clock)
      setWaited(0)
    }
  }, [state, attempt, go, later, fail])

  const startAttempt = async () => {
    const nonce = makeNonce()
    nonceRef.current = nonce
    setAttempt({ nonce, started: Date.now() })
    go('waiting')
    setError(null)
    setWaited(0)
    logStep('account_link_signin_clicked')
    invoke<string>('get_signin_url', { nonce })
      .then((url) => alive.current && typeof url === 'string' && setManualUrl(url))
      .catch(() => {})
    try {
      await invoke('open_signin_browser', { nonce })
    } catch (err) {
      if (!alive.current || nonceRef.current !== nonce) return
      const text = String(err)
      logStep('account_link_signin_error', text)
      fail(text)
    }
  }

  const cancel = () => {
    nonceRef.current = null
    setAttempt(null)
    setError(null)
    go('idle')
  }

  const copyUrl = async () => {
    try {
      await writeClipboard(manualUrl)
      setCopied(true)
      later(1500, () => setCopied(false))
    } catch {
      /* copy failures are silent */
    }
  }

  const signInButton = (
    <>
      <button
        type="button"
        onClick={() => void startAttempt()}
        className="w-full rounded-lg bg-primary px-4 py-2.5 text-sm font-semibold text-primary-foreground transition-colors hover:bg-primary-hover"
      >
        Sign in to Sayloom
      </button>
      <p className="text-xs text-foreground-muted">Opens your browser to sign in. Takes about 30 seconds.</p>
    </>
  )

  return (
    <div data-testid="screen-account-link" data-link-state={state} className="flex h-full flex-col">
      <TitleBar />
      <div className="flex flex-1 items-center justify-center overflow-y-auto p-6">
        <div className="flex w-full max-w-sm flex-col items-center gap-4 text-center">
          <div className="flex h-20 w-20 items-center justify-center rounded-2xl bg-white p-3 shadow-lg">
            <img src={logoUrl} alt="Sayloom" draggable={false} className="max-h-full max-w-full" />
          </div>
          <div>
            <h1 className="text-xl font-semibold text-foreground">Link your account</h1>
            <p className="mt-1 text-sm text-foreground-secondary">Sign in to link this device to your Sayloom account.</p>
          </div>
          <div className="flex w-full flex-col items-center gap-3">
              {state === 'success' && (
                <div data-testid="link-success" className="flex items-center gap-2 text-sm font-medium text-success">
                  <Check size={18} />
                  <span>Linked to {email ?? 'your account'}</span>
                </div>
              )}
              {state === 'waiting' && (
                <>
                  <div className="flex items-center gap-2 text-sm font-medium text-foreground">
                    <Loader2 size={16} className="animate-spin text-primary" />
                    <span>Waiting for sign-in…</span>
                  </div>
                  <p className="text-xs text-foreground-muted">Complete sign-in in your browser. The app will link automatically.</p>
                  {waited >= STILL_WAITING_MS && (
                    <div data-testid="still-waiting" className="w-full rounded-lg border border-border bg-background-secondary p-3 text-xs text-foreground-secondary">
                      <p>Still waiting? If the browser window didn't open, or you already signed in:</p>
                      <button type="button" onClick={() => void startAttempt()} className="mt-2 rounded-md bg-secondary px-3 py-1.5 font-medium text-secondary-foreground hover:bg-secondary-hover">
                        Try again
                      </button>
                    </div>
                  )}
                  <button type="button" onClick={cancel} className="text-xs text-foreground-muted hover:text-foreground">
                    Cancel
                  </button>
                </>
              )}
              {(state === 'idle' || state === 'error') && signInButton}
              {state === 'error' && error && (
                <>
                  <div data-testid="link-error" role="alert" className="flex w-full items-start gap-2 wrap-anywhere rounded-lg border border-destructive/30 bg-destructive/10 p-3 text-left text-xs text-destructive">
                    <AlertCircle size={14} className="mt-0.5 shrink-0" />
                    <span>{error}</span>
                  </div>
                  {manualUrl && (
                    <div data-testid="manual-url" className="w-full rounded-lg border border-border bg-background-secondary p-3 text-left">
                      <p className="text-xs font-medium text-foreground-secondary">Open this URL manually in your browser</p>
                      <div className="mt-2 flex items-center gap-2">
                        <code title={manualUrl} className="min-w-0 flex-1 truncate rounded bg-background-tertiary px-2 py-1 font-mono text-[11px] text-foreground">
                          {manualUrl}
                        </code>
                        <button type="button" onClick={() => void copyUrl()} className="flex shrink-0 items-center gap-1 rounded-md px-2 py-1 text-xs text-foreground-secondary hover:bg-background-hover hover:text-foreground">
                          {copied ? <Check size={12} className="text-success" /> : <Copy size={12} />}
                          {copied ? 'Copied' : 'Copy'}
                        </button>
                      </div>
                    </div>
                  )}
                  <div className="flex items-center gap-4 text-xs">
                    <button type="button" onClick={() => void startAttempt()} className="font-medium text-primary hover:underline">
                      Try again
                    </button>
                    <a
                      href={DASHBOARD_URL}
                      target="_blank"
                      rel="noreferrer"
                      onClick={(e) => {
                        e.preventDefault()
                        void openExternal(DASHBOARD_URL).catch(() => {})
                      }}
                      className="text-foreground-secondary hover:text-foreground hover:underline"
                    >
                      Open dashboard
                    </a>
                  </div>
                </>
              )}
          </div>
          <div className="mt-2 flex items-center gap-1.5 text-[11px] text-foreground-faint">
            <Wifi size={12} />
            <span>An internet connection is required</span>
          </div>
        </div>
      </div>
    </div>
  )
}
