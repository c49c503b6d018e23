#include "dsp/library/CVNFAMEQ.h"
#include "dsp/library/CVNMinPhase.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    // A tape-like response in dB over the half spectrum of n points at 48 kHz.
    std::vector<double> tapeLikeResponse (unsigned half, double sign)
    {
        std::vector<double> db (half);
        for (unsigned k = 0; k < half; ++k)
        {
            const double f = std::max (k * 24000.0 / half, 10.0);
            db[k] = sign * (4.0 * std::sin (std::log (f)) - 6.0 / (1.0 + std::exp (-(f - 12000.0) / 2000.0)));
        }
        return db;
    }

    // One minimum-phase design from dB (the equaliser's use) of the given size.
    void minimumPhaseDesign (benchmark::State& state)
    {
        const auto n = unsigned (state.range (0));
        CVNMinPhase design (n, 0);
        const auto db = tapeLikeResponse (n / 2, 1.0);
        std::vector<double> out (n);
        for (auto _ : state)
        {
            std::copy (db.begin(), db.end(), design.getMagnitude());
            design.compute (out.data(), true);
            benchmark::DoNotOptimize (out.data());
        }
    }

    // A whole response change of the tape stage's equaliser (stereo, 4096 taps, 48 kHz),
    // designed on the calling thread: the design, the window and the kernel install into
    // the idle convolver, then one block (128) that starts the crossover.
    void equaliserRedesign (benchmark::State& state)
    {
        CVNFAMEQ<float, double> eq;
        eq.setup (128, 48000.0, 2, 4096, false, 1.0);
        eq.setFadeTime (0.0);
        const auto up = tapeLikeResponse (2048, 1.0), down = tapeLikeResponse (2048, -1.0);
        CVNAudioBuffer<float> buffer (2, 128);
        eq.process (buffer, 128);
        bool flip = false;
        for (auto _ : state)
        {
            flip = ! flip;
            eq.setResponse (flip ? up.data() : down.data());
            eq.process (buffer, 128);
            eq.process (buffer, 128); // the zero-length crossover ends
            benchmark::DoNotOptimize (buffer.getChannel (0));
        }
    }
}

BENCHMARK (minimumPhaseDesign)->Name ("MinPhase/design")->Arg (1024)->Arg (4096)->Arg (8192);
BENCHMARK (equaliserRedesign)->Name ("FAMEQ/stereo4096/redesign");
