/*
 * Tests the tape stage together with the lookup tables it draws on. The table tests compare
 * entries with known rows and follow the lookups past both ends. The stage tests set drive (key 0)
 * and lo-fi (key 1), push a signal through runStage and then examine the output or the stage's own
 * gains and active flag. checkBlockLookUp ties the two halves together by holding the stage's
 * block lookup to the table's single-value lookup, in double and in float.
 */
#include "plugins/tk27/CVN0352TapeStage.h"
#include "plugins/tk27/CVN0352TapeTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Feeds the same signal to both channels and returns channel 0. Whole frames are run, so the
// result can be longer than asked: 48000 samples in frames of 136 become 353 frames, or 48008
// samples.
std::vector<double> runStage (CVN0352TapeStage& stage, const std::function<double (size_t)>& signal, size_t length, unsigned frame)
{
    CVNAudioBuffer<double> work (2, frame);
    std::vector<double> out;
    for (size_t start = 0; start < length; start += frame)
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < frame; ++i)
                work.getChannel (c)[i] = signal (start + i);
        stage.process (work, frame);
        stage.consumeControls();
        out.insert (out.end(), work.getChannel (0), work.getChannel (0) + frame);
    }
    return out;
}
}

TEST (CVN0352TapeTables, SaturationMeetsItsRowsAndExtrapolates)
{
    struct Row { double x, value; };
    // These x values are multiples of 1/1024 and fall exactly on entries, for example 0.75 on
    // entry 2816, so interpolation adds nothing and exact comparison holds.
    const Row rows[] = { { -2.0, 0.9628850280856175 }, { -1.0, 0.18477323951534594 }, { -0.125, 0.00072247973866182 },
                         { 0.0, 0.0 }, { 0.125, 0.00011884865192988 }, { 0.75, -0.05533209713569035 },
                         { 2.0, -0.9082185083248794 } };
    const auto& t = CVN0352TapeTables::saturation();
    for (const auto& r : rows)
    {
        EXPECT_EQ (t[static_cast<size_t> ((r.x + 2.0) * 1024.0)], r.value) << r.x;
        EXPECT_EQ (CVN0352TapeTables::lookUp (t.data(), r.x), r.value) << r.x;
    }
    // g (x) = x + table: g (2) and g (-2) as given; beyond the ends the end segments' slope.
    EXPECT_NEAR (2.0 + t.back(), 1.0917814916751207, 1e-15);
    EXPECT_NEAR (-2.0 + t.front(), -1.0371149719143826, 1e-15);
    // Entries are 1/1024 apart, so the last difference times 1024 is the slope per unit of x. The
    // point 3.0 lies one unit past the end and adds that slope once.
    const double endSlope = (t[4096] - t[4095]) * 1024.0;
    EXPECT_NEAR (CVN0352TapeTables::lookUp (t.data(), 3.0), t[4096] + endSlope, 1e-12);
    // Far past the ends (no int holds the position) the end segments still continue.
    const double last = CVN0352TapeTables::lookUp (t.data(), 1e12);
    EXPECT_NEAR (last / (1e12 * 1024.0), endSlope / 1024.0, 1e-9);
    // The first segment is continued by its position in entries, x * 1024 + 2048, which is hugely
    // negative here and must not be clamped or cast to an int.
    EXPECT_EQ (CVN0352TapeTables::lookUp (t.data(), -1e300), t[0] + (-1e300 * 1024.0 + 2048.0) * (t[1] - t[0]));
    EXPECT_TRUE (std::isinf (CVN0352TapeTables::lookUp (t.data(), std::numeric_limits<double>::infinity())));
    // The saturation curve flattens but never turns back inside the table.
    for (size_t k = 1; k < t.size(); ++k)
        ASSERT_GT ((t[k] - t[k - 1]) * 1024.0 + 1.0, -1e-9) << k;
}

TEST (CVN0352TapeTables, CurvesMeetTheirRows)
{
    struct Row { int entry; double c0, c1, c2; };
    const Row rows[] = { { 0, -2.197, -1.561, -6.515 }, { 8, 1.425, 1.484, -1.930 }, { 512, 0.292, 0.165, 0.299 },
                         { 4096, -9.730, -21.197, -49.486 }, { 8191, -58.211, -61.138, -59.506 } };
    for (const auto& r : rows)
    {
        EXPECT_EQ (CVN0352TapeTables::curve (0)[static_cast<size_t> (r.entry)], r.c0);
        EXPECT_EQ (CVN0352TapeTables::curve (1)[static_cast<size_t> (r.entry)], r.c1);
        EXPECT_EQ (CVN0352TapeTables::curve (2)[static_cast<size_t> (r.entry)], r.c2);
    }
    // Positions outside the curve hold the end entries, unlike the saturation lookup, which
    // extrapolates.
    EXPECT_EQ (CVN0352TapeTables::curveAt (0, -5.0), -2.197);
    EXPECT_EQ (CVN0352TapeTables::curveAt (0, 1.0e6), -58.211);
}

TEST (CVN0352TapeStage, UnknownKeyThrows)
{
    CVN0352TapeStage stage (150, 48000.0, 2, nullptr, false);
    EXPECT_THROW (stage.setParameter (2, 1.0f), std::out_of_range);
    EXPECT_NO_THROW (stage.setParameter (1, 0.5f));
}

TEST (CVN0352TapeStage, DriveZeroIsTransparentOnceSettled)
{
    for (bool hq : { false, true })
    {
        CVN0352TapeStage stage (150, 48000.0, 2, nullptr, hq);
        stage.setParameter (0, 0.0f);
        auto signal = [] (size_t i) { return 0.5 * std::sin (0.013 * double (i)); };
        const auto out = runStage (stage, signal, 48000, 136);
        // Output sample i belongs to input sample i - latency. Neighbouring samples of this sine
        // differ by up to 0.0065, so a latency wrong by one sample would break the 1e-6 tolerance.
        // The first 36000 samples, 0.75 s, are left for settling.
        const size_t latency = static_cast<size_t> (stage.getOversamplerLatency());
        for (size_t i = 36000; i < out.size(); ++i)
            ASSERT_NEAR (out[i], signal (i - latency), 1e-6) << "hq " << hq << " at " << i;
        EXPECT_FALSE (stage.active);
    }
}

TEST (CVN0352TapeStage, DrivenStageStaysBoundedAndFinite)
{
    for (float drive : { 1.0f, 2.0f })
    {
        CVN0352TapeStage stage (150, 48000.0, 2, nullptr, false);
        stage.setParameter (0, drive);
        stage.setParameter (1, 1.0f);
        const auto out = runStage (stage, [] (size_t i) { return 0.95 * std::sin (0.05 * double (i)); }, 24000, 136);
        double peak = 0.0;
        for (double v : out)
        {
            // Must come before the peak: std::max keeps the old peak when v is NaN, so the bounds
            // below would not notice it.
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_GT (peak, 0.05);
        EXPECT_LT (peak, 2.0);
        EXPECT_TRUE (stage.active);
    }
}

TEST (CVN0352TapeStage, DriveTwoGainSplit)
{
    CVN0352TapeStage stage (150, 48000.0, 2, nullptr, false);
    stage.setParameter (0, 2.0f);
    runStage (stage, [] (size_t) { return 0.0; }, 136, 136);
    // About 2.835 dB. The level taken off before the saturation is given back on the residue, so
    // the two gains cancel in dB.
    const double h = 1.7034609349399998 * 1.6645330220413117;
    EXPECT_NEAR (20.0 * std::log10 (stage.inputGain->getTarget()), 11.835466977964996, 1e-9);
    EXPECT_NEAR (20.0 * std::log10 (stage.preSaturationGain.getTarget()), -h, 1e-9);
    EXPECT_NEAR (20.0 * std::log10 (stage.residueGain->getTarget()), h, 1e-9);
    EXPECT_EQ (stage.wetGain->getTarget(), 1.0);
    // The waveshaper's input sits 9 dB above the stage's input.
    EXPECT_NEAR (11.835466977964996 - h, 9.0, 0.01);
}

namespace
{
    template <typename T>
    void checkBlockLookUp (const T* table)
    {
        // Inside, at and beyond both ends, entry boundaries, NaN, infinities and values whose
        // position no int holds; lengths that leave every tail.
        std::vector<T> x;
        for (int k = -4600; k <= 4600; ++k)
            x.push_back (T (k) / T (1000));
        // Both ends, the last inner entry, a quarter of the way into the first segment, zero, a
        // tiny value and points outside the table.
        for (T v : { T (-2), T (2), T (2) - T (1) / T (1024), T (-2) + T (1) / T (4096), T (0), T (1e-30), T (-3.99), T (4.0001) })
            x.push_back (v);
        const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
        const size_t inRange = x.size();
        // At 3e6 the position is about 3.07e9, beyond the largest 32-bit int, 2147483647.
        for (T v : { nan, T (3e6), T (-3e6), T (1e30), T (-1e30), inf, -inf, nan })
            x.push_back (v);

        // Short lengths are taken from the end of x, where the special values sit, so length 1 is
        // a lone NaN and length 9 adds one ordinary value. At length 0 the pointer is one past the
        // end and must not be read.
        for (size_t length : { size_t (0), size_t (1), size_t (3), size_t (7), size_t (9), size_t (17), x.size() })
        {
            // The fill value makes an element that lookUpBlock leaves unwritten show up in the
            // comparisons.
            std::vector<T> y (length, T (-7));
            CVN0352TapeStage::lookUpBlock (table, x.data() + (x.size() - length), y.data(), uint32_t (length));
            for (size_t i = 0; i < length; ++i)
            {
                const T v = x[x.size() - length + i];
                const size_t index = x.size() - length + i;
                if (index < inRange)
                    ASSERT_EQ (y[i], CVN0352TapeTables::lookUp (table, v)) << v;
                else if (std::isnan (v))
                    ASSERT_EQ (y[i], table[2048]);
                else if (std::isfinite (v))
                {
                    // The end segment's line, as far out as the value lies.
                    const T slope = v > 0 ? (table[4096] - table[4095]) * T (1024) : (table[1] - table[0]) * T (1024);
                    const T end = v > 0 ? table[4096] + slope * (v - T (2)) : table[0] + slope * (v + T (2));
                    // The tolerance is relative because the float table is checked here too, at
                    // magnitudes where an absolute one would mean nothing.
                    ASSERT_NEAR (double (y[i]), double (end), std::abs (double (end)) * 1e-5) << v;
                }
                else
                    ASSERT_FALSE (std::isfinite (y[i]) && std::abs (y[i]) < T (1e3)) << v;
            }
        }

        // In place.
        std::vector<T> inPlace (x.begin(), x.begin() + long (inRange));
        // Source and destination are the same buffer, so lookUpBlock must read its inputs before
        // it overwrites them.
        CVN0352TapeStage::lookUpBlock (table, inPlace.data(), inPlace.data(), uint32_t (inPlace.size()));
        for (size_t i = 0; i < inPlace.size(); ++i)
            ASSERT_EQ (inPlace[i], CVN0352TapeTables::lookUp (table, x[i]));
    }
}

TEST (CVN0352TapeStage, BlockLookUpIsTheTableLookUp)
{
    const auto& t = CVN0352TapeTables::saturation();
    checkBlockLookUp (t.data());
    // The float run is compared with lookUp on this same float table, not with the double results,
    // so narrowing the entries costs no accuracy in the check.
    std::vector<float> f (t.begin(), t.end());
    checkBlockLookUp (f.data());
}

TEST (CVN0352TapeStage, HugeAndNonFiniteInputStaysInsideTheTables)
{
    for (bool hq : { false, true })
    {
        CVN0352TapeStage stage (150, 48000.0, 2, nullptr, hq);
        stage.setParameter (0, 2.0f);
        const double inf = std::numeric_limits<double>::infinity();
        const double values[] = { 1e12, -1e12, inf, -inf, std::numeric_limits<double>::quiet_NaN() };
        // Each value is held for 7 samples, so a frame of 136 meets all five. The output is not
        // examined, since infinities and NaN go in; the run has to finish, with the stage still
        // active.
        runStage (stage, [&] (size_t i) { return values[(i / 7) % 5]; }, 3000, 136);
        EXPECT_TRUE (stage.active);
    }
}
