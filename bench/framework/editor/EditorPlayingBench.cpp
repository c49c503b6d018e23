// What an open editor costs while the host plays, as the host sees it, and one frame of
// TK27's editor while it plays.
//
// BM_HostedEditorCpu: the whole process's CPU (every thread: the audio thread, the message
// thread, the GL driver's) with the editor of a plug-in open in a window, its built VST3
// bundle hosted through JUCE's VST3 format at 48 kHz in blocks of 512, playing pink noise
// in real time at its defaults (playing_cpu_percent), and once the transport stopped and
// the meters settled (idle_cpu_percent), each over 10 s (CORVANE_BENCH_EDITOR_SECONDS).
// Beside it, in the same run and measured the same way, LSP Compressor Stereo's editor
// (Debian's lsp-plugins-lv2, hosted through JUCE's LV2 format, only for timing; skipped
// when it is not installed): lsp_playing_cpu_percent, lsp_idle_cpu_percent and
// share_of_lsp_percent (ours playing over LSP's playing); without_editor_cpu_percent is the
// process with the plug-in loaded and stopped but no editor open, what the host costs.
//
// BM_EditorFramePlaying: TK27's editor in this process on the raster path or the GPU
// path, at 1x or 2x, while an audio thread plays pink noise through it: the mean and the
// 99th percentile of the time one frame takes to draw (frame_ms, frame_p99_ms), the
// frames drawn per second and the process's CPU share.
//
// They need a display (run under xvfb-run or on a desktop).

#include "bench/support/BenchEditor.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;
using corvane::bench::PinkNoisePlayer;

int measuredMs()
{
    const char* s = std::getenv ("CORVANE_BENCH_EDITOR_SECONDS");
    const double v = s != nullptr ? std::atof (s) : 0.0;
    return (int) ((v > 0.0 ? v : 10.0) * 1000.0);
}

struct EditorCpu
{
    double playing = 0, idle = 0;
    /** The same process with the plug-in loaded and stopped but no editor open. */
    double withoutEditor = 0;
};

/** A hosted plug-in with its editor in a window of its own, played, then stopped. */
std::optional<EditorCpu> measureHostedEditor (const juce::String& fileOrUri, std::string& why)
{
    auto& host = corvane::bench::Host::get();
    if (! host.has (fileOrUri))
    {
        why = "not installed: " + fileOrUri.toStdString();
        return std::nullopt;
    }
    juce::String error;
    auto instance = host.load (fileOrUri, PinkNoisePlayer::rate, PinkNoisePlayer::block, error);
    if (instance == nullptr)
    {
        why = error.toStdString();
        return std::nullopt;
    }
    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (PinkNoisePlayer::rate, PinkNoisePlayer::block);
    instance->prepareToPlay (PinkNoisePlayer::rate, PinkNoisePlayer::block);
    corvane::bench::waitForBackgroundWork();

    EditorCpu cpu;
    cpu.withoutEditor = corvane::bench::processCpuPercentOver (std::min (measuredMs(), 3000));

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        why = "no editor: " + fileOrUri.toStdString();
        return std::nullopt;
    }
    editor->addToDesktop (0);
    editor->setVisible (true);

    {
        PinkNoisePlayer player (*instance);
        // The editor's first frames and the meters' rise are not what a playing track costs.
        corvane::bench::runMessageLoop (1500);
        cpu.playing = corvane::bench::processCpuPercentOver (measuredMs());
        player.setPlaying (false);
        corvane::bench::runMessageLoop (3000);
        cpu.idle = corvane::bench::processCpuPercentOver (measuredMs());
    }

    instance->editorBeingDeleted (editor.get());
    editor.reset();
    corvane::bench::runMessageLoop (200);
    instance->releaseResources();
    instance.reset();
    corvane::bench::runMessageLoop (200);
    return cpu;
}

/** LSP's figures, measured once per run. */
const std::optional<EditorCpu>& lspEditorCpu (std::string& why)
{
    static std::string reason;
    static const auto cpu = measureHostedEditor ("http://lsp-plug.in/plugins/lv2/compressor_stereo", reason);
    if (! cpu.has_value())
        why = "LSP Compressor Stereo (Debian's lsp-plugins-lv2) skipped: " + reason;
    return cpu;
}

void BM_HostedEditorCpu (benchmark::State& state)
{
    if (! corvane::bench::prepareEditorDisplay())
    {
        state.SkipWithError ("no display");
        return;
    }
    const juce::String bundles[] = {
#ifdef CORVANE_TK27_VST3
        CORVANE_TK27_VST3,
#else
        "",
#endif
#ifdef CORVANE_RSQA_VST3
        CORVANE_RSQA_VST3,
#else
        "",
#endif
#ifdef CORVANE_RSQA_SOFT_RUVE_VST3
        CORVANE_RSQA_SOFT_RUVE_VST3,
#else
        "",
#endif
    };
    const auto& bundle = bundles[(size_t) state.range (0)];
    if (bundle.isEmpty())
    {
        state.SkipWithError ("the plug-in bundles are not built");
        return;
    }

    std::string lspWhy;
    const auto& lsp = lspEditorCpu (lspWhy);
    for (auto _ : state)
    {
        std::string why;
        const auto ours = measureHostedEditor (bundle, why);
        if (! ours.has_value())
        {
            state.SkipWithError (why.c_str());
            return;
        }
        state.counters["playing_cpu_percent"] = ours->playing;
        state.counters["idle_cpu_percent"] = ours->idle;
        state.counters["without_editor_cpu_percent"] = ours->withoutEditor;
        if (lsp.has_value())
        {
            state.counters["lsp_playing_cpu_percent"] = lsp->playing;
            state.counters["lsp_idle_cpu_percent"] = lsp->idle;
            state.counters["lsp_without_editor_cpu_percent"] = lsp->withoutEditor;
            state.counters["share_of_lsp_percent"] = lsp->playing > 0 ? 100.0 * ours->playing / lsp->playing : 0.0;
        }
    }
    const char* names[] = { "TK27", "RSQA", "RSQA Soft Ruve" };
    state.SetLabel (lsp.has_value() ? std::string (names[state.range (0)]) : lspWhy);
}
BENCHMARK (BM_HostedEditorCpu)->ArgName ("product")->Arg (0)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_EditorFramePlaying (benchmark::State& state)
{
    if (! corvane::bench::prepareEditorDisplay())
    {
        state.SkipWithError ("no display");
        return;
    }
    const bool software = state.range (0) != 0;
    const float scale = (float) state.range (1);
    using Editor = juce::XQVAudioProcessorEditor;
    Editor::setRenderPathForced (software ? Editor::ForcedPath::software : Editor::ForcedPath::gpu);

    auto processor = std::make_unique<juce::XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
    processor->prepareToPlay (PinkNoisePlayer::rate, PinkNoisePlayer::block);
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor->createEditorIfNeeded()));
    editor->setScaleFactor (scale);
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto wanted = software ? Editor::renderSoftware : Editor::renderGPU;
    const bool ok = corvane::bench::pumpUntil ([&] { return editor->getRenderMode() == wanted && editor->getFramesDrawn() > 0; });

    std::vector<double> frameMs;
    double cpu = 0, framesPerSecond = 0;
    if (ok)
    {
        PinkNoisePlayer player (*processor);
        corvane::bench::runMessageLoop (1500);
        for (auto _ : state)
        {
            const auto cpuStart = corvane::bench::processCpuSeconds();
            const auto start = Clock::now();
            const auto end = start + std::chrono::milliseconds (std::min (measuredMs(), 4000));
            const auto framesBefore = editor->getFramesDrawn();
            auto seen = framesBefore;
            while (Clock::now() < end)
            {
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                if (const auto n = editor->getFramesDrawn(); n != seen)
                {
                    seen = n;
                    frameMs.push_back ((double) editor->getLastFrameDurationNs() * 1e-6);
                }
            }
            const double wall = std::chrono::duration<double> (Clock::now() - start).count();
            state.SetIterationTime (wall);
            cpu = (corvane::bench::processCpuSeconds() - cpuStart) / wall * 100.0;
            framesPerSecond = (double) (editor->getFramesDrawn() - framesBefore) / wall;
        }
    }

    processor->editorBeingDeleted (editor.get());
    editor.reset();
    processor.reset();
    Editor::setRenderPathForced (Editor::ForcedPath::automatic);
    if (! ok)
    {
        state.SkipWithError (software ? "no software frame" : "no usable OpenGL context");
        return;
    }

    double total = 0;
    for (double t : frameMs)
        total += t;
    std::sort (frameMs.begin(), frameMs.end());
    state.counters["frame_ms"] = frameMs.empty() ? 0.0 : total / (double) frameMs.size();
    state.counters["frame_p99_ms"] = frameMs.empty() ? 0.0 : frameMs[std::min (frameMs.size() - 1, frameMs.size() * 99 / 100)];
    state.counters["frames_per_s"] = framesPerSecond;
    state.counters["cpu_percent"] = cpu;
}
BENCHMARK (BM_EditorFramePlaying)
    ->ArgNames ({ "software", "scale" })
    ->ArgsProduct ({ { 1, 0 }, { 1, 2 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
}
