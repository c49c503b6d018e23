/*
 * Converts audio blocks between two sample rates with one windowed-sinc low-pass filter, streaming
 * through a FIFO that carries the filter's history from block to block. setup must succeed once
 * first: it rounds the rates, picks a road (copy, whole-number up, whole-number down or rational),
 * designs the taps and allocates the buffers. processSrc then writes each block into the FIFO,
 * lets the chosen road make the outputs the FIFO covers, and keeps the input that later outputs
 * need. Errors in setup and processSrc are thrown, while reset returns to the primed start without
 * a new design.
 */
#include "dsp/library/CVNSRC.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNKaiserWindow.h"
#include "dsp/library/CVNMinPhase.h"
#include "dsp/library/vCVN_FFT.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace
{
    constexpr double minimumRate = 8000.0;
    // Rates are whole numbers of Hz held as int by the ratio arithmetic.
    constexpr double maximumRate = 16.0e6;
    constexpr double pi = 3.141592653589793;
    // Longest filter we design; beyond it the rate pair is not a sensible ratio.
    constexpr double maximumFilterLength = 1 << 24;
    // Longest sub-filter per phase for which direct polyphase upsampling beats the
    // FFT route (measured on the HQ road's filters).
    constexpr unsigned maxPolyphaseTaps = 192;

    [[noreturn]] void fail (const char* message) { throw std::runtime_error (message); }

    // Clamps the pass edge, a fraction of the lower rate's Nyquist frequency, to 0.75..0.9. The
    // negated tests send a NaN to 0.75.
    double limitPassEdge (double p) noexcept
    {
        if (! (p > 0.75))
            return 0.75;
        if (! (p < 0.9))
            return 0.9;
        return p;
    }

    template <typename T>
    bool isSilent (const T* x, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            if (x[i] < T (0) || x[i] > T (0))
                return false;
        return true;
    }

    template <typename T>
    void dot (const T* a, const T* b, T* out, unsigned n) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            simdDispatcher->dotProductFloat (a, b, out, n);
        else
            simdDispatcher->dotProductDouble (a, b, out, n);
    }
}

template <typename T>
CVNSRC<T>::CVNSRC() = default;

template <typename T>
CVNSRC<T>::~CVNSRC() = default;

// mSetupSuccess is set last, so after a throw the object still refuses to process. The order of
// steps matters: the ratio feeds designFilter, whose length and cutoff feed computeTaps, and
// prefill and maxDestLength feed allocateBuffers.
template <typename T>
int CVNSRC<T>::setup (double sourceRateIn, const unsigned& maxSourceLengthIn, double destRateIn, unsigned numChannelsIn,
                      int quality, int phaseModeIn)
{
    if (mSetupSuccess)
        fail ("CVNSRC: can't call setup twice");
    if (! (sourceRateIn >= minimumRate && sourceRateIn <= maximumRate))
        fail ("CVNSRC: source Sr is out of bounds");
    if (! (destRateIn >= minimumRate && destRateIn <= maximumRate))
        fail ("CVNSRC: dest Sr is out of bounds");

    // Whole-Hz rates. A fractional host rate is rounded first and an integer ratio
    // kept exact, so 44100.7 Hz doubled stays a ratio of 2 (flooring both rates
    // apart would make it 88201/44100, a rational ratio needing millions of taps).
    {
        const double lo = std::min (sourceRateIn, destRateIn), hi = std::max (sourceRateIn, destRateIn);
        const double k = hi / lo, kr = std::round (k);
        const double loR = std::round (lo);
        // 44100.7 to 88201.4 gives 44101 and 88202, while 44100 to 48000 (k = 1.088) is no whole
        // ratio, so each rate is rounded by itself.
        const double hiR = std::abs (k - kr) <= 1e-9 * k ? loR * kr : std::round (hi);
        sourceRate = sourceRateIn <= destRateIn ? loR : hiR;
        destRate = sourceRateIn <= destRateIn ? hiR : loR;
    }

    numChannels = numChannelsIn;
    maxSourceLength = maxSourceLengthIn;

    // Compared after rounding, so 44100 against 44100.3 is a plain copy too. This road has no FIFO
    // and no filter.
    if (sourceRate == destRate)
    {
        mode = 0;
        rational = false;
        ratio = 1.0;
        maxDestLength = maxSourceLength;
        destCapacity = maxDestLength;
        mSetupSuccess = true;
        return 0;
    }

    const double r = destRate / sourceRate;
    mode = r > 1.0 ? 1 : 2;
    // The higher rate over the lower in both directions, so it is above 1 from here on.
    ratio = r > 1.0 ? r : 1.0 / r;
    rational = ratio != std::floor (ratio);
    if (rational)
    {
        // 44100 to 48000 has gcd 300, so L = 160 and M = 147: on a common grid, source samples lie
        // L steps apart and outputs M steps apart.
        gcd = static_cast<unsigned> (greatestCommonDivisor (static_cast<int> (sourceRate), static_cast<int> (destRate)));
        L = static_cast<unsigned> (std::lround (destRate / gcd));
        M = static_cast<unsigned> (std::lround (sourceRate / gcd));
    }

    phaseMode = std::is_same_v<T, float> ? 0 : phaseModeIn;
    designFilter (quality);
    computeTaps();

    const unsigned c = static_cast<unsigned> (std::ceil (ratio));
    if (mode == 1 && ! rational)
    {
        maxDestLength = static_cast<unsigned> (static_cast<double> (maxSourceLength) * ratio);
        // The data end where the filter needs them, so the delay is the filter's own.
        prefill = (filterLength - 1) / c;
    }
    else if (mode == 1)
    {
        maxDestLength = static_cast<unsigned> (static_cast<double> (maxSourceLength) * ratio) + c;
        prefill = filterLength / L;
    }
    else if (! rational)
    {
        // Rounded up because samples left over from the last block can complete one more output:
        // by a factor of 2, 63 new samples and 1 left over give 32.
        maxDestLength = static_cast<unsigned> (std::ceil (static_cast<double> (maxSourceLength) / ratio));
        prefill = filterLength;
    }
    else
    {
        maxDestLength = static_cast<unsigned> (std::ceil (static_cast<double> (maxSourceLength + c) / ratio));
        prefill = filterLength / L;
    }

    allocateBuffers();

    if (mode == 1 && ! rational)
    {
        convolver = std::make_unique<CVNFFTConvolver<T>> (filterLength);
        convolver->setKernel (taps.data(), filterLength);
        stuffing = CVNArray<T> (filterLength - 1 + destCapacity);

        // Output phase r of the zero-stuffed correlation only meets the taps
        // j = j0 + c q (j0 = (c - r) mod c), against FIFO samples from (r + j0) / c.
        polyphaseUp = filterLength / c <= maxPolyphaseTaps;
        if (polyphaseUp)
        {
            // With c = 2 and 5 taps, phase 0 uses taps 0, 2 and 4 from sample 0 on, and phase 1
            // uses taps 1 and 3 from sample 1 on.
            for (unsigned r = 0; r < c; ++r)
            {
                const unsigned j0 = (c - r) % c;
                const unsigned count = (filterLength - j0 + c - 1) / c;
                CVNArray<T> sub (count);
                for (unsigned q = 0; q < count; ++q)
                    sub[q] = taps[j0 + c * q];
                phaseFilters.push_back (std::move (sub));
                phaseOffsets.push_back ((r + j0) / c);
            }
            phaseOutput = CVNArray<T> (c * std::max (maxSourceLength, 1u));
        }
    }

    mSetupSuccess = true;
    return 0;
}

// Sets filterLength, cutoff and beta from the quality's attenuation in dB, its pass edge p and its
// stop edge s, both edges as fractions of the lower rate's Nyquist frequency. A quality without a
// case of its own gets 162 dB and the default edges.
template <typename T>
void CVNSRC<T>::designFilter (int quality)
{
    const double minRate = std::min (sourceRate, destRate);
    double p = 0.93, s = 1.02;
    switch (quality)
    {
        // At 44100 Hz the edge is 0.886; at 96000 Hz it would be 0.407 and is raised to 0.75.
        case 0: attenuation = 132; p = limitPassEdge (40000.0 / minRate * 0.9771); break;
        case 1: attenuation = 120; p = limitPassEdge (38000.0 / minRate * 0.9771); break;
        case 3: attenuation = 168; s = 1.01; break;
        case 4: attenuation = 186; s = 1.01; break;
        case 5: attenuation = 192; s = 0.997; break;
        case 6: attenuation = 120; p = 0.9070294784580499; s = 1.09297052154195; break;
        case 7: attenuation = 100; p = 0.4985; break;
        case 8:
            // A 10 kHz pass edge lies beyond the Nyquist frequency of lower rates.
            if (minRate < 20000.0)
                fail ("CVNSRC: quality 8 needs both rates at 20000 Hz or above");
            attenuation = 100;
            p = 10000.0 / (minRate * 0.5);
            break;
        default: attenuation = 162; break;
    }

    // The filter runs on the grid of the higher rate, or of L times the source rate for a rational
    // pair; the lower rate's Nyquist frequency is 1 / c of the grid's.
    const double c = rational ? static_cast<double> (std::max (L, M)) : ratio;
    if (phaseMode == 1)
        attenuation += 12.0;

    // Kaiser's estimate of the length for the attenuation and transition width.
    cutoff = (s + p) * (1.0 / c) * 0.5;
    // Half the band in Nyquist units equals its full width in cycles per sample, the unit of the
    // estimate: 0.51 - 0.4875 = 0.0225.
    const double transition = (1.0 / c) * s - cutoff;
    const double n = (1.0 / transition) * ((attenuation - 7.95) / 14.357078426905355);
    if (! (transition > 0.0) || ! std::isfinite (n))
        fail ("CVNSRC: pass band reaches the stop band");

    // The length becomes a multiple of g plus one. It is odd, so there is a centre tap, and for
    // whole factors filterLength - 1 divides by c, which makes the prefill for going up exact. For
    // a factor of 2 at 162 dB, n = 476.9 becomes 481 taps.
    const double g = rational ? 2.0 * M : 2.0 * std::trunc (ratio);
    const double length = std::ceil (n / g) * g + 1.0;
    if (length > maximumFilterLength)
        fail ("CVNSRC: the rate ratio needs too long a filter");
    filterLength = static_cast<unsigned> (length);
    beta = (attenuation - 8.7) * 0.1102;
}

// Replaces h by a filter of the same length and nearly the same magnitude whose energy comes
// early: it samples the magnitude of h's spectrum, drops the phase and rebuilds an impulse from
// the magnitude alone.
template <typename T>
void CVNSRC<T>::toMinimumPhase (std::vector<double>& h)
{
    unsigned pow2 = 1;
    while (pow2 < filterLength)
        pow2 <<= 1;
    const unsigned n = 8 * pow2;

    std::vector<double> padded (n, 0.0), re (n / 2), im (n / 2), mag (n / 2), impulse (n);
    std::copy (h.begin(), h.end(), padded.begin());
    vCVN_FFT::Fwd_RtoC<double> fft (n);
    fft (padded.data(), re.data(), im.data());
    // The packed spectrum keeps the DC value in re[0] and the Nyquist value in im[0], so bin 0
    // must not go through hypot.
    mag[0] = std::abs (re[0]);
    for (unsigned k = 1; k < n / 2; ++k)
        mag[k] = std::hypot (re[k], im[k]);

    CVNMinPhase design (n, 0);
    design.fromLinearMagnitude (mag.data(), impulse.data());
    std::copy (impulse.begin(), impulse.begin() + filterLength, h.begin());
}

template <typename T>
void CVNSRC<T>::computeTaps()
{
    const unsigned half = filterLength / 2;
    std::vector<double> h (filterLength), window (filterLength);
    for (unsigned i = 0; i < filterLength; ++i)
    {
        // half is the exact centre because filterLength is odd; x is 0 there, and the sinc's 0 / 0
        // is replaced by its limit.
        const double x = (static_cast<double> (i) - static_cast<double> (half)) * cutoff;
        const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
        h[i] = sinc * cutoff;
    }
    CVNKaiserWindow (window.data(), filterLength, beta, false);
    for (unsigned i = 0; i < filterLength; ++i)
        h[i] *= window[i];

    // Must come before the reversal, since toMinimumPhase works on h in time order.
    if (phaseMode == 1)
        toMinimumPhase (h);

    // Stored reversed: every filter below reads the taps forwards against
    // ascending input, which convolves with h.
    std::reverse (h.begin(), h.end());

    double sum = 0.0;
    for (const double v : h)
        sum += v;
    // Zero stuffing thins the signal by L or by the factor, and the gain makes up for it: from
    // 44100 to 48000 the taps sum to 160, about 1 for each phase. Going down by a whole factor
    // they sum to 1.
    double gain = 1.0 / sum;
    if (rational)
        gain *= L;
    else if (mode == 1)
        gain *= ratio;

    taps = CVNArray<T> (filterLength);
    for (unsigned i = 0; i < filterLength; ++i)
        taps[i] = static_cast<T> (gain != 1.0 ? h[i] * gain : h[i]);
}

template <typename T>
void CVNSRC<T>::allocateBuffers()
{
    const unsigned c = static_cast<unsigned> (std::ceil (ratio));
    inputStaging = std::make_unique<CVNAudioBuffer<T>> (numChannels, std::max (maxSourceLength, 1u));
    // Room for up to one factor of samples left over from the previous block.
    mSourceCirc = std::make_unique<CVNCircularBuffer<T>> (numChannels, prefill + maxSourceLength + c, false);
    // The zeros stand for input before the start, so output need not wait for a whole filter
    // length of real samples.
    mSourceCirc->writeValue (T (0), prefill);
    silenceCount = prefill;
    destCapacity = c + maxDestLength;
    outputStaging = std::make_unique<CVNAudioBuffer<T>> (numChannels, std::max (destCapacity, 1u));
    phaseTaps = CVNArray<T> (filterLength);
    srcPos = dstPos = 0;
}

template <typename T>
int CVNSRC<T>::processSrc (const CVNAudioBuffer<float>& source, unsigned n, CVNAudioBuffer<float>& dest, unsigned& destLength)
{
    if (! mSetupSuccess)
        fail ("CVNSRC: mSetupSuccess != true");
    if (n > maxSourceLength)
        fail ("CVNSRC: sourceLength is too big");

    if (mode == 0)
    {
        dest.copyFrom (source, n);
        destLength = n;
        return 0;
    }

    destLength = 0;
    // A float converter reads its source and writes its destination in place when their
    // channels match its own: no staging copies (at the high rate they cost as much as
    // the filtering). Otherwise, and in double precision, through the staging buffers.
    input = inputStaging->getChannels();
    output = outputStaging->getChannels();
    direct = nullptr;
    if constexpr (std::is_same_v<T, float>)
    {
        if (source.getNumChannels() >= numChannels)
            input = source.getChannels();
        // Only a candidate so far: chooseOutput switches to it once the output length is known and
        // dest proves long enough.
        if (dest.getNumChannels() == numChannels)
            direct = &dest;
    }
    if (n > 0 && input == inputStaging->getChannels())
        inputStaging->copyFrom (source, n);

    if (rational)
    {
        mSourceCirc->write (input, n);
        processRational (destLength);
    }
    else if (mode == 1)
    {
        mSourceCirc->write (input, n);
        if (! processUp (n, destLength))
            fail ("CVNSRC: processSrc(), destLength too big");
    }
    else
    {
        if (mSourceCirc->getFree() < n)
            fail ("CVNSRC: processSrc(), mSourceCirc not enough free space");
        mSourceCirc->write (input, n);
        processDown (destLength);
    }

    if (destLength > 0 && output == outputStaging->getChannels())
        dest.copyFrom (*outputStaging, destLength);
    return 0;
}

namespace
{
    // out[m c + r] = phases[r perPhase + m]: the up-converter's phase outputs in time order.
    template <typename T>
    void interleavePhases (const T* phases, unsigned perPhase, unsigned c, T* out) noexcept
    {
        // With c = 2 and perPhase = 3, a0 a1 a2 b0 b1 b2 becomes a0 b0 a1 b1 a2 b2. The vector
        // loops take whole groups and leave m where they stop; the scalar loop does the rest, or
        // everything for a factor such as 3.
        unsigned m = 0;
        if constexpr (std::is_same_v<T, float>)
        {
            if (c % 4 == 0)
                // Four phases at a time (the saturation's 8 and 16 too), by 4 x 4 transposes.
                for (; m + 4 <= perPhase; m += 4)
                    for (unsigned r = 0; r < c; r += 4)
                    {
                        // Each row holds four successive outputs of one phase; after the transpose
                        // each holds four phases of one time step, to be stored c apart.
                        const T* p = phases + r * perPhase + m;
                        __m128 a = _mm_loadu_ps (p), b = _mm_loadu_ps (p + perPhase);
                        __m128 e = _mm_loadu_ps (p + 2 * perPhase), f = _mm_loadu_ps (p + 3 * perPhase);
                        _MM_TRANSPOSE4_PS (a, b, e, f);
                        T* o = out + m * c + r;
                        _mm_storeu_ps (o, a);
                        _mm_storeu_ps (o + c, b);
                        _mm_storeu_ps (o + 2 * c, e);
                        _mm_storeu_ps (o + 3 * c, f);
                    }
            else if (c == 2)
                for (; m + 4 <= perPhase; m += 4)
                {
                    const __m128 a = _mm_loadu_ps (phases + m), b = _mm_loadu_ps (phases + perPhase + m);
                    _mm_storeu_ps (out + 2 * m, _mm_unpacklo_ps (a, b));
                    _mm_storeu_ps (out + 2 * m + 4, _mm_unpackhi_ps (a, b));
                }
        }
        else if (c == 2)
        {
            // The HQ road's double up-converter.
            for (; m + 2 <= perPhase; m += 2)
            {
                const __m128d a = _mm_loadu_pd (phases + m), b = _mm_loadu_pd (phases + perPhase + m);
                _mm_storeu_pd (out + 2 * m, _mm_unpacklo_pd (a, b));
                _mm_storeu_pd (out + 2 * m + 2, _mm_unpackhi_pd (a, b));
            }
        }
        for (; m < perPhase; ++m)
            for (unsigned r = 0; r < c; ++r)
                out[m * c + r] = phases[r * perPhase + m];
    }
}

// Leaves output on the staging buffer unless dest has room for d samples, so it must run before
// the first write to output.
template <typename T>
void CVNSRC<T>::chooseOutput (unsigned d) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        if (direct != nullptr && direct->getNumSamples() >= d)
            output = direct->getChannels();
}

template <typename T>
bool CVNSRC<T>::processUp (unsigned n, unsigned& destLength)
{
    const unsigned c = static_cast<unsigned> (ratio);
    const unsigned fill = mSourceCirc->getCount();

    bool silentBlock = false;
    if (silenceShortcut)
    {
        silentBlock = true;
        for (unsigned ch = 0; ch < numChannels && silentBlock; ++ch)
            silentBlock = isSilent (input[ch], n);
        // Counts the zeros since the last block with sound in any channel; such a block sets it to
        // 0 even if it ended in silence.
        silenceCount = silentBlock ? silenceCount + n : 0u;
    }

    // Without new samples there is nothing to make, and the unsigned difference below would not be
    // positive.
    if (fill <= prefill)
        return true;
    const unsigned d = (fill - prefill) * c;
    if (d > destCapacity)
        return false;
    destLength = d;
    chooseOutput (d);

    // The shortcut waits until the run of silence is as long as the FIFO's content. With a prefill
    // of 240 and blocks of 64, fill is 304, so the fifth silent block (count 320) is the first to
    // skip the filter.
    if (silenceShortcut && silentBlock && silenceCount >= fill)
    {
        for (unsigned ch = 0; ch < numChannels; ++ch)
            std::fill_n (output[ch], d, T (0));
        // Keeps the count from wrapping in a long silence, while still covering any later fill.
        silenceCount = std::min (silenceCount, mSourceCirc->getCapacity());
    }
    else if (polyphaseUp)
    {
        const unsigned perPhase = d / c;
        for (unsigned ch = 0; ch < numChannels; ++ch)
        {
            const T* src = mSourceCirc->getReadPointer (ch);
            T* out = output[ch];
            // Every phase's outputs first, then one interleaving pass.
            for (unsigned r = 0; r < c; ++r)
            {
                const auto& sub = phaseFilters[r];
                T* y = phaseOutput.data() + r * perPhase;
                if constexpr (std::is_same_v<T, float>)
                    simdDispatcher->convolveFloat (src + phaseOffsets[r], 1, sub.data(), 1, y, 1, perPhase, sub.size());
                else
                    simdDispatcher->convolveDouble (src + phaseOffsets[r], 1, sub.data(), 1, y, 1, perPhase, sub.size());
            }
            interleavePhases (phaseOutput.data(), perPhase, c, out);
        }
    }
    else
    {
        // This takes in the whole FIFO: 481 taps, c = 2 and 64 new samples give d = 128 and f =
        // 608 / 2 = 304.
        const unsigned f = (filterLength + d - 1) / c;
        for (unsigned ch = 0; ch < numChannels; ++ch)
        {
            const T* src = mSourceCirc->getReadPointer (ch);
            T* stuffed = stuffing.data();
            // Only every c-th slot is written; those between must stay zero from call to call, so
            // nothing else may write into stuffing.
            for (unsigned i = 0; i < f; ++i)
                stuffed[i * c] = src[i];
            // The window can end on one more sample slot than the FIFO holds; it is
            // silence, not what an earlier, longer call left there.
            for (unsigned i = f * c; i < filterLength + d - 1; i += c)
                stuffed[i] = 0;
            convolver->process (stuffed, output[ch], d);
        }
    }

    // Drops as many samples as the block added, leaving the prefill as history for the next call.
    mSourceCirc->consume (std::min (d / c, fill));
    return true;
}

template <typename T>
void CVNSRC<T>::processDown (unsigned& destLength) noexcept
{
    const unsigned c = static_cast<unsigned> (ratio);
    const unsigned fill = mSourceCirc->getCount();
    if (fill < filterLength + c)
        return;
    // With 481 taps and c = 2, 63 new samples make fill 544 and d = 31; the odd one stays, so the
    // next 63 give 32.
    const unsigned d = (fill - filterLength) / c;
    destLength = d;
    chooseOutput (d);

    // Output k reads the window from 1 + k c: the last window ends at or before the
    // newest sample, and the delay is exactly (filterLength - 1) / 2 / c.
    constexpr unsigned offset = 1;
    unsigned ch = 0;
    // Channels go in pairs through one kernel call; an odd last one is done alone below.
    for (; ch + 1 < numChannels; ch += 2)
    {
        const T* x1 = mSourceCirc->getReadPointer (ch) + offset;
        const T* x2 = mSourceCirc->getReadPointer (ch + 1) + offset;
        if constexpr (std::is_same_v<T, float>)
            simdDispatcher->firDecimatePairFloat (x1, x2, static_cast<int32_t> (c), taps.data(), filterLength,
                                                  output[ch], output[ch + 1], d);
        else
            simdDispatcher->firDecimatePairDouble (x1, x2, static_cast<int32_t> (c), taps.data(), filterLength,
                                                   output[ch], output[ch + 1], d);
    }
    if (ch < numChannels)
    {
        const T* x = mSourceCirc->getReadPointer (ch) + offset;
        if constexpr (std::is_same_v<T, float>)
            simdDispatcher->firDecimateFloat (x, static_cast<int32_t> (c), taps.data(), filterLength, output[ch], d);
        else
            simdDispatcher->firDecimateDouble (x, static_cast<int32_t> (c), taps.data(), filterLength, output[ch], d);
    }

    mSourceCirc->consume (std::min (c * d, fill));
}

// Output o lies at o * M on the common grid and FIFO sample i at (srcPos + i) * L; srcPos and
// dstPos count the samples consumed and made. An output meets only every L-th tap, because the
// grid is zero between source samples.
template <typename T>
void CVNSRC<T>::processRational (unsigned& destLength) noexcept
{
    const unsigned fill = mSourceCirc->getCount();
    const double Ld = L, Md = M;
    // The grid room between the next output's window and the end of the FIFO; each M steps of it,
    // or part of them, give one output. From 44100 to 48000 with 38221 taps and a prefill of 238,
    // 64 new samples give x = 10099 and 69 outputs.
    const double x = Ld * fill + Ld * static_cast<double> (srcPos) - static_cast<double> (filterLength) - Md * static_cast<double> (dstPos);
    const double count = std::ceil (x / Md);
    if (count < 1.0)
        return;
    const auto c = static_cast<unsigned> (count);
    destLength = c;
    chooseOutput (c);

    const unsigned long long end = dstPos + c;
    // The samples before the first one the next call reads: 69 * 147 / 160 = 63.4 rounds up to 64.
    const unsigned long long g = (end * M + L - 1) / L - srcPos;

    // Outputs L apart meet the same taps, as their v differs by exactly M, so each phase's taps
    // are gathered once and reused for all channels.
    const unsigned phases = std::min (L, c);
    for (unsigned p = 0; p < phases; ++p)
    {
        const unsigned long long o0 = dstPos + p;
        // The first sample at or after the output's position, with w its distance from there,
        // below L: output 1 has v0 = 1 and w = 160 - 147 = 13.
        const unsigned long long v0 = (o0 * M + L - 1) / L;
        const auto w = static_cast<unsigned> (L * v0 - o0 * M);
        // The test keeps the unsigned difference from wrapping; with k = 0 the output is zero.
        const unsigned k = w < filterLength ? (filterLength - w) / L : 0u;
        for (unsigned r = 0; r < k; ++r)
            phaseTaps[r] = taps[w + r * L];

        for (unsigned ch = 0; ch < numChannels; ++ch)
        {
            const T* fifo = mSourceCirc->getReadPointer (ch);
            T* out = output[ch];
            for (unsigned long long o = o0; o < end; o += L)
            {
                const unsigned long long v = (o * M + L - 1) / L;
                T value = T (0);
                if (k > 0)
                    dot (phaseTaps.data(), fifo + (v - srcPos), &value, k);
                out[o - dstPos] = value;
            }
        }
    }

    dstPos = end;
    mSourceCirc->consume (static_cast<unsigned> (std::min<unsigned long long> (g, fill)));
    srcPos += g;

    // Keep both counters small, one second of output at a time; the same whole
    // number of seconds comes off both so their relation stays exact.
    const auto srcPeriod = static_cast<unsigned long long> (sourceRate);
    const auto dstPeriod = static_cast<unsigned long long> (destRate);
    if (dstPos > dstPeriod)
    {
        // 44100 * 160 equals 48000 * 147, so q seconds off both shift the two grids alike; the
        // smaller quotient keeps either counter from going below zero.
        const unsigned long long q = std::min (srcPos / srcPeriod, dstPos / dstPeriod);
        srcPos -= q * srcPeriod;
        dstPos -= q * dstPeriod;
    }
}

// Returns 1 before a successful setup, otherwise 0. The history is filled with the given value, so
// a stream starting at a constant level need not ramp up from zero.
template <typename T>
int CVNSRC<T>::reset (T fill) noexcept
{
    if (! mSetupSuccess)
        return 1;
    if (mode != 0)
    {
        mSourceCirc->reset();
        mSourceCirc->writeValue (fill, prefill);
        silenceCount = prefill;
        srcPos = dstPos = 0;
    }
    return 0;
}

// In samples at the destination rate; minimum phase and plain copy report 0. With 481 taps, going
// up by 2 gives 240 and going down by 2 gives 120. From 44100 to 48000 with 38221 taps it is (238
// * 160 - 19110) / 147, about 129.05.
template <typename T>
double CVNSRC<T>::getLatency() const noexcept
{
    if (! mSetupSuccess || phaseMode == 1 || mode == 0)
        return 0.0;
    const double centre = static_cast<double> (filterLength - 1) / 2.0;
    if (rational)
        // The prefill puts the first input sample at prefill x L on the filter's grid.
        return (static_cast<double> (prefill) * L - centre) / M;
    if (mode == 1)
        return centre;
    return centre / ratio;
}

template class CVNSRC<float>;
template class CVNSRC<double>;
