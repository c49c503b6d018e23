/*
 * Measures the time per sample of biquad cascades with one to eight sections. A shared helper
 * designs the coefficients, which are loaded into an engine before timing starts. One path then
 * filters whole blocks in place, for several engines and sample types, while the other calls the
 * scalar engine once per sample.
 */
#include "dsp/library/CVNBiquadDesign.h"
#include "dsp/library/vCVN_biquad.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    // A Butterworth low-pass of twice the section count, normalised, as the filters pass it.
    std::vector<double> cascade (unsigned sections)
    {
        std::vector<CVNBiquadSection> s (sections);
        designBiquadSections (s.data(), 48000.0, 2000.0, 0.0, 0.7, 2.0 * sections, 0, false);
        std::vector<double> c;
        // Five values per section, in the order b0, b1, b2, a1, a2. Dividing by a0 makes it 1, so
        // it isn't stored; three sections give 15 values.
        for (const auto& x : s)
            c.insert (c.end(), { x.b0 / x.a0, x.b1 / x.a0, x.b2 / x.a0, x.a1 / x.a0, x.a2 / x.a0 });
        return c;
    }

    template <typename T, typename Engine>
    void runCascade (benchmark::State& state)
    {
        const auto sections = unsigned (state.range (0));
        constexpr unsigned block = 256;
        Engine engine (sections);
        const auto c = cascade (sections);
        engine.setSections (sections, c.data());

        // The fixed seed gives every run and engine type a repeatable input.
        std::mt19937 rng (1);
        std::uniform_real_distribution<T> d (T (-1), T (1));
        std::vector<T> buffer (block);
        for (auto& x : buffer)
            x = d (rng);

        for (auto _ : state)
        {
            // Works in place, so each iteration after the first filters the previous one's output.
            engine.process (buffer.data(), block);
            benchmark::DoNotOptimize (buffer.data());
        }
        state.SetItemsProcessed (int64_t (state.iterations()) * block);
        // An inverted rate is elapsed time divided by samples: 256000 samples in 1 ms come to
        // about 3.9 ns each.
        state.counters["ns/sample"] = benchmark::Counter (double (state.iterations()) * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    template <typename T>
    void runPerSample (benchmark::State& state)
    {
        const auto sections = unsigned (state.range (0));
        vCVN_biquad::Scalar<double> engine (sections);
        const auto c = cascade (sections);
        engine.setSections (sections, c.data());
        double x = 0.5;
        for (auto _ : state)
        {
            // Each output feeds the next input, so every call has to wait for the one before it.
            // The count of 256 must match the one in the counter below.
            for (int i = 0; i < 256; ++i)
                x = engine.processSample (x) + 1e-3;
            benchmark::DoNotOptimize (x);
        }
        state.counters["ns/sample"] = benchmark::Counter (double (state.iterations()) * 256,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// One channel, blocks of 256 samples; ns/sample is per channel.
BENCHMARK (runCascade<double, vCVN_biquad::Vectorized<double>>)->Name ("BiquadCascade/Vectorized/double")->DenseRange (1, 8);
BENCHMARK (runCascade<float, vCVN_biquad::Vectorized<float>>)->Name ("BiquadCascade/Vectorized/float")->DenseRange (1, 8);
BENCHMARK (runCascade<double, vCVN_biquad::Biquad<double>>)->Name ("BiquadCascade/Kernel/double")->DenseRange (1, 8);
BENCHMARK (runPerSample<double>)->Name ("BiquadCascade/PerSample/double")->DenseRange (1, 8);
