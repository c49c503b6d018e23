// RSQA's VST3 bundle under a parameter storm, as a host's automation would send it: every
// parameter moves before every block (Master On/Off stays on, Comp Listen and Reset Meters
// off), blocks paced at real time.
//
// - BM_RSQAStormWithHQToggles/rate/block/listen/flip_every: HQ Mode flips every flip_every
//   blocks, so the wrapper fades out, swaps in an instance built on its worker and fades in
//   again, over and over (0: HQ stays on); listen 1 keeps Sidechain Listen on. The goal: no
//   block above a quarter of its duration.
// - BM_RSQATiltStorm/rate/block/moving: HQ on, only Sidechain Tilt moving every block (moving
//   1), or nothing (0: the same at rest).
//
// Figures: worst_ms, mean_ms, p999_ms per block (wall clock) and worst_block_share (of the
// block's duration); worst_cpu_ms, the audio thread's own CPU time in its costliest block
// (on a loaded machine the wall clock holds what the scheduler gave others too);
// worst_after_flip and worst_cpu_after_flip: how many blocks after the latest HQ flip those
// came. CORVANE_BENCH_TRACE lists the mean and worst CPU time per block of the flip cycle.

#include "bench/support/BenchHost.h"
#include "bench/support/BenchPacing.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQALayout.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    using corvane::bench::Host;

    constexpr double warmUpSeconds = 1.0;
    constexpr double pacedSeconds = 8.0;

    struct Storm
    {
        enum Moving { everything, tiltOnly, nothing } moving = everything;
        long togglePeriod = 0;  // blocks between HQ flips, 0: HQ stays on
        bool listen = false;
    };

    /** The normalised value a parameter (by host number) takes before block b. */
    [[maybe_unused]] float stormValue (int hostNumber, long b, const Storm& storm)
    {
        const auto index = rsqa::parameterFocusOrder[(size_t) hostNumber];
        switch (index)
        {
            case rsqa::MasterOnOff: return 1.0f;
            case rsqa::CompListen: case rsqa::ResetMeters: return 0.0f;
            case rsqa::HQMode: return storm.togglePeriod > 0 && (b / storm.togglePeriod) % 2 == 1 ? 0.0f : 1.0f;
            case rsqa::SidechainListen: return storm.listen ? 1.0f : 0.0f;
            default: break;
        }
        if (storm.moving == Storm::nothing || (storm.moving == Storm::tiltOnly && index != rsqa::SidechainTilt))
            return -1.0f;
        return std::fmod (0.37f + 0.113f * float (hostNumber) + 0.0173f * float (b), 1.0f);
    }

    void runStorm (benchmark::State& state, double rate, int block, const Storm& storm)
    {
#ifdef CORVANE_RSQA_VST3
        juce::String error;
        auto instance = Host::get().load (CORVANE_RSQA_VST3, rate, block, error);
        if (instance == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        std::array<juce::AudioProcessorParameter*, rsqa::numParameters> params {};
        for (int k = 0; k < int (rsqa::numParameters); ++k)
            if ((params[size_t (k)] = corvane::bench::parameterWithId (*instance, k)) == nullptr)
            {
                state.SkipWithError ("RSQA does not show its 57 parameters");
                return;
            }
        instance->setPlayConfigDetails (2, 2, rate, block);
        instance->setRateAndBufferSizeDetails (rate, block);
        params[size_t (rsqa::parameterDefinitions[rsqa::HQMode].focusPosition)]->setValueNotifyingHost (1.0f);
        instance->prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (std::max ({ 2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() }), block);
        juce::MidiBuffer midi;
        const long period = long (rate);
        std::vector<float> tone ((size_t) period);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * double (i) / rate));
        long b = 0;
        const auto runBlock = [&]
        {
            const size_t at = size_t ((b * block) % (period - block));
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                std::copy_n (tone.data() + at, block, buffer.getWritePointer (ch));
            for (int k = 0; k < int (rsqa::numParameters); ++k)
                if (const float v = stormValue (k, b, storm); v >= 0.0f)
                    params[size_t (k)]->setValueNotifyingHost (v);
            instance->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++b;
        };

        // The HQ instance swaps in once the worker has built it; the message thread takes
        // the latency the host hears of.
        for (int k = 0; k < 4000 && instance->getLatencySamples() == 0; ++k)
        {
            runBlock();
            corvane::bench::pumpMessages (1);
        }
        const double blockSeconds = block / rate;
        for (long k = long (warmUpSeconds / blockSeconds); k > 0; --k)
            runBlock();
        corvane::bench::waitForBackgroundWork();
        // The storm starts in step with the flips.
        b = 0;

        corvane::bench::PacedRun run;
        // The audio thread's own CPU time per block as well: on a loaded machine the
        // wall-clock time also holds what the scheduler gave others.
        std::vector<double> cpu;
        for (auto _ : state)
        {
            const long count = long (corvane::bench::pacedSeconds (pacedSeconds) / blockSeconds);
            cpu.assign (size_t (count), 0.0);
            run = corvane::bench::runPaced (blockSeconds, count,
                                            [&] (size_t k)
                                            {
                                                const double t0 = corvane::bench::threadCpuSeconds();
                                                runBlock();
                                                cpu[k] = corvane::bench::threadCpuSeconds() - t0;
                                            });
            state.SetIterationTime (corvane::bench::median (run.times));
        }
        corvane::bench::traceSlowest (run.times);
        const auto shares = corvane::bench::sharesOf (run.times, blockSeconds);
        size_t worstCpu = 0;
        for (size_t k = 1; k < cpu.size(); ++k)
            if (cpu[k] > cpu[worstCpu])
                worstCpu = k;
        const auto afterFlip = [&] (size_t k) { return storm.togglePeriod > 0 ? double (long (k) % storm.togglePeriod) : -1.0; };
        state.counters["worst_cpu_ms"] = 1e3 * (cpu.empty() ? 0.0 : cpu[worstCpu]);
        state.counters["worst_cpu_after_flip"] = afterFlip (worstCpu);
        if (std::getenv ("CORVANE_BENCH_TRACE") != nullptr && storm.togglePeriod > 0)
        {
            // Per block of the flip cycle (HQ on, then off): the mean and the worst.
            const auto cycle = size_t (2 * storm.togglePeriod);
            std::vector<double> mean (cycle, 0.0), worstOf (cycle, 0.0);
            std::vector<int> count (cycle, 0);
            for (size_t k = 0; k < cpu.size(); ++k)
            {
                mean[k % cycle] += cpu[k];
                worstOf[k % cycle] = std::max (worstOf[k % cycle], cpu[k]);
                ++count[k % cycle];
            }
            for (size_t k = 0; k < cycle; ++k)
                std::fprintf (stderr, "block %zu of the cycle: mean cpu %.2f ms, worst %.2f ms\n", k, 1e3 * mean[k] / std::max (1, count[k]),
                              1e3 * worstOf[k]);
        }
        size_t worst = 0;
        for (size_t k = 1; k < run.times.size(); ++k)
            if (run.times[k] > run.times[worst])
                worst = k;
        state.counters["worst_ms"] = 1e3 * shares.worst * blockSeconds;
        state.counters["mean_ms"] = 1e3 * shares.mean * blockSeconds;
        state.counters["p999_ms"] = 1e3 * shares.perMille * blockSeconds;
        state.counters["worst_block_share"] = shares.worst;
        state.counters["worst_after_flip"] = afterFlip (worst);
        state.counters["rt_prio"] = run.realTime ? 1.0 : 0.0;
        instance->releaseResources();
        instance.reset();
        corvane::bench::pumpMessages (10);
#else
        juce::ignoreUnused (rate, block, storm);
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    void BM_RSQAStormWithHQToggles (benchmark::State& state)
    {
        runStorm (state, double (state.range (0)), int (state.range (1)), { Storm::everything, long (state.range (3)), state.range (2) != 0 });
    }

    /** moving 1: only Sidechain Tilt moves; 0: nothing does (HQ at rest, for reference). */
    void BM_RSQATiltStorm (benchmark::State& state)
    {
        runStorm (state, double (state.range (0)), int (state.range (1)), { state.range (2) != 0 ? Storm::tiltOnly : Storm::nothing, 0, false });
    }
} // namespace

BENCHMARK (BM_RSQAStormWithHQToggles)
    ->ArgNames ({ "rate", "block", "listen", "flip_every" })
    ->Args ({ 48000, 512, 0, 0 })
    ->Args ({ 48000, 512, 0, 64 })
    ->Args ({ 48000, 512, 1, 64 })
    ->Args ({ 48000, 512, 1, 3 })
    ->Args ({ 96000, 256, 0, 64 })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RSQATiltStorm)->ArgNames ({ "rate", "block", "moving" })->ArgsProduct ({ { 96000 }, { 256 }, { 0, 1 } })->Args ({ 48000, 512, 1 })->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
