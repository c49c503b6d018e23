#pragma once

// A product's editor over a processor that a host's audio thread feeds tone steps in real
// time, and the two editor measurements every panel reports:
//   measureEditorFrame: one frame of the whole editor on the raster path (the editor painted
//     whole) or on the OpenGL path (a frame requested and drawn); draw_ms is the renderer's
//     own time for the frame.
//   measureEditorIdle: the share of one core the whole process takes with the editor open on
//     a stopped host that pushes silence every block (cpu_percent), the same processor fed
//     alone (processor_alone_percent) and the difference, the editor's share.

#include "bench/support/BenchEditor.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "tests/support/ToneStepFeeder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::bench
{
    /** Makes the prepared processor (48 kHz, blocks of 512) with the pane's page set. */
    using PlayingProcessorFactory = std::function<std::unique_ptr<juce::XQVAudioProcessor> (int page)>;

    /** The product's editor of a playing processor, shown at a scale on the wanted path with
        the pane open on a page. */
    struct PlayingEditor
    {
        PlayingEditor (const PlayingProcessorFactory& make, bool software, float scale, int page, bool muted = false,
                       bool sidechainToo = false)
        {
            juce::XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
            processor = make (page);
            feeder = std::make_unique<corvane::test::ToneStepFeeder> (*processor, 48000.0, 512, sidechainToo);
            feeder->muted = muted;
            editor.reset (dynamic_cast<juce::XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            editor->setScaleFactor (scale);
            editor->setAdvancedPaneOpen (true, false);
            editor->addToDesktop (0);
            editor->setVisible (true);
            const auto wanted = software ? juce::XQVAudioProcessorEditor::renderSoftware : juce::XQVAudioProcessorEditor::renderGPU;
            ok = pumpUntil ([&] { return editor->getRenderMode() == wanted && editor->getFramesDrawn() > 0; }, 8000);
        }

        ~PlayingEditor()
        {
            feeder.reset();
            if (editor != nullptr)
                processor->editorBeingDeleted (editor.get());
            editor.reset();
            processor.reset();
            juce::XQVAudioProcessorEditor::setRenderPathForced (juce::XQVAudioProcessorEditor::ForcedPath::automatic);
        }

        std::unique_ptr<juce::XQVAudioProcessor> processor;
        std::unique_ptr<corvane::test::ToneStepFeeder> feeder;
        std::unique_ptr<juce::XQVAudioProcessorEditor> editor;
        bool ok = false;
    };

    /** Arguments: software (0/1), scale, page. */
    inline void measureEditorFrame (benchmark::State& state, const PlayingProcessorFactory& make, bool sidechainToo = false)
    {
        if (! prepareEditorDisplay())
        {
            state.SkipWithError ("no display");
            return;
        }
        const bool software = state.range (0) != 0;
        PlayingEditor open (make, software, (float) state.range (1), (int) state.range (2), false, sidechainToo);
        if (! open.ok)
        {
            state.SkipWithError (software ? "no software frame" : "no usable OpenGL context");
            return;
        }
        auto& editor = *open.editor;
        runMessageLoop (500);

        timeEditorFrames (state, editor, software, [] {});
    }

    /** Argument: software (0/1). settleMs: how long the open editor runs before it is
        measured, long enough for every layer to have come to rest. */
    inline void measureEditorIdle (benchmark::State& state, const PlayingProcessorFactory& make, int page, int settleMs,
                                   bool sidechainToo = false)
    {
        if (! prepareEditorDisplay())
        {
            state.SkipWithError ("no display");
            return;
        }
        const bool software = state.range (0) != 0;
        constexpr int seconds = 3;
        for (auto _ : state)
        {
            // What the processor alone takes on silence, fed the same way without an editor.
            {
                auto processor = make (page);
                corvane::test::ToneStepFeeder feeder (*processor, 48000.0, 512, sidechainToo);
                feeder.muted = true;
                runMessageLoop (1000);
                state.counters["processor_alone_percent"] = processCpuPercentOver (seconds * 1000);
            }
            // A stopped host still calls the processor: silence, pushed to the meters every block.
            PlayingEditor open (make, software, 1.0f, page, true, sidechainToo);
            if (! open.ok)
            {
                state.SkipWithError ("no frame was drawn");
                return;
            }
            runMessageLoop (settleMs);
            const auto framesBefore = open.editor->getFramesDrawn();
            state.counters["cpu_percent"] = processCpuPercentOver (seconds * 1000);
            state.counters["editor_percent"] = state.counters["cpu_percent"] - state.counters["processor_alone_percent"];
            state.counters["frames_per_s"] = (double) (open.editor->getFramesDrawn() - framesBefore) / seconds;
        }
    }
} // namespace corvane::bench
