import { describe, expect, it } from 'vitest'
import { formatBytes } from '../../main/notices/downloadFormat'
import { LANGUAGES } from '../../main/tables'
import {
  backendLine,
  engineLine,
  filterLanguages,
  gpuRow,
  groupModels,
  isLargeModel,
  languageLabel,
  multilingualTwin,
  needsLargeModelWarning,
  parakeetAvailability,
  readParakeetModels,
  readProgress,
  readWhisperModels,
  visibleModels,
  type Engine,
} from '../../main/views/settings/speech/speechRules'
import { MODEL_TYPES, parakeetModels, whisperModels } from '../pages/speechModels'

const models = (active: string | null, downloaded: string[] = []) => readWhisperModels(whisperModels({ active, downloaded }))
const types = (list: { model_type: string }[]) => list.map((m) => m.model_type)

describe('speech model rules', () => {
  it.each([
    // English: English-only models and the large multilingual ones; the active model stays.
    ['en', 'Tiny', ['Tiny', 'TinyEn', 'BaseEn', 'SmallEn', 'MediumEn', 'LargeV2', 'LargeV3', 'LargeV3Turbo']],
    ['en', 'BaseEn', ['TinyEn', 'BaseEn', 'SmallEn', 'MediumEn', 'LargeV2', 'LargeV3', 'LargeV3Turbo']],
    ['en', null, ['TinyEn', 'BaseEn', 'SmallEn', 'MediumEn', 'LargeV2', 'LargeV3', 'LargeV3Turbo']],
    // Any other language, auto-detect too: multilingual only, plus the active English-only one.
    ['de', 'BaseEn', ['Tiny', 'Base', 'BaseEn', 'Small', 'Medium', 'LargeV2', 'LargeV3', 'LargeV3Turbo']],
    ['auto', 'Small', ['Tiny', 'Base', 'Small', 'Medium', 'LargeV2', 'LargeV3', 'LargeV3Turbo']],
    ['xx', null, ['Tiny', 'Base', 'Small', 'Medium', 'LargeV2', 'LargeV3', 'LargeV3Turbo']],
  ])('language %s with %s active lists %j in catalogue order', (language, active, expected) => {
    expect(types(visibleModels(models(active), language))).toEqual(expected)
  })

  it('splits the visible models into downloaded and available, keeping their order', () => {
    const { downloaded, available } = groupModels(visibleModels(models('Tiny', ['LargeV3Turbo', 'TinyEn']), 'en'))
    expect(types(downloaded)).toEqual(['Tiny', 'TinyEn', 'LargeV3Turbo'])
    expect(types(available)).toEqual(['BaseEn', 'SmallEn', 'MediumEn', 'LargeV2', 'LargeV3'])
  })

  it.each([
    ['TinyEn', 'Tiny'],
    ['BaseEn', 'Base'],
    ['SmallEn', 'Small'],
    ['MediumEn', 'Medium'],
    ['Base', null],
    ['LargeV3', null],
  ])('the multilingual twin of %s is %s', (type, twin) => {
    const list = models(null)
    expect(multilingualTwin(list, list.find((m) => m.model_type === type)!)?.model_type ?? null).toBe(twin)
  })

  it('finds no twin the list does not hold', () => {
    const list = models('BaseEn').filter((m) => m.model_type !== 'Base')
    expect(multilingualTwin(list, list.find((m) => m.active)!)).toBeNull()
  })

  it('warns before a large model only while Whisper runs on the CPU', () => {
    const large = MODEL_TYPES.filter(isLargeModel)
    expect(large).toEqual(['Medium', 'MediumEn', 'LargeV2', 'LargeV3', 'LargeV3Turbo'])
    const list = models(null)
    for (const m of list) {
      expect(needsLargeModelWarning(m, false)).toBe(large.includes(m.model_type))
      expect(needsLargeModelWarning(m, true)).toBe(false)
    }
  })

  it('reads model records of any shape without failing', () => {
    expect(readWhisperModels([{ model_type: 'Tiny', downloaded: 'yes', speed_rating: '5' }])).toEqual([
      {
        model_type: 'Tiny',
        display_name: '',
        file_name: 'Tiny',
        size_label: '',
        speed_rating: 0,
        accuracy_rating: 0,
        english_only: false,
        downloaded: false,
        active: false,
      },
    ])
    expect(readParakeetModels(null)).toEqual([])
    expect(readParakeetModels([{ model_kind: 'TdtV3Int8' }])[0].availability).toEqual({ available: true, reason: null })
    expect(readProgress({ model: 'Base', percentage: 140, downloaded_bytes: 5 })).toEqual({
      model: 'Base',
      downloaded_bytes: 5,
      total_bytes: 0,
      percentage: 100,
    })
  })

  it.each([
    [0, '0 B'],
    [1536, '2 KB'],
    [1073741824, '1 GB'],
    [1572864, '2 MB'],
  ])('%s bytes read %s', (bytes, text) => expect(formatBytes(bytes)).toBe(text))
})

describe('speech language rules', () => {
  const codes = (filter: string) => filterLanguages(filter).languages.map((l) => l.code)

  it.each([
    ['', true],
    ['det', true],
    ['  DETECT ', true],
    ['auto', true],
    ['to-d', true],
    ['ger', false],
    ['zz', false],
  ])('filter %j lists auto-detect: %s', (filter, auto) => expect(filterLanguages(filter).autoDetect).toBe(auto))

  it.each([
    ['ger', ['de']],
    ['deutsch', ['de']],
    ['  SV ', ['sv']],
    ['zz', []],
  ])('filter %j matches %j by label, native label or code', (filter, expected) => expect(codes(filter)).toEqual(expected))

  it('lists every language for an empty filter', () => expect(codes('')).toEqual(LANGUAGES.map((l) => l.code)))

  it.each([
    ['auto', 'Auto-detect'],
    ['de', 'German'],
    ['xx-unknown', 'xx-unknown'],
  ])('code %s reads %s', (code, label) => expect(languageLabel(code)).toBe(label))
})

describe('engine and GPU rules', () => {
  it.each([
    [[], { available: true, reason: null }],
    [parakeetModels(), { available: true, reason: null }],
    [parakeetModels({ available: false, reason: 'No ONNX Runtime found.' }), { available: false, reason: 'No ONNX Runtime found.' }],
    [parakeetModels({ available: false }), { available: false, reason: null }],
  ])('Parakeet list %j is %j', (list, expected) => expect(parakeetAvailability(readParakeetModels(list))).toEqual(expected))

  it('says why Parakeet is missing under the selector, and what each engine does', () => {
    expect(engineLine('Whisper', { available: false, reason: 'R.' })).toBe('R. Whisper still works on every machine.')
    expect(engineLine('Whisper', { available: false, reason: null })).toBe('Whisper uses Vulkan GPU when available. Choose your Whisper model below.')
    expect(engineLine('Parakeet', { available: true, reason: null })).toContain('No Whisper model is loaded while Parakeet is active.')
    for (const engine of ['Whisper', 'Parakeet'] as Engine[]) {
      expect(engineLine(engine, { available: true, reason: null })).not.toMatch(/DirectML|DirectX|Windows/)
    }
  })

  it.each([
    ['Whisper', true, 'GPU enabled (Vulkan)', 'Click for CPU only', 'Uses Vulkan for faster transcription.'],
    ['Whisper', false, 'CPU only', 'Click to enable GPU', 'All transcription runs on CPU.'],
    ['Parakeet', true, 'GPU enabled (CPU fallback on Linux)', 'Click for CPU only', 'no GPU execution provider on Linux'],
    ['Parakeet', false, 'CPU only', 'Click to enable GPU', 'Parakeet runs on CPU.'],
  ] as const)('GPU row for %s, on=%s', (engine, on, label, hint, explanation) => {
    const row = gpuRow(engine, on)
    expect(row.label).toBe(label)
    expect(row.hint).toBe(hint)
    expect(row.explanation).toContain(explanation)
    expect(row.explanation).not.toMatch(/DirectML|DirectX/)
  })

  it.each([
    [{ gpu_enabled: true, backend: 'Vulkan', flash_attn: true }, 'Whisper', 'Backend: Vulkan | Flash Attention: On'],
    [{ gpu_enabled: false, backend: 'CPU', flash_attn: false }, 'Whisper', 'Backend: CPU'],
    [{ gpu_enabled: true, backend: 'Vulkan', flash_attn: true }, 'Parakeet', null],
    // No engine loaded: the backend sends a status without a backend name, or nothing.
    [{ gpu_enabled: false, backend: null, flash_attn: false }, 'Whisper', null],
    [null, 'Whisper', null],
  ] as const)('status %j with %s shows %j', (status, engine, line) => expect(backendLine(status, engine)).toBe(line))
})
