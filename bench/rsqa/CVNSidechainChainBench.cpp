// The compressor's sidechain filter chain as RSQA runs it without oversampling (the
// high-pass ladder, the low-pass ladder, both compensated, then the single-precision tilt
// at L = 4096) at 48 kHz stereo, blocks of 512, beside LSP Compressor Stereo (Debian's
// lsp-plugins-lv2) at its defaults, hosted through JUCE's LV2 format in the same run;
// without that package the comparison is skipped and the chain is measured alone.
//
// Settings: 0 the transparent defaults (slopes and resonances 0, no tilt); 1 the working
// setting (tilt +10 dB, both slopes -100 %, resonance +12 dB, all steady).
// The two run in alternating rounds of a few blocks each, so a busy machine slows both
// alike; the figures are the medians over the rounds of the CPU time per block:
// us_per_block (the chain), lsp_us_per_block, and share_of_lsp_percent (their ratio).

#include "bench/support/BenchPacing.h"
#include "bench/support/BenchHost.h"
#include "bench/support/BenchHostedEffect.h"
#include "plugins/rsqa/CVNLadderFilterNoSVF.h"
#include "plugins/rsqa/CVNTiltEQ.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr unsigned block = 512;
    constexpr int blocksPerRound = 64;
    constexpr const char* compressorUri = "http://lsp-plug.in/plugins/lv2/compressor_stereo";

    /** The chain in the order of the sidechain section. */
    struct Chain
    {
        explicit Chain (int setting)
        {
            for (auto* f : { &highPass, &lowPass })
                f->buildCompensation (false, 2.0 * rate);
            const bool working = setting != 0;
            highPass.setCutoff (working ? 120.0 : 20.0);
            lowPass.setCutoff (working ? 6000.0 : 20000.0);
            for (auto* f : { &highPass, &lowPass })
            {
                f->setResonance (working ? 12.0 : 0.0);
                f->setSlope (working ? -1.0 : 0.0);
            }
            tilt.setWeightedTilt (working ? 10.0 : 0.0, 20.0, 20000.0);
        }

        void process (CVNAudioBuffer<double>& buffer) noexcept
        {
            highPass.process (buffer, block);
            lowPass.process (buffer, block);
            tilt.process (buffer, block);
        }

        CVNLadderFilterNoSVF highPass { block, rate, 2, true, nullptr };
        CVNLadderFilterNoSVF lowPass { block, rate, 2, false, nullptr };
        CVNTiltEQ<float> tilt { block, 2, rate };
    };

    void BM_RSQASidechainChain (benchmark::State& state)
    {
        Chain chain (int (state.range (0)));
        corvane::bench::HostedEffect compressor (compressorUri, "LSP Compressor Stereo (Debian's lsp-plugins-lv2)", rate, block);
        const bool compare = compressor.loaded();

        // Noise at -20 dBFS, a whole number of blocks, so each block's input is one copy.
        std::mt19937_64 rng (2);
        std::uniform_real_distribution<double> d (-0.1, 0.1);
        std::vector<double> signal (size_t (block) * 94);
        for (auto& x : signal)
            x = d (rng);
        const std::vector<float> floatSignal (signal.begin(), signal.end());
        CVNAudioBuffer<double> buffer (2, block);
        size_t position = 0;
        const auto next = [&]
        {
            const size_t at = position;
            position = (position + block) % signal.size();
            return at;
        };
        const auto runChain = [&]
        {
            const double* x = signal.data() + next();
            for (uint32_t c = 0; c < 2; ++c)
                std::copy_n (x, block, buffer.getChannel (c));
            chain.process (buffer);
            benchmark::DoNotOptimize (buffer.getChannel (0));
        };
        const auto runCompressor = [&] { compressor.process (floatSignal.data() + next()); };

        // A second for the ramps and the first crossfades: the settings are steady after it.
        for (int b = 0; b < int (rate / block); ++b)
        {
            runChain();
            if (compare)
                runCompressor();
        }

        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * rate / block / blocksPerRound));
        std::vector<double> chainTimes, compressorTimes;
        const auto timeRound = [] (const std::function<void()>& run)
        {
            const double t0 = corvane::bench::threadCpuSeconds();
            for (int b = 0; b < blocksPerRound; ++b)
                run();
            return 1e6 * (corvane::bench::threadCpuSeconds() - t0) / blocksPerRound;
        };
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
            {
                chainTimes.push_back (timeRound (runChain));
                if (compare)
                    compressorTimes.push_back (timeRound (runCompressor));
            }
            state.SetIterationTime (1e-6 * corvane::bench::median (chainTimes));
        }
        const double us = corvane::bench::median (chainTimes);
        state.counters["us_per_block"] = us;
        state.counters["cpu_percent"] = 100.0 * us * 1e-6 / (block / rate);
        if (compare)
        {
            const double lsp = corvane::bench::median (compressorTimes);
            state.counters["lsp_us_per_block"] = lsp;
            state.counters["share_of_lsp_percent"] = 100.0 * us / lsp;
        }
        else
            state.SetLabel (compressor.why);
    }
}

BENCHMARK (BM_RSQASidechainChain)->ArgName ("setting")->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
