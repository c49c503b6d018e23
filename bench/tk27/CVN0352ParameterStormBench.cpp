// What parameter changes cost TK27's DSP: every block, one parameter (or all 71 at once)
// jumps to a random value on its grid, as a host's automation lane drawn with steps would
// send it, at 48 kHz in 512-sample blocks, beside the same DSP with nothing moving.
//
// Figures: mean_us and worst_us per block and their shares of the block's duration
// (mean_block_share, worst_block_share, p999_block_share), blocks paced at real time;
// extra_us: the mean over the same DSP at rest. The DSP class is driven directly (no
// wrapper, so HQ Mode, Master On/Off and the trims change nothing here; the hosted
// benchmark covers those).

#include "bench/support/BenchPacing.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Parameters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr double pacedSeconds = 4.0;
    constexpr double warmUpSeconds = 9.0;

    struct StormRun
    {
        corvane::bench::PacedShares shares;
        double meanUs = 0.0, worstUs = 0.0;
    };

    /** parameter: an index, -1 for all of them, -2 for none. */
    StormRun run (int parameter)
    {
        CVNAbstractDSP::HostConfig c;
        c.maxBlockSize = block;
        c.sampleRate = rate;
        c.numInputChannels = c.numOutputChannels = 2;
        CVN0352DSP dsp (c, 0);
        dsp.setTempoAndPosition (0.0, 120.0);

        CVNAudioBuffer<float> in (2, block), out (2, block);
        const double duration = block / rate;
        const long pacedBlocks = long (corvane::bench::pacedSeconds (pacedSeconds) / duration);
        const long warmUpBlocks = long (warmUpSeconds / duration);
        std::vector<float> signal (size_t (block) * 97);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = float (0.25 * std::sin (0.05 * double (i)));

        // The values are drawn before anything is timed.
        std::mt19937 rng (71);
        std::uniform_real_distribution<float> u (0.0f, 1.0f);
        const unsigned moving = parameter == -1 ? tk27::numParameters : parameter >= 0 ? 1u : 0u;
        std::vector<float> values (size_t (pacedBlocks + warmUpBlocks) * moving);
        for (size_t k = 0; k < values.size(); ++k)
        {
            const unsigned index = parameter == -1 ? unsigned (k % tk27::numParameters) : unsigned (parameter);
            values[k] = tk27::roundToStep (index, tk27::fromNormalised (index, u (rng)), 0);
        }

        long blocks = 0;
        const auto runBlock = [&]
        {
            const float* x = signal.data() + (size_t (blocks) * block) % signal.size();
            std::copy_n (x, block, in.channels[0]);
            std::copy_n (x, block, in.channels[1]);
            const float* v = values.data() + size_t (blocks) * moving;
            for (unsigned k = 0; k < moving; ++k)
                dsp.setParameter (parameter == -1 ? k : unsigned (parameter), v[k], false);
            dsp.beginBlock();
            dsp.process (in, out, in, block, false);
            dsp.endBlock();
            benchmark::DoNotOptimize (out.channels[0]);
            ++blocks;
        };

        // The first block waits for the spring's loader. Then more than the longest delay
        // goes in, so every delay storage is full, as in a session that has played a while.
        for (long b = 0; b < warmUpBlocks; ++b)
            runBlock();
        std::this_thread::sleep_for (std::chrono::milliseconds (300));

        const auto paced = corvane::bench::runPaced (duration, pacedBlocks, [&] (size_t) { runBlock(); });
        corvane::bench::traceSlowest (paced.times);
        StormRun r;
        r.shares = corvane::bench::sharesOf (paced.times, duration);
        r.meanUs = r.shares.mean * duration * 1e6;
        r.worstUs = r.shares.worst * duration * 1e6;
        return r;
    }

    void BM_TK27DSPParameterStorm (benchmark::State& state)
    {
        const int parameter = int (state.range (0));
        StormRun moving, rest;
        for (auto _ : state)
        {
            rest = run (-2);
            moving = run (parameter);
            state.SetIterationTime (moving.meanUs * 1e-6);
        }
        state.counters["mean_us"] = moving.meanUs;
        state.counters["worst_us"] = moving.worstUs;
        state.counters["extra_us"] = moving.meanUs - rest.meanUs;
        state.counters["mean_block_share"] = moving.shares.mean;
        state.counters["worst_block_share"] = moving.shares.worst;
        state.counters["p999_block_share"] = moving.shares.perMille;
    }

    void arguments (benchmark::internal::Benchmark* b)
    {
        b->ArgName ("parameter");
        b->Arg (-1);
        for (long p = 0; p < long (tk27::numParameters); ++p)
            b->Arg (p);
    }
} // namespace

BENCHMARK (BM_TK27DSPParameterStorm)->Apply (arguments)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
