// TK27's sketch across its threads while the host prepares the processor again: a host's
// audio thread plays in real time, the render thread runs the editor's frames (new
// configurations, meters, drawing) and the message thread writes parameter values, and
// the processor is stopped and prepared at 44.1 kHz with another block size and back.
// Run under AddressSanitizer with the other tests and under ThreadSanitizer by
// tools/tsan.sh; on the GL context where there is a display, else without drawing.

#include "TK27SketchRig.h"
#include "framework/drawing/EditorRenderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvane::test;

TEST (TK27SketchStress, PreparingAgainWhileTheEditorDrawsRebuildsTheSketch)
{
    auto processor = makeTK27Processor (48000.0, 512, { { tk27::AQuantization, 50 }, { tk27::GlideOnOff, 1 } });
    juce::XQVSketchPublic host (*processor, true);
    host.setBounds (0, 0, 902, 360);
    setUpLikeTheEditor (host, *processor, 0);

    EditorRenderThread render (host, *processor);

    /** Until the sketch of this configuration exists and its views were fed, writing
        parameter values as the editor's timer does meanwhile. */
    const auto waitForSketch = [&] (double rate, uint32_t block)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        int round = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            host.writeParameterValue (tk27::ATime, (float) (round % 7) / 7.0f, (float) ((round + 3) % 7) / 7.0f);
            host.writeParameterValue (tk27::FilterFreq, (float) (round % 5) / 5.0f, 0.5f);
            ++round;
            {
                const std::lock_guard<std::recursive_mutex> lock (host.getMutex());
                const auto* sketch = dynamic_cast<CVN0352XQVSketch*> (host.getSketch());
                if (sketch != nullptr && host.getAudioParams().dspSampleRate == rate && host.getAudioParams().dspBlockSize == block
                    && sketch->delayVizA->hasSamples && sketch->delayVizB->hasSamples)
                    return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return false;
    };

    const struct
    {
        double rate;
        int block;
        unsigned capacity, perFrame;
    } configurations[] { { 48000.0, 512, 2048, 800 }, { 44100.0, 333, 1665, 735 }, { 48000.0, 256, 1792, 800 }, { 44100.0, 333, 1665, 735 } };

    for (size_t i = 0; i < std::size (configurations); ++i)
    {
        const auto& c = configurations[i];
        if (i > 0)
            processor->prepareToPlay (c.rate, c.block); // a host prepares with its audio stopped
        PluckFeeder feeder (*processor, c.rate, c.block);
        ASSERT_TRUE (waitForSketch (c.rate, (uint32_t) c.block)) << c.rate << " Hz, block " << c.block;
        {
            const std::lock_guard<std::recursive_mutex> lock (host.getMutex());
            const auto& sketch = dynamic_cast<CVN0352XQVSketch&> (*host.getSketch());
            EXPECT_EQ (sketch.delayVizA->getFifoCapacity(), c.capacity);
            EXPECT_EQ (sketch.delayVizB->samplesPerFrame (XQVSketchAbstract::frameStep), c.perFrame);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        feeder.stop();
    }

    render.stop();
    EXPECT_GE (render.frames.load(), 20);
}
