#pragma once

#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNDelay.h"
#include "dsp/library/CVNArray.h"

/** The compressor's detector front end: a windowed FIR Hilbert transformer that turns a
    signal into an analytic pair, the in-phase part delayed to match the quadrature part.
    Their magnitude is the envelope the gain computer follows.

    Taps N = 2 d e + 1 with d = max (F, 1) (F the owner's oversampling factor, 0 or 2) and
    e = ceil (length x rate / (2 d)); the latency is d e samples, a whole number of host
    samples after decimating by d. At 44.1 kHz with 2.45 ms: 111 taps, 55 samples.

    The gain of the quadrature filter is within 1 % of unity from 1 kHz to 21 kHz at
    44.1 kHz and falls below (0.32 at 100 Hz), so low frequencies follow the rectified
    in-phase signal more than their true envelope.

    Construction allocates; process and reset run on the audio thread without allocation. */
template <typename T>
class CVNHilbert : public CVNAudioBaseM
{
public:
    CVNHilbert (const CVNAudioBaseM::Config& config, double lengthSeconds, double kaiserBeta, unsigned oversampling);
    ~CVNHilbert() override = default;

    /** Zeroes the quadrature filter's history and the in-phase delay. */
    void reset() noexcept override;

    /** The windowed ideal transformer of numTaps (odd) taps around its centre (N - 1) / 2:
        h[k] = sin (pi t) sinc (t) w[k] with t = ((N - 1) / 2 - k) / 2 and w the Kaiser window
        of beta, that is 2 / (pi n) x w[k] at odd n = centre - k and 0 at even n. */
    static void designKernel (T* taps, unsigned numTaps, double kaiserBeta);

    /** Taps for a length in seconds at a rate and oversampling factor (see the class). */
    static unsigned tapsFor (double lengthSeconds, double sampleRate, unsigned oversampling) noexcept;

    /** envelope = sqrt (inPhase^2 + quadrature^2) for n <= maxBlockSize samples of every
        channel of src (src and envelope may be the same buffer); both parts lag src by the
        latency. */
    void processEnvelope (const CVNAudioBuffer<T>& src, CVNAudioBuffer<T>& envelope, unsigned n) noexcept;

    unsigned getNumTaps() const noexcept { return numTaps; }
    unsigned getLatency() const noexcept { return latency; }
    unsigned getFactor() const noexcept { return factor; }
    double getLength() const noexcept { return length; }

    CVNDelay<T>& getInPhaseDelay() noexcept { return inPhaseDelay; }
    /** The quadrature kernel, all N taps (every second one is 0). */
    const T* getTaps() const noexcept { return taps.data(); }
    /** The in-phase part of the last block. */
    const CVNAudioBuffer<T>& getInPhase() const noexcept { return inPhase; }

    CVNHilbert (const CVNHilbert&) = delete;
    CVNHilbert& operator= (const CVNHilbert&) = delete;

private:
    /** The quadrature part of one channel: the kernel's non-zero taps meet inputs of one
        parity only, so the history is split into its even and odd samples and each half of
        the outputs is a dense FIR of half the taps. */
    void quadratureChannel (const T* src, T* dst, unsigned channel, unsigned n) noexcept;

    unsigned factor;
    double length;
    unsigned numTaps, latency;
    unsigned firstTap, sparseTaps; // the first non-zero tap (0 or 1) and how many there are
    CVNArray<T> taps, sparseReversed;
    CVNAudioBuffer<T> inPhase;
    CVNDelay<T> inPhaseDelay;
    CVNAudioBuffer<T> history;     // per channel: the last numTaps - 1 inputs, then the block
    CVNArray<T> evens, odds, evenOut, oddOut;
};
