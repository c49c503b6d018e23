// RSQA Soft Ruve's panel across its threads while the host prepares the processor again
// and switches HQ: a host's audio thread plays the tone steps in real time, the render
// thread runs the editor's frames (new configurations, meters, drawing), the message
// thread writes parameter values, opens and closes the pane and presses the read-out; the
// processor is prepared at 44.1 kHz with another block size, HQ goes on and off. Run under
// AddressSanitizer with the other tests and under ThreadSanitizer by tools/tsan.sh; on the
// GL context where there is a display, else without drawing.

#include "framework/core/MessagePump.h"
#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/EditorRenderThread.h"
#include "framework/drawing/XQVSketchPublic.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "support/ToneStepFeeder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace corvane::test;
using namespace rsqasoftruve;

TEST (SoftRuveSketchStress, PreparingAgainAndHQWhileTheEditorDrawsRebuildTheSketch)
{
    auto processor = std::make_unique<juce::XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    { return std::make_shared<CVN0348DSP> (c, os); });
    const auto set = [&] (unsigned index, float plain)
    { processor->getParameterPointer (index)->setValue (product().toNormalised (index, plain)); };
    set (SoftRuveInput, 6.0f);
    processor->prepareToPlay (48000.0, 512);

    juce::XQVSketchPublic host (*processor, true);
    host.setBounds (0, 0, 870, 436);
    setUpLikeTheEditor (host, *processor, 0);

    EditorRenderThread render (host, *processor);

    const auto press = [&host] (int kind, juce::Point<float> at)
    {
        const auto mods = kind == 2 ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        host.mouseToSketch (kind, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                    &host, &host, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false));
    };
    const auto readout = sketchDefinitions.at (CVN0348XQVSketch::softRuveDisplayId).bounds.getCentre();

    /** Until the panel of this configuration exists and its read-out was fed, doing what
        the editor's message thread does meanwhile. */
    const auto waitForSketch = [&] (double rate, uint32_t block)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        int round = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto value = [&] (int steps) { return (float) (round % (steps + 1)) / (float) steps; };
            host.writeParameterValue (VUMeterMode, value (2), 0.0f);
            host.writeParameterValue (SoftRuveReadout, value (2) * 2.0f / 11.0f, 0.0f);
            host.writeParameterValue (EmphasisFreqLow, value (5), 0.5f);
            host.writeParameterValue (EmphasisScale, value (2), 0.0f);
            host.setAdvancedPane (round % 3 != 0);
            press (round % 2 == 0 ? 2 : 3, readout);
            ++round;
            {
                const std::lock_guard<std::recursive_mutex> lock (host.getMutex());
                const auto* sketch = dynamic_cast<CVN0348XQVSketch*> (host.getSketch());
                if (sketch != nullptr && host.getAudioParams().dspSampleRate == rate && host.getAudioParams().dspBlockSize == block
                    && sketch->shared.numericDisplay->slots[0].has_value())
                {
                    press (3, readout);
                    return true;
                }
            }
            // The swap's new configuration is published through the message loop.
            pumpMessagesFor (std::chrono::milliseconds (5));
        }
        press (3, readout);
        const std::lock_guard<std::recursive_mutex> lock (host.getMutex());
        const auto* sketch = dynamic_cast<CVN0348XQVSketch*> (host.getSketch());
        ADD_FAILURE() << "the host holds " << host.getAudioParams().dspSampleRate << " Hz, block " << host.getAudioParams().dspBlockSize
                      << (sketch == nullptr ? ", no panel" : sketch->shared.numericDisplay->slots[0].has_value() ? ", fed" : ", not fed")
                      << "; HQ active " << processor->getPublicDSP()->isActiveHQ();
        return false;
    };

    const struct
    {
        double rate;
        int block;
        bool hq;
    } configurations[] { { 48000.0, 512, false }, { 44100.0, 333, false }, { 44100.0, 333, true }, { 48000.0, 256, true }, { 48000.0, 256, false } };

    for (size_t i = 0; i < std::size (configurations); ++i)
    {
        const auto& c = configurations[i];
        if (i > 0 && (c.rate != configurations[i - 1].rate || c.block != configurations[i - 1].block))
            processor->prepareToPlay (c.rate, c.block); // a host prepares with its audio stopped
        ToneStepFeeder feeder (*processor, c.rate, c.block);
        // HQ switches while the audio runs, as a user does.
        processor->getParameterPointer (HQMode)->setValueNotifyingHost (c.hq ? 1.0f : 0.0f);
        host.writeParameterValue (HQMode, c.hq ? 1.0f : 0.0f, c.hq ? 0.0f : 1.0f);
        const auto factor = c.hq ? 2u : 1u;
        ASSERT_TRUE (waitForSketch (c.rate * factor, (uint32_t) c.block * factor)) << c.rate << " Hz, block " << c.block << (c.hq ? ", HQ" : "");
        {
            const std::lock_guard<std::recursive_mutex> lock (host.getMutex());
            const auto& sketch = dynamic_cast<CVN0348XQVSketch&> (*host.getSketch());
            EXPECT_EQ (sketch.shared.softRuveCurve->getDecimation(), (unsigned) std::ceil (c.rate * factor / 1000.0 * 0.1));
            EXPECT_EQ (sketch.shared.softRuveCurve->audio.dspBlockSize, (uint32_t) c.block * factor);
            for (const auto& layer : sketch.getLayers())
                EXPECT_FALSE (sketch.hasFailed (*layer)) << layer->id;
        }
        pumpMessagesFor (std::chrono::milliseconds (150));
        feeder.stop();
    }

    render.stop();
    EXPECT_GE (render.frames.load(), 20);
}
