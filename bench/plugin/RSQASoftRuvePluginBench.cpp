// RSQA Soft Ruve's VST3 bundle as a host drives it, at its defaults, stereo, host blocks of
// 512, on a hot signal (noise and a low sine peaking about 4 dB over full scale, so the
// limiter works).
//
// BM_RSQASoftRuvePluginRoad: HQ off at 48 kHz beside LSP Limiter Stereo (Debian's
// lsp-plugins-lv2) and x42 dpl (Debian's x42-plugins), both at their defaults and hosted
// through JUCE's LV2 format in the same run, in alternating rounds so a busy machine slows
// all alike; without a package its comparison is skipped. Figures: medians over the rounds
// of the thread CPU time per block, us_per_block, lsp_us_per_block, x42_us_per_block,
// share_of_lsp_percent (the goal: at most 100), and cpu_percent of one core.
//
// BM_RSQASoftRuvePluginHQ/rate: HQ on at 44.1, 48 and 96 kHz host rates (the goal at 48 kHz:
// at most 8 % of one core), and worst_block_share of blocks paced at real time.

#include "bench/support/BenchHost.h"
#include "bench/support/BenchLimiterComparison.h"
#include "bench/support/BenchPacing.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
    constexpr int hostBlock = 512;
    constexpr int blocksPerRound = 32;

    using corvane::bench::median;
    using corvane::bench::timeRound;

#ifdef CORVANE_RSQA_SOFT_RUVE_VST3
    /** The plug-in loaded and prepared for stereo at rate, HQ as asked (its HQ instance
        swapped in); its runs cycle through the signal. */
    struct SoftRuve
    {
        SoftRuve (double rateIn, bool hq) : rate (rateIn), signal (corvane::bench::hotSignal (rate, hostBlock))
        {
            juce::String error;
            instance = corvane::bench::Host::get().load (CORVANE_RSQA_SOFT_RUVE_VST3, rate, hostBlock, error);
            if (instance == nullptr)
            {
                why = error.toStdString();
                return;
            }
            instance->setPlayConfigDetails (2, 2, rate, hostBlock);
            instance->setRateAndBufferSizeDetails (rate, hostBlock);
            auto* hqMode = corvane::bench::parameterWithId (*instance, rsqasoftruve::parameterDefinitions[rsqasoftruve::HQMode].focusPosition);
            if (hq && hqMode != nullptr)
                hqMode->setValueNotifyingHost (1.0f);
            instance->prepareToPlay (rate, hostBlock);
            corvane::bench::pumpMessages (20);
            buffer.setSize (std::max ({ 2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() }), hostBlock);

            // HQ Mode set before preparation builds the HQ instance there; the host hears of
            // the latency on the message thread.
            for (int b = 0; b < 4000 && instance->getLatencySamples() == 0; ++b)
            {
                run();
                corvane::bench::pumpMessages (1);
            }
            if (instance->getLatencySamples() == 0 || (hq && (hqMode == nullptr || hqMode->getValue() != 1.0f)))
            {
                why = "RSQA Soft Ruve did not switch to HQ";
                instance.reset();
                return;
            }
            // A second for the first ramps and crossfades.
            for (int b = 0; b < int (rate / hostBlock); ++b)
                run();
        }

        ~SoftRuve()
        {
            if (instance != nullptr)
            {
                instance->releaseResources();
                instance.reset();
                corvane::bench::pumpMessages (10);
            }
        }

        void run() noexcept
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                std::copy_n (signal.data() + position, hostBlock, buffer.getWritePointer (ch));
            position = (position + hostBlock) % signal.size();
            instance->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        double rate;
        std::vector<float> signal;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::string why;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        size_t position = 0;
    };
#endif

    void BM_RSQASoftRuvePluginRoad (benchmark::State& state)
    {
#ifdef CORVANE_RSQA_SOFT_RUVE_VST3
        const double rate = 48000.0;
        SoftRuve ours (rate, false);
        if (ours.instance == nullptr)
        {
            state.SkipWithError (ours.why.c_str());
            return;
        }
        corvane::bench::timeBesideTheLimiters (state, rate, hostBlock, blocksPerRound, ours.signal, [&] { ours.run(); });
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    void BM_RSQASoftRuvePluginHQ (benchmark::State& state)
    {
#ifdef CORVANE_RSQA_SOFT_RUVE_VST3
        const double rate = double (state.range (0));
        SoftRuve ours (rate, true);
        if (ours.instance == nullptr)
        {
            state.SkipWithError (ours.why.c_str());
            return;
        }
        corvane::bench::waitForBackgroundWork();
        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * rate / hostBlock / blocksPerRound));
        std::vector<double> times;
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
                times.push_back (timeRound ([&] { ours.run(); }, blocksPerRound));
            state.SetIterationTime (1e-6 * median (times));
        }
        const double blockSeconds = hostBlock / rate;
        const auto paced = corvane::bench::runPaced (blockSeconds, std::max (4L, long (corvane::bench::pacedSeconds (2.0) / blockSeconds)),
                                                     [&] (size_t) { ours.run(); });
        const auto shares = corvane::bench::sharesOf (paced.times, blockSeconds);
        const double us = median (times);
        state.counters["us_per_block"] = us;
        state.counters["cpu_percent"] = 100.0 * us * 1e-6 / blockSeconds;
        state.counters["latency_samples"] = ours.instance->getLatencySamples();
        state.counters["worst_block_share"] = shares.worst;
        state.counters["p999_block_share"] = shares.perMille;
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }
}

BENCHMARK (BM_RSQASoftRuvePluginRoad)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RSQASoftRuvePluginHQ)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
