// The delay engine alone at 48 kHz stereo. Items are samples: 48000 over the items per
// second is the real-time factor; "worst_block_ratio" is the slowest block's time over
// the block's duration (1.0 = exactly real time).

#include "plugins/tk27/CVN0352DelayEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Each iteration is timed twice: the library's timer gives the average rate, while a steady_clock
// pair around the same call keeps the single slowest block, which an average would hide.
void BM_CVN0352DelayEngine (benchmark::State& state)
{
    const auto block = static_cast<unsigned> (state.range (0));
    const bool hq = state.range (1) != 0;
    const bool tapeMaxed = state.range (2) != 0;

    std::vector<CVNAbstractDSP::ParameterEntry> entries (71);
    entries[CVN0352DelayEngine::filterOnIndex].value = 1.0f;
    entries[CVN0352DelayEngine::filterFreqIndex].value = 500.0f;
    entries[CVN0352DelayEngine::filterAmountIndex].value = 25.0f;
    CVN0352DelayEngine engine (entries, 2048, rate, 2, std::make_shared<CVNResetter>(), hq, 5);
    // Delay times are in samples at internalRate, so the lines stay at 0.375 s and 0.5 s whatever
    // that rate is; at 48000 they would be 18000 and 24000 samples.
    engine.lineA->setDelayTime (static_cast<float> (0.375 * engine.internalRate));
    engine.lineB->setDelayTime (static_cast<float> (0.5 * engine.internalRate));
    engine.lineA->feedbackGain.jumpTo (0.6);
    engine.lineB->feedbackGain.jumpTo (0.6);
    if (tapeMaxed)
    {
        engine.tapeStage.setParameter (0, 2.0f);
        engine.tapeStage.setParameter (1, 1.0f);
        engine.wobble->depth = 1.0f;
        engine.wobble->scale = engine.wobble->baseScale;
        engine.wobble->update();
    }
    else
    {
        engine.tapeStage.setParameter (0, 0.5f);
    }

    std::mt19937 rng (27);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> a (block), b (block);
    // The view points into a and b, so neither vector may be resized while it is in use.
    CVNAudioBuffer<float> view;
    view.numChannels = 2;
    view.channels = { a.data(), b.data() };

    // Past the start-up ramps.
    for (int i = 0; i < 200; ++i)
        engine.processBlock (view, block);

    double worst = 0.0;
    for (auto _ : state)
    {
        // Fresh noise is drawn with the timer stopped, so its cost stays out of both measurements;
        // d (rng) runs once per sample, giving both channels the same value.
        state.PauseTiming();
        for (unsigned i = 0; i < block; ++i)
            a[i] = b[i] = d (rng);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        engine.processBlock (view, block);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        worst = std::max (worst, took.count());
        benchmark::DoNotOptimize (a.data());
    }
    // A stereo pair counts as one item, so the real-time factor needs no division by the channel
    // count.
    state.SetItemsProcessed (state.iterations() * block);
    // A 512-sample block lasts about 10.67 ms, so a slowest call of 1.067 ms gives 0.1.
    state.counters["worst_block_ratio"] = worst / (static_cast<double> (block) / rate);
}
}

BENCHMARK (BM_CVN0352DelayEngine)
    ->ArgNames ({ "block", "hq", "tape_maxed" })
    ->ArgsProduct ({ { 32, 128, 512, 2048 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
