// RSQA's panel. In RSQA's editor with the processor playing tone steps through the main
// input and the sidechain in real time, the pane open on page 0 or 1:
//   BM_EditorFrame/RSQA (software, scale, page): one frame of the whole editor on the raster
//     path (the editor painted whole) or on the OpenGL path (a frame requested and drawn);
//     draw_ms is the renderer's own time for the frame.
//   BM_EditorIdle/RSQA (software): the share of one core the whole process takes with the
//     editor open on a stopped host that pushes silence every block (cpu_percent), the same
//     processor fed alone (processor_alone_percent) and the difference, the editor's share.
// Headless, on the panel as the sketch host drives it:
//   BM_SketchFrameRaster/RSQA-panel (scale, page): one frame of the panel alone on the raster
//     path (meters dispatched, update, animation, drawing and composition) while the
//     processor plays.
//   BM_RSQAFilterResponse: a filter change's response (two ladder models, the tilt, 274
//     points, the curve's path and the spectrum's clip).
//   BM_RSQAColorBarsAnalysis/<rate>: the colour bars' analysis of one frame's samples.
//   BM_MeterDispatch512/RSQA-panel: the DSP's pushes of one 512-sample stereo block on
//     keys 0 to 9 and the render thread's dispatch of them to the panel's listeners.
// The editor benchmarks need a display (xvfb-run or a desktop).

#include "bench/support/BenchEditor.h"
#include "bench/support/PlayingEditorBench.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "tests/plugins/rsqa/RSQASketchRig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace
{

/** RSQA's processor as the editor benchmarks play it: the sidechain fed too. */
std::unique_ptr<juce::XQVAudioProcessor> makePlaying (int page)
{
    return corvane::test::makeRSQAProcessor (48000.0, 512, { { rsqa::AdvPage, (float) page } });
}

void BM_RSQAEditorFrame (benchmark::State& state)
{
    corvane::bench::measureEditorFrame (state, makePlaying, true);
}

void BM_RSQAEditorIdle (benchmark::State& state)
{
    // Long enough for the history to have filled its width (4 s) and come to rest.
    corvane::bench::measureEditorIdle (state, makePlaying, 1, 6000, true);
}

void BM_RSQAPanelFrame (benchmark::State& state)
{
    // The panel alone on the raster path, as the editor's software path draws it, with the
    // processor playing: one frame's dispatch, update, animation and drawing.
    const float scale = (float) state.range (0);
    const int page = (int) state.range (1);
    auto processor = corvane::test::makeRSQAProcessor (48000.0, 512, { { rsqa::AdvPage, (float) page } });
    corvane::test::ToneStepFeeder feeder (*processor, 48000.0, 512, true);
    corvane::test::RSQAHostRig rig (*processor, -388.0f * (float) page, scale);
    for (int i = 0; i < 120; ++i)
    {
        rig.frame();
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
        state.ResumeTiming();
        rig.frame();
    }
}

void BM_RSQAFilterResponse (benchmark::State& state)
{
    corvane::test::RSQASketchRig rig;
    rig.sketch->paneOffset = -388.0f;
    rig.frame();
    auto& s = *rig.sketch;
    std::vector<float> response (s.freqResp->getNumPoints());
    int k = 0;
    for (auto _ : state)
    {
        // A resonance that moves, as a drag moves it.
        s.plain[rsqa::SidechainResonanceLow] = (float) (k++ % 24);
        s.updateFilterDisplay (s.freqResp->getFrequencies(), response.data());
        s.freqResp->setCurve (response.data());
        auto area = s.freqResp->getPath();
        area.lineTo (273.0f, 240.0f);
        area.lineTo (0.0f, 240.0f);
        area.close();
        s.colorBars->setClipPath (area);
        benchmark::DoNotOptimize (response.data());
    }
}

void BM_RSQAColorBarsAnalysis (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const auto perFrame = (unsigned) std::lround (rate / 60.0);
    CVNColorBars bars (rsqa::product(), 9, corvane::test::rsqaAudio (rate, perFrame), CVN0347XQVSketch::displayRangeFor (273.0f));
    bars.active = true;
    bars.normalise = true;
    SharedMeterTypes::CVNAudioBufferMeter<float> block (2, perFrame);
    uint64_t t = 0;
    const auto fill = [&]
    {
        for (unsigned i = 0; i < perFrame; ++i, ++t)
        {
            const auto v = (float) (0.3 * std::sin (2.0 * 3.14159265358979 * 1000.0 * (double) t / rate));
            block.buffer.getChannel (0)[i] = block.buffer.getChannel (1)[i] = v;
        }
        block.numSamples = perFrame;
        bars.onMeterData (block);
    };
    for (int i = 0; i < 12; ++i)
    {
        fill();
        bars.animate (1.0f / 60.0f);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        bars.animate (1.0f / 60.0f);
    }
    state.SetLabel (std::to_string (bars.fftSize) + "-point frames");
}

void BM_RSQAPanelDispatch (benchmark::State& state)
{
    MeterMessaging hub (rsqa::meterCount, 8);
    corvane::test::RSQASketchRig rig (&hub);
    rig.sketch->paneOffset = -388.0f;
    rig.frames (2);
    for (auto& layer : rig.sketch->getLayers())
        layer->active = true;
    hub.setDisabled (false);

    CVNAudioBuffer<double> sidechain (2, 512);
    CVNAudioBuffer<float> audio (2, 512);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 512; ++i)
        {
            sidechain.getChannel (c)[i] = 0.4 * std::sin (i * 0.131);
            audio.getChannel (c)[i] = 0.4f * (float) std::sin (i * 0.131);
        }
    std::array<float, 12> readouts {};
    float v = 0.0f;
    for (auto _ : state)
    {
        // The values move, so no push is dropped as a repeat.
        v = v < -20.0f ? 0.0f : v - 0.25f;
        readouts.fill (v);
        audio.getChannel (0)[0] = sidechain.getChannel (0)[0] = v * 0.01;
        hub.push (rsqa::CompressorGainReductionMeter, 0, v);
        hub.push (rsqa::HeldGainReductionMeter, 0, v);
        hub.push (rsqa::SidechainMeter, 0, sidechain, 512);
        hub.push (rsqa::GainDeltaMeter, 0, std::array<float, 2> { v, 512.0f });
        hub.push (rsqa::MakeupDeltaMeter, 0, v);
        hub.push (rsqa::VUMeter, 0, audio, 512);
        hub.push (rsqa::SoftRuveMeter, 0, audio, 512);
        hub.push (rsqa::SoftRuveMeter, 1, std::array<float, 2> { 0.5f, 0.4f });
        hub.push (rsqa::ReadoutMeter, 0, readouts);
        hub.push (rsqa::SidechainSignalMeter, 0, audio, 512);
        hub.dispatch();
    }
}

const int registered = []
{
    for (const int software : { 1, 0 })
        for (const int scale : { 1, 2 })
            for (const int page : { 0, 1 })
                benchmark::RegisterBenchmark ("BM_EditorFrame/RSQA", BM_RSQAEditorFrame)
                    ->ArgNames ({ "software", "scale", "page" })
                    ->Args ({ software, scale, page })
                    ->UseManualTime()
                    ->Unit (benchmark::kMillisecond)
                    ->MinTime (0.5);
    benchmark::RegisterBenchmark ("BM_EditorIdle/RSQA", BM_RSQAEditorIdle)
        ->ArgName ("software")
        ->Arg (1)
        ->Arg (0)
        ->Iterations (1)
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("BM_SketchFrameRaster/RSQA-panel", BM_RSQAPanelFrame)
        ->ArgNames ({ "scale", "page" })
        ->ArgsProduct ({ { 1, 2 }, { 0, 1 } })
        ->Unit (benchmark::kMillisecond)
        ->MinTime (1.0);
    benchmark::RegisterBenchmark ("BM_RSQAFilterResponse", BM_RSQAFilterResponse)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("BM_RSQAColorBarsAnalysis", BM_RSQAColorBarsAnalysis)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("BM_MeterDispatch512/RSQA-panel", BM_RSQAPanelDispatch)->Unit (benchmark::kMicrosecond);
    return 0;
}();
}
