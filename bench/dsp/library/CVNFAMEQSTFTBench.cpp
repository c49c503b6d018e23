#include "dsp/library/CVNFAMEQSTFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // Stereo, a 4096-tap kernel (the equaliser's engine at fftSize 4096), blocks of the
    // given size; ns/sample is per channel-sample pair (one stereo frame).
    void runEngine (benchmark::State& state)
    {
        const auto block = uint32_t (state.range (0));
        constexpr uint32_t taps = 4096;
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        std::vector<float> h (taps);
        for (uint32_t i = 0; i < taps; ++i)
            h[i] = d (rng) * std::exp (-4.0f * float (i) / taps);

        CVNFAMEQSTFT<float> engine (2, taps);
        engine.install (h.data());
        CVNAudioBuffer<float> input (2, block), buffer (2, block);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
                input.getChannel (c)[i] = d (rng) * 0.1f;

        // The same noise every block (filtered in place again and again, it would grow
        // without bound and end as infinities).
        for (auto _ : state)
        {
            buffer.copyFrom (input, block);
            engine.process (buffer, buffer, block);
            benchmark::DoNotOptimize (buffer.getChannel (0));
        }
        state.counters["ns/sample"] = benchmark::Counter (double (state.iterations()) * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// 32: a small host block; 144: a block off the hops, as the tape stage's frames are.
BENCHMARK (runEngine)->Name ("FAMEQEngine/stereo4096")->Arg (1)->Arg (32)->Arg (128)->Arg (144)->Arg (512)->Arg (1000);
