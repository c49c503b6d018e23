// The tape stage alone at 48 kHz stereo, one 512-sample block per iteration: at rest with
// drive 1 and lo-fi 0 (setting 0) or with both at their maximum (setting 1), normal or HQ,
// through the fused loops or pass by pass (general 1) for comparison in one run.

#include "plugins/tk27/CVN0352TapeStage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    void BM_CVN0352TapeStage (benchmark::State& state)
    {
        constexpr unsigned block = 512;
        const bool hq = state.range (0) != 0;
        const bool maxed = state.range (1) != 0;
        CVN0352TapeStage stage (block, 48000.0, 2, nullptr, hq);
        stage.generalPath = state.range (2) != 0;
        if (maxed)
        {
            stage.setParameter (0, 2.0f);
            stage.setParameter (1, 1.0f);
        }

        // A few seconds of input computed up front, the same for every variant.
        constexpr unsigned blocks = 400;
        std::vector<double> signal (size_t (block) * blocks);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.25 * std::sin (0.05 * double (i)) + 0.05 * std::sin (0.0071 * double (i));
        CVNAudioBuffer<double> work (2, block);
        unsigned b = 0;
        const auto run = [&]
        {
            const double* x = signal.data() + size_t (b) * block;
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n (x, block, work.getChannel (c));
            stage.process (work, block);
            stage.consumeControls();
            b = (b + 1) % blocks;
        };
        // Past the start-up ramps and the equaliser's first design.
        for (int i = 0; i < 200; ++i)
            run();
        for (auto _ : state)
        {
            run();
            benchmark::DoNotOptimize (work.getChannel (0));
        }
        state.SetItemsProcessed (int64_t (state.iterations()) * block);
    }
}

BENCHMARK (BM_CVN0352TapeStage)->ArgNames ({ "hq", "setting", "general" })->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 0, 1 } });
