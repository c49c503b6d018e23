// TK27's DSP class driven directly, without the plug-in around it, at rate, block size,
// mode and one of the settings: 0 defaults, 1 everything maxed, 2 defaults with per-block
// Tape Amount and Filter Freq automation.
//
// realtime_factor: audio time over the process CPU time (every thread, the spring's
// convolver workers included) of blocks run back to back. worst_block_share: the
// slowest block over its duration with the blocks paced at real time, as a host calls
// them, so the workers keep their pace. load_ms: construction up to the end of the
// first block, which waits for the spring's loader.

#include "bench/support/BenchPacing.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Parameters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    using namespace tk27;

    constexpr double pacedSeconds = 1.5;

    void BM_TK27DSP (benchmark::State& state)
    {
        const double rate = double (state.range (0));
        const int block = int (state.range (1));
        const unsigned os = unsigned (state.range (2));
        const int setting = int (state.range (3));

        const auto start = std::chrono::steady_clock::now();
        CVNAbstractDSP::HostConfig c;
        c.maxBlockSize = block;
        c.sampleRate = rate;
        c.numInputChannels = c.numOutputChannels = 2;
        CVN0352DSP dsp (c, os);
        // The spring joins in only once its responses are in: time it complete.
        dsp.finishBackgroundWork();
        dsp.setTempoAndPosition (0.0, 120.0);
        if (setting == 1)
        {
            for (auto [index, value] : { std::pair { TapeAmount, 200.0f }, { TapeLofi, 200.0f }, { TapeWobble, 200.0f },
                                         { FilterAmount, 100.0f }, { SpringAmount, 100.0f }, { PanBinauralAmount, 100.0f },
                                         { PanSpread, 100.0f }, { Feedback, 90.0f }, { GlideOnOff, 1.0f } })
                dsp.setParameter (unsigned (index), value, true);
        }

        CVNAudioBuffer<float> in (2, unsigned (block)), out (2, unsigned (block));
        long blocks = 0;
        // Within a glide of 1 s, so the glide never rests.
        const long glideBlocks = std::max (1L, long (0.5 * rate / block));

        const double duration = block / rate;
        const long measuredBlocks = std::max (4L, long (corvane::bench::measuredSeconds() / duration));
        const long pacedBlocks = std::max (4L, long (corvane::bench::pacedSeconds (pacedSeconds) / duration));
        // The input is computed before anything is timed, so the figures are the DSP's alone.
        const bool hashing = std::getenv ("CORVANE_BENCH_HASH") != nullptr;
        std::vector<float> signal (size_t (block) * size_t (1 + (hashing ? 3000 : measuredBlocks + pacedBlocks)));
        double phase = 0.0;
        for (auto& x : signal)
        {
            x = float (0.25 * std::sin (phase));
            phase += 0.05;
        }

        const auto runBlock = [&]
        {
            const float* x = signal.data() + (size_t (blocks) * size_t (block)) % signal.size();
            std::copy_n (x, block, in.channels[0]);
            std::copy_n (x, block, in.channels[1]);
            if (setting == 2)
            {
                dsp.setParameter (TapeAmount, float (blocks % 200), true);
                dsp.setParameter (FilterFreq, 200.0f + float ((blocks * 37) % 15000), true);
            }
            if (setting == 1 && blocks % glideBlocks == 0)
                dsp.setParameter (ATime, (blocks / glideBlocks) % 2 == 0 ? 500.0f : 750.0f, true);
            dsp.beginBlock();
            dsp.process (in, out, in, unsigned (block), false);
            dsp.endBlock();
            benchmark::DoNotOptimize (out.channels[0]);
            ++blocks;
        };

        runBlock();
        // CORVANE_BENCH_HASH: instead of timing, a hash of the next 3000 blocks' output, to
        // check that a change meant to keep the output bit for bit does.
        if (hashing)
        {
            unsigned long long h = 1469598103934665603ull;
            for (int b = 0; b < 3000; ++b)
            {
                runBlock();
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                    {
                        uint32_t u;
                        std::memcpy (&u, &out.channels[c][i], sizeof u);
                        h = (h ^ u) * 1099511628211ull;
                    }
            }
            std::fprintf (stderr, "output hash %016llx\n", h);
            return;
        }
        const double loadMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        double cpu = 0.0;
        corvane::bench::PacedShares shares;
        for (auto _ : state)
        {
            const double cpu0 = corvane::bench::processCpuSeconds();
            for (long b = 0; b < measuredBlocks; ++b)
                runBlock();
            cpu = corvane::bench::processCpuSeconds() - cpu0;

            const auto paced = corvane::bench::runPaced (duration, pacedBlocks, [&] (size_t) { runBlock(); });
            shares = corvane::bench::sharesOf (paced.times, duration);
            corvane::bench::traceSlowest (paced.times);
            state.SetIterationTime (cpu / double (measuredBlocks));
        }
        state.counters["realtime_factor"] = cpu > 0.0 ? double (measuredBlocks) * duration / cpu : 0.0;
        state.counters["worst_block_share"] = shares.worst;
        state.counters["mean_block_share"] = shares.mean;
        state.counters["load_ms"] = loadMs;
        state.SetItemsProcessed (measuredBlocks * block);
    }

    void arguments (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "rate", "block", "hq", "setting" });
        for (long rate : { 44100L, 48000L, 96000L })
            for (long block : { 32L, 128L, 512L, 2048L })
                for (long os : { 0L, 1L })
                    for (long setting : { 0L, 1L, 2L })
                        b->Args ({ rate, block, os, setting });
    }
} // namespace

BENCHMARK (BM_TK27DSP)->Apply (arguments)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);

namespace
{
    /** What a host's reset (processing switched off and on) costs TK27's DSP at a rate, in
        normal or HQ mode, with the spring loaded and ringing: the time of one reset, and
        the slowest reset with the block after it. */
    void BM_TK27DSPReset (benchmark::State& state)
    {
        CVNAbstractDSP::HostConfig c;
        c.maxBlockSize = 256;
        c.sampleRate = double (state.range (0));
        c.numInputChannels = c.numOutputChannels = 2;
        CVN0352DSP dsp (c, unsigned (state.range (1)));
        dsp.finishBackgroundWork();
        dsp.setTempoAndPosition (0.0, 120.0);
        dsp.setParameter (tk27::SpringAmount, 50.0f, true);
        CVNAudioBuffer<float> in (2, 256), out (2, 256);
        for (unsigned i = 0; i < 256; ++i)
            in.channels[0][i] = in.channels[1][i] = float (0.25 * std::sin (0.05 * i));
        const auto block = [&]
        {
            dsp.beginBlock();
            dsp.process (in, out, in, 256, false);
            dsp.endBlock();
        };
        for (int b = 0; b < 200; ++b)
            block();
        using clock = std::chrono::steady_clock;
        const auto seconds = [] (clock::time_point a, clock::time_point b) { return std::chrono::duration<double> (b - a).count(); };
        double worstWithBlock = 0.0, blocks = 0.0;
        int blockCount = 0;
        for (auto _ : state)
        {
            const auto t0 = clock::now();
            dsp.reset();
            const auto t1 = clock::now();
            block();
            const auto t2 = clock::now();
            state.SetIterationTime (seconds (t0, t1));
            worstWithBlock = std::max (worstWithBlock, seconds (t0, t2));
            for (int b = 0; b < 20; ++b)
            {
                const auto b0 = clock::now();
                block();
                blocks += seconds (b0, clock::now());
                ++blockCount;
            }
        }
        const double duration = 256.0 / c.sampleRate;
        state.counters["block_share"] = benchmark::Counter (duration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        // The reset with the block after it (the one a host's reset delays), the slowest of
        // the iterations, and an ordinary block for comparison, as shares of a block.
        state.counters["worst_reset_and_block_share"] = worstWithBlock / duration;
        state.counters["mean_block_share"] = blockCount > 0 ? blocks / blockCount / duration : 0.0;
    }
} // namespace

BENCHMARK (BM_TK27DSPReset)->ArgNames ({ "rate", "hq" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1 } })->Iterations (20)->UseManualTime()->Unit (benchmark::kMicrosecond);
