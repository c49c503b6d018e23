// The double FIR filter (CVNFAMEQ::Convolver) beside the double partitioned engine at the
// RSQA blocks' Hilbert lengths (119 and 237 taps for the detector at 48 and 96 kHz, 385
// and 769 for the soft clipper normal and HQ) and a few lengths between, to place the
// crossover from the direct form to the FFT form. Stereo; ns/sample per stereo frame.

#include "dsp/library/CVNFAMEQSTFT.h"
#include "dsp/library/CVNFIRFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    std::vector<double> kernel (uint32_t taps)
    {
        std::mt19937_64 rng (taps);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        std::vector<double> h (taps);
        for (uint32_t i = 0; i < taps; ++i)
            h[i] = d (rng) / std::sqrt (double (taps));
        return h;
    }

    template <typename Filter>
    void runFilter (benchmark::State& state, Filter& filter, uint32_t block)
    {
        std::mt19937_64 rng (1);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        CVNAudioBuffer<double> input (2, block), buffer (2, block);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
                input.getChannel (c)[i] = d (rng);
        for (auto _ : state)
        {
            buffer.copyFrom (input, block);
            filter.process (buffer, buffer, block);
            benchmark::DoNotOptimize (buffer.getChannel (0));
        }
        state.counters["ns/sample"] = benchmark::Counter (double (state.iterations()) * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_DoubleFIRDirect (benchmark::State& state)
    {
        const auto taps = uint32_t (state.range (0)), block = uint32_t (state.range (1));
        CVNFIRFilter<double> fir (2, block, taps);
        fir.setTaps (kernel (taps).data());
        runFilter (state, fir, block);
    }

    void BM_DoubleFIRPartitioned (benchmark::State& state)
    {
        const auto taps = uint32_t (state.range (0)), block = uint32_t (state.range (1));
        CVNFAMEQSTFT<double> engine (2, taps);
        engine.install (kernel (taps).data());
        runFilter (state, engine, block);
    }

    void lengths (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "taps", "block" });
        for (long block : { 64L, 512L })
            for (long taps : { 24L, 56L, 64L, 119L, 160L, 176L, 192L, 237L, 256L, 385L, 512L, 769L, 1024L })
                b->Args ({ taps, block });
    }
}

BENCHMARK (BM_DoubleFIRDirect)->Apply (lengths);
BENCHMARK (BM_DoubleFIRPartitioned)->Apply (lengths);
