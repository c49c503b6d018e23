// RSQA's meter layers in RSQA's real editor (the test sketch: the layers on their
// definitions, subscribed as the panel subscribes them), on Mesa's OpenGL and on the
// software path, while a host's audio thread plays tone steps of -30 and -3 dBFS through
// the processor in real time (Threshold -24 dB): pictures of what a user sees in both
// themes at 1x and 2x (build/screenshots/rsqa-layers-editor/), the history, the VU needle
// and the soft-clip trace moving while audio plays, each VU Meter Mode and read-out, the
// plot dimmed, the numbers after Reset Meters, the meters hidden, a slide between pages.

#include "RSQATestSketch.h"

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/FrameChanges.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/editor/XQVUserPrefs.h"
#include "platform/windows/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

using namespace corvane::test;
using namespace corvane::test::rsqasketch;
using namespace std::chrono_literals;
using juce::XQVAudioProcessorEditor;

namespace
{
    /** Pixels inside rect of the trace's red, sharp or softened (clearly redder than the
        screen and the labels around it). */
    int tracePixels (const juce::Image& image, juce::Rectangle<float> rect, float scale)
    {
        const auto r = (rect * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        int n = 0;
        for (int py = r.getY(); py < r.getBottom(); ++py)
            for (int px = r.getX(); px < r.getRight(); ++px)
            {
                const auto p = bits.getPixelColour (px, py);
                n += p.getRed() > 90 && p.getRed() > p.getGreen() + 50 && p.getRed() > p.getBlue() + 40 ? 1 : 0;
            }
        return n;
    }

    const juce::Rectangle<float> historyRect { 247, 0, 253, 384 }, vuRect { 500, 71, 62, 62 }, curveRect { 778, 0, 168, 168 };

    const juce::String enDash = juce::String::charToString ((juce::juce_wchar) 0x2013);

    class RSQAEditorLayers : public ::testing::TestWithParam<bool>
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
            processor = makeProcessor (48000.0, 512, { { rsqa::Threshold, -24.0f } });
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

        XQVAudioProcessorEditor& open()
        {
            editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            if (editor == nullptr)
                throw std::runtime_error ("no editor");
            editor->addToDesktop (0);
            editor->setVisible (true);
            return *editor;
        }

        const char* path() const { return software ? "software" : "gpu"; }

        /** Under the sketch host's mutex: fn (sketch) when the test sketch exists, else false. */
        bool withSketch (const std::function<bool (RSQATestSketch&)>& fn)
        {
            const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
            auto* s = dynamic_cast<RSQATestSketch*> (editor->getSketchHost().getSketch());
            return s != nullptr && fn (*s);
        }

        void set (unsigned index, float plain)
        {
            processor->getParameterPointer (index)->setValueNotifyingHost (testProduct().toNormalised (index, plain));
        }

        float scaleOf (const juce::Image& image) const
        {
            return (float) image.getWidth() / (float) (editor->isAdvancedPaneOpen() ? 946 : 562);
        }

        /** The picture once the numbers have drawn what they were given (they redraw with the
            once-a-second redraw of everything). */
        juce::Image picture()
        {
            pumpMessagesUntil ([&]
            {
                return withSketch ([] (RSQATestSketch& s)
                {
                    for (const auto* layer : { (CVNSketch*) s.grDisplay.get(), (CVNSketch*) s.gainDelta.get(), (CVNSketch*) s.numericDisplay.get(),
                                               (CVNSketch*) s.historyControls.get() })
                        if (layer->active && (layer->drawLayers[0].redrawState != 0 || layer->needsFullRedraw))
                            return false;
                    return true;
                });
            }, 10000ms);
            return editor->captureFrame (frameCaptureLimitMs);
        }

        juce::Image keep (const juce::Image& image, const juce::String& state)
        {
            EXPECT_TRUE (image.isValid()) << state;
            if (image.isValid())
            {
                EXPECT_TRUE (writeScreenshot (image, "rsqa-layers-editor", "rsqa-layers-" + state + "-" + path()));
            }
            return image;
        }

        juce::Image shot (const juce::String& state) { return keep (picture(), state); }

        /** Pictures until one shows what the check looks for, or the time is up: the trace
            follows the audio, which a loaded machine plays and draws late. */
        juce::Image shotShowing (const juce::String& state, const std::function<bool (const juce::Image&)>& shows)
        {
            const auto deadline = std::chrono::steady_clock::now() + 30000ms;
            auto image = picture();
            while ((! image.isValid() || ! shows (image)) && std::chrono::steady_clock::now() < deadline)
            {
                pumpMessagesFor (50ms);
                image = picture();
            }
            return keep (image, state);
        }

        void hoverHistoryStrip (bool over)
        {
            auto& host = editor->getSketchHost();
            const juce::Point<float> p = over ? juce::Point<float> { 487, 30 } : juce::Point<float> { 100, 300 };
            const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &host, &host,
                                      juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 0, false);
            host.mouseToSketch (4, e);
        }

        bool software = false;
        std::unique_ptr<juce::XQVAudioProcessor> processor;
        std::unique_ptr<StepFeeder> feeder;
        std::unique_ptr<XQVAudioProcessorEditor> editor;
    };
}

TEST_P (RSQAEditorLayers, ShowWhatTheDSPMeasuresAsAUserSeesIt)
{
    feeder = std::make_unique<StepFeeder> (*processor, 48000.0, 512);
    auto& e = open();
    pumpMessagesUntil ([&] { return e.getRenderMode() != XQVAudioProcessorEditor::renderUndecided && e.getFramesDrawn() > 0; }, 20000ms);
    const int expectedPath = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
    if (e.getRenderMode() != expectedPath)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";

    const auto expected = XQSketchAudioParams::from (processor->uiParams[0].read());
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withSketch ([&] (RSQATestSketch& s)
        {
            return e.getSketchHost().getAudioParams() == expected && s.history->history.size() > 60 && s.grDisplay->value.has_value();
        });
    }, 30000ms)) << path();

    auto closed = shotShowing ("default-closed", [&] (const juce::Image& i) { return tracePixels (i, historyRect, 1.0f) > 40; });
    EXPECT_EQ (closed.getWidth(), 562);
    EXPECT_EQ (closed.getHeight(), 436);
    EXPECT_GT (tracePixels (closed, historyRect, 1.0f), 40) << "the trace on the history's screen";

    // While audio plays the trace scrolls: two frames 100 ms apart differ inside the history
    // (a loaded machine may hand a pair the same blocks, so pairs are tried for a while).
    EXPECT_GT (frameMovement (e, closed, { historyRect }, 50)[0], 50) << path();

    // The range control with the pointer over its strip.
    hoverHistoryStrip (true);
    for (const float range : { 0.0f, 2.0f })
    {
        set (rsqa::GRMeterRange, range);
        const auto divisions = range == 0.0f ? 2.0f : 5.0f;
        // The pointer is held over the strip: other windows on a shared display may take it away.
        EXPECT_TRUE (pumpMessagesUntil ([&]
        {
            hoverHistoryStrip (true);
            return withSketch ([&] (RSQATestSketch& s) { return s.historyControls->divisions == divisions && s.historyControls->fade == 1.0f; });
        }, 20000ms)) << "the range taken and the strip's labels lit";
        shot (range == 0.0f ? "range-10dB-hovered" : "range-25dB-hovered");
    }
    hoverHistoryStrip (false);

    // The pane open on page 0: the soft-clip plot and the section's read-out at the top right.
    e.setAdvancedPaneOpen (true, false);
    pumpMessagesFor (300ms);
    const auto open = shot ("default-open-page0");
    EXPECT_EQ (open.getWidth(), 946);

    // While audio plays the VU needle and the soft-clip trace move too.
    const auto moved = frameMovement (e, open, { vuRect, curveRect }, 10);
    EXPECT_GT (moved[0], 10) << path() << ": the VU needle";
    EXPECT_GT (moved[1], 10) << path() << ": the soft-clip trace";

    // Each VU Meter Mode: LMTR GR, THD, OUT, COMP.
    const char* vuModes[] { "limiter-gr", "thd", "out", "comp" };
    for (int mode = 0; mode < 4; ++mode)
    {
        set (rsqa::VUMeterMode, (float) mode);
        pumpMessagesFor (300ms);
        shot (juce::String ("vu-") + vuModes[mode]);
    }
    set (rsqa::VUMeterMode, 2.0f);

    // Saturation and limiter off: the soft-clip plot dimmed.
    set (rsqa::SoftRuveSaturationOnOff, 0.0f);
    set (rsqa::SoftRuveLimiterOnOff, 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return withSketch ([] (RSQATestSketch& s) { return s.softRuveCurve->isEffectivelyDimmed(); }); },
                                    20000ms));
    pumpMessagesFor (200ms);
    shot ("saturation-and-limiter-off");
    set (rsqa::SoftRuveSaturationOnOff, 1.0f);
    set (rsqa::SoftRuveLimiterOnOff, 1.0f);
    const char* readoutNames[] { "limiter-gr", "lufs", "lra" };
    for (int r = 0; r < 3; ++r)
    {
        set (rsqa::SoftRuveReadout, (float) r);
        pumpMessagesFor (150ms);
        shot (juce::String ("readout-") + readoutNames[r]);
        withSketch ([&] (RSQATestSketch& s)
        {
            EXPECT_EQ (s.numericDisplay->getReadout(), r);
            EXPECT_TRUE (s.numericDisplay->isOn());
            EXPECT_NE (s.numericDisplay->text(), enDash) << "a value from the DSP";
            return true;
        });
    }

    // Reset Meters with the host stopped: "–" in the three numbers until data come again.
    feeder->stop();
    pumpMessagesFor (200ms);
    set (rsqa::ResetMeters, 1.0f);
    set (rsqa::ResetMeters, 0.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withSketch ([] (RSQATestSketch& s)
        {
            return s.grDisplay->text() == enDash && s.gainDelta->text() == enDash && s.numericDisplay->text() == enDash;
        });
    }, 20000ms)) << path();
    pumpMessagesFor (200ms);
    shot ("after-reset-meters");

    // Playing again; the meters hidden: no trace.
    feeder = std::make_unique<StepFeeder> (*processor, 48000.0, 512);
    pumpMessagesFor (600ms);
    e.getSketchHost().setMetersVisible (false);
    const auto hidden = shotShowing ("meters-hidden", [&] (const juce::Image& i) { return tracePixels (i, historyRect, scaleOf (i)) == 0; });
    EXPECT_EQ (tracePixels (hidden, historyRect, scaleOf (hidden)), 0) << "no trace with the meters hidden";
    e.getSketchHost().setMetersVisible (true);
    pumpMessagesFor (500ms);

    // Mid-slide to page 1: the page-0 read-out moves with its page and is cut at the pane.
    set (rsqa::AdvPage, 1.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() < -40.0f; }, 20000ms));
    pumpMessagesFor (30ms);
    const auto sliding = e.captureFrame (frameCaptureLimitMs);
    EXPECT_TRUE (writeScreenshot (sliding, "rsqa-layers-editor", juce::String ("rsqa-layers-mid-slide-") + path()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() == -388.0f; }, 20000ms));
    set (rsqa::AdvPage, 0.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() == 0.0f; }, 20000ms));

    // The dark theme, then both themes at twice the density.
    e.applyColourScheme (1);
    const auto dark = shotShowing ("dark-open", [&] (const juce::Image& i) { return tracePixels (i, historyRect, scaleOf (i)) > 40; });
    EXPECT_GT (tracePixels (dark, historyRect, scaleOf (dark)), 40);
    e.setScaleFactor (2.0f);
    for (const int scheme : { 1, 0 })
    {
        e.applyColourScheme (scheme);
        const auto twice = shotShowing (scheme == 1 ? "dark-open-2x" : "default-open-2x", [&] (const juce::Image& i)
                                        { return i.getWidth() == 1892 && tracePixels (i, historyRect, 2.0f) > 80; });
        EXPECT_EQ (twice.getWidth(), 1892);
        EXPECT_GT (tracePixels (twice, historyRect, 2.0f), 80);
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, RSQAEditorLayers, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Software" : "GPU"; });
