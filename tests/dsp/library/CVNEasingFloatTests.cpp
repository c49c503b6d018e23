/*
 * Drives a smoothly moving value: a target starts a ramp, advance fills a buffer with the samples
 * of the next block, and block operations such as gains, crossfades and powers apply that buffer
 * to audio. The order matters: set a target or jump, advance by the block length, then read or
 * apply that many samples. The tests cover ramp length and shape, retargeting in mid-move, resets
 * that turn targets into jumps, transforms and links, and a still value that keeps its buffer
 * instead of filling it again. The typed tests run for both float and double.
 */
#include "dsp/library/CVNEasingFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    template <typename T>
    class EasingFloat : public ::testing::Test {};
    using Precisions = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (EasingFloat, Precisions);

    /** Advances in blocks until the value is still; returns the samples produced. */
    template <typename T>
    std::vector<T> runToRest (CVNEasingFloat<T>& e, unsigned block)
    {
        std::vector<T> all;
        // The last block is kept whole, so the result can run past the end of the ramp; the limit
        // keeps a ramp that never ends from hanging the test.
        for (int guard = 0; guard < 100000 && e.isRamping(); ++guard)
        {
            e.advance (block);
            all.insert (all.end(), e.getValues(), e.getValues() + block);
        }
        return all;
    }

    template <typename T>
    unsigned samplesToReach (CVNEasingFloat<T>& e, T goal)
    {
        unsigned count = 0;
        while (e.getCurrent() != goal && count < 1000000)
        {
            e.advance (1);
            ++count;
        }
        return count;
    }
}

TYPED_TEST (EasingFloat, WorkedRampLengths)
{
    using T = TypeParam;
    // A negative ms selects the default rate. At 48 kHz a span of 1 takes 4800 samples; a span of
    // 0.01 would take 48, but the minimum of a quarter, 1200, applies. With a given time the span
    // does not count: 10 ms at 44.1 kHz is 441 samples.
    struct Case { double rate; T to; T ms; unsigned expected; };
    // Default rate (a span of 1 in 100 ms) and the quarter-time minimum; 10 ms at 44.1 kHz.
    for (const auto c : { Case { 48000, T (1), T (-1), 4800 }, Case { 48000, T (0.01), T (-1), 1200 }, Case { 44100, T (0.3), T (10), 441 } })
    {
        CVNEasingFloat<T> e (512, c.rate);
        if (c.ms < 0)
            e.setTarget (c.to);
        else
            e.setTargetInTime (c.to, c.ms);
        EXPECT_EQ (e.getRampLength(), c.expected);
        EXPECT_EQ (samplesToReach (e, c.to), c.expected);
    }
}

TYPED_TEST (EasingFloat, RampIsTheSmoothstepAndEndsExactlyOnTarget)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (256, 48000);
    e.setTarget (T (2)); // 9600 samples
    const auto all = runToRest (e, 256);
    const double length = 9600;
    for (unsigned i : { 0u, 100u, 4799u, 9000u })
    {
        // Sample i has already moved i + 1 steps, so sample 4799 is at t = 0.5 with value 1, and
        // sample 9599 is at t = 1, on the target.
        const double t = (i + 1) / length;
        EXPECT_NEAR (all[i], 2.0 * (3 * t * t - 2 * t * t * t), (std::is_same_v<T, float> ? 1e-5 : 1e-12));
    }
    EXPECT_EQ (all[9599], T (2));
    EXPECT_EQ (e.getCurrent(), T (2));
    EXPECT_FALSE (e.isRamping());
}

TYPED_TEST (EasingFloat, TargetEqualToCurrentStopsTheMove)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (64, 48000);
    e.setTarget (T (1));
    e.advance (64);
    const T here = e.getCurrent();
    e.setTarget (here);
    EXPECT_FALSE (e.isRamping());
    e.advance (64);
    EXPECT_EQ (e.getCurrent(), here);
    EXPECT_EQ (e.getValues()[63], here);
}

TYPED_TEST (EasingFloat, RetargetKeepsTheSlopeAndNeverOvershoots)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (1, 48000);
    e.setTarget (T (1));
    for (int i = 0; i < 2400; ++i)
        e.advance (1);
    // Half of the 4800 samples are done, so the value is near 0.5 and the smoothstep is at its
    // steepest, which makes the carried slope easy to see.
    const T before = e.getPrevious(), at = e.getCurrent();
    const T slope = at - before;
    ASSERT_GT (slope, T (0));

    e.setTarget (T (0.2));
    e.advance (1);
    const T first = e.getCurrent();
    // Still moving up at first (the old slope continues), then down to 0.2.
    EXPECT_GT (first, at);
    T peak = first, last = first;
    bool rising = true;
    while (e.isRamping())
    {
        e.advance (1);
        const T v = e.getCurrent();
        EXPECT_LE (v, T (1));
        EXPECT_GE (v, T (0.2));
        // The first drop ends the rising phase and a later increase fails, so the path may turn
        // just once; equal neighbours pass, as tiny steps can round away.
        if (v < last)
        {
            rising = false;
        }
        else if (! rising)
        {
            EXPECT_LE (v, last) << "turned twice";
        }
        peak = std::max (peak, v);
        last = v;
    }
    EXPECT_EQ (e.getCurrent(), T (0.2));
}

TYPED_TEST (EasingFloat, OneSampleBlockKeepsPreviousAtTheValueBefore)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (16, 48000);
    e.setTarget (T (1));
    e.advance (16);
    const T before = e.getCurrent();
    e.advance (1);
    // A block of one sample has no earlier sample in its buffer, so the previous value must come
    // from before the block; after 16 samples it is the one at index 14.
    EXPECT_EQ (e.getPrevious(), before);
    e.advance (16);
    EXPECT_EQ (e.getPrevious(), e.getValues()[14]);
}

TYPED_TEST (EasingFloat, ResetMakesTargetsJumpUntilTheNextAdvance)
{
    using T = TypeParam;
    auto resetter = std::make_shared<CVNResetter>();
    CVNEasingFloat<T> e (32, 48000, resetter);
    e.advance (32);
    e.changed = false;
    resetter->resetAll();
    e.setTarget (T (3));
    EXPECT_FALSE (e.isRamping());
    EXPECT_TRUE (e.changed);
    // No advance has happened since the reset, so this second target jumps too.
    e.setTarget (T (4));
    EXPECT_EQ (e.getCurrent(), T (4));
    e.advance (32);
    e.setTarget (T (5));
    EXPECT_TRUE (e.isRamping());

    // A time of 0 jumps even though the advance has ended the window after the reset.
    e.setTargetInTime (T (7), T (0));
    EXPECT_EQ (e.getCurrent(), T (7));
}

TYPED_TEST (EasingFloat, StillValueWritesItsBufferOnce)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (64, 48000);
    e.jumpTo (T (0.5));
    e.advance (64);
    e.values[10] = T (42); // a rewrite would overwrite this
    e.advance (64);
    EXPECT_EQ (e.getValues()[10], T (42));
    // A jump to a different value makes the kept buffer stale, so the next advance fills it and
    // the 42 disappears.
    e.jumpTo (T (0.25));
    e.advance (64);
    EXPECT_EQ (e.getValues()[10], T (0.25));
}

TYPED_TEST (EasingFloat, TransformsInScalarAndPerSampleMode)
{
    using T = TypeParam;
    CVNEasingFloat<T> db (16, 48000);
    db.addTransform (CVNEasingFloat<T>::decibelsToGain);
    db.jumpTo (T (-6));
    db.advance (16);
    EXPECT_NEAR (db.getValues()[5], std::pow (10.0, -6.0 / 20.0), 1e-6);
    EXPECT_NEAR (db.getOutput(), std::pow (10.0, -6.0 / 20.0), 1e-6);

    // Per sample: a moving value squared times a still other value.
    CVNEasingFloat<T> other (16, 48000), x (16, 48000);
    other.jumpTo (T (3));
    x.addTransform (CVNEasingFloat<T>::square);
    // The square comes before the linked factor of 3, giving 3 * v * v; the reverse order would
    // give 9 * v * v.
    x.addLinked (CVNEasingFloat<T>::timesOther, &other);
    x.setTarget (T (1));
    // The linked value advances first, so that its samples for this block are ready when x uses
    // them.
    other.advance (16);
    x.advance (16);
    ASSERT_TRUE (x.isRamping());
    CVNEasingFloat<T> plain (16, 48000);
    plain.setTarget (T (1));
    plain.advance (16);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_NEAR (x.getValues()[i], 3.0 * plain.getValues()[i] * plain.getValues()[i], 1e-6);

    // A cycle of two is refused.
    other.addLinked (CVNEasingFloat<T>::timesOther, &x);
    other.advance (16);
    // x has barely left 0, so an accepted link would pull the output from 3 to almost 0.
    EXPECT_EQ (other.getOutput(), T (3));
}

TYPED_TEST (EasingFloat, BlockOperationsWhenStill)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (8, 48000);
    const std::vector<T> a { 1, 2, 3, 4, 5, 6, 7, 8 }, b { 8, 7, 6, 5, 4, 3, 2, 1 };
    std::vector<T> dst (8), scratch (8);

    e.jumpTo (T (1));
    e.advance (8);
    // Weight 1 gives the first input alone, the reverse of CVNCrossfaded, where weight 1 gives the
    // second; a still 1 must return it without rounding.
    e.crossfade (a.data(), b.data(), dst.data(), 8);
    EXPECT_EQ (dst, a);
    auto buffer = a;
    e.applyGain (buffer.data(), 8);
    EXPECT_EQ (buffer, a);

    e.jumpTo (T (0.25));
    e.advance (8);
    // At 0.25 just the second input sounds, with gain 1 - 2 * 0.25 = 0.5; at 0.75 further down it
    // is the first, with gain 2 * 0.75 - 1 = 0.5.
    e.fadeViaSilence (scratch.data(), const_cast<T*> (a.data()), b.data(), dst.data(), 8);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_NEAR (dst[i], b[i] * 0.5, 1e-12);

    e.jumpTo (T (0.75));
    e.advance (8);
    e.fadeViaSilence (scratch.data(), const_cast<T*> (a.data()), b.data(), dst.data(), 8);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_NEAR (dst[i], a[i] * 0.5, 1e-12);

    e.jumpTo (T (0.5));
    e.advance (8);
    e.crossfadeEqualPower (scratch.data(), a.data(), b.data(), dst.data(), 8);
    EXPECT_NEAR (dst[0], (1 + 8) * std::sqrt (0.5), 1e-6);

    std::vector<T> one (8), v (8);
    e.split (a.data(), one.data(), v.data(), 8);
    EXPECT_EQ (one[3] + v[3], a[3]);
}

TYPED_TEST (EasingFloat, EqualPowerCrossfadeInPlaceWhileMoving)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (32, 48000);
    e.setTargetSteps (T (1), 32);
    e.advance (32);
    std::vector<T> a (32, T (1)), b (32, T (2)), scratch (32), expected (32);
    // The result goes back into a, so the expected samples are worked out before the call. The
    // first input takes the sine and the second the cosine.
    for (unsigned i = 0; i < 32; ++i)
    {
        const double w = e.getValues()[i] * 1.5707963267948966;
        expected[i] = static_cast<T> (std::sin (w) + 2.0 * std::cos (w));
    }
    e.crossfadeEqualPower (scratch.data(), a.data(), b.data(), a.data(), 32);
    for (unsigned i = 0; i < 32; ++i)
        EXPECT_NEAR (a[i], expected[i], 1e-5);
}

TEST (EasingFloatMove, KeepsStateAndRegistration)
{
    auto resetter = std::make_shared<CVNResetter>();
    std::vector<CVNEasingFloat<float>> values;
    values.reserve (2);
    values.emplace_back (16, 48000, resetter);
    values[0].setTarget (1.0f);
    values[0].advance (16);
    CVNEasingFloat<float> moved (std::move (values[0]));
    EXPECT_TRUE (moved.isRamping());
    EXPECT_EQ (moved.getCurrent(), values[0].getCurrent());
    // The moved-from object is still alive in the vector and stays registered beside the new one,
    // hence two entries.
    EXPECT_EQ (resetter->getBlocks().size(), 2u);
}

TEST (EasingFloatRates, ANegativeRampTimeStillMovesForward)
{
    CVNEasingFloat<float> e (64, 48000);
    e.setRampTime (1.0f, -100.0f);
    e.setTarget (1.0f);
    EXPECT_EQ (e.getRampLength(), 4800u);
    e.advance (64);
    EXPECT_GT (e.getCurrent(), 0.0f);
}

namespace
{
    // The == operator treats -0 and +0 as equal; comparing the bytes tells them apart.
    template <typename T>
    bool sameBits (T a, T b) { return std::memcmp (&a, &b, sizeof (T)) == 0; }

    /** One scripted step: what happens before an advance of n samples. */
    struct RestStep
    {
        // The actions target, jump, reset and snap come before the advance; targetAfter comes
        // after it and adds its value to the current one. The value has no effect for none, reset
        // and snap.
        enum Kind { none, target, jump, reset, snap, targetAfter } kind;
        double value;
        unsigned n;
    };
}

// A still value skips rebuilding its buffer; forcing the rebuild every block (the
// constant cache marked invalid) must give the same samples and state, with moves,
// jumps to signed zeros and to the resting value, resets, snap windows opened by an
// owner setting snapNext directly (closed by the next advance, so a later target
// moves), and block sizes that grow and shrink in between.
TYPED_TEST (EasingFloat, StillFastPathMatchesTheRebuiltBuffer)
{
    using T = TypeParam;
    using S = RestStep;
    // Block sizes stay within the 256 the values are built for. Still runs such as 200, 7, 256
    // check that samples 200 to 255 are filled before use, although a shorter fill of the same
    // value exists.
    const std::vector<S> script {
        { S::none, 0, 16 }, { S::none, 0, 64 }, { S::target, 0.5, 64 }, { S::none, 0, 64 }, { S::none, 0, 200 },
        { S::none, 0, 200 }, { S::none, 0, 7 }, { S::none, 0, 256 }, { S::jump, -0.0, 32 }, { S::jump, 0.0, 64 },
        { S::none, 0, 256 }, { S::jump, -0.0, 1 }, { S::none, 0, 256 }, { S::reset, 0, 8 }, { S::target, -3.0, 128 },
        { S::none, 0, 128 }, { S::target, -3.0, 256 }, { S::jump, 1.0, 256 }, { S::none, 0, 1 }, { S::none, 0, 256 },
        { S::jump, 1.0, 128 }, { S::jump, 1.0, 256 }, { S::target, 6.0, 256 }, { S::target, 0.0, 256 }, { S::none, 0, 256 },
        { S::none, 0, 256 }, { S::jump, 0.0, 64 }, { S::jump, -0.0, 64 },
        { S::snap, 0, 64 }, { S::targetAfter, 2.0, 64 }, { S::none, 0, 256 }, { S::none, 0, 256 },
        { S::snap, 0, 256 }, { S::targetAfter, 2.0, 256 }, { S::none, 0, 256 }, { S::snap, 0, 200 }, { S::none, 0, 16 },
    };

    for (const bool withDecibels : { false, true })
    {
        CVNEasingFloat<T> fast (256, 48000), rebuilt (256, 48000);
        for (auto* e : { &fast, &rebuilt })
        {
            // A span of 1 takes 2 ms, 96 samples, so the first move from 0 to 0.5 takes 48 and
            // ends inside its block of 64.
            e->setRampTime (T (1), T (2)); // short moves, so the script passes through rest often
            if (withDecibels)
                e->addTransform (CVNEasingFloat<T>::decibelsToGain);
        }
        for (size_t k = 0; k < script.size() * 4; ++k)
        {
            const auto& s = script[k % script.size()];
            // Jumps to the resting value (skipped by a resting value) see the general path too.
            rebuilt.constantValid = false;
            for (auto* e : { &fast, &rebuilt })
            {
                if (s.kind == S::target)
                    e->setTarget (T (s.value));
                else if (s.kind == S::jump)
                    e->jumpTo (T (s.value));
                else if (s.kind == S::reset)
                    e->reset();
                else if (s.kind == S::snap)
                    e->snapNext = true;
            }
            // Marked again after the step's action, so that whatever the action did to the flag,
            // this advance rebuilds the buffer.
            rebuilt.constantValid = false;
            fast.advance (s.n);
            rebuilt.advance (s.n);
            if (s.kind == S::targetAfter)
            {
                // Relative to the current value, the target is 2 away on each pass; a fixed target
                // could equal the resting value and start no ramp.
                for (auto* e : { &fast, &rebuilt })
                    e->setTarget (T (s.value) + e->getCurrent());
                ASSERT_TRUE (fast.isRamping()) << k;
                ASSERT_TRUE (rebuilt.isRamping()) << k;
            }
            ASSERT_EQ (fast.isRamping(), rebuilt.isRamping()) << k;
            // Both paths keep a buffer of +0 for a value of -0 (equal values are not rewritten).
            for (unsigned i = 0; i < s.n; ++i)
                ASSERT_EQ (fast.getValues()[i], rebuilt.getValues()[i]) << k << " " << i;
            // Unlike the buffer check above, this one requires both outputs to agree in the sign
            // of a zero.
            ASSERT_TRUE (sameBits (fast.getOutput(), rebuilt.getOutput())) << k;
            ASSERT_TRUE (sameBits (fast.getPrevious(), rebuilt.getPrevious())) << k;
            ASSERT_EQ (fast.snapNext, rebuilt.snapNext) << k;
            if (withDecibels && ! fast.isRamping())
            {
                ASSERT_TRUE (sameBits (fast.getOutput(), T (std::exp (fast.getCurrent() * T (0.11512925464970228))))) << k;
            }
        }
    }
}

TYPED_TEST (EasingFloat, InverseGainUndoesTheGain)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (64, 48000);
    CVNAudioBuffer<T> buffer (2, 64);
    for (uint32_t c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 64; ++i)
            buffer.getChannel (c)[i] = T (std::sin (0.1 * i + c));
    const CVNAudioBuffer<T> original (buffer);

    // A still 1 leaves the samples as they are; a still 4 divides exactly.
    e.jumpTo (T (1));
    e.advance (64);
    e.applyInverseGain (buffer, 64);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getChannel (1)[i], original.getChannel (1)[i]);
    e.jumpTo (T (4));
    e.advance (64);
    e.applyInverseGain (buffer, 64);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getChannel (0)[i], original.getChannel (0)[i] / T (4));

    // While moving: sample by sample by the ramp.
    auto moving = original;
    e.setTargetSteps (T (8), 64);
    e.advance (64);
    // The ramp of 64 steps ends within this block, yet the value still counts as ramping until a
    // later advance, so the block is divided sample by sample.
    ASSERT_TRUE (e.isRamping());
    e.applyInverseGain (moving, 64);
    for (uint32_t c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 64; ++i)
            ASSERT_EQ (moving.getChannel (c)[i], original.getChannel (c)[i] / e.getValues()[i]);
}

TYPED_TEST (EasingFloat, PowerOfAStillExponent)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (8, 48000);
    struct Case { T exponent; std::vector<T> in, out; };
    // Negative inputs give 0 unless the exponent is 0: -3 squared yields 0, not 9, and the root of
    // -4 yields 0, not NaN. With exponent 0 each input gives 1, negatives and 0 included.
    const Case cases[] = {
        { T (0), { -3, -0.5, 0, 2, -1e-30f, 5, -7, -8 }, { 1, 1, 1, 1, 1, 1, 1, 1 } },
        { T (1), { -3, -0.5, 0, 2, 0.25, 5, -7, 8 }, { 0, 0, 0, 2, 0.25, 5, 0, 8 } },
        { T (2), { -3, 0.5, 0, 2, 0.25, 3, -7, 8 }, { 0, 0.25, 0, 4, 0.0625, 9, 0, 64 } },
        { T (0.5), { 4, 9, 0, -4, 16, 1, 0.25, 100 }, { 2, 3, 0, 0, 4, 1, 0.5, 10 } },
    };
    for (const auto& c : cases)
    {
        e.jumpTo (c.exponent);
        e.advance (8);
        auto x = c.in;
        e.applyPower (x.data(), 8);
        // The tolerance scales with the expected value, so an expected 0 must be met exactly.
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_NEAR (x[i], c.out[i], 1e-6 * std::abs (c.out[i])) << "exponent " << c.exponent << " at " << i;
    }

    // While moving, each sample takes its own exponent.
    e.jumpTo (T (0));
    e.setTargetSteps (T (2), 8);
    e.advance (8);
    std::vector<T> x (8, T (3));
    e.applyPower (x.data(), 8);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_NEAR (x[i], std::pow (3.0, double (e.getValues()[i])), 1e-5);
}

TYPED_TEST (EasingFloat, BufferCrossfadeMixesEveryChannel)
{
    using T = TypeParam;
    CVNEasingFloat<T> e (16, 48000);
    CVNAudioBuffer<T> a (2, 16), b (2, 16), dst (2, 16);
    for (uint32_t c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 16; ++i)
        {
            a.getChannel (c)[i] = T (1 + c);
            b.getChannel (c)[i] = T (-3);
        }
    e.jumpTo (T (0));
    e.advance (16);
    e.crossfade (a, b, dst, 16);
    EXPECT_EQ (dst.getChannel (1)[5], T (-3));
    e.jumpTo (T (1));
    e.advance (16);
    e.crossfade (a, b, dst, 16);
    EXPECT_EQ (dst.getChannel (1)[5], T (2));
    e.setTargetSteps (T (0), 16);
    e.advance (16);
    e.crossfade (a, b, dst, 16);
    for (uint32_t c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 16; ++i)
        {
            const double t = e.getValues()[i];
            // The mix is b + t * (a - b); on channel 1 with t = 0.5 that is -3 + 0.5 * 5 = -0.5.
            EXPECT_NEAR (dst.getChannel (c)[i], -3.0 + t * (1.0 + c + 3.0), 1e-6);
        }
}
