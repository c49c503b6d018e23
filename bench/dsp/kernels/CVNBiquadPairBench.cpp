// The double biquad cascade kernels on blocks of 512 samples: the sample loop (one
// channel, and the pair of two channels in one pass) beside the block recursion (one
// channel, and the pair), 1 and 2 sections, in the variants this machine runs.
// Run: corvane_bench --benchmark_filter=BiquadKernel/ ; ns/sample is per channel.

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNBiquadDesign.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr uint32_t block = 512;

    // A Butterworth low-pass of twice the section count at 48 kHz, as the filters hold it.
    std::vector<double> coefficientsOf (uint32_t sections, double frequency)
    {
        // One design call fills all sections together. The order passed is twice their number, so
        // two sections make a fourth-order filter.
        std::vector<CVNBiquadSection> s (sections);
        designBiquadSections (s.data(), 48000.0, frequency, 0.0, 0.7, 2.0 * sections, CVNBiquadButterworthLowPass, false);
        std::vector<double> c;
        // Six doubles per section, in the order b0, b1, b2, 1, a1, a2. Dividing by a0 normalises
        // them, which is why the fourth is a plain 1.
        for (const auto& x : s)
            c.insert (c.end(), { x.b0 / x.a0, x.b1 / x.a0, x.b2 / x.a0, 1.0, x.a1 / x.a0, x.a2 / x.a0 });
        return c;
    }

    std::vector<double> noise (uint32_t seed)
    {
        // A fixed seed gives every form and variant the same input, so their times can be
        // compared.
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        std::vector<double> v (block);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    enum class Form { sampleLoop, blockRecursion };

    void run (benchmark::State& state, CVNSIMDVariant variant, Form form, bool pair, uint32_t sections)
    {
        if (! isSIMDVariantSupported (variant))
        {
            state.SkipWithError ("not supported on this processor");
            return;
        }
        const CVNSIMD& k = getSIMDVariant (variant);
        const auto ca = coefficientsOf (sections, 1000.0), cb = coefficientsOf (sections, 1200.0);
        // The block recursion reads its own prepared form of the coefficients, made once here so
        // that the preparation is not timed.
        std::vector<double> fa (biquadBlockFormDoubles * sections), fb (fa.size());
        prepareBiquadBlockForm (ca.data(), sections, fa.data());
        prepareBiquadBlockForm (cb.data(), sections, fb.data());
        // Two state values per section and channel. They start at zero and carry on from one
        // iteration to the next, as in a running stream.
        std::vector<double> za (2 * sections), zb (2 * sections);
        // The kernels filter these buffers in place, so each iteration works on the output of the
        // one before.
        auto a = noise (1), b = noise (2);

        for (auto _ : state)
        {
            if (form == Form::sampleLoop)
            {
                if (pair)
                    k.biquadCascadePairDouble (a.data(), b.data(), block, ca.data(), cb.data(), za.data(), zb.data(), sections);
                else
                    k.biquadCascadeDouble (a.data(), block, ca.data(), za.data(), sections);
            }
            else
            {
                if (pair)
                    k.biquadCascadePairBlockDouble (a.data(), b.data(), block, fa.data(), fb.data(), za.data(), zb.data(), sections);
                else
                    k.biquadCascadeBlockDouble (a.data(), block, fa.data(), za.data(), sections);
            }
            benchmark::DoNotOptimize (a.data());
            benchmark::DoNotOptimize (b.data());
            benchmark::ClobberMemory();
        }
        // A pair call filters 2 × 512 = 1024 samples. Counting both channels keeps its figure
        // comparable with the single form.
        const double channels = pair ? 2.0 : 1.0;
        state.counters["ns/sample"] = benchmark::Counter (double (state.iterations()) * block * channels,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // The initialiser runs before main, so the benchmarks are registered by the time the library
    // looks for them: 3 variants × 2 forms × 2 channel choices × 2 section counts = 24. Variants
    // the processor lacks are registered too, and run skips them.
    const bool registered = []
    {
        for (auto variant : { CVNSIMDVariant::SSE41, CVNSIMDVariant::AVX2FMA, CVNSIMDVariant::AVX512F })
            for (auto form : { Form::sampleLoop, Form::blockRecursion })
                for (bool pair : { false, true })
                    for (uint32_t sections : { 1u, 2u })
                    {
                        const std::string name = std::string ("BiquadKernel/") + getSIMDVariantName (variant)
                                               + (form == Form::sampleLoop ? "/sampleLoop" : "/block")
                                               + (pair ? "/pair" : "/single") + "/sections:" + std::to_string (sections);
                        // Captured by value, because the loop variables are gone when the
                        // benchmark runs.
                        benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { run (s, variant, form, pair, sections); });
                    }
        return true;
    }();
}
