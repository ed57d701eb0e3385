import { describe, expect, it } from 'vitest'
import type { Locator } from 'playwright-core'
import { screenshot, type Answer, type MockPage } from './harness'
import { mainPages, openView, RETURNING, THEMES } from './mainApp'
import { displayName, parakeetModels, whisperModels } from './speechModels'

const mainPage = mainPages()

type Models = { active?: string | null; downloaded?: string[] }

// The backend of a returning user with this Whisper catalogue, language and engine.
function backend(opts: { models?: Models; language?: string; engine?: string; parakeet?: Parameters<typeof parakeetModels>[0] } = {}) {
  const answers: Record<string, Answer> = {
    get_available_models: { value: whisperModels(opts.models ?? { active: 'BaseEn' }) },
    get_available_parakeet_models: { value: parakeetModels(opts.parakeet) },
    get_language: { value: opts.language ?? 'en' },
    get_asr_engine: { value: opts.engine ?? 'Whisper' },
    get_use_gpu: { value: true },
    get_parakeet_use_gpu: { value: false },
    get_gpu_status: { value: { gpu_enabled: true, backend: 'Vulkan', flash_attn: true } },
  }
  return answers
}

async function openSpeech(answers: Record<string, Answer>, storage: Record<string, string> = RETURNING): Promise<MockPage> {
  const p = await mainPage(answers, { storage })
  await openView(p, 'settings')
  await p.page.getByTestId('settings-tab-speech').click()
  await p.page.getByTestId('speech-tab').waitFor()
  return p
}

const rows = (group: Locator) => group.locator(':scope > [data-testid^="model-"]')
const rowTypes = async (p: MockPage, group: 'downloaded' | 'available') => {
  const g = p.page.getByTestId(`group-${group}`)
  if ((await g.count()) === 0) return []
  return (await rows(g).evaluateAll((els) => els.map((e) => e.getAttribute('data-testid')))).map((id) => id!.slice('model-'.length))
}
const row = (p: MockPage, type: string) => p.page.getByTestId(`model-${type}`)
const names = (calls: { name: string }[]) => calls.map((c) => c.name)
const modelCalls = async (p: MockPage) =>
  (await p.calls()).filter((c) => /^(download_model|set_whisper_model|delete_model|get_available_models)$/.test(c.name))
// The number of calls of a command so far; a later count shows the command ran again.
const callCount = async (p: MockPage, name: string) => (await p.calls(name)).length

const progress = (model: string, percentage: number, total = 150 * 1024 * 1024) => ({
  model,
  downloaded_bytes: Math.round((total * percentage) / 100),
  total_bytes: total,
  percentage,
})

describe('speech & models: Whisper model list', () => {
  it.each([
    {
      language: 'en',
      active: 'Tiny',
      downloaded: ['BaseEn'],
      shown: { downloaded: ['Tiny', 'BaseEn'], available: ['TinyEn', 'SmallEn', 'MediumEn', 'LargeV2', 'LargeV3', 'LargeV3Turbo'] },
      intro: "Showing English-only models — they're faster",
    },
    {
      language: 'de',
      active: 'BaseEn',
      downloaded: ['Small'],
      shown: { downloaded: ['BaseEn', 'Small'], available: ['Tiny', 'Base', 'Medium', 'LargeV2', 'LargeV3', 'LargeV3Turbo'] },
      intro: 'Showing multilingual models only',
    },
    {
      language: 'auto',
      active: null,
      downloaded: [],
      shown: { downloaded: [], available: ['Tiny', 'Base', 'Small', 'Medium', 'LargeV2', 'LargeV3', 'LargeV3Turbo'] },
      intro: 'Auto-detect needs a multilingual model',
    },
  ])('language $language with $active active shows $shown', async ({ language, active, downloaded, shown, intro }) => {
    const p = await openSpeech(backend({ language, models: { active, downloaded } }))
    await expect.poll(() => rowTypes(p, 'available')).toEqual(shown.available)
    expect(await rowTypes(p, 'downloaded')).toEqual(shown.downloaded)
    // An empty group is not drawn at all.
    expect(await p.page.getByTestId('group-downloaded').count()).toBe(shown.downloaded.length ? 1 : 0)
    if (shown.downloaded.length) expect(await p.page.getByTestId('group-downloaded').textContent()).toContain('Downloaded')
    expect(await p.page.getByTestId('group-available').textContent()).toContain('Available for Download')
    expect(await p.page.getByTestId('model-list-intro').textContent()).toContain(intro)
  })

  it('draws each row with its badges, description, ratings and actions', async () => {
    const p = await openSpeech(backend({ models: { active: 'BaseEn', downloaded: ['TinyEn', 'LargeV3Turbo'] } }))
    const base = row(p, 'BaseEn')
    await base.waitFor()
    expect(await base.getAttribute('data-active')).toBe('true')
    const baseText = await base.textContent()
    for (const part of ['Base English', '142 MB', 'English', 'Recommended for CPU', 'Active', 'Good balance of speed and accuracy for English.']) {
      expect(baseText).toContain(part)
    }
    // The active row has a check mark and neither Use nor delete.
    expect(await base.getByRole('button').count()).toBe(0)
    expect(await base.getByLabel('Active model').count()).toBe(1)
    // Ratings as five dots each, filled up to the rating.
    expect(await base.locator('[data-rating=Speed] .bg-primary').count()).toBe(4)
    expect(await base.locator('[data-rating=Accuracy] .bg-primary').count()).toBe(3)
    expect(await base.locator('[data-rating=Accuracy] .rounded-full').count()).toBe(5)

    const turbo = await row(p, 'LargeV3Turbo').textContent()
    expect(turbo).toContain('99 languages')
    expect(turbo).not.toContain('Recommended')
    expect(turbo).not.toContain('Active')
    expect(await row(p, 'MediumEn').textContent()).toContain('Recommended for GPU')
    expect(await row(p, 'TinyEn').getByRole('button', { name: 'Use' }).count()).toBe(1)
    expect(await row(p, 'TinyEn').getByRole('button', { name: 'Delete model' }).getAttribute('title')).toBe('Delete model')
    expect(await row(p, 'SmallEn').getByRole('button', { name: 'Download Small English' }).textContent()).toBe('466 MB')
  })

  it.each([
    { gpu: false, model: 'LargeV3Turbo', asks: true },
    { gpu: false, model: 'Medium', asks: true },
    { gpu: false, model: 'Tiny', asks: false },
    { gpu: true, model: 'LargeV3Turbo', asks: false },
  ])('with the Whisper GPU flag $gpu, downloading $model asks first: $asks', async ({ gpu, model, asks }) => {
    const p = await openSpeech({ ...backend({ language: 'de', models: { active: 'Base' } }), get_use_gpu: { value: gpu } })
    // The flag as read when the view opened.
    await expect.poll(() => p.page.getByTestId('gpu-row').getAttribute('data-on')).toBe(String(gpu))
    await row(p, model).getByRole('button', { name: `Download ${displayName(model)}` }).click()
    const dialog = p.page.getByTestId('large-model-warning')
    if (!asks) {
      await expect.poll(() => p.calls('download_model')).toMatchObject([{ args: { modelType: model } }])
      expect(await dialog.count()).toBe(0)
      return
    }
    await dialog.waitFor()
    expect(await dialog.textContent()).toBe(
      `Large model without GPU${displayName(model)} (${model === 'Medium' ? '1.5 GB' : '1.6 GB'}) is very slow without GPU acceleration. We recommend Base English for the best CPU experience.CancelDownload Anyway`,
    )
    await dialog.getByRole('button', { name: 'Cancel' }).click()
    await expect.poll(() => dialog.count()).toBe(0)
    expect(await p.calls('download_model')).toEqual([])
    await row(p, model).getByRole('button', { name: `Download ${displayName(model)}` }).click()
    await dialog.getByRole('button', { name: 'Download Anyway' }).click()
    await expect.poll(() => p.calls('download_model')).toMatchObject([{ args: { modelType: model } }])
    expect(await dialog.count()).toBe(0)
  })

  it('downloads, activates and reloads; shows the progress from events; one download at a time', async () => {
    const p = await openSpeech({ ...backend({ language: 'de', models: { active: 'BaseEn' } }), download_model: { deferred: true } })
    const page = p.page
    await row(p, 'Tiny').getByRole('button', { name: 'Download Tiny Multilingual' }).click()
    await row(p, 'Tiny').getByLabel('Downloading').waitFor()
    // Every other download waits for this one.
    for (const other of ['Base', 'Small', 'LargeV3']) {
      expect(await row(p, other).getByRole('button', { name: `Download ${displayName(other)}` }).isDisabled()).toBe(true)
    }
    expect(await page.getByTestId('model-progress-card').count()).toBe(0)

    await p.emit('model-download-progress', progress('Tiny Multilingual', 41.6, 75 * 1024 * 1024))
    const card = page.getByTestId('model-progress-card')
    await expect.poll(() => card.getByTestId('model-progress-percent').textContent()).toBe('42%')
    expect(await card.getByTestId('model-progress-name').textContent()).toBe('Tiny Multilingual')
    expect(await card.getByTestId('model-progress-bytes').textContent()).toBe('31 MB / 75 MB')
    expect(await card.getByTestId('model-progress-bar').evaluate((e) => (e as HTMLElement).style.width)).toBe('41.6%')
    // Each event replaces the one held.
    await p.emit('model-download-progress', progress('Tiny Multilingual', 90, 75 * 1024 * 1024))
    await expect.poll(() => card.getByTestId('model-progress-percent').textContent()).toBe('90%')

    const before = (await modelCalls(p)).findIndex((c) => c.name === 'download_model')
    await p.answer('get_available_models', { value: whisperModels({ active: 'Tiny', downloaded: ['BaseEn'] }) })
    await p.release('download_model', { value: null })
    // Download, then make it the active model, then read the lists again.
    await expect.poll(async () => names((await modelCalls(p)).slice(before))).toEqual(['download_model', 'set_whisper_model', 'get_available_models'])
    expect((await p.calls('set_whisper_model'))[0].args).toEqual({ modelType: 'Tiny' })
    // BaseEn, no longer active, is English-only and hides for German.
    await expect.poll(() => rowTypes(p, 'downloaded')).toEqual(['Tiny'])
    expect(await row(p, 'Tiny').getAttribute('data-active')).toBe('true')

    // The completion event ends the progress and reloads again.
    const reloads = await callCount(p, 'get_available_models')
    await p.emit('model-download-complete', 'Tiny Multilingual')
    await expect.poll(() => card.count()).toBe(0)
    await expect.poll(() => callCount(p, 'get_available_models')).toBeGreaterThan(reloads)
    expect(await row(p, 'Small').getByRole('button', { name: 'Download Small Multilingual' }).isDisabled()).toBe(false)
  })

  it('a model already on disk answers without a completion event and holds no other download', async () => {
    const p = await openSpeech({ ...backend({ language: 'de', models: { active: 'BaseEn' } }), download_model: { deferred: true } })
    await row(p, 'Tiny').getByRole('button', { name: 'Download Tiny Multilingual' }).click()
    await row(p, 'Tiny').getByLabel('Downloading').waitFor()
    await p.answer('get_available_models', { value: whisperModels({ active: 'Tiny', downloaded: ['BaseEn'] }) })
    await p.release('download_model', { value: '/models/ggml-tiny.bin' })
    await expect.poll(() => rowTypes(p, 'downloaded')).toEqual(['Tiny'])
    const small = row(p, 'Small').getByRole('button', { name: 'Download Small Multilingual' })
    await expect.poll(() => small.isEnabled()).toBe(true)
  })

  it('a failed download leaves no spinner and activates nothing', async () => {
    const p = await openSpeech({ ...backend({ language: 'de', models: { active: 'BaseEn' } }), download_model: { deferred: true } })
    await row(p, 'Small').getByRole('button', { name: 'Download Small Multilingual' }).click()
    await p.emit('model-download-progress', progress('Small Multilingual', 10))
    await p.page.getByTestId('model-progress-card').waitFor()
    await p.release('download_model', { error: 'Network error: connection reset' })
    const button = row(p, 'Small').getByRole('button', { name: 'Download Small Multilingual' })
    await expect.poll(() => button.isEnabled()).toBe(true)
    expect(await p.page.getByTestId('model-progress-card').count()).toBe(0)
    expect(await p.calls('set_whisper_model')).toEqual([])
    expect(p.consoleLines.some((l) => l.startsWith('Download failed:') && l.includes('connection reset'))).toBe(true)
  })

  it('"Use" activates a model and holds the other actions until it is done', async () => {
    const p = await openSpeech({
      ...backend({ models: { active: 'BaseEn', downloaded: ['TinyEn', 'SmallEn'] } }),
      set_whisper_model: { deferred: true },
    })
    await row(p, 'TinyEn').getByRole('button', { name: 'Use' }).click()
    await row(p, 'TinyEn').getByLabel('Activating').waitFor()
    expect(await row(p, 'SmallEn').getByRole('button', { name: 'Use' }).isDisabled()).toBe(true)
    expect(await row(p, 'SmallEn').getByRole('button', { name: 'Delete model' }).isDisabled()).toBe(true)
    expect(await p.calls('set_whisper_model')).toMatchObject([{ args: { modelType: 'TinyEn' } }])
    await p.answer('get_available_models', { value: whisperModels({ active: 'TinyEn', downloaded: ['BaseEn', 'SmallEn'] }) })
    const reloads = await callCount(p, 'get_available_models')
    await p.release('set_whisper_model', { value: null })
    await expect.poll(() => row(p, 'TinyEn').getAttribute('data-active')).toBe('true')
    expect(await callCount(p, 'get_available_models')).toBeGreaterThan(reloads)
    expect(await row(p, 'SmallEn').getByRole('button', { name: 'Use' }).isDisabled()).toBe(false)
    // The model that was active can be deleted now; the active one cannot.
    expect(await row(p, 'BaseEn').getByRole('button', { name: 'Delete model' }).count()).toBe(1)
    expect(await row(p, 'TinyEn').getByRole('button', { name: 'Delete model' }).count()).toBe(0)
  })

  it('a failed switch clears the spinner and keeps the active model', async () => {
    const p = await openSpeech({
      ...backend({ models: { active: 'BaseEn', downloaded: ['TinyEn'] } }),
      set_whisper_model: { error: 'Model file is corrupt' },
    })
    await row(p, 'TinyEn').getByRole('button', { name: 'Use' }).click()
    await expect.poll(() => p.consoleLines.some((l) => l.startsWith('Model switch failed:'))).toBe(true)
    await expect.poll(() => row(p, 'TinyEn').getByRole('button', { name: 'Use' }).isEnabled()).toBe(true)
    expect(await row(p, 'BaseEn').getAttribute('data-active')).toBe('true')
  })

  it('deletes a model only after its confirmation', async () => {
    const p = await openSpeech({
      ...backend({ models: { active: 'BaseEn', downloaded: ['SmallEn'] } }),
      delete_model: { deferred: true },
    })
    const dialog = p.page.getByTestId('delete-model-dialog')
    await row(p, 'SmallEn').getByRole('button', { name: 'Delete model' }).click()
    await dialog.waitFor()
    expect(await dialog.textContent()).toBe('Delete Small English?This will free 466 MB of disk space. You can re-download it anytime.CancelDelete')
    await dialog.getByRole('button', { name: 'Cancel' }).click()
    await expect.poll(() => dialog.count()).toBe(0)
    // The backdrop cancels too.
    await row(p, 'SmallEn').getByRole('button', { name: 'Delete model' }).click()
    await p.page.getByTestId('delete-model-dialog-backdrop').click({ position: { x: 5, y: 5 } })
    await expect.poll(() => dialog.count()).toBe(0)
    expect(await p.calls('delete_model')).toEqual([])

    await row(p, 'SmallEn').getByRole('button', { name: 'Delete model' }).click()
    await dialog.getByRole('button', { name: 'Delete' }).click()
    await row(p, 'SmallEn').getByLabel('Deleting').waitFor()
    expect(await p.calls('delete_model')).toEqual([expect.objectContaining({ args: { modelType: 'SmallEn' } })])
    expect(await row(p, 'SmallEn').getByRole('button', { name: 'Use' }).isDisabled()).toBe(true)
    await p.answer('get_available_models', { value: whisperModels({ active: 'BaseEn' }) })
    await p.release('delete_model', { value: null })
    await expect.poll(() => rowTypes(p, 'downloaded')).toEqual(['BaseEn'])
    expect(await rowTypes(p, 'available')).toContain('SmallEn')
  })
})

describe('speech & models: multilingual banner', () => {
  it.each([
    {
      language: 'de',
      list: whisperModels({ active: 'BaseEn' }),
      text: "Your active model (Base English) is English-only and can't transcribe German.Download Base Multilingual (142 MB)or pick another below",
    },
    {
      language: 'auto',
      list: whisperModels({ active: 'TinyEn' }),
      text: "Your active model (Tiny English) is English-only and can't auto-detect languages.Download Tiny Multilingual (75 MB)or pick another below",
    },
    {
      // Without the twin in the list it only points to the list below.
      language: 'de',
      list: whisperModels({ active: 'BaseEn' }).filter((m) => m.model_type !== 'Base'),
      text: 'Your active model (Base English) is English-only. Download a multilingual model below to use German.',
    },
    {
      language: 'auto',
      list: whisperModels({ active: 'LargeV3' }).map((m) => (m.model_type === 'LargeV3' ? { ...m, english_only: true } : m)),
      text: 'Your active model (Large v3) is English-only. Download a multilingual model below to enable auto-detect.',
    },
  ])('language $language: $text', async ({ language, list, text }) => {
    const p = await openSpeech({ ...backend({ language }), get_available_models: { value: list } })
    await expect.poll(() => p.page.getByTestId('multilingual-banner').textContent()).toBe(text)
  })

  it.each([
    { language: 'en', active: 'BaseEn' },
    { language: 'de', active: 'Base' },
  ])('is not shown for language $language with $active active', async ({ language, active }) => {
    const p = await openSpeech(backend({ language, models: { active } }))
    await row(p, active).waitFor()
    expect(await p.page.getByTestId('multilingual-banner').count()).toBe(0)
  })

  it('downloads the twin with its progress; once it is active the banner is gone', async () => {
    const p = await openSpeech({ ...backend({ language: 'de', models: { active: 'BaseEn' } }), download_model: { deferred: true } })
    const banner = p.page.getByTestId('multilingual-banner')
    await banner.getByRole('button', { name: 'Download Base Multilingual (142 MB)' }).click()
    await expect.poll(() => banner.getByTestId('banner-progress').textContent()).toBe('Downloading Base Multilingual (142 MB) — 0%')
    expect(await p.calls('download_model')).toMatchObject([{ args: { modelType: 'Base' } }])
    await p.emit('model-download-progress', progress('Base Multilingual', 57.4))
    await expect.poll(() => banner.getByTestId('banner-progress').textContent()).toContain('— 57%')
    // Another model's progress is not the banner's.
    await p.emit('model-download-progress', progress('Parakeet TDT 0.6B v3', 3))
    await expect.poll(() => p.page.getByTestId('model-progress-percent').textContent()).toBe('3%')
    expect(await banner.getByTestId('banner-progress').textContent()).toContain('— 57%')
    expect(await banner.getByTestId('banner-progress-bar').evaluate((e) => (e as HTMLElement).style.width)).toBe('57.4%')

    await p.answer('get_available_models', { value: whisperModels({ active: 'Base', downloaded: ['BaseEn'] }) })
    await p.release('download_model', { value: null })
    await expect.poll(() => banner.count()).toBe(0)
    expect(await p.calls('set_whisper_model')).toMatchObject([{ args: { modelType: 'Base' } }])
    expect(await row(p, 'Base').getAttribute('data-active')).toBe('true')
  })

  it('shows a failed download with its text and retries', async () => {
    const p = await openSpeech({ ...backend({ language: 'de', models: { active: 'BaseEn' } }), download_model: { error: 'No space left on device' } })
    const banner = p.page.getByTestId('multilingual-banner')
    await banner.getByRole('button', { name: 'Download Base Multilingual (142 MB)' }).click()
    await expect.poll(() => banner.getByTestId('banner-error').textContent()).toBe('Download failed: No space left on device')
    expect(await p.calls('set_whisper_model')).toEqual([])
    expect(p.consoleLines.some((l) => l.startsWith('[MultilingualDownloadBanner] Download failed:'))).toBe(true)
    await p.answer('download_model', { deferred: true })
    await banner.getByRole('button', { name: 'Retry' }).click()
    await expect.poll(() => banner.getAttribute('data-phase')).toBe('downloading')
    expect(await banner.getByTestId('banner-error').count()).toBe(0)
    expect(await callCount(p, 'download_model')).toBe(2)
  })
})

describe('speech & models: engine selector', () => {
  it('switches to a downloaded Parakeet at once and preloads it', async () => {
    const p = await openSpeech(backend({ parakeet: { downloaded: true } }))
    const page = p.page
    await expect.poll(() => page.getByTestId('engine-line').textContent()).toBe(
      'Whisper uses Vulkan GPU when available. Choose your Whisper model below.',
    )
    // The backend holds the new engine once it is set.
    await p.answer('get_asr_engine', { value: 'Parakeet' })
    await p.answer('get_available_parakeet_models', { value: parakeetModels({ downloaded: true, active: true }) })
    await page.getByTestId('engine-select').selectOption('Parakeet')
    await expect.poll(() => p.calls('trigger_parakeet_preload')).toHaveLength(1)
    expect(await p.calls('set_asr_engine')).toMatchObject([{ args: { kind: 'Parakeet' } }])
    const order = names((await p.calls()).filter((c) => c.name === 'set_asr_engine' || c.name === 'trigger_parakeet_preload'))
    expect(order).toEqual(['set_asr_engine', 'trigger_parakeet_preload'])
    expect(await page.getByTestId('parakeet-dialog').count()).toBe(0)

    await expect.poll(() => page.getByTestId('speech-tab').getAttribute('data-engine')).toBe('Parakeet')
    expect(await page.getByTestId('engine-select').inputValue()).toBe('Parakeet')
    // Whisper's language and models leave with it.
    expect(await page.getByTestId('speech-language').count()).toBe(0)
    expect(await page.getByTestId('whisper-model-list').count()).toBe(0)
    expect(await page.getByTestId('engine-line').textContent()).toContain('No Whisper model is loaded while Parakeet is active.')
    const card = page.getByTestId('parakeet-card')
    await card.waitFor()
    expect(await card.textContent()).toContain('~670 MB on disk · int8 quantized · CPU (ONNX Runtime)')
    expect(await card.textContent()).toContain('Active')
    const remove = card.getByRole('button', { name: 'Delete Parakeet model' })
    await expect.poll(() => remove.isDisabled()).toBe(true)
    expect(await remove.getAttribute('title')).toBe('Switch to Whisper before deleting')
    expect(await page.getByTestId('gpu-section').textContent()).toContain('GPU Acceleration (Parakeet)')

    // And back: Whisper switches at once, without a preload of Parakeet.
    await p.answer('get_asr_engine', { value: 'Whisper' })
    await page.getByTestId('engine-select').selectOption('Whisper')
    await page.getByTestId('whisper-model-list').waitFor()
    expect((await p.calls('set_asr_engine')).map((c) => c.args)).toEqual([{ kind: 'Parakeet' }, { kind: 'Whisper' }])
    expect(await p.calls('trigger_parakeet_preload')).toHaveLength(1)
  })

  it('asks before downloading Parakeet, shows the download in the card and the list, then switches', async () => {
    const p = await openSpeech({ ...backend({ language: 'de', models: { active: 'Base' } }), download_parakeet_model: { deferred: true } })
    const page = p.page
    const dialog = page.getByTestId('parakeet-dialog')
    await page.getByTestId('engine-select').selectOption('Parakeet')
    await dialog.waitFor()
    expect(await dialog.textContent()).toBe(
      'Switch to Parakeet? ExperimentalParakeet TDT 0.6B v3 is an experimental second speech engine — accuracy and behaviour may differ from Whisper. It needs a one-time ~670 MB download. After that it runs fully offline like Whisper, and you can switch back any time without re-downloading.CancelDownload & switch',
    )
    expect(await dialog.locator('strong').textContent()).toBe('~670 MB')
    // The selector still shows the engine in use while asking.
    expect(await page.getByTestId('engine-select').inputValue()).toBe('Whisper')
    await page.getByTestId('parakeet-dialog-backdrop').click({ position: { x: 5, y: 5 } })
    await expect.poll(() => dialog.count()).toBe(0)
    expect(await p.calls('download_parakeet_model')).toEqual([])
    expect(await p.calls('set_asr_engine')).toEqual([])

    await page.getByTestId('engine-select').selectOption('Parakeet')
    await dialog.getByRole('button', { name: 'Download & switch' }).click()
    await expect.poll(() => p.calls('download_parakeet_model')).toMatchObject([{ args: { modelKind: 'TdtV3Int8' } }])
    const card = page.getByTestId('parakeet-card')
    await expect.poll(() => card.getByTestId('parakeet-card-progress').textContent()).toBe('Starting…')
    expect(await page.getByTestId('parakeet-progress-bar').count()).toBe(0)

    await p.emit('model-download-progress', progress('Parakeet TDT 0.6B v3', 24.6, 670 * 1024 * 1024))
    await expect.poll(() => card.getByTestId('parakeet-card-progress').textContent()).toBe('25%')
    expect(await page.getByTestId('parakeet-progress-bar').evaluate((e) => (e as HTMLElement).style.width)).toBe('24.6%')
    // The Whisper list shows every download, this one too.
    expect(await page.getByTestId('model-progress-name').textContent()).toBe('Parakeet TDT 0.6B v3')
    expect(await page.getByTestId('model-progress-percent').textContent()).toBe('25%')
    expect(await page.getByTestId('model-progress-bytes').textContent()).toBe('165 MB / 670 MB')
    // A Whisper model's progress is not the card's.
    await p.emit('model-download-progress', progress('Small Multilingual', 80))
    await expect.poll(() => page.getByTestId('model-progress-percent').textContent()).toBe('80%')
    expect(await card.getByTestId('parakeet-card-progress').textContent()).toBe('25%')
    expect(await p.calls('set_asr_engine')).toEqual([])

    await p.answer('get_asr_engine', { value: 'Parakeet' })
    await p.answer('get_available_parakeet_models', { value: parakeetModels({ downloaded: true, active: true }) })
    await p.release('download_parakeet_model', { value: null })
    await expect.poll(() => p.calls('trigger_parakeet_preload')).toHaveLength(1)
    expect(await p.calls('set_asr_engine')).toMatchObject([{ args: { kind: 'Parakeet' } }])
    await expect.poll(() => page.getByTestId('speech-tab').getAttribute('data-engine')).toBe('Parakeet')
    await p.emit('model-download-complete', 'Parakeet TDT 0.6B v3')
    await expect.poll(() => card.getByTestId('parakeet-card-progress').count()).toBe(0)
    expect(await card.getByLabel('Downloaded').count()).toBe(1)
  })

  it.each([
    {
      failing: 'download_parakeet_model',
      error: 'Network error: timed out',
      shown: 'Download failed: Network error: timed out',
      log: '[EngineSelector] download failed',
    },
    { failing: 'set_asr_engine', error: 'Settings file is read-only', shown: 'Settings file is read-only', log: '[EngineSelector] setAsrEngine failed' },
  ])('a failing $failing shows "$shown" under the selector and keeps Whisper', async ({ failing, error, shown, log }) => {
    const p = await openSpeech({ ...backend(), [failing]: { error } })
    await p.page.getByTestId('engine-select').selectOption('Parakeet')
    await p.page.getByTestId('parakeet-dialog').getByRole('button', { name: 'Download & switch' }).click()
    await expect.poll(() => p.page.getByTestId('engine-error').textContent()).toBe(shown)
    expect(p.consoleLines.some((l) => l.startsWith(log))).toBe(true)
    expect(await p.calls('trigger_parakeet_preload')).toEqual([])
    expect(await p.page.getByTestId('engine-select').inputValue()).toBe('Whisper')
    expect(await p.page.getByTestId('speech-tab').getAttribute('data-engine')).toBe('Whisper')
    // No spinner stays behind.
    expect(await p.page.getByTestId('parakeet-card').count()).toBe(0)
    // The next choice clears the error.
    await p.page.getByTestId('engine-select').selectOption('Parakeet')
    await expect.poll(() => p.page.getByTestId('engine-error').count()).toBe(0)
  })

  it('deletes a downloaded Parakeet model from under Whisper', async () => {
    const p = await openSpeech({ ...backend({ parakeet: { downloaded: true } }), delete_parakeet_model: { deferred: true } })
    const card = p.page.getByTestId('parakeet-card')
    const remove = card.getByRole('button', { name: 'Delete Parakeet model' })
    await expect.poll(() => remove.isEnabled()).toBe(true)
    expect(await remove.getAttribute('title')).toBe('Delete Parakeet model')
    expect(await card.textContent()).not.toContain('Active')
    await remove.click()
    await expect.poll(() => remove.isDisabled()).toBe(true)
    expect(await p.calls('delete_parakeet_model')).toMatchObject([{ args: { modelKind: 'TdtV3Int8' } }])
    const reads = await callCount(p, 'get_available_parakeet_models')
    await p.answer('get_available_parakeet_models', { value: parakeetModels({ downloaded: false }) })
    await p.release('delete_parakeet_model', { value: null })
    // Read again: the files are gone, and so is the card.
    await expect.poll(() => card.count()).toBe(0)
    expect(await callCount(p, 'get_available_parakeet_models')).toBeGreaterThan(reads)
  })

  it('shows a failed Parakeet delete under the selector', async () => {
    const p = await openSpeech({
      ...backend({ parakeet: { downloaded: true } }),
      delete_parakeet_model: { error: 'Cannot delete the active Parakeet model. Switch engine first.' },
    })
    await p.page.getByTestId('parakeet-card').getByRole('button', { name: 'Delete Parakeet model' }).click()
    await expect.poll(() => p.page.getByTestId('engine-error').textContent()).toBe('Cannot delete the active Parakeet model. Switch engine first.')
    expect(p.consoleLines.some((l) => l.startsWith('[EngineSelector] delete failed'))).toBe(true)
    expect(await p.page.getByTestId('parakeet-card').getByRole('button', { name: 'Delete Parakeet model' }).isEnabled()).toBe(true)
  })

  it('offers an unavailable Parakeet disabled, with the backend reason', async () => {
    const reason = 'ONNX Runtime could not be loaded.'
    const p = await openSpeech(backend({ parakeet: { available: false, reason } }))
    const option = p.page.getByTestId('engine-select').locator('option[value=Parakeet]')
    await expect.poll(() => option.textContent()).toBe('Parakeet TDT 0.6B v3 — not available')
    expect(await option.isDisabled()).toBe(true)
    expect(await p.page.getByTestId('engine-select').locator('option[value=Whisper]').textContent()).toBe('Whisper (default — GPU-accelerated)')
    expect(await p.page.getByTestId('engine-line').textContent()).toBe(`${reason} Whisper still works on every machine.`)
  })

  it('offers an available Parakeet under its own name', async () => {
    const p = await openSpeech(backend())
    const option = p.page.getByTestId('engine-select').locator('option[value=Parakeet]')
    await expect.poll(() => option.textContent()).toBe('Parakeet TDT 0.6B v3 (experimental — 25 langs)')
    expect(await option.isDisabled()).toBe(false)
  })
})

describe('speech & models: speech language', () => {
  it.each([
    { filter: 'det', auto: true, codes: [] as string[], noMatch: null },
    { filter: 'zz', auto: false, codes: [], noMatch: 'No languages match "zz"' },
    { filter: 'Deu', auto: false, codes: ['de'], noMatch: null },
    // Labels match anywhere: Afrikaans holds "fr".
    { filter: 'fr', auto: false, codes: ['af', 'fr'], noMatch: null },
  ])('the filter "$filter" lists auto-detect: $auto and $codes', async ({ filter, auto, codes, noMatch }) => {
    const p = await openSpeech(backend())
    const field = p.page.getByTestId('language-field')
    await expect.poll(() => field.inputValue()).toBe('English')
    await field.click()
    expect(await field.inputValue()).toBe('')
    expect(await field.getAttribute('placeholder')).toBe('Type to filter 99 languages…')
    await field.pressSequentially(filter)
    const list = p.page.getByTestId('language-list')
    await expect.poll(() => list.getByTestId('language-option-auto').count()).toBe(auto ? 1 : 0)
    const listed = await list.locator('[data-testid^=language-option-]:not([data-testid=language-option-auto])').evaluateAll((els) =>
      els.map((e) => e.getAttribute('data-testid')!.slice('language-option-'.length)),
    )
    expect(listed).toEqual(codes)
    expect(await list.getByTestId('language-no-match').count()).toBe(noMatch ? 1 : 0)
    if (noMatch) expect(await list.getByTestId('language-no-match').textContent()).toBe(noMatch)
    if (auto) expect(await list.getByTestId('language-option-auto').textContent()).toContain('Beta')
  })

  it('picks a language through the frame, and closes on Escape and on a press outside', async () => {
    const p = await openSpeech(backend())
    const page = p.page
    const field = page.getByTestId('language-field')
    const list = page.getByTestId('language-list')
    await field.click()
    await list.waitFor()
    // The current language is marked; native names show beside the others.
    expect(await list.getByTestId('language-option-en').getAttribute('aria-selected')).toBe('true')
    expect(await list.getByTestId('language-option-de').textContent()).toBe('GermanDeutsch')
    await field.pressSequentially('xyz')
    await field.press('Escape')
    await expect.poll(() => list.count()).toBe(0)
    expect(await field.inputValue()).toBe('English')
    await field.click()
    await field.pressSequentially('ger')
    await page.getByTestId('gpu-section').click()
    await expect.poll(() => list.count()).toBe(0)
    expect(await field.inputValue()).toBe('English')
    // Picking the language in use changes nothing.
    await field.click()
    await list.getByTestId('language-option-en').click()
    await expect.poll(() => list.count()).toBe(0)
    expect(await p.calls('set_language')).toEqual([])

    await p.answer('get_language', { value: 'de' })
    await field.click()
    await field.pressSequentially('ger')
    await list.getByTestId('language-option-de').click()
    await expect.poll(() => p.calls('set_language')).toMatchObject([{ args: { language: 'de' } }])
    await expect.poll(() => field.inputValue()).toBe('German')
    expect(await list.count()).toBe(0)
    // German needs a multilingual model: the list and the hint change with it.
    await expect.poll(() => page.getByTestId('language-hint').textContent()).toContain('Whisper will transcribe in your chosen language.')
    await expect.poll(() => rowTypes(p, 'available')).toEqual(['Tiny', 'Base', 'Small', 'Medium', 'LargeV2', 'LargeV3', 'LargeV3Turbo'])
    expect(await page.getByTestId('multilingual-banner').count()).toBe(1)
  })

  it.each([
    { language: 'en', label: 'English', hint: 'Whisper will transcribe English. English-only models (smaller and faster) are available below.' },
    { language: 'auto', label: 'Auto-detect', hint: 'Whisper will detect the language from the first ~30 seconds of each recording.' },
    { language: 'qq', label: 'qq', hint: 'Whisper will transcribe in your chosen language.' },
  ])('language $language reads "$label"', async ({ language, label, hint }) => {
    const p = await openSpeech(backend({ language, models: { active: 'Base' } }))
    await expect.poll(() => p.page.getByTestId('language-field').inputValue()).toBe(label)
    expect(await p.page.getByTestId('language-hint').textContent()).toContain(hint)
  })
})

describe('speech & models: GPU acceleration', () => {
  it.each([
    { engine: 'Whisper', command: 'set_use_gpu', initial: true, fails: false },
    { engine: 'Whisper', command: 'set_use_gpu', initial: true, fails: true },
    { engine: 'Parakeet', command: 'set_parakeet_use_gpu', initial: false, fails: false },
    { engine: 'Parakeet', command: 'set_parakeet_use_gpu', initial: false, fails: true },
  ])('$engine: the row flips at once; a failure ($fails) puts it back', async ({ engine, command, initial, fails }) => {
    const p = await openSpeech({
      ...backend({ engine, parakeet: { downloaded: true, active: engine === 'Parakeet' } }),
      [command]: { deferred: true },
    })
    const page = p.page
    const gpuRow = page.getByTestId('gpu-row')
    await expect.poll(() => page.getByTestId('gpu-section').textContent()).toContain(`GPU Acceleration (${engine})`)
    // The backend line belongs to Whisper's loaded engine.
    await expect.poll(() => page.getByTestId('gpu-backend').count()).toBe(engine === 'Whisper' ? 1 : 0)
    if (engine === 'Whisper') expect(await page.getByTestId('gpu-backend').textContent()).toBe('Backend: Vulkan | Flash Attention: On')
    expect(await gpuRow.getAttribute('data-on')).toBe(String(initial))

    await gpuRow.click()
    await expect.poll(() => gpuRow.getAttribute('data-on')).toBe(String(!initial))
    expect(await p.calls(command)).toMatchObject([{ args: { enabled: !initial } }])
    await p.release(command, fails ? { error: 'Settings file is read-only' } : { value: null })
    if (fails) {
      await expect.poll(() => gpuRow.getAttribute('data-on')).toBe(String(initial))
      expect(await page.getByTestId('gpu-error').textContent()).toBe("Couldn't change GPU acceleration: Settings file is read-only")
      expect(p.consoleLines.some((l) => l.startsWith(`Failed to set ${engine} GPU:`))).toBe(true)
      if (engine === 'Whisper') expect(await page.getByTestId('gpu-backend').count()).toBe(1)
    } else {
      // After a Whisper change the loaded engine is gone, and with it its backend line.
      await expect.poll(() => page.getByTestId('gpu-backend').count()).toBe(0)
      expect(await gpuRow.getAttribute('data-on')).toBe(String(!initial))
      expect(await page.getByTestId('gpu-error').count()).toBe(0)
    }
  })

  it.each([
    { engine: 'Whisper', on: true, label: 'GPU enabled (Vulkan)', hint: 'Click for CPU only' },
    { engine: 'Whisper', on: false, label: 'CPU only', hint: 'Click to enable GPU' },
    { engine: 'Parakeet', on: true, label: 'GPU enabled (CPU fallback on Linux)', hint: 'Click for CPU only' },
  ])('$engine with GPU $on reads "$label"', async ({ engine, on, label, hint }) => {
    const p = await openSpeech({
      ...backend({ engine, parakeet: { downloaded: true, active: engine === 'Parakeet' } }),
      get_use_gpu: { value: engine === 'Whisper' ? on : true },
      get_parakeet_use_gpu: { value: engine === 'Parakeet' ? on : false },
    })
    await expect.poll(() => p.page.getByTestId('gpu-label').textContent()).toBe(label)
    expect(await p.page.getByTestId('gpu-row').textContent()).toContain(hint)
  })

  it('shows no backend line while no Whisper engine is loaded', async () => {
    const p = await openSpeech({ ...backend(), get_gpu_status: { value: null } })
    await p.page.getByTestId('gpu-row').waitFor()
    await expect.poll(() => p.calls('get_gpu_status')).toHaveLength(1)
    expect(await p.page.getByTestId('gpu-backend').count()).toBe(0)
  })
})

// Waits until the view has faded in, so the picture shows the page as a user sees it.
async function settled(p: MockPage) {
  await p.page.waitForFunction(() => {
    let e: HTMLElement | null = document.querySelector('[data-testid=view-settings]')
    for (; e; e = e.parentElement) if (getComputedStyle(e).opacity !== '1' || getComputedStyle(e).transform !== 'none') return false
    return true
  })
}

describe('speech & models: screenshots', () => {
  it.each(THEMES.flatMap((theme) => (['whisper', 'parakeet'] as const).map((engine) => ({ theme, engine }))))(
    'draws the tab for $engine ($theme)',
    async ({ theme, engine }) => {
      const whisper = engine === 'whisper'
      const p = await openSpeech(
        {
          ...backend({
            engine: whisper ? 'Whisper' : 'Parakeet',
            language: whisper ? 'de' : 'en',
            models: { active: 'BaseEn', downloaded: ['Small'] },
            parakeet: { downloaded: !whisper, active: !whisper },
          }),
          get_use_gpu: { value: false },
        },
        { ...RETURNING, 'sayloom-theme': theme },
      )
      await p.page.getByTestId(whisper ? 'multilingual-banner' : 'parakeet-card').waitFor()
      if (whisper) {
        await p.emit('model-download-progress', progress('Medium Multilingual', 37, 1.5 * 1024 ** 3))
        await p.page.getByTestId('model-progress-card').waitFor()
      }
      await settled(p)
      await screenshot(p.page, `settings-speech-${engine}-${theme}`)
      if (whisper) {
        await p.page.getByTestId('group-downloaded').scrollIntoViewIfNeeded()
        await screenshot(p.page, `settings-speech-models-${theme}`)
        await p.page.getByTestId('language-field').click()
        await p.page.getByTestId('language-field').pressSequentially('sw')
        await p.page.getByTestId('language-option-sv').waitFor()
        await screenshot(p.page, `settings-speech-language-${theme}`)
        await p.page.keyboard.press('Escape')
        await row(p, 'LargeV3Turbo').scrollIntoViewIfNeeded()
        await row(p, 'LargeV3Turbo').getByRole('button', { name: 'Download Large v3 Turbo' }).click()
        await p.page.getByTestId('large-model-warning').waitFor()
        await p.page.waitForFunction(() => getComputedStyle(document.querySelector('[data-testid=large-model-warning]')!).opacity === '1')
        await screenshot(p.page, `settings-speech-large-model-${theme}`)
      } else {
        await p.page.getByTestId('gpu-row').waitFor()
      }
    },
  )
})
