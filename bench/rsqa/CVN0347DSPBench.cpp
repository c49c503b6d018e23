// RSQA's DSP alone, as the wrapper drives it in normal mode (48 kHz, host blocks of 512,
// stereo, the sidechain silent), at its defaults on the hosted benchmarks' programme (a
// 220 Hz sine at -12 dBFS). BM_CVN0347DSP reports us_per_block (median of rounds of
// thread CPU time) and cpu_percent of one core; BM_CVN0347DSPParts splits the block into
// the compressor, the soft-clip section and the output stage (us_per_block of each).
// BM_CVN0347DSPReformulations/setting runs the DSP beside one set to the exact per-sample
// forms of the smoother and the clipper's release, in alternating rounds (setting 0 the
// defaults, 1 compressing: Threshold -30 dB, Ratio 4:1, Drive 200 %, Input +6 dB), and
// reports exact_us, us and their ratio.
// BM_CVN0347SectionsOff/section times a section on, off, and off with its gain still
// applied (how it ran before a section that is off skipped it), in alternating rounds:
// section 0 the compressor (Compression On/Off), 1 the soft-clip section (Soft Ruve On/Off),
// each its own part of the block (Master On/Off is the wrapper's: the product runs on under
// it, see BM_RSQAFamilyBesidePeers). It reports on_us, off_us, off_applied_us and off_share = off_us / on_us (goal
// 0.15) beside off_applied_share.

#include "bench/support/BenchPacing.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr unsigned block = 512;
    constexpr int blocksPerRound = 16;

    CVNAbstractDSP::HostConfig hostConfig() { return CVNAbstractDSP::HostConfig::stereo (rate, int (block)); }

    struct Run
    {
        Run() : dsp (hostConfig(), 0), in (2, block), out (2, block), sidechain (2, block), signal (size_t (rate))
        {
            for (size_t i = 0; i < signal.size(); ++i)
                signal[i] = float (0.25 * std::sin (2.0 * M_PI * 220.0 * double (i) / rate));
            sidechain.clear (block);
        }

        void fill() noexcept
        {
            for (uint32_t c = 0; c < 2; ++c)
                std::copy_n (signal.data() + position, block, in.getChannel (c));
            position = (position + block) % (signal.size() - block);
        }

        void operator()() noexcept
        {
            fill();
            dsp.beginBlock();
            dsp.process (in, out, sidechain, block, false);
            dsp.postProcess (out, block);
            dsp.endBlock();
            benchmark::DoNotOptimize (out.getChannel (0));
        }

        CVN0347DSP dsp;
        CVNAudioBuffer<float> in, out, sidechain;
        std::vector<float> signal;
        size_t position = 0;
    };

    /** Rounds of a and b in turn; the medians of each. */
    template <typename A, typename B>
    std::pair<double, double> alternating (A&& a, B&& b)
    {
        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * rate / block / blocksPerRound));
        std::vector<double> ta, tb;
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < 2; ++k)
            {
                const double t0 = corvane::bench::threadCpuSeconds();
                for (int i = 0; i < blocksPerRound; ++i)
                    k == 0 ? a() : b();
                (k == 0 ? ta : tb).push_back (1e6 * (corvane::bench::threadCpuSeconds() - t0) / blocksPerRound);
            }
        return { corvane::bench::median (ta), corvane::bench::median (tb) };
    }

    template <typename F>
    double median (F&& run)
    {
        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * rate / block / blocksPerRound));
        std::vector<double> t;
        for (int r = 0; r < rounds; ++r)
        {
            const double t0 = corvane::bench::threadCpuSeconds();
            for (int b = 0; b < blocksPerRound; ++b)
                run();
            t.push_back (1e6 * (corvane::bench::threadCpuSeconds() - t0) / blocksPerRound);
        }
        return corvane::bench::median (t);
    }

    void BM_CVN0347DSP (benchmark::State& state)
    {
        Run run;
        for (int b = 0; b < 100; ++b)
            run();
        double us = 0.0;
        for (auto _ : state)
        {
            us = median (run);
            state.SetIterationTime (1e-6 * us);
        }
        state.counters["us_per_block"] = us;
        state.counters["cpu_percent"] = 100.0 * us * 1e-6 / (block / rate);
    }

    void BM_CVN0347DSPParts (benchmark::State& state)
    {
        Run run;
        for (int b = 0; b < 100; ++b)
            run();
        auto& d = run.dsp;
        double comp = 0.0, chain = 0.0, output = 0.0;
        for (auto _ : state)
        {
            comp = median ([&]
            {
                run.fill();
                d.beginBlock();
                d.work.copyFrom (run.in, block);
                float gr = 0.0f;
                d.comp.process (d.work, run.sidechain, false, block, &gr);
                d.endBlock();
                benchmark::DoNotOptimize (d.work.getChannel (0));
            });
            chain = median ([&]
            {
                run.fill();
                d.beginBlock();
                d.work.copyFrom (run.in, block);
                d.chain.processSoftRuveChain (d.work, block);
                d.endBlock();
                benchmark::DoNotOptimize (d.work.getChannel (0));
            });
            output = median ([&]
            {
                run.fill();
                d.beginBlock();
                d.postProcess (run.in, block);
                d.endBlock();
                benchmark::DoNotOptimize (run.in.getChannel (0));
            });
            state.SetIterationTime (1e-6 * (comp + chain + output));
        }
        state.counters["compressor_us"] = comp;
        state.counters["soft_clip_us"] = chain;
        state.counters["output_stage_us"] = output;
    }
    void BM_CVN0347DSPReformulations (benchmark::State& state)
    {
        Run fast, exact;
        exact.dsp.comp.setExactSmoother (true);
        exact.dsp.chain.getClipper().setExactRelease (true);
        exact.dsp.chain.getClipper().setExactSampleStage (true);
        exact.dsp.chain.getClipper().setExactWarp (true);
        exact.dsp.chain.getSaturation().setExactSaturation (true);
        if (state.range (0) != 0)
            for (auto* r : { &fast, &exact })
                for (const auto& [index, v] : { std::pair { rsqa::Threshold, -30.0f }, { rsqa::Ratio, 4.0f }, { rsqa::SoftRuveDrive, 200.0f },
                                                { rsqa::SoftRuveInput, 6.0f } })
                    r->dsp.setParameter (unsigned (index), v, false);
        for (int b = 0; b < 100; ++b)
        {
            fast();
            exact();
        }
        std::pair<double, double> us;
        for (auto _ : state)
        {
            us = alternating (fast, exact);
            state.SetIterationTime (1e-6 * us.first);
        }
        state.counters["us"] = us.first;
        state.counters["exact_us"] = us.second;
        state.counters["over_exact"] = us.first / us.second;
    }

    void BM_CVN0347SectionsOff (benchmark::State& state)
    {
        const int section = int (state.range (0));
        Run on, off, offApplied;
        const unsigned switchIndex = section == 0 ? unsigned (rsqa::CompressionOnOff) : unsigned (rsqa::SoftRuveOnOff);
        for (auto* r : { &off, &offApplied })
            r->dsp.setParameter (switchIndex, 0.0f, false);
        offApplied.dsp.comp.setAlwaysApplyGain (true);
        offApplied.dsp.chain.setAlwaysApplyGain (true);
        // The section's own part of the block.
        const auto part = [section] (Run& r)
        {
            return [section, &r]
            {
                auto& d = r.dsp;
                r.fill();
                d.beginBlock();
                d.work.copyFrom (r.in, block);
                if (section == 0)
                {
                    float gr = 0.0f;
                    d.comp.process (d.work, r.sidechain, false, block, &gr);
                }
                else
                    d.chain.processSoftRuveChain (d.work, block);
                d.endBlock();
                benchmark::DoNotOptimize (d.work.getChannel (0));
            };
        };
        auto a = part (on), b = part (off), c = part (offApplied);
        // Past every fade.
        for (int k = 0; k < 100; ++k)
        {
            a();
            b();
            c();
        }
        std::pair<double, double> onOff, onApplied;
        for (auto _ : state)
        {
            onOff = alternating (a, b);
            onApplied = alternating (a, c);
            state.SetIterationTime (1e-6 * onOff.second);
        }
        state.counters["on_us"] = onOff.first;
        state.counters["off_us"] = onOff.second;
        state.counters["off_applied_us"] = onApplied.second;
        state.counters["off_share"] = onOff.second / onOff.first;
        state.counters["off_applied_share"] = onApplied.second / onApplied.first;
    }
} // namespace

BENCHMARK (BM_CVN0347SectionsOff)->ArgName ("section")->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CVN0347DSPReformulations)->ArgName ("setting")->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CVN0347DSP)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CVN0347DSPParts)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
