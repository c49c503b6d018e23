#include "dsp/library/CVNHalfSizeRealFFT.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    // One forward transform (of a full or a half, zero padded, input) or one inverse of
    // N points, as the partitioned convolvers and the equaliser's stages call them, with the
    // passes at most `lanes` floats wide (16: as wide as the processor allows).
    enum Kind { full, half, inverse };

    void BM_HalfSizeRealFFT (benchmark::State& state)
    {
        const auto n = unsigned (state.range (0));
        const auto kind = Kind (state.range (1));
        CVNHalfSizeRealFFT fft (n, unsigned (state.range (2)));
        CVNArray<float> x (n), re (n / 2), im (n / 2), out (n);
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        for (unsigned i = 0; i < n; ++i)
            x[i] = d (rng);
        fft.forward (x.data(), re.data(), im.data());
        for (auto _ : state)
        {
            if (kind == inverse)
                fft.inverse (re.data(), im.data(), out.data());
            else
                fft.forward (x.data(), kind == full ? n : n / 2, re.data(), im.data());
            benchmark::DoNotOptimize (out.data());
            benchmark::DoNotOptimize (re.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (int64_t (state.iterations()) * n);
    }
}

BENCHMARK (BM_HalfSizeRealFFT)
    ->ArgNames ({ "n", "kind", "lanes" })
    ->ArgsProduct ({ { 256, 1024, 4096, 8192 }, { full, half, inverse }, { 4, 8, 16 } });
