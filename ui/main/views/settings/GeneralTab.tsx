import { Clipboard, ClipboardPaste, Moon, Power, Sparkles, Sun } from 'lucide-react'
import { streamerModeAllowed, toggleStreamerMode, useStreamerMode } from '../../components/streamerMode'
import { useFrame } from '../../frame/frameStore'
import { useAuth } from '../../stores/authStore'
import { Note, OnOffSection, Refusal, Section, SettingRow } from './rows'
import { toggleLaunchAtLogin, toggleOutputMode, useSettings } from './settingsStore'

function StreamerRow() {
  const on = useStreamerMode()
  // Re-rendered when the account changes, which decides whether the row exists.
  useAuth((s) => s.customerEmail)
  if (!streamerModeAllowed()) return null
  return (
    <Section title="Streamer Mode" testId="streamer-section">
      {on ? (
        <button
          type="button"
          data-testid="streamer-row"
          data-on="true"
          onClick={toggleStreamerMode}
          className="flex w-full items-center gap-3 rounded-lg border border-destructive/60 bg-destructive/15 px-4 py-3 text-left text-destructive"
        >
          <span className="relative flex h-2.5 w-2.5 shrink-0">
            <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-destructive opacity-75" />
            <span className="relative inline-flex h-2.5 w-2.5 rounded-full bg-destructive" />
          </span>
          <span className="text-sm font-semibold">STREAMING — click to stop</span>
        </button>
      ) : (
        <SettingRow testId="streamer-row" icon={Sparkles} label="Off" hint="Ctrl+Shift+S" onClick={toggleStreamerMode} />
      )}
      <Note>
        While it is on, your e-mail address and the other account details are hidden everywhere in this window, and a red
        sidebar shows that the mode is active. The pill and the transcripts in your history stay visible.
      </Note>
    </Section>
  )
}

export function GeneralTab() {
  const theme = useFrame((s) => s.theme)
  const toggleTheme = useFrame((s) => s.toggleTheme)
  const autoPaste = useFrame((s) => s.autoPaste)
  const launchAtLogin = useSettings((s) => s.launchAtLogin)
  const dark = theme === 'dark'
  return (
    <div className="flex flex-col gap-6">
      <StreamerRow />
      <Section title="Theme">
        <SettingRow
          testId="row-theme"
          icon={dark ? Moon : Sun}
          iconClassName="text-primary"
          label={dark ? 'Dark' : 'Light'}
          hint={dark ? 'Click to switch to Light' : 'Click to switch to Dark'}
          onClick={toggleTheme}
        />
      </Section>
      <OnOffSection
        title="Launch at Startup"
        row="autostart"
        icon={Power}
        on={launchAtLogin}
        onToggle={toggleLaunchAtLogin}
        note={
          launchAtLogin
            ? 'Sayloom will start automatically when you log in and hide to the system tray.'
            : 'Sayloom will not start automatically on login.'
        }
      />
      <Section title="Output Mode">
        <SettingRow
          testId="row-auto-paste"
          icon={autoPaste ? ClipboardPaste : Clipboard}
          iconClassName="text-primary"
          label={autoPaste ? 'Auto-paste at cursor' : 'Copy to clipboard only'}
          hint={autoPaste ? 'Click for clipboard only' : 'Click for auto-paste'}
          onClick={() => void toggleOutputMode()}
        />
        <Refusal row="auto-paste" />
        <Note>
          {autoPaste
            ? 'Transcribed text will be automatically pasted where your cursor was.'
            : 'Transcribed text will be copied to clipboard. Paste manually with Ctrl+V.'}
        </Note>
      </Section>
    </div>
  )
}
