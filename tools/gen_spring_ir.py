#!/usr/bin/python3
"""Synthesises the spring-reverb impulse responses compiled into TK27.

Model: each channel is a small tank of springs. A spring is a delay line closed
into a loop through a dispersive cascade of first-order all-pass sections, so
every round trip smears the returning pulse further into a chirp with high
frequencies arriving before low ones, as on a real spring, and a loss filter
whose decay time falls with frequency. The loop is evaluated in the frequency
domain as the closed form of its echo series, G / (1 - G), which is exact for a
linear time-invariant loop and avoids simulating millions of all-pass steps.

Output: stereo, 32-bit integer FLAC, deterministic for a given platform.

    gen_spring_ir.py OUTDIR          write the four responses
    gen_spring_ir.py --check OUTDIR  measure written responses (see check())
"""

import os
import subprocess
import sys

import numpy as np
from scipy import signal

# name, rate, frames, decay time at low and high frequencies (s)
RESPONSES = [
    ("s06_short_48", 48000, 39450, 0.45, 0.18),
    ("s06_short_441", 44100, 36245, 0.45, 0.18),
    ("s06_long_48", 48000, 288000, 2.6, 0.9),
    ("s06_long_441", 44100, 264600, 2.6, 0.9),
]

# Per channel: (round-trip delay in ms, all-pass sections, all-pass coefficient, gain).
# Left and right differ so the two channels are decorrelated like two tanks.
SPRINGS = [
    [(27.7, 180, -0.74, 1.0), (33.1, 220, -0.71, 0.8), (39.9, 160, -0.77, 0.6)],
    [(29.3, 200, -0.73, 1.0), (35.7, 170, -0.76, 0.8), (42.1, 240, -0.70, 0.6)],
]

# Scattering along the coils turns the echo train into a dense wash over the first
# few hundred milliseconds; modelled as seeded noise with the tank's decay.
WASH_LEVEL = 0.25
WASH_START_S = 0.025
WASH_BUILD_S = 0.35
WASH_SEED = 352

TRANSDUCER_LOW_HZ = 90.0     # transducers pass little below this
TRANSDUCER_HIGH_HZ = 4500.0  # nor much above this
PEAK = 0.5                   # peak level of the written response
FULL_SCALE = 2 ** 31 - 1


def spring_spectrum(freqs, rate, delay_ms, sections, coeff, t60_low, t60_high):
    w = 2.0 * np.pi * freqs / rate
    z1 = np.exp(-1j * w)
    allpass = ((coeff + z1) / (1.0 + coeff * z1)) ** sections
    delay_s = delay_ms / 1000.0
    loop_delay = np.exp(-1j * w * delay_s * rate)
    t60 = decay_filter(freqs, t60_low, t60_high)
    loss = 10.0 ** (-3.0 * delay_s / t60)
    g = loss * allpass * loop_delay
    return g / (1.0 - g)


def transducer(freqs):
    f = np.maximum(freqs, 1e-3)
    high_pass = (f / TRANSDUCER_LOW_HZ) ** 2 / (1.0 + (f / TRANSDUCER_LOW_HZ) ** 2)
    low_pass = 1.0 / (1.0 + (f / TRANSDUCER_HIGH_HZ) ** 4)
    return high_pass * low_pass


def decay_filter(freqs, t60_low, t60_high):
    blend = np.clip(np.log2(np.maximum(freqs, 50.0) / 200.0) / np.log2(6000.0 / 200.0), 0.0, 1.0)
    return t60_low * (1.0 - blend) + t60_high * blend


def wash(rate, frames, t60_low, t60_high, channel):
    """Dense scattered energy: noise whose decay time follows the tank's, fading in."""
    rng = np.random.default_rng(WASH_SEED + channel)
    bands = [(90, 400), (400, 1200), (1200, 2500), (2500, 5000)]
    t = np.arange(frames) / rate
    build = np.clip((t - WASH_START_S) / WASH_BUILD_S, 0.0, 1.0) ** 2
    out = np.zeros(frames)
    noise = rng.standard_normal(frames)
    spectrum = np.fft.rfft(noise)
    freqs = np.fft.rfftfreq(frames, 1.0 / rate)
    for lo, hi in bands:
        band = spectrum * ((freqs >= lo) & (freqs < hi))
        t60 = decay_filter(np.array([np.sqrt(lo * hi)]), t60_low, t60_high)[0]
        out += np.fft.irfft(band, frames) * 10.0 ** (-3.0 * t / t60)
    return out * build


def synthesise(rate, frames, t60_low, t60_high):
    # Long enough that the loop's tail has died away before it wraps around.
    n = 1 << int(np.ceil(np.log2(frames + 8.0 * t60_low * rate)))
    freqs = np.fft.rfftfreq(n, 1.0 / rate)
    shape = transducer(freqs)
    out = np.zeros((frames, 2))
    for channel, springs in enumerate(SPRINGS):
        spectrum = np.zeros_like(freqs, dtype=complex)
        for delay_ms, sections, coeff, gain in springs:
            spectrum += gain * spring_spectrum(freqs, rate, delay_ms, sections, coeff, t60_low, t60_high)
        train = np.fft.irfft(spectrum * shape, n)[:frames]
        diffuse = wash(rate, frames, t60_low, t60_high, channel)
        out[:, channel] = train + WASH_LEVEL * diffuse * (np.std(train) / max(np.std(diffuse), 1e-12))
    # A short fade so the cut at the end is inaudible.
    fade = min(frames // 8, int(0.05 * rate))
    out[-fade:] *= np.linspace(1.0, 0.0, fade)[:, None] ** 2
    return out * (PEAK / np.max(np.abs(out)))


def write(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, rate, frames, t60_low, t60_high in RESPONSES:
        samples = synthesise(rate, frames, t60_low, t60_high)
        pcm = np.round(samples * FULL_SCALE).astype(np.int32)
        target = os.path.join(outdir, name + ".flac")
        partial = target + ".part"
        subprocess.run(["flac", "--silent", "--force", "-8", "--no-padding",
                        "--force-raw-format", "--endian=little", "--sign=signed",
                        "--channels=2", "--bps=32", f"--sample-rate={rate}",
                        "-o", partial, "-"],
                       input=pcm.astype("<i4").tobytes(), check=True)
        os.replace(partial, target)


def read(path):
    """Decodes a written response with the reference decoder: (rate, samples, bits)."""
    info = subprocess.run(["metaflac", "--show-sample-rate", "--show-bps", "--show-channels", path],
                          capture_output=True, text=True, check=True).stdout.split()
    rate, bits, channels = (int(v) for v in info)
    raw = subprocess.run(["flac", "--silent", "--force", "-d", "--force-raw-format",
                          "--endian=little", "--sign=signed", "-c", path],
                         capture_output=True, check=True).stdout
    pcm = np.frombuffer(raw, dtype="<i4").reshape(-1, channels)
    return rate, pcm.astype(np.float64) / FULL_SCALE, bits


def band_envelope(x, rate, lo, hi, window):
    spectrum = np.fft.rfft(x)
    freqs = np.fft.rfftfreq(len(x), 1.0 / rate)
    spectrum[(freqs < lo) | (freqs >= hi)] = 0.0
    y = np.fft.irfft(spectrum, len(x))
    frames = len(y) // window
    return np.sqrt(np.mean(y[: frames * window].reshape(frames, window) ** 2, axis=1))


def arrivals_per_second(x, rate, onset, start_s, stop_s):
    first = x[onset: onset + int(0.025 * rate)]
    matched = signal.fftconvolve(x, first[::-1], mode="full")[len(first) - 1:]
    envelope = np.abs(signal.hilbert(matched))
    segment = envelope[onset + int(start_s * rate): onset + int(stop_s * rate)]
    peaks, _ = signal.find_peaks(segment, prominence=0.2 * segment.max(), distance=int(0.001 * rate))
    return len(peaks) / (stop_s - start_s)


def check(outdir):
    """Listen-free checks that the responses behave like a spring tank."""
    failures = []
    for name, rate, frames, t60_low, _ in RESPONSES:
        path = os.path.join(outdir, name + ".flac")
        got_rate, x, bits = read(path)
        if got_rate != rate or x.shape != (frames, 2) or bits != 32:
            failures.append(f"{name}: {got_rate} Hz, shape {x.shape}, {bits} bits")
            continue
        left = x[:, 0]

        # Dispersion: within the first round trip, high frequencies arrive before low.
        first = left[: int(0.060 * rate)]
        ms = int(0.001 * rate)
        hi_peak = np.argmax(band_envelope(first, rate, 2000, 4000, ms))
        lo_peak = np.argmax(band_envelope(first, rate, 150, 400, ms))
        if not hi_peak < lo_peak:
            failures.append(f"{name}: high band peaks at {hi_peak} ms, low band at {lo_peak} ms")

        # Echo density builds up: correlating with the first arrival turns each
        # chirp back into a peak; early on there are a few distinct arrivals per
        # 100 ms, later the dispersed returns and scattering give hundreds.
        window = int(0.020 * rate)
        onset = int(np.argmax(np.abs(left) > 0.01 * np.max(np.abs(left))))
        early = arrivals_per_second(left, rate, onset, 0.0, 0.1)
        late = arrivals_per_second(left, rate, onset, 0.3, 0.5)
        if not late > 5.0 * early:
            failures.append(f"{name}: {early:.0f} arrivals/s early, {late:.0f} later")

        # Decay: the energy falls over time, faster at high frequencies.
        env_lo = band_envelope(left, rate, 150, 600, window)
        env_hi = band_envelope(left, rate, 2500, 4500, window)
        def t60(env):
            # Fit from the peak down to 25 dB below it.
            db = 20.0 * np.log10(np.maximum(env, 1e-12))
            t = np.arange(len(db)) * window / rate
            start = int(np.argmax(db))
            below = np.nonzero(db[start:] < db[start] - 25.0)[0]
            stop = start + int(below[0]) if len(below) else len(db)
            if stop - start < 3:
                return np.inf
            slope = np.polyfit(t[start:stop], db[start:stop], 1)[0]
            return -60.0 / slope if slope < 0 else np.inf
        d_lo, d_hi = t60(env_lo), t60(env_hi)
        if not (0.4 * t60_low < d_lo < 2.5 * t60_low):
            failures.append(f"{name}: low-band decay {d_lo:.2f} s, expected near {t60_low} s")
        if not d_hi < d_lo:
            failures.append(f"{name}: high band decays in {d_hi:.2f} s, not faster than low band {d_lo:.2f} s")

        # Two decorrelated tanks, not a copy.
        corr = np.corrcoef(x[:, 0], x[:, 1])[0, 1]
        if abs(corr) > 0.5:
            failures.append(f"{name}: channels correlate at {corr:.2f}")
    return failures


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        failures = check(argv[2])
        for f in failures:
            print("spring IR check failed:", f)
        print(f"{len(RESPONSES) - len(set(f.split(':')[0] for f in failures))} passed, "
              f"{len(set(f.split(':')[0] for f in failures))} failed")
        return 1 if failures else 0
    if len(argv) == 2:
        write(argv[1])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
