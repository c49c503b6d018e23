/*
 * Runs a stereo block through the tape chain in place. Changed controls first set the curves,
 * filters and gain targets; the block then passes the compander, the equaliser and the input gain.
 * There it splits into a dry part, kept in work, and a wet part that is pre-emphasised, biased,
 * shaped by a look-up table and limited together with the dry part. The last pass sums both and
 * divides by a power of the input gain. The middle exists pass by pass (generalPath) and fused, on
 * the same gains and buffers. Control changes stay flagged until consumeControls, which belongs
 * after process.
 */
#include "plugins/tk27/CVN0352TapeStage.h"

#include "plugins/tk27/CVN0352TapeTables.h"

#include "dsp/library/CVNTargetClones.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <immintrin.h>

namespace
{
    // Drive above 1 steepens the response depth and the waveshaper's gain split.
    constexpr double driveSlope = 1.7034609349399998;
    // Slope minus offset is 1, so the depth meets the plain drive at drive 1 without a jump; drive
    // 2 gives a depth of 2.703.
    constexpr double driveOffset = 0.7034609349399998;
    constexpr double inputGainDbPerDrive = 11.835466977964996;
    constexpr double splitDbPerDepth = 1.6645330220413117;

    double dbToGain (double dB) noexcept { return std::pow (10.0, dB / 20.0); }

    // The saturation look-up over a block, the arithmetic of CVN0352TapeTables::lookUp. The
    // position is clamped to the table before it becomes an index, which gives the same
    // entry for every position an int holds and keeps infinite or huge inputs inside the
    // table (they follow the end segment's slope).
    constexpr int lastSegment = CVN0352TapeTables::saturationSize - 2;

    // dst may be x itself: each sample is read before its result is written, and shapeOversampled
    // depends on that.
    template <typename T>
    void lookUpScalar (const T* table, const T* x, T* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            // Input 0 lands on entry 2048 and one unit of input spans 1024 entries, so 0.25 gives
            // position 2304 and -2 gives position 0.
            const T position = x[i] * T (1024) + T (2048);
            // Only NaN differs from itself. It is caught here because converting it to an int is
            // undefined, and the centre entry keeps it out of the recursive filters and limiter
            // that follow.
            if (! (position == position))
            {
                dst[i] = table[2048];
                continue;
            }
            const T clamped = position > T (0) ? (position < T (lastSegment) ? position : T (lastSegment)) : T (0);
            const int k = static_cast<int> (clamped);
            // Taken from the unclamped position, so it leaves [0, 1) outside the table: input -3
            // gives position -1024, entry 0 and fraction -1024, which extends the first segment in
            // a straight line.
            const T fraction = position - T (k);
            dst[i] = table[k] + fraction * (table[k + 1] - table[k]);
        }
    }

    // AVX2 without FMA: the products and sums round exactly as the scalar loop's.
    __attribute__ ((target ("avx2"))) void lookUpAvx2 (const float* table, const float* x, float* dst, uint32_t n) noexcept
    {
        const __m256 scale = _mm256_set1_ps (1024.0f), centre = _mm256_set1_ps (2048.0f);
        const __m256 low = _mm256_setzero_ps(), high = _mm256_set1_ps (float (lastSegment));
        const __m256 middle = _mm256_set1_ps (table[2048]);
        const __m256 all = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256 position = _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (x + i), scale), centre);
            // max returns its second operand for NaN, so a NaN indexes entry 0 until the blend.
            const __m256i k = _mm256_cvttps_epi32 (_mm256_min_ps (_mm256_max_ps (position, low), high));
            // The conversion to int truncates like the scalar cast, and the fraction again comes
            // from the unclamped position, so both forms extrapolate alike.
            const __m256 fraction = _mm256_sub_ps (position, _mm256_cvtepi32_ps (k));
            // The mask selects all lanes, so the zero source operand never shows in the result.
            // The two gathers fetch table[k] and table[k + 1]; the clamp to lastSegment keeps the
            // second inside the table.
            const __m256 a = _mm256_mask_i32gather_ps (low, table, k, all, 4);
            const __m256 b = _mm256_mask_i32gather_ps (low, table + 1, k, all, 4);
            const __m256 y = _mm256_add_ps (a, _mm256_mul_ps (fraction, _mm256_sub_ps (b, a)));
            _mm256_storeu_ps (dst + i, _mm256_blendv_ps (middle, y, _mm256_cmp_ps (position, position, _CMP_ORD_Q)));
        }
        // The last 0 to 7 samples, or a whole block shorter than 8, take the scalar loop with the
        // same arithmetic.
        lookUpScalar (table, x + i, dst + i, n - i);
    }

    // The double form of the same steps: four lanes, 32-bit indices in a half-width register and a
    // gather scale of 8 bytes.
    __attribute__ ((target ("avx2"))) void lookUpAvx2 (const double* table, const double* x, double* dst, uint32_t n) noexcept
    {
        const __m256d scale = _mm256_set1_pd (1024.0), centre = _mm256_set1_pd (2048.0);
        const __m256d low = _mm256_setzero_pd(), high = _mm256_set1_pd (double (lastSegment));
        const __m256d middle = _mm256_set1_pd (table[2048]);
        const __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m256d position = _mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (x + i), scale), centre);
            const __m128i k = _mm256_cvttpd_epi32 (_mm256_min_pd (_mm256_max_pd (position, low), high));
            const __m256d fraction = _mm256_sub_pd (position, _mm256_cvtepi32_pd (k));
            const __m256d a = _mm256_mask_i32gather_pd (low, table, k, all, 8);
            const __m256d b = _mm256_mask_i32gather_pd (low, table + 1, k, all, 8);
            const __m256d y = _mm256_add_pd (a, _mm256_mul_pd (fraction, _mm256_sub_pd (b, a)));
            _mm256_storeu_pd (dst + i, _mm256_blendv_pd (middle, y, _mm256_cmp_pd (position, position, _CMP_ORD_Q)));
        }
        lookUpScalar (table, x + i, dst + i, n - i);
    }

    // Asked once during static initialisation and constant afterwards, so the audio thread only
    // reads a flag.
    const bool haveAvx2 = __builtin_cpu_supports ("avx2");

    // The waveshaper's pass over one channel in normal mode, in place:
    // w = (lookUp (w pre + bias fade) - offset) residue, with the gains' per-sample values
    // (an easing value's buffer holds its constant for the block while it rests). The pass
    // by pass form skips a resting gain of exactly 1; multiplying by it gives the same value
    // here, since a NaN before the look-up becomes the centre entry and one after it comes
    // from arithmetic, already quiet. offset null: the constant offsetValue.
    void shapeScalar (const double* table, double* w, const double* pre, const double* b, const double* f,
                      const double* offset, double offsetValue, const double* residue, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            // The bias moves the working point on the saturation curve; its constant part is taken
            // off again after the look-up through offset.
            const double x = w[i] * pre[i] + b[i] * f[i];
            double y;
            lookUpScalar (table, &x, &y, 1);
            w[i] = (y - (offset != nullptr ? offset[i] : offsetValue)) * residue[i];
        }
    }

    // Same order of products and sums as shapeScalar, four samples at a time, so the choice of
    // instruction set does not change the result. The three stages share registers and need no
    // intermediate buffer.
    __attribute__ ((target ("avx2"))) void shapeAvx2 (const double* table, double* w, const double* pre, const double* b,
                                                      const double* f, const double* offset, double offsetValue,
                                                      const double* residue, uint32_t n) noexcept
    {
        const __m256d scale = _mm256_set1_pd (1024.0), centre = _mm256_set1_pd (2048.0);
        const __m256d low = _mm256_setzero_pd(), high = _mm256_set1_pd (double (lastSegment));
        const __m256d middle = _mm256_set1_pd (table[2048]);
        const __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
        const __m256d constantOffset = _mm256_set1_pd (offsetValue);
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m256d x = _mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (w + i), _mm256_loadu_pd (pre + i)),
                                             _mm256_mul_pd (_mm256_loadu_pd (b + i), _mm256_loadu_pd (f + i)));
            const __m256d position = _mm256_add_pd (_mm256_mul_pd (x, scale), centre);
            const __m128i k = _mm256_cvttpd_epi32 (_mm256_min_pd (_mm256_max_pd (position, low), high));
            const __m256d fraction = _mm256_sub_pd (position, _mm256_cvtepi32_pd (k));
            const __m256d ta = _mm256_mask_i32gather_pd (low, table, k, all, 8);
            const __m256d tb = _mm256_mask_i32gather_pd (low, table + 1, k, all, 8);
            const __m256d looked = _mm256_add_pd (ta, _mm256_mul_pd (fraction, _mm256_sub_pd (tb, ta)));
            const __m256d y = _mm256_blendv_pd (middle, looked, _mm256_cmp_pd (position, position, _CMP_ORD_Q));
            const __m256d o = offset != nullptr ? _mm256_loadu_pd (offset + i) : constantOffset;
            _mm256_storeu_pd (w + i, _mm256_mul_pd (_mm256_sub_pd (y, o), _mm256_loadu_pd (residue + i)));
        }
        // A null offset has to stay null for the remainder, since null is what selects
        // offsetValue; adding i to it would turn it into a bad pointer.
        shapeScalar (table, w + i, pre + i, b + i, f + i, offset != nullptr ? offset + i : nullptr, offsetValue,
                     residue + i, n - i);
    }

    // The stage's last pass, x = (x + w) bias / ratio with the level in between; a factor or
    // divisor of exactly 1 is left out (the same value: the operand comes from arithmetic).
    enum Operand { none, constant, perSample };

    // The three template parameters move the decisions out of the sample loop. Arrays that a
    // variant does not use are not read, so levels and ratio may hold leftovers when their kind is
    // not perSample.
    template <bool biasPerSample, Operand levelKind, Operand ratioKind>
    CVN_TARGET_CLONES void finishBlock (double* x, const double* w, const double* biasGain, const double* levels,
                                        double level, const double* ratio, double ratioValue, uint32_t n) noexcept
    {
        const double bias0 = biasGain[0];
        for (uint32_t i = 0; i < n; ++i)
        {
            // Sum, bias gain, level, then ratio: the same order as the general path's loop in
            // process, so both round alike. Changing the order here means changing it there.
            double v = (x[i] + w[i]) * (biasPerSample ? biasGain[i] : bias0);
            if constexpr (levelKind == perSample)
                v *= levels[i];
            else if constexpr (levelKind == constant)
                v *= level;
            if constexpr (ratioKind == perSample)
                v /= ratio[i];
            else if constexpr (ratioKind == constant)
                v /= ratioValue;
            x[i] = v;
        }
    }

    // Turns the run-time kind of the ratio into a template argument. All the variants share one
    // signature, so the conditional yields a plain function pointer.
    template <bool biasPerSample, Operand levelKind>
    auto pickFinish (Operand ratioKind) noexcept
    {
        return ratioKind == perSample  ? &finishBlock<biasPerSample, levelKind, perSample>
               : ratioKind == constant ? &finishBlock<biasPerSample, levelKind, constant>
                                       : &finishBlock<biasPerSample, levelKind, none>;
    }

    // Second step of the choice: fixes the kind of the level and passes the ratio on to the
    // overload above.
    template <bool biasPerSample>
    auto pickFinish (Operand levelKind, Operand ratioKind) noexcept
    {
        return levelKind == perSample  ? pickFinish<biasPerSample, perSample> (ratioKind)
               : levelKind == constant ? pickFinish<biasPerSample, constant> (ratioKind)
                                       : pickFinish<biasPerSample, none> (ratioKind);
    }
}

// Picks the vector or the scalar form; both allow dst to equal x.
void CVN0352TapeStage::lookUpBlock (const double* table, const double* x, double* dst, uint32_t n) noexcept
{
    if (haveAvx2)
        lookUpAvx2 (table, x, dst, n);
    else
        lookUpScalar (table, x, dst, n);
}

void CVN0352TapeStage::lookUpBlock (const float* table, const float* x, float* dst, uint32_t n) noexcept
{
    if (haveAvx2)
        lookUpAvx2 (table, x, dst, n);
    else
        lookUpScalar (table, x, dst, n);
}

// The channel count is ignored: buffers and filters are made for two channels. Only hq creates the
// oversampler, and the rest of the class tests that pointer instead of a separate mode flag.
CVN0352TapeStage::CVN0352TapeStage (unsigned block, double rate, unsigned, std::shared_ptr<CVNResetter> resetter, bool hq)
    : sampleRate (rate),
      saturationTable (CVN0352TapeTables::saturation().data()),
      floatWork (2, block),
      ratio (block),
      inputGain (std::make_unique<CVNEasingFloat<double>> (block, rate, resetter)),
      residueGain (std::make_unique<CVNEasingFloat<double>> (block, rate, resetter)),
      wetGain (std::make_unique<CVNEasingFloat<double>> (block, rate, resetter)),
      preSaturationGain (block, rate, resetter),
      wet (2, block),
      residue (2, block),
      preEmphasis (std::make_unique<CVNBiquadM<double>> (2, 4u, block, rate, false, resetter)),
      wetHighPass (std::make_unique<CVNVSButterworth> (2, block, rate, resetter)),
      dryHighPass (std::make_unique<CVNVSButterworth> (2, block, rate, resetter)),
      oversampler (hq ? std::make_unique<CVN0352TapeOversampler> (block, rate) : nullptr),
      bias (block, rate, resetter),
      offset (block),
      biasScratch (block),
      limiter (rate, block),
      compander (block, rate, 2, resetter),
      blockLength (block)
{
    // The response curves are built on first use: make that here, not on the audio thread.
    CVN0352TapeTables::curve (0);
    // Both controls begin as changed, so the first process call works out curves and gain targets
    // even if setParameter was not called before it.
    CVNAbstractDSP::ParameterEntry drive;
    drive.value = drive.previous = 1.0f;
    drive.changed = true;
    CVNAbstractDSP::ParameterEntry lofi;
    lofi.changed = true;
    controls[0] = drive;
    controls[1] = lofi;

    // The size doubles with the rate, rounded up to whole octaves, so bins get no wider than at 48
    // kHz: 4096 up to 48 kHz, 8192 at 88.2 and 96 kHz, 16384 at 192 kHz.
    const unsigned fftSize = 4096u << static_cast<unsigned> (std::ceil (std::max (std::log2 (rate / 48000.0), 0.0)));
    equaliser.setup (block, rate, 2, fftSize, false, 1.0);
    // Tape Amount moves the response with every block under automation.
    equaliser.setDesignOnWorker (true);
    // The three bin arrays get their full size here, so currentResponse can fill them without
    // allocating.
    binCount = fftSize / 2;
    binCountSet = true;
    binFrequencies = CVNArray<double> (binCount);
    response = CVNArray<double> (binCount);
    lookUpScratch = CVNArray<double> (binCount);
    equaliser.getBinFrequencies (binFrequencies.data());

    // A full span of every gain in 150 ms; the input gain spans its +11.8 dB range.
    inputGain->setRampTime (3.9063697561391932, 150.0);
    inputGain->jumpTo (1.0);
    for (auto* r : { residueGain.get(), wetGain.get(), &preSaturationGain })
    {
        r->setRampTime (1.0, 150.0);
        r->jumpTo (1.0);
    }

    if (oversampler != nullptr)
    {
        // The oversampled path looks up in single precision and needs its own copy of the table;
        // without the oversampler it is not filled.
        floatTable = CVNArray<float> (CVN0352TapeTables::saturationSize);
        for (int k = 0; k < CVN0352TapeTables::saturationSize; ++k)
            floatTable[static_cast<size_t> (k)] = static_cast<float> (saturationTable[k]);
    }

    initFilters();
    // Makes the first active block work out the bias offset instead of relying on lastOffset.
    offsetValid = true;
}

void CVN0352TapeStage::initFilters() noexcept
{
    auto& first = preEmphasis->getChannel (0);
    first.clearCoefficients();
    preEmphasis->reset();
    wetHighPass->reset();

    // Low shelf 45 Hz +7.5 dB, high shelf 8 kHz +3.5 dB (slopes 0.5), -1.5 dB, all-pass at 33.27 Hz.
    CVNBiquadSection sections[4];
    // Each design call appends behind the sections already written and returns how many it added.
    // The array has room for four, so another filter needs a larger array and a matching section
    // limit in the constructor.
    unsigned count = 0;
    count += designBiquadSections (sections + count, sampleRate, 45.0, 7.5, 0.5, 0.0, CVNBiquadLowShelf, false);
    count += designBiquadSections (sections + count, sampleRate, 8000.0, 3.5, 0.5, 0.0, CVNBiquadHighShelf, false);
    count += designBiquadSections (sections + count, sampleRate, 1000.0, -1.5, 0.7071067811865476, 0.0, CVNBiquadGain, false);
    count += designBiquadSections (sections + count, sampleRate, 33.27, 0.0, 0.7071067811865476, 1.0, CVNBiquadAllPass, false);
    // Both channels get identical sections, which keeps their phase equal.
    for (int c = 0; c < preEmphasis->getNumChannels(); ++c)
        preEmphasis->getChannel (c).setSections (sections, count);
    // Neutral values until updateCurves sees a drive above 0: 1 to any power is 1, so the output
    // level starts without effect.
    levelBase = 1.0;
    levelExponent = 1.0;
}

// Takes the keys the constructor entered, 0 for drive and 1 for lo-fi, and throws for an unknown
// one. It only records the value; process acts on the flag at the next block.
void CVN0352TapeStage::setParameter (int key, float value)
{
    auto found = controls.find (key);
    if (found == controls.end())
        throw std::out_of_range ("invalid map<K, T> key");
    auto& e = found->second;
    // The first value after a jump request overwrites previous as well, so no direction of change
    // is recorded.
    if (e.jumpNext)
    {
        e.value = e.previous = value;
        e.changed = true;
        e.jumpNext = false;
        return;
    }
    if (value == e.value)
        return;
    e.previous = e.value;
    e.value = value;
    e.changed = true;
    // The direction flags add up until consumeControls: going from 0.5 to 0.8 and then to 0.2
    // within one block leaves both set, with previous at 0.8.
    e.wentUp = e.wentUp || value > e.previous;
    e.wentDown = e.wentDown || value < e.previous;
}

// process reads the changed flags but leaves them set. Without this call after the block, curves,
// filters and targets would be worked out again for each following block.
void CVN0352TapeStage::consumeControls() noexcept
{
    for (auto& [key, e] : controls)
    {
        e.previous = e.value;
        e.changed = e.wentUp = e.wentDown = false;
    }
}

// The dry signal is delayed by the same amount on the resting path too, so the figure holds
// whether or not the wet side is active.
int CVN0352TapeStage::getOversamplerLatency() const noexcept
{
    return oversampler != nullptr ? static_cast<int> (oversampler->converters.latency) : 0;
}

// The dry delay is deliberately not part of this: process calls reset on the way into the resting
// path and goes on reading the delay at once.
void CVN0352TapeStage::reset() noexcept
{
    bias.restartFade();
    limiter.reset();
    if (oversampler != nullptr)
    {
        oversampler->converters.up.reset();
        oversampler->converters.down.reset();
    }
    equaliser.reset();
    // Lets process call reset once on entering rest rather than for each silent block.
    active = false;
}

namespace
{
    /** The lo-fi position between two of the three curve points: curves a and a + 1, weight t. */
    void lofiPoints (double e, int& a, double& t) noexcept
    {
        a = 0;
        t = 3.0 * e;
        // At exactly 1/3 the first pair with t = 1 equals the second pair with t = 0, so the
        // change of pair is seamless. Examples: 0.25 gives a = 0, t = 0.75; 0.5 gives a = 1, t =
        // 0.5; from 2/3 on t stays at 1.
        if (e > 1.0 / 3.0)
        {
            a = 1;
            t = std::min (3.0 * (e - 1.0 / 3.0), 1.0);
        }
    }
}

// Fills the stage's response array from the drive and lo-fi values that updateCurves stored, and
// returns a pointer to that array, which the next call overwrites.
const double* CVN0352TapeStage::CurveResponse::currentResponse() noexcept
{
    auto& s = stage;
    const double d = s.responseDrive, e = s.responseLofi;
    // Written as a negation so that NaN also ends in the zero response.
    if (! (d > 0.0))
    {
        std::fill_n (s.response.data(), s.binCount, 0.0);
        return s.response.data();
    }
    // Up to lo-fi 2/3 this is 48000; beyond that it falls to 32000 at 1. A bin at 1 kHz then moves
    // from curve position 170.7 to 256, so the whole curve shifts down in frequency once the blend
    // has reached the last curve.
    const double f = std::min (5.0 / 3.0 - e, 1.0) * 48000.0;
    const double depth = d > 1.0 ? driveSlope * d - driveOffset : d;
    int a;
    double t;
    lofiPoints (e, a, t);
    const auto& curveA = CVN0352TapeTables::curve (a);
    const auto& curveB = CVN0352TapeTables::curve (a + 1);
    for (uint32_t k = 0; k < s.binCount; ++k)
    {
        const double position = s.binFrequencies[k] * 8192.0 / f;
        const double ca = CVN0352TapeTables::curveAt (curveA, position);
        const double cb = CVN0352TapeTables::curveAt (curveB, position);
        s.response[k] = (cb * t + ca * (1.0 - t)) * depth;
    }
    return s.response.data();
}

void CVN0352TapeStage::updateCurves (double d, double e) noexcept
{
    // With drive 0 the previous level base and exponent stay, because the gains are still ramping
    // to rest and the output level must not jump meanwhile. At rest both powers give 1 in any
    // case.
    if (d > 0.0)
    {
        int a;
        double t;
        lofiPoints (e, a, t);
        const int b = a + 1;
        // The blend is between linear gains, not between the dB values.
        levelBase = dbToGain (lofiOffsetsDb[b]) * t + dbToGain (lofiOffsetsDb[a]) * (1.0 - t);
        levelExponent = lofiExponents[b] * t + lofiExponents[a] * (1.0 - t);
    }
    // The bins are worked out only when the equaliser designs them: during its crossover
    // only the latest setting counts.
    responseDrive = d;
    responseLofi = e;
    // The equaliser fetches the bins through curveResponse, which reads the two values just
    // stored, so they have to be set before this call.
    equaliser.setResponseFrom (curveResponse);

    if (d == 0.0)
    {
        wetHighPass->setFilter (0.0, 0.0, 0.0);
        dryHighPass->setFilter (0.0, 0.0, 0.0);
    }
    else
    {
        // Runs from 18 Hz at lo-fi 0 over 35.5 Hz at 0.5 to 88 Hz at 1. The order grows with drive
        // to 2 and stays there from drive 1 up.
        const double frequency = 70.0 * e * e + 18.0;
        const double order = 2.0 * std::min (d, 1.0);
        const double gain = 1.75 * e * e * e;
        // Wet and dry are summed in the last pass, so both filters take the same settings;
        // different ones would shift their phases against each other.
        wetHighPass->setFilter (frequency, order, gain);
        dryHighPass->setFilter (frequency, order, gain);
    }

    // 0.5 at lo-fi 0, 0.65 at 0.25, capped near 0.8 at 1. The cap is 1 minus the float value of
    // 0.2, so parameterOffset plus parameterRange does not exceed 1.
    const double h = std::min (0.5 + static_cast<double> (0.3f) * std::sqrt (e), 0.7999999970197678);
    // 0.001 at lo-fi 0 and 0.501 at 1 with drive 1 or more; below that it scales with drive, so
    // drive 0 turns the compander off.
    compander.amount.setTarget ((0.5 * e * e + 0.001) * std::min (d, 1.0));
    compander.parameterOffset = static_cast<double> (0.2f);
    compander.parameterRange = h;
    compander.mapScale = h;
    compander.mapOffset = 0.0;
}

// Used by the general path: reads wet and leaves the shaped signal in residue, either straight
// from the double table or through the oversampler in single precision.
void CVN0352TapeStage::saturate (uint32_t n) noexcept
{
    if (oversampler == nullptr)
    {
        for (unsigned c = 0; c < 2; ++c)
            lookUpBlock (saturationTable, wet.getChannel (c), residue.getChannel (c), n);
        return;
    }

    floatWork.copyFrom (wet, n);
    shapeOversampled (n);
    residue.copyFrom (oversampler->downBuffer, n);
}

// Takes its input from floatWork and leaves the result in the oversampler's downBuffer, for both
// saturate and shapeFused.
void CVN0352TapeStage::shapeOversampled (uint32_t n) noexcept
{
    auto& os = *oversampler;
    // Stays 0 if the converter is not set up or the block is too long for it; the look-up then has
    // nothing to do and the way down is skipped.
    unsigned upCount = 0;
    auto& up = os.converters.up;
    auto& down = os.converters.down;
    if (up.isSetUp() && n <= up.getMaxSourceLength())
        up.processSrc (floatWork, n, os.upBuffer, upCount);
    for (unsigned c = 0; c < 2; ++c)
        lookUpBlock (floatTable.data(), os.upBuffer.getChannel (c), os.upBuffer.getChannel (c), upCount);
    unsigned downCount = 0;
    if (upCount > 0 && down.isSetUp() && upCount <= down.getMaxSourceLength())
        down.processSrc (os.upBuffer, upCount, os.downBuffer, downCount);
}

void CVN0352TapeStage::process (CVNAudioBuffer<double>& work, uint32_t n) noexcept
{
    // Gains and scratch buffers hold blockLength samples, so a longer request is cut to that. An
    // empty block or fewer than two channels returns with work unchanged.
    n = std::min (n, blockLength);
    if (n == 0 || work.getNumChannels() < 2)
        return;

    const auto& driveEntry = controls[0];
    const auto& lofiEntry = controls[1];
    const double d = static_cast<double> (driveEntry.value);
    const double e = static_cast<double> (lofiEntry.value);

    if (driveEntry.changed || lofiEntry.changed)
        updateCurves (d, e);

    if (driveEntry.changed)
    {
        if (d >= 1.0)
        {
            // At drive 2 the input gain is +11.84 dB and h is 2.84 dB: the shaper's input is
            // scaled by 0.72 and its output by 1.39. The two cancel for small signals, so the
            // split changes how deep the signal goes into the curve.
            inputGain->setTarget (dbToGain ((d - 1.0) * inputGainDbPerDrive));
            const double h = (driveSlope * d - driveOffset - 1.0) * splitDbPerDepth;
            preSaturationGain.setTarget (dbToGain (-h));
            residueGain->setTarget (dbToGain (h));
            wetGain->setTarget (1.0);
        }
        else
        {
            // Below drive 1 the wet part fades through two gains, one before and one after the
            // limiter: at 0.5 it is scaled by 0.25 while the limiter rests. Both branches give 1
            // throughout at drive 1.
            inputGain->setTarget (1.0);
            residueGain->setTarget (d);
            wetGain->setTarget (d);
            preSaturationGain.setTarget (1.0);
        }
    }
    // Lo-fi 1 gives 0.4 up to drive 1, 0.2 at drive 1.5 and 0 from drive 2.
    if (driveEntry.changed || lofiEntry.changed)
        bias.bias.setTarget (0.4 * std::max (e * e - (std::max (d, 1.0) - 1.0), 0.0));

    // Runs before the split, so dry and wet carry the same compander gain.
    compander.process (work, n);

    // The equaliser works on a single-precision copy. When it returns false, the double-precision
    // signal in work is used instead.
    floatWork.copyFrom (work, n);
    const bool equalised = equaliser.process (floatWork, n);

    inputGain->advance (n);
    if (generalPath)
    {
        if (equalised)
            work.copyFrom (floatWork, n);
        inputGain->applyGain (work, n);
        wet.copyFrom (work, n);
    }
    else
        takeEqualised (work, equalised, n);
    // The gains advance once per block and before the resting check, so their ramps also run to
    // the end on that path.
    residueGain->advance (n);
    wetGain->advance (n);
    preSaturationGain.advance (n);

    // Placed before the resting check too, which keeps the filter state in step with the signal
    // while the wet side is silent.
    preEmphasis->process (wet, n);

    // The output is divided by input gain to the power levelExponent, which compensates the level:
    // exponent 1 would undo the gain fully. While the gain ramps this needs a value per sample.
    const bool ratioConstant = ! inputGain->isRamping();
    const double ratioValue = std::pow (inputGain->getOutput(), levelExponent);
    if (! ratioConstant)
    {
        const double* g = inputGain->getValues();
        for (uint32_t i = 0; i < n; ++i)
            ratio[i] = std::pow (g[i], levelExponent);
    }

    bias.update (*wetGain, n);

    // Both gains must have arrived, the wet one at 0 and the input one at 1. During their ramps
    // the full path still runs, which avoids a click.
    if (! wetGain->isRamping() && wetGain->getOutput() == 0.0 && ! inputGain->isRamping() && inputGain->getOutput() == 1.0)
    {
        if (active)
            reset();
        dryHighPass->processPair (work.getChannel (0), work.getChannel (1), n);
        if (oversampler != nullptr)
        {
            // The delay runs on although nothing is oversampled here, so the latency stays the
            // same when the wet side comes back.
            oversampler->dryDelay.write (work, n);
            oversampler->dryDelay.read (oversampler->converters.latency, work, n);
        }
        return;
    }

    active = true;
    if (bias.varying)
        offsetValid = true;
    if (offsetValid)
    {
        // Shapes silence plus bias to find what the bias alone produces. Subtracting this later
        // keeps a constant level out of the wet signal.
        std::fill_n (biasScratch.data(), n, 0.0);
        bias.apply (biasScratch.data(), biasScratch.data(), n);
        lookUpBlock (saturationTable, biasScratch.data(), offset.data(), n);
        // Once the bias rests and the last offset has moved by less than 1e-6 per sample since the
        // previous block (5.12e-4 for 512 samples), a single constant replaces the array, already
        // for this block. The comparison needs the old lastOffset, so the update follows it.
        if (! bias.varying && std::abs (lastOffset - offset[n - 1]) / n < 1e-6)
            offsetValid = false;
        lastOffset = offset[n - 1];
    }

    if (generalPath)
    {
        for (unsigned c = 0; c < 2; ++c)
        {
            preSaturationGain.applyGain (wet.getChannel (c), n);
            bias.apply (wet.getChannel (c), wet.getChannel (c), n);
        }

        saturate (n);
        if (oversampler != nullptr)
        {
            // The shaped signal comes back late by the converters' latency. The dry part has to be
            // delayed before the limiter, which adds the two sample by sample.
            oversampler->dryDelay.write (work, n);
            oversampler->dryDelay.read (oversampler->converters.latency, work, n);
        }

        for (unsigned c = 0; c < 2; ++c)
        {
            double* w = wet.getChannel (c);
            const double* r = residue.getChannel (c);
            // The offset goes before the residue gain is applied, since it was worked out on the
            // unscaled table output.
            for (uint32_t i = 0; i < n; ++i)
                w[i] = r[i] - (offsetValid ? offset[i] : lastOffset);
            residueGain->applyGain (w, n);
        }
        limiter.process (wet, work, n);
    }
    else
        shapeFused (work, n);

    const double* biasGain = bias.getGain();
    const double* wetValues = wetGain->getValues();
    // The output level base^wet, taken once per frame while the wet gain rests and once per
    // sample for both channels while it moves (the scratch is free once the offset is made).
    const bool wetRamping = wetGain->isRamping();
    // A wet gain resting at 0 leaves the level at 1, which is what base^0 gives.
    const bool levelConstant = ! wetRamping && wetGain->getOutput() > 0.0;
    const double level = levelConstant ? std::pow (levelBase, wetGain->getOutput()) : 1.0;
    double* levels = biasScratch.data();
    if (wetRamping)
        for (uint32_t i = 0; i < n; ++i)
            levels[i] = std::pow (levelBase, wetValues[i]);
    // The fused form has already applied the wet gain inside the limiter, so doing it there again
    // would apply it twice.
    if (generalPath)
        for (unsigned c = 0; c < 2; ++c)
            wetGain->applyGain (wet.getChannel (c), n);
    CVNVSButterworth::processPairs (*dryHighPass, work.getChannel (0), work.getChannel (1), *wetHighPass, wet.getChannel (0),
                                    wet.getChannel (1), n);
    if (generalPath)
    {
        for (unsigned c = 0; c < 2; ++c)
        {
            const double* w = wet.getChannel (c);
            double* x = work.getChannel (c);
            for (uint32_t i = 0; i < n; ++i)
            {
                double v = (x[i] + w[i]) * (bias.varying ? biasGain[i] : biasGain[0]);
                if (wetRamping)
                    v *= levels[i];
                else if (levelConstant)
                    v *= level;
                x[i] = v / (ratioConstant ? ratioValue : ratio[i]);
            }
        }
        return;
    }

    // A ramp needs the array, a resting value other than 1 a constant, and a value of exactly 1 no
    // operation. The chosen variant serves both channels.
    const Operand levelKind = wetRamping ? perSample : levelConstant && level != 1.0 ? constant : none;
    const Operand ratioKind = ! ratioConstant ? perSample : ratioValue != 1.0 ? constant : none;
    const auto finish = bias.varying ? pickFinish<true> (levelKind, ratioKind) : pickFinish<false> (levelKind, ratioKind);
    for (unsigned c = 0; c < 2; ++c)
        finish (work.getChannel (c), wet.getChannel (c), biasGain, levels, level, ratio.data(), ratioValue, n);
}

// Does the general path's copy, input gain and second copy in one pass, leaving the same signal in
// work and wet. The four cases are equalised or not, with or without a gain.
void CVN0352TapeStage::takeEqualised (CVNAudioBuffer<double>& work, bool equalised, uint32_t n) noexcept
{
    // A resting gain of exactly 1 is left out, as applyGain does (a NaN from the input keeps its bits).
    const double* g = inputGain->getValues();
    const bool unity = ! inputGain->isRamping() && g[0] == 1.0;
    for (unsigned c = 0; c < 2; ++c)
    {
        double* x = work.getChannel (c);
        double* w = wet.getChannel (c);
        const float* e = floatWork.getChannel (c);
        if (equalised && unity)
            for (uint32_t i = 0; i < n; ++i)
                w[i] = x[i] = static_cast<double> (e[i]);
        else if (equalised)
            for (uint32_t i = 0; i < n; ++i)
                w[i] = x[i] = static_cast<double> (e[i]) * g[i];
        else if (unity)
            std::copy_n (x, n, w);
        else
            for (uint32_t i = 0; i < n; ++i)
                w[i] = x[i] = x[i] * g[i];
    }
}

// Joins gain, bias, look-up, offset and residue gain in one loop per channel. It reads the gains'
// values, so these must have been advanced for the block before.
void CVN0352TapeStage::shapeFused (CVNAudioBuffer<double>& work, uint32_t n) noexcept
{
    const double* pre = preSaturationGain.getValues();
    const double* b = bias.bias.getValues();
    const double* f = bias.fade.getValues();
    const double* r = residueGain->getValues();
    // Null tells the shapers to use the constant lastOffset.
    const double* off = offsetValid ? offset.data() : nullptr;
    if (oversampler == nullptr)
    {
        for (unsigned c = 0; c < 2; ++c)
            (haveAvx2 ? shapeAvx2 : shapeScalar) (saturationTable, wet.getChannel (c), pre, b, f, off, lastOffset, r, n);
    }
    else
    {
        auto& os = *oversampler;
        // Into single precision on the way in, back to double on the way out of the
        // converters, with the gains and offsets of the pass by pass form.
        for (unsigned c = 0; c < 2; ++c)
        {
            const double* w = wet.getChannel (c);
            // floatWork is free again here: takeEqualised has already moved the equalised signal
            // out of it.
            float* to = floatWork.getChannel (c);
            for (uint32_t i = 0; i < n; ++i)
                to[i] = static_cast<float> (w[i] * pre[i] + b[i] * f[i]);
        }
        shapeOversampled (n);
        // As in the general path, the dry part is delayed before the limiter adds it to the wet
        // one.
        os.dryDelay.write (work, n);
        os.dryDelay.read (os.converters.latency, work, n);
        for (unsigned c = 0; c < 2; ++c)
        {
            double* w = wet.getChannel (c);
            const float* from = os.downBuffer.getChannel (c);
            for (uint32_t i = 0; i < n; ++i)
                w[i] = (static_cast<double> (from[i]) - (off != nullptr ? off[i] : lastOffset)) * r[i];
        }
    }
    // The wet gain goes in as the factor after limiting, so the limiter still judges the sum at
    // full wet level and no separate gain pass is needed.
    limiter.process (wet, work, n, wetGain->getValues());
}
