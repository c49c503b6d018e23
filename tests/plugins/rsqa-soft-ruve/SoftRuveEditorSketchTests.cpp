// RSQA Soft Ruve's panel in its editor, on Mesa's OpenGL and on the software path, while a
// host's audio thread plays tone steps in real time (48 kHz, blocks of 512, stereo, Soft
// Ruve Input +6 dB): pictures of the states a user sees (build/screenshots/
// rsqa-soft-ruve-sketch/), the live layers moving while audio plays, and after it stopped a
// press on the read-out leaving a dash and the trail fading.

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/PanelPictures.h"
#include "support/ProcessorRuns.h"
#include "support/ToneStepFeeder.h"
#include "support/XErrors.h"

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

using namespace corvane::test;
using namespace std::chrono_literals;
using juce::XQVAudioProcessorEditor;
using namespace rsqasoftruve;

namespace
{
    // The live areas in the editor's units (the pane's first page at rest).
    const juce::Rectangle<float> vuArea { 424, 71, 62, 62 }, plotArea { 246, 0, 168, 168 }, readoutArea { 354, 1, 60, 24 },
        spectrumArea { 558 + 4, 24 + 124, 273 - 28, 110 };

    // The parameter picks the drawing path: true forces the software one, false leaves the editor
    // to find OpenGL. SetUp readies only the processor; the test body creates the feeder and the
    // editor, and TearDown destroys whatever of the three exists.
    class SoftRuveEditorSketch : public ::testing::TestWithParam<bool>
    {
    protected:
        void SetUp() override
        {
            if (! haveGLDisplay())
                GTEST_SKIP() << "no display: run under xvfb-run";
            ignoreXErrors();
            installTestFonts();
            ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
            software = GetParam();
            // A static setting, so it is in place before the test creates its editor, and it would
            // outlast this test if TearDown did not clear it.
            XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
            processor = std::make_unique<juce::XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                                   { return std::make_shared<CVN0348DSP> (c, os); });
            processor->setBusesLayout (busesOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()));
            set (SoftRuveInput, 6.0f);
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            processor->prepareToPlay (48000.0, 512);
        }

        void TearDown() override
        {
            // The feeder goes first, because its audio thread plays into the processor; then the
            // editor, and the processor last, since both of the others work on it.
            feeder.reset();
            // TearDown runs even when SetUp skipped or an assertion ended the test early, so the
            // editor may never have been made.
            if (editor != nullptr)
            {
                processor->editorBeingDeleted (editor.get());
                editor.reset();
            }
            processor.reset();
            XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
        }

        const char* path() const { return software ? "software" : "gpu"; }

        /** Under the sketch host's mutex: fn (panel) when Soft Ruve's panel exists, else false. */
        bool withPanel (const std::function<bool (CVN0348XQVSketch&)>& fn)
        {
            // The panel reference is good only while this lock is held, so fn must not keep it.
            // With no panel yet, or one of another type, the cast gives null and the result is
            // false, which the polling callers take as "try again".
            const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
            auto* s = dynamic_cast<CVN0348XQVSketch*> (editor->getSketchHost().getSketch());
            return s != nullptr && fn (*s);
        }

        void set (unsigned index, float plain)
        {
            // Takes the plain value, such as 6 for +6 dB, and normalises it through the product.
            // The panel hears of it later, while messages are pumped, so callers wait for its
            // effect before checking it.
            processor->getParameterPointer (index)->setValueNotifyingHost (product().toNormalised (index, plain));
        }

        void page (int k)
        {
            set (AdvPage, (float) k);
            // Page k rests at -388 * k, so page 1 is reached at -388 and page 0 at 0; the exact
            // comparison waits for the slide to end. A failed assertion leaves only this helper,
            // and the calling test goes on.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getPageOffset() == -388.0f * (float) k; }, 15000ms)) << k;
        }

        juce::Image shot (const juce::String& state)
        {
            pumpMessagesFor (150ms);
            auto image = editor->captureFrame();
            EXPECT_TRUE (image.isValid()) << state;
            // The expectation above does not stop the test, so an invalid image is kept from the
            // writer here. A valid one gets a name such as soft-ruve-sketch-closed-gpu.
            if (image.isValid())
            {
                EXPECT_TRUE (writeScreenshot (image, "rsqa-soft-ruve-sketch", "soft-ruve-sketch-" + state + "-" + path()));
            }
            return image;
        }

        /** Two frames 100 ms apart differ inside the area (a few pairs are tried: a loaded
            machine may hand one pair the same blocks). */
        int changeInside (juce::Rectangle<float> area, float scale)
        {
            int changed = 0;
            auto earlier = editor->captureFrame();
            // Stops at the first pair with more than 20 changed pixels, the bound the callers test
            // for, and otherwise after eight pairs; the result is the largest count seen. Each
            // frame is compared with the one just before it, not with the first.
            for (int pair = 0; pair < 8 && changed <= 20; ++pair)
            {
                pumpMessagesFor (100ms);
                const auto later = editor->captureFrame();
                changed = std::max (changed, differingPixels (earlier, later, area, scale));
                earlier = later;
            }
            return changed;
        }

        void mouse (juce::Point<float> at, juce::ModifierKeys mods)
        {
            // The global modifiers are set along with the event's own, so code that reads either
            // sees the same buttons. The invented clock advances 30 ms per event, which keeps the
            // events in order.
            juce::ModifierKeys::currentModifiers = mods;
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                                 0.0f, time += 30);
        }

        bool software = false;
        juce::int64 time = 100000;
        std::unique_ptr<juce::XQVAudioProcessor> processor;
        std::unique_ptr<ToneStepFeeder> feeder;
        std::unique_ptr<XQVAudioProcessorEditor> editor;
    };
}

TEST_P (SoftRuveEditorSketch, ShowsThePanelAsAUserSeesIt)
{
    feeder = std::make_unique<ToneStepFeeder> (*processor, 48000.0, 512);
    editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    e.addToDesktop (0);
    e.setVisible (true);
    // The result of this wait is dropped on purpose: an editor still undecided after 8 s fails the
    // mode check below, and the test is skipped rather than failed.
    pumpMessagesUntil ([&] { return e.getRenderMode() != XQVAudioProcessorEditor::renderUndecided && e.getFramesDrawn() > 0; }, 8000ms);
    const int expectedPath = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
    if (e.getRenderMode() != expectedPath)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";

    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        // Audio has reached the panel once the plot holds more than 20 points and the needle has
        // left its rest; the movement checks below need both.
        return withPanel ([] (CVN0348XQVSketch& s) { return s.shared.softRuveCurve->getPointCount() > 20 && s.shared.vuMeter->getNeedlePosition() > 0.0f; });
    }, 15000ms)) << path();

    const auto closed = shot ("closed");
    EXPECT_EQ (closed.getWidth(), 486);
    EXPECT_EQ (closed.getHeight(), 436);
    EXPECT_GT (changeInside (vuArea, 1.0f), 20) << path() << ": the needle moves";
    EXPECT_GT (changeInside (plotArea, 1.0f), 20) << path() << ": the soft-clip trace draws";

    e.setAdvancedPaneOpen (true, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return withPanel ([] (CVN0348XQVSketch& s) { return s.emphasis.colorBars->stripDraws > 2; }); }, 15000ms))
        << path() << ": the spectrum draws once the pane is open";
    const auto open = shot ("playing-page0");
    EXPECT_EQ (open.getWidth(), 870);
    EXPECT_EQ (open.getHeight(), 436);
    // The area starts at x = 562, beyond the closed editor's width of 486, so it can be compared
    // only while the pane is open.
    EXPECT_GT (changeInside (spectrumArea, 1.0f), 20) << path() << ": the spectrum moves under the curve";

    // Each VU Meter Mode and each read-out.
    for (const auto& [mode, name] : { std::pair { 0, "lmtr" }, { 1, "drive" }, { 2, "out" } })
    {
        set (VUMeterMode, (float) mode);
        // The meter numbers its modes differently from the parameter: choices 0, 1 and 2 become
        // modes 3, 1 and 0. The copy m is there because a structured binding cannot be captured by
        // the inner lambda in C++17.
        ASSERT_TRUE (pumpMessagesUntil ([&, m = mode] { return withPanel ([&] (CVN0348XQVSketch& s) { return s.shared.vuMeter->getMode() == (m == 0 ? 3 : m == 1 ? 1 : 0); }); }, 10000ms));
        shot (juce::String ("vu-") + name);
    }
    for (const auto& [readout, name] : { std::pair { 0, "lmtr-gr" }, { 1, "lufs" }, { 2, "lra" } })
    {
        set (SoftRuveReadout, (float) readout);
        ASSERT_TRUE (pumpMessagesUntil ([&, r = readout] { return withPanel ([&] (CVN0348XQVSketch& s) { return s.shared.numericDisplay->getReadout() == r; }); }, 10000ms));
        shot (juce::String ("readout-") + name);
    }
    set (SoftRuveReadout, 0.0f);

    page (1);
    shot ("playing-page1");
    // Back to the first page, since the areas and pointer positions used from here on assume it is
    // at rest.
    page (0);

    // A narrow emphasis on the finest scale, then the scale strip hovered.
    set (EmphasisSlopeLow, -100.0f);
    set (EmphasisSlopeHigh, -100.0f);
    set (EmphasisResonanceLow, 12.0f);
    set (EmphasisResonanceHigh, 12.0f);
    set (EmphasisTilt, 6.0f);
    set (EmphasisScale, 2.0f);
    // The tilt is set after the slopes and resonances, so its arrival stands for theirs; the
    // picture then pumps messages for another 150 ms before the scale's span of 7.5 is checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return withPanel ([] (CVN0348XQVSketch& s) { return s.emphasis.filterControls->valueOf (EmphasisTilt) == 6.0f; }); }, 10000ms));
    shot ("narrow-emphasis");
    withPanel ([] (CVN0348XQVSketch& s)
    {
        EXPECT_EQ (s.emphasis.filterBackground->getSpan(), 7.5f);
        EXPECT_EQ (s.emphasis.filterControls->valueOf (EmphasisResonanceLow), 12.0f);
        return true;
    });
    {
        // The pane's origin (558, 24) plus (263, 100), which is (821, 124) in the editor.
        const juce::Point<float> strip { 558.0f + 263.0f, 24.0f + 100.0f };
        auto pointer = juce::Desktop::getInstance().getMainMouseSource();
        int wiggle = 0;
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            // The y position cycles through 124, 125 and 126, so each poll is a real movement. The
            // desktop pointer and the event sent to the peer are put at the same place, and this
            // repeats until the hover has almost fully faded in.
            const auto at = strip + juce::Point<float> (0.0f, (float) (wiggle++ % 3));
            pointer.setScreenPosition (e.localPointToGlobal (at));
            e.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f,
                                           juce::Time::getMillisecondCounter());
            pumpMessagesFor (10ms);
            return withPanel ([] (CVN0348XQVSketch& s) { return s.emphasis.filterBackground->fade > 0.95f; });
        }, 15000ms)) << path();
        shot ("scale-hovered");
        // Moves the pointer off the strip so that the later pictures are not taken hovered; the 50
        // ms added to the time place this event after those of the loop.
        pointer.setScreenPosition (e.localPointToGlobal (juce::Point<float> (10.0f, 10.0f)));
        e.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 10.0f, 10.0f }, {}, juce::MouseInputSource::defaultPressure,
                                       0.0f, juce::Time::getMillisecondCounter() + 50);
    }
    set (EmphasisFilterOnOff, 0.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return withPanel ([] (CVN0348XQVSketch& s) { return s.emphasis.freqResp->isEffectivelyDimmed(); }); }, 10000ms));
    shot ("emphasis-off");
    set (EmphasisFilterOnOff, 1.0f);

    e.getSketchHost().setMetersVisible (false);
    shot ("meters-hidden");
    e.getSketchHost().setMetersVisible (true);

    // The dark theme, and both themes on a display of twice the density.
    e.applyColourScheme (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return withPanel ([] (CVN0348XQVSketch& s) { return s.emphasis.colorBars->dark; }); }, 10000ms));
    withPanel ([] (CVN0348XQVSketch& s)
    {
        EXPECT_FALSE (s.shared.vuMeter->dark) << "the sidebar stays light";
        return true;
    });
    shot ("dark-page0");
    e.setScaleFactor (2.0f);
    // Dark comes first because it is already applied, and the loop ends on the default theme for
    // the checks that follow. Twice 870 by 436 gives the 1740 by 872 expected here.
    for (const int scheme : { 1, 0 })
    {
        e.applyColourScheme (scheme);
        const auto big = shot (juce::String (scheme == 1 ? "dark" : "default") + "-2x");
        EXPECT_EQ (big.getWidth(), 1740) << path();
        EXPECT_EQ (big.getHeight(), 872) << path();
        EXPECT_GT (changeInside (vuArea, 2.0f), 20) << path() << ": at 2x too";
    }
    e.setScaleFactor (1.0f);

    // Audio stops; a press on the read-out resets the meters: a dash, the trail fades and
    // the plot keeps still.
    feeder.reset();
    // With the audio thread gone, this gives meter data already sent time to be drawn, so that it
    // does not refill the read-out after the reset.
    pumpMessagesFor (200ms);
    const auto at = readoutArea.getCentre();
    // A move without buttons, a press and a release, all at the read-out's centre (384, 13). The
    // press raises Reset Meters and the release lowers it again, as checked below.
    mouse (at, {});
    mouse (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    mouse (at, {});
    juce::ModifierKeys::currentModifiers = {};
    const auto none = juce::String::fromUTF8 ("\xe2\x80\x93");
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withPanel ([&] (CVN0348XQVSketch& s) { return s.shared.numericDisplay->text() == none && s.shared.softRuveCurve->getFadeRedrawsLeft() == 0; });
    }, 40000ms)) << path() << ": the fade is a count of frames, which come slowly on a loaded software rasteriser";
    EXPECT_EQ (processor->getParameterPointer (ResetMeters)->getValue(), 0.0f) << "the pulse ended with the release";
    const auto stopped = shot ("stopped");
    pumpMessagesFor (100ms);
    // The opposite of changeInside: not one pixel may differ. This holds only because the wait
    // above lasted until no fade redraws were left.
    EXPECT_EQ (differingPixels (stopped, e.captureFrame(), plotArea, 1.0f), 0) << path() << ": the plot is still";
}

// The names after the slash come from the flag, so false runs as OpenGL and true as Software.
INSTANTIATE_TEST_SUITE_P (Paths, SoftRuveEditorSketch, ::testing::Values (false, true), [] (const auto& info) { return info.param ? "Software" : "OpenGL"; });
