/*
 * Turns a block of detector samples into per-sample gain factors, using a curve of two summed
 * arctangent stages. processSaturation raises the rate if hq is set, evaluates the curve for the
 * current settings and, during a fade, for the pending ones too, blends the two and brings the
 * gains back to the block's rate. exactSaturation selects doubles for this, otherwise
 * saturateInFloat does it in floats. The curve functions share scratch buffers owned by the
 * object, so calls must not overlap. align delays a buffer by the converters' latency to match the
 * gains.
 */
#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ipp.h"
#include "plugins/rsqa/CVN0347SoftRuveChain.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace
{
    // Rates below twice this value get the full base factor, because the quotient is floored and
    // held at 1 or more.
    constexpr double referenceRate = 88200.0;
    constexpr unsigned baseFactor = 16;
    constexpr int converterQuality = 8;
    constexpr double twoOverPi = 0.6366197723675814;
    constexpr double detectorFloor = 1.0000000000000012e-6;

    using Self = CVN0347SoftRuveChain::XformerOversampling;

    /** out[i] += pi with the sign of y[i] where d[i] < 0: the branch of the arctangent of a
        quotient whose denominator turned negative. Four lanes without branches (SSE2 is
        every x86-64's). */
    void addHalfTurnWhereNegative (const float* d, const float* y, float* out, unsigned count) noexcept
    {
        // With a = 1, o = 1 and y = -3, d is -1 and atan (y / d) is 1.249, whereas atan (-2) -
        // atan (1) is -1.893: the missing piece is -pi, with y's sign.
        constexpr float pi = 3.14159265358979f;
        const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps (-0.0f), halfTurn = _mm_set1_ps (pi);
        unsigned i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const __m128 negative = _mm_cmplt_ps (_mm_loadu_ps (d + i), zero);
            // -0.0f has just the sign bit set, so the OR turns pi into -pi where y is negative.
            // The mask then adds 0 in lanes whose d is not negative.
            const __m128 turn = _mm_or_ps (halfTurn, _mm_and_ps (sign, _mm_loadu_ps (y + i)));
            _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (out + i), _mm_and_ps (negative, turn)));
        }
        for (; i < count; ++i)
            out[i] += d[i] < 0.0f ? std::copysign (pi, y[i]) : 0.0f;
    }
}

// The factor falls as the rate rises: 48 and 96 kHz give e = 1 and a factor of 16, 192 kHz gives e
// = 2 and 8, 384 kHz gives e = 4 and 4. The last three all run the curve at 1.536 MHz.
unsigned Self::factorFor (double dspRate, bool hq) noexcept
{
    if (! hq)
        return 1;
    // rate / 88200 rather than 2^(log2 rate - log2 88200): the same number, without the
    // logarithms' rounding at exact multiples such as 352.8 kHz.
    const auto e = std::max (1u, unsigned (std::floor (dspRate / referenceRate)));
    // This is integer division: e = 3 gives 5, and an e above 16 gives 0, which the outer max
    // lifts to 1.
    return std::max (1u, baseFactor / (e >= 2 ? e : 1u));
}

// Without HQ there are no converters, so the latency is 0 and the working buffers hold one plain
// block. With HQ they also fit the longest block the up-converter can deliver. The crossfade gets
// the raised rate because its blocks are counted in raised-rate samples.
Self::XformerOversampling (const CVNAudioBaseM::Config& config, bool hqIn)
    : CVNAudioBaseM (config),
      hq (hqIn),
      factor (factorFor (config.sampleRate, hqIn)),
      converters (hqIn ? std::make_unique<CVNSRCPair> (config.maxBlockSize, config.sampleRate, unsigned (std::max (1, config.numChannels)),
                                                       factor, converterQuality)
                       : nullptr),
      latency (converters != nullptr ? converters->latency : 0u),
      saturationBlockSize (converters != nullptr ? std::max (converters->up.getMaxDestLength(), config.maxBlockSize) : config.maxBlockSize),
      crossfade (saturationBlockSize, config.sampleRate * factor),
      detector (unsigned (std::max (1, config.numChannels)), saturationBlockSize),
      gainA (unsigned (std::max (1, config.numChannels)), saturationBlockSize),
      gainB (unsigned (std::max (1, config.numChannels)), saturationBlockSize),
      scratchA (saturationBlockSize),
      scratchB (saturationBlockSize),
      floatGain (unsigned (std::max (1, config.numChannels)), saturationBlockSize),
      floatScratchA (saturationBlockSize),
      floatScratchB (saturationBlockSize),
      floatScratchC (saturationBlockSize)
{
    if (! hq)
        staging = CVNAudioBuffer<float> (unsigned (std::max (1, config.numChannels)), saturationBlockSize);
    else
    {
        // Both conversions run in place in staging, so it must fit the longer of the two
        // converters' outputs.
        staging = CVNAudioBuffer<float> (unsigned (std::max (1, config.numChannels)),
                                         std::max (saturationBlockSize, converters->down.getMaxDestLength()));
        alignment.setup (unsigned (std::max (1, config.numChannels)), config.maxBlockSize, latency);
        alignment.fixedDelay = latency;
        converters->up.reset (0.0f);
        converters->down.reset (0.0f);
    }
}

// Clears the converters and the delay together, so that no old samples remain in one path alone.
// Without HQ converters is null, hence the early return. The crossfade is left as it stands.
void Self::reset() noexcept
{
    if (! hq)
        return;
    converters->up.reset (0.0f);
    converters->down.reset (0.0f);
    alignment.reset();
}

void Self::align (CVNAudioBuffer<double>& m, unsigned n) noexcept
{
    if (! hq)
        return;
    alignment.write (m, n);
    alignment.read (0u, m, n);
}

// l is only read; u receives gain factors, not audio.
void Self::processSaturation (const CVNAudioBuffer<double>& l, CVNAudioBuffer<double>& u, unsigned n) noexcept
{
    if (! exactSaturation)
    {
        saturateInFloat (l, u, n);
        return;
    }
    // Samples at the rate the curve runs at: n without HQ, otherwise the number the up-converter
    // reports.
    unsigned count = n;
    if (hq)
    {
        staging.copyFrom (l, n);
        converters->up.processSrc (staging, n, staging, count);
        detector.copyFrom (staging, count);
    }
    else
        detector.copyFrom (l, n);

    // Called once per block, outside the channel loop, so that all channels share the same fade.
    crossfade.beginBlock (count);
    const auto channels = std::min (detector.getNumChannels(), u.getNumChannels());
    for (uint32_t c = 0; c < channels; ++c)
    {
        double* a = gainA.getChannel (c);
        computeSaturationGain (detector.getChannel (c), a, count, crossfade.getCurrent());
        // Both settings see the same detector samples. The blend lands in gainA, so the code below
        // reads gainA whether or not a fade is active.
        if (crossfade.isActive())
        {
            double* b = gainB.getChannel (c);
            computeSaturationGain (detector.getChannel (c), b, count, crossfade.getPending());
            crossfade.getWeight().crossfade (b, a, a, count);
        }
    }

    if (! hq)
    {
        u.copyFrom (gainA, n);
        return;
    }
    unsigned down = 0;
    staging.copyFrom (gainA, count);
    converters->down.processSrc (staging, count, staging, down);
    // A surplus over n is dropped here; a shortfall is filled at the end.
    down = std::min (down, n);
    // The converter's filter can undershoot zero around steep gain changes, and a negative gain
    // would flip the signal's polarity.
    for (uint32_t c = 0; c < channels; ++c)
        vCVN_vThresholdLT (staging.getChannel (c), 0.0f, staging.getChannel (c), down);
    u.copyFrom (staging, down);
    // With n = 64 and down = 60, samples 60 to 63 repeat the gain of sample 59. If nothing was
    // delivered, the block gets unity gain.
    for (uint32_t c = 0; c < channels && down < n; ++c)
        vCVN_vFill (u.getChannel (c) + down, down > 0 ? u.getChannel (c)[down - 1] : 1.0, n - down);
}

void Self::saturateInFloat (const CVNAudioBuffer<double>& l, CVNAudioBuffer<double>& u, unsigned n) noexcept
{
    // Up, the curve and down again in the converters' single precision, in place in the
    // staging buffer: no copies into double and back at the high rate. Without HQ the
    // curve runs on the block itself, in floats for eight lanes a vector.
    unsigned count = n;
    staging.copyFrom (l, n);
    if (hq)
        converters->up.processSrc (staging, n, staging, count);

    crossfade.beginBlock (count);
    const auto channels = std::min (staging.getNumChannels(), u.getNumChannels());
    auto& weight = crossfade.getWeight();
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* x = staging.getChannel (c);
        if (crossfade.isActive())
        {
            // The pending curve must come first, because the call after it overwrites x, its own
            // input, with the current gains.
            float* b = floatGain.getChannel (c);
            computeSaturationGainFloat (x, b, count, crossfade.getPending());
            computeSaturationGainFloat (x, x, count, crossfade.getCurrent());
            const double* v = weight.getValues();
            // A weight that is not ramping is read from its first value alone. A weight of 0.25
            // between a current gain of 0.8 and a pending one of 0.4 gives 0.8 + 0.25 x (0.4 -
            // 0.8) = 0.7.
            const bool still = ! weight.isRamping();
            for (unsigned i = 0; i < count; ++i)
                x[i] += float (still ? v[0] : v[i]) * (b[i] - x[i]);
        }
        else
            computeSaturationGainFloat (x, x, count, crossfade.getCurrent());
    }
    if (! hq)
    {
        u.copyFrom (staging, n);
        return;
    }

    unsigned down = 0;
    converters->down.processSrc (staging, count, staging, down);
    down = std::min (down, n);
    for (uint32_t c = 0; c < channels; ++c)
        vCVN_vThresholdLT (staging.getChannel (c), 0.0f, staging.getChannel (c), down);
    u.copyFrom (staging, down);
    for (uint32_t c = 0; c < channels && down < n; ++c)
        vCVN_vFill (u.getChannel (c) + down, down > 0 ? u.getChannel (c)[down - 1] : 1.0, n - down);
}

// x and g may be the same buffer, since x is read only to build y, before g is written. One
// arctangent per stage matters in floats: near y = 1e-6 the difference of two could keep about one
// valid digit.
void Self::computeSaturationGainFloat (const float* x, float* g, unsigned count, const XFadeData& s) noexcept
{
    if (count == 0)
        return;
    // An amount of exactly 1.0 skips the curve and gives unity gain; no other value of it affects
    // the result.
    if (s.amount == 1.0)
    {
        vCVN_vFill (g, 1.0f, count);
        return;
    }
    // Stage i: a (atan ((y + o) / a) - atan (o / a)) = a atan (y / d) with
    // d = a + (y + o) o / a, plus a pi (with y's sign) where d < 0; weighted by
    // scale x 10^(gain / 20) and divided by y. Whole-block kernels only: this runs at up
    // to 1.5 MHz.
    float* y = floatScratchA.data();
    float* d = floatScratchB.data();
    float* t = floatScratchC.data();
    vCVN_vScale (x, float (s.inputScale), y, count);
    vCVN_vMagnitudeFloor (y, float (detectorFloor), y, count);
    // An arctangent levels off at pi / 2, so this scaling makes a stage with zero offset level off
    // at its knee, before weighting. The knees must not be zero, since a is a divisor below.
    const double knees[2] = { s.knee1 * twoOverPi, s.knee2 * twoOverPi };
    const double offsets[2] = { s.offset1, s.offset2 };
    const double weights[2] = { s.inputScale * std::pow (10.0, s.gain1 / 20.0) * knees[0], s.inputScale * std::pow (10.0, s.gain2 / 20.0) * knees[1] };
    for (int k = 0; k < 2; ++k)
    {
        const double a = knees[k], o = offsets[k];
        float* out = k == 0 ? t : g;
        simdDispatcher->scaleAndOffsetFloat (y, float (o / a), float (a + o * o / a), d, int (count));
        simdDispatcher->divideFloat (y, d, out, int (count));
        ippsAtan_32f_A24 (out, out, Ipp32s (count));
        addHalfTurnWhereNegative (d, y, out, count);
    }
    // The scale in the weights cancels the one inside y, so the gain relates to the unscaled x.
    // With zero offsets, 0 dB gains and a scale of 0.5, each stage adds 0.5 at low levels, 1.0 in
    // total.
    simdDispatcher->weightedSumFloat (t, float (weights[0]), g, float (weights[1]), g, int (count));
    simdDispatcher->divideFloat (g, y, g, int (count));
}

void Self::computeSaturationGain (const double* x, double* g, unsigned count, const XFadeData& s) noexcept
{
    if (count == 0)
        return;
    if (s.amount == 1.0)
    {
        vCVN_vFill (g, 1.0, count);
        return;
    }
    // Stage i: a atan ((y + o) / a) - a atan (o / a) with a = knee x 2 / pi, weighted by
    // scale x 10^(gain / 20); the sum over y is the gain. The constant terms join once.
    double* y = scratchA.data();
    double* t = scratchB.data();
    vCVN_vScale (x, s.inputScale, y, count);
    // y is the final divisor, so silence must not leave it at zero.
    vCVN_vMagnitudeFloor (y, detectorFloor, y, count);
    const double a1 = s.knee1 * twoOverPi, a2 = s.knee2 * twoOverPi;
    const double w1 = s.inputScale * std::pow (10.0, s.gain1 / 20.0) * a1;
    const double w2 = s.inputScale * std::pow (10.0, s.gain2 / 20.0) * a2;
    // This is the weighted sum at y = 0. Subtracting it takes the curve through zero, so the
    // quotient by y stays finite for small y.
    const double offset = w1 * std::atan (s.offset1 / a1) + w2 * std::atan (s.offset2 / a2);
    simdDispatcher->scaleAndOffsetDouble (y, 1.0 / a1, s.offset1 / a1, t, int (count));
    simdDispatcher->scaleAndOffsetDouble (y, 1.0 / a2, s.offset2 / a2, g, int (count));
    ippsAtan_64f_A53 (t, t, Ipp32s (count));
    ippsAtan_64f_A53 (g, g, Ipp32s (count));
    simdDispatcher->weightedSumDouble (t, w1, g, w2, g, int (count));
    simdDispatcher->addScalarDouble (g, -offset, g, int (count));
    simdDispatcher->divideDouble (g, y, g, int (count));
}
