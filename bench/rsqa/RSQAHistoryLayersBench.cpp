// RSQA's gain-reduction history, its controls and the three numbers on the raster path:
// one frame of each with data flowing (the frame's payloads, animate, the redraw of its due
// draw layers into a raster layer canvas as the sketch host makes it) at 1x and 2x, as
// BM_SketchFrameRaster/<layer>/<scale>; the numbers are drawn as in the frame that redraws
// everything (their own redraws wait for it). The DSP's pushes of one block on the keys
// these layers take (0, 2, 5, 8) with the dispatch to them, as
// BM_MeterDispatch512/RSQA-history-readouts. And RSQA's editor with the test sketch on a
// stopped host (silence pushed every block in real time): the share of one core it takes
// on each path, the host's own audio thread left out (BM_EditorIdle/RSQA-test-sketch).

#include "dsp/library/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "tests/plugins/rsqa/RSQALayerFrame.h"
#include "tests/plugins/rsqa/RSQATestSketch.h"

#include "bench/support/BenchHost.h"
#include "bench/support/BenchPacing.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    using corvane::test::LayerCanvas;

    // Gives a meter reading with the same value in every element, so one number from reduction()
    // can drive any of the point-based displays below.
    SharedMeterTypes::DataPoint<float> point (float v)
    {
        SharedMeterTypes::DataPoint<float> d;
        d.fill (v);
        return d;
    }

    /** A compressor's reduction: a few dB of movement a frame around -9 dB. */
    float reduction (int step) { return -9.0f + 5.0f * std::sin (0.37f * (float) step); }

    // Time here is simulated: each pass moves a local clock on by 1/60 s, hands the history new
    // data and then draws. The trace therefore scrolls by the same amount per frame however fast
    // or slow the machine draws.
    void BM_HistoryFrame (benchmark::State& state)
    {
        auto history = std::make_shared<CVNGRHistory> (rsqa::product(), 0, false, CVNRange<float> { -32.0f, 0.0f });
        history->setOptions ({ { CVNGRHistory::historySeconds, 4.0f }, { CVNGRHistory::displayRange, CVNRange<float> { -80.0f, 0.0f } } });
        double now = 100.0;
        // The lambda holds a reference to now, not a copy, so the additions in both loops are what
        // the history sees as passing time. Drop them and its time stands still.
        history->clock = [&now] { return now; };
        LayerCanvas canvas (*history, (float) state.range (0));
        int step = 0;
        // A whole history of points first, as in a running editor.
        for (int i = 0; i < 300; ++i)
        {
            // 300 steps of 1/60 s make 5 s, more than the 4 s set as historySeconds, so the timed
            // loop starts with the whole width covered. step carries on from here, which keeps the
            // curve continuous.
            now += 1.0 / 60.0;
            history->onMeterData (point (reduction (step++)));
            canvas.frame (*history);
        }
        for (auto _ : state)
        {
            now += 1.0 / 60.0;
            // 800 samples a frame: one or two blocks of 512.
            history->onMeterData (point (reduction (step++)));
            if ((step & 1) == 0)
                history->onMeterData (point (reduction (step++)));
            canvas.frame (*history);
        }
    }

    void BM_HistoryControlsFrame (benchmark::State& state)
    {
        CVN0347GRHistoryControls controls (rsqa::product(), 0);
        controls.setDivisions (5.0f);
        LayerCanvas canvas (controls, (float) state.range (0));
        // One frame is drawn untimed, so the first drawing of the controls is not counted.
        canvas.frame (controls);
        int frame = 0;
        for (auto _ : state)
        {
            // The hover fade, on and off every half second: a redraw in every frame.
            if (frame++ % 30 == 0)
            {
                // The fade's state is set directly, without a mouse event. Passes 0, 30, 60 and so
                // on flip hovered and put the level back to 0, so a new fade begins each time; the
                // passes between only draw.
                controls.hovered = ! controls.hovered.load();
                controls.fadeTimer.active = true;
                controls.fadeTimer.pending = true;
                controls.fadeTimer.level = 0.0f;
            }
            canvas.frame (controls);
        }
    }

    // Feeds three number displays and draws each on its own canvas, so one timed pass is the sum
    // of all three. The true given to frame() asks for the full redraw.
    void BM_ReadoutsFrame (benchmark::State& state)
    {
        const auto& p = rsqa::product();
        CVN0347GRDisplay gr (p, 2);
        CVN0347GainDelta delta (p, 5);
        CVN0347NumericDisplay numbers (p, 8);
        // The index set here is the one whose value the loop changes; a different index would
        // leave the changing value apart from the readout chosen.
        numbers.setReadout (1, true);
        const auto scale = (float) state.range (0);
        LayerCanvas grCanvas (gr, scale), deltaCanvas (delta, scale), numbersCanvas (numbers, scale);
        std::vector<float> values (12, -14.0f);
        SharedMeterTypes::DataArray<float> readouts (12);
        int step = 0;
        for (auto _ : state)
        {
            const auto v = reduction (step++);
            gr.onMeterData (point (v));
            delta.onMeterData (point (-v));
            // reduction() stays between -14 and -4, so this value moves between -15.4 and -14.4
            // while the other eleven stay at -14.
            values[1] = -14.0f + 0.1f * v;
            readouts.fill (values.data(), 12);
            numbers.onMeterData (readouts);
            grCanvas.frame (gr, true);
            deltaCanvas.frame (delta, true);
            numbersCanvas.frame (numbers, true);
        }
    }

    // Measures message passing without drawing: four pushes on four keys, then one dispatch that
    // hands them to the subscribed displays. Each subscription's data type has to fit what is
    // pushed on its key, a point for the first three and an array of 12 for the last.
    void BM_MeterDispatchHistoryReadouts (benchmark::State& state)
    {
        const auto& p = rsqa::product();
        MeterMessaging hub (p.meterCount, 46);
        auto history = std::make_shared<CVNGRHistory> (p, 0, false, CVNRange<float> { -32.0f, 0.0f });
        auto gr = std::make_shared<CVN0347GRDisplay> (p, 2);
        auto delta = std::make_shared<CVN0347GainDelta> (p, 5);
        auto numbers = std::make_shared<CVN0347NumericDisplay> (p, 8);
        numbers->setReadout (0, true);
        using namespace SharedMeterTypes;
        using Readout = CVN0347ValueReadout;
        hub.subscribeMember<DataPoint<float>> (rsqa::CompressorGainReductionMeter, &CVNGRHistory::onMeterData, history);
        // The handler is named through the base type, so the pointer is converted to that base as
        // well. The conversion shares ownership with gr and makes no second object.
        hub.subscribeMember<DataPoint<float>> (rsqa::HeldGainReductionMeter, &Readout::onMeterData, std::shared_ptr<Readout> (gr));
        hub.subscribeMember<DataPoint<float>> (rsqa::MakeupDeltaMeter, &Readout::onMeterData, std::shared_ptr<Readout> (delta));
        hub.subscribeMember<DataArray<float>> (rsqa::ReadoutMeter, &CVN0347NumericDisplay::onMeterData, numbers, 12u);
        hub.setDisabled (false);

        std::array<float, 12> values {};
        int step = 0;
        for (auto _ : state)
        {
            const auto v = reduction (step++);
            hub.push (rsqa::CompressorGainReductionMeter, 0, v);
            hub.push (rsqa::HeldGainReductionMeter, 0, std::min (v, -4.0f));
            hub.push (rsqa::MakeupDeltaMeter, 0, -v);
            values[0] = v;
            hub.push (rsqa::ReadoutMeter, 0, values);
            hub.dispatch();
            benchmark::DoNotOptimize (history->glide.target);
        }
        // Runs while the displays and the hub all still exist; on return the displays' local
        // pointers go first and the hub last.
        hub.unsubscribeAll();
    }

    //==============================================================================
    bool prepareDisplay()
    {
        // A static local, so the set-up runs once per process and later calls get the stored
        // answer, including a stored failure.
        static const bool ready = []
        {
            if (std::getenv ("DISPLAY") == nullptr)
                return false;
            corvane::bench::Host::get();
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);
            // RTLD_NOLOAD yields a handle only if the library is already in the process, so this
            // has to follow the host's start. Xlib's default handler ends the process on a
            // protocol error; this one returns and lets the run go on.
            if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
                if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                    set ([] (void*, void*) { return 0; });
            const auto folder = juce::File::createTempFile ("corvane-rsqa-editor-bench");
            folder.createDirectory();
            // Points configuration lookups that use this variable at a new folder instead of the
            // user's own. The final 1 replaces a value that is already set.
            setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
            // DISPLAY being set does not prove that a screen can be used, so the list of displays
            // decides.
            return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
        }();
        return ready;
    }

    // Dispatches messages for about ms milliseconds. With false the dispatch call waits for a
    // message, so on a quiet queue the end time would go unchecked; the empty timer wakes it every
    // wakeMs. The loop can overrun slightly, which is why the caller measures the elapsed time
    // itself.
    void runMessageLoop (int ms, int wakeMs = 50)
    {
        struct Waker final : juce::Timer
        {
            void timerCallback() override {}
        } waker;
        waker.startTimer (wakeMs);
        const auto end = Clock::now() + std::chrono::milliseconds (ms);
        while (Clock::now() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    // Brings up a real editor, lets it settle and then compares CPU time with wall time over about
    // three seconds. The benchmark's own time also includes start-up and settling, so the counters
    // are the figures to read.
    void BM_RSQAEditorIdle (benchmark::State& state)
    {
        using corvane::test::rsqasketch::StepFeeder;
        using juce::XQVAudioProcessorEditor;
        if (! prepareDisplay())
        {
            state.SkipWithError ("no display");
            return;
        }
        const bool software = state.range (0) != 0;
        constexpr int seconds = 3;
        double idle = 0, frames = 0;
        for (auto _ : state)
        {
            // Set before the editor is created, so that it starts on the path being measured.
            XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
            auto processor = corvane::test::rsqasketch::makeProcessor (48000.0, 512, { { rsqa::Threshold, -24.0f } });
            StepFeeder feeder (*processor, 48000.0, 512);
            feeder.muted = true;
            std::unique_ptr<XQVAudioProcessorEditor> editor (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            editor->addToDesktop (0);
            editor->setVisible (true);
            const auto wanted = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
            const auto deadline = Clock::now() + std::chrono::seconds (8);
            // Waits up to 8 s for both the wanted mode and a first frame. Here true makes the call
            // return on an empty queue, so the deadline is still checked when no messages come.
            while ((editor->getRenderMode() != wanted || editor->getFramesDrawn() == 0) && Clock::now() < deadline)
                juce::dispatchNextMessageOnSystemQueue (true);
            if (editor->getRenderMode() != wanted)
            {
                state.SkipWithError ("the wanted path did not come up");
                // The processor is told while the editor is still alive; the unique_ptr deletes it
                // on return, ahead of the feeder and the processor.
                processor->editorBeingDeleted (editor.get());
                return;
            }
            // The history's trace at rest across its width, the numbers drawn.
            runMessageLoop (5000);
            const auto framesBefore = editor->getFramesDrawn();
            const auto cpu = corvane::bench::processCpuSeconds(), audioCpu = feeder.cpuSeconds.load();
            const auto start = Clock::now();
            runMessageLoop (seconds * 1000);
            const auto wall = std::chrono::duration<double> (Clock::now() - start).count();
            // The process figure covers all threads, so the feeder's share over the same window is
            // taken off. With 0.15 s for the process, 0.03 s for the feeder and 3 s of wall time,
            // the result is 4 percent.
            idle = ((corvane::bench::processCpuSeconds() - cpu) - (feeder.cpuSeconds.load() - audioCpu)) / wall * 100.0;
            frames = (double) (editor->getFramesDrawn() - framesBefore) / seconds;
            // The feeder stops first, so it no longer drives the processor while the editor is
            // taken down.
            feeder.stop();
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
        // The setting is static and outlasts the editor, so it is put back for whatever runs next
        // in this process.
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
        state.counters["cpu_percent"] = idle;
        state.counters["frames_per_s"] = frames;
    }

    // Initialising this constant runs the registrations before main; the 0 it holds carries no
    // meaning. Arg adds the scale to the name, giving endings /1 and /2.
    const int registered = []
    {
        for (const int scale : { 1, 2 })
        {
            benchmark::RegisterBenchmark ("BM_SketchFrameRaster/GRHistory", BM_HistoryFrame)->Arg (scale)->Unit (benchmark::kMicrosecond);
            benchmark::RegisterBenchmark ("BM_SketchFrameRaster/GRHistoryControls", BM_HistoryControlsFrame)->Arg (scale)->Unit (benchmark::kMicrosecond);
            benchmark::RegisterBenchmark ("BM_SketchFrameRaster/Readouts", BM_ReadoutsFrame)->Arg (scale)->Unit (benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark ("BM_MeterDispatch512/RSQA-history-readouts", BM_MeterDispatchHistoryReadouts)->Unit (benchmark::kMicrosecond);
        // The single iteration matters: each pass overwrites the idle and frame figures, so more
        // passes would report just the last one.
        benchmark::RegisterBenchmark ("BM_EditorIdle/RSQA-test-sketch", BM_RSQAEditorIdle)
            ->ArgName ("software")
            ->Arg (0)
            ->Arg (1)
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
        return 0;
    }();
}
