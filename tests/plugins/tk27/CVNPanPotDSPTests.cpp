/*
 * Drives the pan processor directly, block by block, and compares its output with values worked
 * out by hand, with a reference instance or with its own earlier output. Most tests set
 * parameters, run a stretch of signal so that ramps and glides come to rest, and then send an
 * impulse, a constant or a sine whose result is known. The processor keeps its state between runs,
 * so that settling stretch is part of the test: without it the measurement would catch a
 * transition. Levels, delays, the shadow filter and the phase stage are each isolated by turning
 * the level pan or other stages off, and the last test holds the resting shortcuts to the general
 * path bit for bit.
 */
#include "plugins/tk27/CVNPanPotDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
    using namespace panpot;

    CVNAbstractDSP::HostConfig stereoConfig (double rate, int block)
    {
        CVNAbstractDSP::HostConfig c;
        c.maxBlockSize = block;
        c.sampleRate = rate;
        c.numInputChannels = 2;
        c.numOutputChannels = 2;
        return c;
    }

    struct Pot
    {
        // Inside the initialisers the name block means the constructor's signed argument, not the
        // member, so stereoConfig gets the int while the member keeps the unsigned copy used by
        // run().
        explicit Pot (double rate = 48000.0, int block = 64) : block (unsigned (block)), dsp (stereoConfig (rate, block), 0) {}

        void set (unsigned index, float v) { dsp.setParameter (index, v, true); }

        /** Runs a mono signal through; returns left and right. */
        std::pair<std::vector<float>, std::vector<float>> run (const std::vector<float>& mono)
        {
            std::vector<float> l, r;
            CVNAudioBuffer<float> in (1, block), out (2, block);
            // Cuts the signal into blocks of the configured size, with a shorter last one if it
            // does not divide evenly: 4000 samples at 64 make 62 full blocks and one of 32. Only n
            // samples of each output are appended, so the results are as long as the input.
            // Filter, delay and glide state carries over to the next call.
            for (size_t pos = 0; pos < mono.size(); pos += block)
            {
                const auto n = unsigned (std::min<size_t> (block, mono.size() - pos));
                std::copy (mono.begin() + long (pos), mono.begin() + long (pos + n), in.channels[0]);
                dsp.beginBlock();
                dsp.process (in, out, in, n, false);
                dsp.endBlock();
                l.insert (l.end(), out.channels[0], out.channels[0] + n);
                r.insert (r.end(), out.channels[1], out.channels[1] + n);
            }
            return { l, r };
        }

        unsigned block;
        CVNPanPotDSP dsp;
    };

    std::vector<float> impulseAt (size_t length, size_t at)
    {
        std::vector<float> x (length, 0.0f);
        x[at] = 1.0f;
        return x;
    }

    size_t peakIndex (const std::vector<float>& x)
    {
        size_t best = 0;
        // The strict comparison keeps the earliest of equal peaks, and an empty signal gives index
        // 0.
        for (size_t i = 1; i < x.size(); ++i)
            if (std::abs (x[i]) > std::abs (x[best]))
                best = i;
        return best;
    }

    double energy (const std::vector<float>& x, size_t from)
    {
        double e = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            e += double (x[i]) * x[i];
        return e;
    }
} // namespace

TEST (CVNPanPotDSP, ConversionsAndGrid)
{
    // The pan's range is symmetric, so 0 lies at one half. For the law, 2 at one half fits a range
    // of 0 to 4.
    EXPECT_FLOAT_EQ (panPotToNormalised (mp, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (panPotToNormalised (lt, 12.0f), 1.0f);
    EXPECT_FLOAT_EQ (panPotToNormalised (pgt, 2500.0f), 1.0f);
    EXPECT_FLOAT_EQ (panPotToNormalised (lpl, 2.0f), 0.5f);
    EXPECT_EQ (panPotToNormalised (28, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ (panPotRoundToStep (mp, 5.04f), 5.0f);   // a tenth below magnitude ten
    EXPECT_FLOAT_EQ (panPotRoundToStep (mp, 55.4f), 55.0f);
    EXPECT_FLOAT_EQ (panPotRoundToStep (pgt, 502.0f), 500.0f);
    // A value below the glide time's lower end is raised to it: 1 comes back as 10.
    EXPECT_FLOAT_EQ (panPotRoundToStep (pgt, 1.0f), 10.0f);
}

TEST (CVNPanPotDSP, LatencyIsTheDryDelayPlusThree)
{
    struct Case { double rate; int n; };
    // The dry delay grows with the sample rate. At 96 kHz it is 4, so the latency is 7 and an
    // impulse at 10 must peak at 17; at 384 kHz it is 16 and the peak moves to 29.
    for (const auto& c : { Case { 44100.0, 2 }, Case { 48000.0, 2 }, Case { 96000.0, 4 }, Case { 192000.0, 9 }, Case { 384000.0, 16 } })
    {
        Pot p (c.rate);
        EXPECT_EQ (p.dsp.getDryDelay(), c.n);
        EXPECT_EQ (p.dsp.getLatencySamples(), c.n + 3);
        p.set (lpa, 0.0f); // centre, compensated: unity on both sides
        const auto [l, r] = p.run (impulseAt (256, 10));
        EXPECT_EQ (peakIndex (l), size_t (10 + c.n + 3));
        // A value of 1 at the very sample of the reported latency shows that the signal passes
        // undistorted, and not merely that its peak lies there.
        EXPECT_NEAR (l[10 + size_t (c.n) + 3], 1.0f, 1e-6);
        EXPECT_NEAR (r[10 + size_t (c.n) + 3], 1.0f, 1e-6);
    }
}

TEST (CVNPanPotDSP, LevelPanLaws)
{
    // This is 10^(-3/20), the gain of the law that sits 3 dB down at the centre.
    const double centre = 0.7079457843841379;
    struct Case { float pan, law, compensation; double left, right; };
    // Laws are given by index. Compensation raises both sides by the law's loss at the centre: law
    // 2 goes from 0.708 to 1.0 there, and law 1, with a loss of 2.5 dB, reaches 10^(2.5/20), about
    // 1.334, on the near side at full left. In the last row, half right under law 0, the far side
    // is (1 - 0.5)^2 = 0.25.
    const Case cases[] = {
        { 0, 2, 0, centre, centre },
        { 0, 2, 1, 1.0, 1.0 },          // compensation puts the centre back at 0 dB
        { 100, 0, 0, 0.0, 1.0 },
        { -100, 0, 0, 1.0, 0.0 },
        { 100, 4, 0, 0.0, 1.0 },
        { -100, 1, 1, std::pow (10.0, 2.5 / 20.0), 0.0 },
        { 50, 0, 0, 0.25, 1.0 },
    };
    for (const auto& c : cases)
    {
        Pot p;
        p.set (mp, c.pan);
        p.set (lpl, c.law);
        p.set (lpvc, c.compensation);
        // A constant input makes the output equal to the gain, and the last of 4096 samples is
        // read so that the ramps from the defaults have ended.
        std::vector<float> ones (4096, 1.0f);
        const auto [l, r] = p.run (ones);
        EXPECT_NEAR (l.back(), c.left, 1e-6) << c.pan << " " << c.law;
        EXPECT_NEAR (r.back(), c.right, 1e-6) << c.pan << " " << c.law;
    }
}

TEST (CVNPanPotDSP, FlipMirrorsTheImage)
{
    Pot a, b;
    for (auto* p : { &a, &b })
    {
        p->set (mp, 60.0f);
        p->set (lpvc, 0.0f);
    }
    b.set (lpf, 1.0f);
    const std::vector<float> ones (2048, 1.0f);
    const auto [al, ar] = a.run (ones);
    const auto [bl, br] = b.run (ones);
    EXPECT_NEAR (al.back(), br.back(), 1e-6);
    EXPECT_NEAR (ar.back(), bl.back(), 1e-6);
    // Makes sure the image is off centre; with equal sides the two mirror checks would hold even
    // if the flip did nothing.
    EXPECT_LT (al.back(), ar.back());
}

TEST (CVNPanPotDSP, LawChangeFadesThroughSilence)
{
    Pot p;
    const std::vector<float> ones (4800, 1.0f);
    // Settles the processor at its starting law, so the dip seen in the next run belongs to the
    // change of law alone.
    p.run (ones);
    p.set (lpl, 0.0f);
    const auto [l, r] = p.run (std::vector<float> (48000 / 2, 1.0f));
    const auto minimum = *std::min_element (l.begin(), l.end());
    EXPECT_LT (minimum, 1e-6f);
    // Silent by about 100 ms, back at the new law (0 dB at the centre) after about 200 ms.
    EXPECT_LT (*std::min_element (l.begin() + 4600, l.begin() + 5000), 1e-4f);
    // At 50 ms the fade must still be audible, which rules out an abrupt mute. The window from
    // 4600 to 5000 above covers about 96 to 104 ms, where the silent point is expected.
    EXPECT_GT (l[2400], 0.05f);
    EXPECT_NEAR (l.back(), 1.0f, 1e-6);
}

TEST (CVNPanPotDSP, GlideTimeSetsTheFullMove)
{
    Pot p;
    p.set (pgt, 10.0f);
    p.set (lpvc, 0.0f);
    p.set (mp, -100.0f);
    // Brings the pan to rest at full left first. The glide time is meant for the whole way from
    // -100 to 100, so starting from the centre would measure half of it.
    p.run (std::vector<float> (4800, 1.0f));
    p.set (mp, 100.0f);
    const auto [l, r] = p.run (std::vector<float> (960, 1.0f));
    // 10 ms at 48 kHz is 480 samples; allow the dry delay and ramp rounding.
    EXPECT_NEAR (l[480 + 16], 0.0f, 1e-6);
    EXPECT_NEAR (r[480 + 16], 1.0f, 1e-6);
    // A quarter of the way through, the left side must still sound; a jump to the new position
    // would pass the two checks above but not this one.
    EXPECT_GT (l[120], 0.05f);
}

TEST (CVNPanPotDSP, WidthZeroGivesMidAndUnusedParametersAreSilent)
{
    Pot a, b;
    for (auto* p : { &a, &b })
        p->set (lpa, 0.0f);
    // Only the second instance gets these settings. The first stays at the default width and
    // serves as the reference from which the mid is computed.
    b.set (sw, 0.0f);
    b.set (power, 0.0f);
    b.set (ppig, 12.0f);
    b.set (ppog, -12.0f);

    CVNAudioBuffer<float> in (2, 64), outA (2, 64), outB (2, 64);
    std::vector<double> maxDiffA (1, 0.0);
    double widthZeroSpread = 0.0, diffMono = 0.0;
    for (int blockIndex = 0; blockIndex < 200; ++blockIndex)
    {
        for (unsigned i = 0; i < 64; ++i)
        {
            // Left and right differ in both level and frequency, so a width of zero has a real
            // difference to remove. Pot::run() feeds mono, which is why this test fills its own
            // stereo buffers.
            in.channels[0][i] = std::sin (0.01f * float (blockIndex * 64 + int (i)));
            in.channels[1][i] = 0.3f * std::cos (0.037f * float (blockIndex * 64 + int (i)));
        }
        for (auto* p : { &a, &b })
        {
            auto& out = p == &a ? outA : outB;
            p->dsp.beginBlock();
            p->dsp.process (in, out, in, 64, false);
            p->dsp.endBlock();
        }
        // The first 101 blocks, 6464 samples or about 135 ms, are left out while the width ramps
        // to zero.
        if (blockIndex > 100)
            for (unsigned i = 0; i < 64; ++i)
            {
                widthZeroSpread = std::max (widthZeroSpread, double (std::abs (outB.channels[0][i] - outB.channels[1][i])));
                // The reference's two outputs averaged are the mid signal, and at zero width both
                // outputs of the other instance must equal it.
                const double mid = 0.5 * (outA.channels[0][i] + outA.channels[1][i]);
                diffMono = std::max (diffMono, std::abs (mid - outB.channels[0][i]));
            }
    }
    EXPECT_LT (widthZeroSpread, 1e-6);
    EXPECT_LT (diffMono, 1e-6); // ignoring power and the two gains: only the width acted
}

TEST (CVNPanPotDSP, DelayPanLagsTheFarEar)
{
    Pot p;
    p.set (lpa, 0.0f);
    p.set (dpa, 100.0f);
    p.set (mp, 100.0f);
    // Half a second of silence lets the pan reach full right, so the delay stands still when the
    // impulse arrives.
    p.run (std::vector<float> (24000, 0.0f));
    const auto [l, r] = p.run (impulseAt (4096, 100));
    const auto lat = size_t (p.dsp.getLatencySamples());
    EXPECT_EQ (peakIndex (r), 100 + lat);
    // With the source at full right the left ear is the far one and lags by 31 samples, about 0.65
    // ms at 48 kHz. With a latency of 5 the right ear peaks at 105 and the left at 136. The level
    // pan is off, so both keep full height, and the height of 1 in the left ear shows that the
    // delay is a whole number of samples.
    EXPECT_EQ (peakIndex (l), 100 + lat + 31);
    EXPECT_NEAR (l[100 + lat + 31], 1.0f, 1e-6);
}

TEST (CVNPanPotDSP, DelayNeverLeavesItsBufferWhileMoving)
{
    Pot p (48000.0, 256);
    // The delay line has to hold one full block, the longest delay and five more samples for the
    // six-point interpolation, which reads on both sides of a position.
    EXPECT_GE (p.dsp.getDelayCapacity(), 256u + unsigned (p.dsp.getMaxDelay()) + 5u);
    p.set (lpa, 0.0f);
    p.set (dpa, 100.0f);
    p.set (dpm, 5.0f);
    p.set (pgt, 10.0f);
    std::vector<float> noise (256);
    // Pseudo-random values that are the same on each run, from -1 to 0.99: i = 1 gives 7919 % 200
    // = 119 and so 0.19.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = float ((i * 7919) % 200) / 100.0f - 1.0f;
    for (int k = 0; k < 40; ++k)
    {
        // The target flips on each block of 256 samples while a full move takes 480, so the glide
        // is turned round before it arrives and the delay keeps changing. Finite and bounded
        // output is all that is asked, since the exact samples are not the point here.
        p.set (mp, k % 2 == 0 ? 100.0f : -100.0f);
        const auto [l, r] = p.run (noise);
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
            ASSERT_LT (std::abs (l[i]), 10.0f);
        }
    }
}

TEST (CVNPanPotDSP, SixPointInterpolationIsExactForQuartics)
{
    std::vector<double> src (64);
    // A polynomial of degree four, so any error beyond rounding means that a coefficient of the
    // interpolation is wrong.
    const auto poly = [] (double x) { return 0.5 - 0.25 * x + 0.03 * x * x - 0.002 * x * x * x + 0.0001 * x * x * x * x; };
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = poly (double (i));
    std::vector<double> pos (32), dst (32);
    // Positions are offsets from the output index, not absolute places: for i = 1 the offset is
    // 3.137 and the value is read at 4.137. Starting at 3 leaves room for the points before it,
    // and the furthest read lies near 35, well inside the 64 source values.
    for (size_t i = 0; i < pos.size(); ++i)
        pos[i] = 3.0 + 0.137 * double (i % 8);
    panPotInterpolate6Point (src.data(), dst.data(), pos.data(), 32);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_NEAR (dst[i], poly (double (i) + pos[i]), 1e-10 * (1.0 + std::abs (dst[i]))) << i; // 1/24 is written to 11 places
}

TEST (CVNPanPotDSP, ShadowTableIsSmoothMonotonicAndThroughItsRows)
{
    const auto& t = CVNPanPotDSP::shadowTable();
    // The table is indexed by pan position plus 100, so 0 is the far side, 100 the centre with a
    // gain of exactly 1, and 200 the near side, which is raised above unity.
    EXPECT_EQ (t[100], 1.0);
    EXPECT_DOUBLE_EQ (t[0], 0.0442602577892055);
    EXPECT_DOUBLE_EQ (t[70], 0.465064774304119);
    EXPECT_DOUBLE_EQ (t[200], 2.18930089173193);
    for (size_t k = 1; k < t.size(); ++k)
        EXPECT_GT (t[k], t[k - 1]) << k;
    // Positions outside 0 to 200 are held at the end entries. The tolerance of zero asks for the
    // very same value.
    EXPECT_NEAR (CVNPanPotDSP::shadowGain (250.0), t[200], 0.0);
    EXPECT_NEAR (CVNPanPotDSP::shadowGain (-3.0), t[0], 0.0);
}

TEST (CVNPanPotDSP, SpectralPanAtTheCentreIsTransparent)
{
    Pot a, b;
    for (auto* p : { &a, &b })
        p->set (lpa, 0.0f);
    // The shadow splits off a low band and scales the rest by the table's gain. At the centre that
    // gain is 1, so low + (input - low) gives the input back, even at full amount and while the
    // amount fades in.
    b.set (spa, 100.0f);
    std::vector<float> x (9600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.3f * float (i)) + 0.5f * std::sin (0.01f * float (i));
    const auto [al, ar] = a.run (x);
    const auto [bl, br] = b.run (x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (al[i], bl[i], 1e-5) << i;
}

TEST (CVNPanPotDSP, SpectralPanShadowsTheFarEarsHighs)
{
    Pot p;
    p.set (lpa, 0.0f);
    p.set (spa, 100.0f);
    p.set (mp, 100.0f);
    std::vector<float> hf (24000);
    for (size_t i = 0; i < hf.size(); ++i)
        hf[i] = std::sin (2.0f * 3.14159265f * 10000.0f / 48000.0f * float (i));
    const auto [l, r] = p.run (hf);
    // Turns the mean square of the second half into the sine's amplitude, which is why it is
    // doubled under the root. The first 12000 samples are left for the glide and filter to settle,
    // and the 12000 used hold exactly 2500 cycles of 10 kHz, so no partial cycle skews the result.
    const double far = std::sqrt (energy (l, 12000) / 12000.0 * 2.0);
    const double near = std::sqrt (energy (r, 12000) / 12000.0 * 2.0);
    // Each ear: low band + (input - low band) g, the low band a first-order 900 Hz
    // Butterworth low-pass (bilinear, prewarped) at 10 kHz.
    const auto& t = CVNPanPotDSP::shadowTable();
    const double k = std::tan (3.14159265358979 * 900.0 / 48000.0);
    const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.14159265358979 * 10000.0 / 48000.0);
    // The filter's response at 10 kHz, where its magnitude is only about 0.077. With the table's
    // end values the far ear is expected near 0.088 and the near ear near 2.18, so the far one is
    // almost entirely the attenuated high band.
    const auto h = k * (1.0 + z1) / ((1.0 + k) + (k - 1.0) * z1);
    EXPECT_NEAR (far, std::abs (t[0] + (1.0 - t[0]) * h), 0.005);
    EXPECT_NEAR (near, std::abs (t[200] + (1.0 - t[200]) * h), 0.01);
    EXPECT_LT (far, 0.1);
}

TEST (CVNPanPotDSP, PhasePanIsAllPass)
{
    Pot p;
    p.set (lpa, 0.0f);
    p.set (ppa, 50.0f);
    p.set (mp, 100.0f);
    p.run (std::vector<float> (48000, 0.0f));
    // An all-pass filter spreads an impulse over time but keeps its energy, so the squares must
    // still add up to 1. The two seconds of output are there to catch the long tail.
    const auto [l, r] = p.run (impulseAt (96000, 0));
    EXPECT_NEAR (energy (l, 0), 1.0, 2e-3);
    EXPECT_NEAR (energy (r, 0), 1.0, 2e-3);
    // The two ears differ in phase, not level.
    double diff = 0.0;
    for (size_t i = 0; i < 200; ++i)
        diff += std::abs (l[i] - r[i]);
    // Equal energies alone would also hold for a stage that did nothing; the difference between
    // the ears shows that the phase really was shifted.
    EXPECT_GT (diff, 0.1);
}

TEST (CVNPanPotDSP, PhasePanOffIsTheDelayedDrySignal)
{
    Pot p;
    p.set (lpa, 0.0f);
    p.set (ppa, 100.0f);
    p.set (mp, 40.0f);
    // The stage has to be fully on before it is switched off, so the test covers the way back to
    // dry and not just the resting state.
    p.run (std::vector<float> (9600, 0.0f));
    p.set (ppa, 0.0f);
    p.run (std::vector<float> (9600, 0.0f)); // 50 ms back to dry
    const auto [l, r] = p.run (impulseAt (512, 0));
    EXPECT_NEAR (l[size_t (p.dsp.getLatencySamples())], 1.0f, 1e-6);
    // One sample of height 1 at the latency already accounts for all of this energy, so the tight
    // tolerance leaves no room for a remaining all-pass tail.
    EXPECT_NEAR (energy (l, 0), 1.0, 1e-9);
}

TEST (CVNPanPotDSP, ResetGivesTheSameOutputAgain)
{
    Pot p;
    p.set (dpa, 60.0f);
    p.set (spa, 40.0f);
    p.set (ppa, 30.0f);
    p.set (mp, -70.0f);
    std::vector<float> x (4000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.05f * float (i)) * float (i % 17) / 17.0f;
    std::vector<float> other (3000);
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = std::cos (0.2f * float (i));
    // Fills the delay, the filters and the ramps with an unrelated signal. The two runs of x then
    // start from different histories, and reset() has to erase both.
    p.run (other);
    p.dsp.reset();
    const auto first = p.run (x);
    p.dsp.reset();
    const auto second = p.run (x);
    // Vectors are compared for exact equality, because any state that survived the reset would
    // show as a small difference that a tolerance could hide.
    EXPECT_EQ (first.first, second.first);
    EXPECT_EQ (first.second, second.second);
}

// Resting stages skip copies (the pan buffer, the low band, the all-pass input) where
// their filters pass samples untouched and read resting weights (width, wet/dry) as one
// value; the general path runs every step every block over per-sample buffers.
// Both must give the same output bit for bit while stages switch on and off, fade,
// glide, rest and reset, for mono and stereo inputs and uneven block lengths.
TEST (CVNPanPotDSP, RestingShortcutsGiveTheGeneralPathsSamples)
{
    struct Change { int block; unsigned index; float value; };
    // The script of parameter changes by block number. Stages are switched on and off at different
    // times so that each is seen fading, resting and starting again, and both spa and ppa go to
    // zero in block 96. The script starts over at block 150, and with 240 blocks in all the second
    // pass gets as far as the change at 88.
    const std::vector<Change> changes {
        { 3, mp, -40.0f }, { 10, spa, 60.0f }, { 14, ppa, 50.0f }, { 20, dpa, 30.0f }, { 26, spa, 0.0f },
        { 30, ppa, 0.0f }, { 34, mp, 70.0f }, { 40, spoo, 0.0f }, { 44, spoo, 1.0f }, { 50, ppm, 1.0f },
        { 56, dpa, 0.0f }, { 60, lpl, 3.0f }, { 66, sw, 150.0f }, { 70, flp, 1.0f }, { 76, lt, -6.0f },
        { 82, spa, 100.0f }, { 88, ppa, 100.0f }, { 96, spa, 0.0f }, { 96, ppa, 0.0f }, { 110, mp, -100.0f },
    };
    const unsigned blocks[] = { 64, 17, 64, 1, 33, 64, 5 };

    for (const unsigned channels : { 1u, 2u })
    {
        CVNAbstractDSP::HostConfig c = stereoConfig (48000.0, 64);
        CVNPanPotDSP fast (c, 0), general (c, 0);
        // Turned off before the first block, so the two instances never share a shortcut and
        // differ in nothing else.
        general.shortcuts = false;
        CVNAudioBuffer<float> in (channels, 64), outFast (2, 64), outGeneral (2, 64);
        uint32_t noise = 1;
        for (int b = 0; b < 240; ++b)
        {
            // Both are reset in the middle of the run, before the script starts again, so a
            // shortcut that kept stale data across a reset would be found.
            if (b == 150)
            {
                fast.reset();
                general.reset();
            }
            for (const auto& ch : changes)
                if (ch.block == b || ch.block + 150 == b)
                {
                    fast.setParameter (ch.index, ch.value, true);
                    general.setParameter (ch.index, ch.value, true);
                }
            const unsigned n = blocks[b % 7];
            // For each block both instances read the same input. The block length follows a cycle
            // of seven, from 1 to 64 samples, so a change can fall at any fill level of the
            // internal buffers.
            for (unsigned k = 0; k < channels; ++k)
                for (unsigned i = 0; i < n; ++i)
                {
                    // The unsigned arithmetic wraps by definition, which gives the same sequence
                    // on each run. Read as signed and scaled by about 2^-31, the values lie
                    // between roughly -1 and 1.
                    noise = noise * 1664525u + 1013904223u;
                    // Signed zeros and silence among the samples: no copy may change a zero's sign.
                    in.channels[k][i] = (b / 20) % 3 == 2 ? (i % 2 == 0 ? -0.0f : 0.0f) : float (int32_t (noise)) * 4.6566e-10f;
                }
            for (auto* d : { &fast, &general })
            {
                d->beginBlock();
                d->process (in, d == &fast ? outFast : outGeneral, in, n, false);
                d->endBlock();
            }
            for (unsigned k = 0; k < 2; ++k)
                ASSERT_EQ (std::memcmp (outFast.channels[k], outGeneral.channels[k], n * sizeof (float)), 0)
                    << "channels " << channels << " block " << b << " channel " << k;
        }
    }
}
