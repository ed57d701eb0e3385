import { describe, expect, it } from 'vitest'
import { hotkeyCaps, spacedHotkey } from '../../main/components/hotkeyText'
import { isHttpsLink } from '../../main/components/externalLinks'
import { diagnosticFace } from '../../main/notices/diagnosticTexts'
import { formatBytes } from '../../main/notices/downloadFormat'
import { languageButtonText, recentLanguageEntries, voiceWord } from '../../main/statusbar/statusBarRules'
import { formatDuration, stripSourceLabel } from '../../main/strip/StatusStrip'
import { ALREADY_CLAIMED_TEXT, EXPIRED_TEXT, makeNonce, pollErrorText } from '../../main/views/linking/linkFlow'
import { resultFigures } from '../../main/views/record/ResultCard'
import { headline } from '../../main/views/record/RecordView'

describe('page rules', () => {
  it.each([
    ['ctrl+shift+space', ['Ctrl', 'Shift', 'Space']],
    ['Super+H', ['Super', 'H']],
    ['Ctrl+Alt+F5', ['Ctrl', 'Alt', 'F5']],
    ['CmdOrCtrl+option+x', ['Ctrl', 'Alt', 'x']],
    ['', []],
  ])('hotkey %j shows the caps %j', (hotkey, caps) => expect(hotkeyCaps(hotkey)).toEqual(caps))

  it('spaces out a hotkey', () => expect(spacedHotkey('Ctrl+Shift+Space')).toBe('Ctrl + Shift + Space'))

  it.each([
    [0, '0:00'],
    [9.9, '0:09'],
    [65, '1:05'],
    [600, '10:00'],
  ])('%s seconds read %s', (s, text) => expect(formatDuration(s)).toBe(text))

  it.each([
    [{ id: 'none', name: 'None' }, 'Clean Up', 'Voice to Text'],
    [{ id: 'openai', name: 'OpenAI' }, 'Clean Up', 'OpenAI · Clean Up'],
  ])('strip source for %j', (provider, mode, text) => expect(stripSourceLabel(provider, { name: mode })).toBe(text))

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '2 KB'],
    [150 * 1024 * 1024, '150 MB'],
    [3.4 * 1024 ** 3, '3 GB'],
  ])('%s bytes read %s', (b, text) => expect(formatBytes(b)).toBe(text))

  it('makes a nonce of 64 lower-case hex characters from two UUIDs, new each time', () => {
    const a = makeNonce()
    expect(a).toMatch(/^[0-9a-f]{64}$/)
    expect(makeNonce()).not.toBe(a)
    expect(a[12]).toBe('4')
    expect(a[44]).toBe('4')
  })

  it.each([
    ['Claim failed: ALREADY_CLAIMED', ALREADY_CLAIMED_TEXT],
    ['nonce Expired', EXPIRED_TEXT],
    ['Network error: refused', 'Network error: refused'],
  ])('poll error %j shows %j', (err, text) => expect(pollErrorText(err)).toBe(text))

  it.each([
    ['https://x.example/a', true],
    ['http://x.example/a', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
  ])('%s may leave the page: %s', (url, ok) => expect(isHttpsLink(url)).toBe(ok))

  it('writes the diagnostic bodies with their fields', () => {
    expect(diagnosticFace({ kind: 'silence', audioSeconds: 2.25 }).body).toContain('Captured 2.3s of audio')
    expect(diagnosticFace({ kind: 'no_input_device', selectedDevice: null }).body).toMatch(/^The system isn't reporting any input devices\. Connect/)
    expect(diagnosticFace({ kind: 'no_input_device', selectedDevice: 'USB Mic' }).body).toContain('(Sayloom was set to "USB Mic")')
    expect(diagnosticFace({ kind: 'elevated_target', targetTitle: '  ' }).body).not.toMatch(/\(\s*\)/)
    expect(diagnosticFace({ kind: 'elevated_target', targetTitle: 'Terminal' }).body).toContain(' (Terminal) — ')
    const closing = (['silence', 'no_words', 'capture_stalled', 'silent_capture', 'recording_too_long', 'gpu_reenabled'] as const).map(
      (kind) => diagnosticFace({ kind, audioSeconds: 1, pressSeconds: 1 } as never).closesBySelf,
    )
    expect(closing.every(Boolean)).toBe(true)
    expect(diagnosticFace({ kind: 'gpu_reenabled' }).soundSettings).toBe(false)
    expect(diagnosticFace({ kind: 'capture_stalled', pressSeconds: 4, audioSeconds: Number.NaN }).body).toContain('only ?s of audio')
  })

  it.each([
    ['idle', true, 'Ready when you are'],
    ['done', true, 'Ready when you are'],
    ['recording', true, 'Listening'],
    ['transcribing', true, 'Transcribing'],
    ['processing', true, 'Polishing'],
    ['recording', false, 'Set up'],
  ] as const)('record headline while %s (model %s) is %s', (status, model, text) => expect(headline(status, model)).toBe(text))

  it('lists the result figures it has', () => {
    const base = { text: 'a b', word_count: 2, duration_ms: 310, audio_duration_s: 1.26, timestamp: 0 }
    expect(resultFigures(base, 'base.en').map((f) => f.text)).toEqual(['2 words', '310ms', '1.3s audio', 'base.en'])
    expect(resultFigures({ ...base, post_processing_ms: 90, model: 'tiny', provider: 'none' }, null).map((f) => f.text)).toEqual([
      '2 words',
      '310ms',
      '+90ms cleanup',
      '1.3s audio',
      'tiny',
    ])
    expect(resultFigures({ ...base, provider: 'openai' }, null).map((f) => f.text).at(-1)).toBe('openai')
  })

  it('reads the status bar words and languages', () => {
    expect(voiceWord(false, 'recording')).toBe('Disabled')
    expect(voiceWord(true, 'idle')).toBe('Ready')
    expect(languageButtonText('auto')).toBe('Auto')
    expect(languageButtonText('de')).toBe('German')
    expect(languageButtonText('xx')).toBe('XX')
    expect(recentLanguageEntries(['auto'])).toEqual([])
    expect(recentLanguageEntries(['fr', 'xx', 'auto', 'en']).map((l) => l.code)).toEqual(['fr', 'en'])
  })
})
