/*
 * Runs fades block by block and checks their exact length in samples, the weight law for different
 * kinds of state, and where requests during a fade lead. A crossfade step calls beginBlock first,
 * asks isActive, and then calls process, which mixes the old signal with the new one. Further
 * tests close and reopen a fade that waits for two stages, and pad a latency up to a multiple of
 * the oversampling factor. Loops that wait for a fade stop after 100 blocks, so a stuck fade fails
 * instead of hanging.
 */
#include "dsp/library/CVNCrossfaded.h"
#include "dsp/library/CVNFadeInFadeOut.h"
#include "dsp/library/CVNLatencySanitizer.h"
#include "dsp/library/CVNAbstractDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
    // first holds 0, second holds 1: the output is the weight itself.
    struct Mixer
    {
        explicit Mixer (unsigned block) : first (2, block), second (2, block), out (2, block), blockSize (block)
        {
            for (uint32_t c = 0; c < 2; ++c)
                std::fill_n (second.getChannel (c), block, 1.0f);
        }

        template <typename X>
        std::vector<float> block (X& x)
        {
            x.beginBlock (blockSize);
            // The marker -1 lies outside the weight range 0 to 1, so a caller can tell a block
            // without a fade from a mixed one.
            if (! x.isActive())
                return std::vector<float> (blockSize, -1.0f);  // the owner outputs current alone
            x.process (first, second, out, blockSize);
            return std::vector<float> (out.getChannel (1), out.getChannel (1) + blockSize);
        }

        CVNAudioBuffer<float> first, second, out;
        unsigned blockSize;
    };
}

TEST (CVNCrossfaded, AFadeOf50msAt44100LastsItsSamples)
{
    CVNCrossfaded<float, bool> x (441, 44100.0);
    EXPECT_EQ (x.getLaw(), 0);
    x.setImmediate (false);
    x.setFadeTime (50.0f);
    x.setState (true);

    // Eight blocks of 441 give 3528 samples, more than the 2205 (50 ms at 44.1 kHz) the fade
    // needs, so its end lies inside the collected run.
    Mixer m (441);
    std::vector<float> weights;
    for (int b = 0; b < 8; ++b)
    {
        const auto w = m.block (x);
        weights.insert (weights.end(), w.begin(), w.end());
    }
    size_t rising = 0;
    // Counting stops at the first weight of 1, or at the -1 that marks an inactive block.
    while (rising < weights.size() && weights[rising] >= 0.0f && weights[rising] < 1.0f)
        ++rising;
    EXPECT_EQ (rising, 2204u);  // the 2205th sample reaches 1
    EXPECT_EQ (weights[2204], 1.0f);
    EXPECT_TRUE (x.getCurrent());
    EXPECT_FALSE (x.isActive());
    for (size_t i = 1; i < 2205; ++i)
        ASSERT_GE (weights[i], weights[i - 1]);
}

TEST (CVNCrossfaded, ZeroFadeTimeSwitchesInTheNextBlock)
{
    CVNCrossfaded<float, bool> x (64, 48000.0);
    x.setImmediate (true);
    x.setFadeTime (0.0f);
    x.setState (false);
    Mixer m (64);
    const auto w = m.block (x);
    // With no fade time the block holds the new signal alone from its first sample; the current
    // state is checked after one more block.
    for (float v : w)
        EXPECT_EQ (v, 1.0f);
    m.block (x);
    EXPECT_FALSE (x.getCurrent());
}

TEST (CVNCrossfaded, OppositeRequestsDuringAFadeEndWithTheLastOne)
{
    CVNCrossfaded<float, bool> x (100, 1000.0);  // 100 ms = 100 samples
    x.setImmediate (true);
    x.setState (false);
    Mixer m (100);
    m.block (x);
    EXPECT_TRUE (x.isActive());
    // A fade towards false is under way here, so six blocks leave room for it to finish and for a
    // second fade back to true.
    x.setState (true);
    x.setState (false);
    x.setState (true);
    for (int b = 0; b < 6; ++b)
        m.block (x);
    EXPECT_FALSE (x.isActive());
    EXPECT_TRUE (x.getCurrent());
}

TEST (CVNCrossfaded, EqualPowerLawForContinuousStates)
{
    CVNCrossfaded<double, double> x (128, 1280.0);  // a fade of 128 samples
    EXPECT_EQ (x.getLaw(), 1);
    x.setImmediate (0.5);
    x.setState (0.75);
    CVNAudioBuffer<double> a (1, 128), b (1, 128), out (1, 128);
    std::fill_n (a.getChannel (0), 128, 1.0);
    std::fill_n (b.getChannel (0), 128, 2.0);
    x.beginBlock (128);
    ASSERT_TRUE (x.isActive());
    x.process (a, b, out, 128);
    const double* v = x.getWeight().getValues();
    // The new signal takes the sine and the old one the cosine, so at weight 0.5 the output is (2
    // + 1) * 0.7071, about 2.121.
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR (out.getChannel (0)[i], 2.0 * std::sin (v[i] * std::numbers::pi / 2) + std::cos (v[i] * std::numbers::pi / 2), 1e-12);
    EXPECT_EQ (x.getPending(), 0.75);
}

TEST (CVNFadeInFadeOut, ClosesAppliesAndOpens)
{
    CVNFadeInFadeOut<double> fade ({ 480, 48000.0, nullptr }, 2);
    EXPECT_TRUE (fade.isClosed());
    fade.stageDone (0);
    // One report out of two is enough to leave the closed state.
    EXPECT_FALSE (fade.isClosed());
    fade.stageDone (1);
    fade.advance (480);  // the first opening jumps
    EXPECT_EQ (fade.getState(), CVNFadeInFadeOut<double>::open);

    fade.requestFade();
    int blocks = 0;
    while (! fade.isClosed() && blocks < 100)
    {
        fade.advance (480);
        ++blocks;
    }
    EXPECT_EQ (blocks, 10);  // 100 ms at 48 kHz in blocks of 480
    fade.requestFade();      // already closed: nothing
    EXPECT_TRUE (fade.isClosed());
    // Unlike the first opening, this one takes the full 100 ms, ten blocks.
    fade.stageDone (0);
    fade.stageDone (1);
    blocks = 0;
    while (fade.getState() != CVNFadeInFadeOut<double>::open && blocks < 100)
    {
        fade.advance (480);
        ++blocks;
    }
    EXPECT_EQ (blocks, 10);
}

namespace
{
    class PaddedDSP : public CVNAbstractDSP
    {
    public:
        PaddedDSP (unsigned oversampling)
            : CVNAbstractDSP (hostConfig(), oversampling, nullptr, 0, 1, nullptr, nullptr) {}
        void process (const CVNAudioBuffer<float>&, CVNAudioBuffer<float>&, const CVNAudioBuffer<float>&, unsigned, bool) noexcept override {}

        // Static because the base constructor needs the result as an argument before any part of
        // the object exists.
        static HostConfig hostConfig()
        {
            HostConfig c;
            c.maxBlockSize = 64;
            c.sampleRate = 48000.0;
            c.numInputChannels = 2;
            c.numOutputChannels = 2;
            return c;
        }
    };
}

TEST (CVNLatencySanitizer, PadsAnOddLatencyOfAnOversampledDSP)
{
    PaddedDSP twice (2);
    EXPECT_EQ (CVNLatencySanitizer<float>::installFor (twice, 5), 6);
    ASSERT_NE (twice.latencySanitizer, nullptr);
    EXPECT_EQ (twice.latencySanitizer->getDelayAmount(), 1u);
    EXPECT_EQ (CVNLatencySanitizer<float>::installFor (twice, 4), 4);

    PaddedDSP once (1);
    EXPECT_EQ (CVNLatencySanitizer<float>::installFor (once, 5), 5);
    EXPECT_EQ (once.latencySanitizer, nullptr);

    // Up to the next multiple of the factor, not by the remainder.
    struct Case { unsigned factor; int latency, padded; unsigned delay; };
    // For factor 4, latency 5 leaves remainder 1; adding that would give 6, which is no multiple
    // of 4, so 3 samples are needed to reach 8.
    for (const auto& c : { Case { 4, 5, 8, 3 }, Case { 4, 6, 8, 2 }, Case { 4, 7, 8, 1 }, Case { 4, 8, 8, 0 }, Case { 3, 1, 3, 2 } })
    {
        PaddedDSP dsp (c.factor);
        EXPECT_EQ (CVNLatencySanitizer<float>::installFor (dsp, c.latency), c.padded) << c.factor << " " << c.latency;
        EXPECT_EQ (dsp.latencySanitizer == nullptr ? 0u : dsp.latencySanitizer->getDelayAmount(), c.delay) << c.factor << " " << c.latency;
    }

    CVNAudioBuffer<float> b (2, 8);
    for (uint32_t i = 0; i < 8; ++i)
        b.getChannel (0)[i] = b.getChannel (1)[i] = float (i + 1);
    // This is the one-sample delay installed for latency 5 above, so the input 1, 2, 3 comes out
    // as 0, 1, 2.
    twice.latencySanitizer->process (b, 8);
    EXPECT_EQ (b.getChannel (0)[0], 0.0f);
    for (uint32_t i = 1; i < 8; ++i)
        EXPECT_EQ (b.getChannel (1)[i], float (i));
}

TEST (CVNCrossfaded, ValueAndFlagStatesFadeLinearly)
{
    using State = std::pair<double, bool>;
    CVNCrossfaded<double, State> x (100, 10000.0); // 100 ms = 1000 samples
    EXPECT_EQ (x.getLaw(), (CVNSwitcheroo<double, State>::linear));
    EXPECT_EQ (x.getFadeTime(), 100.0);
    x.setImmediate ({ 1.0, false });
    EXPECT_FALSE (x.isActive());
    EXPECT_EQ (x.getCurrent(), (State { 1.0, false }));

    x.setState ({ 1.0, true });  // the flag alone is a change
    CVNAudioBuffer<double> a (1, 100), b (1, 100), dst (1, 100);
    for (int i = 0; i < 100; ++i)
    {
        a.getChannel (0)[i] = 1.0;
        b.getChannel (0)[i] = 3.0;
    }
    int blocks = 0;
    // The first beginBlock has to come before the loop, since isActive is asked ahead of each
    // process call; later ones close each round.
    x.beginBlock (100);
    while (x.isActive() && blocks < 100)
    {
        x.process (a, b, dst, 100);
        for (int i = 0; i < 100; ++i)
            ASSERT_NEAR (dst.getChannel (0)[i], 1.0 + 2.0 * x.getWeight().getValues()[i], 1e-12);
        ++blocks;
        x.beginBlock (100);
    }
    EXPECT_EQ (blocks, 11);  // the 1001st sample reaches 1
    EXPECT_EQ (x.getCurrent(), (State { 1.0, true }));
}
