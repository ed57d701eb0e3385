export const SUGGESTIONS = ['Ctrl+Alt+Space', 'Ctrl+Shift+H', 'Alt+Shift+V']
export const PROBE_DELAY_MS = 120

export type ProbeStatus = 'idle' | 'checking' | 'available' | 'taken' | 'invalid'

export const TEXTS = {
  noModifier: 'Hold a modifier (Ctrl, Alt, Shift) and press another key.',
  available: 'Available — looks good.',
  taken: 'Another app on your computer is already using this combination.',
  unreadable: "Couldn't read that combo: ",
  saveRefused: "Couldn't claim that combo — please try another.",
}

// The suggestions without the combination that just failed.
export function suggestionsFor(failed: string): string[] {
  return SUGGESTIONS.filter((s) => s.toLowerCase() !== failed.toLowerCase())
}

// What a probe's answer means for the picker.
export function probeOutcome(answer: { value: unknown } | { error: string }): { status: ProbeStatus; message: string } {
  if ('error' in answer) return { status: 'invalid', message: TEXTS.unreadable + answer.error }
  return answer.value === true ? { status: 'available', message: TEXTS.available } : { status: 'taken', message: TEXTS.taken }
}
