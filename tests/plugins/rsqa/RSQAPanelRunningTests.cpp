// RSQA's panel on a running processor: a host's audio thread plays tone steps in real time
// through the main input and the sidechain, and the sketch host takes the DSP's meters and
// draws its frames on the raster path as the editor does (no window). Every subscribed
// layer follows the DSP; a press on the gain-reduction display pulses Reset Meters for the
// host without a gesture, and the read-outs show "–" until new data arrive.

#include "RSQASketchRig.h"

#include "plugins/rsqa/RSQAParameters.h"

#include <gtest/gtest.h>

using namespace corvane::test;
using namespace rsqa;

namespace
{
    /** What the host hears of one parameter: its values and its gestures. */
    struct HostRecorder final : juce::AudioProcessorParameter::Listener
    {
        explicit HostRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~HostRecorder() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
        int begins = 0, ends = 0;
    };

    bool anyColumnLit (const CVNColorBars& bars)
    {
        for (const auto& c : bars.colours)
            if (c[3] > 0.0f)
                return true;
        return false;
    }

    juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false };
    }
}

TEST (RSQAPanelRunning, EveryLayerFollowsTheDSPAndAResetClearsTheReadouts)
{
    auto processor = makeRSQAProcessor (48000.0, 512);
    RSQAHostRig rig (*processor, 0.0f);
    auto feeder = std::make_unique<ToneStepFeeder> (*processor, 48000.0, 512, true);

    // Page 0 in the pane: the main panel's layers and the soft-clip plot with its read-out.
    EXPECT_TRUE (rig.framesUntil ([] (CVN0347XQVSketch& s)
    {
        return s.grHistory->history.size() > 10 && s.grHistory->currentValue < -1.0f && s.grDisplay->value.has_value()
               && *s.grDisplay->value < -1.0f && s.gainDelta->value.has_value() && s.levelMeter->targetLevel > -30.0f
               && s.sidechainIndicator->getAlpha() > 0.5f && s.makeupIndicator->getAlpha() > 0.5f && s.vuMeter->getNeedlePosition() > 0.0f
               && s.softRuveCurve->getPointCount() > 0 && s.numericDisplay->slots[0].has_value();
    })) << "the main panel's layers and page 0's follow the DSP";

    // Page 1 in the pane: the sidechain's spectrum.
    rig.offset = -388.0f;
    EXPECT_TRUE (rig.framesUntil ([] (CVN0347XQVSketch& s) { return anyColumnLit (*s.colorBars); })) << "the spectrum lights";
    rig.offset = 0.0f;

    // Silence, then a press on the gain-reduction display: Reset Meters 1 then 0, no gesture.
    feeder.reset();
    for (int i = 0; i < 5; ++i)
        rig.frame();
    HostRecorder recorder (*processor->getParameterPointer (ResetMeters));
    const auto& display = rsqa::product().sketchDefinitions->at (2).bounds;
    const juce::Point<float> at { display.getX() + 20.0f, display.getY() + 10.0f };
    rig.host.mouseDown (eventAt (rig.host, at, juce::ModifierKeys::leftButtonModifier));
    rig.frame();
    rig.host.mouseUp (eventAt (rig.host, at, {}));
    rig.frame();
    EXPECT_EQ (recorder.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (recorder.ends, 0);

    const juce::String none = juce::String::fromUTF8 ("\xe2\x80\x93");
    EXPECT_TRUE (rig.framesUntil ([&] (CVN0347XQVSketch& s)
    {
        return s.grDisplay->text() == none && s.gainDelta->text() == none && s.numericDisplay->text() == none;
    })) << "the three read-outs are empty after the reset";
    for (int i = 0; i < 10; ++i)
        rig.frame();
    {
        const std::lock_guard<std::recursive_mutex> lock (rig.host.getMutex());
        auto& s = dynamic_cast<CVN0347XQVSketch&> (*rig.host.getSketch());
        EXPECT_EQ (s.grDisplay->text(), none) << "and stay so without new data";
        EXPECT_EQ (s.numericDisplay->text(), none);
    }

    // New data fill them again.
    feeder = std::make_unique<ToneStepFeeder> (*processor, 48000.0, 512, true);
    EXPECT_TRUE (rig.framesUntil ([&] (CVN0347XQVSketch& s) { return s.grDisplay->text() != none && s.numericDisplay->text() != none; }));
    feeder.reset();
}
