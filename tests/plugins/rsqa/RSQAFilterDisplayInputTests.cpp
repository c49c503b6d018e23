// RSQA's sidechain-filter display in the real editor under Xvfb, on the Sidechain page:
// presses, drags and keys go through JUCE's mouse and key dispatch (the window's peer), and
// what the host hears is read back from the processor's parameters.

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/WindowFocus.h"
#include "support/XErrors.h"

#include "framework/controls/XQVSketchControl.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/CVN0347XQVSketch.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <unistd.h>

using namespace juce;
using namespace std::chrono_literals;
using corvane::test::pumpMessagesUntil;
using namespace rsqa;

namespace
{
bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && ! Desktop::getInstance().getDisplays().displays.isEmpty()
           && corvane::test::GLTestContext::get() != nullptr;
}

/** The display's origin in the editor with the Sidechain page shown: its place in the
    pages' artwork less the page's offset. */
const Point<float> origin { 1022.0f - 388.0f, 24.0f };

class RSQAFilterDisplayInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no display: run under xvfb-run";
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        XQVAudioProcessorEditor::setSoftwareRenderingForced (true);
        processor = std::make_unique<XQVAudioProcessor> (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                         { return std::make_shared<CVN0347DSP> (c, os); });
        set (AdvPage, 1);
        editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setAdvancedPaneOpen (true, false);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The window's own focus arrives from the display first: a focus change it brings
        // later would take the keys' focus back to the editor. Another test's window may
        // hold the display's focus meanwhile: keyTo takes it back for each key.
        corvane::test::WindowFocus (*editor).take (30000ms);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getFramesDrawn() > 2 && panel() != nullptr; }, 30000ms));
        ASSERT_TRUE (settle());
    }

    void TearDown() override
    {
        ModifierKeys::currentModifiers = {};
        PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
        processor.reset();
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
    }

    CVN0347XQVSketch* panel() { return dynamic_cast<CVN0347XQVSketch*> (editor->getSketchHost().getSketch()); }

    XQVAudioParameter& parameter (int index) { return *processor->getParameterPointer ((unsigned) index); }
    float plain (int index) { return rsqa::product().fromNormalised ((unsigned) index, parameter (index).getValue()); }
    float normalised (int index) { return parameter (index).getValue(); }
    void set (int index, float value) { parameter (index).setValueNotifyingHost (rsqa::product().toNormalised ((unsigned) index, value)); }

    /** Until the display's handles stand where the parameters are. */
    bool settle()
    {
        const bool settled = pumpMessagesUntil ([&]
        {
            const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
            auto* p = panel();
            if (p == nullptr || p->getActiveLayers().empty())
                return false;
            for (const auto index : p->filterControls->mappedParameters())
                if (std::abs (p->filterControls->valueOf (index) - plain (index)) > 1e-3f * (1.0f + std::abs (plain (index))))
                    return false;
            return true;
        }, 30000ms);
        // A few frames more, so the handles' shapes follow.
        corvane::test::pumpMessagesFor (100ms);
        return settled;
    }

    Point<float> circle (int handle)
    {
        const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
        return origin + panel()->filterControls->circleCentre (handle);
    }

    /** Every parameter's normalised value. */
    std::vector<float> values()
    {
        std::vector<float> v;
        for (unsigned i = 0; i < rsqa::product().numParameters(); ++i)
            v.push_back (parameter ((int) i).getValue());
        return v;
    }

    void event (Point<float> at, ModifierKeys mods)
    {
        ModifierKeys::currentModifiers = mods;
        editor->getPeer()->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, mods, MouseInputSource::defaultPressure, 0.0f,
                                             time += 30);
    }

    /** Press at from, move by the steps, release; keys held throughout. */
    void drag (Point<float> from, std::vector<Point<float>> steps, ModifierKeys keys = {}, bool right = false)
    {
        time += 1000;
        const auto held = keys.withoutMouseButtons();
        const auto button = held.withFlags (keys.getRawFlags() | (right ? ModifierKeys::rightButtonModifier : ModifierKeys::leftButtonModifier));
        event (from, held);
        event (from, button);
        for (const auto& s : steps)
            event (from + s, button);
        event (from + (steps.empty() ? Point<float>() : steps.back()), held);
        ModifierKeys::currentModifiers = {};
    }

    /** A key to the component holding the focus; the display's own focus changes, which
        may arrive at any time under load, must not take it elsewhere first. */
    void keyTo (Component& holder, int code, ModifierKeys mods = {})
    {
        if (! holder.hasKeyboardFocus (true))
            holder.grabKeyboardFocus();
        key (code, mods);
    }

    void key (int code, ModifierKeys mods = {})
    {
        editor->getPeer()->handleKeyPress (KeyPress (code, mods, 0));
        editor->getPeer()->handleKeyUpOrDown (false);
    }

    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<XQVAudioProcessorEditor> editor;
    int64 time = 100000;
};
}

TEST_F (RSQAFilterDisplayInput, APressOnTheStripStepsTheScaleAndDragsNothing)
{
    const auto before = values();
    drag (origin + Point<float> (265, 180), { { -20, 0 }, { -60, -40 } });
    EXPECT_EQ (plain (SidechainScale), 1.0f);
    auto after = values();
    after[SidechainScale] = before[SidechainScale];
    EXPECT_EQ (after, before) << "no drag";
    ASSERT_TRUE (settle());
    drag (origin + Point<float> (265, 30), {});
    EXPECT_EQ (plain (SidechainScale), 2.0f);
}

TEST_F (RSQAFilterDisplayInput, ADragOfTheDisplayMovesBothFrequenciesOnly)
{
    const auto before = values();
    drag (origin + Point<float> (140, 200), { { 10, 3 }, { 27.3f, 5 } });
    auto after = values();
    // dx / 273 normalised, landed on the 1 Hz grid.
    EXPECT_NEAR (after[SidechainFreqLow] - before[SidechainFreqLow], 0.1f, 5e-4f);
    EXPECT_NEAR (after[SidechainFreqHigh] - before[SidechainFreqHigh], 0.1f, 5e-4f);
    after[SidechainFreqLow] = before[SidechainFreqLow];
    after[SidechainFreqHigh] = before[SidechainFreqHigh];
    EXPECT_EQ (after, before) << "nothing else, and no parameter 58";
}

TEST_F (RSQAFilterDisplayInput, AltClicksResetTheHandles)
{
    struct Case
    {
        ModifierKeys keys;
        bool frequencies, slopes;
    };
    const auto alt = ModifierKeys::altModifier, shift = ModifierKeys::shiftModifier, ctrl = ModifierKeys::ctrlModifier;
    for (const auto& c : { Case { ModifierKeys (alt), true, false }, Case { ModifierKeys (alt | shift), false, false },
                           Case { ModifierKeys (alt | ctrl), true, true } })
    {
        const std::map<int, float> moved { { SidechainFreqLow, 300 },     { SidechainFreqHigh, 2500 },     { SidechainResonanceLow, 6 },
                                           { SidechainResonanceHigh, -9 }, { SidechainSlopeLow, -40 },     { SidechainSlopeHigh, 30 } };
        for (const auto& [index, value] : moved)
            set (index, value);
        ASSERT_TRUE (settle());
        drag (origin + Point<float> (150, 215), {}, c.keys);
        for (const auto& [index, value] : moved)
        {
            const bool resets = index == SidechainResonanceLow || index == SidechainResonanceHigh
                                || ((index == SidechainFreqLow || index == SidechainFreqHigh) && c.frequencies)
                                || ((index == SidechainSlopeLow || index == SidechainSlopeHigh) && c.slopes);
            EXPECT_NEAR (plain (index), resets ? rsqa::product().parameterDefault ((unsigned) index) : value, 1e-3f * (1 + std::abs (value)))
                << c.keys.getRawFlags() << " " << index;
        }
    }
}

TEST_F (RSQAFilterDisplayInput, AResonanceDraggedOffTheDisplayStopsAtTheSpan)
{
    struct Case
    {
        float scale, stop;
    };
    // The span 30 would stop at 30 dB: the parameter's own end, 24, comes first.
    for (const auto& c : { Case { 0, 24 }, Case { 1, 12 }, Case { 2, 6 } })
    {
        set (SidechainScale, c.scale);
        set (SidechainResonanceHigh, 0);
        ASSERT_TRUE (settle());
        drag (circle (1), { { 0, -40 }, { 0, -900 } });
        EXPECT_EQ (plain (SidechainResonanceHigh), c.stop) << c.scale;
        ASSERT_TRUE (settle());
        drag (circle (1), { { 0, 40 }, { 0, 1900 } });
        EXPECT_EQ (plain (SidechainResonanceHigh), -c.stop) << c.scale;
    }
}

TEST_F (RSQAFilterDisplayInput, ShiftLocksTheAxisAndCtrlDragsFinely)
{
    // Horizontal first: locked to the frequency, the later vertical travel is ignored.
    const auto before = values();
    drag (circle (0), { { 3, 0.2f }, { 20, 60 } }, ModifierKeys::shiftModifier);
    EXPECT_NE (normalised (SidechainFreqLow), before[SidechainFreqLow]);
    EXPECT_EQ (normalised (SidechainResonanceLow), before[SidechainResonanceLow]);

    // Vertical first: the resonance moves and the frequency stays.
    ASSERT_TRUE (settle());
    const auto frequency = normalised (SidechainFreqLow);
    drag (circle (0), { { 0.2f, -3 }, { 30, -24 } }, ModifierKeys::shiftModifier);
    EXPECT_EQ (normalised (SidechainFreqLow), frequency);
    EXPECT_NEAR (plain (SidechainResonanceLow), 24 * 60.0f / 240.0f, 0.1f);

    // Ctrl: a fifth of the travel. 48 units up on the 60 dB axis of 240 units is 12 dB, fine 2.4 dB.
    set (SidechainResonanceLow, 0);
    ASSERT_TRUE (settle());
    drag (circle (0), { { 0, -10 }, { 0, -48 } }, ModifierKeys::ctrlModifier);
    EXPECT_NEAR (plain (SidechainResonanceLow), 2.4f, 0.1f);
    set (SidechainResonanceLow, 0);
    ASSERT_TRUE (settle());
    drag (circle (0), { { 0, -10 }, { 0, -48 } });
    EXPECT_NEAR (plain (SidechainResonanceLow), 12.0f, 0.1f);
}

TEST_F (RSQAFilterDisplayInput, APlainRightClickIsNotTaken)
{
    const auto before = values();
    drag (circle (1), { { 0, -30 } }, {}, true);
    PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ (values(), before);
}

TEST_F (RSQAFilterDisplayInput, KeysWhileTheScaleIsTargeted)
{
    auto& scale = editor->getControl ((unsigned) SidechainScale);
    auto& low = editor->getControl ((unsigned) SidechainFreqLow);
    const auto& high = editor->getControl ((unsigned) SidechainFreqHigh);

    drag (origin + Point<float> (265, 200), {});
    ASSERT_EQ (plain (SidechainScale), 1.0f);
    EXPECT_TRUE (scale.hasKeyboardFocus (true)) << "the press on the strip focuses the scale";
    const auto before = values();
    keyTo (scale, KeyPress::rightKey);
    ASSERT_TRUE (settle());
    EXPECT_GT (normalised (SidechainFreqLow), before[SidechainFreqLow]);
    EXPECT_GT (normalised (SidechainFreqHigh), before[SidechainFreqHigh]);
    EXPECT_EQ (normalised (SidechainResonanceLow), before[SidechainResonanceLow]);
    keyTo (scale, KeyPress::upKey);
    ASSERT_TRUE (settle());
    EXPECT_GT (plain (SidechainResonanceLow), 0.0f);
    EXPECT_GT (plain (SidechainResonanceHigh), 0.0f);
    EXPECT_EQ (plain (SidechainScale), 1.0f) << "the arrows went to the handles, not the scale";

    keyTo (scale, KeyPress::tabKey);
    EXPECT_TRUE (high.hasKeyboardFocus (true));
    ASSERT_TRUE (settle());
    drag (origin + Point<float> (265, 200), {});
    ASSERT_TRUE (settle());
    keyTo (scale, KeyPress::tabKey, ModifierKeys::shiftModifier);
    EXPECT_TRUE (low.hasKeyboardFocus (true));

    // On a frequency control up and down go to its resonance.
    ASSERT_TRUE (settle());
    const auto frequency = normalised (SidechainFreqLow);
    const auto resonance = plain (SidechainResonanceLow);
    keyTo (low, KeyPress::upKey);
    EXPECT_GT (plain (SidechainResonanceLow), resonance);
    EXPECT_EQ (normalised (SidechainFreqLow), frequency);
}
