// RSQA Soft Ruve's editor: its sizes and containers at the scales a user and a host pick,
// the two advanced pages that slide when Adv Page changes, "Reset Meters" from the settings
// menu, the lock of one parameter, HQ Mode kept out of the keyboard focus while learning,
// and the settings URL and an updated preset over all 40 parameters.

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "support/XErrors.h"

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
