// The sketch's copy of the parameter values: first load, changes with their flags, and
// the 100 ms display glide, against the glide's closed form.

#include "SketchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::test;

namespace
{
    // Drives a sketch with 71 packed entries the way a host would, so a test writes entries, runs
    // frames and reads the sketch's copies. Members initialise in declaration order: the product
    // is built from definitions and the sketch from the product, so these three must keep their
    // order.
    struct ValuesFixture : ::testing::Test
    {
        ValuesFixture() : product (productWithLayers (definitions)), sketch (product, { 902, 360, false }, { { 1, 0 } })
        {
            // Before C++20 a default-constructed atomic has no defined value, so each entry is
            // stored once before anything reads it.
            for (auto& e : entries)
                e.store (0);
        }

        // Both halves travel in one 64-bit store, so a reader never sees a new latest value beside
        // an old earlier one.
        void write (unsigned index, float latest, float earlier) { entries[index].store (XQVSketchAbstract::packValues (latest, earlier)); }
        std::pair<float, float> read (unsigned index) const { return XQVSketchAbstract::unpackValues (entries[index].load()); }

        /** One frame as the host runs it: values in, then the glide's step after drawing. */
        void frame (bool anyChanged)
        {
            // The glide advances after the values are taken in, so a frame draws with the level
            // left by the one before. Swapping the two calls would shift the glide by a frame.
            sketch.setParameterValues (anyChanged, entries, 71);
            sketch.valueGlide.advance();
        }

        /** Loads every entry at its parameter's default. */
        void loadDefaults()
        {
            for (unsigned i = 0; i < 71; ++i)
            {
                const auto v = product.toNormalised (i, product.parameterDefault (i));
                write (i, v, v);
            }
            // The first load ignores the flag, so false is enough to take in the defaults.
            frame (false);
        }

        std::map<int32_t, SketchDefinition> definitions { { 1, sketchLayer (1, { 0, 0, 100, 50 }) } };
        juce::XQVProduct product;
        ProbeSketch sketch;
        std::atomic<uint64_t> entries[71];
    };

    constexpr unsigned aTime = 2, aOutputGain = 37;
}

TEST_F (ValuesFixture, FirstLoadTakesEveryValueAtOnceAndLeavesPendingChanges)
{
    for (unsigned i = 0; i < 71; ++i)
        write (i, 0.25f, 0.25f);
    write (aTime, 0.5f, 0.2f); // a change the editor wrote before the sketch existed

    // Passing false shows that the first load does not depend on the changed flag.
    sketch.setParameterValues (false, entries, 71);
    for (unsigned i = 0; i < 71; ++i)
    {
        const auto v = i == aTime ? 0.5f : 0.25f;
        EXPECT_EQ (sketch.target[i], v);
        EXPECT_EQ (sketch.shown[i], v);
        EXPECT_EQ (sketch.plain[i], product.roundToStep (i, product.fromNormalised (i, v)));
        EXPECT_EQ (*sketch.parameters[i].value, sketch.plain[i]);
        EXPECT_TRUE (*sketch.parameters[i].changed);
        EXPECT_TRUE (*sketch.displayParameters[i].changed);
    }
    EXPECT_FALSE (sketch.valueGlide.active.load());
    EXPECT_EQ (read (aTime), std::make_pair (0.5f, 0.2f)) << "the first load consumes nothing";
    sketch.valueGlide.advance();

    // The next frame reports the change against the loaded value: down to 0.2, up to 0.5.
    frame (true);
    // The loaded value is 0.5 and the entry still holds (0.5, 0.2). Taking 0.2 first is a fall,
    // then 0.5 a rise, so the target ends where it began and still counts as changed. Entry 0
    // holds an equal pair that matches its target, so its flag from the first load is cleared.
    EXPECT_TRUE (sketch.changed[aTime]);
    EXPECT_TRUE (sketch.falling[aTime]);
    EXPECT_TRUE (sketch.rising[aTime]);
    EXPECT_EQ (sketch.target[aTime], 0.5f);
    EXPECT_EQ (read (aTime), std::make_pair (0.5f, 0.5f));
    EXPECT_FALSE (sketch.changed[0]);
}

TEST_F (ValuesFixture, GlideFollowsTheClosedFormAndArrivesRounded)
{
    loadDefaults();
    int glideSignals = 0;
    sketch.valueGlide.changed.connect (&sketch, [&glideSignals] { ++glideSignals; });

    const float a = sketch.target[aTime];
    const float b = 0.8f;
    // The earlier half repeats the current target, so this entry carries a single move from a to
    // b.
    write (aTime, b, a);

    // k = e^(-5/6): 100 ms at 60 frames per second, e^-5 left after the run.
    const double k = std::exp (-5.0 / 6.0);
    EXPECT_NEAR (sketch.valueGlide.frameFactor.load(), k, 1e-6);

    // The expected value runs in double, so its own rounding stays far below the tolerance. With k
    // about 0.435, the first frame covers some 56.5 % of the distance, and six frames leave about
    // 0.7 %.
    double expected = a;
    for (int f = 0; f < 6; ++f)
    {
        frame (f == 0);
        expected = b * (1.0 - k) + expected * k;
        EXPECT_NEAR (sketch.shown[aTime], expected, 2e-6) << "frame " << f;
        EXPECT_TRUE (sketch.shownChanged[aTime]) << "frame " << f;
        // The value changes in the first frame alone, while the shown value goes on changing
        // through the whole run.
        EXPECT_EQ (sketch.changed[aTime], f == 0);
        EXPECT_EQ (sketch.shownPlain[aTime], product.fromNormalised (aTime, sketch.shown[aTime])) << "unrounded while gliding";
        EXPECT_FALSE (sketch.shownChanged[0]);
    }
    EXPECT_NEAR (std::abs (sketch.shown[aTime] - b), std::exp (-5.0) * std::abs (b - a), 1e-5);

    // Six advances of 1/6 have filled the level, so this seventh frame sets b exactly instead of
    // leaving the e^-5 remainder. The plain value is rounded to its step again from here.
    frame (false);
    EXPECT_EQ (sketch.shown[aTime], b) << "the frame with a full level sets the target";
    EXPECT_EQ (sketch.shownPlain[aTime], product.roundToStep (aTime, product.fromNormalised (aTime, b)));
    EXPECT_EQ (sketch.shownPlain[aTime], sketch.plain[aTime]);
    EXPECT_FALSE (sketch.valueGlide.active.load()) << "the run ends with the advance after it";

    frame (false);
    EXPECT_GE (glideSignals, 1);
    EXPECT_FALSE (sketch.shownChanged[aTime]);
    EXPECT_EQ (sketch.shown[aTime], b);
}

TEST_F (ValuesFixture, AChangeDuringARunGlidesOnFromTheShownValue)
{
    loadDefaults();
    const float a = sketch.target[aOutputGain];
    write (aOutputGain, 0.2f, a);
    frame (true);
    // Two frames leave the glide part of the way to 0.2, with the level at 2/6.
    frame (false);
    const double shownNow = sketch.shown[aOutputGain];

    write (aOutputGain, 0.9f, 0.2f);
    frame (true);
    const double k = sketch.valueGlide.frameFactor.load();
    // The earlier value goes in first, then the latest; the glide restarts from shown.
    EXPECT_NEAR (sketch.shown[aOutputGain], 0.9 * (1.0 - k) + shownNow * k, 2e-6);
    EXPECT_TRUE (sketch.rising[aOutputGain]);
    // Without the restart the level would be 3/6 here, after the third advance.
    EXPECT_EQ (sketch.valueGlide.level.load(), 1.0f / 6.0f) << "advanced once after restarting at 0";
}

TEST_F (ValuesFixture, DownAndUpBetweenTwoFramesSetsBothFlags)
{
    loadDefaults();
    const float start = sketch.target[aTime];
    write (aTime, start + 0.1f, start - 0.2f);
    // The glide step is left out, because the flags and the consumed entry are settled by this
    // call alone.
    sketch.setParameterValues (true, entries, 71);
    EXPECT_TRUE (sketch.falling[aTime]);
    EXPECT_TRUE (sketch.rising[aTime]);
    EXPECT_TRUE (*sketch.displayParameters[aTime].rising);
    EXPECT_TRUE (*sketch.displayParameters[aTime].falling);
    EXPECT_EQ (sketch.target[aTime], start + 0.1f);
    EXPECT_EQ (read (aTime), std::make_pair (start + 0.1f, start + 0.1f)) << "consumed with one exchange";
}

TEST_F (ValuesFixture, AFrameWithoutChangesClearsTheFlagsAndMovesNothing)
{
    loadDefaults();
    // The first load raises changed flags, and later frames must clear them. Ten frames also
    // exceed the seven a full glide takes, so nothing is still moving when the copies are taken.
    for (int i = 0; i < 10; ++i)
        frame (false);
    const auto before = sketch.shown;
    const auto beforePlain = sketch.plain;
    write (aTime, 0.7f, 0.7f); // written but not flagged: the sketch does not look
    frame (false);
    EXPECT_EQ (sketch.shown, before);
    EXPECT_EQ (sketch.plain, beforePlain);
    for (unsigned i = 0; i < 71; ++i)
    {
        EXPECT_FALSE (sketch.changed[i]);
        EXPECT_FALSE (sketch.shownChanged[i]);
        EXPECT_FALSE (sketch.rising[i] || sketch.falling[i]);
    }
    EXPECT_EQ (read (aTime), std::make_pair (0.7f, 0.7f)) << "an equal pair is never rewritten";
}

TEST_F (ValuesFixture, WithoutGlideTheDisplayJumps)
{
    loadDefaults();
    // Switched off after the load, so the jump below comes from an ordinary change and not from
    // the first load, which jumps anyway.
    sketch.valueGlide.glideEnabled = false;
    write (aTime, 0.9f, sketch.target[aTime]);
    frame (true);
    EXPECT_EQ (sketch.shown[aTime], 0.9f);
    EXPECT_EQ (sketch.shownPlain[aTime], sketch.plain[aTime]);
}

TEST_F (ValuesFixture, OnlyARiseOfTheMeterResetParameterResetsTheMeters)
{
    constexpr unsigned reset = 5;
    product.resetMetersIndex = (int32_t) reset;
    write (reset, 0.0f, 0.0f);
    loadDefaults();
    // loadDefaults has overwritten this entry with the parameter's default. Taking in 0 here gives
    // a low starting value, so the first press below is a real rise.
    write (reset, 0.0f, 0.0f);
    frame (true);
    // Loading may already have caused resets, so the steps count from this number and not from
    // zero.
    const auto resetsBefore = sketch.probe (0).meterResets;

    struct Step
    {
        float latest, earlier;
        bool flagged, resets;
    };
    // The steps build on each other: each starts from the target the previous one left. The pulse
    // starts from 0, and its earlier 1 is the rise although the latest value is 0 again.
    const Step steps[] {
        { 1.0f, 1.0f, true, true },   // pressed
        { 1.0f, 1.0f, true, false },  // held: no change
        { 0.0f, 0.0f, true, false },  // released
        { 0.0f, 1.0f, true, true },   // a whole pulse between two frames: up, then down
        { 1.0f, 1.0f, false, false }, // written but not flagged
    };
    auto resets = resetsBefore;
    for (const auto& s : steps)
    {
        write (reset, s.latest, s.earlier);
        // Cleared before each step, so a redraw requested by the previous reset cannot pass for
        // one of this step.
        sketch.redrawAll = false;
        frame (s.flagged);
        if (s.resets)
            ++resets;
        EXPECT_EQ (sketch.probe (0).meterResets, resets) << s.latest << " after " << s.earlier;
        EXPECT_EQ (sketch.redrawAll, s.resets);
    }

    // A product without the parameter never resets on a value.
    product.resetMetersIndex = -1;
    // Going back to 0 first makes the following 1 a genuine rise, which would have reset the
    // meters under the old index.
    write (reset, 0.0f, 0.0f);
    frame (true);
    write (reset, 1.0f, 1.0f);
    frame (true);
    EXPECT_EQ (sketch.probe (0).meterResets, resets);
}
