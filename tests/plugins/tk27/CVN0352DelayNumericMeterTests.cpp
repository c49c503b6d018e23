// The delay-time read-out: its texts, when it takes a new pair and redraws, and where the
// two lines' texts go.

#include "TK27SketchRig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane::test;

// Halves round up: 62.5 gives 63ms, where rounding to even would give 62. From 1000 on the value
// is divided by 1000 and shown with two decimals, so 1999 gives 1.999 and reads 2.00s.
TEST (CVN0352DelayNumericMeter, WritesMillisecondsBelowASecondAndSecondsFromThere)
{
    const struct
    {
        float ms;
        const char* text;
    } cases[] {
        { 0.0f, "0ms" },
        { 375.0f, "375ms" },
        { 375.4f, "375ms" },
        { 62.5f, "63ms" },
        { 999.4f, "999ms" },
        { 999.6f, "1000ms" }, // the unit is chosen before rounding
        { 1000.0f, "1.00s" },
        { 1250.0f, "1.25s" },
        { 1999.0f, "2.00s" },
        { 12345.0f, "12.35s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CVN0352DelayNumericMeter::formatTime (c.ms), c.text) << c.ms;
}

// receiveReadout raises readoutChanged, and animate lowers it and passes it on as redrawState 1 on
// the layer. Nothing is drawn here, so the test sets redrawState back to 0 by hand before it looks
// for the next request.
TEST (CVN0352DelayNumericMeter, RedrawsOnlyForANewPair)
{
    CVN0352DelayNumericMeter readout (tk27::product(), 0);
    EXPECT_EQ (readout.zOrder, 10);
    EXPECT_EQ (readout.text (0), "0ms");
    EXPECT_EQ (readout.text (1), "0ms");
    EXPECT_TRUE (readout.readoutChanged) << "the first frame draws it";
    readout.animate (XQVSketchAbstract::frameStep);
    EXPECT_FALSE (readout.readoutChanged);

    readout.drawLayers[0].redrawState = 0;
    readout.receiveReadout (floats ({ 375.0f, 1250.0f }));
    EXPECT_TRUE (readout.readoutChanged);
    readout.animate (XQVSketchAbstract::frameStep);
    EXPECT_EQ (readout.drawLayers[0].redrawState, 1u);
    EXPECT_EQ (readout.text (0), "375ms");
    EXPECT_EQ (readout.text (1), "1.25s");

    readout.drawLayers[0].redrawState = 0;
    readout.receiveReadout (floats ({ 375.0f, 1250.0f }));
    readout.animate (XQVSketchAbstract::frameStep);
    EXPECT_EQ (readout.drawLayers[0].redrawState, 0u) << "the same pair";

    // A new pair that reads the same draws nothing; one that reads differently does.
    readout.receiveReadout (floats ({ 375.3f, 1251.0f }));
    // 375.3 rounds to 375 and 1.251 to 1.25, so the texts decide here and not the numbers.
    readout.animate (XQVSketchAbstract::frameStep);
    EXPECT_EQ (readout.drawLayers[0].redrawState, 0u) << "375ms and 1.25s as before";
    readout.receiveReadout (floats ({ 375.6f, 1251.0f }));
    readout.animate (XQVSketchAbstract::frameStep);
    EXPECT_EQ (readout.drawLayers[0].redrawState, 1u) << "376ms";
    EXPECT_EQ (readout.text (0), "376ms");
    readout.drawLayers[0].redrawState = 0;
    readout.receiveReadout (floats ({ 375.0f, 1250.0f }));
    readout.animate (XQVSketchAbstract::frameStep);
    EXPECT_EQ (readout.drawLayers[0].redrawState, 1u) << "back to 375ms";
    readout.drawLayers[0].redrawState = 0;

    // Short or broken payloads change nothing.
    const float inf = std::numeric_limits<float>::infinity();
    // One bad value rejects the whole pair: the valid 1.0 beside the NaN or the infinity is not
    // taken either. The flag was lowered by the last animate, so a raised one could only come from
    // these payloads.
    for (const auto& bad : std::vector<std::vector<float>> { { 500.0f }, { std::numeric_limits<float>::quiet_NaN(), 1.0f }, { 1.0f, inf } })
    {
        readout.receiveReadout (floats (bad));
        EXPECT_FALSE (readout.readoutChanged);
    }
    EXPECT_EQ (readout.text (0), "375ms");

    // A reset returns both texts to 0ms and counts as a change, so the next animate can ask for a
    // redraw.
    readout.resetMeters();
    EXPECT_TRUE (readout.readoutChanged);
    EXPECT_EQ (readout.text (0), "0ms");
    EXPECT_EQ (readout.text (1), "0ms");
}

TEST (CVN0352DelayNumericMeter, LineAAtTheTopLineBAtTheBottom)
{
    for (bool dark : { false, true })
    {
        CVN0352DelayNumericMeter readout (tk27::product(), 0);
        readout.setDarkMode (dark);
        readout.receiveReadout (floats ({ 375.0f, 1250.0f }));
        const auto p = SketchRig::draw (readout);
        // Rows 8 to 21 hold line A's text, rows 152 to 165 line B's; nothing between or
        // outside, nothing in the 4 units at either side.
        const auto rows = [&] (int from, int to)
        {
            double sum = 0;
            for (int y = from; y < to; ++y)
                for (int x = 0; x < p.width; ++x)
                    sum += p.alpha (x, y);
            return sum;
        };
        // The limit is the alpha of 20 opaque pixels, 5100. At the text's peak alpha of about 191
        // that takes at least 27 pixels.
        EXPECT_GT (rows (8, 21), 255.0 * 20) << "line A's text";
        EXPECT_GT (rows (152, 165), 255.0 * 20) << "line B's text";
        EXPECT_EQ (rows (0, 7), 0.0);
        EXPECT_EQ (rows (24, 150), 0.0);
        EXPECT_EQ (rows (167, 173), 0.0);
        for (int y = 0; y < p.height; ++y)
        {
            ASSERT_EQ (p.alpha (1, y), 0) << y;
            ASSERT_EQ (p.alpha (62, y), 0) << y;
        }

        // At 75 % of the layer's colour of the scheme.
        int brightest = 0, bx = 0, by = 0;
        // Only line A's rows are searched. The brightest pixel is taken because glyph edges are
        // partly covered and would show less than the text's full strength.
        for (int y = 8; y < 21; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.alpha (x, y) > brightest)
                {
                    brightest = p.alpha (x, y);
                    bx = x;
                    by = y;
                }
        // 0.75 × 255 = 191.25.
        EXPECT_NEAR (brightest, 191, 2);
        const auto& d = tk27::sketchDefinitions.at (0);
        const auto& c = dark ? d.darkColour : d.colour;
        // The pixels are premultiplied, so a channel holds colour times alpha. A red of 1.0 would
        // read 191 here, not 255.
        EXPECT_NEAR (p.red (bx, by), c.red * 191.0f, 2.0f);
        EXPECT_NEAR (p.blue (bx, by), c.blue * 191.0f, 2.0f);
    }
}
