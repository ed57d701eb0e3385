// Short sine cues, scheduled on one audio context that is created on first use.

export type Cue = 'start' | 'stop' | 'complete'

const TONES: Record<Cue, Array<[freq: number, offset: number, duration: number, peak: number]>> = {
  start: [
    [660, 0, 0.06, 0.08],
    [880, 0.06, 0.06, 0.08],
  ],
  stop: [
    [880, 0, 0.06, 0.08],
    [660, 0.06, 0.06, 0.08],
  ],
  complete: [[880, 0, 0.09, 0.06]],
}

let context: AudioContext | null = null

async function scheduledContext(): Promise<AudioContext> {
  if (!context) context = new AudioContext()
  if (context.state === 'suspended') await context.resume()
  return context
}

export function playCue(cue: Cue): void {
  scheduledContext()
    .then((ctx) => {
      const t0 = ctx.currentTime + 0.01
      for (const [freq, offset, duration, peak] of TONES[cue]) {
        const s = t0 + offset
        const osc = ctx.createOscillator()
        const gain = ctx.createGain()
        osc.type = 'sine'
        osc.frequency.value = freq
        gain.gain.setValueAtTime(0, s)
        gain.gain.linearRampToValueAtTime(peak, s + 0.008)
        gain.gain.exponentialRampToValueAtTime(0.0005, s + duration)
        osc.connect(gain).connect(ctx.destination)
        osc.start(s)
        osc.stop(s + duration + 0.02)
      }
    })
    .catch(() => {})
}
