// The Whisper catalogue as the backend lists it, in its order, with a choice of downloaded and
// active models; and the one Parakeet variant.
const CATALOGUE: Array<[string, string, string, string, number, number]> = [
  ['Tiny', 'Tiny Multilingual', 'ggml-tiny.bin', '75 MB', 5, 2],
  ['TinyEn', 'Tiny English', 'ggml-tiny.en.bin', '75 MB', 5, 2],
  ['Base', 'Base Multilingual', 'ggml-base.bin', '142 MB', 4, 3],
  ['BaseEn', 'Base English', 'ggml-base.en.bin', '142 MB', 4, 3],
  ['Small', 'Small Multilingual', 'ggml-small.bin', '466 MB', 3, 4],
  ['SmallEn', 'Small English', 'ggml-small.en.bin', '466 MB', 3, 4],
  ['Medium', 'Medium Multilingual', 'ggml-medium.bin', '1.5 GB', 2, 5],
  ['MediumEn', 'Medium English', 'ggml-medium.en.bin', '1.5 GB', 2, 5],
  ['LargeV2', 'Large v2', 'ggml-large-v2.bin', '3.1 GB', 1, 5],
  ['LargeV3', 'Large v3', 'ggml-large-v3.bin', '3.1 GB', 1, 5],
  ['LargeV3Turbo', 'Large v3 Turbo', 'ggml-large-v3-turbo.bin', '1.6 GB', 2, 5],
]

export const MODEL_TYPES = CATALOGUE.map((c) => c[0])

export function whisperModels(opts: { downloaded?: string[]; active?: string | null } = {}) {
  const downloaded = new Set(opts.downloaded ?? [])
  return CATALOGUE.map(([model_type, display_name, file_name, size_label, speed_rating, accuracy_rating]) => ({
    model_type,
    display_name,
    file_name,
    size_label,
    speed_rating,
    accuracy_rating,
    english_only: model_type.endsWith('En'),
    downloaded: downloaded.has(model_type) || opts.active === model_type,
    active: opts.active === model_type,
    file_size: null,
  }))
}

export const displayName = (modelType: string) => CATALOGUE.find((c) => c[0] === modelType)![1]

export function parakeetModels(opts: { downloaded?: boolean; active?: boolean; available?: boolean; reason?: string | null } = {}) {
  return [
    {
      model_kind: 'TdtV3Int8',
      display_name: 'Parakeet TDT 0.6B v3',
      size_label: '670 MB',
      model_id: 'parakeet-tdt-0.6b-v3',
      downloaded: opts.downloaded ?? false,
      active: opts.active ?? false,
      on_disk_bytes: null,
      availability: { available: opts.available ?? true, reason: opts.reason ?? null },
    },
  ]
}
