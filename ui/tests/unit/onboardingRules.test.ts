import { describe, expect, it } from 'vitest'
import {
  DOT_STEPS,
  LANGUAGE_CHOICES,
  barTone,
  deviceChooser,
  diagnose,
  diagnosisCard,
  downloadPercent,
  downloadedOfTotal,
  formatBytes,
  formatTimeLeft,
  isEnglishSystem,
  languageSetting,
  levelDrive,
  micForward,
  micTestOutcome,
  modelForLanguage,
  modelName,
  modelStatusLine,
  nextStep,
  preloadOutcome,
  previousStep,
  stepEnteredTelemetry,
  systemLanguageOf,
  summaryStatus,
  trackProgress,
  type Preparation,
  type Step,
  type TestResult,
} from '../../main/views/onboarding/onboardingRules'

const prep = (p: Partial<Preparation>): Preparation => ({ download: 'idle', downloadError: null, engine: 'idle', engineError: null, ...p })

describe('step navigation', () => {
  it('walks forwards and back, skipping the language step only on an English system', () => {
    const walk = (english: boolean) => {
      const seen: Step[] = [1]
      for (let s: Step = 1; s !== 8; ) seen.push((s = nextStep(s, english)))
      return seen
    }
    expect(walk(true)).toEqual([1, 3, 4, 5, 6, 7, 8])
    expect(walk(false)).toEqual([1, 2, 3, 4, 5, 6, 7, 8])
    expect(nextStep(8, false)).toBe(8)
    const back = (english: boolean) => {
      const seen: Step[] = [8]
      for (let s: Step = 8; s !== 1; ) seen.push((s = previousStep(s, english)))
      return seen
    }
    expect(back(true)).toEqual([8, 7, 6, 5, 4, 3, 1])
    expect(back(false)).toEqual([8, 7, 6, 5, 4, 3, 2, 1])
    expect(previousStep(1, false)).toBe(1)
    expect(DOT_STEPS).not.toContain(2)
  })

  it.each([
    [2, 'de-DE', ['onboarding_step_choose_language', 'locale=de-de']],
    [2, null, ['onboarding_step_choose_language', 'locale=unknown']],
    [3, 'de-DE', ['onboarding_step_download', null]],
    [4, null, ['onboarding_step_mic_test', null]],
    [5, null, ['onboarding_step_set_hotkey', null]],
    [6, null, ['onboarding_step_how_it_works', null]],
    [7, null, ['onboarding_step_try_it', null]],
    [8, null, ['onboarding_step_summary', null]],
  ] as const)('entering step %i with system language %s sends %j', (step, lang, expected) => {
    expect(stepEnteredTelemetry(step, lang)).toEqual(expected)
  })

  it.each([
    ['en-US', true],
    ['EN', true],
    ['en', true],
    [null, true],
    ['de-DE', false],
    ['fr', false],
    ['zh-CN', false],
  ])('system language %s counts as English: %s', (lang, english) => {
    expect(isEnglishSystem(lang)).toBe(english)
  })

  it.each([
    ['de-DE', 'de-DE'],
    ['en-GB', 'en-GB'],
    ['ca-ES', 'ca-ES'],
    ['C', null],
    ['c', null],
    ['POSIX', null],
    ['C.UTF-8', null],
    ['', null],
    [undefined, null],
  ])('the webview reporting %j gives the system language %j', (reported, language) => {
    expect(systemLanguageOf(reported)).toBe(language)
  })
})

describe('languages', () => {
  it('keeps the table in order with English first and the multilingual entry last', () => {
    expect(LANGUAGE_CHOICES.map((c) => c.code)).toEqual(['en', 'es', 'fr', 'de', 'pt', 'it', 'nl', 'ja', 'zh', 'hi', null])
    expect(LANGUAGE_CHOICES.at(-1)?.sentence).toBeNull()
    expect(LANGUAGE_CHOICES.slice(0, -1).every((c) => typeof c.sentence === 'string' && c.sentence.length > 10)).toBe(true)
  })

  it.each([
    ['en', 'BaseEn', 'en', 'en'],
    ['de', 'Base', 'de', 'de'],
    ['ja', 'Base', 'ja', 'ja'],
    [null, 'Base', 'en', 'other'],
  ])('%s picks model %s, sets language %s and reports %s', (code, model, language, detail) => {
    const choice = LANGUAGE_CHOICES.find((c) => c.code === code)!
    expect(modelForLanguage(choice)).toBe(model)
    expect(languageSetting(choice)).toEqual({ language, detail })
  })
})

describe('download figures', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [148_897_792, '142 MB'],
    [3 * 1024 ** 3, '3 GB'],
    [5 * 1024 ** 4, '5120 GB'],
  ])('%d bytes read %s', (bytes, text) => expect(formatBytes(bytes)).toBe(text))

  it.each([
    [null, ''],
    [0, ''],
    [-3, ''],
    [Number.NaN, ''],
    [Infinity, ''],
    [0.2, '1s'],
    [1, '1s'],
    [45.7, '45s'],
    [59.9, '59s'],
    [60, '1m'],
    [125, '2m 5s'],
    [180, '3m'],
    [3599, '59m 59s'],
    [3600, '1h 0m'],
    [3725, '1h 2m'],
  ])('time left %s reads %j', (seconds, text) => expect(formatTimeLeft(seconds)).toBe(text))

  it('measures the rate from the first payload after a start, once more than a second has passed', () => {
    const total = 1000
    let r = trackProgress(null, { downloaded_bytes: 100, total_bytes: total }, 10_000)
    expect(r).toEqual({ mark: { bytes: 100, at: 10_000 } })
    // Exactly one second later: too early.
    r = trackProgress(r.mark, { downloaded_bytes: 200, total_bytes: total }, 11_000)
    expect(r.timeLeft).toBeUndefined()
    // 300 bytes in 1.5 s = 200 B/s; 600 missing → 3 s.
    r = trackProgress(r.mark, { downloaded_bytes: 400, total_bytes: total }, 11_500)
    expect(r.timeLeft).toBeCloseTo(3)
    expect(r.mark).toEqual({ bytes: 100, at: 10_000 })
    // No new bytes since the mark: unchanged.
    expect(trackProgress({ bytes: 400, at: 0 }, { downloaded_bytes: 400, total_bytes: total }, 5000).timeLeft).toBeUndefined()
    // More than the total: never negative.
    expect(trackProgress({ bytes: 0, at: 0 }, { downloaded_bytes: 1200, total_bytes: total }, 2000).timeLeft).toBe(0)
  })

  it('reads sizes and the bar from the payload, the model size before the first one', () => {
    expect(downloadedOfTotal(null, '466 MB')).toBe('0 B / 466 MB')
    expect(downloadedOfTotal(null, null)).toBe('0 B / 142 MB')
    expect(downloadedOfTotal({ downloaded_bytes: 2 * 1024 ** 2, total_bytes: 142 * 1024 ** 2 }, '466 MB')).toBe('2 MB / 142 MB')
    expect(downloadPercent('downloading', null)).toBe(0)
    expect(downloadPercent('downloading', { downloaded_bytes: 333, total_bytes: 1000 })).toBe(33)
    expect(downloadPercent('downloading', { downloaded_bytes: 1500, total_bytes: 1000 })).toBe(100)
    expect(downloadPercent('downloading', { downloaded_bytes: 5, total_bytes: 0 })).toBe(0)
    expect(downloadPercent('complete', null)).toBe(100)
  })
})

describe('model preparation status', () => {
  it.each([
    [{ downloadError: 'boom', download: 'error' }, 'Download failed', 'error'],
    [{ download: 'downloading' }, 'Downloading…', 'downloading'],
    [{ download: 'complete', engine: 'preloading' }, 'Loading speech engine…', 'idle'],
    [{ download: 'complete', engine: 'ready' }, 'Ready!', 'ready'],
    [{ download: 'complete', engine: 'error', engineError: 'no gpu' }, 'Engine failed to load', 'error'],
    [{ download: 'complete', engine: 'idle' }, 'Ready!', 'ready'],
    [{ download: 'idle' }, 'Preparing…', 'idle'],
    // A download error wins over a running download.
    [{ download: 'downloading', downloadError: 'boom' }, 'Download failed', 'error'],
  ] as const)('%j reads %s with a %s bar', (state, line, tone) => {
    expect(modelStatusLine(prep(state))).toBe(line)
    expect(barTone(prep(state))).toBe(tone)
  })

  it('orders the summary box: downloading, download error, preloading, engine error, ready, preparing, none', () => {
    const progress = { percentage: 41.6, downloaded_bytes: 41 * 1024 ** 2, total_bytes: 100 * 1024 ** 2 }
    expect(summaryStatus(prep({ download: 'downloading' }), progress, 125, null)).toEqual({
      kind: 'downloading',
      percent: 42,
      timeLeft: '2m 5s',
      sizes: '41 MB / 100 MB',
    })
    // One second or less left: no time shown.
    expect(summaryStatus(prep({ download: 'downloading' }), progress, 1, null)).toMatchObject({ timeLeft: '' })
    expect(summaryStatus(prep({ download: 'error', downloadError: 'refused' }), null, null, null)).toEqual({ kind: 'download-error', text: 'refused' })
    expect(summaryStatus(prep({ download: 'complete', engine: 'preloading' }), null, null, null)).toEqual({ kind: 'preloading' })
    expect(summaryStatus(prep({ download: 'complete', engine: 'error', engineError: 'bad file' }), null, null, null)).toEqual({
      kind: 'engine-error',
      text: 'bad file',
    })
    expect(summaryStatus(prep({ download: 'complete', engine: 'ready' }), null, null, null)).toEqual({ kind: 'ready' })
    expect(summaryStatus(prep({ download: 'complete', engine: 'idle' }), null, null, null)).toEqual({ kind: 'preparing' })
    expect(summaryStatus(prep({}), null, null, null)).toBeNull()
  })

  it.each([
    [{ success: true }, 'ready', null],
    [{ success: false, skipped: true }, 'idle', null],
    [{ success: false, error: 'model file is corrupt' }, 'error', 'model file is corrupt'],
    [{ success: false, error: '' }, 'error', 'Unknown error loading speech engine'],
    [null, 'error', 'Unknown error loading speech engine'],
  ])('a preload ending with %j leaves the engine %s', (payload, engine, error) => {
    expect(preloadOutcome(payload)).toEqual({ engine, error })
  })

  it('names the model by its display name, else its identifier', () => {
    const models = [{ model_type: 'BaseEn', display_name: 'Base (English)' }, { model_type: 'Base', display_name: '' }]
    expect(modelName(models, 'BaseEn')).toBe('Base (English)')
    expect(modelName(models, 'Base')).toBe('Base')
    expect(modelName(models, 'Small')).toBe('Small')
    expect(modelName(models, null)).toBe('None selected')
  })
})

describe('microphone test', () => {
  it.each<[TestResult, string]>([
    [{ text: ' Hello there ', audio_captured: true, rms: 0.002, audio_seconds: 2 }, 'got_text'],
    [{ text: '   ', audio_captured: false, rms: 0, audio_seconds: 0 }, 'no_audio'],
    [{ text: '', audio_captured: true, rms: 0.004, audio_seconds: 3.25 }, 'silence'],
    [{ text: '', audio_captured: true, rms: 0.005, audio_seconds: 3.25 }, 'no_words'],
    [{ text: '', audio_captured: true, rms: 0.08, audio_seconds: 1 }, 'no_words'],
    [{}, 'no_audio'],
  ])('%j is %s', (result, outcome) => {
    expect(micTestOutcome(result)).toBe(outcome)
    expect(diagnose(result)).toBe(outcome === 'got_text' ? null : outcome)
  })

  it('picks the forward button from the state and the diagnosis', () => {
    const silent = { text: '', audio_captured: true, rms: 0.004 }
    expect(micForward('idle', null)).toEqual({ label: 'Skip test', action: 'skip-dialog', disabled: false })
    expect(micForward('error', null)).toEqual({ label: 'Skip test', action: 'skip-dialog', disabled: false })
    expect(micForward('recording', null)).toMatchObject({ label: 'Skip test', disabled: true })
    expect(micForward('transcribing', null)).toMatchObject({ disabled: true })
    expect(micForward('result', silent)).toEqual({ label: 'Continue anyway', action: 'failure-dialog', disabled: false })
    expect(micForward('result', { audio_captured: false })).toMatchObject({ label: 'Continue anyway', action: 'failure-dialog' })
    expect(micForward('result', { text: '', audio_captured: true, rms: 0.3 })).toEqual({ label: 'Next', action: 'next', disabled: false })
    expect(micForward('result', { text: 'hi', audio_captured: true, rms: 0.001 })).toMatchObject({ label: 'Next', action: 'next' })
  })

  it('words the diagnosis cards with the seconds to one decimal, leaving them out of a zero-length silence', () => {
    expect(diagnosisCard('silence', 3.25).body).toMatch(/^We captured 3\.3s of audio, but barely any sound\./)
    expect(diagnosisCard('silence', 0).body).toMatch(/^We captured audio, but barely any sound\./)
    expect(diagnosisCard('no_words', 2).body).toContain('The volume looked fine (2.0s of audio)')
    expect(diagnosisCard('no_audio', 0).title).toBe('No audio captured')
  })

  it('lists the default device first, then the others, and names a missing choice', () => {
    const devices = [
      { name: 'USB Headset', is_default: false },
      { name: 'Built-in Audio', is_default: true },
      { name: 'Webcam', is_default: false },
    ]
    expect(deviceChooser(devices, null)).toEqual({
      entries: [
        { value: '', label: 'Default — Built-in Audio' },
        { value: 'USB Headset', label: 'USB Headset' },
        { value: 'Webcam', label: 'Webcam' },
      ],
      tooltip: 'Default — Built-in Audio',
      value: '',
    })
    expect(deviceChooser(devices, 'Webcam').tooltip).toBe('Webcam')
    const gone = deviceChooser(devices, 'Old Mic')
    expect(gone.tooltip).toBe('Old Mic (not detected)')
    expect(gone.entries.at(-1)).toEqual({ value: 'Old Mic', label: 'Old Mic (not detected)' })
    const noDefault = deviceChooser([{ name: 'A', is_default: false }], null)
    expect(noDefault.entries[0].label).toBe('Default microphone')
    expect(noDefault.tooltip).toBe('Default microphone')
    expect(noDefault.entries.map((e) => e.value)).toEqual(['', 'A'])
  })

  it.each([
    [0, 0],
    [-1, 0],
    [0.01, Math.sqrt(0.12)],
    [1 / 12, 1],
    [0.5, 1],
  ])('level %d drives the waveform at %d', (level, drive) => expect(levelDrive(level)).toBeCloseTo(drive))
})
