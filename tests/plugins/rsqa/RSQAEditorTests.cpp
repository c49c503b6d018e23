// RSQA's editor in real windows under Xvfb: its sizes and containers, the three advanced
// pages that slide when AdvPage changes (positions tick by tick against the decay they
// follow), "Reset Meters" as the settings menu runs it, and the panel with each page shown
// on both drawing paths, in both themes at 1x and 2x (pictures in
// build/screenshots/rsqa-editor/; in the pane each is nearest to its own page's artwork).

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/FrameChanges.h"
#include "support/LitFaces.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>

using namespace juce;
using namespace std::chrono_literals;
using corvane::test::pumpMessagesUntil;

namespace
{
std::unique_ptr<XQVAudioProcessor> makeRSQA()
{
    return std::make_unique<XQVAudioProcessor> (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0347DSP> (c, os);
    });
}

bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && ! Desktop::getInstance().getDisplays().displays.isEmpty()
           && corvane::test::GLTestContext::get() != nullptr;
}

/** Counts the host's view of one parameter: its values and its gestures. */
struct HostRecorder final : AudioProcessorParameter::Listener
{
    explicit HostRecorder (AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostRecorder() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    AudioProcessorParameter& parameter;
    std::vector<float> values;
    int begins = 0, ends = 0;
};

/** The panel with page k shown: the clear colour, the main layer, then the wide page
    layer shifted by -388 k inside the advanced pane, on a raster canvas. */
Image referenceWithPage (int width, int height, float scale, int theme, int page, bool paneOpen)
{
    Image image (Image::ARGB, width, height, true, SoftwareImageType());
    Image::BitmapData bits (image, Image::BitmapData::readWrite);
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (width, height, kBGRA_8888_SkColorType, kPremul_SkAlphaType), bits.data,
                                                (size_t) bits.lineStride);
    auto* canvas = surface->getCanvas();
    canvas->drawColor (SkColorSetARGB (255, 51, 51, 51), SkBlendMode::kSrc);
    canvas->scale (scale, scale);
    XQVLayoutComponent pane (0, theme, true), panel (0, theme, false);
    panel.drawOnCanvas (canvas);
    if (paneOpen)
    {
        canvas->clipRect (SkRect::MakeXYWH (562, 0, 384, 436));
        canvas->translate (-388.0f * (float) page, 0.0f);
        pane.drawOnCanvas (canvas);
    }
    return image;
}

class RSQAEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
        processor = makeRSQA();
    }

    void TearDown() override
    {
        close();
        processor.reset();
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
    }

    XQVAudioProcessorEditor& open (bool show = false)
    {
        editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        if (editor == nullptr)
            throw std::runtime_error ("no editor");
        if (show)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        return *editor;
    }

    /** Pumps until the editor has drawn no frame for a whole second (false after the bound):
        what opening set moving (the history's rest trace fills its window) has come to rest. */
    static bool waitUntilSettled (XQVAudioProcessorEditor& e, std::chrono::milliseconds bound)
    {
        return corvane::test::waitForNoFrameFor (e, 1s, bound);
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    void setPage (int page)
    {
        processor->getParameterPointer (rsqa::AdvPage)->setValueNotifyingHost (rsqa::product().toNormalised (rsqa::AdvPage, (float) page));
    }

    std::vector<bool> shownPages() const
    {
        std::vector<bool> shown;
        for (const auto& page : editor->getAdvancedPages())
            shown.push_back (page->isVisible());
        return shown;
    }

    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<XQVAudioProcessorEditor> editor;
};
}

//==============================================================================
TEST_F (RSQAEditorTest, SizesAndContainers)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 562);
    EXPECT_EQ (e.getHeight(), 436);
    EXPECT_EQ (e.getMainPanel().getBounds(), Rectangle<int> (0, 0, 500, 384));
    EXPECT_EQ (e.getSidePanel().getBounds(), Rectangle<int> (500, 0, 62, 436));
    EXPECT_EQ (e.getAdvancedPanel().getBounds(), Rectangle<int> (562, 0, 384, 436));
    EXPECT_EQ (e.getMainLayout().getBounds(), Rectangle<int> (0, 0, 946, 436));

    // Three pages side by side in the pane, 388 apart; clicks go through them.
    const auto& pages = e.getAdvancedPages();
    ASSERT_EQ (pages.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        const auto& page = *pages[(size_t) k];
        EXPECT_EQ (page.getBounds(), Rectangle<int> (388 * k, 0, 384, 384)) << k;
        EXPECT_EQ (page.getParentComponent(), &e.getAdvancedPanel()) << k;
        bool self = true, children = false;
        page.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self) << k;
        EXPECT_TRUE (children) << k;
    }

    e.setAdvancedPaneOpen (true, false);
    EXPECT_EQ (e.getWidth(), 946);
    EXPECT_EQ (e.getHeight(), 436);
    EXPECT_EQ (e.getContent().getBounds(), Rectangle<int> (0, 0, 946, 436));
    e.setUIScale (80.0f);
    EXPECT_EQ (e.getWidth(), 756);
    EXPECT_EQ (e.getHeight(), 348);
    e.setAdvancedPaneOpen (false, false);
    EXPECT_EQ (e.getWidth(), 449);
    EXPECT_EQ (e.getHeight(), 348);

    // The same scale in AAX keeps 453 of width.
    close();
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_AAX);
    processor = makeRSQA();
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
    auto& aax = open();
    EXPECT_EQ (aax.getWidth(), 453);
    EXPECT_EQ (aax.getHeight(), 351);
}

TEST_F (RSQAEditorTest, OpeningAtAPageShowsItAtOnce)
{
    setPage (2);
    auto& e = open();
    EXPECT_EQ (e.getTargetPage(), 2);
    e.timerCallback();
    EXPECT_EQ (e.getPageOffset(), -776.0f) << "no slide on opening";
    EXPECT_EQ (shownPages(), (std::vector<bool> { false, false, true }));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (e.getAdvancedPages()[(size_t) k]->getTransform(), AffineTransform::translation (-776.0f, 0.0f)) << k;
    e.timerCallback();
    EXPECT_EQ (e.getPageOffset(), -776.0f);
}

TEST_F (RSQAEditorTest, AChangeSlidesThePagesAndThenSnaps)
{
    auto& e = open();
    e.timerCallback();
    e.timerCallback();
    ASSERT_EQ (e.getPageOffset(), 0.0f);
    EXPECT_EQ (shownPages(), (std::vector<bool> { true, false, false }));

    // Each tick keeps 0.001^(1/30) of the distance left while the level climbs to 1 by
    // 1/30 a tick; then the pages stand exactly on the target.
    setPage (1);
    const double factor = std::pow (0.001, 1.0 / 30.0);
    double position = 0.0;
    int slideTicks = 0;
    bool bothShown = false;
    for (int tick = 0; tick < 40 && e.getPageOffset() != -388.0f; ++tick)
    {
        e.timerCallback();
        if (e.getPageOffset() == -388.0f)
            break;
        position = 1.0 + (position - 1.0) * factor;
        ++slideTicks;
        EXPECT_NEAR (e.getPageOffset(), -388.0 * position, 1e-3) << tick;
        bothShown = bothShown || shownPages() == std::vector<bool> { true, true, false };
    }
    // As many ticks as the level takes to reach 1 by 1/30 a tick in single precision (30).
    int climb = 0;
    for (float level = 0.0f; level != 1.0f; ++climb)
        level = std::min (level + 1.0f / 30.0f, 1.0f);
    EXPECT_EQ (slideTicks, climb);
    EXPECT_NEAR (1.0 - position, std::pow (0.001, climb / 30.0), 1e-9) << "about a thousandth of the way was left";
    EXPECT_TRUE (bothShown) << "pages 0 and 1 share the pane during the slide";
    EXPECT_EQ (e.getPageOffset(), -388.0f);
    EXPECT_EQ (shownPages(), (std::vector<bool> { false, true, false }));
    e.timerCallback();
    EXPECT_EQ (e.getPageOffset(), -388.0f) << "it stays";

    // A change during a slide turns it around from where the pages are.
    setPage (2);
    e.timerCallback();
    e.timerCallback();
    const auto between = e.getPageOffset();
    EXPECT_LT (between, -388.0f);
    EXPECT_GT (between, -776.0f);
    setPage (0);
    e.timerCallback();
    EXPECT_GT (e.getPageOffset(), between) << "back toward page 0";
    for (int tick = 0; tick < 40; ++tick)
        e.timerCallback();
    EXPECT_EQ (e.getPageOffset(), 0.0f);
}

TEST_F (RSQAEditorTest, ResetMetersPulsesTheParameterForTheHostWithoutAGesture)
{
    auto& parameter = *processor->getParameterPointer (rsqa::ResetMeters);
    HostRecorder recorder (parameter);
    auto& e = open();
    e.resetMeters();
    EXPECT_EQ (recorder.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (recorder.ends, 0);
    EXPECT_EQ (parameter.getValue(), 0.0f);
}

//==============================================================================
struct PageCase
{
    bool software;
    float scale;
    bool dark;
};

class RSQAEditorPaths : public RSQAEditorTest, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P (RSQAEditorPaths, EachPageIsShownInThePane)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    const auto [software, scale, dark] = GetParam();
    XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
    {
        XQVUserPrefs prefs (rsqa::product());
        prefs.darkMode.setValue (dark ? XQVUserPrefs::DarkMode::On : XQVUserPrefs::DarkMode::Off);
    }
    auto& e = open (false);
    e.setScaleFactor (scale);
    e.setAdvancedPaneOpen (true, false);
    e.addToDesktop (0);
    e.setVisible (true);
    const auto wanted = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
    pumpMessagesUntil ([&] { return e.getRenderMode() == wanted && e.getFramesDrawn() > 0; }, 30000ms);
    if (! software && e.getRenderMode() != XQVAudioProcessorEditor::renderGPU)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    ASSERT_EQ (e.getRenderMode(), wanted);

    const auto size = XQVAudioProcessorEditor::computeSize (scale, 1.0f, 946, 436, 100);
    for (int page = 0; page < 3; ++page)
    {
        setPage (page);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() == -388.0f * (float) page; }, 60000ms)) << page;
        pumpMessagesUntil ([] { return false; }, 100ms);
        const auto frame = e.captureFrame();
        ASSERT_TRUE (frame.isValid());
        const auto name = String ("rsqa-") + (software ? "software" : "gpu") + "-" + (dark ? "dark" : "default") + "-page" + String (page)
                          + "-" + String (scale, 1).replace (".", "_") + "x";
        ASSERT_TRUE (corvane::test::writeScreenshot (frame, "rsqa-editor", name)) << name;
        ASSERT_EQ (frame.getWidth(), size.width);
        ASSERT_EQ (frame.getHeight(), size.height);

        // The controls draw over the artwork: in the pane the picture is nearest to its own
        // page's artwork, nearer than to either other page's.
        const auto pane = Rectangle<int> (562, 0, 384, 384) * scale;
        const auto paneOf = [&] (int k)
        {
            const auto reference = referenceWithPage (size.width, size.height, (float) size.width / 946.0f, dark ? 1 : 0, k, true);
            return corvane::test::comparePictures (frame.getClippedImage (pane), reference.getClippedImage (pane)).mean;
        };
        const auto own = paneOf (page);
        for (int other = 0; other < 3; ++other)
        {
            if (other != page)
            {
                EXPECT_LT (own, paneOf (other)) << name << " against page " << other;
            }
        }
    }

    // Closed, the editor is the narrow one.
    e.setAdvancedPaneOpen (false, false);
    EXPECT_EQ (e.getWidth(), XQVAudioProcessorEditor::computeSize (scale, 1.0f, 562, 436, 100).width);
}

INSTANTIATE_TEST_SUITE_P (Editor, RSQAEditorPaths,
                          ::testing::Values (PageCase { false, 1.0f, false }, PageCase { false, 2.0f, false }, PageCase { false, 1.0f, true },
                                             PageCase { false, 2.0f, true }, PageCase { true, 1.0f, false }, PageCase { true, 2.0f, false },
                                             PageCase { true, 1.0f, true }, PageCase { true, 2.0f, true }),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              return std::string (c.software ? "Software" : "GPU") + (c.dark ? "Dark" : "Default")
                                     + std::to_string ((int) std::lround (c.scale * 10));
                          });

//==============================================================================
TEST_F (RSQAEditorTest, ASlidingPageIsComposedInThePaneAndEachFrameEqualsTheWholeFrame)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    for (const bool software : { true, false })
    {
        XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
        // Each editor opens at the first page and slides to the third.
        setPage (0);
        // The render thread may call the observer until the editor is gone, which an
        // assertion leaves to the fixture: what it writes lives as long as the observer.
        struct Seen
        {
            std::mutex mutex;
            int64_t inPane = 0, elsewhere = 0;
            bool sliding = false;
        };
        const auto seen = std::make_shared<Seen>();
        auto& mutex = seen->mutex;
        auto& inPane = seen->inPane;
        auto& elsewhere = seen->elsewhere;
        auto& sliding = seen->sliding;
        auto& e = open (false);
        e.setAdvancedPaneOpen (true, false);
        const auto pane = Rectangle<int> (562, 0, 384, 436);
        e.onRegionsComposed = [seen, pane] (const RectangleList<int>& regions)
        {
            const std::lock_guard<std::mutex> lock (seen->mutex);
            if (! seen->sliding)
                return;
            for (const auto& r : regions)
            {
                const auto inside = r.getIntersection (pane);
                seen->inPane += (int64_t) inside.getWidth() * inside.getHeight();
                seen->elsewhere += (int64_t) r.getWidth() * r.getHeight() - (int64_t) inside.getWidth() * inside.getHeight();
            }
        };
        e.addToDesktop (0);
        e.setVisible (true);
        const auto wanted = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
        pumpMessagesUntil ([&] { return e.getRenderMode() == wanted && e.getFramesDrawn() > 0; }, 8000ms);
        if (e.getRenderMode() != wanted)
        {
            close();
            continue; // no usable OpenGL context here
        }
        // Only what the slide changes is counted: the opening's own drawing (the history's
        // rest trace filling its window) ends first, however slowly frames come.
        ASSERT_TRUE (waitUntilSettled (e, 30000ms)) << software << ": frames drawn " << e.getFramesDrawn();

        {
            const std::lock_guard<std::mutex> lock (mutex);
            sliding = true;
        }
        setPage (2);
        // Half way there the pages move: what the window shows is the frame composed whole.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() < -200.0f; }, 8000ms));
        const auto [shown, whole] = e.captureFrameAndWhole();
        ASSERT_TRUE (shown.isValid() && whole.isValid()) << software;
        const Image::BitmapData a (shown, Image::BitmapData::readOnly), b (whole, Image::BitmapData::readOnly);
        int rows = 0;
        for (int y = 0; y < shown.getHeight(); ++y)
            rows += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) shown.getWidth() * 4) != 0 ? 1 : 0;
        EXPECT_EQ (rows, 0) << software << ": rows that differ";

        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() == -776.0f; }, 8000ms));
        corvane::test::pumpMessagesFor (200ms);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            sliding = false;
            // The slide is drawn in the pane; outside it at most the page control shows its new value.
            EXPECT_GT (inPane, 0) << software;
            EXPECT_LT ((double) elsewhere, 0.1 * (double) inPane) << software;
        }
        close();
    }
}


//==============================================================================
// A host may open the editor before it ever prepares the processor: no meter data come.
// The gain-reduction history still fills its window once at its rest value (4 s); after
// that nothing changes and the editor must stop drawing on either path.
class RSQAEditorUnprepared : public RSQAEditorTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (RSQAEditorUnprepared, StopsDrawingWhenNothingChanges)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    const bool software = GetParam();
    XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
    auto& e = open (true);
    const auto wanted = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
    pumpMessagesUntil ([&] { return e.getRenderMode() == wanted && e.getFramesDrawn() > 0; }, 30000ms);
    if (! software && e.getRenderMode() != XQVAudioProcessorEditor::renderGPU)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    ASSERT_EQ (e.getRenderMode(), wanted);

    // Settled: a whole second without a new frame, reached within 10 s.
    EXPECT_TRUE (waitUntilSettled (e, 10000ms)) << "frames drawn: " << e.getFramesDrawn();
}

INSTANTIATE_TEST_SUITE_P (Editor, RSQAEditorUnprepared, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "Software" : "GPU"); });

// A button whose box fills with its colour when on shows its text, lamp or glyph in a
// colour that stands out from that fill, in both themes.
TEST_F (RSQAEditorTest, ButtonsLitWhenOnShowTheirFaceOnTheFill)
{
    for (const bool dark : { false, true })
    {
        {
            XQVUserPrefs prefs (rsqa::product());
            prefs.darkMode.setValue (dark ? XQVUserPrefs::DarkMode::On : XQVUserPrefs::DarkMode::Off);
        }
        auto& e = open();
        EXPECT_GT (corvane::test::expectLitFacesStandOut (e, *processor, dark ? "dark" : "default"), 0) << "Compressor, Soft Ruve, Listen";
        close();
    }
}
