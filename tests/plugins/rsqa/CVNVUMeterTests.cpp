// The sidebar's needle meter: its geometry, the four scales, the ballistics against a
// double-precision one-pole over the same samples (whatever the frame rate), the lamp's
// rules, the queue, and its pictures and redraws.

#include "RSQALayerRig.h"

#include "plugins/rsqa/CVNVUMeter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane::test;
using namespace corvane::test::rsqalayers;

namespace
{
    constexpr double pi = 3.14159265358979;

    // The reference level is left alone here, and in mode 0 it starts at -3 dB, so a test that
    // wants the panel's usual VU scale calls setReferenceLevel (-21) itself before it reads a
    // range or position.
    std::shared_ptr<CVNVUMeter> makeMeter (int mode, double rate = 48000.0, uint32_t block = 512)
    {
        auto meter = std::make_shared<CVNVUMeter> (rsqa::product(), 6, audioParams (rate, block));
        meter->setMode (mode);
        return meter;
    }

    /** The ballistics' reference: a one-pole on the squares reaching 1 % in 0.3 s. */
    struct Reference
    {
        // -4.605171 is ln 0.01, so rate * 0.3 multiplications by g leave 1 % of the starting
        // distance: at 48 kHz that is 14400 samples.
        explicit Reference (double rate) : g (std::exp (-4.605171 / (rate * 0.3))) {}
        void run (const std::vector<float>& x)
        {
            // Each sample shrinks the distance between the state and its square by g. The state
            // outlives the call, so a signal may be run in blocks of whatever length with the same
            // result. The cast comes before the product so the square keeps double precision.
            for (auto v : x)
                state = (double) v * v + (state - (double) v * v) * g;
        }
        double g, state = 0.0;
    };

    /** A mono block of f(i) as the DSP pushes it on two identical channels. */
    SharedMeterTypes::CVNAudioBufferMeter<float> stereo (const std::vector<float>& x)
    {
        // With equal channels the choice between them changes nothing, so a Reference can be run
        // on the single vector.
        return audioBlock<float> ({ x, x });
    }

    // The phase belongs to the caller and carries on from block to block. A 1 kHz cycle is 48
    // samples at 48 kHz and 512 is no multiple of it, so restarting at zero would put a jump at
    // each block's start.
    std::vector<float> sine (unsigned n, double amplitude, double& phase, double rate = 48000.0)
    {
        std::vector<float> x (n);
        for (auto& v : x)
        {
            v = (float) (amplitude * std::sin (phase));
            phase += 2.0 * pi * 1000.0 / rate;
        }
        return x;
    }

    /** The needle position the meter shows for a mean square in its current scale. */
    double positionFor (const CVNVUMeter& meter, double meanSquare)
    {
        // The range depends on the reference level, so call this after setting it. The root gives
        // the RMS, the exponent bends it, and the range maps it to 0..1: in mode 3, whose range is
        // 0 to 1, a mean square of 0.01 gives 0.1^0.85 = 0.141. The clamp stands for a needle
        // pinned at an end.
        const auto [low, high] = meter.getRange();
        return std::clamp ((std::pow (std::sqrt (meanSquare), (double) meter.getExponent()) - low) / (high - low), 0.0, 1.0);
    }
}

TEST (CVNVUMeter, HangsItsNeedlesBelowTheSidebar)
{
    auto meter = makeMeter (0);
    EXPECT_NEAR (meter->radius, 39.886f, 1e-3f);
    EXPECT_NEAR (meter->pivotX, 31.0f, 1e-6f);
    EXPECT_NEAR (meter->pivotY, 65.989f, 1e-3f);
    EXPECT_NEAR (meter->hubRadius, 7.977f, 1e-3f);
    // 42.5° either side of vertical.
    EXPECT_NEAR (CVNVUMeter::angleOf (0.0f), (90.0 - 42.5) * pi / 180.0, 1e-5);
    // Angles run from the left: position 0 is at 47.5°, where the positive cosine is subtracted
    // from pivotX and puts the tip left of the pivot. The drawing test relies on the same
    // convention.
    EXPECT_NEAR (CVNVUMeter::angleOf (0.5f), pi / 2.0, 1e-6);
    EXPECT_NEAR (CVNVUMeter::angleOf (1.0f), (90.0 + 42.5) * pi / 180.0, 1e-5);
    // Whatever id it is given, it is the sidebar's.
    EXPECT_EQ (CVNVUMeter (rsqa::product(), 2, audioParams()).getId(), 6);
    EXPECT_THROW (CVNVUMeter (rsqa::product(), 6, audioParams (0.0, 512)), std::invalid_argument);
}

TEST (CVNVUMeter, EachModeHasItsScale)
{
    // Positions of the scale values from (10^((ref + v)/20))^p over the range's top.
    const auto q = [] (double v, double ref, double p, double top) { return std::pow (10.0, (ref + v) / 20.0 * p) / std::pow (10.0, (ref + top) / 20.0 * p); };
    // Modes 2 and 3 share one scale and differ only in their ballistics, so their rows match but
    // for that number.
    const struct
    {
        int mode;
        const char* caption;
        float exponent, reference;
        int ballistics;
        // The right end of the scale in dB over the reference. The % scale ends at -18.25 dB,
        // which is a ratio of 0.122, a little beyond its last label.
        double top;
        size_t majors, minors;
        // A label's scale value in dB and the text printed for it: -26.0206 dB is a ratio of 0.05,
        // hence "5" on the % scale.
        std::vector<std::pair<float, const char*>> labels;
    } cases[] {
        { 0, "vu", 0.73f, -21.0f, 0, 3.0, 4, 8, { { -20.0f, "20" }, { -5.0f, "5" }, { 0.0f, "0" } } },
        { 1, "%", 0.75f, 0.0f, 0, -18.25, 3, 0, { { -40.0f, "1" }, { -26.0206f, "5" }, { -20.0f, "10" } } },
        { 2, "gr", 0.85f, 0.0f, 1, 0.0, 4, 5, { { -20.0f, "20" }, { -10.0f, "10" }, { -5.0f, "5" }, { -3.0f, "3" }, { -1.0f, "1" } } },
        { 3, "gr", 0.85f, 0.0f, 2, 0.0, 4, 5, { { -20.0f, "20" }, { -10.0f, "10" }, { -5.0f, "5" }, { -3.0f, "3" }, { -1.0f, "1" } } },
    };
    for (const auto& c : cases)
    {
        auto meter = makeMeter (c.mode);
        if (c.mode == 0)
        {
            EXPECT_EQ (meter->getReferenceLevel(), -3.0f) << "until the panel gives Ref Level - 3";
            meter->setReferenceLevel (-21.0f);
        }
        EXPECT_EQ (meter->getTitle(), c.caption);
        EXPECT_EQ (meter->getExponent(), c.exponent);
        EXPECT_EQ (meter->getReferenceLevel(), c.reference);
        EXPECT_EQ (meter->getBallistics(), c.ballistics);
        EXPECT_EQ (meter->getRange().first, 0.0f) << "the range starts at minus infinity";
        // The top is in converted units, after the exponent. For the VU row it is 10^((-21 + 3) /
        // 20 * 0.73) = 0.220.
        EXPECT_NEAR (meter->getRange().second, std::pow (10.0, (c.reference + c.top) / 20.0 * c.exponent), 1e-6);
        EXPECT_EQ (meter->getMajorTicks().size(), c.majors) << c.mode;
        EXPECT_EQ (meter->getMinorTicks().size(), c.minors) << c.mode;
        // An assertion, because the loop below indexes the meter's labels by the table's count.
        ASSERT_EQ (meter->getLabels().size(), c.labels.size());
        for (size_t i = 0; i < c.labels.size(); ++i)
        {
            EXPECT_EQ (meter->getLabels()[i].text, c.labels[i].second);
            // Converted labels share the order of getLabels, and their values already carry the
            // exponent, as positionOf expects. The reference cancels out of q: the VU scale's -20
            // lands at 10^(-23 * 0.73 / 20) = 0.145 with either reference.
            EXPECT_NEAR (meter->positionOf (meter->getConvertedLabels()[i].value), q (c.labels[i].first, c.reference, c.exponent, c.top), 1e-5)
                << "mode " << c.mode << " label " << c.labels[i].second;
        }
    }

    // The VU scale's 0 sits where its reference level reads 3 dB below the top.
    auto meter = makeMeter (0);
    meter->setReferenceLevel (-21.0f);
    const auto& major = meter->getConvertedMajorTicks();
    // The last of the four major ticks is 0 VU, at 10^(-0.1095) = 0.777 of the sweep.
    EXPECT_NEAR (meter->positionOf (major[3]), std::pow (10.0, -3.0 * 0.73 / 20.0), 1e-5);
}

TEST (CVNVUMeter, ASineAt18dBBelowFullScaleReadsZeroOnTheVUScale)
{
    // The panel's default Ref Level, -18 dB, gives the scale a reference of -21 dB (RMS).
    auto meter = makeMeter (0);
    // A sine with a peak of -18 dB has an RMS 3.01 dB lower, practically the reference, so it must
    // read 0.
    meter->setReferenceLevel (-21.0f);
    double phase = 0.0;
    int due = 0;
    for (int frame = 0; frame < 120; ++frame)
    {
        // 800 samples are a sixtieth of a second at 48 kHz. The remainder carries over: the first
        // frame pushes one block and keeps 288, the second has 1088 and pushes two. The 120 frames
        // last 2 s, long past the 0.3 s the ballistics need to settle.
        for (due += 800; due >= 512; due -= 512)
            meter->onMeterData (stereo (sine (512, std::pow (10.0, -18.0 / 20.0), phase)));
        meter->animate (XQVSketchAbstract::frameStep);
    }
    const auto zero = meter->positionOf (meter->getConvertedMajorTicks()[3]);
    EXPECT_NEAR (meter->getNeedlePosition(), zero, 0.005f);
}

TEST (CVNVUMeter, TakesEverySampleQueuedSinceTheLastFrameWhateverTheFrameRate)
{
    // At 30 fps a frame spans 1600 samples, so three or four blocks arrive and four just fill the
    // queue of 2048. At 144 fps it spans about 333, and some frames find the queue empty.
    for (const double fps : { 30.0, 60.0, 144.0 })
    {
        auto meter = makeMeter (0);
        meter->setReferenceLevel (-21.0f);
        Reference reference (48000.0);
        double phase = 0.0;
        int64_t pushed = 0;
        uint32_t noise = 12345;
        for (int frame = 1; frame <= (int) (fps * 1.5); ++frame)
        {
            // The blocks that ended before this frame; a level that wanders.
            while ((double) (pushed + 512) / 48000.0 <= (double) frame / fps)
            {
                // The unsigned arithmetic wraps, and the fixed seed makes each run repeatable. The
                // upper 24 bits become a fraction below 1, giving amplitudes from 0.05 to just
                // under 0.35.
                noise = noise * 1664525u + 1013904223u;
                auto x = sine (512, 0.05 + 0.3 * (double) (noise >> 8) / 16777216.0, phase);
                reference.run (x);
                meter->onMeterData (stereo (x));
                pushed += 512;
            }
            // The step is the same at each frame rate, so the needle can agree with the reference
            // only if its movement follows the samples and not the step.
            meter->animate (XQVSketchAbstract::frameStep);
            ASSERT_EQ (meter->getQueued(), 0u) << fps << " fps frame " << frame;
        }
        EXPECT_NEAR (meter->getNeedlePosition(), positionFor (*meter, reference.state), 1e-4) << fps << " fps";
    }
}

TEST (CVNVUMeter, AFullQueueDropsItsOldestSamplesAndNoSamplesKeepTheNeedles)
{
    // With the reference left at -3 dB the scale's top is 0 dBFS, a converted 1.0, so the levels
    // used here move the needle without pinning it.
    auto meter = makeMeter (0);
    EXPECT_EQ (meter->getQueueCapacity(), 2048u) << "whole blocks for 1/30 s at 48 kHz";
    // A thirtieth of a second is 1470 samples here, rounded up to two blocks of 1024. At 96 kHz it
    // is 3200, rounded up to four.
    EXPECT_EQ (makeMeter (0, 44100.0, 1024)->getQueueCapacity(), 2048u);
    EXPECT_EQ (makeMeter (0, 96000.0, 1024)->getQueueCapacity(), 4096u);

    // Five blocks without a frame: the first goes.
    std::vector<float> blocks[5];
    Reference reference (48000.0);
    for (int b = 0; b < 5; ++b)
    {
        blocks[b] = std::vector<float> (512, 0.1f * (float) (b + 1));
        meter->onMeterData (stereo (blocks[b]));
        // The 2560 samples pushed exceed the 2048 held by exactly one block, so the reference
        // leaves out block 0 and starts from rest with block 1.
        if (b > 0)
            reference.run (blocks[b]);
    }
    EXPECT_EQ (meter->getQueued(), 2048u);
    meter->animate (XQVSketchAbstract::frameStep);
    EXPECT_NEAR (meter->getNeedlePosition(), positionFor (*meter, reference.state), 1e-5);

    // No samples: the states and the needle stay.
    const float held = meter->getNeedlePosition();
    // An empty queue is not silence: with zeros pushed the needle would fall, without samples it
    // must hold exactly.
    for (int f = 0; f < 30; ++f)
        meter->animate (XQVSketchAbstract::frameStep);
    EXPECT_EQ (meter->getNeedlePosition(), held);

    // A block with a sample that is no number is not taken.
    auto broken = std::vector<float> (512, 0.5f);
    // One bad sample must cost the whole block. A NaN that reached the recursive state would stay
    // there, since each new state is computed from the last.
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    meter->onMeterData (stereo (broken));
    broken[100] = std::numeric_limits<float>::infinity();
    meter->onMeterData (stereo (broken));
    EXPECT_EQ (meter->getQueued(), 0u);
}

TEST (CVNVUMeter, CombinesChannelsByTheLargestMagnitudeOrTheLargestReduction)
{
    // Mode 0: |-0.5| beats 0.1.
    auto level = makeMeter (0);
    level->onMeterData (audioBlock<float> ({ std::vector<float> (512, 0.1f), std::vector<float> (512, -0.5f) }));
    Reference a (48000.0);
    // The reference takes +0.5 for the channel at -0.5, as squaring removes the sign.
    a.run (std::vector<float> (512, 0.5f));
    level->animate (XQVSketchAbstract::frameStep);
    EXPECT_NEAR (level->getNeedlePosition(), positionFor (*level, a.state), 1e-5);

    // A gain mode: the smaller gain.
    auto gain = makeMeter (3);
    for (int f = 0; f < 120; ++f)
    {
        gain->onMeterData (audioBlock<float> ({ std::vector<float> (800, 0.9f), std::vector<float> (800, 0.3f) }));
        gain->animate (XQVSketchAbstract::frameStep);
    }
    // After 2 s the needle has settled at 0.3^0.85 = 0.359. Taking the larger gain would give
    // 0.914, and averaging the two 0.648.
    EXPECT_NEAR (gain->getNeedlePosition(), std::pow (0.3, 0.85), 1e-4);
}

TEST (CVNVUMeter, TheLimiterScaleFallsWithinAFrameAndRecoversOnItsRelease)
{
    for (const int mode : { 2, 3 })
    {
        auto meter = makeMeter (mode);
        const auto run = [&] (float gain, int frames)
        {
            // Two blocks of 400 make the 800 samples of a frame, so the frame counts passed to run
            // convert to time at 60 a second.
            for (int f = 0; f < frames; ++f)
            {
                meter->onMeterData (stereo (std::vector<float> (400, gain)));
                meter->onMeterData (stereo (std::vector<float> (400, gain)));
                meter->animate (XQVSketchAbstract::frameStep);
            }
        };
        run (1.0f, 120);
        EXPECT_NEAR (meter->getNeedlePosition(), 1.0f, 1e-4f) << "no reduction: the needle at the right";
        // A single frame tells the two ballistics apart. Mode 3 must already stand at 0.141,
        // whereas a one-pole like Reference, after 800 samples, would still be near 0.90.
        run (0.1f, 1);
        if (mode == 3)
            EXPECT_NEAR (meter->getNeedlePosition(), std::pow (0.1, 0.85), 1e-5) << "-20 dB at once";
        else
            EXPECT_GT (meter->getNeedlePosition(), 0.85f) << "mode 2 follows on its ballistics";
        if (mode == 3)
        {
            // 0.3 s of no reduction: the squares close 99 % of the distance.
            run (1.0f, 18);
            const double g = std::exp (-4.605171 / (48000.0 * 0.3));
            // The squares start at 0.1² = 0.01 and head for 1. The 18 frames are 14400 samples, so
            // 1 % of the 0.99 distance is left: the state is 0.9901 and the needle is at about
            // 0.996.
            const double state = 1.0 + (0.01 - 1.0) * std::pow (g, 14400.0);
            EXPECT_NEAR (meter->getNeedlePosition(), std::pow (std::sqrt (state), 0.85), 1e-4);
        }
        EXPECT_EQ (meter->getLampLevel(), 0.0f);
    }
}

TEST (CVNVUMeter, TheLampLightsAtFullScaleOrWhereItsScaleSays)
{
    const struct
    {
        int mode;
        float amplitude;
        bool lit;
        const char* why;
    } cases[] {
        { 0, 1.0f, true, "samples at 0 dBFS" },
        { 0, 0.9f, false, "the needle pinned, but no sample at full scale" },
        { 1, 0.12f, true, "a distortion of 12 %" },
        { 1, 0.09f, false, "below 10 %" },
        { 2, 1.0f, false, "gain scales have no lamp" },
        { 3, 0.01f, false, "gain scales have no lamp" },
    };
    for (const auto& c : cases)
    {
        auto meter = makeMeter (c.mode);
        if (c.mode == 0)
            meter->setReferenceLevel (-21.0f);
        // Three frames are too short for the needle itself: at 12 % a one-pole like Reference has
        // reached an RMS of only about 8.8 %, below the 10 % mark. The lamp must therefore respond
        // faster than the needle.
        for (int f = 0; f < 3; ++f)
        {
            meter->onMeterData (stereo (std::vector<float> (800, c.amplitude)));
            meter->animate (XQVSketchAbstract::frameStep);
        }
        if (c.lit)
            EXPECT_NEAR (meter->getLampLevel(), 0.99f, 1e-4f) << c.why << ": within three frames";
        else
            EXPECT_EQ (meter->getLampLevel(), 0.0f) << c.why;
        if (c.lit)
        {
            // And out again over 60 frames of silence.
            for (int f = 0; f < 60; ++f)
            {
                meter->onMeterData (stereo (std::vector<float> (800, 0.0f)));
                meter->animate (XQVSketchAbstract::frameStep);
            }
            // The fade leaves a hundredth of the 0.99 it started from.
            EXPECT_NEAR (meter->getLampLevel(), 0.0099f, 1e-4f);
        }
    }
}

TEST (CVNVUMeter, ResettingClearsTheBallisticsOnlyAfterData)
{
    auto meter = makeMeter (0);
    meter->onMeterData (stereo (std::vector<float> (512, 1.0f)));
    meter->animate (XQVSketchAbstract::frameStep);
    // This block stays queued when the reset comes, so the reset has to discard waiting samples as
    // well as the state the first block left.
    meter->onMeterData (stereo (std::vector<float> (512, 1.0f)));
    meter->resetMeters();
    EXPECT_EQ (meter->getQueued(), 0u);
    EXPECT_EQ (meter->getLampLevel(), 0.0f);
    // From a cleared state the same block gives what the first one gave.
    auto fresh = makeMeter (0);
    for (auto* m : { meter.get(), fresh.get() })
    {
        m->onMeterData (stereo (std::vector<float> (512, 0.2f)));
        m->animate (XQVSketchAbstract::frameStep);
    }
    // Exact equality is fair: both meters do the same arithmetic on the same block, so a
    // difference means something survived the reset.
    EXPECT_EQ (meter->getNeedlePosition(), fresh->getNeedlePosition());
}

TEST (CVNVUMeter, DrawsTheSameInBothThemesAndOnlyWhatMoved)
{
    for (const int mode : { 0, 1, 2, 3 })
        for (const float scale : { 1.0f, 2.0f })
        {
            std::vector<uint8_t> themes[2];
            for (const bool dark : { false, true })
            {
                auto meter = makeMeter (mode);
                if (mode == 0)
                    meter->setReferenceLevel (-21.0f);
                // Both styles ask for a near-black ink, yet the checks below expect white labels,
                // so the meter must not take its label colour from them.
                meter->setTextStyles (juce::XQVTextStyle (juce::XQVCustomEmbed, 12.0f, 0xff111111, 1, 0xff111111, 0, { { SkSetFourByteTag ('w', 'g', 'h', 't'), 100.0f } }),
                                      juce::XQVTextStyle (juce::XQVCustomEmbed, 9.0f, 0xff111111, 1, 0xff111111, 0, { { SkSetFourByteTag ('w', 'g', 'h', 't'), 400.0f } }));
                meter->setDarkMode (dark);
                LayerDriver driver (*meter, scale);
                double phase = 0.0;
                for (int f = 0; f < 90; ++f)
                {
                    // Each input suits its scale: a steady gain of 0.35 for the gain modes, 4 %
                    // for the distortion mode, and for the VU mode a sine peaking near -18 dB.
                    meter->onMeterData (stereo (mode >= 2 ? std::vector<float> (800, 0.35f) : mode == 1 ? std::vector<float> (800, 0.04f)
                                                                                                          : sine (800, 0.126, phase)));
                    driver.frame();
                }
                const auto p = driver.picture();
                themes[dark ? 1 : 0] = p.bytes;
                if (! dark)
                    savePicture (p, "vu-mode" + std::to_string (mode) + "-" + std::to_string ((int) scale) + "x", 0xff1b1d22);

                // The labels in white at 40 % at most, the needle opaque white.
                int strongest = 0, sx = 0, sy = 0;
                // The search stops at 20 units because the needle's circle tops out at 65.989 -
                // 39.886 = 26.1, so the labels are measured without the needle.
                for (int y = 0; y < (int) (20 * scale); ++y)
                    for (int x = 0; x < p.width; ++x)
                        if (p.alpha (x, y) > strongest)
                        {
                            strongest = p.alpha (x, y);
                            sx = x;
                            sy = y;
                        }
                EXPECT_GT (strongest, 60) << "mode " << mode << ": the labels are there";
                // 40 % of 255 is 102, with 2 more for rounding.
                EXPECT_LE (strongest, 104) << "mode " << mode;
                // Colours are premultiplied by alpha, so a translucent white pixel has red and
                // blue equal to its alpha.
                EXPECT_NEAR (p.red (sx, sy), strongest, 2) << "white";
                EXPECT_NEAR (p.blue (sx, sy), strongest, 2);
                const auto theta = CVNVUMeter::angleOf (meter->getNeedlePosition());
                const auto tipX = (meter->pivotX - 0.8f * meter->radius * std::cos (theta)) * scale;
                const auto tipY = (meter->pivotY - 0.8f * meter->radius * std::sin (theta)) * scale;
                int needle = 0;
                // The point at 0.8 of the radius is truncated to a whole pixel, so its neighbours
                // are searched too, in case the needle's core lies beside it.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        needle = std::max (needle, (int) p.alpha ((int) tipX + dx, (int) tipY + dy));
                EXPECT_GT (needle, 150) << "mode " << mode << ": the needle at " << meter->getNeedlePosition();

                // A steady signal: the needles settle and nothing is drawn again.
                for (int f = 0; f < 120; ++f)
                {
                    // A constant replaces the sine in mode 0, as a sine's squares keep rippling.
                    // There 0.35 lies above the scale's top of about 0.126, so the needle ends up
                    // pinned, and the lamp stays dark below full scale.
                    meter->onMeterData (stereo (std::vector<float> (800, mode == 1 ? 0.04f : 0.35f)));
                    driver.frame();
                }
                const int settled = driver.totalRedraws();
                for (int f = 0; f < 60; ++f)
                {
                    meter->onMeterData (stereo (std::vector<float> (800, mode == 1 ? 0.04f : 0.35f)));
                    driver.frame();
                }
                EXPECT_EQ (driver.totalRedraws(), settled) << "mode " << mode;
                // This shows the counter still responds, so the equality above means that nothing
                // was drawn and not that counting had stopped.
                meter->setTitle ("test");
                driver.frame();
                EXPECT_GT (driver.totalRedraws(), settled) << "a new caption is drawn";
            }
            // Compared once both passes of the theme loop have filled their pictures, byte for
            // byte.
            EXPECT_EQ (themes[0], themes[1]) << "mode " << mode << " at " << scale << "x: the sidebar keeps its colours";
        }
}
