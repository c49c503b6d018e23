// The soft-clip section of both RSQA products (saturation, voicings, tilt, the look-ahead
// clipper and limiter) at its defaults, stereo, host blocks of 512, on a hot signal (noise
// and a low sine peaking about 4 dB over full scale, so the limiter works).
//
// BM_RSQASoftRuveSection: HQ off at 48 kHz beside LSP Limiter Stereo (Debian's
// lsp-plugins-lv2) and x42 dpl (Debian's x42-plugins), both at their defaults and hosted
// through JUCE's LV2 format in the same run, in alternating rounds so a busy machine slows
// all alike; without a package its comparison is skipped. Figures: medians over the rounds
// of the CPU time per block, us_per_block, lsp_us_per_block and x42_us_per_block,
// share_of_lsp_percent and share_of_x42_percent, and cpu_percent (of one core, against the
// block's duration).
//
// BM_RSQASoftRuveSectionAlone/rate/hq: the section alone; HQ on at 44.1, 48 and 96 kHz host
// rates (the section at twice the rate, 1024 samples per host block of 512, its saturation
// at 16x, 8x at 96 kHz, of that and the clipper's sample stage at 8x, 4x), and HQ off at
// 48 kHz; cpu_percent of one core against the host block's duration.

#include "bench/support/BenchLimiterComparison.h"
#include "bench/support/BenchPacing.h"
#include "plugins/rsqa/CVN0347SoftRuveChain.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
    constexpr int hostBlock = 512;
    constexpr int blocksPerRound = 32;

    using corvane::bench::hotSignal;
    using corvane::bench::median;
    using corvane::bench::timeRound;

    /** The section as a product DSP runs it: float blocks in and out of its double work buffer. */
    class Section : public CVNAbstractDSP
    {
    public:
        Section (double hostRate, bool hq)
            : CVNAbstractDSP (hostConfig (hostRate), hq ? 2u : 0u, rsqa::parameterStepInfos.data(), rsqa::numParameters, 10, nullptr, nullptr),
              chain (*this, CVN0347SoftRuveChain::Indices::rsqa),
              work (2, blockSize)
        {
            chain.assignChannelGroups (buildChannelLinkGroups (this->config.channelTypes));
        }

        void process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, const CVNAudioBuffer<float>&, unsigned n, bool) noexcept override
        {
            work.copyFrom (in, n);
            chain.processSoftRuveChain (work, n);
            chain.pushVUFeed (work, n);
            out.copyFrom (work, n);
        }

        static HostConfig hostConfig (double rate)
        {
            HostConfig c;
            c.sampleRate = rate;
            c.maxBlockSize = hostBlock;
            c.numInputChannels = c.numOutputChannels = 2;
            c.channelTypes = { 1, 2 };
            return c;
        }

        CVN0347SoftRuveChain chain;
        CVNAudioBuffer<double> work;
    };

    /** Runs the section on its signal block by block; one call is one host block. */
    struct SectionRun
    {
        SectionRun (double hostRate, bool hq)
            : section (hostRate, hq), signal (hotSignal (section.sampleRate, section.blockSize)),
              in (2, section.blockSize), out (2, section.blockSize)
        {
        }

        void operator()() noexcept
        {
            const unsigned n = section.blockSize;
            for (uint32_t c = 0; c < 2; ++c)
                std::copy_n (signal.data() + position, n, in.getChannel (c));
            position = (position + n) % signal.size();
            section.beginBlock();
            section.process (in, out, in, n, false);
            section.endBlock();
            benchmark::DoNotOptimize (out.getChannel (0));
        }

        Section section;
        std::vector<float> signal;
        CVNAudioBuffer<float> in, out;
        size_t position = 0;
    };

    void BM_RSQASoftRuveSection (benchmark::State& state)
    {
        const double rate = 48000.0;
        SectionRun section (rate, false);
        // A second for the first ramps and crossfades.
        for (int b = 0; b < int (rate / hostBlock); ++b)
            section();
        corvane::bench::timeBesideTheLimiters (state, rate, hostBlock, blocksPerRound, hotSignal (rate, hostBlock), [&] { section(); });
    }

    void BM_RSQASoftRuveSectionAlone (benchmark::State& state)
    {
        const double rate = double (state.range (0));
        SectionRun section (rate, state.range (1) != 0);
        for (int b = 0; b < int (rate / hostBlock); ++b)
            section();
        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * rate / hostBlock / blocksPerRound));
        std::vector<double> times;
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
                times.push_back (timeRound ([&] { section(); }, blocksPerRound));
            state.SetIterationTime (1e-6 * median (times));
        }
        const double us = median (times);
        state.counters["us_per_block"] = us;
        state.counters["cpu_percent"] = 100.0 * us * 1e-6 / (hostBlock / rate);
        state.counters["saturation_factor"] = section.section.chain.getSaturation().getFactor();
        state.counters["clipper_factor"] = section.section.chain.getClipper().getConverterFactor();
    }
}

BENCHMARK (BM_RSQASoftRuveSection)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RSQASoftRuveSectionAlone)->ArgNames ({ "rate", "hq" })->Args ({ 44100, 1 })->Args ({ 48000, 1 })->Args ({ 96000, 1 })->Args ({ 48000, 0 })->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
