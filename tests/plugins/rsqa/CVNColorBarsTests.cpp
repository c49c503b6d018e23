// The spectrum colour bars on RSQA's filter display, driven as the panel drives them:
// blocks of the sidechain signal in, one animate a frame, the strip drawn into a raster
// picture.

#include "plugins/rsqa/CVNColorBars.h"

#include "dsp/library/SharedMeterTypes.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "platform/skia/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using corvane::test::Pixels;
using corvane::test::renderRaster;

namespace
{
    XQSketchAudioParams audioAt (double rate, uint32_t block = 512)
    {
        return { block, block, rate, rate, 2, 2, 0, 1, 1 };
    }

    /** The panel's display range: 20 Hz at x 39 and 20 kHz at x 234 of 273. */
    CVNRange<float> displayRange()
    {
        const float w = 273.0f, l = std::log (20.0f), h = std::log (20000.0f);
        return { std::exp (l - 39.0f / (w - 78.0f) * (h - l)), std::exp ((w - 39.0f) / (w - 78.0f) * (h - l) + l) };
    }

    struct Bars
    {
        explicit Bars (double rate = 48000.0, uint32_t block = 800)
            : rate (rate), block (block), bars (rsqa::product(), 9, audioAt (rate, block), displayRange()), payload (2, block)
        {
            bars.active = true;
        }

        /** n samples of both channels from signal (time in seconds), in blocks. */
        void push (unsigned n, const std::function<float (double)>& signal)
        {
            while (n > 0)
            {
                const auto m = std::min (n, block);
                for (unsigned i = 0; i < m; ++i)
                {
                    const auto v = signal ((double) (t + i) / rate);
                    payload.buffer.getChannel (0)[i] = v;
                    payload.buffer.getChannel (1)[i] = v;
                }
                payload.numSamples = m;
                bars.onMeterData (payload);
                t += m;
                n -= m;
            }
        }

        /** A frame's worth of signal (800 samples at 48 kHz), then the frame. */
        void frame (const std::function<float (double)>& signal)
        {
            push ((unsigned) (rate / 60.0), signal);
            bars.animate (1.0f / 60.0f);
        }

        bool allTransparent() const
        {
            for (const auto& c : bars.colours)
                if (c[3] != 0.0f)
                    return false;
            return true;
        }

        /** The column of f on the display. */
        static float xOf (float f)
        {
            const auto r = displayRange();
            return (std::log (f) - std::log (r.start)) / (std::log (r.end) - std::log (r.start)) * 273.0f;
        }

        double rate;
        unsigned block;
        CVNColorBars bars;
        SharedMeterTypes::CVNAudioBufferMeter<float> payload;
        uint64_t t = 0;
    };

    std::function<float (double)> sine (double f, double amplitude)
    {
        return [f, amplitude] (double s) { return (float) (amplitude * std::sin (2.0 * std::numbers::pi * f * s)); };
    }

    const std::function<float (double)> silence = [] (double) { return 0.0f; };
}

TEST (CVNColorBars, AnalysisSizesFollowTheRate)
{
    struct Case
    {
        double rate;
        unsigned size;
    };
    for (const auto& c : { Case { 44100, 4096 }, { 48000, 4096 }, { 88200, 8192 }, { 96000, 8192 }, { 192000, 16384 } })
    {
        Bars b (c.rate, 512);
        EXPECT_EQ (b.bars.fftSize, c.size) << c.rate;
        EXPECT_EQ (b.bars.numColumns, 274u);
        // The display reaches below the first bin and above Nyquist.
        EXPECT_EQ (b.bars.firstBin, 0u) << c.rate;
        EXPECT_EQ (b.bars.lastBin, std::min (c.size / 2, (unsigned) std::ceil (displayRange().end / (c.rate / 2) * c.size / 2))) << c.rate;
    }
}

TEST (CVNColorBars, NothingChangesUntilAWholeFrameArrived)
{
    Bars b;
    b.push (4095, sine (1000, 0.5));
    b.bars.animate (1.0f / 60.0f);
    EXPECT_TRUE (b.allTransparent());
    EXPECT_EQ (b.bars.drawLayers[0].redrawState, 0u) << "nothing to redraw";

    b.push (1, sine (1000, 0.5));
    b.bars.animate (1.0f / 60.0f);
    EXPECT_FALSE (b.allTransparent());
    EXPECT_NE (b.bars.drawLayers[0].redrawState, 0u);
}

TEST (CVNColorBars, ASineLightsItsOwnColumns)
{
    for (const bool normalise : { false, true })
    {
        Bars b;
        b.bars.normalise = normalise;
        for (int i = 0; i < 30; ++i)
            b.frame (sine (1000, 0.5));

        // The peak smoothing holds the loudest level over five columns: their middle.
        unsigned first = 0, last = 0;
        for (unsigned i = 0; i < b.bars.numColumns; ++i)
        {
            if (b.bars.output[i] > b.bars.output[first])
                first = last = i;
            else if (b.bars.output[i] == b.bars.output[first])
                last = i;
        }
        const auto loudest = (first + last) / 2;
        EXPECT_NEAR ((float) loudest, Bars::xOf (1000), 1.0f) << normalise;
        EXPECT_NEAR (Bars::xOf (1000), 149.4f, 0.1f);
        EXPECT_EQ (b.bars.colours[loudest][3], 1.0f) << normalise;
        for (unsigned i = 0; i < b.bars.numColumns; ++i)
        {
            if (b.bars.columnFrequency[i] < 200.0f)
            {
                EXPECT_EQ (b.bars.colours[i][3], 0.0f) << normalise << " column " << i << " at " << b.bars.columnFrequency[i] << " Hz";
            }
        }
    }
}

TEST (CVNColorBars, ColoursComeFromTheTableAboveAFifthOfTheScale)
{
    Bars b;
    // Transparent white below 0.2, however the table looks.
    for (const float x : { 0.0f, 0.1f, 0.1999f })
        EXPECT_EQ (b.bars.colourFor (x), (CVNSketchColour { 1, 1, 1, 0 })) << x;

    // Full scale is the last entry (hue 180, saturation 1 x 1.18 held at 1, lightness
    // 0.5 x 0.94): cyan at 0.94, opaque.
    const auto top = b.bars.colourFor (1.0f);
    EXPECT_NEAR (top[0], 0.0f, 1e-6f);
    EXPECT_NEAR (top[1], 0.94f, 1e-6f);
    EXPECT_NEAR (top[2], 0.94f, 1e-6f);
    EXPECT_EQ (top[3], 1.0f);
    // Alpha x^4 / 0.7 below its cap.
    EXPECT_NEAR (b.bars.colourFor (0.5f)[3], 0.0625f / 0.7f, 1e-6f);

    // A one-entry grey table with the panel's lightness scale.
    b.bars.setColourTable ({ 30 }, { 0 }, { 0.5f });
    b.bars.setLightnessScale (0.6f);
    const auto grey = b.bars.colourFor (0.9f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (grey[(size_t) k], 0.3f, 1e-6f);
}

TEST (CVNColorBars, NormalisationFallsAtOnceAndRisesSlowlyToItsCeiling)
{
    Bars b;
    b.bars.normalise = true;
    for (int i = 0; i < 600; ++i)
        b.frame (sine (1000, 0.1));
    const auto quiet = b.bars.gain;
    EXPECT_NEAR (quiet, 1.0f / b.bars.peak, 1e-3f * quiet) << "settled on the quiet peak";

    // Louder: in every frame the gain is the new target at once.
    for (int i = 0; i < 20; ++i)
    {
        const auto before = b.bars.gain;
        b.frame (sine (1000, 0.8));
        if (1.0f / b.bars.peak < before)
        {
            EXPECT_EQ (b.bars.gain, 1.0f / b.bars.peak) << i;
        }
    }
    EXPECT_LT (b.bars.gain, quiet / 6.0f);

    // Silence: once the target is the ceiling 1 / 0.03162278 the gain approaches it by
    // e^-0.019188207 a frame, 1 % of the distance left after 240 frames, never above.
    const double ceiling = 1.0 / 0.03162278;
    int wait = 0;
    while (b.bars.peak >= CVNColorBars::normaliseFloor && wait++ < 200)
        b.frame (silence);
    ASSERT_LT (b.bars.peak, CVNColorBars::normaliseFloor);
    const auto start = b.bars.gain;
    for (int i = 0; i < 240; ++i)
    {
        b.frame (silence);
        ASSERT_LE (b.bars.gain, (float) ceiling);
    }
    EXPECT_NEAR ((ceiling - b.bars.gain) / (ceiling - start), 0.01, 1e-4);
    for (int i = 0; i < 2000; ++i)
        b.frame (silence);
    EXPECT_LE (b.bars.gain, (float) ceiling);
    EXPECT_NEAR (b.bars.gain, ceiling, 1e-3);

    b.bars.resetMeters();
    EXPECT_EQ (b.bars.gain, 1.0f);
}

TEST (CVNColorBars, TheNewestSamplesAreAnalysedAndOlderOnesDropped)
{
    // A backlog from a slow frame: 8192 samples of 1 kHz, then 4096 of 5 kHz. One frame
    // shows the 5 kHz tone; the 1 kHz samples are gone.
    // The tone sits on bin 427, the last before column 195's first: it is read in full.
    Bars b;
    const double tone = 427 * 48000.0 / 4096;
    b.push (8192, sine (1000, 0.5));
    b.push (4096, sine (tone, 0.5));
    b.bars.animate (1.0f / 60.0f);
    const auto at = [&] (double f) { return b.bars.rawLevel[(unsigned) std::floor (Bars::xOf ((float) f))]; };
    EXPECT_NEAR (at (tone), 0.5f, 0.01f);
    EXPECT_LT (at (1000), 1e-4f);

    // A frame without new samples analyses nothing again: the fall does not run on.
    const auto smoothed = b.bars.smoothedLevel;
    b.bars.drawLayers[0].redrawState = 0;
    for (int i = 0; i < 10; ++i)
        b.bars.animate (1.0f / 60.0f);
    for (unsigned i = 0; i < b.bars.numColumns; ++i)
        ASSERT_EQ (b.bars.smoothedLevel[i], smoothed[i]) << i;
    EXPECT_EQ (b.bars.drawLayers[0].redrawState, 0u);
}

TEST (CVNColorBars, TheStripIsRedrawnOnlyWhenAColourChanged)
{
    Bars b;
    b.bars.normalise = true;
    for (int i = 0; i < 10; ++i)
        b.frame (silence);
    b.bars.drawLayers[0].redrawState = 0;
    for (int i = 0; i < 60; ++i)
    {
        b.frame (silence);
        ASSERT_EQ (b.bars.drawLayers[0].redrawState, 0u) << "silence at frame " << i;
    }

    b.frame (sine (2000, 0.5));
    EXPECT_NE (b.bars.drawLayers[0].redrawState, 0u);

    // A new clip or a new lightness is a change too.
    b.bars.drawLayers[0].redrawState = 0;
    SkPath path;
    path.addRect (SkRect::MakeWH (273, 240));
    b.bars.setClipPath (path);
    EXPECT_NE (b.bars.drawLayers[0].redrawState, 0u);
    b.bars.drawLayers[0].redrawState = 0;
    b.bars.setLightnessScale (0.6f);
    b.bars.animate (1.0f / 60.0f);
    EXPECT_NE (b.bars.drawLayers[0].redrawState, 0u);
}

TEST (CVNColorBars, TheStripFillsOnlyItsClipPath)
{
    Bars b;
    for (int i = 0; i < 30; ++i)
        b.frame (sine (1000, 0.5));
    const auto draw = [&] { return renderRaster (273, 240, [&] (SkCanvas& c) { b.bars.drawLayers[0].drawFunction (&c); }); };

    EXPECT_EQ (draw().coverage(), 0.0) << "no clip path, nothing drawn";

    // The lower half: the lit columns there, every row alike, nothing above.
    SkPath lower;
    lower.addRect (SkRect::MakeXYWH (0, 120, 273, 120));
    b.bars.setClipPath (lower);
    const Pixels p = draw();
    const int x = (int) std::lround (Bars::xOf (1000));
    EXPECT_EQ (p.alpha (x, 200), 255);
    EXPECT_EQ (p.alpha (x, 125), 255);
    EXPECT_EQ (p.alpha (x, 100), 0);
    EXPECT_EQ (p.alpha (20, 200), 0) << "below 200 Hz nothing is lit";
    for (int px = 0; px < 273; ++px)
        ASSERT_EQ (p.columnCoverage (px) > 0, p.alpha (px, 239) > 0) << px;
}

TEST (CVNColorBars, AnInactiveLayerTakesNoBlocksAndDeactivationResets)
{
    Bars b;
    b.bars.normalise = true;
    for (int i = 0; i < 60; ++i)
        b.frame (sine (1000, 0.05));
    EXPECT_NE (b.bars.gain, 1.0f);

    b.bars.active = false;
    b.bars.activeStateChanged();
    EXPECT_EQ (b.bars.gain, 1.0f);
    b.push (8192, sine (3000, 0.5));
    b.bars.active = true;
    b.bars.animate (1.0f / 60.0f);
    EXPECT_LT (b.bars.rawLevel[(unsigned) std::lround (Bars::xOf (3000))], 1e-3f) << "blocks while inactive were dropped";

    // A block holding a NaN leaves every level finite.
    b.push (4096, [] (double s) { return s > 0.1 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; });
    b.bars.animate (1.0f / 60.0f);
    for (unsigned i = 0; i < b.bars.numColumns; ++i)
        ASSERT_TRUE (std::isfinite (b.bars.smoothedLevel[i])) << i;
}
