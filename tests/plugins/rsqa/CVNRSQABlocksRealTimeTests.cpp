/*
 * Runs two ladder filters, two tilt equalisers and a biquad cascade for 200 blocks while a probe
 * counts heap use and blocking calls. Construction, compensation set-up and the section lists come
 * before the loop, so only control changes and processing are measured. Counts are summed over the
 * blocks and compared with zero at the end.
 */
#include "dsp/library/CVNBiquadM.h"
#include "plugins/rsqa/CVNLadderFilterNoSVF.h"
#include "plugins/rsqa/CVNTiltEQ.h"
#include "support/RealTimeProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// What the audio thread does with the RSQA foundations (controls moving every block, the
// compensation kernels redesigned, tilt responses designed, filter descriptions loaded)
// allocates nothing and takes no lock.
TEST (CVNRSQABlocks, AudioThreadWorkAllocatesNothingAndNeverBlocks)
{
    const unsigned block = 256;
    const double rate = 48000;
    CVNLadderFilterNoSVF highPass (block, rate, 2, true, nullptr), lowPass (block, rate, 2, false, nullptr);
    for (auto* f : { &highPass, &lowPass })
        f->buildCompensation (false, 2 * rate);
    CVNTiltEQ<float> sidechainTilt (block, 2, rate);
    CVNTiltEQ<double> clipTilt (block, 2, rate);
    clipTilt.getEqualiser().setFadeTime (20);
    CVNBiquadM<double> voicing (2, 8, block, rate, true);
    voicing.setRampTime (10);
    const std::vector<CVNBiquadSpec> voicingA { { 80, -2, 0.5, 1, CVNBiquadLowShelf, false }, { 3000, 2, 0.8, 1, CVNBiquadPeaking, false },
                                                { 16000, 0, 0.7, 4, CVNBiquadButterworthLowPass, false } };
    const std::vector<CVNBiquadSpec> voicingB { { 120, 0, 0.7, 2, CVNBiquadButterworthHighPass, false }, { 1000, 0, 1, 1, CVNBiquadNone, false } };

    const auto x = corvane::test::noiseDouble (block, 1);
    CVNAudioBuffer<double> buffer (2, block);
    corvane::test::RealTimeCounts counts;
    for (int b = 0; b < 200; ++b)
    {
        for (uint32_t c = 0; c < 2; ++c)
            std::copy (x.begin(), x.end(), buffer.getChannel (c));
        // Created after the input is copied and renewed for each block, so the test's own
        // preparation stays outside the count.
        const corvane::test::RealTimeProbe probe;
        // Controls move at blocks 0, 7, 14 and so on up to 196; the blocks between them run any
        // crossfades and ramps still under way.
        if (b % 7 == 0)
        {
            highPass.setCutoff (40 + b);
            lowPass.setCutoff (12000 - 20 * b);
            lowPass.setResonance ((b % 3) * 8.0 - 8.0);
            highPass.setSlope (b % 2 == 0 ? -0.6 : 0.4);
            sidechainTilt.setWeightedTilt ((b % 5) * 2.0 - 4.0, 20, 20000);
            clipTilt.setTilt ((b % 4) * 3.0, 400, 4000);
            voicing.setSections (b % 2 == 0 ? voicingA : voicingB);
        }
        // 150 is no multiple of 7, so unity is set on its own and holds as the target until block
        // 154 loads the first voicing again.
        if (b == 150)
            voicing.setUnity();
        highPass.process (buffer, block);
        lowPass.process (buffer, block);
        sidechainTilt.process (buffer, block);
        clipTilt.process (buffer, block);
        voicing.process (buffer, block);
        // Read while the probe is still alive, and before the assertions, which may allocate
        // themselves.
        counts += probe.counts();
    }
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_EQ (counts.blocking(), 0) << counts;
}
