// RSQA's own parameter road, without a host in between: the processor built as the plug-in
// builds it (DSP passing audio through), 48 kHz, 512-sample stereo blocks, and before every
// block each automated parameter handed over as JUCE's wrappers hand a host's change over
// (the value set, the listeners told), then the block, all on an audio thread of its own
// as in a host. Set against the hosted figures of BM_RSQAPlugin, it shows what of the road
// is ours and what the host and the wrapper add. us_per_block is thread CPU time.
//
// automated: 0 none, 1 all 57 (the Master, HQ and Reset Meters switches keep their state),
// 2 the same without the two trims, whose gain ramps are DSP work.

#include "bench/support/BenchPacing.h"
#include "framework/core/XQVAudioProcessor.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
constexpr int block = 512;
constexpr int valueRows = 64;

double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return double (t.tv_sec) + 1e-9 * double (t.tv_nsec);
}

/** Row r holds, by host number, the values block r (mod valueRows) gives the parameters;
    NaN for a parameter left alone. Computed before timing. */
std::vector<std::vector<float>> automationValues (int64_t setting)
{
    std::vector<std::vector<float>> rows (valueRows, std::vector<float> (rsqa::numParameters, std::nanf ("")));
    if (setting == 0)
        return rows;
    for (int r = 0; r < valueRows; ++r)
        for (int k = 0; k < int (rsqa::numParameters); ++k)
        {
            const auto index = rsqa::parameterFocusOrder[(size_t) k];
            const auto wobble = 0.05f * float (r % 4);
            auto& v = rows[(size_t) r][(size_t) k];
            if (index == rsqa::MasterOnOff)
                v = 0.8f + wobble;
            else if (index == rsqa::HQMode || index == rsqa::ResetMeters)
                v = 0.05f + wobble;
            else if (! (setting == 2 && (index == rsqa::PreprocessInputGain || index == rsqa::PostprocessOutputGain)))
                v = std::fmod (0.37f + 0.113f * float (k) + 0.0173f * float (r), 1.0f);
        }
    return rows;
}

void BM_RSQAProcessorRoad (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::XQVAudioProcessor processor (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0347DSP> (c, os);
    });
    processor.prepareToPlay (48000.0, block);
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const auto rows = automationValues (state.range (0));
    const long blocks = long (corvane::bench::measuredSeconds() * 48000.0 / block) * 8;

    double seconds = 0.0;
    for (auto _ : state)
    {
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (channels, block);
            juce::MidiBuffer midi;
            const auto& list = processor.getParameters();
            const auto run = [&] (long b)
            {
                for (int ch = 0; ch < channels; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, block);
                const auto& row = rows[size_t (b % valueRows)];
                for (int k = 0; k < int (rsqa::numParameters); ++k)
                    if (! std::isnan (row[(size_t) k]))
                    {
                        list[k]->setValue (row[(size_t) k]);
                        list[k]->sendValueChangedMessageToListeners (row[(size_t) k]);
                    }
                processor.processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            };
            for (long b = 0; b < 64; ++b)
                run (b);
            const auto t0 = threadCpuSeconds();
            for (long b = 0; b < blocks; ++b)
                run (b);
            seconds = (threadCpuSeconds() - t0) / double (blocks);
        });
        audio.join();
        state.SetIterationTime (seconds);
    }
    state.counters["us_per_block"] = seconds * 1e6;
}
} // namespace

BENCHMARK (BM_RSQAProcessorRoad)->ArgName ("automated")->Arg (0)->Arg (1)->Arg (2)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
