#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Parameters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
    using namespace tk27;

    /** Real-time factor (block duration / mean block time) and the worst block as a share
        of its duration, for TK27's DSP at rate, block size, mode and one of the settings:
        0 defaults, 1 everything maxed, 2 defaults with per-block Tape Amount and Filter
        Freq automation. */
    void BM_TK27DSP (benchmark::State& state)
    {
        const double rate = double (state.range (0));
        const int block = int (state.range (1));
        const unsigned os = unsigned (state.range (2));
        const int setting = int (state.range (3));

        CVNAbstractDSP::HostConfig c;
        c.maxBlockSize = block;
        c.sampleRate = rate;
        c.numInputChannels = c.numOutputChannels = 2;
        CVN0352DSP dsp (c, os);
        dsp.setTempoAndPosition (0.0, 120.0);
        if (setting == 1)
        {
            for (auto [index, value] : { std::pair { TapeAmount, 200.0f }, { TapeLofi, 200.0f }, { TapeWobble, 200.0f },
                                         { FilterAmount, 100.0f }, { SpringAmount, 100.0f }, { PanBinauralAmount, 100.0f },
                                         { PanSpread, 100.0f }, { Feedback, 90.0f }, { GlideOnOff, 1.0f } })
                dsp.setParameter (unsigned (index), value, true);
        }

        CVNAudioBuffer<float> in (2, unsigned (block)), out (2, unsigned (block));
        for (int i = 0; i < block; ++i)
            in.channels[0][i] = in.channels[1][i] = 0.25f * std::sin (0.05f * float (i));

        double worst = 0.0, total = 0.0;
        long blocks = 0;
        for (auto _ : state)
        {
            if (setting == 2)
            {
                dsp.setParameter (TapeAmount, float (blocks % 200), true);
                dsp.setParameter (FilterFreq, 200.0f + float ((blocks * 37) % 15000), true);
            }
            if (setting == 1 && blocks % 50 == 0)
                dsp.setParameter (ATime, blocks % 100 == 0 ? 500.0f : 750.0f, true); // glide moving
            const auto t0 = std::chrono::steady_clock::now();
            dsp.beginBlock();
            dsp.process (in, out, in, unsigned (block), false);
            dsp.endBlock();
            const double dt = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            benchmark::DoNotOptimize (out.channels[0]);
            if (blocks > 0) // the first call waits for the spring's loader
            {
                worst = std::max (worst, dt);
                total += dt;
            }
            ++blocks;
        }
        const double duration = block / rate;
        state.counters["realtime_factor"] = blocks > 1 ? duration / (total / double (blocks - 1)) : 0.0;
        state.counters["worst_block_share"] = worst / duration;
        state.SetItemsProcessed (state.iterations() * block);
    }

    void arguments (benchmark::internal::Benchmark* b)
    {
        for (long rate : { 44100L, 48000L, 96000L })
            for (long block : { 32L, 128L, 512L, 2048L })
                for (long os : { 0L, 1L })
                    for (long setting : { 0L, 1L, 2L })
                        b->Args ({ rate, block, os, setting });
    }
} // namespace

BENCHMARK (BM_TK27DSP)->Apply (arguments)->MinTime (0.2)->Unit (benchmark::kMicrosecond);
