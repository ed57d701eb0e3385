import type { Diagnostic } from '../types'

export const DIAGNOSTIC_CLOSE_MS = 10_000

export interface DiagnosticFace {
  title: string
  body: string
  soundSettings: boolean
  closesBySelf: boolean
}

const seconds = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(1) : '?')

// The banner's fixed texts for each kind of diagnostic record.
export function diagnosticFace(d: Diagnostic): DiagnosticFace {
  switch (d.kind) {
    case 'silence':
      return {
        title: 'We barely picked anything up',
        body: `Captured ${seconds(d.audioSeconds)}s of audio but the volume was very low. Likely your mic is muted at the hardware switch, or the wrong device is the system default. Switch microphones in Sound Settings, then try again.`,
        soundSettings: true,
        closesBySelf: true,
      }
    case 'no_words':
      return {
        title: "We couldn't make out any words",
        body: `Captured ${seconds(d.audioSeconds)}s of audio at a normal volume but no recognisable speech came through. Try speaking a bit louder and more clearly — or, if your accent isn't matching the model, switch to a different speech model in Settings → Processing.`,
        soundSettings: true,
        closesBySelf: true,
      }
    case 'no_input_device':
      return {
        title: 'No microphone detected',
        body:
          "The system isn't reporting any input devices" +
          (d.selectedDevice ? ` (Sayloom was set to "${d.selectedDevice}")` : '') +
          ". Connect a microphone (USB, Bluetooth, or onboard), then try again. If you're sure one is connected, open Sound Settings to check it isn't disabled.",
        soundSettings: true,
        closesBySelf: false,
      }
    case 'capture_stalled':
      return {
        title: "Audio capture didn't keep up",
        body: `You held the hotkey for ${seconds(d.pressSeconds)}s but only ${seconds(d.audioSeconds)}s of audio was captured. Another app may have grabbed the microphone mid-recording. Close Teams, Zoom, Discord, OBS, or any meeting app that uses the mic, then try again.`,
        soundSettings: true,
        closesBySelf: true,
      }
    case 'elevated_target': {
      const title = (d.targetTitle ?? '').trim()
      return {
        title: "Can't paste into an app running as root",
        body:
          'The system blocks Sayloom from injecting keystrokes into apps running as another user' +
          (title ? ` (${title})` : '') +
          " — that's a security feature, not something we can override. Your dictated text is on the clipboard, so press Ctrl+V to paste it manually this time. To fix it for next time, restart the target app without \"sudo\".",
        soundSettings: false,
        closesBySelf: false,
      }
    }
    case 'silent_capture':
      return {
        title: 'No audio was captured',
        body: "Sayloom recorded, but zero audio came back from your microphone. Three common causes: (1) The sound server isn't letting Sayloom use the microphone — open Sound Settings and check that recording isn't muted or blocked for Sayloom. (2) Your mic is muted at the hardware switch (some headsets, webcams, laptops). (3) The system is using a different default mic than you expect — pick a specific one in Settings → Dictation → Microphone.",
        soundSettings: true,
        closesBySelf: true,
      }
    case 'recording_too_long':
      return {
        title: 'That recording was too long',
        body: 'Sayloom stopped a recording that ran past 30 minutes without transcribing it — that almost always means the hotkey got stuck or a toggle recording was left running. Nothing was sent to the engine. Press the hotkey again to start a fresh, shorter dictation.',
        soundSettings: false,
        closesBySelf: true,
      }
    case 'gpu_reenabled':
      return {
        title: 'GPU acceleration re-enabled',
        body: "A past crash had switched Sayloom to slower CPU transcription. We've re-enabled GPU acceleration, so your dictations should be noticeably faster again. If you'd rather stay on CPU, turn GPU off in Settings → Dictation.",
        soundSettings: false,
        closesBySelf: true,
      }
  }
}
