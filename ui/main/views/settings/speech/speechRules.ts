import { findLanguage, LANGUAGES, type Language } from '../../../tables'

// A Whisper model as the backend lists it, with each field read defensively.
export interface WhisperModel {
  model_type: string
  display_name: string
  file_name: string
  size_label: string
  speed_rating: number
  accuracy_rating: number
  english_only: boolean
  downloaded: boolean
  active: boolean
}

export interface ParakeetModel {
  model_kind: string
  display_name: string
  size_label: string
  downloaded: boolean
  active: boolean
  availability: { available: boolean; reason: string | null }
}

export interface DownloadProgress {
  model: string
  downloaded_bytes: number
  total_bytes: number
  percentage: number
}

export type Engine = 'Whisper' | 'Parakeet'

type Record_ = { [field: string]: unknown }

const text = (v: unknown) => (typeof v === 'string' ? v : '')
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)

export function readWhisperModels(records: readonly Record_[]): WhisperModel[] {
  return records.map((r) => ({
    model_type: text(r.model_type),
    display_name: text(r.display_name),
    file_name: text(r.file_name) || text(r.model_type),
    size_label: text(r.size_label),
    speed_rating: count(r.speed_rating),
    accuracy_rating: count(r.accuracy_rating),
    english_only: r.english_only === true,
    downloaded: r.downloaded === true,
    active: r.active === true,
  }))
}

export function readParakeetModels(records: unknown): ParakeetModel[] {
  if (!Array.isArray(records)) return []
  return records.map((r: Record_) => {
    const a = (r.availability ?? {}) as Record_
    return {
      model_kind: text(r.model_kind),
      display_name: text(r.display_name),
      size_label: text(r.size_label),
      downloaded: r.downloaded === true,
      active: r.active === true,
      availability: { available: a.available !== false, reason: typeof a.reason === 'string' ? a.reason : null },
    }
  })
}

export function readProgress(payload: unknown): DownloadProgress {
  const p = (payload ?? {}) as Record_
  return {
    model: text(p.model),
    downloaded_bytes: count(p.downloaded_bytes),
    total_bytes: count(p.total_bytes),
    percentage: Math.min(100, Math.max(0, count(p.percentage))),
  }
}

export const engineOf = (kind: string): Engine => (kind === 'Parakeet' ? 'Parakeet' : 'Whisper')

export const percentText = (percentage: number) => `${Math.round(percentage)}%`

// English-only model → its multilingual twin.
const MULTILINGUAL_TWIN: Readonly<Record<string, string>> = { TinyEn: 'Tiny', BaseEn: 'Base', SmallEn: 'Small', MediumEn: 'Medium' }
const HAS_ENGLISH_TWIN = new Set(Object.values(MULTILINGUAL_TWIN))
const LARGE_MODELS = new Set(['Medium', 'MediumEn', 'LargeV2', 'LargeV3', 'LargeV3Turbo'])

export const RECOMMENDATION: Readonly<Record<string, string>> = {
  BaseEn: 'Recommended for CPU',
  MediumEn: 'Recommended for GPU',
}

export const DESCRIPTIONS: Readonly<Record<string, string>> = {
  TinyEn: 'Fastest option for English. Great for quick notes and short dictation.',
  Tiny: 'Fastest multilingual model. Supports 99 languages with basic accuracy.',
  BaseEn: 'Good balance of speed and accuracy for English. Recommended for most users.',
  Base: 'Multilingual with improved accuracy. Good for non-English or mixed-language use.',
  SmallEn: 'High accuracy for English. Noticeably better with complex sentences and technical terms.',
  Small: 'High accuracy across 99 languages. Best multilingual option for most hardware.',
  MediumEn: 'Near-best accuracy for English. Best for long-form dictation or professional use.',
  Medium: 'Highest accuracy multilingual model. Slower — best for powerful hardware.',
  LargeV2: 'Best accuracy, proven and stable. Requires ~3 GB download and significant VRAM.',
  LargeV3: 'Latest large model with improved multilingual accuracy. Requires ~3 GB download.',
  LargeV3Turbo: 'Near-large accuracy at 4x the speed. Only 1.6 GB — best large model for most hardware.',
}

export const isLargeModel = (modelType: string) => LARGE_MODELS.has(modelType)

// Pressing Download asks first for a large model while Whisper runs on the CPU.
export const needsLargeModelWarning = (model: WhisperModel, whisperGpu: boolean) => !whisperGpu && isLargeModel(model.model_type)

// English shows the English-only models and the multilingual ones without such a variant; every
// other language (auto-detect too) needs a multilingual model. The active model always shows.
export function visibleModels(models: readonly WhisperModel[], language: string): WhisperModel[] {
  return models.filter((m) => {
    if (m.active) return true
    if (language === 'en') return m.english_only || !HAS_ENGLISH_TWIN.has(m.model_type)
    return !m.english_only
  })
}

export function groupModels(models: readonly WhisperModel[]): { downloaded: WhisperModel[]; available: WhisperModel[] } {
  return { downloaded: models.filter((m) => m.downloaded), available: models.filter((m) => !m.downloaded) }
}

// The multilingual model to offer in place of an English-only one, when the list holds it.
export function multilingualTwin(models: readonly WhisperModel[], englishOnly: WhisperModel): WhisperModel | null {
  const twin = MULTILINGUAL_TWIN[englishOnly.model_type]
  return (twin && models.find((m) => m.model_type === twin)) || null
}

export function modelListIntro(language: string): string {
  if (language === 'en') {
    return "Showing English-only models — they're faster and more accurate for English. Large models are multilingual (no English-only variant exists at that size). Larger models are slower but produce better results."
  }
  if (language === 'auto') {
    return "Auto-detect needs a multilingual model — English-only variants are hidden because they can't detect other languages. Larger models are slower but produce better results."
  }
  return "Showing multilingual models only — English-only variants are hidden because they can't transcribe your language. Larger models are slower but produce better results."
}

// ---- Speech language

export const languageLabel = (code: string) => findLanguage(code)?.label ?? code

export interface LanguageMatches {
  autoDetect: boolean
  languages: Language[]
}

export function filterLanguages(filter: string): LanguageMatches {
  const f = filter.trim().toLowerCase()
  const has = (s: string) => s.toLowerCase().includes(f)
  return {
    autoDetect: f === '' || has('Auto-detect') || has('auto') || 'detect'.includes(f),
    languages: LANGUAGES.filter((l) => has(l.label) || has(l.nativeLabel) || has(l.code)),
  }
}

export const noMatchText = (filter: string) => `No languages match "${filter}"`

export function languageHint(language: string): string {
  if (language === 'en') return 'Whisper will transcribe English. English-only models (smaller and faster) are available below.'
  if (language === 'auto') {
    return 'Whisper will detect the language from the first ~30 seconds of each recording. Most reliable on longer dictations and major languages; for short clips, picking a specific language is more accurate.'
  }
  return 'Whisper will transcribe in your chosen language. English-only models are hidden — you need a multilingual model. Quality varies across languages — major European languages are excellent; less-common languages may be rough.'
}

// The banner's purpose after "Download a multilingual model below to …" and "… and can't …".
export const bannerGoal = (language: string) => (language === 'auto' ? 'enable auto-detect' : `use ${languageLabel(language)}`)
export const bannerLack = (language: string) =>
  language === 'auto' ? 'auto-detect languages' : `transcribe ${languageLabel(language)}`

// ---- Engines

export const NOT_AVAILABLE_TEXT = "Parakeet isn't available on this machine."

// Availability comes from the backend's list alone: available unless every entry says otherwise.
export function parakeetAvailability(list: readonly ParakeetModel[]): { available: boolean; reason: string | null } {
  const available = list.length === 0 || list.some((m) => m.availability.available)
  const refused = list.find((m) => !m.availability.available)
  return { available, reason: refused?.availability.reason ?? null }
}

export function engineLine(engine: Engine, availability: { available: boolean; reason: string | null }): string {
  if (engine === 'Parakeet') {
    return 'Parakeet runs on the CPU through ONNX Runtime in this build. Auto-detects 25 European languages. No Whisper model is loaded while Parakeet is active.'
  }
  if (!availability.available && availability.reason) return `${availability.reason} Whisper still works on every machine.`
  return 'Whisper uses Vulkan GPU when available. Choose your Whisper model below.'
}

export const parakeetCardLine = (sizeLabel: string) => `~${sizeLabel} on disk · int8 quantized · CPU (ONNX Runtime)`

// ---- GPU acceleration

export interface GpuStatusLike {
  gpu_enabled?: unknown
  backend?: unknown
  flash_attn?: unknown
}

export function gpuRow(engine: Engine, on: boolean): { label: string; hint: string; explanation: string } {
  const hint = on ? 'Click for CPU only' : 'Click to enable GPU'
  if (engine === 'Parakeet') {
    return on
      ? {
          label: 'GPU enabled (CPU fallback on Linux)',
          hint,
          explanation:
            "This build's ONNX Runtime has no GPU execution provider on Linux, so Parakeet still runs on CPU with this on. On the Parakeet int8 model, CPU is as fast as a GPU for typical dictation lengths.",
        }
      : { label: 'CPU only', hint, explanation: 'Parakeet runs on CPU. Recommended default — fast and predictable on modern CPUs with int8 SIMD.' }
  }
  return on
    ? { label: 'GPU enabled (Vulkan)', hint, explanation: 'Uses Vulkan for faster transcription. Falls back to CPU if no GPU is available.' }
    : { label: 'CPU only', hint, explanation: 'All transcription runs on CPU. Enable GPU for faster processing.' }
}

// The loaded Whisper engine's backend; nothing while no engine is loaded (the backend then sends
// null, or a status without a backend name).
export function backendLine(status: GpuStatusLike | null, engine: Engine): string | null {
  if (engine !== 'Whisper' || !status || typeof status.backend !== 'string' || status.backend === '') return null
  return `Backend: ${status.backend}${status.flash_attn === true ? ' | Flash Attention: On' : ''}`
}
