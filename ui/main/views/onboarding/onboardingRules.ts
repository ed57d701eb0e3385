// The wizard's rules, apart from its drawing: steps and their order, the language table, the
// download's time left, the microphone test's diagnosis and every status text.
import { formatBytes } from '../../notices/downloadFormat'

export { formatBytes }

export type Step = 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8

export const FIRST_STEP: Step = 1
export const LAST_STEP: Step = 8
export const LANGUAGE_STEP: Step = 2
// Step 2 has no dot: it is skipped on an English system.
export const DOT_STEPS: readonly Step[] = [1, 3, 4, 5, 6, 7, 8]

// The telemetry key of each step entered forwards.
export const STEP_KEYS: Readonly<Record<Exclude<Step, 1>, string>> = {
  2: 'choose_language',
  3: 'download',
  4: 'mic_test',
  5: 'set_hotkey',
  6: 'how_it_works',
  7: 'try_it',
  8: 'summary',
}

export function nextStep(step: Step, englishSystem: boolean): Step {
  if (step >= LAST_STEP) return LAST_STEP
  if (step === FIRST_STEP && englishSystem) return 3
  return (step + 1) as Step
}

export function previousStep(step: Step, englishSystem: boolean): Step {
  if (step <= FIRST_STEP) return FIRST_STEP
  if (step === 3 && englishSystem) return FIRST_STEP
  return (step - 1) as Step
}

// The telemetry step and details sent on entering a step.
export function stepEnteredTelemetry(step: Exclude<Step, 1>, systemLanguage: string | null): [string, string | null] {
  const details = step === LANGUAGE_STEP ? `locale=${systemLanguage ? systemLanguage.toLowerCase() : 'unknown'}` : null
  return [`onboarding_step_${STEP_KEYS[step]}`, details]
}

// The C and POSIX locales name no language at all.
const NO_LANGUAGE = /^(c|posix)([._@].*)?$/i

// The system language from what the webview reports, or null when it names none.
export function systemLanguageOf(reported: unknown): string | null {
  if (typeof reported !== 'string' || reported === '' || NO_LANGUAGE.test(reported)) return null
  return reported
}

export function readSystemLanguage(): string | null {
  try {
    return systemLanguageOf(navigator.language)
  } catch {
    return null
  }
}

// A language that cannot be read counts as English.
export function isEnglishSystem(language: string | null): boolean {
  return (language ?? 'en').toLowerCase().startsWith('en')
}

export interface LanguageChoice {
  code: string | null
  label: string
  flag: string
  sentence: string | null
}

export const OTHER_LANGUAGE_LABEL = 'Other (multilingual)'

export const LANGUAGE_CHOICES: readonly LanguageChoice[] = [
  { code: 'en', label: 'English', flag: '🇺🇸', sentence: 'Hello — this is a quick test of voice typing. One, two, three.' },
  { code: 'es', label: 'Español', flag: '🇪🇸', sentence: 'Hola — esta es una prueba rápida del dictado por voz. Uno, dos, tres.' },
  { code: 'fr', label: 'Français', flag: '🇫🇷', sentence: 'Bonjour — ceci est un test rapide de la dictée vocale. Un, deux, trois.' },
  { code: 'de', label: 'Deutsch', flag: '🇩🇪', sentence: 'Hallo — dies ist ein schneller Test der Spracheingabe. Eins, zwei, drei.' },
  { code: 'pt', label: 'Português', flag: '🇵🇹', sentence: 'Olá — este é um teste rápido do ditado por voz. Um, dois, três.' },
  { code: 'it', label: 'Italiano', flag: '🇮🇹', sentence: 'Ciao — questa è una rapida prova della dettatura vocale. Uno, due, tre.' },
  { code: 'nl', label: 'Nederlands', flag: '🇳🇱', sentence: 'Hallo — dit is een snelle test van spraakgestuurd typen. Eén, twee, drie.' },
  { code: 'ja', label: '日本語', flag: '🇯🇵', sentence: 'こんにちは。音声入力の簡単なテストです。いち、に、さん。' },
  { code: 'zh', label: '中文', flag: '🇨🇳', sentence: '你好——这是语音输入的快速测试。一、二、三。' },
  { code: 'hi', label: 'हिन्दी', flag: '🇮🇳', sentence: 'नमस्ते — यह वॉइस टाइपिंग का एक त्वरित परीक्षण है। एक, दो, तीन।' },
  { code: null, label: OTHER_LANGUAGE_LABEL, flag: '🌐', sentence: null },
]

export const ENGLISH_CHOICE = LANGUAGE_CHOICES[0]

export function modelForLanguage(choice: LanguageChoice): string {
  return choice.code === 'en' ? 'BaseEn' : 'Base'
}

// The language the backend is set to ("en" for the multilingual entry) and the telemetry detail.
export function languageSetting(choice: LanguageChoice): { language: string; detail: string } {
  return { language: choice.code ?? 'en', detail: choice.code ?? 'other' }
}

// ---- model download ----

export type DownloadState = 'idle' | 'downloading' | 'complete' | 'error'
export type EngineState = 'idle' | 'preloading' | 'ready' | 'error'

export interface DownloadProgress {
  downloaded_bytes?: unknown
  total_bytes?: unknown
  percentage?: unknown
  [field: string]: unknown
}

export const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0)

// The first payload after a (re)start and when it arrived.
export interface RateMark {
  bytes: number
  at: number
}

// Folds one progress payload into the remembered mark; timeLeft is undefined when unchanged.
export function trackProgress(mark: RateMark | null, p: DownloadProgress, now: number): { mark: RateMark; timeLeft?: number } {
  const bytes = num(p.downloaded_bytes)
  if (!mark) return { mark: { bytes, at: now } }
  const seconds = (now - mark.at) / 1000
  const gained = bytes - mark.bytes
  if (seconds <= 1 || gained <= 0) return { mark }
  const rate = gained / seconds
  const missing = Math.max(0, num(p.total_bytes) - bytes)
  return { mark, timeLeft: missing / rate }
}

// "45s", "2m 5s", "3m", "1h 2m"; empty when not a positive number.
export function formatTimeLeft(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds <= 0) return ''
  const whole = Math.floor(seconds)
  if (whole < 60) return `${Math.max(1, whole)}s`
  if (whole < 3600) {
    const m = Math.floor(whole / 60)
    const s = whole % 60
    return s === 0 ? `${m}m` : `${m}m ${s}s`
  }
  return `${Math.floor(whole / 3600)}h ${Math.floor((whole % 3600) / 60)}m`
}

export interface Preparation {
  download: DownloadState
  downloadError: string | null
  engine: EngineState
  engineError: string | null
}

export const READY_LINE = 'Ready!'

// The speech model step's status line.
export function modelStatusLine(s: Preparation): string {
  if (s.downloadError) return 'Download failed'
  if (s.download === 'downloading') return 'Downloading…'
  if (s.download === 'complete') {
    if (s.engine === 'preloading') return 'Loading speech engine…'
    if (s.engine === 'ready') return READY_LINE
    if (s.engine === 'error') return 'Engine failed to load'
    return READY_LINE
  }
  return 'Preparing…'
}

export const DEFAULT_MODEL_SIZE = '142 MB'

// "{downloaded} / {total}", the total before the first payload being the model's size label.
export function downloadedOfTotal(progress: DownloadProgress | null, sizeLabel: string | null): string {
  if (!progress) return `${formatBytes(0)} / ${sizeLabel || DEFAULT_MODEL_SIZE}`
  return `${formatBytes(num(progress.downloaded_bytes))} / ${formatBytes(num(progress.total_bytes))}`
}

// The bar's fill in whole per cent.
export function downloadPercent(download: DownloadState, progress: DownloadProgress | null): number {
  if (download === 'complete') return 100
  if (!progress) return 0
  const total = num(progress.total_bytes)
  if (total <= 0) return 0
  return Math.min(100, Math.max(0, Math.round((num(progress.downloaded_bytes) / total) * 100)))
}

export type BarTone = 'error' | 'ready' | 'downloading' | 'idle'

export function barTone(s: Preparation): BarTone {
  if (s.downloadError || s.engineError || s.download === 'error' || s.engine === 'error') return 'error'
  if (modelStatusLine(s) === READY_LINE) return 'ready'
  return s.download === 'downloading' ? 'downloading' : 'idle'
}

export type SummaryStatus =
  | { kind: 'downloading'; percent: number; timeLeft: string; sizes: string }
  | { kind: 'download-error'; text: string }
  | { kind: 'preloading' }
  | { kind: 'engine-error'; text: string }
  | { kind: 'ready' }
  | { kind: 'preparing' }
  | null

// The summary's status box, in its order of tests.
export function summaryStatus(s: Preparation, progress: DownloadProgress | null, timeLeft: number | null, sizeLabel: string | null): SummaryStatus {
  if (s.download === 'downloading') {
    const percent = Math.round(Math.min(100, Math.max(0, num(progress?.percentage))))
    const left = timeLeft !== null && timeLeft > 1 ? formatTimeLeft(timeLeft) : ''
    return { kind: 'downloading', percent, timeLeft: left, sizes: downloadedOfTotal(progress, sizeLabel) }
  }
  if (s.downloadError) return { kind: 'download-error', text: s.downloadError }
  if (s.engine === 'preloading') return { kind: 'preloading' }
  if (s.engine === 'error') return { kind: 'engine-error', text: s.engineError ?? UNKNOWN_ENGINE_ERROR }
  if (s.engine === 'ready') return { kind: 'ready' }
  if (s.download === 'complete') return { kind: 'preparing' }
  return null
}

export const UNKNOWN_ENGINE_ERROR = 'Unknown error loading speech engine'

// The engine state an "engine-preload-complete" payload leads to.
export function preloadOutcome(payload: unknown): { engine: EngineState; error: string | null } {
  const p = payload && typeof payload === 'object' ? (payload as Record<string, unknown>) : {}
  if (p.success) return { engine: 'ready', error: null }
  if (p.skipped) return { engine: 'idle', error: null }
  return { engine: 'error', error: typeof p.error === 'string' && p.error ? p.error : UNKNOWN_ENGINE_ERROR }
}

// ---- microphone test ----

export interface TestResult {
  text?: unknown
  audio_captured?: unknown
  rms?: unknown
  audio_seconds?: unknown
}

export type Diagnosis = 'no_audio' | 'silence' | 'no_words'
export const SILENCE_RMS = 0.005

export const resultText = (r: TestResult | null): string => (typeof r?.text === 'string' ? r.text.trim() : '')

export function diagnose(r: TestResult): Diagnosis | null {
  if (resultText(r) !== '') return null
  if (!r.audio_captured) return 'no_audio'
  if (num(r.rms) < SILENCE_RMS) return 'silence'
  return 'no_words'
}

export function micTestOutcome(r: TestResult): 'got_text' | Diagnosis {
  return diagnose(r) ?? 'got_text'
}

// A diagnosis that the failure dialog answers instead of a plain Next.
export const isFailure = (d: Diagnosis | null): d is 'silence' | 'no_audio' => d === 'silence' || d === 'no_audio'

export type MicState = 'idle' | 'recording' | 'transcribing' | 'result' | 'error'

export type Forward = { label: string; action: 'skip-dialog' | 'failure-dialog' | 'next'; disabled: boolean }

// The forward button of the microphone step.
export function micForward(state: MicState, result: TestResult | null): Forward {
  const disabled = state === 'recording' || state === 'transcribing'
  if (state !== 'result' || !result) return { label: 'Skip test', action: 'skip-dialog', disabled }
  if (isFailure(diagnose(result))) return { label: 'Continue anyway', action: 'failure-dialog', disabled }
  return { label: 'Next', action: 'next', disabled }
}

const oneDecimal = (v: unknown) => num(v).toFixed(1)

export function diagnosisCard(d: Diagnosis, audioSeconds: unknown): { title: string; body: string } {
  switch (d) {
    case 'no_audio':
      return {
        title: 'No audio captured',
        body: 'Your mic might be muted, or another app could be using it (Teams, Zoom, Discord, OBS). Try a different microphone above, close any app that captures audio, or check the mute switch on your headset.',
      }
    case 'silence': {
      const captured = num(audioSeconds) === 0 ? 'We captured audio' : `We captured ${oneDecimal(audioSeconds)}s of audio`
      return {
        title: 'Your mic was on, but very quiet',
        body: `${captured}, but barely any sound. Likely causes: the mute button on your headset is on, or a different mic is selected as default. Try a different microphone above, or check the hardware mute switch.`,
      }
    }
    case 'no_words':
      return {
        title: "We captured your audio but couldn't make out words",
        body: `The volume looked fine (${oneDecimal(audioSeconds)}s of audio), but no recognisable speech came through. Try speaking a bit louder and more clearly, or switch to a different mic above if your current one is muffled.`,
      }
  }
}

export const SKIP_DIALOG = {
  title: 'Skip the mic test?',
  body: 'If your microphone isn’t picked up properly, your first real dictation will land silent and you might not know why. The test takes ten seconds and catches the common issues (no permission, wrong device selected, muted at the hardware switch).',
}

export function failureDialog(d: 'silence' | 'no_audio'): { title: string; body: string } {
  return d === 'silence'
    ? {
        title: 'Your mic is nearly silent',
        body: 'We recorded from your mic but the signal was almost flat. If you continue, your real dictations will land empty too. Most often this is a wrong-device problem — try picking a different microphone above, or check for a hardware mute switch on a headset.',
      }
    : {
        title: 'No audio was captured',
        body: "Your mic didn't deliver any audio. Usually that's because it's muted, another app (Teams, Zoom, Discord, OBS) is holding it, or permissions aren't granted. Try a different microphone above, close any app that captures audio, or open Sound settings.",
      }
}

// The waveform's drive from the raw audio level.
export const levelDrive = (level: number): number => Math.min(1, Math.sqrt(12 * Math.max(0, num(level))))

export interface InputDevice {
  name: string
  is_default: boolean
}

export const DEFAULT_DEVICE_VALUE = ''

// The microphone chooser's entries (value '' is the system default) and its tooltip.
export function deviceChooser(devices: readonly InputDevice[], selected: string | null) {
  const fallback = devices.find((d) => d.is_default)
  const entries = [
    { value: DEFAULT_DEVICE_VALUE, label: `Default ${fallback ? `— ${fallback.name}` : 'microphone'}` },
    ...devices.filter((d) => d !== fallback).map((d) => ({ value: d.name, label: d.name })),
  ]
  const known = selected === null || devices.some((d) => d.name === selected)
  if (!known) entries.push({ value: selected, label: `${selected} (not detected)` })
  const tooltip =
    selected === null ? (fallback ? `Default — ${fallback.name}` : 'Default microphone') : known ? selected : `${selected} (not detected)`
  return { entries, tooltip, value: selected ?? DEFAULT_DEVICE_VALUE }
}

// ---- hotkey ----

export const NO_HOTKEY_FALLBACK = 'Ctrl+Shift+Space'

// The summary's model name: its display name, else its identifier.
export function modelName(models: readonly Record<string, unknown>[], model: string | null): string {
  if (!model) return 'None selected'
  const record = models.find((m) => m.model_type === model)
  return typeof record?.display_name === 'string' && record.display_name ? record.display_name : model
}

export function modelSizeLabel(models: readonly Record<string, unknown>[], model: string | null): string | null {
  const record = models.find((m) => m.model_type === model)
  return typeof record?.size_label === 'string' && record.size_label ? record.size_label : null
}

export function modelDownloaded(models: readonly Record<string, unknown>[], model: string | null): boolean {
  return models.some((m) => m.model_type === model && m.downloaded === true)
}
