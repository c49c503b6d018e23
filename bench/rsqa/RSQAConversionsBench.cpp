// RSQA's conversions per parameter index, in ns per call: the audio thread runs them for
// every changed parameter and inside the DSP's value conversions. The inputs are 64
// values spread over the index's range (normalised 0..1 for fromNormalised), computed
// before timing; each call's result feeds nothing but DoNotOptimize.

#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
constexpr size_t numInputs = 64;

std::array<float, numInputs> plainInputs (unsigned index)
{
    std::array<float, numInputs> x {};
    const auto lo = rsqa::parameterMinimum (index), hi = rsqa::parameterMaximum (index);
    for (size_t k = 0; k < numInputs; ++k)
        x[k] = lo + (hi - lo) * float (k) / float (numInputs - 1);
    return x;
}

std::array<float, numInputs> normalisedInputs()
{
    std::array<float, numInputs> n {};
    for (size_t k = 0; k < numInputs; ++k)
        n[k] = float (k) / float (numInputs - 1);
    return n;
}

template <typename Call>
void timeCalls (benchmark::State& state, const std::array<float, numInputs>& inputs, Call&& call)
{
    const auto index = unsigned (state.range (0));
    for (auto _ : state)
        for (auto x : inputs)
            benchmark::DoNotOptimize (call (index, x));
    state.SetItemsProcessed (state.iterations() * int64_t (numInputs));
    state.SetLabel (rsqa::parameterDefinitions[index].identifier);
    // Google Benchmark reports items per second; ns per call is its inverse.
    state.counters["ns_per_call"] = benchmark::Counter (double (state.iterations()) * double (numInputs),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RSQAToNormalised (benchmark::State& state)
{
    const auto x = plainInputs (unsigned (state.range (0)));
    timeCalls (state, x, [] (unsigned i, float v) { return rsqa::toNormalised (i, v); });
}

void BM_RSQAFromNormalised (benchmark::State& state)
{
    timeCalls (state, normalisedInputs(), [] (unsigned i, float v) { return rsqa::fromNormalised (i, v); });
}

void BM_RSQAFromNormalisedRounded (benchmark::State& state)
{
    timeCalls (state, normalisedInputs(), [] (unsigned i, float v) { return rsqa::fromNormalisedRounded (i, v); });
}

void BM_RSQARoundToStep (benchmark::State& state)
{
    const auto x = plainInputs (unsigned (state.range (0)));
    timeCalls (state, x, [] (unsigned i, float v) { return rsqa::roundToStep (i, v); });
}

void everyIndex (benchmark::internal::Benchmark* b)
{
    b->ArgName ("index");
    for (int i = 0; i < int (rsqa::numParameters); ++i)
        b->Arg (i);
}
} // namespace

BENCHMARK (BM_RSQAToNormalised)->Apply (everyIndex);
BENCHMARK (BM_RSQAFromNormalised)->Apply (everyIndex);
BENCHMARK (BM_RSQAFromNormalisedRounded)->Apply (everyIndex);
BENCHMARK (BM_RSQARoundToStep)->Apply (everyIndex);
