#include "plugins/rsqa/CVN0347GoldilocksClipper.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNBiquadSection.h"
#include "dsp/library/CVNConstexprMath.h"
#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ipp.h"
#include "plugins/rsqa/CVNHilbert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <cstring>

namespace
{
    // -0.01 dB, or -0.05 dB in HQ mode, where the sample stage's converters smear the gain.
    constexpr double ceilingStandard = constexprExp (-0.0011512925464970227);
    constexpr double ceilingHQ = constexprExp (-0.005756462732485115);

    constexpr double lookAheadSeconds = 0.008;
    constexpr double hilbertBeta = 2.7;
    constexpr double converterReferenceRate = 88200.0;
    constexpr unsigned converterBaseFactor = 8;
    constexpr int converterQuality = 8;

    constexpr double kneeAtUnity = 0.9432, kneeSlope = 0.3028, kneeExponent = 1.296;
    constexpr double kneeFloor = 0.10000000000000007;
    constexpr double curveExponent = 0.98;
    constexpr double decibelsPerNeper = 8.685889638065037;

    // Envelopes at this level over the drive are left alone by the warp; below it they are
    // pushed down, above it drawn towards 1.
    constexpr double warpLevel = 0.42169650342858245;
    constexpr double envelopeFloor = 1.0000000000000012e-6;

    // A release of 100:1 (ln 100) in release time x multiplier / s, with s the drop in dB
    // per 5 samples at 48 kHz, at least 0.01.
    constexpr double releaseSettle = 4.605170185988091;
    constexpr double releaseMinimumSpeed = 0.01;
    constexpr double smootherFrequency = 4.0;

    // The curve at a fixed drive of 0.8253 dB: P, its knee and 1 / P, and the cubic's
    // coefficients in q = (s - k) / (1 - k) with 1 / (1 - k) and k / (1 - k).
    constexpr double brickwallDrive = 1.0996766410009446;
    constexpr double brickwallKnee = 0.7071060696603892;
    constexpr double brickwallInverseDrive = 0.9093582265144623;
    constexpr double brickwallSquare = -0.006135992663223178;
    constexpr double brickwallCube = -0.09354064833772147;
    constexpr double brickwallScale = 3.4142052682365223;
    constexpr double brickwallOffset = 2.4142052682365223;

    unsigned bFor (unsigned oversampling) noexcept { return std::max (1u, oversampling); }

    unsigned converterFactorFor (double sr, bool hq) noexcept
    {
        if (! hq)
            return 1;
        return converterBaseFactor / std::max (1u, unsigned (std::floor (sr / converterReferenceRate)));
    }

    /** dst = src^p (src > 0) over whole arrays, on the vector layer's logarithm and exponential. */
    void power (const double* src, double p, double* dst, unsigned n) noexcept
    {
        ippsLn_64f_A53 (src, dst, Ipp32s (n));
        simdDispatcher->scaleDouble (dst, p, dst, int (n));
        ippsExp_64f_A53 (dst, dst, Ipp32s (n));
    }

    /** x = x^p (x > 0): a power of 1 copies, 0 gives 1. */
    void raise (double* x, double p, unsigned n) noexcept
    {
        if (p == 1.0)
            return;
        if (p == 0.0)
            vCVN_vFill (x, 1.0, n);
        else
            power (x, p, x, n);
    }

    /** The bits of a double and back: for magnitudes (never negative) their order is that
        of the integers, and integer compares and selects run as vectors where floating-point
        ones (which may raise exceptions) keep the compiler's loops scalar. */
    template <typename T>
    using BitsOf = std::conditional_t<sizeof (T) == 8, int64_t, int32_t>;

    template <typename T>
    BitsOf<T> bitsOf (T x) noexcept
    {
        BitsOf<T> b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    template <typename T>
    T fromBits (BitsOf<T> b) noexcept
    {
        T x;
        std::memcpy (&x, &b, sizeof x);
        return x;
    }

    /** c ? a : b for c 0 or 1, without a branch. */
    template <typename T>
    T pick (BitsOf<T> c, T a, T b) noexcept
    {
        const BitsOf<T> m = -c;
        return fromBits<T> ((bitsOf (a) & m) | (bitsOf (b) & ~m));
    }

    float peakMagnitude (const float* x, unsigned n) noexcept
    {
        float m[8] = {};
        unsigned i = 0;
        for (; i + 8 <= n; i += 8)
            for (unsigned j = 0; j < 8; ++j)
                m[j] = std::max (m[j], std::abs (x[i + j]));
        for (; i < n; ++i)
            m[0] = std::max (m[0], std::abs (x[i]));
        for (unsigned j = 1; j < 8; ++j)
            m[0] = std::max (m[0], m[j]);
        return m[0];
    }

    /** dst = src^p (src > 0) in single precision. */
    void power (const float* src, float p, float* dst, unsigned n) noexcept
    {
        ippsLn_32f_A24 (src, dst, Ipp32s (n));
        simdDispatcher->scaleFloat (dst, p, dst, int (n));
        ippsExp_32f_A24 (dst, dst, Ipp32s (n));
    }

    /** The largest |x|, over four running maxima (their chains overlap). */
    double peakMagnitude (const double* x, unsigned n) noexcept
    {
        double m[4] = {};
        unsigned i = 0;
        for (; i + 4 <= n; i += 4)
            for (unsigned j = 0; j < 4; ++j)
                m[j] = std::max (m[j], std::abs (x[i + j]));
        for (; i < n; ++i)
            m[0] = std::max (m[0], std::abs (x[i]));
        return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
    }
}

CVN0347GoldilocksClipper::CVN0347GoldilocksClipper (const CVNAudioBaseM::Config& config, unsigned oversamplingIn)
    : CVNAudioBaseM (config),
      oversampling (bFor (oversamplingIn)),
      hq (oversampling >= 2),
      ceiling (hq ? ceilingHQ : ceilingStandard),
      hilbertLength (CVNHilbert<double>::tapsFor (lookAheadSeconds, config.sampleRate, oversampling)),
      lookAhead ((hilbertLength - 1) / 2),
      converterFactor (converterFactorFor (config.sampleRate, hq)),
      converters (hq ? std::make_unique<CVNSRCPair> (config.maxBlockSize, config.sampleRate, unsigned (config.numChannels),
                                                     converterFactor, converterQuality)
                     : nullptr),
      pairLatency (converters != nullptr ? converters->latency : 0u),
      latency (lookAhead + pairLatency),
      roles (size_t (std::max (0, config.numChannels)), ungrouped),
      total (unsigned (config.numChannels), config.maxBlockSize),
      brickwall (unsigned (config.numChannels), config.maxBlockSize),
      envelopeGain (unsigned (config.numChannels), config.maxBlockSize),
      scratch (unsigned (config.numChannels), config.maxBlockSize * converterFactor),
      metered (unsigned (config.numChannels), config.maxBlockSize),
      envelope (unsigned (config.numChannels), config.maxBlockSize),
      delayed (unsigned (config.numChannels), config.maxBlockSize),
      accumulator (1, config.maxBlockSize),
      ratio (unsigned (config.numChannels), config.maxBlockSize),
      compensated (unsigned (config.numChannels), config.maxBlockSize),
      limiterState (config.maxBlockSize, config.sampleRate),
      smoother (CVNAudioBaseM::Config (config.numChannels, config.maxBlockSize, config.sampleRate, nullptr), 1, false),
      releaseState (size_t (std::max (0, config.numChannels)), 0.0),
      releaseLogState (size_t (std::max (0, config.numChannels)), 0.0),
      driveGain (config),
      driveCompensation (config),
      limiterAmount (config),
      wetAmount (config),
      outputCompensation (config),
      inputGain (config)
{
    const unsigned channels = unsigned (std::max (0, config.numChannels));
    lookAheadDelay.setup (channels, config.maxBlockSize, lookAhead);
    gainDelay.setup (channels, config.maxBlockSize, latency);

    const unsigned upsampledLength = converters != nullptr ? converters->up.getMaxDestLength() : config.maxBlockSize;
    work = CVNArray<double> (std::max (upsampledLength, config.maxBlockSize));
    driveLine = CVNArray<double> (work.size());
    kneeLine = CVNArray<double> (work.size());
    if (converters != nullptr)
    {
        envelopeGainDelay.setup (channels, config.maxBlockSize, pairLatency);
        upsampledFloat = CVNAudioBuffer<float> (channels, std::max (upsampledLength, converters->down.getMaxDestLength()));
        upsampled = CVNAudioBuffer<double> (channels, upsampledLength);
        workFloat = CVNArray<float> (upsampledLength);
        driveLineFloat = CVNArray<float> (upsampledLength);
        kneeLineFloat = CVNArray<float> (upsampledLength);
        scratch = CVNAudioBuffer<double> (channels, std::max (upsampledLength, config.maxBlockSize));
    }

    // A windowed ideal Hilbert transformer, the compressor detector's design, whose delay is
    // the look-ahead.
    std::vector<double> taps (hilbertLength);
    CVNHilbert<double>::designKernel (taps.data(), hilbertLength, hilbertBeta);
    hilbert = std::make_unique<CVNOverlapSaveFIR> (channels, config.maxBlockSize, taps.data(), hilbertLength);

    smoother.setFilter (smootherFrequency, 0.0, 0.0, 1.0, CVNBiquadButterworthLowPass);

    driveGain.jumpTo (1.0);
    driveCompensation.jumpTo (1.0);
    outputCompensation.jumpTo (1.0);
    limiterAmount.jumpTo (1.0);
    wetAmount.jumpTo (1.0);
    inputGain.addTransform (CVNEasingFloat<double>::decibelsToGain);
    inputGain.setRampTime (12.0, 12.0 / 80.0 * 1000.0);
    inputGain.jumpTo (0.0);
    inputGain.addLinked (CVNEasingFloat<double>::toThePowerOfOther, &wetAmount);
    outputCompensation.addLinked (CVNEasingFloat<double>::toThePowerOfOther, &limiterAmount);
    limiterState.setImmediate ({ 1.0, false });
    // Until the first block every target is taken at once.
    for (auto* ramp : { &driveGain, &driveCompensation, &limiterAmount, &wetAmount, &outputCompensation, &inputGain })
        ramp->reset();

    for (auto* view : { &inPiece, &dryPiece, &gainPiece })
        view->channels.assign (channels, nullptr);

    reset();
}

CVN0347GoldilocksClipper::~CVN0347GoldilocksClipper() = default;

void CVN0347GoldilocksClipper::reset() noexcept
{
    smoother.reset();
    lookAheadDelay.reset();
    gainDelay.reset();
    std::fill (releaseState.begin(), releaseState.end(), 0.0);
    std::fill (releaseLogState.begin(), releaseLogState.end(), 0.0);
    hilbert->clear();
    if (converters != nullptr)
    {
        converters->up.reset (0.0f);
        converters->down.reset (1.0f);
        envelopeGainDelay.fill (1.0);
        unityRun = 0;
    }
}

double CVN0347GoldilocksClipper::kneeFor (double driveGain) noexcept
{
    const double k = kneeAtUnity - kneeSlope * std::pow (decibelsPerNeper * std::log (driveGain), kneeExponent);
    return k < kneeFloor || std::isnan (k) ? kneeFloor : k;
}

void CVN0347GoldilocksClipper::setGroup (Role role, const std::vector<unsigned>& channels, CVNArray<double>& groupAccumulator)
{
    auto& list = role == inCentre ? centreChannels : lfeChannels;
    for (auto& r : roles)
        if (r == role)
            r = ungrouped;
    list.clear();
    for (const unsigned c : channels)
        if (c < roles.size() && std::find (list.begin(), list.end(), c) == list.end())
        {
            list.push_back (c);
            roles[c] = role;
        }
    groupAccumulator = list.empty() ? CVNArray<double>() : CVNArray<double> (maxBlockSize);
}

void CVN0347GoldilocksClipper::setCentreChannels (const std::vector<unsigned>& channels)
{
    setGroup (inCentre, channels, centreAccumulator);
}

void CVN0347GoldilocksClipper::setLfeChannels (const std::vector<unsigned>& channels)
{
    setGroup (inLfe, channels, lfeAccumulator);
}

void CVN0347GoldilocksClipper::updateLimiterMix() noexcept
{
    const double amount = (limiterOn ? 1.0 : 0.0) * wetAmountSetting;
    const bool flag = brickwallRequested && limiterOn && amount != 1.0;
    // A new instance takes its first settings as they are: its first blocks are limited.
    if (immediateState)
        limiterState.setImmediate ({ amount, flag });
    else
        limiterState.setState ({ amount, flag });
    limiterAmount.setTarget (amount);
    wetAmount.setTarget (wetAmountSetting);
}

void CVN0347GoldilocksClipper::process (const CVNAudioBuffer<double>& in, const CVNAudioBuffer<double>& dry,
                                        CVNAudioBuffer<double>& gain, unsigned n) noexcept
{
    if (n <= maxBlockSize)
    {
        processPiece (in, dry, gain, n);
        return;
    }
    const auto point = [] (CVNAudioBuffer<double>& view, const CVNAudioBuffer<double>& source, unsigned offset)
    {
        view.numChannels = std::min<uint32_t> (source.numChannels, uint32_t (view.channels.size()));
        for (uint32_t c = 0; c < view.numChannels; ++c)
            view.channels[c] = source.channels[c] + offset;
    };
    for (unsigned offset = 0; offset < n; offset += maxBlockSize)
    {
        point (inPiece, in, offset);
        point (dryPiece, dry, offset);
        point (gainPiece, gain, offset);
        processPiece (inPiece, dryPiece, gainPiece, std::min (maxBlockSize, n - offset));
    }
}

void CVN0347GoldilocksClipper::processPiece (const CVNAudioBuffer<double>& in, const CVNAudioBuffer<double>& dry,
                                             CVNAudioBuffer<double>& gain, unsigned n) noexcept
{
    if (n == 0)
        return;
    immediateState = false;
    driveGain.advance (n);
    driveCompensation.advance (n);
    limiterState.beginBlock (n);
    limiterAmount.advance (n);
    wetAmount.advance (n);
    outputCompensation.advance (n);
    inputGain.advance (n);

    const auto channels = uint32_t (numChannels);
    for (uint32_t c = 0; c < channels; ++c)
        driveCompensation.applyGain (in.getChannel (std::min (c, std::max (1u, in.numChannels) - 1)), compensated.getChannel (c), n);
    lookAheadDelay.write (compensated, n);
    lookAheadDelay.read (lookAhead, delayed, n);
    hilbert->process (compensated, envelope, n);

    computeEnvelope (n);
    warp (n);
    if (hasGroups() && linkMode != noLink)
    {
        // The groups' amounts mix levels: linked as levels, then back to logarithms.
        for (uint32_t c = 0; c < channels; ++c)
            ippsExp_64f_A53 (ratio.getChannel (c), envelope.getChannel (c), Ipp32s (n));
        link (n);
        for (uint32_t c = 0; c < channels; ++c)
            ippsLn_64f_A53 (envelope.getChannel (c), ratio.getChannel (c), Ipp32s (n));
    }
    else
    {
        linkLogarithms (n);
        for (uint32_t c = 0; c < channels; ++c)
            ippsExp_64f_A53 (ratio.getChannel (c), envelope.getChannel (c), Ipp32s (n));
    }
    release (n);
    smoother.process (envelope, n);
    // Oversampled, the sample stage's converters and delay carry state.
    if (! gainUnused || converters != nullptr)
    {
        for (uint32_t c = 0; c < channels; ++c)
            ruveGain (envelope.getChannel (c), envelopeGain.getChannel (c), n, n);
        computeSampleGain (n);
        for (uint32_t c = 0; c < channels; ++c)
            simdDispatcher->multiplyInPlaceDouble (envelopeGain.getChannel (c), total.getChannel (c), int (n));
    }

    finishBlock (dry, gain, n);
}

void CVN0347GoldilocksClipper::computeEnvelope (unsigned n) noexcept
{
    // |d + i h|: the look-ahead signal and its Hilbert transform, both delayed by the FIR's delay.
    for (uint32_t c = 0; c < uint32_t (numChannels); ++c)
    {
        const double* d = delayed.getChannel (c);
        double* v = envelope.getChannel (c);
        simdDispatcher->multiplyDouble (v, v, v, int (n));
        simdDispatcher->multiplyAddDouble (d, d, v, v, int (n));
        ippsSqrt_64f (v, v, int (n));
        simdDispatcher->maximumScalarDouble (v, envelopeFloor, v, int (n));
    }
}

void CVN0347GoldilocksClipper::warp (unsigned n) noexcept
{
    // The warped envelope v^p goes on as its logarithm p ln v (in the ratio buffer): the
    // link without groups and the release work on logarithms.
    const bool moving = driveGain.isRamping();
    const double* drive = driveGain.getValues();
    const double steady = drive[0];
    double* q = work.data();
    if (! moving && ! exactWarp)
    {
        // p = exp ((ln (W / P) - ln v) / 4) from the logarithm the warp takes anyway: one
        // exponential where the quotient and two square roots cost three passes at the
        // slowest units.
        const double offset = 0.25 * std::log (warpLevel / steady);
        for (uint32_t c = 0; c < uint32_t (numChannels); ++c)
        {
            double* logs = ratio.getChannel (c);
            ippsLn_64f_A53 (envelope.getChannel (c), logs, Ipp32s (n));
            simdDispatcher->scaleAndOffsetDouble (logs, -0.25, offset, q, int (n));
            ippsExp_64f_A53 (q, q, Ipp32s (n));
            simdDispatcher->multiplyInPlaceDouble (q, logs, int (n));
        }
        return;
    }
    for (uint32_t c = 0; c < uint32_t (numChannels); ++c)
    {
        const double* v = envelope.getChannel (c);
        double* logs = ratio.getChannel (c);
        if (moving)
            for (unsigned i = 0; i < n; ++i)
                q[i] = warpLevel / (v[i] * drive[i]);
        else if (steady == 1.0)
            for (unsigned i = 0; i < n; ++i)
                q[i] = warpLevel / v[i];
        else
            for (unsigned i = 0; i < n; ++i)
                q[i] = warpLevel / (v[i] * steady);
        ippsSqrt_64f (q, q, int (n));
        ippsSqrt_64f (q, q, int (n));
        ippsLn_64f_A53 (v, logs, Ipp32s (n));
        simdDispatcher->multiplyInPlaceDouble (q, logs, int (n));
    }
}

void CVN0347GoldilocksClipper::linkLogarithms (unsigned n) noexcept
{
    // Without groups: the maximum of the levels is the maximum of their logarithms, and a
    // channel lr = ln (S / v) below it is raised by min (lr, lr^2 / ln 4).
    const auto channels = uint32_t (numChannels);
    if (channels < 2 || linkMode == noLink)
        return;
    double* m = accumulator.getChannel (0);
    std::copy_n (ratio.getChannel (0), n, m);
    for (uint32_t c = 1; c < channels; ++c)
        simdDispatcher->maximumDouble (m, ratio.getChannel (c), m, int (n));
    if (linkMode == maximumLink)
    {
        for (uint32_t c = 0; c < channels; ++c)
            std::copy_n (m, n, ratio.getChannel (c));
        return;
    }
    constexpr double invLn4 = 1.0 / 1.3862943611198906;
    for (uint32_t c = 0; c < channels; ++c)
    {
        double* l = ratio.getChannel (c);
        for (unsigned i = 0; i < n; ++i)
        {
            const double below = m[i] - l[i];
            l[i] += std::min (below, below * below * invLn4);
        }
    }
}

void CVN0347GoldilocksClipper::link (unsigned n) noexcept
{
    if (numChannels < 1 || linkMode == noLink)
        return;
    if (linkMode == maximumLink)
        linkMaximum (n);
    else
        linkSoft (n);
}

void CVN0347GoldilocksClipper::linkMaximum (unsigned n) noexcept
{
    const auto channels = uint32_t (numChannels);
    double* s = accumulator.getChannel (0);
    if (! hasGroups())
    {
        std::copy_n (envelope.getChannel (0), n, s);
        for (uint32_t c = 1; c < channels; ++c)
            simdDispatcher->maximumDouble (s, envelope.getChannel (c), s, int (n));
        for (uint32_t c = 0; c < channels; ++c)
            std::copy_n (s, n, envelope.getChannel (c));
        return;
    }

    // S over the channels of no group, each group's maximum drawn towards S by its amount,
    // then every channel towards the level of the groups.
    std::fill_n (s, n, 0.0);
    for (uint32_t c = 0; c < channels; ++c)
        if (roles[c] == ungrouped)
            simdDispatcher->maximumDouble (s, envelope.getChannel (c), s, int (n));
    const auto groupMaximum = [&] (const std::vector<unsigned>& list, CVNArray<double>& acc, double amount)
    {
        if (list.empty())
            return;
        double* a = acc.data();
        std::copy_n (envelope.getChannel (list[0]), n, a);
        for (size_t k = 1; k < list.size(); ++k)
            simdDispatcher->maximumDouble (a, envelope.getChannel (list[k]), a, int (n));
        for (unsigned i = 0; i < n; ++i)
            a[i] = std::max (amount * a[i] + (1.0 - amount) * s[i], s[i]);
    };
    groupMaximum (centreChannels, centreAccumulator, centreLinkAmount);
    groupMaximum (lfeChannels, lfeAccumulator, lfeLinkAmount);
    double* m = work.data();
    if (! centreChannels.empty() && ! lfeChannels.empty())
        simdDispatcher->maximumDouble (centreAccumulator.data(), lfeAccumulator.data(), m, int (n));
    else
        std::copy_n (centreChannels.empty() ? lfeAccumulator.data() : centreAccumulator.data(), n, m);

    for (uint32_t c = 0; c < channels; ++c)
    {
        double* v = envelope.getChannel (c);
        if (roles[c] == ungrouped)
        {
            std::copy_n (m, n, v);
            continue;
        }
        const double a = amountOf (roles[c]);
        for (unsigned i = 0; i < n; ++i)
            v[i] = std::max (a * m[i] + (1.0 - a) * v[i], v[i]);
    }
}

void CVN0347GoldilocksClipper::linkSoft (unsigned n) noexcept
{
    const auto channels = uint32_t (numChannels);
    const bool groups = hasGroups();
    double* s = accumulator.getChannel (0);
    for (uint32_t c = 0; c < channels; ++c)
    {
        const double* v = envelope.getChannel (c);
        const double a = groups ? amountOf (roles[c]) : 1.0;
        if (c == 0)
            vCVN_vScale (v, a, s, n);
        else if (a == 1.0)
            simdDispatcher->maximumDouble (s, v, s, int (n));
        else
            for (unsigned i = 0; i < n; ++i)
                s[i] = std::max (s[i], a * v[i]);
    }

    // r = S / v raised to min (1, log4 r): L dB below the maximum gain L^2 / 12.04 dB up to
    // 12.04 dB, then all of it; a grouped channel takes that to the power of its amount.
    constexpr double ln4 = 1.3862943611198906;
    for (uint32_t c = 0; c < channels; ++c)
    {
        double* v = envelope.getChannel (c);
        double* r = ratio.getChannel (c);
        simdDispatcher->divideDouble (s, v, r, int (n));
        const bool grouped = roles[c] != ungrouped;
        if (grouped)
            simdDispatcher->maximumScalarDouble (r, 1.0, r, int (n));
        ippsLn_64f_A53 (r, r, Ipp32s (n));
        const double a = grouped ? amountOf (roles[c]) : 1.0;
        for (unsigned i = 0; i < n; ++i)
            r[i] = a * std::min (r[i], r[i] * r[i] / ln4);
        ippsExp_64f_A53 (r, r, Ipp32s (n));
        simdDispatcher->multiplyInPlaceDouble (r, v, int (n));
    }
}

void CVN0347GoldilocksClipper::release (unsigned n) noexcept
{
    if (exactRelease)
    {
        releaseExactly (n);
        return;
    }
    // The recursion of releaseExactly with the state's logarithm carried along instead of
    // taken anew every sample, which kept the loop waiting for a logarithm each sample:
    // the next state is u' = t + c (u - t), so ln u' = ln u + log1p (-e) with
    // e = (1 - c) (1 - t / u), which at the usual release times stays under 1e-3, where three
    // terms of the series are exact to 1e-13. Beyond it (fast releases) the logarithm is
    // taken; an attack sets the state and its logarithm from the envelope. The coefficient's
    // exponent x = -k a ln (u / t) is the same formula.
    const double sr = sampleRate;
    const double a = decibelsPerNeper / (sr * 5.0 / 48000.0);
    const double k = releaseSettle / (releaseTime * releaseTimeMultiplier * sr);
    const double slowerBy = std::expm1 (-k * releaseMinimumSpeed);
    const double nearRatio = std::exp (releaseMinimumSpeed / a);
    const double ka = k * a;
    if (! std::isfinite (ka))
    {
        // An instant release: ka ln t - ka ln u would be inf - inf. The carried logarithms
        // stay those of the states for when the release slows again.
        releaseExactly (n);
        for (uint32_t c = 0; c < uint32_t (numChannels); ++c)
            releaseLogState[c] = std::log (releaseState[c]);
        return;
    }
    // The loop waits on ln u: x = ka (ln t - ln u), c - 1 from x, e from c - 1, ln u' from e.
    // Everything else (t / u, ka ln t) is off that chain, and c - 1 is formed directly
    // (u' = u + (c - 1) (u - t)) so no step waits on a subtraction from 1.
    const auto step = [&] (double& u, double& logU, double t, double logT) noexcept
    {
        if (t > u)
        {
            u = t;
            logU = logT;
            return t;
        }
        const double ratioLess = t / u - 1.0;
        const double kaLogT = ka * logT;
        double cLess = slowerBy;
        if (! (u <= t * nearRatio))
        {
            const double x = kaLogT - ka * logU;
            if (x >= -0.02)
            {
                // Estrin's scheme for exp (x) - 1, the terms to x^7 / 7!.
                const double x2 = x * x, x4 = x2 * x2;
                const double low = x + x2 * (0.5 + x * (1.0 / 6));
                const double high = (1.0 / 24 + x * (1.0 / 120)) + x2 * (1.0 / 720 + x * (1.0 / 5040));
                cLess = low + x4 * high;
            }
            else
                cLess = std::expm1 (x);
        }
        const double next = u + cLess * (u - t);
        const double e = cLess * ratioLess;
        logU = e < 1.0e-3 ? (logU - e) - (e * e) * (0.5 + e * (1.0 / 3)) : std::log (next);
        u = next;
        return next;
    };
    const auto channels = uint32_t (numChannels);
    uint32_t c = 0;
    // Two channels per pass: their recursions overlap.
    for (; c + 1 < channels; c += 2)
    {
        double* v0 = envelope.getChannel (c);
        double* v1 = envelope.getChannel (c + 1);
        const double* l0 = ratio.getChannel (c);
        const double* l1 = ratio.getChannel (c + 1);
        double u0 = releaseState[c], u1 = releaseState[c + 1];
        double lu0 = releaseLogState[c], lu1 = releaseLogState[c + 1];
        for (unsigned i = 0; i < n; ++i)
        {
            v0[i] = step (u0, lu0, v0[i], l0[i]);
            v1[i] = step (u1, lu1, v1[i], l1[i]);
        }
        releaseState[c] = u0;
        releaseState[c + 1] = u1;
        releaseLogState[c] = lu0;
        releaseLogState[c + 1] = lu1;
    }
    for (; c < channels; ++c)
    {
        double* v = envelope.getChannel (c);
        const double* l = ratio.getChannel (c);
        double u = releaseState[c], lu = releaseLogState[c];
        for (unsigned i = 0; i < n; ++i)
            v[i] = step (u, lu, v[i], l[i]);
        releaseState[c] = u;
        releaseLogState[c] = lu;
    }
}

void CVN0347GoldilocksClipper::releaseExactly (unsigned n) noexcept
{
    // c = exp (-ln 100 x s / (release time x multiplier x sr)) with s = max (A ln (u / t), 0.01):
    // while the state is within exp (0.01 / A) of the envelope, s is its floor and c a
    // constant. Otherwise ln (u / t) = ln u - ln t with the envelope's logarithms as the warp
    // and the link left them (the ratio buffer), so the recursion waits for one logarithm per
    // sample and no division.
    const double sr = sampleRate;
    const double a = decibelsPerNeper / (sr * 5.0 / 48000.0);
    const double k = releaseSettle / (releaseTime * releaseTimeMultiplier * sr);
    const double slowest = std::exp (-k * releaseMinimumSpeed);
    const double nearRatio = std::exp (releaseMinimumSpeed / a);
    const double ka = k * a;
    const auto step = [&] (double& u, double t, double logT) noexcept
    {
        if (! (t > u))
        {
            double c = slowest;
            if (! (u <= t * nearRatio))
            {
                // At the usual release times the exponent stays tiny, where eight terms of
                // the series are exact to double precision (|x|^8 / 8! < 1e-17).
                const double x = -ka * (std::log (u) - logT);
                if (x >= -0.02)
                {
                    const double x2 = x * x;
                    c = (1.0 + x) + x2 * ((0.5 + x * (1.0 / 6)) + x2 * ((1.0 / 24 + x * (1.0 / 120)) + x2 * (1.0 / 720 + x * (1.0 / 5040))));
                }
                else
                    c = std::exp (x);
            }
            t += c * (u - t);
        }
        u = t;
        return t;
    };
    const auto channels = uint32_t (numChannels);
    uint32_t c = 0;
    // Two channels per pass: their recursions overlap.
    for (; c + 1 < channels; c += 2)
    {
        double* v0 = envelope.getChannel (c);
        double* v1 = envelope.getChannel (c + 1);
        const double* l0 = ratio.getChannel (c);
        const double* l1 = ratio.getChannel (c + 1);
        double u0 = releaseState[c], u1 = releaseState[c + 1];
        for (unsigned i = 0; i < n; ++i)
        {
            v0[i] = step (u0, v0[i], l0[i]);
            v1[i] = step (u1, v1[i], l1[i]);
        }
        releaseState[c] = u0;
        releaseState[c + 1] = u1;
    }
    for (; c < channels; ++c)
    {
        double* v = envelope.getChannel (c);
        const double* l = ratio.getChannel (c);
        double u = releaseState[c];
        for (unsigned i = 0; i < n; ++i)
            v[i] = step (u, v[i], l[i]);
        releaseState[c] = u;
    }
}

void CVN0347GoldilocksClipper::computeRuveGain (const double* x, double* out, unsigned count, unsigned rampLength) noexcept
{
    ruveGain (x, out, count, rampLength);
}

void CVN0347GoldilocksClipper::computeBrickwallGain (const double* dry, const double* gain, double* out, unsigned n) noexcept
{
    brickwallGain (dry, gain, out, n);
}

template <typename T>
inline __attribute__ ((always_inline)) void CVN0347GoldilocksClipper::ruveCurve (const T* x, T* out, unsigned count, unsigned rampLength,
                                                                               T* t, T* base, T* ks) const noexcept
{
    // Every candidate is computed for every sample and the region picks one (no branches,
    // so the loops run as vectors); the power's base is 1 outside the knee. Coefficients are
    // formed in double and rounded once to T.
    if (count == 0)
        return;
    const T invCeiling = T (1.0 / ceiling);
    const auto one = bitsOf (T (1));
    if (! driveGain.isRamping())
    {
        const double pd = driveGain.getValues()[0];
        const double kd = kneeFor (pd);
        const T k = T (kd);
        if (peakMagnitude (x, count) * invCeiling <= k)
        {
            std::fill_n (out, count, T (1));
            return;
        }
        const T invSpan = T (1.0 / (1.0 - kd));
        const auto kneeBits = bitsOf (k);
        for (unsigned i = 0; i < count; ++i)
        {
            const T ti = std::abs (x[i]) * invCeiling;
            const auto tb = bitsOf (ti);
            t[i] = ti;
            base[i] = pick<T> ((tb > kneeBits) & (tb < one), (ti - k) * invSpan, T (1));
        }
        power (base, T (curveExponent), base, count);
        const T p = T (pd), c2 = T (4.0 - 3.0 * pd - kd), c3 = T (2.0 * pd + kd - 3.0), invP = T (1.0 / pd);
        for (unsigned i = 0; i < count; ++i)
        {
            const T ti = t[i], a = base[i];
            const auto tb = bitsOf (ti);
            const BitsOf<T> above = tb >= one;
            const T clipped = invP / pick<T> (above, ti, T (1));
            const T knee = (p + (c2 + c3 * a) * a * a) * invP;
            out[i] = pick<T> (tb <= kneeBits, T (1), pick<T> (above, clipped, knee));
        }
        return;
    }

    // A moving drive: P and the knee run linearly from the ramp's first to its rampLength-th value.
    const double* drive = driveGain.getValues();
    const double p0d = drive[0], p1d = drive[std::max (1u, rampLength) - 1];
    const T p0 = T (p0d), p1 = T (p1d), k0 = T (kneeFor (p0d)), k1 = T (kneeFor (p1d));
    const T step = count > 1 ? T (1.0 / double (count - 1)) : T (0);
    for (unsigned i = 0; i < count; ++i)
    {
        const T f = T (i) * step;
        const T ki = k0 + (k1 - k0) * f;
        const T ti = std::abs (x[i]) * invCeiling;
        const auto tb = bitsOf (ti);
        ks[i] = ki;
        t[i] = ti;
        base[i] = pick<T> ((tb > bitsOf (ki)) & (tb < one), (ti - ki) / (T (1) - ki), T (1));
    }
    power (base, T (curveExponent), base, count);
    for (unsigned i = 0; i < count; ++i)
    {
        const T p = p0 + (p1 - p0) * (T (i) * step);
        const T ti = t[i], k = ks[i], a = base[i];
        const auto tb = bitsOf (ti);
        const BitsOf<T> above = tb >= one;
        const T clipped = T (1) / (p * pick<T> (above, ti, T (1)));
        const T knee = (p + (T (4) - T (3) * p - k) * a * a + (T (2) * p + k - T (3)) * a * a * a) / p;
        out[i] = pick<T> (tb <= bitsOf (k), T (1), pick<T> (above, clipped, knee));
    }
}

void CVN0347GoldilocksClipper::ruveGain (const double* x, double* out, unsigned count, unsigned rampLength) noexcept
{
    ruveCurve (x, out, count, rampLength, driveLine.data(), work.data(), kneeLine.data());
}

void CVN0347GoldilocksClipper::ruveGainFloat (float* x, unsigned count, unsigned rampLength) noexcept
{
    // The same curve with floats: the converters around it hold the upsampled signal and
    // its gains in single precision, so doubles here bought no accuracy the output keeps.
    ruveCurve (x, x, count, rampLength, driveLineFloat.data(), workFloat.data(), kneeLineFloat.data());
}

void CVN0347GoldilocksClipper::computeSampleGain (unsigned n) noexcept
{
    const auto channels = uint32_t (numChannels);
    for (uint32_t c = 0; c < channels; ++c)
        simdDispatcher->multiplyDouble (delayed.getChannel (c), envelopeGain.getChannel (c), scratch.getChannel (c), int (n));
    if (converters == nullptr)
    {
        for (uint32_t c = 0; c < channels; ++c)
            ruveGain (scratch.getChannel (c), total.getChannel (c), n, n);
        return;
    }

    // The sample stage at F times the rate; the envelope gain waits for the converters.
    unsigned up = 0, down = 0;
    upsampledFloat.copyFrom (scratch, n);
    converters->up.processSrc (upsampledFloat, n, upsampledFloat, up);
    bool unity = true;
    if (exactSampleStage)
    {
        upsampled.copyFrom (upsampledFloat, up);
        for (uint32_t c = 0; c < channels; ++c)
        {
            double* g = upsampled.getChannel (c);
            ruveGain (g, g, up, n);
            for (unsigned i = 0; i < up && unity; ++i)
                unity = g[i] == 1.0;
        }
        upsampledFloat.copyFrom (upsampled, up);
    }
    else
        for (uint32_t c = 0; c < channels; ++c)
        {
            float* g = upsampledFloat.getChannel (c);
            ruveGainFloat (g, up, n);
            for (unsigned i = 0; i < up && unity; ++i)
                unity = g[i] == 1.0f;
        }
    converters->down.processSrc (upsampledFloat, up, upsampledFloat, down);
    down = std::min (down, n);
    total.copyFrom (upsampledFloat, down);
    for (uint32_t c = 0; c < channels && down < n; ++c)
        vCVN_vFill (total.getChannel (c) + down, down > 0 ? total.getChannel (c)[down - 1] : 1.0, n - down);
    // A gain of exactly 1 throughout the down-converter's window stays exactly 1 (the
    // float filter's sum of taps is 1 only to within its rounding).
    unityRun = unity ? std::min (unityRun + up, 1u << 30) : 0u;
    if (unityRun >= converters->down.getFilterLength() + up)
        for (uint32_t c = 0; c < channels; ++c)
            vCVN_vFill (total.getChannel (c), 1.0, n);
    envelopeGainDelay.write (envelopeGain, n);
    envelopeGainDelay.read (pairLatency, envelopeGain, n);
}

void CVN0347GoldilocksClipper::finishBlock (const CVNAudioBuffer<double>& dry, CVNAudioBuffer<double>& gain, unsigned n) noexcept
{
    gainDelay.write (gain, n);
    if (gainUnused)
        return;
    gainDelay.read (latency, gain, n);
    raiseToLimiterAmount (n);
    const auto channels = std::min<uint32_t> (uint32_t (numChannels), gain.numChannels);
    metered.copyFrom (total, n);
    for (uint32_t c = 0; c < channels; ++c)
        simdDispatcher->multiplyInPlaceDouble (total.getChannel (c), gain.getChannel (c), int (n));
    outputCompensation.applyGain (gain, n);
    inputGain.applyGain (gain, n);
    applyBrickwall (dry, gain, n);
}

void CVN0347GoldilocksClipper::raiseToLimiterAmount (unsigned n) noexcept
{
    const double old = limiterState.getCurrent().first;
    const bool fading = limiterState.isActive();
    for (uint32_t c = 0; c < uint32_t (numChannels); ++c)
    {
        double* g = total.getChannel (c);
        if (! fading)
        {
            raise (g, old, n);
            continue;
        }
        double* a = scratch.getChannel (c);
        std::copy_n (g, n, a);
        raise (a, limiterState.getPending().first, n);
        raise (g, old, n);
        limiterState.getWeight().crossfade (a, g, g, n);
    }
}

void CVN0347GoldilocksClipper::applyBrickwall (const CVNAudioBuffer<double>& dry, CVNAudioBuffer<double>& gain, unsigned n) noexcept
{
    const bool old = limiterState.getCurrent().second;
    const bool switching = limiterState.isActive() && limiterState.getPending().second != old;
    if (! switching && ! old)
        return;
    const auto channels = std::min ({ uint32_t (numChannels), gain.numChannels, dry.numChannels });
    for (uint32_t c = 0; c < channels; ++c)
    {
        double* b = brickwall.getChannel (c);
        brickwallGain (dry.getChannel (c), gain.getChannel (c), b, n);
        if (switching)
        {
            double* ones = scratch.getChannel (c);
            vCVN_vFill (ones, 1.0, n);
            if (limiterState.getPending().second)
                limiterState.getWeight().crossfade (b, ones, b, n);
            else
                limiterState.getWeight().crossfade (ones, b, b, n);
        }
        simdDispatcher->multiplyInPlaceDouble (b, gain.getChannel (c), int (n));
        simdDispatcher->multiplyInPlaceDouble (b, metered.getChannel (c), int (n));
    }
}

void CVN0347GoldilocksClipper::brickwallGain (const double* dry, const double* gain, double* out, unsigned n) noexcept
{
    const double invLevel = 1.0 / (ceiling * brickwallDrive);
    const int64_t one = bitsOf (1.0), kneeBits = bitsOf (brickwallKnee);
    double* q = work.data();
    for (unsigned i = 0; i < n; ++i)
    {
        const double s = std::abs (dry[i] * gain[i]) * invLevel;
        const int64_t sb = bitsOf (s);
        out[i] = s;
        q[i] = pick ((sb > kneeBits) & (sb < one), brickwallScale * s - brickwallOffset, 1.0);
    }
    if (peakMagnitude (out, n) <= brickwallKnee)
    {
        vCVN_vFill (out, 1.0, n);
        return;
    }
    power (q, curveExponent, q, n);
    for (unsigned i = 0; i < n; ++i)
    {
        const double s = out[i], a = q[i];
        const int64_t sb = bitsOf (s);
        const int64_t above = sb >= one;
        const double clipped = brickwallInverseDrive / pick (above, s, 1.0);
        const double knee = ((brickwallSquare + brickwallCube * a) * a * a + brickwallDrive) * brickwallInverseDrive;
        out[i] = pick (sb <= kneeBits, 1.0, pick (above, clipped, knee));
    }
}
