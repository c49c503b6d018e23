// The loudness meter of both RSQA products' output stage, stereo at 48 kHz in host blocks
// of 512, over an hour of programme (noise whose level changes every few seconds, some of
// it under the gate): its cost per 100 ms hop must not grow with the time measured, as the
// gated values live in bounded histograms. BM_CVNLoudnessMeterHour reports the median CPU
// time per hop over the first and over the last minute (first_minute_ns_per_hop,
// last_minute_ns_per_hop), their ratio (growth) and the share of one core (cpu_percent).

#include "bench/support/BenchPacing.h"
#include "plugins/rsqa/CVNLoudnessMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    void BM_CVNLoudnessMeterHour (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        constexpr unsigned block = 512;
        constexpr int secondsPerSlice = 10;
        constexpr int slices = 360;
        const auto blocksPerSlice = unsigned (secondsPerSlice * rate / block);

        // One slice of programme per level, computed before anything is timed.
        std::mt19937 rng (5);
        std::normal_distribution<double> noise (0.0, 1.0);
        std::vector<CVNAudioBuffer<double>> programme;
        for (const double dB : { -14.0, -30.0, -80.0, -22.0, -45.0 })
        {
            CVNAudioBuffer<double> b (2, blocksPerSlice * block);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < b.numSamples; ++i)
                    b.getChannel (c)[i] = std::pow (10.0, dB / 20.0) * 0.3 * noise (rng);
            programme.push_back (std::move (b));
        }

        std::vector<double> first, last, all;
        for (auto _ : state)
        {
            CVNLoudnessMeter meter (2, block, rate, { CVNLoudnessMeter::integrated, CVNLoudnessMeter::loudnessRange }, { 1, 2 });
            CVNAudioBuffer<double> view;
            view.channels.assign (2, nullptr);
            view.numChannels = 2;
            for (int s = 0; s < slices; ++s)
            {
                const auto& source = programme[size_t (s * 7 % int (programme.size()))];
                const double t0 = corvane::bench::threadCpuSeconds();
                for (unsigned b = 0; b < blocksPerSlice; ++b)
                {
                    for (unsigned c = 0; c < 2; ++c)
                        view.channels[c] = const_cast<double*> (source.getChannel (c)) + size_t (b) * block;
                    meter.process (view, block);
                }
                const double nsPerHop = 1e9 * (corvane::bench::threadCpuSeconds() - t0) / (secondsPerSlice * 10.0);
                all.push_back (nsPerHop);
                if (s < 60 / secondsPerSlice)
                    first.push_back (nsPerHop);
                if (s >= slices - 60 / secondsPerSlice)
                    last.push_back (nsPerHop);
            }
            benchmark::DoNotOptimize (meter.readout (CVNLoudnessMeter::loudnessRange));
            state.SetIterationTime (1e-9 * corvane::bench::median (all));
        }
        const double a = corvane::bench::median (first), b = corvane::bench::median (last);
        state.counters["first_minute_ns_per_hop"] = a;
        state.counters["last_minute_ns_per_hop"] = b;
        state.counters["growth"] = b / a;
        state.counters["cpu_percent"] = 100.0 * corvane::bench::median (all) * 1e-9 / 0.1;
    }
} // namespace

BENCHMARK (BM_CVNLoudnessMeterHour)->Iterations (1)->UseManualTime()->Unit (benchmark::kNanosecond);
