#include "dsp/library/CVNFAMEQ.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // The whole equaliser, stereo, fftSize 4096 at 48 kHz with a still response, in blocks
    // of the given size; and the same while a response change crosses over. ns/sample is
    // per stereo frame.
    void runEqualiser (benchmark::State& state, bool crossing)
    {
        const auto block = unsigned (state.range (0));
        CVNFAMEQ<float, double> eq;
        eq.setup (block, 48000.0, 2, 4096, false, 1.0);
        std::vector<double> f (eq.getNumBins()), db (eq.getNumBins());
        eq.getBinFrequencies (f.data());
        for (size_t j = 0; j < f.size(); ++j)
            db[j] = 6.0 * std::sin (std::log (std::max (f[j], 20.0)));
        eq.setResponse (db.data());

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> d (-0.1f, 0.1f);
        CVNAudioBuffer<float> input (2, block), buffer (2, block);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
                input.getChannel (c)[i] = d (rng);
        buffer.copyFrom (input, block);
        eq.process (buffer, block);
        if (crossing)
            eq.setFadeTime (1e9);  // a crossover that never ends

        double sign = 1.0;
        for (auto _ : state)
        {
            if (crossing && ! eq.isCrossfading())
            {
                state.PauseTiming();
                sign = -sign;
                for (auto& v : db)
                    v = -v;
                eq.setResponse (db.data());
                state.ResumeTiming();
            }
            // The same noise every block (filtered in place again and again, the signal
            // would grow without bound).
            buffer.copyFrom (input, block);
            eq.process (buffer, block);
            benchmark::DoNotOptimize (buffer.getChannel (0));
        }
        state.counters["ns/sample"] = benchmark::Counter (double (state.iterations()) * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void still (benchmark::State& state) { runEqualiser (state, false); }
    void crossing (benchmark::State& state) { runEqualiser (state, true); }
}

BENCHMARK (still)->Name ("FAMEQ/stereo4096/still")->Arg (1)->Arg (128)->Arg (1000);
BENCHMARK (crossing)->Name ("FAMEQ/stereo4096/crossover")->Arg (1)->Arg (128)->Arg (1000);
