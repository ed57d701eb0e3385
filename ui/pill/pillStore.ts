import { create } from 'zustand'
import { invoke, listen, subscriptions } from '../shared/bridge'
import {
  ERROR_LABELS,
  livePartialFrom,
  mapLevel,
  type IdleStyle,
  type LivePartial,
  type PillState,
} from './pillModel'
import { playCue, type Cue } from './sounds'

export interface PillStore {
  state: PillState
  elapsed: number
  errorNotice: { label: string } | null
  hideWhenIdle: boolean
  settingsLoaded: boolean
  idleStyle: IdleStyle
  livePartial: LivePartial | null
  levelTarget: number
  flash: number
}

const initial: PillStore = {
  state: 'idle',
  elapsed: 0,
  errorNotice: null,
  hideWhenIdle: false,
  settingsLoaded: false,
  idleStyle: 'wordmark',
  livePartial: null,
  levelTarget: 0,
  flash: 0,
}

export const usePill = create<PillStore>(() => ({ ...initial }))

// Timers and the cue setting live outside the render state.
let soundCuesOn = false
let recordingStart = 0
let ticker: ReturnType<typeof setInterval> | undefined
let doneTimer: ReturnType<typeof setTimeout> | undefined

const set = usePill.setState

function stopTicker() {
  if (ticker !== undefined) clearInterval(ticker)
  ticker = undefined
}

function cancelDone() {
  if (doneTimer !== undefined) clearTimeout(doneTimer)
  doneTimer = undefined
}

function cue(name: Cue) {
  if (soundCuesOn) playCue(name)
}

function doneFlash() {
  set((s) => ({ state: 'done', elapsed: 0, flash: s.flash + 1 }))
  cancelDone()
  doneTimer = setTimeout(() => {
    doneTimer = undefined
    set({ state: 'idle' })
  }, 600)
}

function errorNotice(label: string) {
  stopTicker()
  cancelDone()
  set({ elapsed: 0, errorNotice: { label }, state: 'error' })
}

export function dismissError() {
  set({ errorNotice: null, state: 'idle' })
}

type Handler = (payload: unknown) => void

const handlers: Record<string, Handler> = {
  'recording-started': () => {
    cancelDone()
    recordingStart = Date.now()
    set({ state: 'recording', livePartial: null, errorNotice: null, elapsed: 0 })
    stopTicker()
    ticker = setInterval(() => set({ elapsed: Math.floor((Date.now() - recordingStart) / 1000) }), 200)
    cue('start')
  },
  'recording-stopped': () => {
    stopTicker()
    set({ state: 'transcribing', levelTarget: 0 })
    cue('stop')
  },
  'audio-level': (p) => set({ levelTarget: mapLevel(p) }),
  transcribing: () => set({ state: 'transcribing' }),
  'live-partial': (p) => set({ livePartial: livePartialFrom(p) }),
  'transcription-complete': () => {
    if (usePill.getState().state === 'transcribing') doneFlash()
  },
  'processing-started': () => {
    cancelDone()
    set({ state: 'processing' })
  },
  'processing-complete': () => doneFlash(),
  'processing-error': () => set({ state: 'idle', elapsed: 0 }),
  'pipeline-complete': () => cue('complete'),
  'pipeline-aborted': () => {
    stopTicker()
    set({ elapsed: 0, state: 'idle' })
  },
  'paste-elevation-blocked': () => errorNotice(ERROR_LABELS['paste-elevation-blocked']),
  'pipeline-error': () => errorNotice(ERROR_LABELS['pipeline-error']),
  'recording-error': () => errorNotice(ERROR_LABELS['recording-error']),
  'paste-target-gone': () => errorNotice(ERROR_LABELS['paste-target-gone']),
  'sound-cues-changed': (p) => {
    soundCuesOn = Boolean(p)
  },
  'hide-pill-when-idle-changed': (p) => set({ hideWhenIdle: Boolean(p) }),
  'pill-idle-style-changed': (p) => {
    if (p === 'wordmark' || p === 'orb') set({ idleStyle: p })
  },
}

// Reads the three settings, subscribes every event; returns the teardown.
export function startPill(): () => void {
  const subs = subscriptions()
  for (const [name, handler] of Object.entries(handlers)) {
    subs.add(listen(name, (e) => handler(e.payload)))
  }
  invoke<boolean>('get_sound_cues').then(
    (v) => {
      soundCuesOn = Boolean(v)
    },
    () => {},
  )
  invoke<boolean>('get_hide_pill_when_idle')
    .then(
      (v) => set({ hideWhenIdle: Boolean(v) }),
      () => {},
    )
    .finally(() => set({ settingsLoaded: true }))
  invoke<string>('get_pill_idle_style').then(
    (v) => set({ idleStyle: v as IdleStyle }),
    () => {},
  )
  return () => {
    subs.close()
    stopTicker()
    cancelDone()
  }
}
