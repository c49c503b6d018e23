// The level indicators beside Threshold and Makeup Gain: the 125 ms blocks and their 1.5 s
// window, the three reductions, fading for values that are no level, the reset, the
// marker's place on the control, and the sidechain record that feeds a bar meter and an
// indicator from one stream.

#include "RSQALayerRig.h"

#include "plugins/rsqa/CVNLevelIndicator.h"
#include "plugins/rsqa/LevelMeterWithIndicator.h"
#include "plugins/rsqa/RSQALayout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane::test;
using namespace corvane::test::rsqalayers;

namespace
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** Where Threshold's control shows a level (its scale is linear over -60..0 dB). */
    float thresholdPosition (float dB) { return (dB + 60.0f) / 60.0f; }

    /** Makeup Gain's control: 4/3 x / (10 + x) over 0..30 dB. */
    float makeupPosition (float dB) { return 4.0f / 3.0f * dB / (10.0f + dB); }

    std::shared_ptr<CVNLevelIndicator> sidechainIndicator()
    {
        return std::make_shared<CVNLevelIndicator> (rsqa::product(), 3, audioParams(), 0.0f);
    }

    /** ms of one value in 1 ms pieces. */
    void feed (CVNLevelIndicator& indicator, float value, int ms)
    {
        for (int i = 0; i < ms; ++i)
            indicator.accumulate (value, 0.001f);
    }

    void frames (CVNLevelIndicator& indicator, int n)
    {
        for (int i = 0; i < n; ++i)
            indicator.animate (XQVSketchAbstract::frameStep);
    }
}

TEST (CVNLevelIndicator, ADefinitionWithoutAParameterIsRefusedAtConstruction)
{
    EXPECT_THROW (
        {
            try
            {
                CVNLevelIndicator (rsqa::product(), 0, audioParams(), 0.0f);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (e.what(), "CVNChecked: value not valid");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW (CVNLevelIndicator (rsqa::product(), 42, audioParams(), 0.0f), std::out_of_range);
    EXPECT_NO_THROW (CVNLevelIndicator (rsqa::product(), 4, audioParams(), 0.0f));
}

TEST (CVNLevelIndicator, MovesOnlyOnceAWholeBlockOf125msArrived)
{
    auto indicator = sidechainIndicator();
    EXPECT_EQ (indicator->getTargetPosition(), thresholdPosition (0.0f)) << "the rest value";
    feed (*indicator, -24.0f, 100);
    EXPECT_EQ (indicator->getTargetPosition(), thresholdPosition (0.0f)) << "100 ms move nothing";
    feed (*indicator, -24.0f, 25);
    EXPECT_FLOAT_EQ (indicator->getValue(), -24.0f);
    EXPECT_FLOAT_EQ (indicator->getTargetPosition(), thresholdPosition (-24.0f));

    // The block is the audio's time, however it is cut: two sidechain blocks of 3000
    // samples at 48 kHz make one.
    auto second = sidechainIndicator();
    LevelMeterWithIndicator record (std::make_shared<CVNLevelMeter> (rsqa::product(), 3), second);
    const auto block = audioBlock<double> (signal<double> (2, 3000, [] (unsigned) { return 0.1; }));
    record.onMeterData (block);
    EXPECT_EQ (second->getValue(), 0.0f);
    record.onMeterData (block);
    EXPECT_FLOAT_EQ (second->getValue(), -20.0f);
}

TEST (CVNLevelIndicator, ReducesTheNewestTwelveBlocks)
{
    // One loud block, then quiet ones: it holds for the 1.5 s window in maximum mode and
    // leaves with the 13th block; minimum mode holds the quiet value as soon as it came.
    for (int mode : { CVNLevelIndicator::maximumMode, CVNLevelIndicator::minimumMode })
    {
        auto indicator = sidechainIndicator();
        indicator->setMode (mode);
        feed (*indicator, -6.0f, 125);
        for (int block = 2; block <= 13; ++block)
        {
            feed (*indicator, -30.0f, 125);
            const float expected = mode == CVNLevelIndicator::minimumMode || block == 13 ? -30.0f : -6.0f;
            EXPECT_FLOAT_EQ (indicator->getValue(), expected) << "mode " << mode << " block " << block;
        }
    }

    // Mean: the average of the blocks in the window, on Threshold's 0.1 dB step.
    auto indicator = sidechainIndicator();
    indicator->setMode (CVNLevelIndicator::meanMode);
    for (int block = 0; block < 20; ++block)
        feed (*indicator, block % 2 == 0 ? -10.0f : -20.0f, 125);
    EXPECT_FLOAT_EQ (indicator->getValue(), -15.0f);
    feed (*indicator, -23.0f, 125);
    EXPECT_FLOAT_EQ (indicator->getValue(), -16.1f) << "(5 × -10 + 6 × -20 - 23) / 12 = -16.083, on the step";
}

TEST (CVNLevelIndicator, ReducesARampByItsModeWithinABlock)
{
    // A ramp from -40 to -16 dB over one block, in four pieces of 1/32 s.
    const struct
    {
        int mode;
        float expected;
    } cases[] { { CVNLevelIndicator::maximumMode, -16.0f }, { CVNLevelIndicator::minimumMode, -40.0f },
                { CVNLevelIndicator::meanMode, -28.0f } };
    for (const auto& c : cases)
    {
        auto indicator = sidechainIndicator();
        indicator->setMode (c.mode);
        for (int i = 0; i < 4; ++i)
            indicator->accumulate (-40.0f + 8.0f * (float) i, 0.03125f);
        EXPECT_FLOAT_EQ (indicator->getValue(), c.expected) << "mode " << c.mode;
    }

    // Time weighting: 100 ms at -10 dB and 25 ms at -40 dB.
    auto indicator = sidechainIndicator();
    indicator->setMode (CVNLevelIndicator::meanMode);
    indicator->accumulate (-10.0f, 0.1f);
    indicator->accumulate (-40.0f, 0.025f);
    EXPECT_FLOAT_EQ (indicator->getValue(), -16.0f);
}

TEST (CVNLevelIndicator, GlidesFadesInAndFadesOutWhereItStandsWithoutALevel)
{
    auto indicator = sidechainIndicator();
    LayerDriver driver (*indicator);
    driver.frame (30);
    EXPECT_EQ (indicator->getAlpha(), 0.0f) << "nothing to show before data arrive";

    feed (*indicator, -24.0f, 125);
    driver.frame (15);
    // 250 ms: the glide and the fade are both at 1 - 1/e.
    const float glideTarget = thresholdPosition (-24.0f);
    EXPECT_NEAR (indicator->getDisplayedPosition(), glideTarget + (1.0f - glideTarget) * std::exp (-1.0f), 1e-3f);
    EXPECT_NEAR (indicator->getAlpha(), 1.0f - std::exp (-1.0f), 0.02f);
    driver.frame (240);
    EXPECT_NEAR (indicator->getAlpha(), 1.0f, 1e-3f);

    // Plus or minus infinity: it fades out without moving; NaN changes nothing.
    const float settled = indicator->getDisplayedPosition();
    for (const float none : { inf, -inf })
    {
        indicator->accumulate (none, 0.2f);
        driver.frame (15);
        EXPECT_LT (indicator->getAlpha(), 0.4f);
        driver.frame (240);
        EXPECT_LT (indicator->getAlpha(), 1e-3f);
        EXPECT_FLOAT_EQ (indicator->getDisplayedPosition(), settled);
        EXPECT_FLOAT_EQ (indicator->getValue(), -24.0f);

        indicator->accumulate (notANumber, 0.2f);
        driver.frame (60);
        EXPECT_LT (indicator->getAlpha(), 1e-3f) << "a NaN is no level either way";

        // The next finite value fades it in again.
        indicator->accumulate (-24.0f, 0.001f);
        driver.frame (240);
        EXPECT_NEAR (indicator->getAlpha(), 1.0f, 1e-3f);
    }

    // Dimmed to a quarter; hidden by the panel's threshold comparison.
    indicator->markerDimmed = true;
    driver.frame (240);
    EXPECT_NEAR (indicator->getAlpha(), 0.25f, 1e-3f);
    indicator->markerDimmed = false;
    indicator->hidePastThreshold = true;
    indicator->comparisonMode = 0;
    indicator->setThreshold (-30.0f);
    driver.frame (240);
    EXPECT_LT (indicator->getAlpha(), 1e-3f) << "the threshold below the level hides it (mode 0)";
    indicator->setThreshold (-20.0f);
    driver.frame (240);
    EXPECT_NEAR (indicator->getAlpha(), 1.0f, 1e-3f);
}

TEST (CVNLevelIndicator, ResetsToTheRestValueInvisible)
{
    auto indicator = std::make_shared<CVNLevelIndicator> (rsqa::product(), 4, audioParams(), 0.0f);
    indicator->setMode (CVNLevelIndicator::meanMode);
    feed (*indicator, 6.0f, 125);
    frames (*indicator, 120);
    ASSERT_NEAR (indicator->getDisplayedPosition(), makeupPosition (6.0f), 1e-3f);
    feed (*indicator, 12.0f, 60); // half a block, dropped by the reset

    indicator->resetMeters();
    EXPECT_EQ (indicator->getValue(), 0.0f);
    EXPECT_EQ (indicator->getTargetPosition(), makeupPosition (0.0f));
    EXPECT_EQ (indicator->getDisplayedPosition(), makeupPosition (0.0f));
    EXPECT_EQ (indicator->getAlpha(), 0.0f);

    // The half block is gone; the earlier block still counts in the window.
    feed (*indicator, 12.0f, 125);
    EXPECT_FLOAT_EQ (indicator->getValue(), 9.0f);
}

TEST (CVNLevelIndicator, TakesTheGainDeltaPayloadAndIgnoresBrokenOnes)
{
    auto indicator = std::make_shared<CVNLevelIndicator> (rsqa::product(), 4, audioParams(), 0.0f);
    indicator->setMode (CVNLevelIndicator::meanMode);
    // 12 blocks of 512 samples at 48 kHz are 128 ms.
    for (int i = 0; i < 11; ++i)
        indicator->onMeterData (floats ({ 4.0f, 512.0f }));
    EXPECT_EQ (indicator->getValue(), 0.0f);
    for (const auto& broken : std::vector<std::vector<float>> { { 4.0f }, { notANumber, 512.0f }, { 4.0f, notANumber }, { 4.0f, -512.0f }, { 4.0f, inf } })
        indicator->onMeterData (floats (broken));
    EXPECT_EQ (indicator->getValue(), 0.0f) << "none of those counted";
    indicator->onMeterData (floats ({ 4.0f, 512.0f }));
    EXPECT_FLOAT_EQ (indicator->getValue(), 4.0f);
    EXPECT_FLOAT_EQ (indicator->getTargetPosition(), makeupPosition (4.0f));

    // Beyond the control's range the marker stays at its end.
    feed (*indicator, 80.0f, 125 * 30);
    EXPECT_EQ (indicator->getTargetPosition(), 1.0f);
}

TEST (CVNLevelIndicator, DrawsItsTriangleAtTheLayersLeftEdgeBesideTheControl)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        auto indicator = sidechainIndicator();
        indicator->markerSize = 9.0f; // the panel's: the control's inner x + 1
        indicator->colour = { 0.447f, 0.522f, 0.631f, 0.7f };
        LayerDriver driver (*indicator, scale);
        feed (*indicator, -30.0f, 125);
        driver.frame (300);
        const auto p = driver.picture();
        savePicture (p, "indicator-threshold-30dB-" + std::to_string ((int) scale) + "x");

        // Threshold's inner rectangle runs from y 17 to 111 of the layer; -30 dB is halfway.
        const auto& Q = indicator->getReference();
        EXPECT_EQ (Q, juce::Rectangle<float> (8.0f, 17.0f, 52.0f, 94.0f));
        const float y = (Q.getY() + 0.5f * Q.getHeight()) * scale;
        const float k = 9.0f * 0.70710677f * scale;
        // Filled on the centre row up to the tip at x = 9, little beyond.
        EXPECT_GT (p.alpha ((int) (4 * scale), (int) y), 100);
        EXPECT_LT (p.alpha ((int) (11 * scale), (int) y), 20);
        // Rows above the top corner and below the bottom one stay empty (but for the shadow).
        EXPECT_LT (p.alpha ((int) scale, (int) (y - k - 2 * scale)), 20);
        EXPECT_LT (p.alpha ((int) scale, (int) (y + k + 2 * scale)), 20);
        EXPECT_GT (p.alpha ((int) scale, (int) (y - k + 2 * scale)), 100);
        // The colour at 70 %.
        EXPECT_NEAR (p.alpha ((int) (3 * scale), (int) y), 0.7f * 255.0f, 3.0f);
        EXPECT_NEAR (p.blue ((int) (3 * scale), (int) y), 0.631f * 0.7f * 255.0f, 3.0f);
    }
}

TEST (CVNLevelIndicator, FramesWithoutChangeRedrawNothing)
{
    auto indicator = sidechainIndicator();
    LayerDriver driver (*indicator);
    driver.frame (5);
    const int first = driver.totalRedraws();
    driver.frame (60);
    EXPECT_EQ (driver.totalRedraws(), first) << "invisible and still";

    feed (*indicator, -30.0f, 125);
    driver.frame (10);
    EXPECT_GE (driver.totalRedraws(), first + 10) << "fading in and gliding";
    driver.frame (600);
    const int settled = driver.totalRedraws();
    // The same level again and again: nothing to draw.
    for (int f = 0; f < 60; ++f)
    {
        feed (*indicator, -30.0f, 17);
        driver.frame();
    }
    EXPECT_EQ (driver.totalRedraws(), settled);
}

//==============================================================================
TEST (LevelMeterWithIndicator, GivesTheBlockPeakInDecibelsHeldInTheMetersRange)
{
    auto meter = std::make_shared<CVNLevelMeter> (rsqa::product(), 3);
    auto indicator = sidechainIndicator();
    LevelMeterWithIndicator record (meter, indicator);
    EXPECT_EQ (meter->rangeMin, -60.0f) << "Threshold's range";
    EXPECT_EQ (meter->rangeMax, 0.0f);
    EXPECT_EQ (meter->attackMs, 10.0f);
    EXPECT_EQ (meter->releaseMs, 250.0f);

    const struct
    {
        double left, right;
        float level;
    } cases[] {
        { 0.5, -0.25, -6.0206f },
        { 0.1, -0.2, -13.9794f }, // the largest magnitude of any channel
        { 0.0, 0.0, -60.0f },     // silence: held at the floor
        { 1e-5, 0.0, -60.0f },
        { 2.0, 0.0, 0.0f },       // above the range: held at its top
    };
    for (const auto& c : cases)
    {
        auto channels = signal<double> (2, 512, [] (unsigned) { return 0.0; });
        channels[0][100] = c.left;
        channels[1][300] = c.right;
        record.onMeterData (audioBlock<double> (channels));
        EXPECT_NEAR (meter->targetLevel, c.level, 1e-3f) << c.left << " " << c.right;
    }

    // Blocks that are not levels leave the meter where it was; NaN samples do not count.
    record.onMeterData (audioBlock<double> (signal<double> (2, 512, [] (unsigned i) { return i == 3 ? 0.5 : 0.0; })));
    const float before = meter->targetLevel;
    record.onMeterData (audioBlock<double> (signal<double> (2, 512, [] (unsigned i) { return i == 3 ? (double) inf : 0.1; })));
    record.onMeterData (audioBlock<double> (signal<double> (2, 0, [] (unsigned) { return 0.1; })));
    record.onMeterData (floats ({ 0.5f }));
    EXPECT_EQ (meter->targetLevel, before);
    record.onMeterData (audioBlock<double> (signal<double> (2, 512, [] (unsigned i) { return i == 3 ? (double) notANumber : 0.1; })));
    EXPECT_NEAR (meter->targetLevel, -20.0f, 1e-4f);
}

TEST (LevelMeterWithIndicator, TheBarAndTheMarkerShowTheSameLevelBesideThreshold)
{
    const auto& d = rsqa::sketchDefinitions.at (3);
    for (const bool dark : { false, true })
        for (const float scale : { 1.0f, 2.0f })
        {
            auto meter = std::make_shared<CVNLevelMeter> (rsqa::product(), 3);
            auto indicator = sidechainIndicator();
            // Coloured as the panel colours them: the definition's colour of the theme.
            const auto& c = dark ? d.darkColour : d.colour;
            meter->lowColour = meter->highColour = { d.colour.red, d.colour.green, d.colour.blue, 0.3f };
            meter->lowColourDark = meter->highColourDark = { d.darkColour.red, d.darkColour.green, d.darkColour.blue, 0.3f };
            indicator->colour = { c.red, c.green, c.blue, 0.7f };
            indicator->markerSize = 9.0f;
            meter->setDarkMode (dark);
            indicator->setDarkMode (dark);
            LevelMeterWithIndicator record (meter, indicator);
            LayerDriver bar (*meter, scale), marker (*indicator, scale);
            for (int f = 0; f < 120; ++f)
            {
                record.onMeterData (audioBlock<double> (signal<double> (2, 800, [] (unsigned i) { return i == 9 ? 0.0316228 : 0.0; })));
                bar.frame();
                marker.frame();
            }

            // Both in one picture, the marker over the bar.
            auto p = bar.picture();
            const auto q = marker.picture();
            for (size_t i = 0; i < p.bytes.size(); i += 4)
            {
                const auto a = q.bytes[i + 3];
                for (size_t k = 0; k < 4; ++k)
                    p.bytes[i + k] = (uint8_t) (q.bytes[i + k] + (p.bytes[i + k] * (255 - a) + 127) / 255);
            }
            savePicture (p, std::string ("sidechain-meter-and-indicator-") + (dark ? "dark-" : "light-") + std::to_string ((int) scale) + "x",
                         dark ? 0xff2a2c35 : 0xffe4e6ea);

            // -30 dB is halfway up Threshold's lane: the bar's top and the marker's tip on
            // the same row.
            const auto& threshold = rsqa::product().definition ((unsigned) d.parameterIndex);
            const float middle = threshold.bounds.getY() - d.bounds.getY() + threshold.contentBounds.getCentreY();
            const int y = (int) (middle * scale);
            const auto barColumn = [&] (int x) { return bar.picture().alpha (x, y + (int) scale) > 0 && bar.picture().alpha (x, y - 2 * (int) scale) == 0; };
            bool topFound = false;
            for (int x = 0; x < p.width && ! topFound; ++x)
                topFound = barColumn (x);
            EXPECT_TRUE (topFound) << "the bar ends at the row of -30 dB";
            EXPECT_GT (q.alpha ((int) (7 * scale), y), 100) << "the marker's tip on that row";
        }
}
