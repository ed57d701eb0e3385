import { useState } from 'react'
import { ArrowUpRight, Check, Download, Link2, Loader2, LogOut, RefreshCw, ShieldCheck, Sparkles } from 'lucide-react'
import { logoIconUrl } from '../../../shared/logo'
import { WEB_SERVICE_ORIGIN } from '../../buildSettings'
import { DASHBOARD_URL } from '../linking/linkFlow'
import { CommunityCard } from '../../components/CommunityCard'
import { maskEmail, useStreamerMode } from '../../components/streamerMode'
import { Note, Section, SettingRow } from './rows'
import {
  cancelWaiting,
  checkForUpdates,
  claimWithCode,
  restartNow,
  signIn,
  signOut,
  switchAccount,
  toggleBetaChannel,
  updateNow,
} from './accountFlow'
import { hostOf, setupCodeOf, setupCodeReady, SETUP_CODE_LENGTH } from './settingsRules'
import { useSettings } from './settingsStore'

export const PLATFORM_TEXT = 'Linux x64'
export const INSTALL_FAILED_TEXT = 'Update failed to install.'

const button =
  'flex items-center justify-center gap-1.5 rounded-md border border-border px-3 py-1.5 text-sm text-foreground transition-colors hover:bg-background-hover disabled:pointer-events-none disabled:opacity-40'
const primaryButton =
  'flex items-center justify-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:pointer-events-none disabled:opacity-40'

function CodeEntry() {
  const claiming = useSettings((s) => s.linkState === 'claiming')
  const [code, setCode] = useState('')
  return (
    <div data-testid="code-entry" className="flex flex-col gap-2">
      <p className="text-xs text-foreground-secondary">
        Setup code from{' '}
        <a href={DASHBOARD_URL} target="_blank" rel="noopener noreferrer" className="text-primary hover:underline">
          dashboard
        </a>
      </p>
      <div className="flex gap-2">
        <input
          data-testid="setup-code"
          aria-label="Setup code"
          value={code}
          maxLength={SETUP_CODE_LENGTH}
          placeholder="ABC123"
          disabled={claiming}
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => setCode(setupCodeOf(e.target.value))}
          className="w-32 rounded-md border border-input bg-background px-3 py-1.5 font-mono text-sm uppercase tracking-widest text-foreground placeholder:text-foreground-faint focus:border-border-focus focus:outline-none disabled:opacity-60"
        />
        <button type="button" disabled={!setupCodeReady(code) || claiming} onClick={() => void claimWithCode(code)} className={primaryButton}>
          {claiming && <Loader2 size={14} className="animate-spin" />}
          Link
        </button>
      </div>
    </div>
  )
}

function LinkAccount() {
  const linked = useSettings((s) => s.accountLinked)
  const state = useSettings((s) => s.linkState)
  const email = useSettings((s) => s.linkedEmail)
  const error = useSettings((s) => s.linkError)
  const streaming = useStreamerMode()
  const [codeShown, setCodeShown] = useState(false)

  let face
  if (state === 'success') {
    face = (
      <p data-testid="link-success" className="flex items-center gap-2 text-sm text-success">
        <Check size={16} />
        Linked to {email ? maskEmail(email, streaming) : 'your account'}
      </p>
    )
  } else if (linked) {
    face = (
      <div className="flex flex-col gap-3">
        <p data-testid="account-linked" className="flex items-center gap-2 text-sm text-foreground">
          <Check size={16} className="text-success" />
          Account linked
        </p>
        <div className="flex gap-2">
          <button
            type="button"
            title="Clears your active session on this machine. Sign back in any time to resume — your credentials stay in the OS keyring."
            onClick={() => void signOut()}
            className={button}
          >
            <LogOut size={14} />
            Sign out
          </button>
          <button
            type="button"
            title="Fully removes your credentials from this device. Use on shared computers or to sign in as someone else."
            onClick={() => void switchAccount()}
            className={button}
          >
            <LogOut size={14} />
            Switch account
          </button>
        </div>
      </div>
    )
  } else if (state === 'waiting') {
    face = (
      <div data-testid="link-waiting" className="flex flex-col gap-2">
        <p className="flex items-center gap-2 text-sm text-foreground">
          <Loader2 size={16} className="animate-spin text-primary" />
          Waiting for sign-in…
        </p>
        <Note>Complete sign-in in your browser. The app will link automatically.</Note>
        <button type="button" onClick={cancelWaiting} className={`${button} w-fit`}>
          Cancel
        </button>
      </div>
    )
  } else {
    face = (
      <div className="flex flex-col gap-3">
        <button type="button" onClick={() => void signIn()} className={`${primaryButton} w-fit`}>
          <Link2 size={14} />
          Sign in to link account
        </button>
        {state === 'error' && error && (
          <p data-testid="link-error" className="wrap-anywhere text-xs text-destructive">
            {error}
          </p>
        )}
        {codeShown ? (
          <CodeEntry />
        ) : (
          <button type="button" onClick={() => setCodeShown(true)} className="w-fit text-xs text-primary hover:underline">
            Enter code manually
          </button>
        )}
      </div>
    )
  }
  return (
    <Section title="Link Web Account" testId="link-account">
      <div className="rounded-lg border border-border bg-card px-4 py-3">{face}</div>
    </Section>
  )
}

function About() {
  const version = useSettings((s) => s.version) || '…'
  return (
    <Section title="About">
      <div className="flex flex-col gap-3 rounded-lg border border-border bg-card px-4 py-3">
        <div className="flex items-center gap-3">
          <img src={logoIconUrl} alt="Sayloom" className="h-10 w-10 object-contain" />
          <div>
            <h3 className="text-base font-semibold text-foreground">Sayloom</h3>
            <p data-testid="about-version" className="text-xs text-foreground-muted">
              Version {version}
            </p>
          </div>
        </div>
        <dl className="grid grid-cols-[auto_1fr] gap-x-6 gap-y-1 text-sm">
          <dt className="text-foreground-muted">Version</dt>
          <dd className="text-right font-mono text-foreground">{version}</dd>
          <dt className="text-foreground-muted">Platform</dt>
          <dd className="text-right text-foreground">{PLATFORM_TEXT}</dd>
        </dl>
      </div>
    </Section>
  )
}

function Community() {
  return (
    <Section title="Community">
      <CommunityCard title="Join the Sayloom Discord" line="Ask questions, report bugs, share what you built" arrow />
    </Section>
  )
}

function Updates() {
  const state = useSettings((s) => s.updateState)
  const version = useSettings((s) => s.updateVersion)
  const percent = useSettings((s) => s.downloadPercent)
  const error = useSettings((s) => s.updateError)
  const busy = state === 'checking' || state === 'downloading'
  return (
    <Section title="Updates" testId="updates">
      <div className="flex flex-col gap-3 rounded-lg border border-border bg-card px-4 py-3">
        <button type="button" disabled={busy} onClick={() => void checkForUpdates()} className={`${button} w-fit`}>
          <RefreshCw size={14} className={state === 'checking' ? 'animate-spin' : ''} />
          Check for updates
        </button>
        {state !== 'idle' && (
          <div data-testid="update-status" data-state={state} className="text-sm">
            {state === 'checking' && (
              <p className="flex items-center gap-2 text-foreground-secondary">
                <Loader2 size={14} className="animate-spin" />
                Checking for updates…
              </p>
            )}
            {state === 'up-to-date' && (
              <p className="flex items-center gap-2 text-foreground-secondary">
                <ShieldCheck size={14} className="text-success" />
                You're on the latest version.
              </p>
            )}
            {state === 'available' && (
              <div className="flex items-center gap-3">
                <p className="flex-1 text-foreground">
                  <strong>v{version}</strong> is available
                </p>
                <button type="button" onClick={() => void updateNow()} className={primaryButton}>
                  <Download size={14} />
                  Update now
                </button>
              </div>
            )}
            {state === 'downloading' && (
              <div className="flex flex-col gap-2">
                <p className="flex items-center gap-2 text-foreground-secondary">
                  <Loader2 size={14} className="animate-spin" />
                  <span data-testid="update-progress">Downloading update… {percent}%</span>
                </p>
                <div className="h-1.5 overflow-hidden rounded-full bg-background-tertiary">
                  <div className="h-full rounded-full bg-primary transition-[width]" style={{ width: `${percent}%` }} />
                </div>
              </div>
            )}
            {state === 'ready' && (
              <div className="flex items-center gap-3">
                <p className="flex-1 text-foreground">Update downloaded. Restart to apply.</p>
                <button type="button" onClick={() => void restartNow()} className={primaryButton}>
                  <RefreshCw size={14} />
                  Restart now
                </button>
              </div>
            )}
            {state === 'error' && <p className="text-destructive">Update check failed.</p>}
            {state === 'install-failed' && (
              <p className="wrap-anywhere text-destructive">
                {INSTALL_FAILED_TEXT} {error}
              </p>
            )}
          </div>
        )}
      </div>
    </Section>
  )
}

function BetaUpdates() {
  const beta = useSettings((s) => s.betaChannel)
  return (
    <Section title="Beta updates" testId="beta-updates">
      <SettingRow
        testId="row-beta"
        icon={Sparkles}
        on={beta}
        iconClassName={beta ? 'text-primary' : undefined}
        label={beta ? 'Receiving beta builds' : 'Stable builds only'}
        hint={beta ? 'Click to switch to stable' : 'Click to receive beta builds'}
        onClick={toggleBetaChannel}
      />
      <Note>
        Beta builds are released for testing before they go out to everyone. They can be rough — leave this off unless you're happy
        to hit the occasional bug.{beta && ' Takes effect on the next update check.'}
      </Note>
    </Section>
  )
}

export function AboutTab() {
  return (
    <div className="flex flex-col gap-6">
      <LinkAccount />
      <About />
      <Community />
      <Updates />
      <BetaUpdates />
      <Section title="Links">
        <a
          href={WEB_SERVICE_ORIGIN}
          target="_blank"
          rel="noopener noreferrer"
          className="flex w-fit items-center gap-1.5 text-sm text-primary hover:underline"
        >
          {hostOf(WEB_SERVICE_ORIGIN)}
          <ArrowUpRight size={14} />
        </a>
      </Section>
    </div>
  )
}
