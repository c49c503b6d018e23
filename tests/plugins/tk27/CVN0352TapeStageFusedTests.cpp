#include "plugins/tk27/CVN0352TapeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// The stage's fused waveshaper, limiter and output loops against the same stage run pass by
// pass: bit for bit, at frame lengths from 1 up, with drive and lo-fi moving (ramps that start
// and stop inside frames) between their ends, and levels that reach the limiter.
namespace
{
    struct Change
    {
        int frame;
        int key;
        float value;
    };

    void expectTwinsAgree (bool hq, unsigned block, const std::vector<Change>& changes, int frames, unsigned seed)
    {
        CVN0352TapeStage fused (block, 48000.0, 2, nullptr, hq);
        CVN0352TapeStage general (block, 48000.0, 2, nullptr, hq);
        general.generalPath = true;
        // The twins' equalisers hand their designs over at the same block only when they
        // wait for their workers, as they do offline.
        fused.equaliser.setNonRealtime (true);
        general.equaliser.setNonRealtime (true);

        std::mt19937 random (seed);
        std::uniform_int_distribution<unsigned> length (1, block);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        CVNAudioBuffer<double> a (2, block), b (2, block);
        double phase = 0.0;
        size_t next = 0;
        for (int frame = 0; frame < frames; ++frame)
        {
            for (; next < changes.size() && changes[next].frame == frame; ++next)
            {
                fused.setParameter (changes[next].key, changes[next].value);
                general.setParameter (changes[next].key, changes[next].value);
            }
            // Mostly random lengths, with runs of 1 and of odd lengths (never above the block:
            // an even draw steps down to the odd length below it).
            const unsigned n = frame % 17 == 3 ? 1u : frame % 13 == 5 ? ((length (random) - 1u) | 1u) : length (random);
            // Loud stretches (up to 3) push the limiter, quiet ones let it recover.
            const double amplitude = (frame / 40) % 3 == 1 ? 3.0 : 0.4;
            for (unsigned i = 0; i < n; ++i)
            {
                phase += 0.031;
                const double x = amplitude * (0.8 * std::sin (phase) + 0.2 * noise (random));
                a.getChannel (0)[i] = b.getChannel (0)[i] = x;
                a.getChannel (1)[i] = b.getChannel (1)[i] = -0.7 * x;
            }
            ASSERT_LE (n, block);
            fused.process (a, n);
            general.process (b, n);
            fused.consumeControls();
            general.consumeControls();
            for (unsigned c = 0; c < 2; ++c)
                ASSERT_EQ (std::memcmp (a.getChannel (c), b.getChannel (c), n * sizeof (double)), 0)
                    << "hq " << hq << " frame " << frame << " channel " << c << " length " << n;
        }
    }
}

TEST (CVN0352TapeStageFused, SameOutputAsPassByPassAtDefaults)
{
    for (bool hq : { false, true })
        expectTwinsAgree (hq, 512, {}, 150, 1);
}

TEST (CVN0352TapeStageFused, SameOutputAsPassByPassWhileDriveAndLofiMove)
{
    // Drive through 0, below 1, 1 and the maximum; lo-fi at 0, inside and at 1; some changes
    // land while an earlier ramp still runs.
    const std::vector<Change> changes { { 0, 0, 2.0f },   { 0, 1, 1.0f },  { 30, 0, 0.0f },  { 45, 1, 0.0f },
                                        { 60, 0, 0.45f }, { 62, 1, 0.3f }, { 90, 0, 1.0f },  { 120, 1, 0.7f },
                                        { 125, 0, 1.6f }, { 170, 0, 2.0f }, { 175, 1, 1.0f }, { 220, 0, 0.0f } };
    for (bool hq : { false, true })
        expectTwinsAgree (hq, 300, changes, 260, hq ? 7 : 3);
}
