// RSQA Soft Ruve's panel. In its editor with the processor playing tone steps in real time
// (stereo, Soft Ruve Input +6 dB), the pane open on page 0 (the emphasis display) or 1:
//   BM_EditorFrame/SoftRuve (software, scale, page): one frame of the whole editor, as
//     BM_EditorFrame/RSQA.
//   BM_EditorIdle/SoftRuve (software): the editor's share of a core on a stopped host, as
//     BM_EditorIdle/RSQA.
// The editor benchmarks need a display (xvfb-run or a desktop).
// Headless: the DSP's pushes of one 512-sample stereo block at 48 kHz on the
// keys the panel takes (0 with its envelopes decimated by 5 and its two peaks, 1 the twelve
// read-outs, 2 the VU feed, 3 the emphasis detector) and the render thread's dispatch of
// them to the panel's layers, as BM_MeterDispatch512/SoftRuve-panel.

#include "bench/support/PlayingEditorBench.h"
#include "dsp/library/MeterMessaging.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "tests/support/ProcessorRuns.h"
#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveMeters.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr uint32_t block = 512;
    const XQSketchAudioParams audio { block, block, rate, rate, 2, 2, 0, 1, 1 };

    void BM_MeterDispatchSoftRuvePanel (benchmark::State& state)
    {
        using namespace rsqasoftruve;
        MeterMessaging hub (meterCount, 46);
        CVN0348XQVSketch panel (product(), { 870, 436, false }, audio, &hub);
        hub.setDisabled (false);

        // Sixteen blocks of a tone that moves from block to block, made beforehand.
        constexpr int rounds = 16;
        std::vector<CVNAudioBuffer<float>> output, envelopes;
        double phase = 0.0;
        for (int r = 0; r < rounds; ++r)
        {
            output.emplace_back (2, block);
            envelopes.emplace_back (2, block);
            const auto amplitude = 0.1 + 0.05 * r;
            for (uint32_t i = 0; i < block; ++i)
            {
                const auto v = (float) (amplitude * std::sin (phase));
                phase += 2.0 * 3.141592653589793 * 1000.0 / rate;
                for (uint32_t c = 0; c < 2; ++c)
                {
                    output.back().channels[c][i] = v;
                    envelopes.back().channels[c][i] = std::abs (v) + 1e-3f;
                }
            }
        }
        std::array<float, 12> readouts {};
        readouts.fill (-3.0f);

        int r = 0;
        for (auto _ : state)
        {
            hub.push (SoftRuveMeter, 0, envelopes[(size_t) r], (block + 4) / 5);
            hub.push (SoftRuveMeter, 1, std::array<float, 2> { 0.5f, 0.4f });
            hub.push (ReadoutMeter, 0, readouts);
            hub.push (VUMeter, 0, output[(size_t) r], block);
            hub.push (EmphasisMeter, 0, output[(size_t) r], block);
            hub.dispatch();
            benchmark::DoNotOptimize (panel.shared.vuMeter->getQueued());
            r = (r + 1) % rounds;
        }
        hub.unsubscribeAll();
    }
    std::unique_ptr<juce::XQVAudioProcessor> makePlaying (int page)
    {
        using namespace rsqasoftruve;
        auto processor = std::make_unique<juce::XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                                    { return std::make_shared<CVN0348DSP> (c, os); });
        processor->setBusesLayout (
            corvane::test::busesOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()));
        for (const auto& [index, plain] : { std::pair { (unsigned) SoftRuveInput, 6.0f }, std::pair { (unsigned) AdvPage, (float) page } })
            processor->getParameterPointer (index)->setValue (product().toNormalised (index, plain));
        processor->setRateAndBufferSizeDetails (rate, (int) block);
        processor->prepareToPlay (rate, (int) block);
        return processor;
    }

    void BM_SoftRuveEditorFrame (benchmark::State& state) { corvane::bench::measureEditorFrame (state, makePlaying); }

    // Long enough for the soft-clip trail to have faded (2 s) and the needle to rest.
    void BM_SoftRuveEditorIdle (benchmark::State& state) { corvane::bench::measureEditorIdle (state, makePlaying, 0, 4000); }

    const int registered = []
    {
        for (const int software : { 1, 0 })
            for (const int scale : { 1, 2 })
                for (const int page : { 0, 1 })
                    benchmark::RegisterBenchmark ("BM_EditorFrame/SoftRuve", BM_SoftRuveEditorFrame)
                        ->ArgNames ({ "software", "scale", "page" })
                        ->Args ({ software, scale, page })
                        ->UseManualTime()
                        ->Unit (benchmark::kMillisecond)
                        ->MinTime (0.5);
        benchmark::RegisterBenchmark ("BM_EditorIdle/SoftRuve", BM_SoftRuveEditorIdle)
            ->ArgName ("software")
            ->Arg (1)
            ->Arg (0)
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
        return 0;
    }();

    BENCHMARK (BM_MeterDispatchSoftRuvePanel)->Name ("BM_MeterDispatch512/SoftRuve-panel")->Unit (benchmark::kMicrosecond);
}
