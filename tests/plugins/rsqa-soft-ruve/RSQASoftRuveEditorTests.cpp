// RSQA Soft Ruve's editor: its sizes and containers at the scales a user and a host pick,
// the two advanced pages that slide when Adv Page changes, "Reset Meters" from the settings
// menu, the lock of one parameter, HQ Mode kept out of the keyboard focus while learning,
// the settings URL and an updated preset over all 40 parameters; and the editor in a real
// window under Xvfb while the processor plays in real time, on both drawing paths, in both
// themes at 1x and 2x, closed, open on each page and mid-slide (pictures in
// build/screenshots/rsqa-soft-ruve-editor/).

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/FrameChanges.h"
#include "support/LitFaces.h"
#include "support/PanelPictures.h"
#include "support/ToneFeeder.h"
#include "support/ValueTexts.h"
#include "support/XErrors.h"

#include "framework/drawing/XQDrawingJSON.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/editor/XQVBannerToolbar.h"
#include "framework/editor/XQVMainToolbar.h"
#include "framework/editor/XQVSettingsUrl.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetFile.h"
#include "framework/presets/XQVPresetModal.h"
#include "framework/presets/XQVPresetUpdateModal.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <unistd.h>

using namespace juce;
using namespace rsqasoftruve;
using namespace std::chrono_literals;
using corvane::test::pumpMessagesFor;
using corvane::test::pumpMessagesUntil;

namespace
{
std::unique_ptr<XQVAudioProcessor> makeSoftRuve()
{
    return std::make_unique<XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0348DSP> (c, os);
    });
}

/** The host's view of one parameter: its values and its gestures. */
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

/** A plain value of every parameter other than its default: its maximum, or its minimum
    where the default is the maximum. */
std::vector<float> valuesOffTheDefaults()
{
    std::vector<float> values (numParameters);
    for (unsigned i = 0; i < numParameters; ++i)
        values[i] = parameterDefault (i) != parameterMaximum (i) ? parameterMaximum (i) : parameterMinimum (i);
    return values;
}

bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && ! Desktop::getInstance().getDisplays().displays.isEmpty()
           && corvane::test::GLTestContext::get() != nullptr;
}

/** The panel with page k shown as the artwork alone: the clear colour, the main layer,
    then the wide page layer shifted by -388 k inside the pane above its strip, on a raster
    canvas. */
Image referenceWithPage (int width, int height, float scale, int theme, int page)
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
    canvas->clipRect (SkRect::MakeXYWH (486, 0, 384, 384));
    canvas->translate (-388.0f * (float) page, 0.0f);
    pane.drawOnCanvas (canvas);
    return image;
}

class RSQASoftRuveEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        processor = makeSoftRuve();
    }

    void TearDown() override
    {
        close();
        processor.reset();
        XQVAudioProcessorEditor::setRenderPathForced (XQVAudioProcessorEditor::ForcedPath::automatic);
        // The next test's processor starts from no user presets.
        XQVPresetController::Environment::system (pluginCode).userFile().deleteFile();
    }

    XQVAudioProcessorEditor& open()
    {
        editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        if (editor == nullptr)
            throw std::runtime_error ("no editor");
        return *editor;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    void setPlain (unsigned index, float plain)
    {
        processor->getParameterPointer (index)->setValueNotifyingHost (product().toNormalised (index, plain));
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
TEST_F (RSQASoftRuveEditor, TheProcessorMakesThisEditorWithItsContainers)
{
    ASSERT_TRUE (processor->hasEditor());
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 486);
    EXPECT_EQ (e.getHeight(), 436);
    EXPECT_EQ (e.getMainPanel().getBounds(), Rectangle<int> (0, 0, 424, 384));
    EXPECT_EQ (e.getSidePanel().getBounds(), Rectangle<int> (424, 0, 62, 436));
    EXPECT_EQ (e.getAdvancedPanel().getBounds(), Rectangle<int> (486, 0, 384, 436));
    EXPECT_EQ (e.getMainLayout().getBounds(), Rectangle<int> (0, 0, 870, 436));
    EXPECT_EQ (e.getAdvancedLayout().getBounds(), Rectangle<int> (0, 0, 1258, 436)) << "the editor and one page more";
    EXPECT_EQ (e.getMainToolbar().getBounds(), Rectangle<int> (0, 384, 424, 30));
    EXPECT_EQ (e.getBannerToolbar().getBounds(), Rectangle<int> (0, 414, 424, 22));

    // Two pages side by side in the pane, 388 apart; clicks go through them to the controls.
    const auto& pages = e.getAdvancedPages();
    ASSERT_EQ (pages.size(), 2u);
    for (int k = 0; k < 2; ++k)
    {
        const auto& page = *pages[(size_t) k];
        EXPECT_EQ (page.getBounds(), Rectangle<int> (388 * k, 0, 384, 384)) << k;
        EXPECT_EQ (page.getParentComponent(), &e.getAdvancedPanel()) << k;
        bool self = true, children = false;
        page.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self) << k;
        EXPECT_TRUE (children) << k;
    }
    // Each control of a page sits on its page, in page coordinates.
    for (const auto& c : e.getControls())
    {
        const auto& d = c->getDefinition();
        if (d.groupCode != 4)
            continue;
        ASSERT_GE (d.advancedPage, 0) << d.identifier;
        EXPECT_EQ (c->getParentComponent(), pages[(size_t) d.advancedPage].get()) << d.identifier;
        const auto expected = d.bounds.translated (-486.0f - 388.0f * (float) d.advancedPage, 0.0f);
        EXPECT_EQ (c->getX(), (int) expected.getX()) << d.identifier;
        EXPECT_NEAR ((float) c->getY(), expected.getY(), 0.5f) << d.identifier;
    }
}

TEST_F (RSQASoftRuveEditor, SizesFollowTheHostAndTheUserScale)
{
    const struct
    {
        bool aax;
        float uiScale;
        bool paneOpen;
        int width, height;
    } cases[] {
        { false, 100.0f, false, 486, 436 }, { false, 100.0f, true, 870, 436 },
        { false, 80.0f, false, 388, 348 },  { false, 80.0f, true, 696, 348 },
        { false, 200.0f, true, 1740, 872 },
        // AAX keeps 453 of width at a small scale, and the height its share of it.
        { true, 80.0f, false, 453, 406 },   { true, 80.0f, true, 696, 348 },
    };
    for (const auto& c : cases)
    {
        close();
        AudioProcessor::setTypeOfNextNewPlugin (c.aax ? AudioProcessor::wrapperType_AAX : AudioProcessor::wrapperType_Undefined);
        processor = makeSoftRuve();
        AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
        auto& e = open();
        e.setUIScale (c.uiScale);
        e.setAdvancedPaneOpen (c.paneOpen, false);
        EXPECT_EQ (e.getWidth(), c.width) << (c.aax ? "AAX " : "") << c.uiScale << " % open " << c.paneOpen;
        EXPECT_EQ (e.getHeight(), c.height) << (c.aax ? "AAX " : "") << c.uiScale << " % open " << c.paneOpen;
    }
}

TEST_F (RSQASoftRuveEditor, OpeningAtTheSecondPageShowsItAtOnce)
{
    setPlain (AdvPage, 1.0f);
    auto& e = open();
    EXPECT_EQ (e.getTargetPage(), 1);
    e.timerCallback();
    EXPECT_EQ (e.getPageOffset(), -388.0f) << "no slide on opening";
    EXPECT_EQ (shownPages(), (std::vector<bool> { false, true }));
    for (const auto& page : e.getAdvancedPages())
        EXPECT_EQ (page->getTransform(), AffineTransform::translation (-388.0f, 0.0f));
    e.timerCallback();
    EXPECT_EQ (e.getPageOffset(), -388.0f);
}

TEST_F (RSQASoftRuveEditor, AChangeSlidesThePagesAndThenSnaps)
{
    auto& e = open();
    e.timerCallback();
    e.timerCallback();
    ASSERT_EQ (e.getPageOffset(), 0.0f);
    EXPECT_EQ (shownPages(), (std::vector<bool> { true, false }));

    // Each tick keeps 0.001^(1/30) of the distance left while the slide's level climbs to
    // 1 by 1/30 a tick; then the pages stand exactly on the target.
    setPlain (AdvPage, 1.0f);
    const double factor = std::pow (0.001, 1.0 / 30.0);
    double position = 0.0;
    int slideTicks = 0;
    bool bothShown = false;
    for (int tick = 0; tick < 40; ++tick)
    {
        e.timerCallback();
        if (e.getPageOffset() == -388.0f)
            break;
        position = 1.0 + (position - 1.0) * factor;
        ++slideTicks;
        EXPECT_NEAR (e.getPageOffset(), -388.0 * position, 1e-3) << tick;
        bothShown = bothShown || shownPages() == std::vector<bool> { true, true };
    }
    EXPECT_GE (slideTicks, 29);
    EXPECT_LE (slideTicks, 31);
    EXPECT_TRUE (bothShown) << "both pages share the pane during the slide";
    EXPECT_EQ (e.getPageOffset(), -388.0f);
    EXPECT_EQ (shownPages(), (std::vector<bool> { false, true }));

    // And back to the first page the same way.
    setPlain (AdvPage, 0.0f);
    e.timerCallback();
    EXPECT_GT (e.getPageOffset(), -388.0f);
    EXPECT_LT (e.getPageOffset(), 0.0f);
    for (int tick = 0; tick < 40; ++tick)
        e.timerCallback();
    EXPECT_EQ (e.getPageOffset(), 0.0f);
}

TEST_F (RSQASoftRuveEditor, ResetMetersFromTheMenuPulsesItsParameterForTheHostAlone)
{
    std::vector<std::unique_ptr<HostRecorder>> recorders;
    for (unsigned i = 0; i < numParameters; ++i)
        recorders.push_back (std::make_unique<HostRecorder> (*processor->getParameterPointer (i)));
    auto& e = open();
    // The settings menu offers it, always enabled and never ticked, under id 10.
    XQVAudioProcessorEditor::PopupInfo info;
    bool offered = false;
    // The iterator refers to the menu: it must outlive the loop.
    const auto menu = e.buildSettingsMenu ({}, nullptr, info);
    for (PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Reset Meters")
        {
            offered = true;
            EXPECT_EQ (it.getItem().itemID, 10);
            EXPECT_TRUE (it.getItem().isEnabled);
            EXPECT_FALSE (it.getItem().isTicked);
        }
    EXPECT_TRUE (offered);

    XQVAudioProcessorEditor::handleSettingsMenuResult (10, &e, {});
    for (unsigned i = 0; i < numParameters; ++i)
    {
        const auto& r = *recorders[i];
        EXPECT_EQ (r.begins + r.ends, 0) << "no gesture on " << parameterDefinitions[i].identifier;
        if (i == ResetMeters)
            EXPECT_EQ (r.values, (std::vector<float> { 1.0f, 0.0f }));
        else
            EXPECT_TRUE (r.values.empty()) << parameterDefinitions[i].identifier;
    }
    EXPECT_EQ (processor->getParameterPointer (ResetMeters)->getValue(), 0.0f);
}

TEST_F (RSQASoftRuveEditor, TheLockOfTheLastParameterTogglesItsFlagAlone)
{
    auto& e = open();
    auto before = processor->pluginState.getParameterLockStates();
    ASSERT_EQ (before.size(), 40u);
    before[EmphasisBlend] = true;
    processor->pluginState.setParameterLockStates (before);

    XQVAudioProcessorEditor::PopupInfo info;
    info.parameterIndex = PostprocessOutputGain;
    info.hasParameter = true;
    const auto lockItem = XQVAudioProcessorEditor::menuItemId (24, 0);
    XQVAudioProcessorEditor::handleSettingsMenuResult (lockItem, &e, info);
    auto after = processor->pluginState.getParameterLockStates();
    ASSERT_EQ (after.size(), 40u);
    for (unsigned i = 0; i < numParameters; ++i)
        EXPECT_EQ (after[i], i == PostprocessOutputGain ? true : before[i]) << parameterDefinitions[i].identifier;

    XQVAudioProcessorEditor::handleSettingsMenuResult (lockItem, &e, info);
    EXPECT_EQ (processor->pluginState.getParameterLockStates(), before);
}

TEST_F (RSQASoftRuveEditor, WhileLearningHQModeAloneTakesNoKeyboardFocusOnAClick)
{
    auto& e = open();
    XQVAudioProcessorEditor::handleSettingsMenuResult (XQVAudioProcessorEditor::menuItemId (29, 0), &e, {});
    ASSERT_TRUE (e.isMidiLearnOn());
    for (const auto& c : e.getControls())
        EXPECT_EQ (c->getMouseClickGrabsKeyboardFocus(), c->getIndex() != HQMode) << c->getDefinition().identifier;
    XQVAudioProcessorEditor::handleSettingsMenuResult (XQVAudioProcessorEditor::menuItemId (29, 0), &e, {});
    EXPECT_TRUE (e.getControl (HQMode).getMouseClickGrabsKeyboardFocus());
}

TEST_F (RSQASoftRuveEditor, TheSettingsUrlCarriesEveryParameter)
{
    // The link off, so the output gain is a value of its own.
    auto values = valuesOffTheDefaults();
    values[SoftRuveInOutLink] = 0.0f;
    const auto url = XQVSettingsUrl::build (product(), values);
    EXPECT_EQ (url.rfind (productPageUrl + "/3.13.1?", 0), 0u) << url;
    const auto reading = XQVSettingsUrl::read (product(), url);
    ASSERT_TRUE (reading.valid) << reading.error;
    ASSERT_EQ (reading.values.size(), 40u);
    for (unsigned i = 1; i < numParameters; ++i)
        if (i != SoftRuveInOutLink)
        {
            EXPECT_EQ (reading.values[i], values[i]) << parameterDefinitions[i].identifier;
            EXPECT_TRUE (reading.named[i]) << parameterDefinitions[i].identifier;
        }

    // The editor's URL of the live values names the last parameter once it moved.
    auto& e = open();
    setPlain (PostprocessOutputGain, 4.5f);
    const auto live = XQVSettingsUrl::read (product(), e.getPresetUrl());
    ASSERT_TRUE (live.valid);
    EXPECT_TRUE (live.named[PostprocessOutputGain]);
    EXPECT_EQ (live.values[PostprocessOutputGain], 4.5f);
}

TEST_F (RSQASoftRuveEditor, AnUpdatedPresetStoresAllFortyValues)
{
    auto& controller = *processor->presetController;
    std::vector<float> defaults (numParameters);
    for (unsigned i = 0; i < numParameters; ++i)
        defaults[i] = parameterDefault (i);
    const auto uuid = controller.saveNewPreset ("Mine", "", "", defaults);
    ASSERT_TRUE (uuid.isNotEmpty());

    auto& e = open();
    setPlain (PostprocessOutputGain, -4.5f);
    setPlain (EmphasisFreqLow, 250.0f);
    auto request = makePresetModalSettings (1);
    request.arguments[3] = uuid;
    e.setModalState (XQVAudioProcessorEditor::modalPresetForm, false, request);
    auto* form = dynamic_cast<XQVPresetUpdateModal*> (e.getModalViewer().getContent().get());
    ASSERT_NE (form, nullptr);
    ASSERT_EQ (form->getValues().size(), 40u);
    form->confirm();

    const auto file = File::getSpecialLocation (File::userDocumentsDirectory).getChildFile ("Corvane/CvnUserPresets.json");
    const auto document = XQVPresetFile::read (file).document;
    const nlohmann::json* stored = nullptr;
    for (const auto& section : document["QB3X"]["sections"])
        for (const auto& p : section["presets"])
            if (p["uuid"] == uuid.toStdString())
                stored = &p["values"];
    ASSERT_NE (stored, nullptr);
    ASSERT_EQ (stored->size(), 40u);
    for (unsigned i = 0; i < numParameters; ++i)
        ASSERT_TRUE (stored->contains (std::to_string (i))) << i;
    EXPECT_FLOAT_EQ ((*stored)["39"].get<float>(), -4.5f);
    EXPECT_FLOAT_EQ ((*stored)["18"].get<float>(), 250.0f);
}

// Wherever a value puts its text, at either end of its range, at its default and between,
// the text stays inside its control and meets no label and no scale figure, in any language.
TEST_F (RSQASoftRuveEditor, NoValueTextMeetsALabelOrAScaleFigure)
{
    XQDrawingJSON::setSource ({ product().drawingDescription.data(), product().drawingDescription.size(), translationFilePath });
    ASSERT_TRUE (corvane::test::installBuiltTranslations (translationFilePath));
    auto& e = open();
    const auto data = XQDrawingData::get();

    // Every text of the artwork, per layer (main panel, page layer), in a language.
    const auto textsIn = [&] (int language, bool pageLayer)
    {
        std::vector<Rectangle<float>> boxes = corvane::test::textBoxes (data->readClumpLabels (language, 0, pageLayer, {}));
        const auto code = XQVLanguage::languageCode ((XQVLanguage::Language) language);
        for (const auto& c : e.getControls())
        {
            const auto& d = c->getDefinition();
            if ((d.groupCode == 4) != pageLayer)
                continue;
            const auto offset = d.languageOffsets.find (code);
            const auto origin = d.bounds.getTopLeft() + Point<float> (offset != d.languageOffsets.end() ? offset->second.second : 0.0f, 0.0f);
            for (const auto& group : { data->paramLabels (d.index, language, 0), data->paramBackgrounds (d.index, 0) })
                for (const auto& b : corvane::test::textBoxes (group, origin))
                    boxes.push_back (b);
        }
        return boxes;
    };

    int checked = 0;
    for (const auto& c : e.getControls())
    {
        const auto& d = c->getDefinition();
        const auto i = (unsigned) d.index;
        const auto lo = parameterMinimum (i), hi = parameterMaximum (i);
        for (const float plain : { lo, parameterDefault (i), hi, lo + (hi - lo) * 0.25f, lo + (hi - lo) * 0.75f })
        {
            setPlain (i, product().roundToStep (i, plain));
            e.timerCallback();
            // Off the desktop the editor's frames do not move the thumbs: the control's own does.
            c->updateFrame (true);
            const auto text = corvane::test::valueTextArea (*c);
            if (text.isEmpty())
                continue;
            ++checked;
            EXPECT_TRUE (d.bounds.expanded (0.5f).contains (text)) << d.identifier << " at " << plain << ": " << text.toString()
                                                                  << " leaves " << d.bounds.toString();
            for (int language : product().productLanguages)
                for (const auto& box : textsIn (language, d.groupCode == 4))
                    EXPECT_FALSE (box.intersects (text)) << d.identifier << " at " << plain << " meets a text at " << box.toString() << " in "
                                                         << XQVLanguage::languageCode ((XQVLanguage::Language) language);
        }
        setPlain (i, parameterDefault (i));
    }
    EXPECT_GT (checked, 0) << "the sliders and number fields print values";
}

// At the values whose texts are widest (signs, every figure, the unit) and in every language
// the editor offers, each value text sits inside its well, field or thumb with room to
// spare and clear of the lane marker that shows the level beside it.
TEST_F (RSQASoftRuveEditor, ValueTextsFitTheirBoxesAtTheWidestValues)
{
    XQDrawingJSON::setSource ({ product().drawingDescription.data(), product().drawingDescription.size(), translationFilePath });
    ASSERT_TRUE (corvane::test::installBuiltTranslations (translationFilePath));
    corvane::test::expectValueTextsFitTheirBoxes (open(), product(), [&] (unsigned i, float plain) { setPlain (i, plain); }, 1.5f, 1.0f, 1.5f);
}

//==============================================================================
struct PictureCase
{
    bool software;
    float scale;
    bool dark;
};

class RSQASoftRuveEditorPictures : public RSQASoftRuveEditor, public ::testing::WithParamInterface<PictureCase>
{
};

TEST_P (RSQASoftRuveEditorPictures, ClosedOpenOnEachPageAndMidSlideWhilePlaying)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    const auto [software, scale, dark] = GetParam();
    XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
    {
        XQVUserPrefs prefs (product());
        prefs.darkMode.setValue (dark ? XQVUserPrefs::DarkMode::On : XQVUserPrefs::DarkMode::Off);
    }
    processor->prepareToPlay (48000.0, 512);
    corvane::test::ToneFeeder feeder (*processor);

    auto& e = open();
    e.setScaleFactor (scale);
    e.addToDesktop (0);
    e.setVisible (true);
    const auto wanted = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
    pumpMessagesUntil ([&] { return e.getRenderMode() == wanted && e.getFramesDrawn() > 0; }, 30000ms);
    if (! software && e.getRenderMode() != XQVAudioProcessorEditor::renderGPU)
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    ASSERT_EQ (e.getRenderMode(), wanted);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return feeder.blocks.load() > 40; }, 30000ms)) << "the processor plays";

    const auto prefix = String (software ? "software" : "gpu") + "-" + (dark ? "dark" : "default") + "-";
    const auto suffix = "-" + String (scale, 1).replace (".", "_") + "x";
    const auto shoot = [&] (const String& state)
    {
        const auto frame = e.captureFrame (corvane::test::frameCaptureLimitMs);
        EXPECT_TRUE (frame.isValid()) << state;
        EXPECT_TRUE (corvane::test::writeScreenshot (frame, "rsqa-soft-ruve-editor", prefix + state + suffix)) << state;
        return frame;
    };

    const auto closedSize = XQVAudioProcessorEditor::computeSize (scale, 1.0f, 486, 436, 100);
    const auto closed = shoot ("closed");
    ASSERT_EQ (closed.getWidth(), closedSize.width);
    ASSERT_EQ (closed.getHeight(), closedSize.height);

    e.setAdvancedPaneOpen (true, false);
    const auto size = XQVAudioProcessorEditor::computeSize (scale, 1.0f, 870, 436, 100);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getWidth() == size.width; }, 30000ms));
    const auto pane = Rectangle<int> (486, 0, 384, 384) * scale;
    const auto outsidePane = Rectangle<int> (0, 0, 486, 436) * scale;
    // The strip below the pages, under the page switch: HQ, Reset Meters and the trims.
    const auto strip = Rectangle<int> (486, 414, 384, 22) * scale;
    // In the pane each page's picture lies nearer its own page's artwork than the other's.
    const auto paneDistance = [&] (const Image& frame, int page)
    {
        const auto reference = referenceWithPage (size.width, size.height, (float) size.width / 870.0f, dark ? 1 : 0, page);
        return corvane::test::comparePictures (frame.getClippedImage (pane), reference.getClippedImage (pane)).mean;
    };

    // The strip's own artwork left of the page switch (its caption and rule, no widget)
    // shows on every page and mid-slide: the page layer above it must not cover it.
    const auto caption = Rectangle<int> (486, 384, 124, 28) * scale;
    const auto stripDistance = [&] (const Image& frame)
    {
        const auto reference = referenceWithPage (size.width, size.height, (float) size.width / 870.0f, dark ? 1 : 0, 0);
        return corvane::test::comparePictures (frame.getClippedImage (caption), reference.getClippedImage (caption));
    };

    // The opened pane's widgets come with the editor's next ticks: wait for some frames
    // (a sanitizer's build at 2x draws a few a second), never less than 150 ms.
    const auto settle = [&]
    {
        const auto frames = e.getFramesDrawn();
        pumpMessagesFor (150ms);
        pumpMessagesUntil ([&] { return e.getFramesDrawn() >= frames + 8; }, 30000ms);
    };
    settle();
    const auto first = shoot ("page0");
    ASSERT_EQ (first.getWidth(), size.width);
    EXPECT_LT (paneDistance (first, 0), paneDistance (first, 1));
    EXPECT_LT (stripDistance (first).overThreshold, 0.01) << "the strip's caption on page 0";

    // Mid-slide both pages share the pane and nothing of them lands outside it: the main
    // panel, the sidebar and the strip below the pages look as they did on page 0.
    // The slide follows the time between frames: where frames come slowly (a sanitizer
    // build at 2x) one can pass the middle, so the slide is tried again from page 0.
    const auto midway = [&] { return e.getPageOffset() < -120.0f && e.getPageOffset() > -270.0f; };
    bool caught = false;
    for (int attempt = 0; attempt < 6 && ! caught; ++attempt)
    {
        setPlain (AdvPage, 0.0f);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() == 0.0f; }, 30000ms));
        setPlain (AdvPage, 1.0f);
        caught = pumpMessagesUntil ([&] { return midway() || e.getPageOffset() == -388.0f; }, 30000ms) && midway();
    }
    if (! caught)
        GTEST_SKIP() << "frames came too slowly to show the slide mid-way";
    const auto sliding = shoot ("slide");
    for (const auto& still : { outsidePane, strip })
        EXPECT_LT (corvane::test::comparePictures (sliding.getClippedImage (still), first.getClippedImage (still)).mean, 1.0)
            << still.toString() << " stays as it was";
    EXPECT_GT (corvane::test::comparePictures (sliding.getClippedImage (pane), first.getClippedImage (pane)).mean, 1.0) << "the pages moved";
    EXPECT_LT (stripDistance (sliding).overThreshold, 0.01) << "the strip's caption mid-slide";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getPageOffset() == -388.0f; }, 30000ms));
    settle();
    const auto second = shoot ("page1");
    EXPECT_LT (paneDistance (second, 1), paneDistance (second, 0));
    EXPECT_LT (stripDistance (second).overThreshold, 0.01) << "the strip's caption on page 1";
    EXPECT_LT (corvane::test::comparePictures (second.getClippedImage (outsidePane), first.getClippedImage (outsidePane)).mean, 1.0);

    feeder.stop();
    e.setAdvancedPaneOpen (false, false);
    EXPECT_EQ (e.getWidth(), closedSize.width);
}

INSTANTIATE_TEST_SUITE_P (Editor, RSQASoftRuveEditorPictures,
                          ::testing::Values (PictureCase { false, 1.0f, false }, PictureCase { false, 2.0f, false },
                                             PictureCase { false, 1.0f, true }, PictureCase { false, 2.0f, true },
                                             PictureCase { true, 1.0f, false }, PictureCase { true, 2.0f, false },
                                             PictureCase { true, 1.0f, true }, PictureCase { true, 2.0f, true }),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              return std::string (c.software ? "Software" : "GPU") + (c.dark ? "Dark" : "Default")
                                     + std::to_string ((int) std::lround (c.scale * 10));
                          });

// A button whose box fills with its colour when on shows its text, lamp or glyph in a
// colour that stands out from that fill, in both themes.
TEST_F (RSQASoftRuveEditor, ButtonsLitWhenOnShowTheirFaceOnTheFill)
{
    for (const bool dark : { false, true })
    {
        {
            XQVUserPrefs prefs (product());
            prefs.darkMode.setValue (dark ? XQVUserPrefs::DarkMode::On : XQVUserPrefs::DarkMode::Off);
        }
        auto& e = open();
        EXPECT_GT (corvane::test::expectLitFacesStandOut (e, *processor, dark ? "dark" : "default"), 0) << "Listen, Link";
        close();
    }
}
