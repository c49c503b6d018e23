/*
 * Pans stereo audio in double precision: an input stage applies trims, width and channel flip,
 * then four stages in series move the image by level, time difference, head shadow and phase. One
 * ramp carries the pan position, and its clamped samples must fill a shared buffer before the
 * stages run, since each pan stage multiplies that buffer by its own ramped amount. Parameter
 * changes set ramp targets or filter designs; when the ramps rest, the stages use one value for
 * the whole block. The delay and phase stages also keep sample history from block to block, so
 * they run even when switched off.
 */
#include "plugins/tk27/CVNPanPotDSP.h"

#include "dsp/library/CVNTargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double halfPi = pi / 2.0;
    /** Head radius 0.0875 m over 344 m/s: seconds per unit of Woodworth's (sin θ + θ). */
    constexpr double itdSecondsPerUnit = 0.00025436046511627907;
    constexpr double rampMs = 150.0; // 6.666666666666667 / R per sample over a span of 1

    // The step fractions arrive in the order mode 0, mode 2, mode 1, not in numeric order: the {
    // 10, 1 } in the row for "mp" lands in stepMode2 and the { 1, 1 } after it in stepMode1. Rows
    // that give no fractions step by { 1, 1 } in the three modes.
    constexpr ParameterStepInfo row (int index, float mn, float mx, float def, const char* code,
                                     StepFraction s0 = { 1, 1 }, StepFraction s2 = { 1, 1 }, StepFraction s1 = { 1, 1 })
    {
        ParameterStepInfo r {};
        r.index = index;
        r.minimum = mn;
        r.maximum = mx;
        r.defaultValue = def;
        r.stepMode0 = s0;
        r.stepMode2 = s2;
        r.stepMode1 = s1;
        r.shortCode = code;
        return r;
    }

    // A row's position must equal its index, because the rounding functions look rows up by
    // parameter index and the DSP constructor hands the array over as plain data.
    constexpr std::array<ParameterStepInfo, panpot::numParameters> makeTable()
    {
        std::array<ParameterStepInfo, panpot::numParameters> t {};
        t[0] = row (0, 0, 1, 1, "power");
        t[1] = row (1, -100, 100, 0, "mp", { 1, 1 }, { 10, 1 }, { 1, 1 });
        t[1].fineBelowTen = true;
        t[2] = row (2, 0, 1, 1, "lpoo");
        t[3] = row (3, 0, 100, 100, "lpa", { 1, 1 }, { 10, 1 }, { 1, 1 });
        t[4] = row (4, 0, 1, 0, "lpf");
        t[5] = row (5, 0, 1, 0, "lpm");
        t[6] = row (6, 0, 1, 1, "dpoo");
        t[7] = row (7, 0, 100, 0, "dpa", { 1, 1 }, { 10, 1 }, { 1, 1 });
        t[8] = row (8, 0, 1, 0, "dpf");
        t[9] = row (9, 0, 5, 0, "dpm");
        t[10] = row (10, 0, 1, 1, "spoo");
        t[11] = row (11, 0, 100, 0, "spa", { 1, 1 }, { 10, 1 }, { 1, 1 });
        t[12] = row (12, 0, 1, 0, "spf");
        t[13] = row (13, 0, 1, 1, "ppoo");
        t[14] = row (14, 0, 100, 0, "ppa", { 1, 1 }, { 10, 1 }, { 1, 1 });
        t[15] = row (15, 0, 1, 0, "ppf");
        t[16] = row (16, 0, 1, 0, "ppm");
        t[17] = row (17, -24, 12, 0, "lt", { 1, 100 }, { 1, 1 }, { 1, 10 });
        t[18] = row (18, -24, 12, 0, "rt", { 1, 100 }, { 1, 1 }, { 1, 10 });
        t[19] = row (19, 0, 1, 0, "lph");
        t[20] = row (20, 0, 1, 0, "rph");
        t[21] = row (21, 0, 1, 0, "flp");
        t[22] = row (22, 0, 4, 2, "lpl");
        t[23] = row (23, 0, 1, 1, "lpvc");
        t[24] = row (24, 10, 2500, 250, "pgt", { 5, 1 }, { 50, 1 }, { 25, 1 });
        t[24].decadeStepsWhenStepping = true;
        t[24].timeFineBelowOne = true;
        t[25] = row (25, 0, 200, 100, "sw", { 1, 1 }, { 25, 1 }, { 10, 1 });
        t[26] = row (26, -30, 30, 0, "ppig", { 1, 10 }, { 3, 1 }, { 1, 2 });
        t[27] = row (27, -30, 30, 0, "ppog", { 1, 10 }, { 3, 1 }, { 1, 2 });
        return t;
    }

    /** Rows of the head-shadow curve at every tenth position. */
    constexpr double shadowRows[21] = {
        0.0442602577892055, 0.0549973481282016, 0.0704197369762221, 0.0974886406214601, 0.146386652032811,
        0.224039130312828,  0.332680130336781,  0.465064774304119,  0.619695793722131,  0.805054141717731,
        1.0,                1.16912174771999,   1.29916694932808,   1.4024875492068,    1.51938639578325,
        1.65621314744162,   1.79669869813768,   1.92824456663906,   2.04011053538282,   2.12428176897466,
        2.18930089173193
    };

    /** The 201 entries between the rows by monotone cubic (Fritsch-Carlson) Hermite
        interpolation: smooth, strictly increasing, and exact at every row. */
    std::array<double, 201> buildShadowTable()
    {
        // The rows are one unit apart in the interpolation variable, so a secant is just the
        // difference of two neighbours, with no division by a spacing.
        constexpr int m = 21;
        double secant[m - 1], slope[m];
        for (int i = 0; i < m - 1; ++i)
            secant[i] = shadowRows[i + 1] - shadowRows[i];
        slope[0] = secant[0];
        slope[m - 1] = secant[m - 2];
        // The harmonic mean needs secants above zero, so edited rows must stay strictly
        // increasing. Around the middle row the secants are about 0.1949 and 0.1691, which gives a
        // slope near 0.181, pulled towards the smaller of the two.
        for (int i = 1; i < m - 1; ++i)
            slope[i] = 2.0 / (1.0 / secant[i - 1] + 1.0 / secant[i]); // harmonic mean keeps monotonicity

        std::array<double, 201> t {};
        for (int k = 0; k <= 200; ++k)
        {
            // Entry 37 lies in interval 3 at u = 0.7. Entry 200 would ask for interval 20, which
            // has no right-hand row, so it is held in interval 19 at u = 1 and lands on the last
            // row.
            const int i = std::min (k / 10, m - 2);
            const double u = (k - 10 * i) / 10.0;
            const double h00 = (1 + 2 * u) * (1 - u) * (1 - u), h10 = u * (1 - u) * (1 - u);
            const double h01 = u * u * (3 - 2 * u), h11 = u * u * (u - 1);
            t[(size_t) k] = h00 * shadowRows[i] + h10 * slope[i] + h01 * shadowRows[i + 1] + h11 * slope[i + 1];
        }
        for (int i = 0; i < m; ++i)
            t[(size_t) (10 * i)] = shadowRows[i];
        return t;
    }

    // Exponents of the cosine and sine curves, paired by law with the decibels below. At the
    // centre both curves are 0.7071, or -3.01 dB, so the exponent 0.9966 makes law 2 sit at -3.0
    // dB and 0.8305 makes law 1 sit at -2.5 dB. The two tables must change together. Law 0 has a
    // curve of its own and no centre drop.
    constexpr double levelExponents[5] = { 0.0, 0.83048202372184, 0.996578428466209, 1.494867642699313, 1.993156856932418 };
    constexpr double compensationDb[5] = { 0.0, 2.5, 3.0, 4.5, 6.0 };

    // Makes the two level modes agree at the centre. A single position per channel pair sits x dB
    // down there and is raised by x when compensation is 1; the stereo mode sits at unity there
    // and is lowered by x when compensation is 0. For law 2 the factors are about 1.413 and 0.708.
    // The other combinations return 1.
    double compensationFor (int law, bool monoMode, float compensation) noexcept
    {
        const double x = compensationDb[std::clamp (law, 0, 4)];
        if (monoMode && compensation == 1.0f)
            return std::pow (10.0, x / 20.0);
        if (! monoMode && compensation == 0.0f)
            return std::pow (10.0, -x / 20.0);
        return 1.0;
    }

    // Compares representations rather than values, so 0.0 and -0.0 count as different and a NaN
    // equals itself when its bits match.
    bool sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    // The stages' per-sample loops, one build per instruction set (chosen when the library
    // loads). Each sample's arithmetic is the same in every build, only more samples go at
    // a time: no build may contract into fused multiply-adds (AVX-512 has them), so the
    // widest is AVX2.
    CVN_TARGET_CLONES
    void widen (double* __restrict l, double* __restrict r, const double* __restrict wv, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
        {
            // Splits the pair into mid and side and scales the side alone. A width of 0 leaves the
            // mid in both channels, 1 gives back the input, and 2 turns the pair 1, 0 into 1.5,
            // -0.5.
            const double m = (l[i] + r[i]) * 0.5;
            const double s = (l[i] - r[i]) * 0.5 * wv[i];
            l[i] = m + s;
            r[i] = m - s;
        }
    }

    // The same with a resting width: its buffer holds w throughout, so the 4 KB of it
    // need not be read.
    CVN_TARGET_CLONES
    void widenBy (double* __restrict l, double* __restrict r, double w, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
        {
            const double m = (l[i] + r[i]) * 0.5;
            const double s = (l[i] - r[i]) * 0.5 * w;
            l[i] = m + s;
            r[i] = m - s;
        }
    }

    CVN_TARGET_CLONES
    void scalePair (double* __restrict l, double* __restrict r, double gl, double gr, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
        {
            l[i] *= gl;
            r[i] *= gr;
        }
    }

    // x = x g + y h, and with y the samples of x themselves.
    CVN_TARGET_CLONES
    void blendApart (double* __restrict x, const double* __restrict y, double g, double h, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            x[i] = x[i] * g + y[i] * h;
    }

    CVN_TARGET_CLONES
    void blendInPlace (double* __restrict x, double g, double h, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            x[i] = x[i] * g + x[i] * h;
    }

    // The choice is needed because blendApart promises through __restrict that its buffers do not
    // overlap; passing the same pointer twice would break that promise. Only identical pointers
    // are detected, so partly overlapping buffers must not be passed.
    void blend (double* x, const double* y, double g, double h, unsigned n) noexcept
    {
        if (x == y)
            blendInPlace (x, g, h, n);
        else
            blendApart (x, y, g, h, n);
    }

    // x = y + wd (d - y), and with y the samples of x themselves.
    CVN_TARGET_CLONES
    void mixDryApart (double* __restrict x, const double* __restrict y, const double* __restrict d, const double* __restrict wd,
                      unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            x[i] = y[i] + wd[i] * (d[i] - y[i]);
    }

    CVN_TARGET_CLONES
    void mixDryInPlace (double* __restrict x, const double* __restrict d, const double* __restrict wd, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            x[i] = x[i] + wd[i] * (d[i] - x[i]);
    }

    // The same with a resting weight (its buffer holds w throughout).
    CVN_TARGET_CLONES
    void mixDryApartBy (double* __restrict x, const double* __restrict y, const double* __restrict d, double w, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            x[i] = y[i] + w * (d[i] - y[i]);
    }

    CVN_TARGET_CLONES
    void mixDryInPlaceBy (double* __restrict x, const double* __restrict d, double w, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            x[i] = x[i] + w * (d[i] - x[i]);
    }

    /** wd is null for a resting weight w. */
    void mixDry (double* x, const double* y, const double* d, const double* wd, double w, unsigned n) noexcept
    {
        // A weight of 1 gives the dry samples d and 0 gives y. The pointer test picks the in-place
        // loops for the same reason as in blend: the others are compiled on the promise that x and
        // y are apart.
        if (wd == nullptr)
        {
            if (x == y)
                mixDryInPlaceBy (x, d, w, n);
            else
                mixDryApartBy (x, y, d, w, n);
        }
        else if (x == y)
            mixDryInPlace (x, d, wd, n);
        else
            mixDryApart (x, y, d, wd, n);
    }

    /** True when the next process call leaves the samples as they are: no design
        waiting, no fade running and no section designed. */
    bool passesUntouched (const CVNBiquad<double>& f, bool pending) noexcept
    {
        return ! pending && ! f.isFading() && f.getDesignedCount() == 0;
    }

    /** A section from the pole frequencies (Hz); poles below 0.01 Hz are dropped. */
    CVNBiquadSection allPassSection (double p, double q, double rate) noexcept
    {
        constexpr double minimumPole = 0.01;
        const bool hasP = p >= minimumPole, hasQ = q >= minimumPole;
        CVNBiquadSection s;
        if (hasP && hasQ)
        {
            // Bilinear transform of two first-order all-passes multiplied out: with 2c and 2b as
            // the scaled inverse frequencies, f is (1 + 2c)(1 + 2b) and g is (1 - 2c)(1 - 2b) / f.
            // The last three coefficients are the first three in reverse, which keeps the
            // magnitude at 1 at every frequency and changes phase alone.
            const double c = rate / (2.0 * pi * p), b = rate / (2.0 * pi * q);
            const double f = 2.0 * c + 1.0 + 2.0 * b + 4.0 * c * b;
            const double g = (1.0 - 2.0 * c - 2.0 * b + 4.0 * c * b) / f;
            const double k = (2.0 - 8.0 * c * b) / f;
            s = { g, k, 1.0, 1.0, k, g };
        }
        else if (hasP || hasQ)
        {
            // The one-pole form carries the sign that the two-pole form tends to as its other pole
            // falls to 0 Hz, where that pole's factor becomes -1. Polarity therefore does not jump
            // when a sweeping pole crosses the limit and is dropped.
            const double beta = 2.0 * rate / (2.0 * pi * (hasP ? p : q));
            s = { (beta - 1.0) / (beta + 1.0), -1.0, 0.0, 1.0, (1.0 - beta) / (beta + 1.0), 0.0 };
        }
        return s;
    }
} // namespace

namespace panpot
{
    const std::array<ParameterStepInfo, numParameters> stepInfos = makeTable();
} // namespace panpot

// Maps a parameter value to 0..1 from its range: mp 25 gives 0.625 and a trim of 0 dB gives 24 /
// 36, about 0.667. Apart from the lower bound on pgt nothing is clamped, so a value outside its
// range gives a result outside 0..1. The switches pass through unchanged, and an index past the
// table gives 0.
float panPotToNormalised (unsigned index, float x) noexcept
{
    switch (index)
    {
        case panpot::mp: return (x + 100.0f) / 200.0f;
        case panpot::lpa: case panpot::dpa: case panpot::spa: case panpot::ppa: return x / 100.0f;
        case panpot::dpm: return x / 5.0f;
        case panpot::lt: case panpot::rt: return (x + 24.0f) / 36.0f;
        case panpot::lpl: return x * 0.25f;
        // Slightly bent scale: 250 gives (240 / 2490) to the power 0.977, about 0.102. The lower
        // bound of 0 is needed because a value under 10 would give pow a negative base with a
        // fractional exponent, which is NaN.
        case panpot::pgt: return std::pow (std::max (0.0f, (x - 10.0f) / 2490.0f), 0.977169394493103f);
        case panpot::sw: return x / 200.0f;
        case panpot::ppig: case panpot::ppog: return (x + 30.0f) / 60.0f;
        default: return index < panpot::numParameters ? x : 0.0f;
    }
}

// The index test guards the table lookup; an index outside the table hands the value back as it
// came.
float panPotRoundToStepUnclamped (unsigned index, float x) noexcept
{
    return index < panpot::numParameters ? roundToStepUnclamped (panpot::stepInfos[index], x, 0) : x;
}

float panPotRoundToStep (unsigned index, float x) noexcept
{
    return index < panpot::numParameters ? roundToStep (panpot::stepInfos[index], x, 0) : x;
}

// Reads a fractional position between x0 and x1 with a fifth-degree polynomial over six
// neighbours. Positions are relative to the output index: output i reads from i + positions[i], so
// a constant position is a constant delay. They must not be negative, as trunc would then leave a
// negative fraction, and source must be readable from two samples before to three after the whole
// position.
void panPotInterpolate6Point (const double* source, double* destination, const double* positions, int n) noexcept
{
    for (int i = n - 1; i >= 0; --i)
    {
        const double pos = positions[i];
        const double jd = std::trunc (pos);
        const double t = pos - jd;
        const double* x = source + i + static_cast<long> (jd);
        const double xm2 = x[-2], xm1 = x[-1], x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
        // The factor stands for 1/24. At t = 0 the result is exactly x0, and at t = 1 the weights
        // of the outer samples cancel and x1 remains, so the curve runs through the samples and
        // joins up between intervals.
        destination[i] = x0 + t * 0.04166666666
            * (((((50.0 * (x1 - x0) + 25.0 * (xm1 - x2) + 5.0 * (x3 - xm2)) * t
                  + 126.0 * x0 - 124.0 * x1 + 61.0 * x2 - 64.0 * xm1 - 12.0 * x3 + 13.0 * xm2) * t
                 + 66.0 * x1 - 70.0 * x0 - 33.0 * x2 + 39.0 * xm1 + 7.0 * x3 - 9.0 * xm2) * t
                + 16.0 * (x1 + xm1) - xm2 - 30.0 * x0 - x2) * t
               + 16.0 * (x1 - xm1) + 2.0 * (xm2 - x2));
    }
}

//==============================================================================
CVNPanPotDSP::CVNPanPotDSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, panpot::stepInfos.data(), panpot::numParameters, 5,
                      [] (unsigned index, float x) { return panPotRoundToStep (index, x); },
                      [] (unsigned index, float x) { return panPotToNormalised (index, x); }),
      maxBlock (std::max (1u, blockSize)),
      work (2, maxBlock),
      panRamp (maxBlock, sampleRate, resetter),
      panBuffer (maxBlock),
      leftGain (maxBlock, sampleRate, resetter),
      rightGain (maxBlock, sampleRate, resetter),
      width (maxBlock, sampleRate, resetter),
      flip (maxBlock, sampleRate, resetter),
      levelAmount (maxBlock, sampleRate, resetter),
      levelFade (CVNAudioBase::Config (maxBlock, sampleRate, resetter)),
      levelScratch (2, maxBlock),
      maxDelay (static_cast<int> (std::ceil ((std::sin (halfPi) + halfPi) * sampleRate * itdSecondsPerUnit)) * 32),
      // The six-point read at the largest delay reaches two samples before the 3-sample
      // offset: the block, the delay and 5 samples of history.
      delayBuffer (2, maxBlock + static_cast<unsigned> (maxDelay) + 5, true),
      delayAmount (maxBlock, sampleRate, resetter),
      delayFraction (maxBlock, sampleRate, resetter),
      delayMultiplier (maxBlock, sampleRate, resetter),
      positionsLeft (maxBlock),
      positionsRight (maxBlock),
      shadowFilter (2, 1, maxBlock, sampleRate, true, resetter),
      lowBand (2, maxBlock),
      spectralAmount (maxBlock, sampleRate, resetter),
      phaseLeft (CVNAudioBase::Config (maxBlock, sampleRate, resetter), 2, true),
      phaseRight (CVNAudioBase::Config (maxBlock, sampleRate, resetter), 2, true),
      phaseWetDry (maxBlock, sampleRate, resetter),
      phaseAmount (maxBlock, sampleRate, resetter),
      filtered (2, maxBlock),
      dryLine (2, maxBlock + 16),
      dryDelay (std::min (static_cast<int> (std::lround (2.0 * sampleRate / 44100.0)), 16)),
      controlLength (1 << std::max (0, static_cast<int> (std::lround (std::log2 (std::max (1.0, sampleRate * 0.01))))))
{
    // The pan target runs from -1 to 1, so its ramp time is stated over a span of 2, where the
    // ramps below use 1. The 250 ms match the default of pgt.
    panRamp.setRampTime (2.0, 250.0);
    for (auto* r : { &leftGain, &rightGain, &width, &flip, &levelAmount, &delayAmount, &delayFraction, &delayMultiplier,
                     &spectralAmount, &phaseAmount })
        r->setRampTime (1.0, rampMs);
    phaseWetDry.setRampTime (1.0, 50.0);
    shadowFilter.setRampTime (rampMs);

    dryLine.clear (maxBlock + 16);
    // The delay stage reads three samples behind the newest input and the phase stage's dry path
    // adds dryDelay. At 44.1 kHz that makes 2 + 3 = 5 samples, at 96 kHz 4 + 3 = 7. Changing
    // either offset means changing this sum.
    setOwnLatency (dryDelay + 3);
    resetter->resetAll();
}

CVNPanPotDSP::~CVNPanPotDSP() = default;

// The table is built at the first call and shared by all instances; the language guards the
// initialisation of a local static against simultaneous first calls.
const std::array<double, 201>& CVNPanPotDSP::shadowTable() noexcept
{
    static const std::array<double, 201> table = buildShadowTable();
    return table;
}

// Interpolates linearly between the 201 entries. 100 is the centre and gives exactly 1; 50 gives
// about 0.224 and 150 about 1.656. The index stops at 199 so that the entry after it exists: k =
// 200 becomes entry 199 with a fraction of 1.
double CVNPanPotDSP::shadowGain (double k) noexcept
{
    const auto& t = shadowTable();
    k = std::clamp (k, 0.0, 200.0);
    const auto i = std::min (static_cast<size_t> (k), size_t (199));
    const double f = k - static_cast<double> (i);
    return t[i] + f * (t[i + 1] - t[i]);
}

// Gains for a position from -1 (left) to 1 (right). Law 0 leaves the nearer side at unity and
// squares the fall of the other: d = 0.5 gives 0.25 and 1. The other laws turn the position into
// an angle from 0 to a right angle and raise cosine and sine to the law's exponent, so law 2 gives
// about 0.708 twice at d = 0.
void CVNPanPotDSP::levelGains (double d, int law, double& left, double& right) noexcept
{
    d = std::clamp (d, -1.0, 1.0);
    if (law <= 0)
    {
        left = (1.0 - std::max (d, 0.0)) * (1.0 - std::max (d, 0.0));
        right = (1.0 + std::min (d, 0.0)) * (1.0 + std::min (d, 0.0));
        return;
    }
    // The ends are returned directly because the cosine of a rounded right angle is not quite 0
    // and would leave a trace of the signal in the silent channel.
    if (d >= 1.0) { left = 0.0; right = 1.0; return; }
    if (d <= -1.0) { left = 1.0; right = 0.0; return; }
    const double k = levelExponents[std::min (law, 4)];
    const double theta = (d + 1.0) * pi / 4.0;
    left = std::pow (std::cos (theta), k);
    right = std::pow (std::sin (theta), k);
}

// Signed amount of a pan stage from -1 to 1, or 0 when its switch is off. The flip turns the sign
// and so mirrors the movement: 40 with the flip on gives -0.4. Because the result feeds a ramp,
// switching and flipping glide through the values between.
double CVNPanPotDSP::stageAmountTarget (unsigned on, unsigned amount, unsigned flipIndex) const noexcept
{
    if (param (on) != 1.0f)
        return 0.0;
    const double a = param (amount) * 0.01;
    return param (flipIndex) == 1.0f ? -a : a;
}

void CVNPanPotDSP::reset() noexcept
{
    delayBuffer.reset();
    dryLine.clear (maxBlock + 16);
    // Matches the state in which no phase sections are designed, so the next block with the pan at
    // rest at a non-zero angle sees a difference and designs them.
    designedAngle = 0.0;
    CVNAbstractDSP::reset();
}

// Copies the input to the work buffer, prepares the pan samples, runs the stages in place and
// converts back to float. The work and ramp buffers hold maxBlock samples, hence the bound on n.
void CVNPanPotDSP::process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                            const CVNAudioBuffer<float>&, unsigned n, bool) noexcept
{
    n = std::min (n, maxBlock);
    if (n == 0)
        return;

    work.copyFrom (input, n);

    // The time is set before the target, so when both parameters change in one block the move
    // already uses the new time.
    if (changed (panpot::pgt))
        panRamp.setRampTime (2.0, std::max (0.0, double (param (panpot::pgt))));
    if (changed (panpot::mp))
        panRamp.setTarget (param (panpot::mp) * 0.01);
    panRamp.advance (n);
    {
        // A resting ramp's buffer holds one value throughout, so its clamped copy stands.
        const double* v = panRamp.getValues();
        const bool still = ! panRamp.isRamping();
        // The old fill can stand only if it was written from a resting ramp, holds the same value
        // and is long enough. After a fill of 64 samples, a block of 128 must fill again, since
        // the second half may still hold samples of an earlier movement.
        if (! (shortcuts && still && panFillValid && panFillCount >= n && sameBits (panFillSource, v[0])))
        {
            double* p = panBuffer.data();
            for (unsigned i = 0; i < n; ++i)
                p[i] = std::clamp (v[i], -1.0, 1.0);
            panFillValid = still;
            panFillSource = v[0];
            panFillCount = n;
        }
    }

    processInputStage (work, n);
    processLevelPan (work, n);
    processDelayPan (work, n);
    processSpectralPan (work, n);
    processPhasePan (work, n);

    if (output.numChannels == 1)
        for (unsigned i = 0; i < n; ++i)
            output.channels[0][i] = static_cast<float> (0.5 * (work.channels[0][i] + work.channels[1][i]));
    else
        output.copyFrom (work, n);
    panRamp.changed = false;
}

// Applies trims, width and flip in that order, so the trims act on the input channels before they
// are mixed or swapped. The ramps are advanced even when no parameter changed, since an earlier
// change may still be under way.
void CVNPanPotDSP::processInputStage (CVNAudioBuffer<double>& w, unsigned n) noexcept
{
    using namespace panpot;
    // Polarity is folded into the trim as a negative gain. Inverting at +6 dB ramps from about
    // 1.995 to -1.995 through 0, which avoids a step in the waveform.
    if (changed (lt) || changed (lph))
        leftGain.setTarget (static_cast<double> (std::pow (10.0f, param (lt) / 20.0f)) * (param (lph) == 1.0f ? -1.0 : 1.0));
    if (changed (rt) || changed (rph))
        rightGain.setTarget (static_cast<double> (std::pow (10.0f, param (rt) / 20.0f)) * (param (rph) == 1.0f ? -1.0 : 1.0));
    if (changed (flp))
        flip.setTarget (param (flp) == 1.0f ? 1.0 : 0.0);

    leftGain.advance (n);
    rightGain.advance (n);
    leftGain.applyGain (w.channels[0], n);
    rightGain.applyGain (w.channels[1], n);

    double* l = w.channels[0];
    double* r = w.channels[1];
    if (numOutputChannels > 1)
    {
        if (changed (sw))
        {
            // Up to 100 the side gain follows a quarter sine: 50 gives 0.707 and 100 gives 1.
            // Above that it grows exponentially from the same 1 to the root of 3.981 at 200, about
            // 1.995 or +6 dB, so the halves meet without a jump.
            const float v = param (sw) * 0.01f;
            width.setTarget (v <= 1.0f ? static_cast<double> (std::sin (v * 1.5707963267948966f))
                                       : static_cast<double> (std::pow (3.9810717f, (v - 1.0f) / 2.0f)));
        }
        width.advance (n);
        if (width.isRamping() || ! shortcuts)
            widen (l, r, width.getValues(), n);
        else
            widenBy (l, r, width.getValues()[0], n);
    }

    flip.advance (n);
    // At rest the flip is either a plain swap or nothing, and the crossfade below is needed only
    // while the ramp moves.
    if (! flip.isRamping())
    {
        if (flip.getCurrent() == 1.0)
            for (unsigned i = 0; i < n; ++i)
                std::swap (l[i], r[i]);
        return;
    }
    const double* f = flip.getValues();
    for (unsigned i = 0; i < n; ++i)
    {
        // Both samples are read before either is written, as the two outputs need both inputs. At
        // f = 0.25 the left becomes 0.75 of itself plus 0.25 of the right.
        const double a = l[i], b = r[i];
        l[i] = a * (1.0 - f[i]) + b * f[i];
        r[i] = b * (1.0 - f[i]) + a * f[i];
    }
}

// Scales the two channels of a buffer by the gains of one pan position. With stereo false, the
// pair is balanced as it stands. With stereo true, the buffer holds one input channel twice, and
// role tells which input it is, 0 for left and 1 for right.
void CVNPanPotDSP::levelCore (CVNAudioBuffer<double>& buffer, int role, bool stereo, unsigned n) noexcept
{
    const int law = static_cast<int> (latchedLaw);
    const double comp = compensationFor (law, ! stereo, latchedCompensation);
    const auto position = [role, stereo] (double c)
    {
        // Keeps an input at its own side until the pan draws it across. For the left input a pan
        // of 0 or below gives -1, 0.5 gives the centre and 1 the far right; the right input
        // mirrors this, reaching the centre at -0.5.
        if (stereo)
            c = role == 0 ? 2.0 * c - 1.0 : 2.0 * c + 1.0;
        return std::clamp (c, -1.0, 1.0);
    };

    double* l = buffer.channels[0];
    double* r = buffer.channels[1];
    if (! levelAmount.isRamping() && ! panRamp.isRamping())
    {
        double gl, gr;
        levelGains (position (panBuffer[0] * levelAmount.getCurrent()), law, gl, gr);
        gl *= comp;
        gr *= comp;
        scalePair (l, r, gl, gr, n);
        return;
    }

    const double* a = levelAmount.getValues();
    const double k = levelExponents[std::clamp (law, 0, 4)];
    for (unsigned i = 0; i < n; ++i)
    {
        const double d = position (panBuffer[i] * a[i]);
        double gl, gr;
        if (law <= 0)
            levelGains (d, 0, gl, gr);
        else
        {
            const double theta = (d + 1.0) * pi / 4.0;
            // Rounding may take the cosine or sine slightly below 0 at the ends of the range,
            // where pow with a fractional exponent would give NaN.
            gl = std::pow (std::max (std::cos (theta), 0.0), k);
            gr = std::pow (std::max (std::sin (theta), 0.0), k);
        }
        l[i] *= gl * comp;
        r[i] *= gr * comp;
    }
}

// The amount glides by its ramp, but mode, law and compensation have no values in between, so
// their changes go through a fade. Mode 1 pans the two input channels separately and sums them;
// other modes balance the pair.
void CVNPanPotDSP::processLevelPan (CVNAudioBuffer<double>& w, unsigned n) noexcept
{
    using namespace panpot;
    if (changed (lpoo) || changed (lpa) || changed (lpf))
        levelAmount.setTarget (stageAmountTarget (lpoo, lpa, lpf));
    levelAmount.advance (n);

    if (changed (lpm) || changed (lpl) || changed (lpvc))
        levelFade.requestFade();
    // New settings are taken over only once the fade reports closed. Until then levelCore goes on
    // with the latched values, so reading the parameters directly there would bring back the jump.
    if (levelFade.isClosed())
    {
        latchedMode = param (lpm);
        latchedLaw = param (lpl);
        latchedCompensation = param (lpvc);
        levelFade.stageDone (0);
    }
    levelFade.advance (n);
    levelFade.applyGain (w, n);

    if (latchedMode != 1.0f)
    {
        levelCore (w, 0, false, n);
        return;
    }

    // The left input must be copied out first, because the work buffer's left channel is then
    // overwritten with the right input. With a pan of 0.5, law 2 and compensation 1, the left
    // input reaches both outputs at about 0.708 and the right input stays on the right at 1.
    for (unsigned i = 0; i < n; ++i)
        levelScratch.channels[0][i] = levelScratch.channels[1][i] = w.channels[0][i];
    levelCore (levelScratch, 0, true, n);
    std::memcpy (w.channels[0], w.channels[1], sizeof (double) * n);
    levelCore (w, 1, true, n);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < n; ++i)
            w.channels[c][i] += levelScratch.channels[c][i];
}

// Delays the channel on the far side of the pan position, by the path difference around a head.
// The block enters the history even with the stage off, so switching on finds past samples ready
// and the offset of three samples stays the same.
void CVNPanPotDSP::processDelayPan (CVNAudioBuffer<double>& w, unsigned n) noexcept
{
    using namespace panpot;
    const double* src[2] = { w.channels[0], w.channels[1] };
    delayBuffer.write (src, n);

    const double samplesPerUnit = sampleRate * itdSecondsPerUnit;
    const double limit = static_cast<double> (maxDelay);

    if (changed (dpoo) || changed (dpa) || changed (dpf) || changed (dpm))
    {
        const double amount = stageAmountTarget (dpoo, dpa, dpf);
        const float e = param (dpm);
        // Whole values 0 to 5 multiply the delay by 1, 2, 4, 8, 16 or 32; anything else gives 0
        // and so no delay. At 44.1 kHz a full pan is about 28.84 samples before this factor.
        const double m = (e >= 0.0f && e <= 5.0f && e == std::floor (e)) ? std::exp2 (static_cast<double> (e)) : 0.0;
        const double theta = amount * std::clamp (panRamp.getTarget(), -1.0, 1.0) * halfPi;
        const double y = (std::sin (theta) + theta) * samplesPerUnit * m;
        delayAmount.setTarget (amount);
        delayMultiplier.setTarget (m);
        // Correction that brings the moving read to a whole sample. A delay of 28.84 gets 0.16
        // and, with the pan at rest, ends at 29, the very offset that the resting branch copies
        // from, so the change of branch does not shift the signal.
        delayFraction.setTarget (std::round (y) - y);
    }

    delayAmount.advance (n);
    delayFraction.advance (n);
    delayMultiplier.advance (n);

    const unsigned cap = delayBuffer.getCapacity();
    // Index in the history of the block's first sample, less three. For a capacity of 1000 and a
    // block of 64 this is 933; the last output then reads up to 933 + 63 + 3 = 999, the newest
    // sample. A smaller offset would make the interpolation read past the end.
    const int s = static_cast<int> (cap - n) - 3;
    const double* histL = delayBuffer.getReadPointer (0);
    const double* histR = delayBuffer.getReadPointer (1);

    const bool stageMoving = delayAmount.isRamping() || delayFraction.isRamping() || delayMultiplier.isRamping();
    const bool amountZero = ! delayAmount.isRamping() && delayAmount.getCurrent() == 0.0;
    // An amount resting at 0 cancels the pan, so a moving pan ramp is no reason to interpolate
    // then.
    if ((! stageMoving && ! panRamp.isRamping()) || amountZero)
    {
        const double theta = panBuffer[n - 1] * delayAmount.getCurrent() * halfPi;
        const double y = (std::sin (theta) + theta) * samplesPerUnit * delayMultiplier.getCurrent();
        const int d = static_cast<int> (std::clamp (std::round (y), -limit, limit));
        const int offL = d > 0 ? s - d : s;
        const int offR = d < 0 ? s + d : s;
        std::memcpy (w.channels[0], histL + offL, sizeof (double) * n);
        std::memcpy (w.channels[1], histR + offR, sizeof (double) * n);
        return;
    }

    const double* a = delayAmount.getValues();
    const double* fr = delayFraction.getValues();
    const double* mu = delayMultiplier.getValues();
    double* pl = positionsLeft.data();
    double* pr = positionsRight.data();
    for (unsigned i = 0; i < n; ++i)
    {
        const double theta = panBuffer[i] * a[i] * halfPi;
        // The sign chooses the channel: 12.4 reads the left 12.4 samples earlier and leaves the
        // right at s, while -12.4 does the reverse. The clamp keeps the reads within the history,
        // which is sized for maxDelay.
        const double u = std::clamp ((std::sin (theta) + theta) * samplesPerUnit * mu[i] + fr[i], -limit, limit);
        pl[i] = s - std::max (u, 0.0);
        pr[i] = s - std::max (-u, 0.0);
    }
    panPotInterpolate6Point (histL, w.channels[0], pl, static_cast<int> (n));
    panPotInterpolate6Point (histR, w.channels[1], pr, static_cast<int> (n));
    delayAmount.changed = delayFraction.changed = delayMultiplier.changed = false;
}

// Scales the highs of each channel by the head-shadow curve and leaves the lows alone, by blending
// the signal with its own low band. The 900 Hz filter is designed only when the stage goes on or
// off; amount and pan change nothing but the blend.
void CVNPanPotDSP::processSpectralPan (CVNAudioBuffer<double>& w, unsigned n) noexcept
{
    using namespace panpot;
    if (changed (spoo) || changed (spa) || changed (spf))
    {
        const double target = stageAmountTarget (spoo, spa, spf);
        spectralAmount.setTarget (target);
        const bool on = target != 0.0;
        if (on != shadowFilterOn)
        {
            shadowFilter.setFilter (900.0, 0.0, 0.7071067811865476, 1.0, on ? CVNBiquadButterworthLowPass : CVNBiquadNone);
            shadowFilterOn = on;
            shadowPending[0] = shadowPending[1] = true;
        }
    }
    spectralAmount.advance (n);

    // A filter that passes its samples untouched leaves the low band equal to the work
    // buffer: it runs there (for its fade bookkeeping) and the copy is not needed.
    auto& shadowLeft = shadowFilter.getChannel (0);
    auto& shadowRight = shadowFilter.getChannel (1);
    // Noted before the filters run, because process may end a fade. A channel that was already
    // fading keeps its pending flag below, as its new design may still be waiting behind that
    // fade.
    const bool fading[2] = { shadowLeft.isFading(), shadowRight.isFading() };
    const bool direct = shortcuts && passesUntouched (shadowLeft, shadowPending[0]) && passesUntouched (shadowRight, shadowPending[1]);
    if (direct)
        shadowFilter.process (w, n);
    else
    {
        lowBand.copyFrom (w, n);
        shadowFilter.process (lowBand, n);
    }
    for (unsigned c = 0; c < 2; ++c)
        if (! fading[c])
            shadowPending[c] = false;
    const double* low[2] = { direct ? w.channels[0] : lowBand.channels[0], direct ? w.channels[1] : lowBand.channels[1] };

    const auto apply = [&] (unsigned i, double c)
    {
        // The weights add up to 1, so what the low-pass lets through stays at unity while the rest
        // is scaled by the gain. At c = 0.5 the highs get about 0.224 on the left and 1.656 on the
        // right; at c = 0 both gains are 1 and the signal is unchanged.
        const double gl = shadowGain (100.0 - 100.0 * c), gr = shadowGain (100.0 + 100.0 * c);
        w.channels[0][i] = w.channels[0][i] * gl + low[0][i] * (1.0 - gl);
        w.channels[1][i] = w.channels[1][i] * gr + low[1][i] * (1.0 - gr);
    };

    if (! spectralAmount.isRamping() && ! panRamp.isRamping())
    {
        const double c = panBuffer[0] * spectralAmount.getCurrent();
        const double gains[2] = { shadowGain (100.0 - 100.0 * c), shadowGain (100.0 + 100.0 * c) };
        for (unsigned ch = 0; ch < 2; ++ch)
            blend (w.channels[ch], low[ch], gains[ch], 1.0 - gains[ch], n);
        return;
    }
    const double* a = spectralAmount.getValues();
    for (unsigned i = 0; i < n; ++i)
        apply (i, panBuffer[i] * a[i]);
    spectralAmount.changed = false;
}

// Designs the all-pass pair for an angle in degrees, left for x and right for -x, so that the
// phases of the two channels move apart in opposite directions. Clearing comes first, which at 0
// leaves no sections at all. The callers set the filters' ramp time before this call.
void CVNPanPotDSP::designPhasePan (double x) noexcept
{
    designedAngle = x;
    phasePending[0] = phasePending[1] = true;
    phaseLeft.clearCoefficients();
    phaseRight.clearCoefficients();
    if (x == 0.0)
        return;

    const auto design = [this] (CVNBiquad<double>& filter, double a)
    {
        // Fitted curves give four pole frequencies for the angle, from about 38, 305, 2064 and
        // 16576 Hz near 0. At 180 the first falls just below 0, which is the case where
        // allPassSection drops a pole.
        const double f1 = 45.4015973226435 * std::exp (-0.00529196851684759 * a) - 6.92842397926151 * std::exp (0.00515704151466791 * a);
        const double f2 = 305.938809942955 * std::exp (-0.00529718840150787 * a) - 0.827082300965094 * std::exp (0.00740043447658395 * a);
        const double f3 = 15.7857459403904 * std::exp (-0.0137940069751989 * a) + 2048.53078275491 * std::exp (-0.00527063595555952 * a);
        const double f4 = 314.983157175378 * std::exp (-0.0352867258812725 * a) + 16261.4119447209 * std::exp (-0.00639063868184977 * a);
        const CVNBiquadSection sections[2] = { allPassSection (f1, f2, sampleRate), allPassSection (f3, f4, sampleRate) };
        filter.setSections (sections, 2);
    };
    design (phaseLeft, x);
    design (phaseRight, -x);
}

// Crossfades between a slightly delayed dry signal and the all-pass pair. A resting angle keeps
// one design for the whole block, while a moving one is followed by new designs in short steps.
void CVNPanPotDSP::processPhasePan (CVNAudioBuffer<double>& w, unsigned n) noexcept
{
    using namespace panpot;
    // The first N samples of dryLine are the tail of the previous block and the new block goes
    // behind them, so reading from index 0 yields the signal N samples late.
    const auto N = static_cast<unsigned> (dryDelay);
    for (unsigned c = 0; c < 2; ++c)
        std::memcpy (dryLine.channels[c] + N, w.channels[c], sizeof (double) * n);

    if (changed (ppoo) || changed (ppa) || changed (ppf) || changed (ppm))
    {
        double a = 0.0;
        if (param (ppoo) == 1.0f)
        {
            const float mode = param (ppm);
            // The amount is later multiplied by the pan and 90 degrees, so a full pan at 100
            // reaches 90 with ppm at 0 and 180 with ppm at 1.
            a = param (ppa) * 0.01 * (param (ppf) == 1.0f ? -1.0 : 1.0) * (mode == 0.0f ? 1.0 : (mode == 1.0f ? 2.0 : 0.0));
        }
        phaseAmount.setTarget (a);
        // The dry weight depends on the amount and not on the pan, so a pan passing through the
        // centre does not switch over to the delayed dry path.
        phaseWetDry.setTarget (a == 0.0 ? 1.0 : 0.0);
    }

    phaseWetDry.advance (n);
    const bool wetDryMoving = phaseWetDry.isRamping() || ! shortcuts;
    const double* wd = wetDryMoving ? phaseWetDry.getValues() : nullptr;
    const double wdStill = wetDryMoving ? 0.0 : phaseWetDry.getValues()[0];
    const auto mix = [&] (unsigned from, unsigned len)
    {
        // Filters that pass their samples untouched run on the work buffer itself (each
        // sub-block reads only its own samples before writing them), without a copy.
        const bool fading[2] = { phaseLeft.isFading(), phaseRight.isFading() };
        const bool direct = shortcuts && passesUntouched (phaseLeft, phasePending[0]) && passesUntouched (phaseRight, phasePending[1]);
        double* f[2] = { direct ? w.channels[0] : filtered.channels[0], direct ? w.channels[1] : filtered.channels[1] };
        if (! direct)
            for (unsigned c = 0; c < 2; ++c)
                std::memcpy (f[c] + from, w.channels[c] + from, sizeof (double) * len);
        CVNBiquad<double>::processPair (phaseLeft, f[0] + from, phaseRight, f[1] + from, len);
        for (unsigned c = 0; c < 2; ++c)
            if (! fading[c])
                phasePending[c] = false;
        for (unsigned c = 0; c < 2; ++c)
            mixDry (w.channels[c] + from, f[c] + from, dryLine.channels[c] + from, wd != nullptr ? wd + from : nullptr, wdStill, len);
    };

    const bool amountStill = ! phaseAmount.isRamping();
    if ((amountStill && ! panRamp.isRamping()) || (amountStill && phaseAmount.getCurrent() == 0.0))
    {
        phaseAmount.jumpTo (phaseAmount.getTarget());
        phaseAmount.advance (n);
        // A value that jumped (after a reset) still needs its design.
        const double x = phaseAmount.getCurrent() * panBuffer[n - 1] * 90.0;
        // Redesigning starts a fade in the filters, so it is done only when the angle differs from
        // the one last designed.
        if (x != designedAngle)
        {
            phaseLeft.setRampTime (rampMs);
            phaseRight.setRampTime (rampMs);
            designPhasePan (x);
        }
        mix (0, n);
    }
    else
    {
        phaseAmount.advance (n);
        const double* a = phaseAmount.getValues();
        const auto ctl = static_cast<unsigned> (controlLength);
        // One sample less than a control step, so that within a full step the fade can end before
        // the next design. At 44.1 kHz a step is 512 samples, the power of two nearest to 10 ms,
        // and the fade lasts 511 samples or about 11.6 ms.
        const double fadeMs = (controlLength - 1) * 1000.0 / sampleRate;
        for (unsigned from = 0; from < n; from += ctl)
        {
            const unsigned len = std::min (ctl, n - from);
            const unsigned last = from + len - 1;
            phaseLeft.setRampTime (fadeMs);
            phaseRight.setRampTime (fadeMs);
            // The angle is taken at the step's last sample, because the filters fade towards the
            // new design and should arrive with the ramp. The final step is shortened to what is
            // left of the block.
            designPhasePan (a[last] * panBuffer[last] * 90.0);
            mix (from, len);
        }
        phaseAmount.changed = false;
    }

    // Saves the last N samples as the start of the next block's dry signal. This must follow the
    // mixing, which still reads from the front, and it needs memmove because source and target
    // overlap when n is smaller than N, as with n = 1 and N = 4.
    for (unsigned c = 0; c < 2; ++c)
        std::memmove (dryLine.channels[c], dryLine.channels[c] + n, sizeof (double) * N);
}
