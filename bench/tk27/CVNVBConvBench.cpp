// The spring's long response through the partitioned convolver. Items are samples:
// the sample rate over the items per second is the real-time factor.

#include "plugins/tk27/CVNVBConv.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr unsigned responseLength = 288000;

std::vector<float> springLikeResponse()
{
    std::mt19937 rng (352);
    std::normal_distribution<float> d (0.0f, 1.0f);
    std::vector<float> h (responseLength);
    for (unsigned i = 0; i < responseLength; ++i)
        h[i] = d (rng) * std::exp (-3.0f * (float) i / (float) responseLength) * 0.01f;
    return h;
}

void BM_CVNVBConv (benchmark::State& state)
{
    const auto block = (unsigned) state.range (0);
    static const auto h = springLikeResponse();
    CVNVBConv<float> conv (std::max (2048u, 2 * block), responseLength);
    conv.deepOnWorker = true;
    conv.setImpulseResponse (h.data(), responseLength);

    std::vector<float> in (block, 0.1f), out (block);
    for (auto _ : state)
    {
        conv.process (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
}
// The deep partitions run on the convolver's own thread: count the process's CPU
// time, not only the calling thread's.
BENCHMARK (BM_CVNVBConv)->Arg (32)->Arg (128)->Arg (512)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
