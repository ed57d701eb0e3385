import { create } from 'zustand'
import { invoke } from '../../../shared/bridge'
import { errorText } from '../../components/errorText'
import { appVersion, autostartEnabled, disableAutostart, enableAutostart, type UpdateOffer } from '../../components/shellFacilities'
import { toggleAutoPaste } from '../../frame/frameActions'
import { loadSetting } from '../../frame/startup'
import { useProvider } from '../../stores/providerStore'
import { betaChannelOn } from '../../update/updateFlow'
import type { AudioDevice } from './settingsRules'
import type { GpuSettings, GpuStatus } from './speech/SpeechTab'

export type RecordingMode = 'toggle' | 'push_to_talk'
export type PillIdleStyle = 'wordmark' | 'orb'
export type LinkState = 'idle' | 'waiting' | 'claiming' | 'success' | 'error'
export type UpdateState = 'idle' | 'checking' | 'up-to-date' | 'available' | 'downloading' | 'ready' | 'error' | 'install-failed'

// The rows whose command can be refused; a refusal is shown under its row.
export type RowId =
  | 'autostart'
  | 'auto-paste'
  | 'recording-mode'
  | 'microphone'
  | 'live-typing'
  | 'sound-cues'
  | 'hide-pill'
  | 'pill-style'

export interface Refusal {
  row: RowId
  text: string
}

interface SettingsValues {
  devices: AudioDevice[]
  selectedDevice: string | null
  recordingMode: RecordingMode
  gpu: GpuSettings
  version: string
  launchAtLogin: boolean
  hidePillWhenIdle: boolean
  pillIdleStyle: PillIdleStyle
  liveTyping: boolean
  soundCues: boolean
  refusal: Refusal | null
  accountLinked: boolean
  linkState: LinkState
  linkedEmail: string | null
  linkError: string | null
  updateState: UpdateState
  updateVersion: string
  updateError: string
  downloadPercent: number
  pendingUpdate: UpdateOffer | null
  betaChannel: boolean
}

const initialValues = (): SettingsValues => ({
  devices: [],
  selectedDevice: null,
  recordingMode: 'toggle',
  gpu: { whisperGpu: true, parakeetGpu: false, gpuStatus: null },
  version: '',
  launchAtLogin: false,
  hidePillWhenIdle: false,
  pillIdleStyle: 'wordmark',
  liveTyping: false,
  soundCues: false,
  refusal: null,
  accountLinked: false,
  linkState: 'idle',
  linkedEmail: null,
  linkError: null,
  updateState: 'idle',
  updateVersion: '',
  updateError: '',
  downloadPercent: 0,
  pendingUpdate: null,
  betaChannel: false,
})

// The view's values live while it is shown; each opening starts again from the initial values.
export const useSettings = create<SettingsValues>()(() => initialValues())

const set = useSettings.setState
const get = useSettings.getState

let opening = 0

// The values the person changed during this opening: a read that answers later leaves them alone,
// so the row keeps showing what was just stored.
const changed = new Set<keyof SettingsValues>()

function fill<K extends keyof SettingsValues>(key: K, value: SettingsValues[K]) {
  if (!changed.has(key)) set({ [key]: value } as Pick<SettingsValues, K>)
}

// Answers that belong to an earlier opening are dropped.
export function currentOpening(): () => boolean {
  const mine = opening
  return () => mine === opening
}

const hasToken = (t: unknown): t is string => typeof t === 'string' && t.length > 0

// Resets the values and starts every read at once; each read fills its value on its own.
export function openSettingsValues() {
  opening++
  changed.clear()
  const current = currentOpening()
  set({ ...initialValues(), betaChannel: betaChannelOn() })
  const read = <T,>(command: string, failure: string, apply: (v: T) => void) =>
    void loadSetting<T>(command, failure, (v) => current() && apply(v))
  const readFacility = <T,>(call: () => Promise<T>, failure: string, apply: (v: T) => void) =>
    void call().then(
      (v) => current() && apply(v),
      (err) => console.error(failure, err),
    )
  read<AudioDevice[]>('get_audio_devices', 'Failed to load audio devices:', (devices) => set({ devices: Array.isArray(devices) ? devices : [] }))
  read<string | null>('get_selected_audio_device', 'Failed to load selected audio device:', (selectedDevice) => fill('selectedDevice', selectedDevice || null))
  read<string>('get_recording_mode', 'Failed to load recording mode:', (mode) => fill('recordingMode', mode === 'push_to_talk' ? 'push_to_talk' : 'toggle'))
  read<boolean>('get_use_gpu', 'Failed to load Whisper GPU setting:', (on) => set((s) => ({ gpu: { ...s.gpu, whisperGpu: Boolean(on) } })))
  read<boolean>('get_parakeet_use_gpu', 'Failed to load Parakeet GPU setting:', (on) => set((s) => ({ gpu: { ...s.gpu, parakeetGpu: Boolean(on) } })))
  read<GpuStatus | null>('get_gpu_status', 'Failed to load GPU status:', (gpuStatus) => set((s) => ({ gpu: { ...s.gpu, gpuStatus: gpuStatus ?? null } })))
  readFacility(appVersion, 'Failed to get app version:', (version) => set({ version: String(version ?? '') }))
  readFacility(autostartEnabled, 'Failed to check autostart:', (on) => fill('launchAtLogin', Boolean(on)))
  read<boolean>('get_hide_pill_when_idle', 'Failed to read hide-pill setting:', (on) => fill('hidePillWhenIdle', Boolean(on)))
  read<string>('get_pill_idle_style', 'Failed to read pill idle style:', (style) => fill('pillIdleStyle', style === 'orb' ? 'orb' : 'wordmark'))
  read<boolean>('get_live_typing', 'Failed to read live-typing setting:', (on) => fill('liveTyping', Boolean(on)))
  read<boolean>('get_sound_cues', 'Failed to read sound-cues setting:', (on) => fill('soundCues', Boolean(on)))
  invoke<string | null>('get_user_token_status').then(
    (token) => current() && set({ accountLinked: hasToken(token) }),
    () => {},
  )
  void useProvider.getState().refreshKeyStatus()
}

export const refusalText = (err: unknown) => `Couldn't change this setting: ${errorText(err)}`

export function refuse(row: RowId, err: unknown) {
  set({ refusal: { row, text: refusalText(err) } })
}

function clearRefusal(row: RowId) {
  if (get().refusal?.row === row) set({ refusal: null })
}

type Flag = 'launchAtLogin' | 'liveTyping' | 'soundCues' | 'hidePillWhenIdle'

// Shows the flipped value at once; a refused change goes back to the stored value and says so.
async function flipFlag(flag: Flag, row: RowId, store: (on: boolean) => Promise<unknown>, failure: string) {
  const current = currentOpening()
  const previous = get()[flag]
  clearRefusal(row)
  changed.add(flag)
  set({ [flag]: !previous })
  try {
    await store(!previous)
  } catch (err) {
    console.error(failure, err)
    if (!current()) return
    set({ [flag]: previous })
    refuse(row, err)
  }
}

export const toggleLaunchAtLogin = () =>
  flipFlag('launchAtLogin', 'autostart', (on) => (on ? enableAutostart() : disableAutostart()), 'Failed to toggle autostart:')
export const toggleLiveTyping = () =>
  flipFlag('liveTyping', 'live-typing', (enabled) => invoke('set_live_typing', { enabled }), 'Failed to toggle live typing:')
export const toggleSoundCues = () =>
  flipFlag('soundCues', 'sound-cues', (enabled) => invoke('set_sound_cues', { enabled }), 'Failed to toggle sound cues:')
export const toggleHidePill = () =>
  flipFlag('hidePillWhenIdle', 'hide-pill', (enabled) => invoke('set_hide_pill_when_idle', { enabled }), 'Failed to toggle hide-pill-when-idle:')

export async function choosePillStyle(style: PillIdleStyle) {
  const current = currentOpening()
  const previous = get().pillIdleStyle
  clearRefusal('pill-style')
  changed.add('pillIdleStyle')
  set({ pillIdleStyle: style })
  try {
    await invoke('set_pill_idle_style', { style })
  } catch (err) {
    console.error('Failed to set pill idle style:', err)
    if (!current()) return
    set({ pillIdleStyle: previous })
    refuse('pill-style', err)
  }
}

// The mode shown is only ever one the backend stored.
export async function switchRecordingMode() {
  const current = currentOpening()
  const mode: RecordingMode = get().recordingMode === 'push_to_talk' ? 'toggle' : 'push_to_talk'
  clearRefusal('recording-mode')
  try {
    await invoke('set_recording_mode', { mode })
    if (!current()) return
    changed.add('recordingMode')
    set({ recordingMode: mode })
  } catch (err) {
    console.error('Failed to set recording mode:', err)
    if (current()) refuse('recording-mode', err)
  }
}

// The choice stays on screen even when the backend could not store it; the refusal says so.
export async function chooseMicrophone(deviceName: string | null) {
  const current = currentOpening()
  clearRefusal('microphone')
  changed.add('selectedDevice')
  set({ selectedDevice: deviceName })
  try {
    await invoke('set_selected_audio_device', { deviceName })
  } catch (err) {
    console.error('Failed to save selected audio device:', err)
    if (current()) refuse('microphone', err)
  }
}

export function changeGpu(patch: Partial<GpuSettings>) {
  set((s) => ({ gpu: { ...s.gpu, ...patch } }))
}

// The frame's auto-paste toggle, with its refusal shown under the row.
export async function toggleOutputMode() {
  clearRefusal('auto-paste')
  const refused = await toggleAutoPaste()
  if (refused !== null) refuse('auto-paste', refused)
}
