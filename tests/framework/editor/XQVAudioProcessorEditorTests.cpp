// The editor as TK27 builds it, in real windows under Xvfb: its sizes (host scale, UI
// scale, the advanced pane, a host that resizes), the frame timer and the renderer on
// Mesa's OpenGL, the fall-back to software drawing, the panel drawn on both paths at
// 1x, 1.5x and 2x (pictures in build/screenshots/editor/, compared with the artwork
// drawn straight on a raster canvas) and its lifecycle: reopening, closing before the
// first frame, jobs left from an earlier editor, the shared look and feel.

#include "../core/MessagePump.h"
#include "../drawing/MeterTestSketch.h"
#include "../drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include "framework/controls/XQVFocusRingParent.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/GraphicsAdapter.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace juce;
using namespace std::chrono_literals;
using corvane::test::pumpMessagesUntil;

namespace
{
// The lambda is the factory through which the processor makes its DSP, for a given host
// configuration and oversampling value.
std::unique_ptr<XQVAudioProcessor> makeTK27()
{
    return std::make_unique<XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
}

/** The GL driver keeps a few allocations for the life of the process from its first
    context on; the test context opens that one, where the leak checker overlooks them. */
bool haveDisplay()
{
    // The order matters: without DISPLAY the checks stop before the desktop or an OpenGL context
    // is touched.
    return std::getenv ("DISPLAY") != nullptr && ! Desktop::getInstance().getDisplays().displays.isEmpty()
           && corvane::test::GLTestContext::get() != nullptr;
}

void writePng (const Image& image, const String& name)
{
    ASSERT_TRUE (corvane::test::writeScreenshot (image, "editor", name)) << name;
}

using corvane::test::referencePanel;

corvane::test::PictureDifference compare (const Image& a, const Image& b) { return corvane::test::comparePictures (a, b); }

/** The picture with every widget of the editor (controls, buttons; not the containers
    and the sketch host, which draw nothing of their own) painted black, so that what
    remains is the artwork. */
Image withoutWidgets (const Image& picture, XQVAudioProcessorEditor& e)
{
    // JUCE images share their pixels when copied by value, so a real copy is needed to keep the
    // caller's picture as it is.
    Image copy = picture.createCopy();
    Graphics g (copy);
    g.setColour (Colours::black);
    // Converts editor coordinates to picture pixels. It is 1 when the picture has the editor's own
    // size.
    const float k = (float) picture.getWidth() / (float) e.getWidth();
    // A std::function because the lambda calls itself for nested containers.
    std::function<void (Component&)> walk = [&] (Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // A hidden child leaves the artwork visible, so neither it nor its children are
            // masked.
            if (! child->isVisible())
                continue;
            // Containers are walked through instead of painted over. Masking the main panel would
            // black out the very artwork that is to be compared.
            if (dynamic_cast<XQVMetaComponent*> (child) != nullptr || child == &e.getSketchHost()
                || dynamic_cast<XQVFocusRingParent*> (child) != nullptr)
            {
                walk (*child);
                continue;
            }
            // getLocalArea takes the transforms of the parents into account, so the area is right
            // at any content scale.
            const auto area = e.getLocalArea (child, child->getLocalBounds().toFloat()) * k;
            // Two logical pixels are added on each side and the result is rounded outwards, so
            // that soft edges and outlines fall under the mask too.
            g.fillRect (area.expanded (2.0f * k).getSmallestIntegerContainer());
        }
    };
    walk (e);
    return copy;
}

/** One TK27 processor and at most one open editor in a window of its own. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
        processor = makeTK27();
    }

    void TearDown() override
    {
        // The editor refers to the processor, so it is closed first.
        close();
        processor.reset();
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
    }

    // Makes the editor and, on request, its window. With show false a test can set the scale or
    // add widgets before the first frame. Close an open editor first, since createEditorIfNeeded
    // hands back the active one instead of making another.
    XQVAudioProcessorEditor& open (bool show = true)
    {
        editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        // Throws because a gtest ASSERT cannot be used in a function that returns a reference.
        if (editor == nullptr)
            throw std::runtime_error ("no editor");
        if (show)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        return *editor;
    }

    // Does nothing when no editor is open, so TearDown can call it after a test that has closed
    // its own.
    void close()
    {
        if (editor == nullptr)
            return;
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** Runs the editor's loops until its renderer decided on a path. */
    int waitForPath (int wanted = -1)
    {
        // With a wanted mode, waits for exactly that one; otherwise any decision will do. Either
        // way a frame must have been drawn. A timeout is no failure here: the mode reached so far
        // is returned and the caller has to check it.
        pumpMessagesUntil ([&]
        {
            const auto mode = editor->getRenderMode();
            if (wanted >= 0)
                return mode == wanted && editor->getFramesDrawn() > 0;
            return mode != XQVAudioProcessorEditor::renderUndecided && editor->getFramesDrawn() > 0;
        }, 30000ms); // Mesa on a machine running other tests beside this one can take long
        return editor->getRenderMode();
    }

    /** What an editor shows with two buttons in its main panel, the second on. */
    Image editorWithButtons (bool software, float scale)
    {
        XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
        // The window is shown only after the scale and both buttons are set, so the first frame
        // already has them.
        auto& e = open (false);
        e.setScaleFactor (scale);
        for (int i = 0; i < 2; ++i)
        {
            auto b = std::make_shared<XQVTextButton> (i, 2);
            auto& s = *b->getScaffold();
            s.setColour (0, 0xffe8e2ee);
            s.setColour (1, 0xff6b4f75);
            s.setColour (2, 0xff8e4fa3);
            s.setColour (3, 0xff5a3663);
            s.setColour (4, 0x00000000);
            s.setColour (5, 0xff6b4f75);
            b->setShape (XQVTextButton::roundedRectangle);
            b->setOutlined (true);
            b->setStateText (0, "OFF", XQVTextStyle (0, 11, 0xff2a2530));
            b->setStateText (1, "ON", XQVTextStyle (2, 11, 0xffffffff));
            // Button 0 gets state 0 and shows "OFF", button 1 gets state 1 and shows "ON".
            b->setState ((unsigned) i, false);
            // The buttons lie at x = 80 and x = 210, each 120 wide, and so cover x = 80 to 330
            // with a gap of 10.
            b->setBounds (80 + i * 130, 138, 120, 20);
            e.getMainPanel().addChild (b, true);
        }
        e.addToDesktop (0);
        e.setVisible (true);
        const auto wanted = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
        // An invalid image tells the caller that the path was not to be had. The editor stays open
        // then, and TearDown closes it.
        if (waitForPath (wanted) != wanted)
            return {};
        // The predicate is never true, so this just runs the message loop for 150 ms and lets the
        // drawing settle.
        pumpMessagesUntil ([] { return false; }, 150ms);
        auto frame = e.captureFrame();
        // The next call opens an editor of its own, possibly on the other path.
        close();
        return frame;
    }

    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<XQVAudioProcessorEditor> editor;
};
}

//==============================================================================
TEST (EditorSize, TheDesignsExamples)
{
    // The first five fields go into computeSize, the last three are what it must return.
    struct Case
    {
        float hostScale;
        int uiScale;
        int baseWidth, baseHeight, minimumWidth;
        int width, height;
        float contentScale;
    };
    // Sizes are cut down to whole pixels, and the height follows from the width. 120 × 0.01f is
    // slightly under 1.2, so 1.25 × 1.2 × 562 gives 842 instead of 843; the height is 842 × 360 /
    // 562 = 539, and the content scale 842 / (1.25 × 562) = 1.19858. In the third row 449 is below
    // the minimum of 453, which wins.
    const Case cases[] {
        { 1.0f, 100, 562, 360, 100, 562, 360, 1.0f },
        { 1.25f, 120, 562, 360, 100, 842, 539, 1.1985766f },
        { 1.0f, 80, 562, 360, 453, 453, 290, 453.0f / 562.0f },
        { 1.0f, 80, 562, 360, 100, 449, 287, 449.0f / 562.0f },
        { 1.0f, 100, 902, 360, 100, 902, 360, 1.0f },
        { 1.0f, 100, 946, 436, 100, 946, 436, 1.0f },
        { 1.0f, 100, 562, 436, 100, 562, 436, 1.0f },
        { 2.0f, 200, 562, 360, 100, 2248, 1440, 2.0f },
        { 1.5f, 100, 562, 360, 100, 843, 540, 1.0f },
        { 0.0f, 100, 562, 360, 100, 100, 64, INFINITY },
    };
    for (const auto& c : cases)
    {
        const auto size = XQVAudioProcessorEditor::computeSize (c.hostScale, (float) c.uiScale * 0.01f, c.baseWidth, c.baseHeight, c.minimumWidth);
        EXPECT_EQ (size.width, c.width) << c.hostScale << " " << c.uiScale;
        EXPECT_EQ (size.height, c.height) << c.hostScale << " " << c.uiScale;
        // The row with host scale 0 divides by zero for its content scale, so only its width and
        // height are checked.
        if (std::isfinite (c.contentScale))
        {
            EXPECT_FLOAT_EQ (size.contentScale, c.contentScale) << c.hostScale << " " << c.uiScale;
        }
    }
}

// The version has to start with a number of at least 3.2. "3.19" is read as the decimal 3.19 and
// refused, while "10.0" passes because numbers are compared, not text. A leading space, leading
// words, an empty text and null are refused too.
TEST (EditorGLVersion, TheLeadingNumberDecides)
{
    struct Case
    {
        const char* version;
        bool allowed;
    };
    const Case cases[] {
        { "4.6.0 NVIDIA 536.23", true }, { "4.5 (Core Profile) Mesa 22.3.6", true }, { "3.2", true }, { "3.3.0 - Build 27.20", true },
        { "10.0 Vendor", true }, { "3.1 Mesa 22.3.6", false }, { "3.19 Vendor", false }, { "2.1 ATI", false },
        { "OpenGL ES 3.2", false }, { "", false }, { " 4.6", false }, { nullptr, false },
    };
    // A null version is swapped for a word in the message, since streaming a null char pointer is
    // undefined.
    for (const auto& c : cases)
        EXPECT_EQ (XQVAudioProcessorEditor::glVersionAllowsGpu (c.version), c.allowed) << (c.version != nullptr ? c.version : "(null)");
}

//==============================================================================
TEST_F (EditorTest, TheProcessorGivesTheRealEditorAtItsBaseSize)
{
    EXPECT_TRUE (processor->hasEditor());
    auto& e = open (false);
    EXPECT_EQ (e.getWidth(), 562);
    EXPECT_EQ (e.getHeight(), 360);
    EXPECT_FLOAT_EQ (e.getContentScale(), 1.0f);
    EXPECT_FALSE (e.isAdvancedPaneOpen());
    EXPECT_FALSE (e.getAdvancedPanel().isVisible());
    // The panels sit side by side: 500 for the main panel, 62 for the side panel and 340 for the
    // advanced one. The first two make the closed width of 562, all three the open width of 902.
    EXPECT_EQ (e.getMainPanel().getBounds(), Rectangle<int> (0, 0, 500, 308));
    EXPECT_EQ (e.getSidePanel().getBounds(), Rectangle<int> (500, 0, 62, 360));
    EXPECT_EQ (e.getAdvancedPanel().getBounds(), Rectangle<int> (562, 0, 340, 360));
    EXPECT_EQ (e.getContent().getBounds(), Rectangle<int> (0, 0, 562, 360));
    // The layout keeps the full 902 even with the pane closed; only the content around it is 562
    // wide.
    EXPECT_EQ (e.getMainLayout().getBounds(), Rectangle<int> (0, 0, 902, 360));
    // The preferences were read: a fresh registry now holds every default.
    EXPECT_EQ (e.getPrefs().uiScale.value, 100);
    EXPECT_FALSE (e.getPrefs().hasStoreFailed());
}

TEST_F (EditorTest, GPUAccelerationTheAdapterDeniesIsStoredAsReduced)
{
    // The path has to be chosen automatically here, since the test is about what the preference
    // leads to.
    XQVAudioProcessorEditor::setRenderPathForced (XQVAudioProcessorEditor::ForcedPath::automatic);
    {
        // Stored before the editor opens, because the editor reads the preferences when it is
        // made.
        XQVUserPrefs prefs (tk27::product());
        prefs.gpuAcceleration.setValue (XQVUserPrefs::GPUAcceleration::Enabled);
    }
    auto& e = open (false);
    // On a machine whose adapter is allowed the choice must survive, so the expected value depends
    // on where the test runs.
    const auto expected = gpuAccelerationAllowed ? XQVUserPrefs::GPUAcceleration::Enabled : XQVUserPrefs::GPUAcceleration::Reduced;
    EXPECT_EQ (e.getPrefs().gpuAcceleration.value, expected);
    close();
    // Read through a new object, to show that the reduced value was written to the store and not
    // just kept in the editor.
    EXPECT_EQ (XQVUserPrefs (tk27::product()).gpuAcceleration.value, expected);
}

TEST_F (EditorTest, HostAndUserScalesSetTheSize)
{
    auto& e = open (false);
    // The two scales multiply: 1.25 from the host and 1.2 from the user give a window 1.5 times
    // the base size.
    e.setScaleFactor (1.25f);
    e.setUIScale (120.0f);
    EXPECT_EQ (e.getWidth(), 843);
    EXPECT_EQ (e.getHeight(), 540);
    // 1.25 x 120 % x 562 is 843 exactly: the UI scale is 1.2 itself, not 120 x 0.01.
    EXPECT_FLOAT_EQ (e.getContentScale(), 1.2f);
    // The content, laid out at the base size, fills the window.
    EXPECT_NEAR (e.getContent().getTransform().mat00, 843.0f / 562.0f, 1e-6f);
    EXPECT_EQ (e.getPrefs().uiScale.value, 120);

    // Scales that would make no window are ignored.
    for (const float bad : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // Zero, negative, NaN and infinite scales must leave both the size and the last good host
        // scale untouched.
        e.setScaleFactor (bad);
        EXPECT_EQ (e.getWidth(), 843) << bad;
        EXPECT_FLOAT_EQ (e.getHostScale(), 1.25f) << bad;
    }

    // The same scale again changes nothing, a host that resizes is held to the size.
    e.setScaleFactor (1.25f);
    EXPECT_EQ (e.getBounds().getWidth(), 843);
    // The size comes from the scales alone, so a resize from outside springs back to 843 × 540.
    e.setSize (700, 700);
    EXPECT_EQ (e.getWidth(), 843);
    EXPECT_EQ (e.getHeight(), 540);

    e.setScaleFactor (1.0f);
    // The percentage is rounded to a whole number: 99.6 is stored as 100.
    e.setUIScale (99.6f);
    EXPECT_EQ (e.getPrefs().uiScale.value, 100);
    EXPECT_EQ (e.getWidth(), 562);
    // Only the sizes the menus offer are kept.
    e.setUIScale (0.0f);
    EXPECT_EQ (e.getPrefs().uiScale.value, 80);
    // Values beyond the ends are held to the range, here 80 to 200 percent.
    e.setUIScale (1000.0f);
    EXPECT_EQ (e.getPrefs().uiScale.value, 200);
    EXPECT_EQ (e.getWidth(), 1124);

    // The next editor opens at the stored size.
    close();
    auto& again = open (false);
    // 200 percent of 562 × 360. The host scale was back at 1, so the stored preference accounts
    // for all of it.
    EXPECT_EQ (again.getWidth(), 1124);
    EXPECT_EQ (again.getHeight(), 720);
}

TEST_F (EditorTest, TheAdvancedPaneWidensTheEditorAndIsRemembered)
{
    auto& e = open (false);
    e.setAdvancedPaneOpen (true, false);
    EXPECT_EQ (e.getWidth(), 902);
    EXPECT_EQ (e.getHeight(), 360);
    EXPECT_TRUE (e.getAdvancedPanel().isVisible());
    EXPECT_EQ (e.getContent().getBounds(), Rectangle<int> (0, 0, 902, 360));
    // The open pane is kept in the processor's state, which is why it outlives the editor.
    EXPECT_TRUE (processor->pluginState.isAdvancedPaneOpen());

    close();
    EXPECT_EQ (open (false).getWidth(), 902);
    editor->setAdvancedPaneOpen (false, false);
    EXPECT_EQ (editor->getWidth(), 562);
    EXPECT_FALSE (processor->pluginState.isAdvancedPaneOpen());

    // "Always Open Advanced Pane" wins over the closed state.
    close();
    {
        XQVUserPrefs prefs (tk27::product());
        prefs.alwaysOpenAdvPane.setValue (XQVUserPrefs::AlwaysOpenAdvPane::Enabled);
    }
    // The state says closed, yet the preference opens the pane.
    EXPECT_EQ (open (false).getWidth(), 902);
}

TEST_F (EditorTest, TheLanguageFollowsThePreferenceAndTheProduct)
{
    struct Case
    {
        XQVLanguage::Language preference;
        const char* hostCode;
        int shown;
    };
    // Without a preference the host's code decides, and a language the product does not show
    // becomes English. The last row shows that such a preference also ends in English and does not
    // fall through to the host's Japanese.
    const Case cases[] { { XQVLanguage::None, "en", XQVLanguage::English },
                         { XQVLanguage::None, "ja-JP", XQVLanguage::Japanese },
                         { XQVLanguage::None, "zh-TW", XQVLanguage::ChineseTraditional },
                         { XQVLanguage::None, "he", XQVLanguage::English },
                         { XQVLanguage::Korean, "en", XQVLanguage::Korean },
                         { XQVLanguage::Hebrew, "en", XQVLanguage::English },
                         { XQVLanguage::Arabic, "ja", XQVLanguage::English } };
    for (const auto& c : cases)
    {
        {
            XQVUserPrefs prefs (tk27::product());
            prefs.language.setValue (c.preference);
        }
        // Set before the editor opens, which is when the language is worked out.
        processor->languageCode = c.hostCode;
        EXPECT_EQ (open (false).currentLanguage(), c.shown) << c.hostCode;
        close();
    }
}

TEST_F (EditorTest, TheColourSchemeFollowsThePreferenceAndTheDesktop)
{
    auto& e = open (false);
    EXPECT_EQ (e.getPrefs().darkMode.value, XQVUserPrefs::DarkMode::Auto);
    // In automatic mode the expected value comes from the desktop itself, so the test holds on
    // light and dark systems alike.
    EXPECT_EQ (e.isDark(), Desktop::getInstance().isDarkModeActive());
    e.applyColourScheme (1);
    EXPECT_TRUE (e.isDark());
    // The theme is passed on to the shared look and feel, which the widgets of all open editors
    // use.
    EXPECT_EQ (e.getSharedLookAndFeel()->theme.load(), 1);
    e.applyColourScheme (0);
    EXPECT_FALSE (e.isDark());
    EXPECT_EQ (e.getSharedLookAndFeel()->theme.load(), 0);
    close();
    XQVUserPrefs stored (tk27::product());
    // Applying a scheme by hand also stores it: the last call with 0 left the preference at Off
    // instead of Auto.
    EXPECT_EQ (stored.darkMode.value, XQVUserPrefs::DarkMode::Off);
}

TEST_F (EditorTest, OneLookAndFeelWhileAnyEditorLives)
{
    // A second processor, as two instances of the plug-in in one host would have.
    auto second = makeTK27();
    auto& e = open (false);
    std::unique_ptr<AudioProcessorEditor> other (second->createEditorIfNeeded());
    auto* otherEditor = dynamic_cast<XQVAudioProcessorEditor*> (other.get());
    ASSERT_NE (otherEditor, nullptr);
    EXPECT_EQ (e.getSharedLookAndFeel(), otherEditor->getSharedLookAndFeel());
    EXPECT_EQ (&LookAndFeel::getDefaultLookAndFeel(), e.getSharedLookAndFeel().get());

    // A weak pointer watches the object without keeping it alive, otherwise the check for its end
    // below could not succeed.
    std::weak_ptr<XQVLookAndFeel> first = e.getSharedLookAndFeel();
    second->editorBeingDeleted (other.get());
    other.reset();
    close();
    // It must go with the last editor, and the next editor makes a new one.
    EXPECT_TRUE (first.expired());
    EXPECT_NE (open (false).getSharedLookAndFeel(), nullptr);
}

TEST_F (EditorTest, JobsLeftForAnEarlierEditorAreDiscarded)
{
    bool ran = false;
    // Switched on by hand, since no editor is open yet to do it; the job then waits in the queue
    // like one left behind.
    processor->editorJobs.setEnabled (true);
    processor->editorJobs.push ([&ran] (XQVAudioProcessorEditor*) { ran = true; });
    open (false);
    // Opening clears the queue without running it, as an old job may refer to the state of an
    // editor that is gone.
    EXPECT_FALSE (ran);
    EXPECT_TRUE (processor->editorJobs.isEnabled());

    // Jobs queued while it runs reach it at the next tick; the host tempo is one.
    processor->editorJobs.push ([&ran] (XQVAudioProcessorEditor*) { ran = true; });
    // Calls the timer directly, so that the queue is emptied without a window or a running message
    // loop.
    editor->timerCallback();
    EXPECT_TRUE (ran);

    close();
    // With no editor left to run them, both queues must stop taking jobs.
    EXPECT_FALSE (processor->editorJobs.isEnabled());
    EXPECT_FALSE (processor->renderJobs.isEnabled());
}

TEST_F (EditorTest, AHostThatClosesTheEditorBeforeItsFirstFrame)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    // No messages are pumped between open and close, so the renderer is stopped before it could
    // decide on a path.
    for (int round = 0; round < 3; ++round)
    {
        open (true);
        close();
    }
    // An editor that never got a window has to close cleanly as well.
    open (false);
    close();
}

TEST_F (EditorTest, TwentyOpenAndCloseCycles)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        auto& e = open (true);
        waitForPath();
        EXPECT_NE (e.getRenderMode(), XQVAudioProcessorEditor::renderUndecided) << cycle;
        // Changes the pane in cycles 4, 9, 14 and 19: opened in the even ones, closed in the odd
        // ones. As the processor remembers it, cycles 5 to 9 start with the pane open.
        if (cycle % 5 == 4)
            e.setAdvancedPaneOpen (cycle % 2 == 0, false);
        close();
    }
}

TEST_F (EditorTest, OnASoftwareRasteriserTheRasterPathDrawsAndDiagnosticsSaySo)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    // As a user gets it: no path forced.
    XQVAudioProcessorEditor::setRenderPathForced (XQVAudioProcessorEditor::ForcedPath::automatic);
    {
        // The preference asks for the GPU, so that falling back to software is the editor's own
        // decision.
        XQVUserPrefs prefs (tk27::product());
        prefs.gpuAcceleration.setValue (XQVUserPrefs::GPUAcceleration::Enabled);
    }
    auto& e = open (true);
    const auto mode = waitForPath();
    // The GPU check looked at the context before it decided.
    const auto renderer = e.getGLRenderer();
    // Goes on only if a context was made and its renderer is judged unfit for drawing, which is
    // the case under test.
    if (renderer.isEmpty() || glContextCanDraw (renderer.toStdString(), false))
        GTEST_SKIP() << "this display's GL is no software rasteriser: " << renderer;

    EXPECT_EQ (mode, XQVAudioProcessorEditor::renderSoftware);
    EXPECT_GT (e.getFramesDrawn(), 0);
    // The fall-back is stored too, so the settings show what is really in use.
    EXPECT_EQ (e.getPrefs().gpuAcceleration.value, XQVUserPrefs::GPUAcceleration::Reduced);
    const auto text = XQVDiagnostic::joinRuns (XQVDiagnostic::infoText (e.diagnosticsInfoMap (XQVDiagnostic::Mode::panel), nullptr, nullptr,
                                                                        XQVDiagnostic::Mode::panel, "TK27"));
    // The renderer's name comes from the running context, so the text is checked for whatever
    // rasteriser the machine has.
    EXPECT_TRUE (text.contains ("GPU: " + renderer + ", software drawing\n")) << text;
    close();

    // Forced, the GPU path still runs there (so tests can compare both paths).
    XQVAudioProcessorEditor::setRenderPathForced (XQVAudioProcessorEditor::ForcedPath::gpu);
    auto& forced = open (true);
    if (waitForPath() != XQVAudioProcessorEditor::renderGPU)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    // The Reduced stored by the first half is still there: forcing a path overrides the preference
    // without rewriting it.
    EXPECT_EQ (forced.getPrefs().gpuAcceleration.value, XQVUserPrefs::GPUAcceleration::Reduced) << "what the user chose stays";
}

//==============================================================================
struct PathCase
{
    bool software;
    float hostScale;
    bool dark;
};

// Adds the parameter to the common fixture, so each case gets its own processor and a fresh
// registry.
class EditorPaths : public EditorTest, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P (EditorPaths, ThePanelIsDrawn)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    const auto [software, scale, dark] = GetParam();
    XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
    {
        XQVUserPrefs prefs (tk27::product());
        // The scheme is fixed in the preferences before the editor opens, so the desktop's own
        // setting cannot change the picture.
        prefs.darkMode.setValue (dark ? XQVUserPrefs::DarkMode::On : XQVUserPrefs::DarkMode::Off);
    }

    auto& e = open (false);
    e.setScaleFactor (scale);
    e.addToDesktop (0);
    e.setVisible (true);
    const auto mode = waitForPath (software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU);
    // Missing OpenGL is a property of the machine and skips the case. On the software path there
    // is no such excuse, so the assertion below fails instead.
    if (! software && mode != XQVAudioProcessorEditor::renderGPU)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    ASSERT_EQ (mode, software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU);

    // The user scale is 1, so a host scale of 1.5 must give a window of 843 × 540.
    const auto size = XQVAudioProcessorEditor::computeSize (scale, 1.0f, 562, 360, 100);
    EXPECT_EQ (e.getWidth(), size.width);
    EXPECT_EQ (e.getHeight(), size.height);

    pumpMessagesUntil ([] { return false; }, 100ms);
    const auto frame = e.captureFrame();
    ASSERT_TRUE (frame.isValid());
    // The dot in the scale is replaced for the file name, as in "tk27-gpu-default-1_5x".
    const auto name = String ("tk27-") + (software ? "software" : "gpu") + "-" + (dark ? "dark" : "default") + "-"
                      + String (scale, 1).replace (".", "_") + "x";
    writePng (frame, name);

    // The pictures can only be compared pixel by pixel if they have the same size, so a mismatch
    // ends the test.
    ASSERT_EQ (frame.getWidth(), size.width);
    ASSERT_EQ (frame.getHeight(), size.height);
    // Where no widget draws, the window shows the artwork at its scale as a raster canvas draws it.
    const auto reference = referencePanel (size.width, size.height, (float) size.width / 562.0f, dark ? 1 : 0);
    // Both pictures get the same mask from the same editor, so the widgets are equally black in
    // both and add nothing to the difference.
    const auto d = compare (withoutWidgets (frame, e), withoutWidgets (reference, e));
    EXPECT_LT (d.mean, 2.0) << name;
    EXPECT_LT (d.overThreshold, 0.005) << name;
    // The path must not have changed while the frame was captured, or the picture would be from
    // the wrong one.
    EXPECT_EQ (e.getRenderMode(), mode);
}

INSTANTIATE_TEST_SUITE_P (Editor, EditorPaths,
                          ::testing::Values (PathCase { false, 1.0f, false }, PathCase { false, 1.5f, false }, PathCase { false, 2.0f, false },
                                             PathCase { false, 1.0f, true }, PathCase { false, 2.0f, true },
                                             PathCase { true, 1.0f, false }, PathCase { true, 1.5f, false }, PathCase { true, 2.0f, false },
                                             PathCase { true, 1.0f, true }, PathCase { true, 2.0f, true }),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              // gtest does not allow a dot in a test name, so the scale is written
                              // times ten: 1.5 on the GPU in the light scheme becomes
                              // "GPUDefault15".
                              return std::string (c.software ? "Software" : "GPU") + (c.dark ? "Dark" : "Default")
                                     + std::to_string ((int) std::lround (c.hostScale * 10)) ;
                          });

TEST_F (EditorTest, WidgetsAreComposedOverTheArtworkAlikeOnBothPaths)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    for (const float scale : { 1.0f, 2.0f })
    {
        // An empty picture means that the GPU path was not reached, which skips the test. The
        // software path must work everywhere and is asserted.
        const auto gpu = editorWithButtons (false, scale);
        if (! gpu.isValid())
            GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
        const auto software = editorWithButtons (true, scale);
        ASSERT_TRUE (software.isValid());
        const auto name = String ("tk27-buttons-") + String (scale, 1).replace (".", "_") + "x";
        writePng (gpu, name + "-gpu");
        writePng (software, name + "-software");

        // The raster path is the reference the GPU path is held to.
        const auto d = compare (gpu, software);
        // Small differences are allowed, as the two rasterisers do not smooth edges alike.
        EXPECT_LT (d.mean, 1.5) << scale;
        EXPECT_LT (d.overThreshold, 0.003) << scale;

        // The buttons are there: their area differs from the bare artwork.
        const auto bare = referencePanel (gpu.getWidth(), gpu.getHeight(), (float) gpu.getWidth() / 562.0f, 0);
        // Covers both buttons and the gap between them, from x = 80 to 330. At scale 2 this is
        // 160, 276, 500 × 40 in the captured picture.
        const auto area = Rectangle<int> (80, 138, 250, 20) * scale;
        const auto withButtons = compare (gpu.getClippedImage (area), bare.getClippedImage (area));
        // Without this, two pictures that both lacked the buttons would pass the comparison above.
        EXPECT_GT (withButtons.mean, 20.0) << scale;
    }
}

//==============================================================================
// The sketch host in the editor, on a product whose sketch is the meter test sketch.

TEST_F (EditorTest, WithoutAConfigurationTheSketchIsBuiltWithTheDefaultsAfterSevenFrames)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    // Not prepared: the processor never publishes a configuration.
    processor = std::make_unique<XQVAudioProcessor> (corvane::test::meterTestProduct(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
    auto& e = open (true);
    if (waitForPath() != XQVAudioProcessorEditor::renderGPU)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    const auto built = [&]
    {
        // The sketch is read from the message thread while the renderer may be building it, so the
        // host's mutex is held for the look.
        const std::lock_guard<std::recursive_mutex> lock (e.getSketchHost().getMutex());
        return e.getSketchHost().getSketch() != nullptr;
    };
    ASSERT_TRUE (pumpMessagesUntil (built, 20000ms));
    // The count is only asked to be 6 or more, because the seventh frame may not have been counted
    // yet when the sketch is already there.
    EXPECT_GE (e.getFramesDrawn(), 6) << "built in the 7th frame without one";
    EXPECT_EQ (e.getSketchHost().getAudioParams(), XQSketchAudioParams::fallback());
}

TEST_F (EditorTest, TheSketchOfARunningProcessorIsDrawnOverTheArtworkButNotUnderAForm)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    processor = corvane::test::makeMeterTestProcessor();
    // Keeps feeding the processor during the test, so that the meters have something to show. It
    // is stopped at the end, before the processor goes.
    corvane::test::RealtimeFeeder feeder (*processor, 0.5f);

    auto& e = open (false);
    // The pane is opened so that the picture covers the full 902 px the reference is drawn at.
    e.setAdvancedPaneOpen (true, false);
    e.addToDesktop (0);
    e.setVisible (true);
    if (waitForPath() != XQVAudioProcessorEditor::renderGPU)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";

    // The processor's own configuration, not the defaults.
    const auto expected = XQSketchAudioParams::from (processor->uiParams[0].read());
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        // The lock covers both reads, so the sketch and its parameters are seen in one consistent
        // state.
        const std::lock_guard<std::recursive_mutex> lock (e.getSketchHost().getMutex());
        return e.getSketchHost().getSketch() != nullptr && e.getSketchHost().getAudioParams() == expected;
    }, 20000ms));
    EXPECT_EQ (expected.dspSampleRate, 48000.0);

    // The meters move, so frames keep coming although nothing else changes (an idle
    // editor draws none).
    pumpMessagesUntil ([] { return false; }, 300ms);
    const auto before = e.getFramesDrawn();
    // Three more frames are asked for, counted from a point after the start, so frames from
    // opening the window do not count.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e.getFramesDrawn() - before >= 3; }, 20000ms));

    const auto withSketch = e.captureFrame (20000); // ends with the frame; a loaded machine draws late
    ASSERT_TRUE (withSketch.isValid());
    writePng (withSketch, "tk27-meter-test-sketch");
    const auto artwork = referencePanel (902, 360, 1.0f, e.isDark() ? 1 : 0);
    // The opposite of the usual check: a large difference is wanted here, since only the sketch
    // can cover the artwork outside the widgets.
    EXPECT_GT (compare (withoutWidgets (withSketch, e), withoutWidgets (artwork, e)).mean, 5.0) << "the sketch covers the artwork";

    // Under a modal form only the artwork and the widgets are drawn.
    // (A loaded machine may take a while to draw the next frame.)
    e.getModalViewer().shown.store (true);
    const auto artworkAlone = withoutWidgets (artwork, e);
    juce::Image underForm;
    // Captures again until the sketch is gone from the picture, as the first frame after the
    // switch may still be an old one. The last capture is kept and checked below.
    pumpMessagesUntil ([&]
    {
        underForm = e.captureFrame();
        return underForm.isValid() && compare (withoutWidgets (underForm, e), artworkAlone).mean < 2.0;
    }, 20000ms);
    // Switched back before the assertions, so that it is done even if the next one ends the test.
    e.getModalViewer().shown.store (false);
    ASSERT_TRUE (underForm.isValid());
    // Repeats the condition of the wait, because a wait that timed out does not fail by itself.
    EXPECT_LT (compare (withoutWidgets (underForm, e), artworkAlone).mean, 2.0);
    feeder.stop();
}
