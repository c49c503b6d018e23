/*
 * Feeds the delay line impulses, constant signals and sines, and checks where and how strongly
 * they come back. A rig owns one line and works in frames of at most the frame length: write gates
 * the input, the caller may then add feedback to the gated samples, and process turns the sum into
 * output in place. Delay times, kills and storage switches are set between frames. The last two
 * tests run two pairs of rigs on the same signals and demand bit-identical results.
 */
#include "plugins/tk27/CVN0352DelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct LineRig
{
    // The two numbers in braces scale with the rate: 150 and 384000 at 48000, 300 and 768000 at
    // 96000. Every frame length used in these tests is at or below the first of them.
    LineRig (float rate, int frame, int factor = 1)
        : frameLength (frame),
          line ({ std::floor (rate / 1000.0f * 3.125f), std::ceil (rate / 1000.0f * 8000.0f) }, frame, 512, rate, factor,
                std::make_shared<CVNResetter>(), 0),
          gated (static_cast<size_t> (frame))
    {
    }

    // Runs the line over input (as the engine does: write the gated input, add extra as
    // feedback, process), returns the output.
    std::vector<double> run (const std::vector<double>& input, const std::vector<double>* extra = nullptr,
                             const std::function<void (size_t)>& perFrame = {}, int chunk = 0)
    {
        // A chunk of 0 means full frames. Any other chunk must not exceed the frame length,
        // because gated and work hold only that many samples.
        const auto step = static_cast<size_t> (chunk > 0 ? chunk : frameLength);
        std::vector<double> out (input.size(), 0.0);
        std::vector<double> work (static_cast<size_t> (frameLength));
        for (size_t start = 0; start < input.size(); start += step)
        {
            // Called before the frame's write, so the callback sees the state the previous frame
            // left, and what it changes is in place before this frame is handled.
            if (perFrame)
                perFrame (start);
            // The last frame takes what is left: 4000 samples in frames of 288 end with one of
            // 256.
            const auto n = static_cast<unsigned> (std::min<size_t> (step, input.size() - start));
            line.write (input.data() + start, gated.data(), n);
            // The extra signal joins only after write has seen the frame, so write receives input
            // alone while process receives input plus feedback. The storage switch test depends on
            // this difference.
            for (unsigned i = 0; i < n; ++i)
                work[i] = gated[i] + (extra != nullptr ? (*extra)[start + i] : 0.0);
            line.process (work.data(), nullptr, n);
            std::copy (work.begin(), work.begin() + n, out.begin() + static_cast<long> (start));
        }
        return out;
    }

    int frameLength;
    CVN0352DelayLine line;
    std::vector<double> gated;
};

// With a single 1.0 in silence, the output is the line's own response, and an echo's position and
// gain can be read off directly. The position must be below the length.
std::vector<double> impulseAt (size_t length, size_t at)
{
    std::vector<double> v (length, 0.0);
    v[at] = 1.0;
    return v;
}
}

TEST (CVN0352DelayLine, ImpulseEchoesAtTheDelayLessTheFrame)
{
    // The second case echoes only 22 samples after its impulse, within the same frame of 128. The
    // positions 7, 300 and 55 put the impulse inside a frame rather than on its first sample.
    struct Case { float rate; int frame; float delay; size_t at; };
    const Case cases[] = { { 48000.0f, 136, 1000.0f, 7 }, { 44100.0f, 128, 150.0f, 0 }, { 48000.0f, 136, 24000.0f, 300 },
                           { 44100.0f, 128, 1000.4f, 55 } };
    for (const auto& c : cases)
    {
        LineRig rig (c.rate, c.frame);
        rig.line.setDelayTime (c.delay);
        const auto out = rig.run (impulseAt (30000, c.at));
        // The echo comes a frame length earlier than the set delay: 7 + 1000 - 136 = 871 in the
        // first case. A delay of 1000.4 rounds to 1000, so the last case expects 55 + 1000 - 128 =
        // 927.
        const auto expected = c.at + static_cast<size_t> (std::round (c.delay)) - static_cast<size_t> (c.frame);
        // Checking every sample also catches a second echo, leaked direct signal or an echo spread
        // over neighbouring samples.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], i == expected ? 1.0 : 0.0, 1e-12) << "rate " << c.rate << " delay " << c.delay << " at " << i;
    }
}

TEST (CVN0352DelayLine, KeepsTheFractionAtHighRates)
{
    LineRig rig (96000.0f, 288);
    rig.line.setDelayTime (2000.5f);
    const auto out = rig.run (impulseAt (4000, 0));
    const size_t base = 2000 - 288;
    // 2000.5 - 288 = 1712.5 lies halfway between samples 1712 and 1713, so both must get the same
    // weight.
    EXPECT_NEAR (out[base], out[base + 1], 1e-9);
    // Linear interpolation would give just 0.5 each. With more than that in both, samples further
    // out must be negative for the total to come to 1, as checked below.
    EXPECT_GT (out[base], 0.5);
    double sum = 0.0;
    for (double v : out)
        sum += v;
    EXPECT_NEAR (sum, 1.0, 1e-9);
}

TEST (CVN0352DelayLine, TimeChangeWithoutGlideCrossfadesAtEqualPower)
{
    const float rate = 48000.0f;
    LineRig rig (rate, 136);
    rig.line.setDelayTime (2000.0f);
    // On a constant input both the old and the new read position return 1.0 once 3000 samples are
    // stored, so the output shows the sum of the two fade gains and nothing else.
    const std::vector<double> dc (60000, 1.0);
    size_t changeAt = 0;
    const auto out = rig.run (dc, nullptr, [&] (size_t start)
    {
        // A changeAt of 0 means the change is still to come. It is made at 10064, the first
        // multiple of 136 from 10000 on.
        if (start >= 10000 && changeAt == 0)
        {
            changeAt = start;
            rig.line.setDelayTime (3000.0f);
        }
    });
    // Equal power over two equal signals peaks at sqrt 2 halfway and ends at 1 after 250 ms.
    double peak = 0.0;
    // 250 ms at 48 samples per millisecond are 12000 samples.
    for (size_t i = changeAt; i < changeAt + 12000; ++i)
        peak = std::max (peak, out[i]);
    EXPECT_NEAR (peak, std::sqrt (2.0), 1e-3);
    // Halfway through, each gain is the square root of 0.5, about 0.7071, and the two add up to
    // 1.4142.
    EXPECT_NEAR (out[changeAt + 6000], std::sqrt (2.0), 2e-3);
    // Two frames of 136 samples are allowed on top of the nominal fade before the output has to be
    // back at 1.
    for (size_t i = changeAt + 12000 + 2 * 136; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 1.0, 1e-9) << i;
}

TEST (CVN0352DelayLine, FirstTimeJumpsAndGlideZeroJumps)
{
    LineRig rig (48000.0f, 136);
    // Glide is switched on, so the second change below jumps because the glide time is 0, not
    // because gliding is off.
    rig.line.glideEnable.jumpTo (1.0);
    rig.line.glideTimeMs = 0.0f;
    rig.line.setDelayTime (4000.0f);
    rig.run (std::vector<double> (136, 0.0));
    EXPECT_FALSE (rig.line.delayTimeRamp.isRamping());
    // The ramp holds the set delay less latencyOffset, so its value is not the number passed to
    // setDelayTime.
    EXPECT_DOUBLE_EQ (rig.line.delayTimeRamp.getCurrent(), 4000.0 - rig.line.latencyOffset);
    rig.line.setDelayTime (9000.0f);
    rig.run (std::vector<double> (136, 0.0));
    EXPECT_FALSE (rig.line.delayTimeRamp.isRamping());
    EXPECT_DOUBLE_EQ (rig.line.delayTimeRamp.getCurrent(), 9000.0 - rig.line.latencyOffset);
}

TEST (CVN0352DelayLine, GlideDurations)
{
    // A relative glide lasts |to - from| / range × glideMs, held between 50 ms and glideMs. The
    // third case gives 10000 / 20000 × 400 = 200 ms. The fourth would give 520 ms and stops at
    // 400; the last would give 4 ms and is raised to 50.
    struct Case { bool relative; float glideMs; float from, to, range; double expectedMs; };
    const Case cases[] = {
        { false, 200.0f, 4000.0f, 9000.0f, 20000.0f, 200.0 },     // absolute: the glide time
        { false, 10.0f, 4000.0f, 9000.0f, 20000.0f, 50.0 },       // never under 50 ms
        { true, 400.0f, 4000.0f, 14000.0f, 20000.0f, 200.0 },     // half the range: half the time
        { true, 400.0f, 4000.0f, 30000.0f, 20000.0f, 400.0 },     // beyond the range: no longer than the glide time
        { true, 400.0f, 4000.0f, 4200.0f, 20000.0f, 50.0 },
    };
    for (const auto& c : cases)
    {
        LineRig rig (48000.0f, 136);
        rig.line.glideEnable.jumpTo (1.0);
        rig.line.relativeGlide = c.relative;
        rig.line.glideTimeMs = c.glideMs;
        rig.line.delayRange = c.range;
        rig.line.setDelayTime (c.from);
        // The first time set on a new line jumps, so a frame has to run at the starting time
        // before the next change can glide.
        rig.run (std::vector<double> (136, 0.0));
        rig.line.setDelayTime (c.to);
        rig.run (std::vector<double> (136, 0.0));
        // The ramp length counts samples, 48 to the millisecond at this rate.
        const double ms = static_cast<double> (rig.line.delayTimeRamp.getRampLength()) / 48.0;
        EXPECT_NEAR (ms, c.expectedMs, 0.05) << c.relative << " " << c.to;
    }
}

TEST (CVN0352DelayLine, KillFadesOutEmptiesAndReopens)
{
    LineRig rig (48000.0f, 136);
    rig.line.setDelayTime (10000.0f);
    bool reported = false;
    size_t killAt = 0;
    // The impulse at 0 would echo at 10000 - 136 = 9864. The kill comes at 1360, the tenth frame
    // boundary, while it is still waiting in storage.
    auto input = impulseAt (30000, 0);
    input[20000] = 1.0;
    const auto out = rig.run (input, nullptr, [&] (size_t start)
    {
        // Collected over all frames, since the test asks only that the report was up at some frame
        // start.
        reported = reported || rig.line.shadowReported;
        if (start >= 1360 && killAt == 0)
        {
            killAt = start;
            rig.line.killFlag = true;
            rig.line.killGain.setTarget (0.0);
        }
        // The gain reopens only once the line has cleared killFlag itself. Starting from about
        // 9000 leaves it some 11000 samples to be back at 1 before the second impulse.
        if (start >= 9000 && rig.line.killGain.getTarget() == 0.0 && ! rig.line.killFlag)
            rig.line.killGain.setTarget (1.0);
    });
    EXPECT_TRUE (reported);
    EXPECT_FALSE (rig.line.killFlag);
    // The first impulse was stored before the kill and is gone; the one after it echoes.
    EXPECT_EQ (out[10000 - 136], 0.0);
    EXPECT_NEAR (out[20000 + 10000 - 136], 1.0, 1e-12);
}

TEST (CVN0352DelayLine, StorageSwitchDropsTheRecirculatedPart)
{
    LineRig rig (48000.0f, 136);
    rig.line.setDelayTime (10000.0f);
    const auto input = impulseAt (12000, 0);
    // This impulse is added between write and process, so it stands for recirculated signal, while
    // the one at 0 goes through write as input.
    const auto feedback = impulseAt (12000, 100);
    bool requested = false;
    bool reported = false;
    const auto out = rig.run (input, &feedback, [&] (size_t start)
    {
        reported = reported || rig.line.shadowReported;
        // The request falls on 1088, when both impulses are stored and neither has echoed. After
        // the switch only the one that came in through write may return.
        if (start >= 1000 && ! requested)
        {
            requested = true;
            rig.line.requestStorageSwitch();
        }
    });
    EXPECT_TRUE (reported);
    EXPECT_EQ (rig.line.activeStorage, 1u);
    EXPECT_NEAR (out[10000 - 136], 1.0, 1e-12);
    EXPECT_NEAR (out[10100 - 136], 0.0, 1e-12);
}

TEST (CVN0352DelayLine, SwitchingBackKeepsTheHistoryInPlace)
{
    // Frames shorter than the frame length, and two switches: the second reads the copy.
    LineRig rig (48000.0f, 136);
    rig.line.setDelayTime (10000.0f);
    std::vector<double> input (12000, 0.0);
    input[0] = 1.0;
    input[50] = 0.5;
    int switches = 0;
    const auto out = rig.run (input, nullptr, [&] (size_t start)
    {
        // In frames of 100 the requests fall on exactly 1000 and 5000. Both precede the first echo
        // at 9864, so the impulses must survive two changes of storage.
        if ((start >= 1000 && switches == 0) || (start >= 5000 && switches == 1))
        {
            ++switches;
            rig.line.requestStorageSwitch();
        }
    }, 100);
    EXPECT_EQ (rig.line.activeStorage, 0u);
    // The echoes still come 136 samples early although each call holds 100: the frame length given
    // at construction counts, not the size of the call.
    for (size_t i = 9000; i < out.size(); ++i)
        ASSERT_NEAR (out[i], i == 10000 - 136 ? 1.0 : (i == 10050 - 136 ? 0.5 : 0.0), 1e-12) << i;
}

TEST (CVN0352DelayLine, PairedLinesMatchSingleCallsBitForBit)
{
    // Two lines run one after the other and the same two run through the paired calls, with
    // and without the oversampled kernel's pre-filter: a glide, a time change without glide,
    // storage switches, a kill, short frames.
    for (int factor : { 1, 2 })
    {
        const float rate = factor == 2 ? 96000.0f : 48000.0f;
        const int frame = factor == 2 ? 300 : 150;
        LineRig single[2] { { rate, frame, factor }, { rate, frame, factor } };
        LineRig paired[2] { { rate, frame, factor }, { rate, frame, factor } };
        for (auto* rigs : { single, paired })
        {
            rigs[0].line.setDelayTime (1500.0f);
            rigs[1].line.setDelayTime (2400.25f);
            rigs[1].line.glideTimeMs = 40.0f;
        }

        std::vector<double> work[2][2], gated[2][2], out[2][2];
        for (auto& set : { &work, &gated })
            for (auto& rigWork : *set)
                for (auto& w : rigWork)
                    w.assign (size_t (frame), 0.0);
        // The phase runs on across frames, so the sines stay continuous whatever the frame sizes
        // are.
        double phase = 0.0;
        for (int f = 0; f < 400; ++f)
        {
            // Sizes vary between 1 and the frame length: with a frame of 150 they start 1, 98, 45.
            const auto n = unsigned (1 + (f * 97) % frame);
            std::vector<double> input[2] { std::vector<double> (n), std::vector<double> (n) };
            for (unsigned i = 0; i < n; ++i, phase += 0.01)
            {
                input[0][i] = std::sin (phase) * ((f / 30) % 2 == 0 ? 1.0 : 0.0);
                input[1][i] = 0.7 * std::cos (1.3 * phase);
            }
            // Both sets get the same change before the same frame; a change made on one side only
            // would break the comparison.
            for (auto* rigs : { single, paired })
            {
                if (f == 60)
                    rigs[1].line.setDelayTime (900.0f);
                if (f == 90)
                    rigs[0].line.setDelayTime (3000.0f);
                if (f == 120 || f == 200)
                    rigs[0].line.requestStorageSwitch();
                if (f == 150)
                    rigs[1].line.requestStorageSwitch();
                if (f == 250)
                    rigs[0].line.killFlag = true;
            }

            // The single calls go first because the gated samples of the paired run are compared
            // with theirs within the same pass.
            for (int r = 0; r < 2; ++r)
            {
                LineRig* rigs = r == 0 ? single : paired;
                if (r == 0)
                    for (int l = 0; l < 2; ++l)
                        rigs[l].line.write (input[l].data(), gated[r][l].data(), n);
                else
                    CVN0352DelayLine::writePair (rigs[0].line, input[0].data(), gated[r][0].data(), rigs[1].line, input[1].data(),
                                                 gated[r][1].data(), n);
                // The feedback is half the last output sample of the previous frame, held for the
                // whole frame, and 0 before any output exists. A difference between the two runs
                // would therefore feed back into later frames.
                for (int l = 0; l < 2; ++l)
                    for (unsigned i = 0; i < n; ++i)
                        work[r][l][i] = gated[r][l][i] + 0.5 * (out[r][l].empty() ? 0.0 : out[r][l].back());
                if (r == 0)
                    for (int l = 0; l < 2; ++l)
                        rigs[l].line.process (work[r][l].data(), nullptr, n);
                else
                    CVN0352DelayLine::processPair (rigs[0].line, work[r][0].data(), nullptr, rigs[1].line, work[r][1].data(), nullptr, n);
                for (int l = 0; l < 2; ++l)
                {
                    out[r][l].insert (out[r][l].end(), work[r][l].begin(), work[r][l].begin() + n);
                    ASSERT_TRUE (std::equal (gated[0][l].begin(), gated[0][l].begin() + n, gated[r][l].begin())) << f;
                }
            }
        }
        for (int l = 0; l < 2; ++l)
        {
            ASSERT_EQ (out[0][l], out[1][l]) << "factor " << factor << " line " << l;
            // Two silent outputs would be equal as well, so the signal must carry real energy.
            double energy = 0.0;
            for (double v : out[0][l])
                energy += v * v;
            EXPECT_GT (energy, 1.0);
        }
        EXPECT_EQ (single[0].line.activeStorage, paired[0].line.activeStorage);
    }
}

TEST (CVN0352DelayLine, SinglePrecisionInputMatchesItsWidenedCopyBitForBit)
{
    // The engine gates its input FIFO's floats directly: against the same floats widened to
    // double first, with and without the oversampled kernel's pre-filter (staged and direct
    // storage writes), the gate moving (Infinite Hold) and resting, frames of 1 sample up.
    for (int factor : { 1, 2 })
    {
        const float rate = factor == 2 ? 96000.0f : 48000.0f;
        const int frame = factor == 2 ? 300 : 150;
        LineRig fromFloat[2] { { rate, frame, factor }, { rate, frame, factor } };
        LineRig fromDouble[2] { { rate, frame, factor }, { rate, frame, factor } };
        for (auto* rigs : { fromFloat, fromDouble })
        {
            rigs[0].line.setDelayTime (700.0f);
            rigs[1].line.setDelayTime (1130.5f);
        }
        std::vector<double> gated[2][2], work[2][2];
        for (auto& r : gated)
            for (auto& g : r)
                g.assign (size_t (frame), 0.0);
        for (auto& r : work)
            for (auto& w : r)
                w.assign (size_t (frame), 0.0);
        double phase = 0.0, energy = 0.0;
        for (int f = 0; f < 300; ++f)
        {
            // Every fifth frame has a single sample; the others vary from 1 up to the frame
            // length.
            const auto n = unsigned (f % 5 == 0 ? 1 : 1 + (f * 61) % frame);
            std::vector<float> narrow[2] { std::vector<float> (n), std::vector<float> (n) };
            std::vector<double> wide[2] { std::vector<double> (n), std::vector<double> (n) };
            for (unsigned i = 0; i < n; ++i, phase += 0.013)
                for (int l = 0; l < 2; ++l)
                {
                    narrow[l][i] = static_cast<float> ((l == 0 ? 0.8 : 0.3) * std::sin (phase * (1.0 + l)));
                    // Each float has an exact double, so widening loses nothing and the results
                    // can be compared for equality.
                    wide[l][i] = static_cast<double> (narrow[l][i]);
                }
            // The gate starts closing at frame 80 and opening at frame 160. Both are one-sample
            // frames, so its movement begins on the shortest frame there is.
            for (auto* rigs : { fromFloat, fromDouble })
                if (f == 80 || f == 160)
                    for (int l = 0; l < 2; ++l)
                        rigs[l].line.hold.setTarget (f == 80 ? 0.0 : 1.0);
            CVN0352DelayLine::writePair (fromFloat[0].line, narrow[0].data(), gated[0][0].data(), fromFloat[1].line, narrow[1].data(),
                                         gated[0][1].data(), n);
            CVN0352DelayLine::writePair (fromDouble[0].line, wide[0].data(), gated[1][0].data(), fromDouble[1].line, wide[1].data(),
                                         gated[1][1].data(), n);
            for (int r = 0; r < 2; ++r)
            {
                // Before it is overwritten, work still holds earlier output at the same index,
                // which serves as feedback. Past the end of a shorter frame the value is older
                // still, but equally so in both sets.
                for (int l = 0; l < 2; ++l)
                    for (unsigned i = 0; i < n; ++i)
                        work[r][l][i] = gated[r][l][i] + 0.4 * work[r][l][i];
                LineRig* rigs = r == 0 ? fromFloat : fromDouble;
                CVN0352DelayLine::processPair (rigs[0].line, work[r][0].data(), nullptr, rigs[1].line, work[r][1].data(), nullptr, n);
            }
            for (int l = 0; l < 2; ++l)
            {
                ASSERT_TRUE (std::equal (gated[0][l].begin(), gated[0][l].begin() + n, gated[1][l].begin())) << "frame " << f;
                // The output is compared as well as the gated signal, so what was stored from
                // floats must also read back identically.
                ASSERT_TRUE (std::equal (work[0][l].begin(), work[0][l].begin() + n, work[1][l].begin())) << "frame " << f;
                for (unsigned i = 0; i < n; ++i)
                    energy += work[0][l][i] * work[0][l][i];
            }
        }
        EXPECT_GT (energy, 1.0) << "factor " << factor;
    }
}
