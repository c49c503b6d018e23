// RSQA's compressor with its sidechain filter section and detector, stereo, beside LSP
// Compressor Stereo (Debian's lsp-plugins-lv2) and Calf Compressor (Debian's calf-plugins),
// both at their defaults at 48 kHz with blocks of 512, hosted through JUCE's LV2 format in
// the same run; an absent plug-in's comparison is skipped.
//
// Settings: 0 RSQA's defaults; 1 working settings (threshold -30 dB, ratio 4, attack 10 ms,
// release 100 ms, sidechain tilt +6 dB, both slopes -50 %). hq 1 runs the compressor as HQ
// mode builds it (96 kHz, oversampling 2, blocks of 1024: the same audio time) and also the
// normal one, for their ratio. The input is stereo noise whose level moves between -46 and
// -6 dBFS, so the gain computer attacks and releases.
//
// Everything runs in alternating rounds of a few blocks each, so a busy machine slows all
// alike; the figures are the medians over the rounds of the CPU time per 512 host samples:
// us_per_block, lsp_us_per_block and share_of_lsp_percent, calf_us_per_block and
// share_of_calf_percent, and for hq normal_us_per_block and hq_over_normal.

#include "bench/support/BenchHostedEffect.h"
#include "bench/support/BenchPacing.h"
#include "plugins/rsqa/CVN0347Comp.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
    using namespace rsqa;

    constexpr double hostRate = 48000.0;
    constexpr unsigned hostBlock = 512;
    constexpr int blocksPerRound = 32;
    constexpr unsigned signalBlocks = 94;

    /** The compressor, its parameter entries and its buffers at one rate. */
    struct Compressor
    {
        Compressor (int setting, unsigned factor)
            : rate (hostRate * std::max (factor, 1u)), block (hostBlock * std::max (factor, 1u)),
              entries (numParameters),
              comp (CVNAudioBaseM::Config (2, block, rate, nullptr), factor, &entries),
              audio (2, block), sidechain (2, block)
        {
            for (unsigned i = 0; i < numParameters; ++i)
            {
                entries[i].value = entries[i].previous = parameterStepInfos[i].defaultValue;
                entries[i].changed = true;
            }
            if (setting != 0)
                for (const auto& [index, value] : { std::pair { Threshold, -30.0f }, { Ratio, 4.0f }, { AttackTime, 10.0f },
                                                    { ReleaseTime, 100.0f }, { SidechainTilt, 6.0f }, { SidechainSlopeLow, -50.0f },
                                                    { SidechainSlopeHigh, -50.0f } })
                    entries[unsigned (index)].value = value;
            comp.setChannelGroups (buildChannelLinkGroups ({ 1, 2 }));
            sidechain.clear (block);

            // The programme at this rate: a whole number of blocks, looped.
            std::mt19937_64 rng (7);
            std::uniform_real_distribution<double> d (-1.0, 1.0);
            for (auto& channel : signal)
            {
                channel.resize (size_t (block) * signalBlocks);
                for (size_t i = 0; i < channel.size(); ++i)
                {
                    const double t = double (i) / rate;
                    channel[i] = d (rng) * std::pow (10.0, (-26.0 + 20.0 * std::sin (2.0 * 3.141592653589793 * 1.7 * t)) / 20.0);
                }
            }
        }

        void process() noexcept
        {
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n (signal[c].data() + position, block, audio.getChannel (c));
            position = (position + block) % signal[0].size();
            float gr = 0.0f;
            comp.process (audio, sidechain, false, block, &gr);
            benchmark::DoNotOptimize (gr);
            benchmark::DoNotOptimize (audio.getChannel (0));
            for (auto& e : entries)
                e.changed = false;
        }

        double rate;
        unsigned block;
        std::vector<CVNAbstractDSP::ParameterEntry> entries;
        CVN0347Comp comp;
        CVNAudioBuffer<double> audio;
        CVNAudioBuffer<float> sidechain;
        std::vector<double> signal[2];
        size_t position = 0;
    };

    void BM_RSQACompressor (benchmark::State& state)
    {
        const int setting = int (state.range (0));
        const bool hq = state.range (1) != 0;
        Compressor measured (setting, hq ? 2u : 0u);
        std::unique_ptr<Compressor> normal = hq ? std::make_unique<Compressor> (setting, 0u) : nullptr;
        corvane::bench::HostedEffect lsp ("http://lsp-plug.in/plugins/lv2/compressor_stereo",
                                          "LSP Compressor Stereo (Debian's lsp-plugins-lv2)", hostRate, hostBlock);
        corvane::bench::HostedEffect calf ("http://calf.sourceforge.net/plugins/Compressor", "Calf Compressor (Debian's calf-plugins)",
                                           hostRate, hostBlock);

        // The hosted effects get the normal compressor's programme in single precision.
        std::vector<float> hosted[2];
        const Compressor reference (setting, 0u);
        for (unsigned c = 0; c < 2; ++c)
            hosted[c].assign (reference.signal[c].begin(), reference.signal[c].end());
        size_t hostedPosition = 0;
        const auto runHosted = [&] (corvane::bench::HostedEffect& effect)
        {
            effect.process (hosted[0].data() + hostedPosition, hosted[1].data() + hostedPosition);
            hostedPosition = (hostedPosition + hostBlock) % hosted[0].size();
        };

        struct Entry
        {
            std::function<void()> run;
            std::vector<double> times;
        };
        std::vector<Entry> entries;
        entries.push_back ({ [&] { measured.process(); }, {} });
        if (normal != nullptr)
            entries.push_back ({ [&] { normal->process(); }, {} });
        const auto lspAt = lsp.loaded() ? int (entries.size()) : -1;
        if (lsp.loaded())
            entries.push_back ({ [&] { runHosted (lsp); }, {} });
        const auto calfAt = calf.loaded() ? int (entries.size()) : -1;
        if (calf.loaded())
            entries.push_back ({ [&] { runHosted (calf); }, {} });

        // A second for the ramps and the first crossfades: the settings are steady after it.
        for (int b = 0; b < int (hostRate / hostBlock); ++b)
            for (auto& e : entries)
                e.run();

        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * hostRate / hostBlock / blocksPerRound));
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
                for (auto& e : entries)
                {
                    const double t0 = corvane::bench::threadCpuSeconds();
                    for (int b = 0; b < blocksPerRound; ++b)
                        e.run();
                    e.times.push_back (1e6 * (corvane::bench::threadCpuSeconds() - t0) / blocksPerRound);
                }
            state.SetIterationTime (1e-6 * corvane::bench::median (entries[0].times));
        }

        const double us = corvane::bench::median (entries[0].times);
        state.counters["us_per_block"] = us;
        state.counters["cpu_percent"] = 100.0 * us * 1e-6 / (hostBlock / hostRate);
        if (normal != nullptr)
        {
            const double n = corvane::bench::median (entries[1].times);
            state.counters["normal_us_per_block"] = n;
            state.counters["hq_over_normal"] = us / n;
        }
        std::string label;
        if (lspAt >= 0)
        {
            const double l = corvane::bench::median (entries[size_t (lspAt)].times);
            state.counters["lsp_us_per_block"] = l;
            state.counters["share_of_lsp_percent"] = 100.0 * us / l;
        }
        else
            label += lsp.why + "; ";
        if (calfAt >= 0)
        {
            const double c = corvane::bench::median (entries[size_t (calfAt)].times);
            state.counters["calf_us_per_block"] = c;
            state.counters["share_of_calf_percent"] = 100.0 * us / c;
        }
        else
            label += calf.why;
        if (! label.empty())
            state.SetLabel (label);
    }
}

BENCHMARK (BM_RSQACompressor)->ArgNames ({ "setting", "hq" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
