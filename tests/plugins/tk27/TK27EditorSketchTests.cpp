// TK27's sketch in TK27's editor, on Mesa's OpenGL and on the software path, while a
// host's audio thread plays plucks through the processor in real time at 48 kHz and
// 120 BPM: pictures of the states a user sees (build/screenshots/editor/tk27-sketch-*),
// the rings moving while audio plays and gone once it stopped and the meters were reset.

#include "TK27SketchRig.h"
#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/FrameChanges.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <unistd.h>

using namespace corvane::test;
using namespace std::chrono_literals;
using juce::XQVAudioProcessorEditor;

namespace
{
    /** Pixels inside rect close to the colour. */
    int pixelsNear (const juce::Image& image, juce::Rectangle<float> rect, float scale, juce::Colour colour, int tolerance)
    {
        const auto r = (rect * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        int n = 0;
        for (int py = r.getY(); py < r.getBottom(); ++py)
            for (int px = r.getX(); px < r.getRight(); ++px)
            {
                const auto p = bits.getPixelColour (px, py);
                n += std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                             && std::abs (p.getBlue() - colour.getBlue()) <= tolerance
                         ? 1
                         : 0;
            }
        return n;
    }

    juce::Colour ringColour (bool dark)
    {
        const auto& d = tk27::sketchDefinitions.at (2);
        const auto& c = dark ? d.darkColour : d.colour;
        return juce::Colour::fromFloatRGBA (c.red, c.green, c.blue, 1.0f);
    }

    class EditorSketch : public ::testing::TestWithParam<bool>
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
            // TK27 as it starts, on the host's tempo.
            processor = std::make_unique<juce::XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
            { return std::make_shared<CVN0352DSP> (c, os); });
            processor->prepareToPlay (48000.0, 512);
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

        /** The editor in a window of its own; beforeShowing runs on it before it shows. */
        XQVAudioProcessorEditor& open (const std::function<void (XQVAudioProcessorEditor&)>& beforeShowing = {})
        {
            editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            if (editor == nullptr)
                throw std::runtime_error ("no editor");
            if (beforeShowing)
                beforeShowing (*editor);
            editor->addToDesktop (0);
            editor->setVisible (true);
            return *editor;
        }

        /** Opens the editor playing and waits for its path and both rings; false (the
            test then skips) when the GPU path was wanted and no usable context came. */
        bool openPlaying (const std::function<void (XQVAudioProcessorEditor&)>& beforeShowing = {})
        {
            feeder = std::make_unique<PluckFeeder> (*processor, 48000.0, 512);
            auto& e = open (beforeShowing);
            pumpMessagesUntil ([&] { return e.getRenderMode() != XQVAudioProcessorEditor::renderUndecided && e.getFramesDrawn() > 0; }, 8000ms);
            if (e.getRenderMode() != (software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU))
                return false;
            EXPECT_TRUE (pumpMessagesUntil ([&]
            {
                return withSketch ([] (CVN0352XQVSketch& s) { return s.delayVizA->drawnStateValid && s.delayVizB->drawnStateValid; });
            }, 8000ms)) << path();
            return true;
        }

        const char* path() const { return software ? "software" : "gpu"; }

        /** Under the sketch host's mutex: fn (sketch) when TK27's sketch exists, else false. */
        bool withSketch (const std::function<bool (CVN0352XQVSketch&)>& fn)
        {
            const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
            auto* s = dynamic_cast<CVN0352XQVSketch*> (editor->getSketchHost().getSketch());
            return s != nullptr && fn (*s);
        }

        void set (unsigned index, float plain) { processor->getParameterPointer (index)->setValue (tk27::product().toNormalised (index, plain)); }

        float scaleOf (const juce::Image& image) const
        {
            return (float) image.getWidth() / (float) (editor->isAdvancedPaneOpen() ? 902 : 562);
        }

        /** The picture once the layers that follow parameters have drawn what they were
            given (a layer that drew slowly on a software GL waits a few frames; one in the
            closed pane draws nothing). */
        juce::Image shot (const juce::String& state)
        {
            pumpMessagesUntil ([&]
            {
                return withSketch ([] (CVN0352XQVSketch& s)
                {
                    for (const auto* layer : { (CVNSketch*) s.delayTimingA.get(), (CVNSketch*) s.delayTimingB.get(), (CVNSketch*) s.filterViz.get() })
                        if (layer->active && (layer->drawLayers[0].redrawState != 0 || layer->needsFullRedraw))
                            return false;
                    return true;
                });
            }, 20000ms);
            auto image = editor->captureFrame (frameCaptureLimitMs);
            EXPECT_TRUE (image.isValid()) << state;
            if (image.isValid())
            {
                EXPECT_TRUE (writeScreenshot (image, "editor", "tk27-sketch-" + state + "-" + path()));
            }
            return image;
        }

        bool software = false;
        std::unique_ptr<juce::XQVAudioProcessor> processor;
        std::unique_ptr<PluckFeeder> feeder;
        std::unique_ptr<XQVAudioProcessorEditor> editor;
    };

    const juce::Rectangle<float> ringRectA { 64, 22, 262, 76 }, ringRectB { 64, 166, 262, 76 };
    /** Inside the lines' screens, clear of their light borders. */
    const juce::Rectangle<float> screenA = ringRectA.reduced (4.0f), screenB = ringRectB.reduced (4.0f);
}

TEST_P (EditorSketch, ShowsTheDelaysAsAUserSeesThem)
{
    feeder = std::make_unique<PluckFeeder> (*processor, 48000.0, 512);
    auto& e = open();
    pumpMessagesUntil ([&] { return e.getRenderMode() != XQVAudioProcessorEditor::renderUndecided && e.getFramesDrawn() > 0; }, 30000ms);
    const int expectedPath = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
    if (e.getRenderMode() != expectedPath)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";

    // The sketch of the running processor, both rings drawn.
    const auto expected = XQSketchAudioParams::from (processor->uiParams[0].read());
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withSketch ([&] (CVN0352XQVSketch& s)
        {
            return e.getSketchHost().getAudioParams() == expected && s.delayVizA->drawnStateValid && s.delayVizB->drawnStateValid;
        });
    }, 30000ms)) << path();
    pumpMessagesFor (600ms);

    auto closed = shot ("default-closed");
    EXPECT_EQ (closed.getWidth(), 562);
    EXPECT_EQ (closed.getHeight(), 360);

    // While audio plays the rings change from frame to frame: two frames 100 ms apart
    // differ (a loaded machine may hand a pair the same blocks, so pairs are tried for a while).
    const auto changed = frameMovement (e, closed, { ringRectA, ringRectB }, 10);
    EXPECT_GT (changed[0], 10) << path();
    EXPECT_GT (changed[1], 10) << path();
    withSketch ([&] (CVN0352XQVSketch& s)
    {
        EXPECT_NEAR (s.delayVizA->tapInfo[0], 62.5f, 0.01f) << "a thirty-second at the host's 120 BPM";
        EXPECT_NEAR (s.delayVizA->tapInfo[1], 500.0f, 0.01f);
        EXPECT_NE (s.delayReadout->text (0), "0ms");
        return true;
    });

    e.setAdvancedPaneOpen (true, false);
    pumpMessagesFor (400ms);
    const auto open = shot ("default-open");
    EXPECT_EQ (open.getWidth(), 902);
    EXPECT_EQ (open.getHeight(), 360);

    // A new time on a glide: the ring travels, away from its marker.
    set (tk27::GlideOnOff, 1);
    set (tk27::GlideTime, 6000);
    pumpMessagesFor (100ms);
    set (tk27::ATime, 250);
    float opacityOnTheWay = 0.0f;
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withSketch ([&] (CVN0352XQVSketch& s)
        {
            const auto& v = *s.delayVizA;
            // The tap and the marker as last drawn (the marker moves a frame before the tap does).
            if (! v.drawnStateValid || std::abs (v.drawnState[0] - v.drawnState[4]) <= 30.0f)
                return false;
            opacityOnTheWay = v.drawnState[3];
            return true;
        });
    }, 20000ms));
    EXPECT_EQ (opacityOnTheWay, 1.0f) << "fully shown while on its way";
    pumpMessagesFor (200ms);
    shot ("mid-glide");

    // Three divisions at 50 % quantization.
    set (tk27::GlideTime, 10);
    for (unsigned k = 49; k <= 58; ++k)
        set (k, k == 52 || k == 55 || k == 58 ? 1.0f : 0.0f);
    set (tk27::AQuantization, 50);
    set (tk27::ATime, 420);
    // 420 ms pulled half way towards the eighth (500 ms).
    const auto quantized = [] (CVN0352XQVSketch& s)
    { return std::abs (s.delayTimingA->quantizedTime - 460.0f) <= 0.5f && std::abs (s.delayVizA->marker->y - 29.5f) <= 1e-3f; };
    EXPECT_TRUE (pumpMessagesUntil ([&] { return withSketch (quantized); }, 20000ms));
    shot ("three-divisions-50");
    withSketch ([] (CVN0352XQVSketch& s)
    {
        EXPECT_NEAR (s.delayTimingA->quantizedTime, 460.0f, 0.5f);
        EXPECT_NEAR (s.delayVizA->marker->y, 29.5f, 1e-3);
        return true;
    });

    // Line B half way between its own time and line A's.
    set (tk27::BQuantization, 0);
    set (tk27::BTime, 800);
    set (tk27::ABTimeSync, 50);
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        return withSketch ([] (CVN0352XQVSketch& s) { return std::abs (s.delayTimingB->effectiveTime - (800.0f + 460.0f) * 0.5f) <= 0.5f; });
    }, 20000ms));
    shot ("ab-sync-50");
    withSketch ([] (CVN0352XQVSketch& s)
    {
        EXPECT_NEAR (s.delayTimingB->effectiveTime, (800.0f + 460.0f) * 0.5f, 0.5f);
        return true;
    });

    // A narrow filter.
    set (tk27::FilterOnOff, 1);
    set (tk27::FilterAmount, 90);
    set (tk27::FilterFreq, 2000);
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        return withSketch ([] (CVN0352XQVSketch& s) { return s.filterViz->highCornerPosition - s.filterViz->lowCornerPosition < 0.2f; });
    }, 20000ms));
    shot ("narrow-filter");
    withSketch ([] (CVN0352XQVSketch& s)
    {
        EXPECT_LT (s.filterViz->highCornerPosition - s.filterViz->lowCornerPosition, 0.2f);
        return true;
    });

    // The rings while playing, then gone once audio stopped and the meters were reset.
    int ringPixels = 0;
    const auto ringsUntil = std::chrono::steady_clock::now() + 30000ms;
    while (ringPixels <= 40 && std::chrono::steady_clock::now() < ringsUntil)
    {
        pumpMessagesFor (80ms);
        const auto frame = e.captureFrame (frameCaptureLimitMs);
        if (frame.isValid())
            ringPixels = std::max (ringPixels, pixelsNear (frame, screenA, scaleOf (frame), ringColour (false), 14)
                                                   + pixelsNear (frame, screenB, scaleOf (frame), ringColour (false), 14));
    }
    EXPECT_GT (ringPixels, 40) << path();
    feeder->stop();
    processor->reset();
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withSketch ([] (CVN0352XQVSketch& s) { return ! s.delayVizA->drawnStateValid && ! s.delayVizB->drawnStateValid; });
    }, 20000ms)) << "the reset reached the sketch";
    pumpMessagesFor (200ms);
    const auto stopped = shot ("stopped");
    pumpMessagesFor (100ms);
    const auto stoppedLater = e.captureFrame (frameCaptureLimitMs);
    EXPECT_EQ (pixelsNear (stopped, screenA, scaleOf (stopped), ringColour (false), 14), 0) << path();
    EXPECT_EQ (pixelsNear (stopped, screenB, scaleOf (stopped), ringColour (false), 14), 0) << path();
    EXPECT_EQ (differingPixels (stopped, stoppedLater, ringRectA, 1.0f), 0) << "nothing moves any more";
    withSketch ([] (CVN0352XQVSketch& s)
    {
        EXPECT_EQ (s.delayReadout->text (0), "0ms") << "the read-out is back at rest";
        return true;
    });

    // Playing again, in the dark theme, then with the meters hidden.
    feeder = std::make_unique<PluckFeeder> (*processor, 48000.0, 512);
    e.applyColourScheme (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return withSketch ([] (CVN0352XQVSketch& s) { return s.delayVizA->drawnStateValid && s.delayVizA->dark; }); },
                                    20000ms));
    pumpMessagesFor (600ms);
    shot ("dark");

    e.getSketchHost().setMetersVisible (false);
    pumpMessagesFor (400ms);
    const auto hidden = shot ("meters-hidden");
    // A ring has dozens of such pixels; the time slider's thumb over the display may give
    // one or two at its anti-aliased edge.
    EXPECT_LE (pixelsNear (hidden, screenA, scaleOf (hidden), ringColour (true), 6), 3) << "no rings with the meters hidden";

    // On a display of twice the density, in both themes: the rings come back with the meters.
    e.getSketchHost().setMetersVisible (true);
    e.setScaleFactor (2.0f);
    for (const int scheme : { 1, 0 })
    {
        e.applyColourScheme (scheme);
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            // Showing the meters again reset them: the read-out waits for the next delays.
            return withSketch ([scheme] (CVN0352XQVSketch& s)
            {
                return s.delayVizA->drawnStateValid && s.delayVizA->dark == (scheme == 1) && s.delayReadout->text (0) != "0ms"
                       && ! s.delayReadout->readoutChanged && s.delayReadout->drawLayers[0].redrawState == 0;
            });
        }, 20000ms)) << path();
        pumpMessagesFor (600ms);
        const auto big = shot (scheme == 1 ? "dark-2x" : "light-2x");
        EXPECT_EQ (big.getWidth(), 1804) << path();
        EXPECT_EQ (big.getHeight(), 720) << path();
        // The quarter's curve (enabled above) runs straight down at x 247.5 of line A's
        // layer: the layers are drawn at the new density, not at the one they began with.
        const auto& quarter = tk27::product().definition (58).colour;
        const auto curve = juce::Colour::fromFloatRGBA (quarter.red, quarter.green, quarter.blue, 1.0f);
        EXPECT_GT (pixelsNear (big, { 64.0f + 246.0f, 30.0f, 3.0f, 30.0f }, 2.0f, curve, 24), 100) << path();
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, EditorSketch, ::testing::Values (false, true), [] (const auto& info) { return info.param ? "Software" : "OpenGL"; });

//==============================================================================
// Frames composed by regions: only what moves is drawn again.

namespace
{
    /** The layers that change while TK27 plays (the read-out, the rings, the output
        meters), in editor units, with a pixel to spare for their anti-aliased edges. */
    juce::RectangleList<int> movingLayers (float scale)
    {
        juce::RectangleList<int> areas;
        for (const int id : { 0, 2, 4, 6, 7 })
            areas.add ((tk27::sketchDefinitions.at (id).bounds.expanded (1.0f) * scale).getSmallestIntegerContainer());
        return areas;
    }

    int64_t areaOf (const juce::RectangleList<int>& list)
    {
        int64_t n = 0;
        for (const auto& r : list)
            n += (int64_t) r.getWidth() * r.getHeight();
        return n;
    }
}

TEST_P (EditorSketch, WhilePlayingOnlyTheMovingLayersAreComposed)
{
    // The render thread may call the observer until the editor is gone, after this body's
    // locals: what it writes lives as long as the observer.
    struct Seen
    {
        std::mutex mutex;
        std::vector<juce::RectangleList<int>> frames;
        bool collecting = false;
    };
    const auto seen = std::make_shared<Seen>();
    auto& mutex = seen->mutex;
    auto& frames = seen->frames;
    auto& collecting = seen->collecting;
    if (! openPlaying ([seen] (XQVAudioProcessorEditor& e)
    {
        e.onRegionsComposed = [seen] (const juce::RectangleList<int>& regions)
        {
            const std::lock_guard<std::mutex> lock (seen->mutex);
            if (seen->collecting && seen->frames.size() < 60)
                seen->frames.push_back (regions);
        };
    }))
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    auto& e = *editor;
    // The meters too: the pane is open.
    e.setAdvancedPaneOpen (true, false);
    // The opened pane is composed whole first; counted from ten frames after it, however
    // slowly frames come.
    const auto composedBefore = e.getFramesComposed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getFramesComposed() >= composedBefore + 10; }, 20000ms)) << path();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        collecting = true;
    }
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return frames.size() >= 60;
    }, 20000ms)) << path() << ": frames keep coming while it plays";

    const std::lock_guard<std::mutex> lock (mutex);
    const auto moving = movingLayers (1.0f);
    int64_t inside = 0, outside = 0;
    for (const auto& regions : frames)
        for (const auto& r : regions)
        {
            juce::RectangleList<int> beyond (r);
            beyond.subtract (moving);
            outside += areaOf (beyond);
            inside += (int64_t) r.getWidth() * r.getHeight() - areaOf (beyond);
        }
    EXPECT_EQ (outside, 0) << path() << ": no static control or artwork is drawn again";
    EXPECT_GT (inside, 0) << path();
    // At most the moving layers each frame; the raster path knows which of their pixels
    // changed (a GPU layer counts whole).
    const double perFrame = (double) inside / (double) frames.size(), moved = (double) areaOf (moving);
    EXPECT_LE (perFrame, moved) << path();
    if (software)
    {
        EXPECT_LT (perFrame, 0.2 * moved) << path();
    }
    std::printf ("composed per frame: %.0f of %.0f pixels of moving layers\n", perFrame, moved);
}

TEST_P (EditorSketch, AFrameDrawnByRegionsIsTheWholeFrame)
{
    if (! openPlaying())
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    auto& e = *editor;
    for (const float scale : { 1.0f, 2.0f })
        for (const int scheme : { 0, 1 })
        {
            e.setScaleFactor (scale);
            e.applyColourScheme (scheme);
            // Frames by regions on top of the one the new scale or scheme drew whole.
            pumpMessagesFor (400ms);
            const auto [shown, whole] = e.captureFrameAndWhole();
            ASSERT_TRUE (shown.isValid() && whole.isValid()) << path();
            ASSERT_EQ (shown.getBounds(), whole.getBounds());
            const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly), b (whole, juce::Image::BitmapData::readOnly);
            int differing = 0;
            for (int y = 0; y < shown.getHeight(); ++y)
                differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) shown.getWidth() * 4) != 0 ? 1 : 0;
            EXPECT_EQ (differing, 0) << path() << " at " << scale << "x, scheme " << scheme << ": rows that differ";
        }
}

TEST_P (EditorSketch, StoppedAndSettledTheTimerDrawsNoFrame)
{
    if (! openPlaying())
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    auto& e = *editor;
    feeder->stop();
    processor->reset();
    // Settled: the reset reached the sketch and a few ticks went by without a frame.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return withSketch ([] (CVN0352XQVSketch& s) { return ! s.delayVizA->drawnStateValid && ! s.delayVizB->drawnStateValid; });
    }, 20000ms));
    // A whole second without a frame: on a loaded machine the last frames of the stop can
    // come later than a few ticks.
    ASSERT_TRUE (corvane::test::waitForNoFrameFor (e, 1s, 20000ms)) << path() << ": the frames come to an end";

    const auto drawn = e.getFramesDrawn(), composed = e.getFramesComposed();
    for (int tick = 0; tick < 60; ++tick)
    {
        e.timerCallback();
        pumpMessagesFor (2ms);
    }
    EXPECT_EQ (e.getFramesDrawn(), drawn) << path();
    EXPECT_EQ (e.getFramesComposed(), composed) << path();
}

