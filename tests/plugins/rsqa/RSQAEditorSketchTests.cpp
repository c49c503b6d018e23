// RSQA's panel in RSQA's editor, on Mesa's OpenGL and on the software path, while a host's
// audio thread plays tone steps through the main input and the sidechain in real time:
// pictures of the states a user sees (build/screenshots/rsqa-sketch/), the live layers
// moving while audio plays, and the read-outs, markers and trail gone once it stopped and
// the meters were reset.

#include "RSQASketchRig.h"
#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

using namespace corvane::test;
using namespace std::chrono_literals;
using juce::XQVAudioProcessorEditor;
using namespace rsqa;

namespace
{
    // The live areas in the open editor's units: the page layers at their place with their
    // page shown (the Soft Ruve page at rest, the Sidechain page 388 to the left).
    const juce::Rectangle<float> historyArea { 247, 0, 253, 384 }, vuArea { 500, 71, 62, 62 }, plotArea { 778, 0, 168, 168 },
        spectrumArea { 1022 - 388 + 4, 24 + 124, 273 - 28, 110 };

    class RSQAEditorSketch : public ::testing::TestWithParam<bool>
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
            XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
            processor = makeRSQAProcessor (48000.0, 512);
        }

        void TearDown() override
        {
            feeder.reset();
            if (editor != nullptr)
            {
                processor->editorBeingDeleted (editor.get());
                editor.reset();
            }
            processor.reset();
            XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
        }

        const char* path() const { return software ? "software" : "gpu"; }

        /** Under the sketch host's mutex: fn (panel) when RSQA's panel exists, else false. */
        bool withPanel (const std::function<bool (CVN0347XQVSketch&)>& fn)
        {
            const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
            auto* s = dynamic_cast<CVN0347XQVSketch*> (editor->getSketchHost().getSketch());
            return s != nullptr && fn (*s);
        }

        void set (unsigned index, float plain)
        {
            processor->getParameterPointer (index)->setValueNotifyingHost (rsqa::product().toNormalised (index, plain));
        }

        void page (int k)
        {
            set (AdvPage, (float) k);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getPageOffset() == -388.0f * (float) k; }, patience)) << k;
        }

        juce::Image shot (const juce::String& state)
        {
            pumpMessagesFor (150ms);
            auto image = editor->captureFrame();
            EXPECT_TRUE (image.isValid()) << state;
            if (image.isValid())
            {
                EXPECT_TRUE (writeScreenshot (image, "rsqa-sketch", "rsqa-sketch-" + state + "-" + path()));
            }
            return image;
        }

        /** Two frames 100 ms apart differ inside the area (pairs are tried until one does
            or the patience runs out: a loaded machine may hand a pair the same blocks, or
            draw no new frame between them). */
        int changeInside (juce::Rectangle<float> area, float scale)
        {
            int changed = 0;
            auto earlier = editor->captureFrame();
            const auto until = std::chrono::steady_clock::now() + patience;
            while (changed <= 20 && std::chrono::steady_clock::now() < until)
            {
                pumpMessagesFor (100ms);
                const auto later = editor->captureFrame();
                changed = std::max (changed, differingPixels (earlier, later, area, scale));
                earlier = later;
            }
            return changed;
        }

        /** The bound of every wait: generous, since a loaded machine runs Mesa slowly. */
        static constexpr std::chrono::milliseconds patience { 30000 };

        bool software = false;
        std::unique_ptr<juce::XQVAudioProcessor> processor;
        std::unique_ptr<ToneStepFeeder> feeder;
        std::unique_ptr<XQVAudioProcessorEditor> editor;
    };
}

TEST_P (RSQAEditorSketch, ShowsThePanelAsAUserSeesIt)
{
    feeder = std::make_unique<ToneStepFeeder> (*processor, 48000.0, 512, true);
    editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    e.addToDesktop (0);
    e.setVisible (true);
    pumpMessagesUntil ([&] { return e.getRenderMode() != XQVAudioProcessorEditor::renderUndecided && e.getFramesDrawn() > 0; }, patience);
    const int expectedPath = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
    if (e.getRenderMode() != expectedPath)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";

    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withPanel ([] (CVN0347XQVSketch& s) { return s.grHistory->history.size() > 20 && s.grDisplay->value.has_value(); });
    }, patience)) << path();

    const auto closed = shot ("closed");
    EXPECT_EQ (closed.getWidth(), 562);
    EXPECT_EQ (closed.getHeight(), 436);

    e.setAdvancedPaneOpen (true, false);
    pumpMessagesFor (300ms);
    const auto open = shot ("playing-page0");
    EXPECT_EQ (open.getWidth(), 946);
    EXPECT_EQ (open.getHeight(), 436);
    EXPECT_GT (changeInside (historyArea, 1.0f), 20) << path() << ": the history scrolls";
    EXPECT_GT (changeInside (vuArea, 1.0f), 20) << path() << ": the needle moves";
    EXPECT_GT (changeInside (plotArea, 1.0f), 20) << path() << ": the soft-clip trace draws";

    // The slide to the Sidechain page, caught half way: both pages share the pane.
    set (AdvPage, 1.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() < -120.0f; }, patience));
    const auto slide = e.captureFrame();
    EXPECT_TRUE (writeScreenshot (slide, "rsqa-sketch", juce::String ("rsqa-sketch-slide-") + path()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() == -388.0f; }, patience));
    shot ("playing-page1");
    EXPECT_GT (changeInside (spectrumArea, 1.0f), 20) << path() << ": the spectrum moves under the curve";
    page (2);
    shot ("playing-page2");
    page (1);

    // A narrow, resonant filter on the finest scale, then the scale strip hovered.
    set (SidechainSlopeLow, -100.0f);
    set (SidechainSlopeHigh, -100.0f);
    set (SidechainResonanceLow, 12.0f);
    set (SidechainResonanceHigh, 12.0f);
    set (SidechainFreqLow, 700.0f);
    set (SidechainFreqHigh, 1400.0f);
    set (SidechainScale, 2.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        return withPanel ([] (CVN0347XQVSketch& s)
        {
            return s.filterBackground->getSpan() == 7.5f && s.filterControls->valueOf (SidechainResonanceLow) == 12.0f;
        });
    }, patience)) << path() << ": the finest scale and the resonance reach the display";
    shot ("narrow-filter");
    {
        const juce::Point<float> strip { 1022.0f - 388.0f + 263.0f, 24.0f + 100.0f };
        // The display's own pointer there too, so the moves it reports agree; the pointer
        // keeps moving a little over the strip, as a hand does.
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        int wiggle = 0;
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            const auto at = strip + juce::Point<float> (0.0f, (float) (wiggle++ % 3));
            mouse.setScreenPosition (e.localPointToGlobal (at));
            e.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f,
                                           juce::Time::getMillisecondCounter());
            pumpMessagesFor (10ms);
            return withPanel ([] (CVN0347XQVSketch& s) { return s.filterBackground->fade > 0.95f; });
        }, patience)) << path();
        shot ("scale-hovered");
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (e.localPointToGlobal (juce::Point<float> (10.0f, 10.0f)));
        e.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 10.0f, 10.0f }, {}, juce::MouseInputSource::defaultPressure,
                                       0.0f, juce::Time::getMillisecondCounter() + 50);
    }
    set (SidechainFilterOnOff, 0.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return withPanel ([] (CVN0347XQVSketch& s) { return s.freqResp->isEffectivelyDimmed(); }); }, patience));
    shot ("filter-off");
    set (SidechainFilterOnOff, 1.0f);

    // The history's range: 10 and 25 dB.
    set (GRMeterRange, 0.0f);
    shot ("gr-range-10");
    set (GRMeterRange, 2.0f);
    shot ("gr-range-25");
    set (GRMeterRange, 1.0f);

    e.getSketchHost().setMetersVisible (false);
    page (0);
    shot ("meters-hidden");
    e.getSketchHost().setMetersVisible (true);

    // The dark theme, and both themes on a display of twice the density.
    e.applyColourScheme (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return withPanel ([] (CVN0347XQVSketch& s) { return s.grHistory->dark; }); }, patience));
    shot ("dark-page0");
    page (1);
    shot ("dark-page1");
    e.setScaleFactor (2.0f);
    for (const int scheme : { 1, 0 })
    {
        e.applyColourScheme (scheme);
        page (scheme == 1 ? 0 : 1);
        const auto big = shot (juce::String (scheme == 1 ? "dark" : "default") + "-2x");
        EXPECT_EQ (big.getWidth(), 1892) << path();
        EXPECT_EQ (big.getHeight(), 872) << path();
        EXPECT_GT (changeInside (historyArea, 2.0f), 20) << path() << ": at 2x too";
    }
    e.setScaleFactor (1.0f);
    page (0);

    // Audio stops and the meters are reset: the read-outs show a dash, the markers are gone,
    // the trail fades away and nothing moves any more.
    feeder.reset();
    pumpMessagesFor (200ms);
    e.resetMeters();
    const auto none = juce::String::fromUTF8 ("\xe2\x80\x93");
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withPanel ([&] (CVN0347XQVSketch& s)
        {
            return s.grDisplay->text() == none && s.gainDelta->text() == none && s.numericDisplay->text() == none
                   && s.sidechainIndicator->getAlpha() == 0.0f && s.makeupIndicator->getAlpha() == 0.0f && s.softRuveCurve->getFadeRedrawsLeft() == 0;
        });
    }, patience)) << path();
    const auto stopped = shot ("stopped");
    pumpMessagesFor (100ms);
    EXPECT_EQ (differingPixels (stopped, e.captureFrame(), plotArea, 1.0f), 0) << path() << ": the plot is still";
}

INSTANTIATE_TEST_SUITE_P (Paths, RSQAEditorSketch, ::testing::Values (false, true), [] (const auto& info) { return info.param ? "Software" : "OpenGL"; });
