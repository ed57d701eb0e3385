import { useState } from 'react'
import { AlertTriangle, Keyboard, Mic, Sparkles, Volume2 } from 'lucide-react'
import { invoke } from '../../../shared/bridge'
import { errorText } from '../../components/errorText'
import { clashesWithImeToggle, hasAltModifier } from '../../components/hotkeyKeys'
import { ALT_CAPTURE_WARNING, ALT_WARNING, IME_CAPTURE_WARNING, IME_WARNING } from '../../components/hotkeyText'
import { Select } from '../../components/Select'
import { NO_MODIFIER_TEXT, useComboCapture } from '../../components/useComboCapture'
import { useFrame } from '../../frame/frameStore'
import { Note, OnOffSection, Refusal, Section, SettingRow } from './rows'
import { deviceArgument, microphoneOptions, spacedHotkey, wordCount } from './settingsRules'
import {
  chooseMicrophone,
  switchRecordingMode,
  toggleLiveTyping,
  toggleSoundCues,
  useSettings,
} from './settingsStore'


function Warning({ text, testId }: { text: string; testId: string }) {
  return (
    <p data-testid={testId} className="flex items-start gap-1.5 rounded-md border border-warning/30 bg-warning/10 px-3 py-2 text-xs text-warning">
      <AlertTriangle size={13} className="mt-px shrink-0" />
      {text}
    </p>
  )
}

function HotkeyWarnings({ hotkey, capturing }: { hotkey: string; capturing: boolean }) {
  return (
    <>
      {hasAltModifier(hotkey) && <Warning testId="hotkey-alt-warning" text={capturing ? ALT_CAPTURE_WARNING : ALT_WARNING} />}
      {clashesWithImeToggle(hotkey) && <Warning testId="hotkey-ime-warning" text={capturing ? IME_CAPTURE_WARNING : IME_WARNING} />}
    </>
  )
}

const smallButton =
  'rounded-md border border-border px-3 py-1.5 text-xs font-medium text-foreground-secondary transition-colors hover:bg-background-hover hover:text-foreground disabled:pointer-events-none disabled:opacity-40'

function HotkeySection() {
  const hotkey = useFrame((s) => s.hotkey)
  const [capturing, setCapturing] = useState(false)
  const [combo, setCombo] = useState('')
  const [error, setError] = useState('')

  // Escape is a key like any other here.
  useComboCapture(capturing, {
    onNoModifier: () => setError(NO_MODIFIER_TEXT),
    onCombo: (next) => {
      setCombo(next)
      setError('')
    },
  })

  const stop = () => {
    setCapturing(false)
    setCombo('')
    setError('')
  }

  const save = async () => {
    if (!combo) return
    setError('')
    try {
      await invoke('set_hotkey', { hotkey: combo })
      useFrame.setState({ hotkey: combo })
      stop()
    } catch (err) {
      setError(errorText(err))
    }
  }

  return (
    <Section title="Hotkey" testId="hotkey-section">
      {capturing ? (
        <div data-testid="hotkey-capture" className="flex flex-col gap-2 rounded-lg border border-primary/50 bg-card px-4 py-3">
          <div className="flex items-center gap-3">
            <Keyboard size={18} className="shrink-0 text-primary" />
            <span data-testid="hotkey-combo" className={`flex-1 font-mono text-sm ${combo ? 'text-foreground' : 'text-foreground-muted'}`}>
              {combo ? spacedHotkey(combo) : 'Press a key combination…'}
            </span>
            <button type="button" disabled={!combo} onClick={() => void save()} className={smallButton}>
              Save
            </button>
            <button type="button" onClick={stop} className={smallButton}>
              Cancel
            </button>
          </div>
          {error && (
            <p data-testid="hotkey-error" className="wrap-anywhere text-xs text-destructive">
              {error}
            </p>
          )}
          <HotkeyWarnings hotkey={combo} capturing />
        </div>
      ) : (
        <>
          <div className="flex items-center gap-3 rounded-lg border border-border bg-card px-4 py-3">
            <Keyboard size={18} className="shrink-0 text-foreground-muted" />
            <span data-testid="hotkey-current" className="flex-1 font-mono text-sm text-foreground">
              {spacedHotkey(hotkey)}
            </span>
            <button
              type="button"
              onClick={() => {
                setCombo('')
                setError('')
                setCapturing(true)
              }}
              className={smallButton}
            >
              Change
            </button>
          </div>
          <HotkeyWarnings hotkey={hotkey} capturing={false} />
        </>
      )}
      <Note>Global shortcut to start/stop recording.</Note>
    </Section>
  )
}

function TryDictation() {
  const hotkey = useFrame((s) => s.hotkey)
  const [text, setText] = useState('')
  const [focused, setFocused] = useState(false)
  const words = wordCount(text)
  return (
    <Section testId="try-dictation">
      <div className="flex flex-col gap-3 rounded-lg border border-primary/25 bg-primary/5 p-4">
        <div className="flex items-start gap-3">
          <Mic size={18} className="mt-0.5 shrink-0 text-primary" />
          <div>
            <h3 className="text-sm font-semibold text-foreground">Try dictation here</h3>
            <p className="text-xs text-foreground-secondary">
              Click in the box below, press{' '}
              <kbd className="rounded border border-border bg-background-tertiary px-1.5 py-0.5 font-mono text-[11px] text-foreground">
                {hotkey || 'Ctrl + Shift + Space'}
              </kbd>
              , say something. Your transcript appears right here.
            </p>
          </div>
        </div>
        <textarea
          data-testid="try-dictation-text"
          rows={3}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
          placeholder={focused ? 'Press your hotkey and speak…' : 'Click here, then press your hotkey'}
          className={`w-full resize-none rounded-md border bg-background px-3 py-2 text-sm text-foreground placeholder:text-foreground-faint focus:outline-none ${
            focused ? 'border-border-focus' : 'border-input'
          }`}
        />
        {words > 0 && (
          <div className="flex items-center justify-between text-xs text-foreground-muted">
            <span data-testid="try-dictation-count">{words} words transcribed</span>
            <button type="button" onClick={() => setText('')} className="text-primary hover:underline">
              Clear
            </button>
          </div>
        )}
      </div>
    </Section>
  )
}

function Microphone() {
  const devices = useSettings((s) => s.devices)
  const selected = useSettings((s) => s.selectedDevice)
  return (
    <Section title="Microphone">
      <Select
        data-testid="microphone-select"
        aria-label="Microphone"
        value={selected ?? ''}
        onChange={(e) => void chooseMicrophone(deviceArgument(e.target.value))}
        className="rounded-lg border border-input bg-card py-2.5 pl-3 text-sm text-foreground focus:border-border-focus focus:outline-none"
      >
        {microphoneOptions(devices).map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </Select>
      <Refusal row="microphone" />
      <Note>Pick the microphone Sayloom should record from. Defaults to the system default.</Note>
    </Section>
  )
}

export function DictationTab() {
  const mode = useSettings((s) => s.recordingMode)
  const liveTyping = useSettings((s) => s.liveTyping)
  const soundCues = useSettings((s) => s.soundCues)
  const pushToTalk = mode === 'push_to_talk'
  return (
    <div className="flex flex-col gap-6">
      <TryDictation />
      <HotkeySection />
      <Section title="Recording Mode">
        <SettingRow
          testId="row-recording-mode"
          icon={Mic}
          iconClassName="text-primary"
          label={pushToTalk ? 'Push to talk' : 'Toggle'}
          hint={pushToTalk ? 'Click for toggle' : 'Click for push to talk'}
          onClick={() => void switchRecordingMode()}
        />
        <Refusal row="recording-mode" />
        <Note>
          {pushToTalk
            ? 'Hold the hotkey to record, release to transcribe.'
            : 'Press the hotkey to start recording, press again to stop and transcribe.'}
        </Note>
      </Section>
      <Microphone />
      <OnOffSection
        testId="live-typing-section"
        row="live-typing"
        title={
          <>
            Live Typing{' '}
            <span className="rounded-full bg-warning/15 px-1.5 py-0.5 text-[10px] font-semibold normal-case tracking-normal text-warning">Experimental</span>
          </>
        }
        icon={Sparkles}
        on={liveTyping}
        onToggle={toggleLiveTyping}
        note="Shows a live, self-correcting preview in the pill as you speak. Only active for raw dictation (no processing mode). The final text is still inserted when you finish."
      />
      <OnOffSection
        title="Sound cues"
        row="sound-cues"
        icon={Volume2}
        on={soundCues}
        onToggle={toggleSoundCues}
        note="Plays short tones when recording starts, stops, and when your text is inserted — handy when the pill is out of view."
      />
    </div>
  )
}
