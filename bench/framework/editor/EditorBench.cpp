// The products' editors in a window of their own: from createEditor to the first drawn
// frame and the share of one core an idle open editor takes (TK27, RSQA and RSQA Soft
// Ruve), and one frame of TK27's whole panel (the artwork drawn again, or only composed),
// each on the OpenGL path and on the software path, frames at 1x and 2x. They need a
// display (run under xvfb-run or on a desktop). The preferences the editor reads and
// writes go to a temporary folder, never the user's.

#include "bench/support/BenchEditor.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;
using corvane::bench::pumpUntil;
using corvane::bench::runMessageLoop;

bool prepare() { return corvane::bench::prepareEditorDisplay(); }

/** A product's processor, as its plug-in makes one. */
using MakeProcessor = std::unique_ptr<juce::XQVAudioProcessor> (*)();

std::unique_ptr<juce::XQVAudioProcessor> makeTK27()
{
    return std::make_unique<juce::XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
}

std::unique_ptr<juce::XQVAudioProcessor> makeRSQA()
{
    return std::make_unique<juce::XQVAudioProcessor> (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0347DSP> (c, os);
    });
}

std::unique_ptr<juce::XQVAudioProcessor> makeSoftRuve()
{
    return std::make_unique<juce::XQVAudioProcessor> (rsqasoftruve::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0348DSP> (c, os);
    });
}

/** An editor of a processor, shown at a host scale on the wanted path. */
struct OpenEditor
{
    OpenEditor (bool software, float scale, MakeProcessor make = makeTK27)
    {
        juce::XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
        processor = make();
        editor.reset (dynamic_cast<juce::XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        editor->setScaleFactor (scale);
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto wanted = software ? juce::XQVAudioProcessorEditor::renderSoftware : juce::XQVAudioProcessorEditor::renderGPU;
        ok = pumpUntil ([&] { return editor->getRenderMode() == wanted && editor->getFramesDrawn() > 0; });
    }

    ~OpenEditor()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
        juce::XQVAudioProcessorEditor::setRenderPathForced (juce::XQVAudioProcessorEditor::ForcedPath::automatic);
    }

    std::unique_ptr<juce::XQVAudioProcessor> processor;
    std::unique_ptr<juce::XQVAudioProcessorEditor> editor;
    bool ok = false;
};

void BM_EditorOpenToFirstFrame (benchmark::State& state, MakeProcessor make)
{
    if (! prepare())
    {
        state.SkipWithError ("no display");
        return;
    }
    const bool software = state.range (0) != 0;
    juce::XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
    auto processor = make();
    double worst = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        std::unique_ptr<juce::XQVAudioProcessorEditor> editor (dynamic_cast<juce::XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        const bool drawn = pumpUntil ([&] { return editor->getFramesDrawn() > 0 && (! software || editor->getRenderMode() == 1); });
        const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds);
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        if (! drawn)
        {
            state.SkipWithError ("no frame was drawn");
            break;
        }
    }
    state.counters["worst_ms"] = worst * 1000.0;
    juce::XQVAudioProcessorEditor::setRenderPathForced (juce::XQVAudioProcessorEditor::ForcedPath::automatic);
}
BENCHMARK_CAPTURE (BM_EditorOpenToFirstFrame, TK27, makeTK27)->ArgName ("software")->Arg (0)->Arg (1)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EditorOpenToFirstFrame, RSQA, makeRSQA)->ArgName ("software")->Arg (0)->Arg (1)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EditorOpenToFirstFrame, RSQASoftRuve, makeSoftRuve)->ArgName ("software")->Arg (0)->Arg (1)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_EditorFrame (benchmark::State& state)
{
    if (! prepare())
    {
        state.SkipWithError ("no display");
        return;
    }
    const bool software = state.range (0) != 0;
    const float scale = (float) state.range (1);
    const bool redrawArtwork = state.range (2) != 0;
    OpenEditor open (software, scale);
    if (! open.ok)
    {
        state.SkipWithError (software ? "no software frame" : "no usable OpenGL context");
        return;
    }
    auto& editor = *open.editor;
    runMessageLoop (200);

    corvane::bench::timeEditorFrames (state, editor, software, [&]
    {
        if (redrawArtwork)
            editor.invalidateArtwork();
    });
}
BENCHMARK (BM_EditorFrame)
    ->ArgNames ({ "software", "scale", "artwork" })
    ->ArgsProduct ({ { 0, 1 }, { 1, 2 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (0.5);

void BM_EditorIdle (benchmark::State& state, MakeProcessor make)
{
    if (! prepare())
    {
        state.SkipWithError ("no display");
        return;
    }
    const bool software = state.range (0) != 0;
    constexpr int seconds = 3;

    const auto share = [] (int ms, int wakeMs = 50)
    {
        const auto cpu = corvane::bench::processCpuSeconds();
        const auto start = Clock::now();
        runMessageLoop (ms, wakeMs);
        return (corvane::bench::processCpuSeconds() - cpu) / std::chrono::duration<double> (Clock::now() - start).count() * 100.0;
    };

    double baseline = 0, idle = 0;
    for (auto _ : state)
    {
        // What a message loop with a 60 Hz timer that does nothing costs here.
        baseline = share (2000, juce::XQVAudioProcessorEditor::timerPeriodMs);
        OpenEditor open (software, 1.0f, make);
        if (! open.ok)
        {
            state.SkipWithError ("no frame was drawn");
            return;
        }
        // Idle is after every layer has come to rest: RSQA's gain-reduction history first
        // fills its 4 s window. Settled is a whole second without a frame (at most 15 s).
        const auto settleStart = Clock::now();
        auto lastFrames = open.editor->getFramesDrawn();
        auto lastChange = settleStart;
        pumpUntil ([&]
        {
            const auto now = Clock::now();
            if (const auto frames = open.editor->getFramesDrawn(); frames != lastFrames)
            {
                lastFrames = frames;
                lastChange = now;
            }
            return now - lastChange >= std::chrono::seconds (1);
        }, 15000);
        state.counters["settle_s"] = std::chrono::duration<double> (lastChange - settleStart).count();
        const auto framesBefore = open.editor->getFramesDrawn();
        idle = share (seconds * 1000);
        state.counters["frames_per_s"] = (double) (open.editor->getFramesDrawn() - framesBefore) / seconds;
    }
    state.counters["cpu_percent"] = idle;
    state.counters["bare_60Hz_timer_percent"] = baseline;
}
BENCHMARK_CAPTURE (BM_EditorIdle, TK27, makeTK27)->ArgName ("software")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EditorIdle, RSQA, makeRSQA)->ArgName ("software")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EditorIdle, RSQASoftRuve, makeSoftRuve)->ArgName ("software")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
}
