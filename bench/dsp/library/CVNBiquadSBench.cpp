/*
 * Times a stereo biquad filter on 256-frame blocks of seeded noise, with its target held still or
 * kept moving. One shared routine builds the filter, sets a 1000 Hz target and runs one block
 * before timing starts. The timed loop then filters the same buffer in place, so each block's
 * output is the next one's input.
 */
#include "dsp/library/CVNBiquadS.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    // Stereo, blocks of 256 at 48 kHz, Butterworth low-pass of order 1.5 (two banks) or the
    // second-order low-pass (one bank): still (block-wise), and gliding (redesigned every
    // sample) between two frequencies.
    void runSmoothed (benchmark::State& state, bool gliding, int type = CVNBiquadButterworthLowPass)
    {
        constexpr unsigned block = 256;
        CVNBiquadS filter ({ 2, block, 48000.0, nullptr });
        filter.designInterval = unsigned (state.range (0));
        CVNAudioBuffer<double> buffer (2, block);
        std::mt19937 rng (4);
        std::uniform_real_distribution<double> d (-0.1, 0.1);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
                buffer.getChannel (c)[i] = d (rng);

        filter.setFilter (1000.0, 0.0, 0.7, 1.5, type);
        filter.process (buffer, block);
        bool high = false;
        for (auto _ : state)
        {
            // The target flips only once the filter has left its per-sample state, so a running
            // glide is not restarted. The first flip goes to 8000 Hz, a real move from the 1000 Hz
            // set above.
            if (gliding && ! filter.isPerSample())
            {
                high = ! high;
                filter.setFilter (high ? 8000.0 : 1000.0, 0.0, 0.7, 1.5, type);
            }
            filter.process (buffer, block);
            benchmark::DoNotOptimize (buffer.getChannel (0));
        }
        // Inverted rate, time over frames: 1000 iterations in 1 ms give 1 ms / 256000, about 3.9
        // ns.
        state.counters["ns/sample"] = benchmark::Counter (double (state.iterations()) * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void still (benchmark::State& state) { runSmoothed (state, false); }
    void gliding (benchmark::State& state) { runSmoothed (state, true); }
    void glidingSecondOrder (benchmark::State& state) { runSmoothed (state, true, CVNBiquadLowPass); }
}

BENCHMARK (still)->Name ("SmoothedBiquad/stereo/still")->Arg (0);
BENCHMARK (gliding)->Name ("SmoothedBiquad/stereo/gliding")->Arg (0)->Arg (4)->Arg (16);
BENCHMARK (glidingSecondOrder)->Name ("SmoothedBiquad/stereo/glidingSecondOrder")->Arg (0);
