#!/usr/bin/env python3
"""Reference log-mel features in numpy, written from the formula alone, to check ours against.

usage:
  mel_reference.py --wav IN.wav --samples-out S.f32 --features-out F.f32
      reads a 16-bit PCM WAV (first channel), writes its samples and their features as raw float32
  mel_reference.py --samples-in S.f32 --features-out F.f32 [--repeat N]
      features of raw float32 samples; prints "seconds: X" (best of N runs, feature work only)

Features: [frames, 128] row-major. Settings: 16 kHz, pre-emphasis 0.97, n_fft 512, hop 160,
window 400 (symmetric Hann at the start of each n_fft buffer), zero-padded centred frames,
Slaney mel scale with area normalisation, ln(x + 2^-24), per-bin normalisation over frames with
the unbiased variance and epsilon 1e-5 added to the standard deviation.
"""
import argparse
import sys
import time
import wave

import numpy as np

SAMPLE_RATE = 16000
N_FFT = 512
HOP = 160
WIN = 400
N_MELS = 128
PREEMPHASIS = np.float32(0.97)


def hz_to_mel(f):
    f = np.asarray(f, dtype=np.float64)
    min_log_hz = 1000.0
    f_sp = 200.0 / 3
    min_log_mel = min_log_hz / f_sp
    logstep = np.log(6.4) / 27.0
    return np.where(f < min_log_hz, f / f_sp, min_log_mel + np.log(np.maximum(f, 1e-10) / min_log_hz) / logstep)


def mel_to_hz(m):
    m = np.asarray(m, dtype=np.float64)
    f_sp = 200.0 / 3
    min_log_hz = 1000.0
    min_log_mel = min_log_hz / f_sp
    logstep = np.log(6.4) / 27.0
    return np.where(m < min_log_mel, f_sp * m, min_log_hz * np.exp(logstep * (m - min_log_mel)))


def filterbank():
    mels = np.linspace(hz_to_mel(0.0), hz_to_mel(SAMPLE_RATE / 2), N_MELS + 2)
    hz = mel_to_hz(mels)
    fdiff = np.diff(hz)
    freqs = np.arange(N_FFT // 2 + 1, dtype=np.float64) * SAMPLE_RATE / N_FFT
    ramps = hz[:, None] - freqs[None, :]
    lower = -ramps[:-2] / fdiff[:-1, None]
    upper = ramps[2:] / fdiff[1:, None]
    weights = np.maximum(0.0, np.minimum(lower, upper)).astype(np.float32)
    enorm = (2.0 / (hz[2:] - hz[:-2])).astype(np.float32)
    return weights * enorm[:, None]


def features(samples):
    x = np.asarray(samples, dtype=np.float32)
    y = np.empty_like(x)
    if len(x):
        y[0] = x[0]
        y[1:] = x[1:] - PREEMPHASIS * x[:-1]
    padded = np.pad(y, (N_FFT // 2, N_FFT // 2))
    frames = (len(padded) - N_FFT) // HOP + 1
    i = np.arange(WIN, dtype=np.float32)
    window = (np.float32(0.5) - np.float32(0.5) * np.cos(np.float32(6.2831855) * i / np.float32(WIN - 1))).astype(np.float32)
    buffers = np.zeros((frames, N_FFT), dtype=np.float32)
    for t in range(frames):
        seg = padded[t * HOP: t * HOP + WIN]
        buffers[t, :len(seg)] = seg * window[:len(seg)]
    spectrum = np.fft.rfft(buffers, n=N_FFT, axis=1)
    power = (spectrum.real ** 2 + spectrum.imag ** 2).astype(np.float32)  # [frames, 257]
    mel = filterbank() @ power.T  # [128, frames]
    logmel = np.log(mel + np.float32(2.0 ** -24)).astype(np.float32).T  # [frames, 128]
    if frames >= 2:
        mean = logmel.mean(axis=0)
        std = logmel.std(axis=0, ddof=1)
        logmel = (logmel - mean) / (std + np.float32(1e-5))
    return logmel.astype(np.float32)


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit("expected 16-bit PCM")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        data = data.reshape(-1, w.getnchannels())[:, 0]
    return data.astype(np.float32) / np.float32(32768.0)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--wav")
    p.add_argument("--samples-in")
    p.add_argument("--samples-out")
    p.add_argument("--features-out", required=True)
    p.add_argument("--repeat", type=int, default=1)
    a = p.parse_args()
    if a.wav:
        samples = read_wav(a.wav)
    elif a.samples_in:
        samples = np.fromfile(a.samples_in, dtype="<f4")
    else:
        raise SystemExit("give --wav or --samples-in")
    if a.samples_out:
        samples.astype("<f4").tofile(a.samples_out)
    best = None
    for _ in range(max(1, a.repeat)):
        start = time.perf_counter()
        out = features(samples)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    out.astype("<f4").tofile(a.features_out)
    print(f"frames: {out.shape[0]}")
    print(f"seconds: {best:.6f}")


if __name__ == "__main__":
    sys.exit(main())
