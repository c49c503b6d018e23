#include "dsp/library/CVNFaded.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr unsigned block = 480; // 10 ms

    struct Trace
    {
        std::vector<double> gain;     // every sample
        std::vector<bool> state;      // every block
    };

    Trace run (CVNFaded<double, bool>& f, unsigned blocks)
    {
        Trace t;
        for (unsigned b = 0; b < blocks; ++b)
        {
            f.update (block);
            const double* g = f.getGain().getValues();
            t.gain.insert (t.gain.end(), g, g + block);
            t.state.push_back (f.getCurrent());
        }
        return t;
    }
}

TEST (CVNFaded, FirstUpdateSwitchesAtOnce)
{
    CVNFaded<double, bool> f (CVNAudioBase::Config (block, rate, nullptr));
    f.setFadeTime (100.0);
    f.setState (true);
    f.update (block);
    EXPECT_TRUE (f.getCurrent());
    EXPECT_TRUE (f.hasSwitchedThisBlock());
    EXPECT_EQ (f.getGain().getValues()[0], 1.0);
    EXPECT_EQ (f.getGain().getOutput(), 1.0);
    EXPECT_FALSE (f.isInTransition());
}

TEST (CVNFaded, SwitchFadesOutSwitchesAtSilenceAndFadesIn)
{
    CVNFaded<double, bool> f (CVNAudioBase::Config (block, rate, nullptr));
    f.setFadeTime (100.0);
    run (f, 1);
    ASSERT_FALSE (f.getCurrent());
    ASSERT_EQ (f.getGain().getOutput(), 1.0);

    f.setState (true);
    const auto t = run (f, 30);
    // Out over 100 ms (ten blocks), still the old state while closing.
    for (unsigned b = 0; b < 10; ++b)
        EXPECT_FALSE (t.state[b]) << b;
    EXPECT_EQ (t.gain[10 * block - 1], 0.0);
    EXPECT_GT (t.gain[10 * block - 2], 0.0);
    for (size_t i = 1; i < 10 * block; ++i)
        ASSERT_LE (t.gain[i], t.gain[i - 1]) << i;
    // The block after the silent one takes the new state and opens over 100 ms.
    EXPECT_TRUE (t.state[10]);
    EXPECT_EQ (t.gain[20 * block - 1], 1.0);
    EXPECT_LT (t.gain[20 * block - 2], 1.0);
    for (size_t i = 10 * block + 1; i < 20 * block; ++i)
        ASSERT_GE (t.gain[i], t.gain[i - 1]) << i;
    EXPECT_FALSE (f.isInTransition());
    EXPECT_FALSE (f.isPending());
}

TEST (CVNFaded, ChangesDuringASwitch)
{
    // A target changed back during the fade-out is taken at the silent point, and the
    // request it made starts a second switch once the first has ended.
    CVNFaded<double, bool> f (CVNAudioBase::Config (block, rate, nullptr));
    f.setFadeTime (100.0);
    run (f, 1);
    f.setState (true);
    run (f, 3);
    f.setState (false);
    EXPECT_TRUE (f.isPending());
    const auto t = run (f, 50);
    EXPECT_FALSE (t.state[7]);  // switched to the latest target: false
    EXPECT_EQ (t.gain[7 * block - 1], 0.0);
    // Second switch: fades again after the first one has reopened.
    const auto firstOpen = std::find (t.gain.begin() + 7 * block, t.gain.end(), 1.0) - t.gain.begin();
    const auto secondClose = std::find (t.gain.begin() + firstOpen, t.gain.end(), 0.0) - t.gain.begin();
    EXPECT_LT (size_t (secondClose), t.gain.size());
    EXPECT_FALSE (f.isPending());
}

TEST (CVNFaded, ImmediateEndsASwitchWithTheGainOpen)
{
    CVNFaded<double, bool> f (CVNAudioBase::Config (block, rate, nullptr));
    f.setFadeTime (100.0);
    run (f, 1);
    f.setState (true);
    run (f, 4);
    f.setImmediate (true);
    EXPECT_TRUE (f.getCurrent());
    const auto t = run (f, 2);
    EXPECT_EQ (t.gain.front(), 1.0);
    EXPECT_EQ (t.gain.back(), 1.0);
    EXPECT_FALSE (f.isInTransition());

    // A zero fade time: closed in one block, switched and open in the next.
    f.setFadeTime (0.0);
    f.setState (false);
    const auto z = run (f, 3);
    EXPECT_FALSE (z.state[1]);
    EXPECT_EQ (z.gain.back(), 1.0);
}
