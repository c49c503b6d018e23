// The filter's pass band: the log axis, the corners from frequency and amount, and the
// bar drawn with the low frequencies at the bottom.

#include "TK27SketchRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane::test;

namespace
{
    /** Rows of the bar's centre column covered by more than half. */
    int coveredRows (const Pixels& p)
    {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            n += p.alpha (4, y) > 76 ? 1 : 0; // half of 0.6 × 255
        return n;
    }
}

TEST (CVN0352FilterSketch, TheAxisRunsFrom20HzTo20kHz)
{
    const struct
    {
        float hz;
        double expected;
    } cases[] {
        { 20.0f, 0.0 },
        { 20000.0f, 1.0 },
        { 10.0f, 0.0 },
        { 0.0f, 0.0 },
        { -5.0f, 0.0 },
        { std::numeric_limits<float>::quiet_NaN(), 0.0 },
        { 40000.0f, 1.0 },
        { 632.45553f, 0.5 }, // the geometric middle
        { 200.0f, 1.0 / 3.0 },
        { 2000.0f, 2.0 / 3.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (CVN0352FilterSketch::frequencyToLogPosition (c.hz), c.expected, 1e-5) << c.hz;
}

TEST (CVN0352FilterSketch, CornersSpanEverythingAtNoneAndHalfAnOctaveAtFull)
{
    const double octaves = std::log2 (1000.0); // the axis, 20 Hz to 20 kHz
    for (float hz : { 20.0f, 500.0f, 2000.0f, 20000.0f })
    {
        CVN0352FilterSketch filter (tk27::product(), 5);
        filter.setCorners (hz, 0.0f);
        EXPECT_NEAR (filter.lowCornerPosition, 0.0, 1e-5) << hz;
        EXPECT_NEAR (filter.highCornerPosition, 1.0, 1e-5) << hz;

        filter.setCorners (hz, 100.0f);
        EXPECT_NEAR (filter.highCornerPosition - filter.lowCornerPosition, 0.5 / octaves, 1e-5) << hz;
        // Centred on the frequency's place on the axis pulled a quarter octave in at both ends.
        const double c = std::log2 (20.0) + 0.25 + std::log (hz / 20.0) / std::log (1000.0) * (octaves - 0.5);
        const double centre = (c - std::log2 (20.0)) / octaves;
        EXPECT_NEAR ((filter.lowCornerPosition + filter.highCornerPosition) * 0.5, centre, 1e-5) << hz;

        // Half way the band narrows from both ends, except where the frequency is one of them.
        filter.setCorners (hz, 50.0f);
        EXPECT_EQ (filter.lowCornerPosition > 0.0f, hz > 20.0f) << hz;
        EXPECT_EQ (filter.highCornerPosition < 1.0f, hz < 20000.0f) << hz;
    }
}

TEST (CVN0352FilterSketch, TheBarStandsWithLowFrequenciesAtTheBottom)
{
    CVN0352FilterSketch filter (tk27::product(), 5);
    EXPECT_EQ (filter.zOrder, -1000);

    filter.setCorners (500.0f, 0.0f);
    auto p = SketchRig::draw (filter);
    EXPECT_EQ (coveredRows (p), 101) << "the whole height";
    EXPECT_NEAR (p.alpha (4, 50), 153, 1) << "at 60 %";
    const auto& d = tk27::sketchDefinitions.at (5);
    EXPECT_NEAR (p.red (4, 50), d.colour.red * 153.0f, 1.5f);
    EXPECT_NEAR (p.blue (4, 50), d.colour.blue * 153.0f, 1.5f);

    // Full amount: about 5 of the 101 units, plus the round caps' 4 at either end.
    filter.setCorners (500.0f, 100.0f);
    p = SketchRig::draw (filter);
    EXPECT_NEAR (coveredRows (p), 5 + 8, 1);
    const int centre = (int) std::lround (101.0 * (1.0 - (filter.lowCornerPosition + filter.highCornerPosition) * 0.5));
    EXPECT_GT (p.alpha (4, centre), 150);

    // A high frequency's bar sits higher up than a low one's.
    filter.setCorners (5000.0f, 100.0f);
    const auto high = SketchRig::draw (filter);
    filter.setCorners (50.0f, 100.0f);
    const auto low = SketchRig::draw (filter);
    const auto firstRow = [] (const Pixels& q)
    {
        for (int y = 0; y < q.height; ++y)
            if (q.alpha (4, y) > 76)
                return y;
        return -1;
    };
    EXPECT_LT (firstRow (high), 30);
    EXPECT_GT (firstRow (low), 70);

    filter.setDarkMode (true);
    filter.setCorners (500.0f, 0.0f);
    p = SketchRig::draw (filter);
    EXPECT_NEAR (p.blue (4, 50), d.darkColour.blue * 153.0f, 1.5f);
}
