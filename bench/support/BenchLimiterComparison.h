#pragma once

// The RSQA products' speed goal: at least as fast as LSP Limiter Stereo (Debian's
// lsp-plugins-lv2), with x42 dpl (Debian's x42-plugins) reported too, both at their
// defaults, hosted through JUCE's LV2 format in the same run on the same signal, in
// alternating rounds so a busy machine slows all alike; without a package its comparison is
// skipped and the label says why.

#include "bench/support/BenchHostedEffect.h"
#include "bench/support/BenchPacing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace corvane::bench
{
    /** A whole number of blocks of a hot signal at rate: noise and a low sine peaking about
        4 dB over full scale, so a limiter works. */
    inline std::vector<float> hotSignal (double rate, unsigned blockLength)
    {
        std::mt19937_64 rng (5);
        std::normal_distribution<double> d (0.0, 0.25);
        std::vector<float> x (size_t (blockLength) * size_t (std::ceil (rate / blockLength)));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float (d (rng) + 0.8 * std::sin (2.0 * M_PI * 110.0 * double (i) / rate));
        return x;
    }

    /** The thread CPU time per block (microseconds) of blocks runs of run. */
    inline double timeRound (const std::function<void()>& run, int blocks)
    {
        const double t0 = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
            run();
        return 1e6 * (threadCpuSeconds() - t0) / blocks;
    }

    /** Times ours (one host block per call, warmed up by the caller) beside the two
        limiters on signal (a whole number of blocks) at rate. Figures: medians over the
        rounds, us_per_block, cpu_percent of one core, lsp_us_per_block,
        share_of_lsp_percent (the goal: at most 100), x42_us_per_block and
        share_of_x42_percent. */
    inline void timeBesideTheLimiters (benchmark::State& state, double rate, int hostBlock, int blocksPerRound,
                                       const std::vector<float>& signal, const std::function<void()>& ours)
    {
        HostedEffect lsp ("http://lsp-plug.in/plugins/lv2/limiter_stereo", "LSP Limiter Stereo (Debian's lsp-plugins-lv2)", rate, unsigned (hostBlock));
        HostedEffect dpl ("http://gareus.org/oss/lv2/dpl#stereo", "x42 dpl (Debian's x42-plugins)", rate, unsigned (hostBlock));
        size_t position = 0;
        const auto hosted = [&] (HostedEffect& p)
        {
            p.process (signal.data() + position);
            position = (position + size_t (hostBlock)) % signal.size();
        };
        // A second for the references' first ramps.
        for (int b = 0; b < int (rate / hostBlock); ++b)
            for (auto* p : { &lsp, &dpl })
                if (p->loaded())
                    hosted (*p);
        waitForBackgroundWork();

        const int rounds = std::max (8, int (measuredSeconds() * rate / hostBlock / blocksPerRound));
        std::vector<double> oursTimes, lspTimes, dplTimes;
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
            {
                oursTimes.push_back (timeRound (ours, blocksPerRound));
                if (lsp.loaded())
                    lspTimes.push_back (timeRound ([&] { hosted (lsp); }, blocksPerRound));
                if (dpl.loaded())
                    dplTimes.push_back (timeRound ([&] { hosted (dpl); }, blocksPerRound));
            }
            state.SetIterationTime (1e-6 * median (oursTimes));
        }
        const double us = median (oursTimes);
        state.counters["us_per_block"] = us;
        state.counters["cpu_percent"] = 100.0 * us * 1e-6 / (hostBlock / rate);
        std::string label;
        if (lsp.loaded())
        {
            state.counters["lsp_us_per_block"] = median (lspTimes);
            state.counters["share_of_lsp_percent"] = 100.0 * us / median (lspTimes);
        }
        else
            label += lsp.why + "; ";
        if (dpl.loaded())
        {
            state.counters["x42_us_per_block"] = median (dplTimes);
            state.counters["share_of_x42_percent"] = 100.0 * us / median (dplTimes);
        }
        else
            label += dpl.why;
        if (! label.empty())
            state.SetLabel (label);
    }
} // namespace corvane::bench
