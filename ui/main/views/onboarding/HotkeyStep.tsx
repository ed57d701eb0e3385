import { AlertTriangle, Hand, Keyboard, Repeat } from 'lucide-react'
import { KeyCap } from '../../components/KeyCaps'
import { clashesWithImeToggle, hasAltModifier } from '../../components/hotkeyKeys'
import { ALT_CAPTURE_WARNING, ALT_WARNING, IME_CAPTURE_WARNING, IME_WARNING, spacedHotkey } from '../../components/hotkeyText'
import { StepHeader } from './Steps'
import type { HotkeyCapture } from './useHotkeyCapture'

function Warning({ testId, text }: { testId: string; text: string }) {
  return (
    <p data-testid={testId} className="flex items-start gap-2 rounded-lg border border-warning/30 bg-warning/10 p-2.5 text-left text-xs text-foreground-secondary">
      <AlertTriangle size={13} className="mt-0.5 shrink-0 text-warning" />
      <span>{text}</span>
    </p>
  )
}

function Warnings({ hotkey, capturing }: { hotkey: string; capturing: boolean }) {
  return (
    <>
      {hasAltModifier(hotkey) && <Warning testId="alt-warning" text={capturing ? ALT_CAPTURE_WARNING : ALT_WARNING} />}
      {clashesWithImeToggle(hotkey) && <Warning testId="ime-warning" text={capturing ? IME_CAPTURE_WARNING : IME_WARNING} />}
    </>
  )
}

type Mode = 'toggle' | 'push_to_talk'

const MODES: { mode: Mode; title: string; detail: string; Icon: typeof Repeat }[] = [
  { mode: 'toggle', title: 'Toggle', detail: 'Press once to start/stop', Icon: Repeat },
  { mode: 'push_to_talk', title: 'Push to talk', detail: 'Hold to record', Icon: Hand },
]

const smallButton =
  'rounded-lg px-3 py-1.5 text-xs font-medium transition-colors disabled:pointer-events-none disabled:opacity-40'

// Step 5: the main hotkey and the recording mode.
export function HotkeyStep(props: { hotkey: string; capture: HotkeyCapture; recordingMode: Mode; onRecordingMode(mode: Mode): void }) {
  const { hotkey, capture, recordingMode, onRecordingMode } = props
  return (
    <div className="flex flex-col items-center gap-4 pt-2 text-center">
      <StepHeader Icon={Keyboard} title="Set your hotkey" detail="Choose a keyboard shortcut to start recording." />
      <div className="flex w-full flex-col gap-2 text-left">
        <p className="text-xs font-medium text-foreground-secondary">Activation hotkey</p>
        {capture.on ? (
          <div data-testid="hotkey-capture" className="flex flex-col gap-2">
            <div className="flex items-center justify-center rounded-lg border-2 border-primary bg-primary/10 px-3 py-3 font-mono text-sm">
              <span data-testid="hotkey-captured" className={capture.captured ? 'text-foreground' : 'text-foreground-muted'}>
                {capture.captured ? spacedHotkey(capture.captured) : 'Press a key combination…'}
              </span>
            </div>
            {capture.error && (
              <p data-testid="hotkey-error" role="alert" className="wrap-anywhere text-xs text-destructive">
                {capture.error}
              </p>
            )}
            <Warnings hotkey={capture.captured} capturing />
            <div className="flex justify-end gap-2">
              <button type="button" onClick={capture.cancel} className={`${smallButton} text-foreground-secondary hover:bg-background-hover hover:text-foreground`}>
                Cancel
              </button>
              <button
                type="button"
                disabled={!capture.captured}
                onClick={() => void capture.save()}
                className={`${smallButton} bg-primary text-primary-foreground hover:bg-primary-hover`}
              >
                Save
              </button>
            </div>
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            <div className="flex items-center justify-between rounded-lg border border-border bg-background-secondary px-3 py-2.5">
              <span data-testid="hotkey-current">
                <KeyCap>{spacedHotkey(hotkey)}</KeyCap>
              </span>
              <button type="button" onClick={capture.begin} className={`${smallButton} border border-border text-foreground-secondary hover:bg-background-hover hover:text-foreground`}>
                Change
              </button>
            </div>
            <Warnings hotkey={hotkey} capturing={false} />
          </div>
        )}
      </div>
      <div className="flex w-full flex-col gap-2 text-left">
        <p className="text-xs font-medium text-foreground-secondary">Recording mode</p>
        <div className="grid grid-cols-2 gap-2">
          {MODES.map(({ mode, title, detail, Icon }) => {
            const chosen = recordingMode === mode
            return (
              <button
                key={mode}
                type="button"
                data-testid={`mode-${mode}`}
                aria-pressed={chosen}
                onClick={() => onRecordingMode(mode)}
                className={`flex flex-col items-start gap-1 rounded-lg border p-3 text-left transition-colors ${
                  chosen ? 'border-primary bg-primary/10' : 'border-border hover:bg-background-hover'
                }`}
              >
                <Icon size={16} className={chosen ? 'text-primary' : 'text-foreground-muted'} />
                <span className="text-sm font-medium text-foreground">{title}</span>
                <span className="text-xs text-foreground-muted">{detail}</span>
              </button>
            )
          })}
        </div>
      </div>
    </div>
  )
}
