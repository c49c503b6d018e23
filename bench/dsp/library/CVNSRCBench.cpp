// The converter's x2 and /2 paths (the HQ road: double filtering, quality 0,
// stereo, host blocks of 512) beside the reference converter at a comparable pass
// band (0.814 of the lower rate's Nyquist), stop band (1.02) and attenuation
// (132 dB, 22 bits). Counter "realtime" is audio seconds per wall second.

#include "dsp/library/CVNSRC.h"

#include <benchmark/benchmark.h>

#if defined(CORVANE_HAVE_SOXR)
 #include <soxr.h>
#endif

#include <cmath>
#include <vector>

namespace
{
    constexpr unsigned block = 512;
    constexpr unsigned channels = 2;

    void fillNoise (CVNAudioBuffer<float>& b, unsigned n)
    {
        unsigned s = 1;
        for (unsigned c = 0; c < b.numChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                // The generator relies on unsigned wrap-around and runs on from one channel into
                // the next, so the channels differ while every run gets the same noise. The top 24
                // bits fit a float exactly, and the scaling puts them in [-0.5, 0.5).
                s = s * 1664525u + 1013904223u;
                b.channels[c][i] = static_cast<float> (s >> 8) / 16777216.0f - 0.5f;
            }
    }

    template <typename T = double>
    void runOurs (benchmark::State& state, double from, double to)
    {
        CVNSRC<T> src;
        // Doubling the input when going down gives both directions the same stretch of audio: 512
        // / 48000 and 1024 / 96000 are both about 10.7 ms.
        const unsigned maxIn = block * (from > to ? 2u : 1u);
        src.setup (from, maxIn, to, channels, 0);
        // The output capacity is asked for after setup, which receives the rates and the largest
        // input block.
        CVNAudioBuffer<float> in (channels, maxIn), out (channels, src.getDestCapacity());
        fillNoise (in, maxIn);
        unsigned produced = 0;
        for (auto _ : state)
        {
            src.processSrc (in, maxIn, out, produced);
            benchmark::DoNotOptimize (out.channels[0]);
        }
        // The value is the audio seconds of one iteration, which the flag multiplies by the
        // iterations and divides by the elapsed time. At 10.7 ms of audio, an iteration taking
        // 10.7 us reads as about 1000.
        state.counters["realtime"] = benchmark::Counter (static_cast<double> (maxIn) / from, benchmark::Counter::kIsIterationInvariantRate);
    }

    void BM_CVNSRC_Up2 (benchmark::State& state) { runOurs (state, 48000, 96000); }
    void BM_CVNSRC_Down2 (benchmark::State& state) { runOurs (state, 96000, 48000); }
    // The sidechain's converter in HQ mode: float filtering, the same design.
    void BM_CVNSRC_Up2Float (benchmark::State& state) { runOurs<float> (state, 48000, 96000); }

#if defined(CORVANE_HAVE_SOXR)
    void runSoxr (benchmark::State& state, double from, double to)
    {
        soxr_quality_spec_t q = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
        q.precision = 22;
        // With 48000 as the lower rate this is 40000 / 48000 * 0.9771, about 0.814, in both
        // directions. The clamp to 0.75..0.9 leaves that value alone and acts only at other rates.
        q.passband_end = 40000.0 / std::min (from, to) * 0.9771;
        q.passband_end = std::min (0.9, std::max (0.75, q.passband_end));
        q.stopband_begin = 1.02;
        // The _S formats are split, one buffer per channel, which is why soxr_process gets arrays
        // of channel pointers below.
        const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const soxr_runtime_spec_t rt = soxr_runtime_spec (1);
        soxr_error_t error = nullptr;
        soxr_t s = soxr_create (from, to, channels, &error, &io, &q, &rt);
        if (error != nullptr || s == nullptr)
        {
            state.SkipWithError ("soxr_create failed");
            return;
        }

        const unsigned maxIn = block * (from > to ? 2u : 1u);
        // Room for a doubled block plus 64 spare frames: 1088 going up, where about 1024 are due.
        const unsigned maxOut = maxIn * 2 + 64;
        CVNAudioBuffer<float> in (channels, maxIn), out (channels, maxOut);
        fillNoise (in, maxIn);
        // Both entries are written out by hand, so these lists must change together with the
        // channels constant.
        const void* inPtrs[channels] = { in.channels[0], in.channels[1] };
        void* outPtrs[channels] = { out.channels[0], out.channels[1] };
        for (auto _ : state)
        {
            std::size_t used = 0, produced = 0;
            soxr_process (s, inPtrs, maxIn, &used, outPtrs, maxOut, &produced);
            benchmark::DoNotOptimize (out.channels[0]);
        }
        soxr_delete (s);
        state.counters["realtime"] = benchmark::Counter (static_cast<double> (maxIn) / from, benchmark::Counter::kIsIterationInvariantRate);
    }

    void BM_soxr_Up2 (benchmark::State& state) { runSoxr (state, 48000, 96000); }
    void BM_soxr_Down2 (benchmark::State& state) { runSoxr (state, 96000, 48000); }
    BENCHMARK (BM_soxr_Up2);
    BENCHMARK (BM_soxr_Down2);
#endif
}

BENCHMARK (BM_CVNSRC_Up2);
BENCHMARK (BM_CVNSRC_Down2);
BENCHMARK (BM_CVNSRC_Up2Float);
