/*
 * Steps an animated level frame by frame and checks its timing and its end. restartAnimatedValue
 * starts a run, advance moves it by one frame, and acknowledgeAnimatedValue reports a finished run
 * once. A fresh value jumps to its end on the first run and ramps from 0 after that; repeats and a
 * skip request change how a run ends.
 */
#include "framework/core/XQVAnimatedValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST (XQVAnimatedValue, DefaultsAndDecayConstants)
{
    XQVAnimatedValue v;
    EXPECT_FALSE (v.active);
    EXPECT_EQ (v.level, 1.0f);
    EXPECT_EQ (v.decayTime, 150.0f);
    // The increment is one over the number of frames, which is decayTime * 0.06: 150 gives 9 and
    // 100 gives 6. frameFactor is endRatio raised to the increment, so multiplying by it once per
    // frame arrives at endRatio.
    EXPECT_NEAR (v.increment, 1.0f / 9.0f, 1e-7);
    EXPECT_NEAR (v.endRatio, std::exp (-5.0), 1e-7);
    EXPECT_NEAR (v.frameFactor, std::pow (std::exp (-5.0), 1.0 / 9.0), 1e-6);

    v.setDecayTime (100.0f);
    EXPECT_NEAR (v.increment, 1.0f / 6.0f, 1e-7);
    EXPECT_NEAR (v.frameFactor, 0.4346, 1e-4);
}

TEST (XQVAnimatedValue, RampFromZeroTakesNineFramesAtDefaults)
{
    auto values = makeAnimatedValues (2);
    ASSERT_EQ (values.size(), 2u);
    // The first run would otherwise jump straight to level 1 and there would be no ramp to count.
    values[1].jumpNext = false;
    restartAnimatedValue (values, 1);
    auto& v = values[1];
    EXPECT_EQ (v.level, 0.0f);

    int frames = 0;
    while (v.level < 1.0f && frames < 100)
    {
        v.advance();
        ++frames;
    }
    EXPECT_EQ (frames, 9);
    // It stays active one frame after completing (the restart asked for it), then ends.
    EXPECT_TRUE (v.active);
    EXPECT_TRUE (v.finished);
    v.advance();
    EXPECT_FALSE (v.active);
}

TEST (XQVAnimatedValue, InactiveValueDoesNotMoveAndFullValueFinishesNextFrame)
{
    XQVAnimatedValue v;
    v.level = 0.5f;
    v.advance();
    EXPECT_EQ (v.level, 0.5f);

    XQVAnimatedValue full;
    full.active = true;
    full.advance();
    EXPECT_FALSE (full.active);
    EXPECT_TRUE (full.finished);
}

TEST (XQVAnimatedValue, RepeatsRestartAndSkipEnds)
{
    XQVAnimatedValue v;
    v.active = true;
    v.repeats = 2;
    v.advance(); // level 1 -> repeat 1
    EXPECT_EQ (v.level, 0.0f);
    EXPECT_EQ (v.counter, 1);

    // A skip ends the run at full level even in the middle of a repeat, and clears both the
    // request and the repeat counter.
    v.skipRequest = true;
    v.advance();
    EXPECT_EQ (v.level, 1.0f);
    EXPECT_FALSE (v.active);
    EXPECT_FALSE (v.skipRequest);
    EXPECT_EQ (v.counter, 0);
}

TEST (XQVAnimatedValue, RestartPastEndThrows)
{
    auto values = makeAnimatedValues (1);
    EXPECT_THROW (restartAnimatedValue (values, 1), std::out_of_range);
    EXPECT_TRUE (makeAnimatedValues (0).empty());
}

} // namespace

TEST (XQVAnimatedValue, AcknowledgedRunsRampAndFinishOnce)
{
    auto values = makeAnimatedValues (1);
    auto& v = values[0];
    struct Counter : XQVSignals::Trackable
    {
        int n = 0;
    } finished;
    v.changed.connect (&finished, [&finished] { ++finished.n; });

    // The first run jumps to its end; the frame's acknowledgement reports it.
    restartAnimatedValue (values, 0);
    EXPECT_EQ (v.level, 1.0f);
    EXPECT_FALSE (acknowledgeAnimatedValue (v));
    v.advance();
    EXPECT_FALSE (v.active);
    EXPECT_TRUE (acknowledgeAnimatedValue (v));
    EXPECT_FALSE (acknowledgeAnimatedValue (v));
    EXPECT_EQ (finished.n, 1);

    // After that, a restart ramps from 0, and the run ends once.
    restartAnimatedValue (values, 0);
    EXPECT_EQ (v.level, 0.0f);
    int frames = 0;
    while (v.active && frames < 100)
    {
        acknowledgeAnimatedValue (v);
        v.advance();
        ++frames;
    }
    acknowledgeAnimatedValue (v);
    // Acknowledged before each advance, the run ends on the ninth frame itself; the ramp test
    // above, which does not acknowledge, needs a tenth advance.
    EXPECT_EQ (frames, 9);
    EXPECT_EQ (finished.n, 2);
}
