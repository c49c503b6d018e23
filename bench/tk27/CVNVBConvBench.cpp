// The spring's long response through our partitioned convolver and, where it is
// installed, through the reference convolver library, at the same block sizes.
// Items are samples: divide the items-per-second by the sample rate for the
// real-time factor.

#include "plugins/tk27/CVNVBConv.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#if CORVANE_HAVE_ZITA
 #include <sched.h>
 #include <zita-convolver.h>
#endif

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
BENCHMARK (BM_CVNVBConv)->Arg (32)->Arg (128)->Arg (512)->UseRealTime();

#if CORVANE_HAVE_ZITA
void BM_ReferenceConvolver (benchmark::State& state)
{
    const auto block = (unsigned) state.range (0);
    static auto h = springLikeResponse();
    Convproc conv;
    const unsigned minPart = std::max (64u, block);
    if (conv.configure (1, 1, responseLength, block, minPart, Convproc::MAXPART, 0.0f) != 0
        || conv.impdata_create (0, 0, 1, h.data(), 0, (int) responseLength) != 0
        || conv.start_process (0, SCHED_OTHER) != 0)
    {
        state.SkipWithError ("reference convolver could not start");
        return;
    }

    for (auto _ : state)
    {
        std::fill (conv.inpdata (0), conv.inpdata (0) + block, 0.1f);
        conv.process (false);
        benchmark::DoNotOptimize (conv.outdata (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
    conv.stop_process();
    while (! conv.check_stop())
        sched_yield();
    conv.cleanup();
}
BENCHMARK (BM_ReferenceConvolver)->Arg (32)->Arg (128)->Arg (512)->UseRealTime();
#endif
} // namespace
