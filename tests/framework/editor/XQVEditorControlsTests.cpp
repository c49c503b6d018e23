// TK27's editor with its controls, in real windows under Xvfb: one control per parameter
// of the kind and in the container the table gives, host automation of every parameter
// shown within one frame, Tab and Shift+Tab in the product's order, link copies by Shift
// and Ctrl clicks inside gestures, parameter locks (also across a preset change), the
// modal states, the advanced pane and the theme and language switched live (pictures in
// build/screenshots/editor/).

#include "../core/MessagePump.h"
#include "../drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "resources/StagedMakerRoot.h"
#include "support/PanelPictures.h"
#include "support/WindowFocus.h"
#include "support/XErrors.h"

#include "framework/controls/XQVIndexedControl.h"
#include "framework/controls/XQVNumberControl.h"
#include "framework/controls/XQVSlider.h"
#include "framework/controls/XQVDrawableCustomComponent.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVParameterText.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/editor/XQVKeyboardFocusTraverser.h"
#include "framework/editor/XQVLanguage.h"
#include "framework/editor/XQVMainToolbar.h"
#include "framework/editor/XQVTaskButtons.h"
#include "framework/presets/XQVPresetController.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace juce;
using namespace std::chrono_literals;
using corvane::test::pumpMessagesFor;
using corvane::test::pumpMessagesUntil;
using namespace tk27;

namespace
{
// Real windows need DISPLAY, at least one display listed by JUCE and the shared GL test context.
// The checks run left to right, so JUCE's Desktop is not asked when DISPLAY is missing. Each test
// body calls this itself, because GTEST_SKIP returns only from the function it stands in.
bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && ! Desktop::getInstance().getDisplays().displays.isEmpty()
           && corvane::test::GLTestContext::get() != nullptr;
}

/** Counts what the host hears of one parameter: gesture begins and ends, and values
    written while a gesture was open or not. */
struct HostListener : AudioProcessorListener
{
    // A value counts as inside when its parameter has a gesture open at that moment. Begin, value,
    // end gives insideGesture 1; a value sent before the begin goes to outsideGesture instead.
    void audioProcessorParameterChanged (AudioProcessor*, int index, float) override
    {
        // The lookup creates the entry on a parameter's first event, so an index absent from the
        // map has sent neither a value nor a gesture. Tests rely on this when they expect silence.
        auto& c = counts[index];
        (c.open > 0 ? c.insideGesture : c.outsideGesture)++;
    }
    void audioProcessorChanged (AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (AudioProcessor*, int index) override
    {
        ++counts[index].begins;
        ++counts[index].open;
    }
    void audioProcessorParameterChangeGestureEnd (AudioProcessor*, int index) override
    {
        ++counts[index].ends;
        --counts[index].open;
    }

    struct Count
    {
        // open is begins minus ends: above 0 while a gesture runs, back at 0 when the calls
        // balance. An end without a begin takes it below 0, and later values then count as
        // outside.
        int begins = 0, ends = 0, open = 0, insideGesture = 0, outsideGesture = 0;
    };
    // Keyed by parameter index. Nothing locks the map, so the callbacks must not arrive from two
    // threads at once.
    std::map<int, Count> counts;
};

// Owns one processor and at most one editor on it. The editor must go before its processor, which
// close(), makeProcessor() and TearDown() keep to. Most tests drive the editor's frame timer by
// hand through timerCallback() rather than wait for it.
class EditorControls : public ::testing::Test
{
protected:
    // The registry file is removed before the processor is made, so settings stored by an earlier
    // test cannot reach this one. The result of unlink is ignored because a missing file is just
    // as good.
    void SetUp() override
    {
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        // This is a static setting that outlives the fixture, which is why TearDown() puts it back
        // to false even after a test that changed it itself.
        XQVAudioProcessorEditor::setSoftwareRenderingForced (true);
        makeProcessor();
    }

    // Also called a second time inside a test, to build the processor while a staged resource root
    // is in scope. The editor is closed first because it belongs to the old processor, which is
    // destroyed only once the new one has been built.
    void makeProcessor()
    {
        close();
        processor = std::make_unique<XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        {
            // Each call hands out a new DSP object, so no DSP state is shared between two
            // processors made here.
            return std::make_shared<CVN0352DSP> (c, os);
        });
    }

    void TearDown() override
    {
        // The order matters: close() still calls into the processor, so the processor can be
        // released only afterwards.
        close();
        processor.reset();
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
    }

    // Expects no editor to be open. JUCE hands back the active editor instead of making a second
    // one, so a test that wants a fresh editor calls close() first. The returned reference is
    // valid until then.
    XQVAudioProcessorEditor& open()
    {
        editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        // Throws instead of using ASSERT because gtest's fatal assertions need a function that
        // returns void. The exception still fails the test.
        if (editor == nullptr)
            throw std::runtime_error ("no editor");
        // Puts the editor in a native window of its own, with no style flags. This creates the
        // peer that click() and the key tests send their events to.
        editor->addToDesktop (0);
        editor->setVisible (true);
        return *editor;
    }

    // Does nothing without an open editor, so it can be called at any point. The processor is told
    // first, so that it drops its pointer before the editor is destroyed.
    void close()
    {
        if (editor == nullptr)
            return;
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    XQVAudioParameter& parameter (int index) { return *processor->getParameterPointer ((unsigned) index); }
    // Needs an open editor; the reference dies with it.
    XQVControl& control (int index) { return editor->getControl ((unsigned) index); }

    /** The parameter's value written as a host's automation writes it: from another thread. */
    void automate (int index, float normalised)
    {
        // Joining at once means the write has finished before the next statement, so a test never
        // races with it. What remains of the host's thread is that the value did not come from the
        // message thread, so tests run a tick before they look at the control.
        std::thread host ([&] { parameter (index).setValue (normalised); });
        host.join();
    }

    /** A click on the control's centre with these modifiers, through JUCE's mouse path. */
    void click (Component& c, ModifierKeys mods)
    {
        auto* peer = editor->getPeer();
        // A failure here leaves only click(); the calling test goes on and fails at its own
        // checks.
        ASSERT_NE (peer, nullptr);
        // The peer takes positions relative to the component that owns the window, so the centre
        // is converted from the control's coordinates to the editor's.
        const auto at = editor->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        const auto held = mods.withoutMouseButtons();
        // Events are stamped 1000 ms further ahead with each click: the first at now + 0, the
        // second at now + 1000. Two quick clicks on one button therefore stay two single clicks
        // and do not merge into a double click.
        const auto t = Time::getMillisecondCounter() + (int64) (clicks++ * 1000);
        // Code that reads the static modifiers instead of the event must see the same keys. They
        // are cleared at the end, since they would otherwise stay held for whatever runs next.
        ModifierKeys::currentModifiers = held;
        // A move without a button comes first, so JUCE knows which component is under the pointer
        // before the press. The press follows 1 ms later and the release at 40 ms.
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, held, MouseInputSource::defaultPressure, 0.0f, t);
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, held.withFlags (mods.getRawFlags() | ModifierKeys::leftButtonModifier),
                                MouseInputSource::defaultPressure, 0.0f, t + 1);
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, held, MouseInputSource::defaultPressure, 0.0f, t + 40);
        ModifierKeys::currentModifiers = {};
    }

    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<XQVAudioProcessorEditor> editor;
    int clicks = 0;
};

// Names the class actually built for a control, in the words expectedKindName() uses for the kind
// in the table. The first matching cast wins.
const char* kindName (const XQVControl& c)
{
    if (dynamic_cast<const XQVSlider*> (&c) != nullptr)
        return "slider";
    if (dynamic_cast<const XQVIndexedControl*> (&c) != nullptr)
        return "indexed";
    if (dynamic_cast<const XQVNumberControl*> (&c) != nullptr)
        return "number";
    return "other";
}

// Several kinds share one class: 1, 2, 3 and 13 all expect an indexed control. A kind not listed
// expects "other", so a kind given one of the three named classes needs a case here.
const char* expectedKindName (int kind)
{
    switch (kind)
    {
        case 0: return "slider";
        case 1:
        case 2:
        case 3:
        case 13: return "indexed";
        case 6: return "number";
        default: return "other";
    }
}
}

//==============================================================================
TEST_F (EditorControls, OneControlPerParameterOfItsKindInItsContainerAtItsPlace)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    const auto& product = tk27::product();
    // Fatal, because the loop below indexes 0 to 70 without further checks.
    ASSERT_EQ (e.getControls().size(), 71u);

    for (unsigned i = 0; i < 71; ++i)
    {
        auto& c = e.getControl (i);
        const auto& d = product.definition (i);
        SCOPED_TRACE (d.identifier);
        EXPECT_EQ (c.getIndex(), i);
        EXPECT_STREQ (kindName (c), expectedKindName (d.controlKind));

        // Group 0 belongs to the main panel, 1 to the side panel and any other code to the
        // advanced panel. The casts give the branches of the conditional one common type.
        Component* container = d.groupCode == 0 ? (Component*) &e.getMainPanel()
                             : d.groupCode == 1 ? (Component*) &e.getSidePanel()
                                                : (Component*) &e.getAdvancedPanel();
        EXPECT_EQ (c.getParentComponent(), container);
        // A control's bounds are relative to its panel while the table's are relative to the
        // editor, so the panel's position is added. This holds for panels that are direct children
        // of the editor.
        const auto inEditor = c.getBounds() + container->getPosition();
        EXPECT_EQ (inEditor, d.bounds.toNearestInt());
        // Compares addresses: the control must be tied to the processor's own parameter object,
        // not to an equal one.
        EXPECT_EQ (&c.getParameter(), processor->getParameterPointer (i));
    }

    // Children join their containers in host-number order.
    for (auto* panel : { &e.getMainPanel(), &e.getSidePanel(), &e.getAdvancedPanel() })
    {
        // Starts again for each panel, as positions only have to rise within one container.
        // Starting at -1 lets position 0 pass, and the strict comparison below also fails on
        // duplicates.
        int last = -1;
        // Children that are not parameter controls are passed over.
        for (auto* child : panel->getChildren())
            if (auto* c = dynamic_cast<XQVControl*> (child))
            {
                EXPECT_GT (c->getDefinition().focusPosition, last) << c->getDefinition().identifier;
                last = c->getDefinition().focusPosition;
            }
    }
}

// After each single write the controls of all parameters but the tempo mode are compared, not just
// the one written. A control that follows the wrong parameter, or moves along with another,
// therefore fails too.
TEST_F (EditorControls, HostAutomationOfEveryParameterMovesItsControlWithinOneFrame)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    const auto& product = tk27::product();

    // In the host's tempo mode the BPM control shows the host's tempo, not its parameter.
    automate (TempoMode, product.toNormalised (TempoMode, 1.0f));
    e.timerCallback();

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 71; ++i)
        {
            SCOPED_TRACE (product.definition ((unsigned) i).identifier);
            if (i == TempoMode)
                continue;
            // Round 0 jumps to the far end, so the value really changes: 0.2 goes to 1, 0.5 goes
            // to 0. Round 1 writes 0.37, which is neither end, so the control has to agree with
            // the rounded value and not with the raw number.
            const float target = round == 0 ? (parameter (i).getValue() < 0.5f ? 1.0f : 0.0f) : 0.37f;
            automate (i, target);
            e.timerCallback();
            for (int j = 0; j < 71; ++j)
            {
                if (j == TempoMode)
                    continue;
                // Exact equality, and fatal: the first mismatch ends the test instead of repeating
                // itself through the remaining writes.
                ASSERT_EQ (control (j).getNormalisedValue(), parameter (j).getRoundedValue())
                        << "after automating " << product.definition ((unsigned) i).identifier << ": "
                        << product.definition ((unsigned) j).identifier;
            }
        }
}

TEST_F (EditorControls, InTheHostsTempoModeTheBPMControlShowsTheHostTempo)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    const auto& product = tk27::product();
    // The test starts from the default mode, plain value 0, in which the host's tempo rules. It is
    // asserted so that a changed default is reported here and not as a puzzling tempo.
    ASSERT_EQ (product.parameterDefault (TempoMode), 0.0f);
    EXPECT_TRUE (control (TempoBPM).isSuppressed());

    e.setHostTempo (96.0);
    e.timerCallback();
    // The control holds a normalised value, so it is turned back into BPM. The round trip can lose
    // the last bits, hence the float comparison.
    EXPECT_FLOAT_EQ (product.fromNormalised (TempoBPM, control (TempoBPM).getNormalisedValue()), 96.0f);

    // Plain value 1 leaves the host's tempo mode. The control is then no longer suppressed and
    // goes back from 96 to its own parameter.
    automate (TempoMode, product.toNormalised (TempoMode, 1.0f));
    e.timerCallback();
    EXPECT_FALSE (control (TempoBPM).isSuppressed());
    EXPECT_EQ (control (TempoBPM).getNormalisedValue(), parameter (TempoBPM).getValue());
}

TEST_F (EditorControls, HostTempoMovesAreRememberedUntilTheNextTick)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    // This tick settles whatever opening the editor left pending, so the flags start out clear.
    e.timerCallback();
    auto t = e.getHostTempo();
    EXPECT_FALSE (t.rose || t.fell || t.changed);
    // Both moves fall between two ticks: up to 140, then down to 100. Both flags must be kept
    // although only the last tempo is current; comparing just the start and the end would lose one
    // of them.
    e.setHostTempo (140.0);
    e.setHostTempo (100.0);
    t = e.getHostTempo();
    EXPECT_TRUE (t.rose && t.fell && t.changed);
    EXPECT_EQ (t.current, 100.0);
    e.timerCallback();
    t = e.getHostTempo();
    EXPECT_FALSE (t.rose || t.fell || t.changed);
    // The tick clears the flags and leaves 100 as the previous tempo.
    EXPECT_EQ (t.previous, 100.0);
}

//==============================================================================
namespace
{
struct Traversal
{
    // Becomes part of the gtest name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    bool paneOpen;
    /** The focused parameter, or -1 for the editor itself. */
    int from;
    bool forward;
    /** What covers or hides controls first: 0 nothing, 1 ATime hidden, 2 ATime disabled,
        3 a form over everything, 4 the preset browser over the main panel, 5 both. */
    int setUp;
    /** The parameter reached, or -1 for none. */
    int expected;
};

// The rows chain into one order: AOnOff, ATime, AQuantization, AQuantize32nd and so on to
// MasterOnOff, then the pane from TapeOnOff to PostprocessOutputGain, then round again. With the
// pane closed, MasterOnOff wraps straight to AOnOff. Shift+Tab from the editor is the exception:
// with the pane closed it finds nothing instead of the last reachable control.
const Traversal traversals[] = {
    { "TabFromTheLastWrapsToTheFirst", true, PostprocessOutputGain, true, 0, AOnOff },
    { "ShiftTabFromTheFirstWrapsToTheLast", true, AOnOff, false, 0, PostprocessOutputGain },
    { "TabGoesByHostNumberNotByIndex", true, AQuantization, true, 0, AQuantize32nd },
    { "TabFromTheLastQuantizeToggleOfA", true, AQuantizeQuarter, true, 0, PingPong },
    { "TabFromMasterIntoTheOpenPane", true, MasterOnOff, true, 0, TapeOnOff },
    { "TabFromMasterSkipsTheClosedPane", false, MasterOnOff, true, 0, AOnOff },
    { "ShiftTabFromTheFirstSkipsTheClosedPane", false, AOnOff, false, 0, MasterOnOff },
    { "TabFromTheEditorStartsAtTheFirst", true, -1, true, 0, AOnOff },
    { "ShiftTabFromTheEditorStartsAtTheLast", true, -1, false, 0, PostprocessOutputGain },
    { "ShiftTabFromTheEditorFindsNoneInTheClosedPane", false, -1, false, 0, -1 },
    { "AHiddenControlIsSkipped", true, AOnOff, true, 1, AQuantization },
    { "ADisabledControlIsSkipped", true, AQuantization, false, 2, AOnOff },
    { "UnderAFormNoControlTakesTheFocus", true, AOnOff, true, 3, -1 },
    { "UnderAFormNothingFromTheEditorEither", true, -1, true, 3, -1 },
    { "UnderTheBrowserTheMainPanelIsSkipped", true, MasterOnOff, true, 4, TapeOnOff },
    { "UnderTheBrowserTheSideColumnIsReached", true, PostprocessOutputGain, true, 4, MasterOnOff },
    { "UnderTheBrowserWithThePaneClosedOnlyTheSideColumn", false, MasterOnOff, true, 4, MasterOnOff },
    { "UnderTheBrowserAndAFormNone", false, MasterOnOff, true, 5, -1 },
};

class EditorTraversal : public EditorControls, public ::testing::WithParamInterface<Traversal>
{
};
}

TEST_P (EditorTraversal, FollowsTheFocusOrder)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    const auto& c = GetParam();
    auto& e = open();
    // The pane is set before anything is covered or hidden, so each row starts from a settled
    // layout.
    e.setAdvancedPaneOpen (c.paneOpen, true);
    switch (c.setUp)
    {
        case 1: control (ATime).setVisible (false); break;
        case 2: control (ATime).setEnabled (false); break;
        // An empty component is enough as the form; only the fact that it covers the controls
        // matters.
        case 3: e.showModal (std::make_shared<XQVMetaComponent>(), 0.925f, {}); break;
        case 4: e.setModalState (XQVAudioProcessorEditor::modalPresetBrowser, true, {}); break;
        case 5:
            // The browser goes up first and the form on top of it, so the side column that the
            // browser leaves free is covered as well.
            e.setModalState (XQVAudioProcessorEditor::modalPresetBrowser, true, {});
            e.showModal (std::make_shared<XQVMetaComponent>(), 0.925f, {});
            break;
        default: break;
    }

    // The traverser is asked directly, so these rows need no keyboard focus from the display. The
    // real key path is covered by the Tab key test further down.
    auto traverser = e.createKeyboardFocusTraverser();
    Component* from = c.from < 0 ? (Component*) &e : (Component*) &control (c.from);
    auto* reached = c.forward ? traverser->getNextComponent (from) : traverser->getPreviousComponent (from);
    if (c.expected < 0)
        EXPECT_EQ (reached, nullptr);
    else
        EXPECT_EQ (reached, &control (c.expected)) << (reached != nullptr ? reached->getName() : String ("none"));
}

// The generator returns the row's own name, so a failing row is reported by what it tests instead
// of by its index.
INSTANTIATE_TEST_SUITE_P (Editor, EditorTraversal, ::testing::ValuesIn (traversals),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorControls, TabKeysWalkTheControlsThroughJucesFocusPath)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();

    // One walk is one attempt, repeated if another test's window took the display's keyboard
    // focus meanwhile (JUCE then clears the focused control).
    struct Seen
    {
        // Filled during the attempt and judged only after it, because an attempt that lost the
        // focus must not fail the test. The initial values are all wrong ones: gainAfterClosing
        // starts true though false is expected, and -2 is neither ATime nor the -1 for no target.
        bool start = false, aTime = false, gain = false, gainAfterClosing = true, editorAfterClosing = false;
        int target = -2, targetAfterClosing = -2;
    } seen;
    // The attempt returns false as soon as the window has lost the focus, and true only when it
    // was kept to the end.
    const auto outcome = corvane::test::retryWhileFocusIsTaken (e, [&] (corvane::test::WindowFocus& focus)
    {
        // Forgets what an interrupted attempt had already noted.
        seen = {};
        e.setAdvancedPaneOpen (true, true);
        control (AOnOff).grabKeyboardFocus();
        seen.start = control (AOnOff).hasKeyboardFocus (false);
        if (! focus.kept())
            return false;

        auto* peer = e.getPeer();
        peer->handleKeyPress (KeyPress (KeyPress::tabKey));
        seen.aTime = control (ATime).hasKeyboardFocus (false);
        // The learn target may follow the focus a little later, so messages are run until it does.
        // If it never does, the wait ends after 20 seconds and the value read below fails the
        // expectation.
        pumpMessagesUntil ([this] { return processor->midiLearnTarget.load() == ATime; }, 20000ms);
        if (! focus.kept())
            return false;
        seen.target = processor->midiLearnTarget.load();
        // Two steps back from ATime: the first reaches AOnOff, the second wraps to
        // PostprocessOutputGain, which is in the order only because the pane is open.
        peer->handleKeyPress (KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0));
        peer->handleKeyPress (KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0));
        seen.gain = control (PostprocessOutputGain).hasKeyboardFocus (false);

        // Closing the pane takes the focus from its control to the editor.
        e.setAdvancedPaneOpen (false, true);
        seen.gainAfterClosing = control (PostprocessOutputGain).hasKeyboardFocus (false);
        seen.editorAfterClosing = e.hasKeyboardFocus (false);
        pumpMessagesUntil ([this] { return processor->midiLearnTarget.load() == -1; }, 20000ms);
        if (! focus.kept())
            return false;
        seen.targetAfterClosing = processor->midiLearnTarget.load();
        return true;
    });
    // Two different outcomes: a display that never gives the focus skips the test, while losing it
    // in every attempt is a failure.
    if (outcome == corvane::test::FocusOutcome::refused)
        GTEST_SKIP() << "the display gives this window no keyboard focus";
    ASSERT_EQ (outcome, corvane::test::FocusOutcome::kept) << "the window lost the display's keyboard focus during every attempt";
    EXPECT_TRUE (seen.start);
    EXPECT_TRUE (seen.aTime);
    EXPECT_EQ (seen.target, ATime) << "the focused control is the MIDI-learn target";
    EXPECT_TRUE (seen.gain);
    EXPECT_FALSE (seen.gainAfterClosing);
    EXPECT_TRUE (seen.editorAfterClosing);
    EXPECT_EQ (seen.targetAfterClosing, -1);
}

TEST_F (EditorControls, TheHostsParameterLookupIgnoresComponentsWhileAltIsHeld)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    // A control answers with its parameter's index; a component that is no parameter control, such
    // as the panel, answers -1.
    EXPECT_EQ (e.getControlParameterIndex (control (Feedback)), Feedback);
    EXPECT_EQ (e.getControlParameterIndex (e.getMainPanel()), -1);
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::altModifier | ModifierKeys::leftButtonModifier);
    EXPECT_EQ (e.getControlParameterIndex (control (Feedback)), -1);
    // Alt together with Shift does not suppress the answer, unlike Alt with the left button above.
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::altModifier | ModifierKeys::shiftModifier);
    EXPECT_EQ (e.getControlParameterIndex (control (Feedback)), Feedback);
    // The modifiers are static, so Alt would still count as held in the tests that follow.
    ModifierKeys::currentModifiers = {};
}

//==============================================================================
namespace
{
struct LinkCopy
{
    const char* name;
    int clicked;
    int modifiers;
    // The parameters that must take the value, without the clicked one, which changes by the click
    // itself.
    std::vector<int> copiedTo;
};

// Ctrl goes across to the other line, Shift along the row of the same line, and both together
// cover the two rows: from AQuantize16th that is three more in A and four in B, seven targets.
// Plain, triplet and dotted divisions are separate rows, so a triplet click leaves the plain
// toggles alone.
const LinkCopy linkCopies[] = {
    { "CtrlCopiesToTheSameDivisionOfTheOtherLine", AQuantize16th, ModifierKeys::ctrlModifier, { BQuantize16th } },
    { "CtrlShiftCopiesToTheWholeRowOfBothLines", AQuantize16th, ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier,
      { AQuantize32nd, AQuantize8th, AQuantizeQuarter, BQuantize32nd, BQuantize16th, BQuantize8th, BQuantizeQuarter } },
    { "ShiftCopiesToTheWholeRowOfItsLine", AQuantize16th, ModifierKeys::shiftModifier, { AQuantize32nd, AQuantize8th, AQuantizeQuarter } },
    { "ShiftOnATripletOfB", BQuantizeTrip8th, ModifierKeys::shiftModifier, { BQuantizeTrip16th, BQuantizeTripQuarter } },
    { "CtrlOnADottedOfB", BQuantizeDot8th, ModifierKeys::ctrlModifier, { AQuantizeDot8th } },
};

class EditorLinkCopy : public EditorControls, public ::testing::WithParamInterface<LinkCopy>
{
};
}

TEST_P (EditorLinkCopy, CopiesTheClickedValueInsideAGesturePerTarget)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    const auto& c = GetParam();
    auto& e = open();
    // Settles the freshly opened editor before the listener is attached, so only the click is
    // counted.
    e.timerCallback();
    HostListener host;
    processor->addListener (&host);

    click (control (c.clicked), ModifierKeys (c.modifiers));
    // The tick lets the targets' controls take over the values just copied to their parameters.
    e.timerCallback();
    // The listener is a local object, so it has to be detached before the test returns.
    processor->removeListener (&host);

    const auto value = parameter (c.clicked).getValue();
    // Walks the index range from the first quantize toggle of A to the last of B, so the toggles
    // that must stay untouched are checked along with the targets.
    for (int i = AQuantize32nd; i <= BQuantizeQuarter; ++i)
    {
        SCOPED_TRACE (tk27::product().definition ((unsigned) i).identifier);
        const bool target = std::find (c.copiedTo.begin(), c.copiedTo.end(), i) != c.copiedTo.end();
        if (i == c.clicked)
            continue;
        if (target)
        {
            EXPECT_EQ (parameter (i).getValue(), value);
            EXPECT_EQ (control (i).getNormalisedValue(), value);
            const auto& n = host.counts[i];
            // One gesture per target, opened and closed once. A shared or repeated gesture would
            // show here as a different count.
            EXPECT_EQ (n.begins, 1);
            EXPECT_EQ (n.ends, 1);
            EXPECT_GE (n.insideGesture, 1);
            EXPECT_EQ (n.outsideGesture, 0) << "a copied value is written inside its gesture";
        }
        else
        {
            EXPECT_EQ (parameter (i).getValue(), tk27::product().toNormalised ((unsigned) i, tk27::product().parameterDefault ((unsigned) i)));
            // Uses count() and not [], which would create the very entry whose absence is checked.
            EXPECT_EQ (host.counts.count (i), 0u);
        }
    }
    // Equal values on the targets prove something only if the clicked toggle left its default;
    // otherwise they would match without any copy.
    EXPECT_NE (value, tk27::product().toNormalised ((unsigned) c.clicked, tk27::product().parameterDefault ((unsigned) c.clicked)))
        << "the click itself switched the toggle";
}

INSTANTIATE_TEST_SUITE_P (Editor, EditorLinkCopy, ::testing::ValuesIn (linkCopies),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorControls, AMomentaryParameterIsNeverCopied)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    HostListener host;
    processor->addListener (&host);
    const auto before = parameter (KillFeedback).getValue();
    // The event goes straight to the editor with KillAll as its origin, so the editor's own
    // handling is tested without operating the button. Ctrl is the key that would copy to the
    // other line in the tests above.
    e.mouseDown (MouseEvent (Desktop::getInstance().getMainMouseSource(), {}, ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::leftButtonModifier),
                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &control (KillAll), &control (KillAll), Time::getCurrentTime(), {},
                             Time::getCurrentTime(), 1, false));
    processor->removeListener (&host);
    EXPECT_EQ (parameter (KillFeedback).getValue(), before);
    // An empty map also rules out a gesture that was opened and closed without writing a value.
    EXPECT_TRUE (host.counts.empty());
}

//==============================================================================
TEST_F (EditorControls, LocksSkipTheMasterSwitchAndMomentaryParametersAndAreStored)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    const auto& product = tk27::product();
    // Asks for a lock on everything, so whatever is unlocked afterwards was refused by the editor.
    e.applyParameterLocks (std::vector<bool> (71, true));

    const auto stored = processor->pluginState.getParameterLockStates();
    ASSERT_EQ (stored.size(), 71u);
    for (unsigned i = 0; i < 71; ++i)
    {
        SCOPED_TRACE (product.definition (i).identifier);
        // Index 0 and parameters whose definition has momentary set to 1 must stay unlocked. The
        // same answer is expected from the control and from the stored state, which have to agree.
        const bool lockable = i != 0 && product.definition (i).momentary != 1;
        EXPECT_EQ (control ((int) i).isLocked(), lockable);
        EXPECT_EQ ((bool) stored[i], lockable);
    }

    e.toggleParameterLock (MasterOnOff);
    e.toggleParameterLock (KillAll);
    EXPECT_FALSE (control (MasterOnOff).isLocked());
    EXPECT_FALSE (control (KillAll).isLocked());
    // The call returns the new state. Feedback was locked above, so toggling it gives false, and
    // the stored state must follow at once.
    EXPECT_FALSE (e.toggleParameterLock (Feedback));
    EXPECT_FALSE (control (Feedback).isLocked());
    EXPECT_FALSE (processor->pluginState.getParameterLockStates()[Feedback]);
    // 71 is one past the last index; the call must throw and not touch a neighbouring entry.
    EXPECT_THROW (e.toggleParameterLock (71), std::out_of_range);

    // A reopened editor shows the stored locks.
    close();
    // The locks now come from the processor's state alone. The reference e belongs to the
    // destroyed editor and must not be used from here on; control() goes to the new one.
    open();
    EXPECT_TRUE (control (ATime).isLocked());
    EXPECT_FALSE (control (Feedback).isLocked());
}

TEST_F (EditorControls, ALockedParameterKeepsItsValueAcrossAPresetChange)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    if (! corvane::test::stagedMakerRoot().getChildFile ("TK3X/XQPresets.json").existsAsFile())
        GTEST_SKIP() << "this build stages no factory presets (a build without the plug-ins)";
    {
        // The factory presets the build stages.
        const corvane::test::StagedMakerRoot staged;
        // The processor must be constructed while the staged root is alive, which lasts only to
        // the end of this block. The one from SetUp() was built without it.
        makeProcessor();
    }
    auto& e = open();
    auto& presets = *processor->presetController;
    const auto& product = tk27::product();

    // A factory preset that sets Feedback and Mix, both to values other than those set here.
    const auto ours = product.toNormalised (Feedback, 33.0f), oursMix = product.toNormalised (Mix, 33.0f);
    std::optional<unsigned> chosen;
    for (unsigned p = 0; p < presets.presets.size() && ! chosen; ++p)
    {
        // The size is checked before indexing and validity before reading, as a preset may leave a
        // parameter unset. Both values must differ from ours: if Feedback matched, a missing lock
        // would go unnoticed, and if Mix matched, nothing would show that the preset was applied.
        const auto& v = presets.presets[p].values;
        if (v.size() == 71 && v[Feedback].isValid() && v[Mix].isValid() && *v[Feedback] != ours && *v[Mix] != oursMix)
            chosen = p;
    }
    ASSERT_TRUE (chosen.has_value());

    // Both parameters get plain value 33, so the lock is the only difference between them when the
    // preset arrives.
    parameter (Feedback).setValueNotifyingHost (ours);
    parameter (Mix).setValueNotifyingHost (oursMix);
    e.timerCallback();
    // Toggling locks here because a fresh processor starts with Feedback unlocked; the assertion
    // below confirms it.
    e.toggleParameterLock (Feedback);
    ASSERT_TRUE (control (Feedback).isLocked());

    presets.selectPreset (*chosen, true, true);
    e.timerCallback();
    EXPECT_FLOAT_EQ (parameter (Feedback).getPlainValue(), 33.0f) << "locked";
    EXPECT_EQ (control (Feedback).getNormalisedValue(), parameter (Feedback).getValue());
    // The control group: without a lock, Mix has to take the preset's value.
    EXPECT_FLOAT_EQ (parameter (Mix).getValue(), *presets.presets[*chosen].values[Mix]) << "not locked";
    EXPECT_EQ (control (Mix).getNormalisedValue(), parameter (Mix).getValue());
}

//==============================================================================
TEST_F (EditorControls, ModalStatesStackAndReturn)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    auto& presetsButton = e.getMainToolbar().getButton (XQTaskButtonId::presets);

    // "Presets" twice: the browser over the main panel, then back with an empty stack.
    click (presetsButton, {});
    EXPECT_EQ (e.getModalState(), XQVAudioProcessorEditor::modalPresetBrowser);
    EXPECT_TRUE (e.getPresetView().isVisible());
    EXPECT_EQ (e.getModalStackSize(), 1u);
    EXPECT_EQ (presetsButton.getState(), 1u);
    // The browser lies over the main panel only, so exactly the controls of group 0 count as
    // covered while the side and advanced ones stay reachable.
    for (auto& c : e.getControls())
        EXPECT_EQ (c->isCovered(), c->getDefinition().groupCode == 0) << c->getDefinition().identifier;

    // The same state with equal settings changes nothing, not even the stack.
    e.setModalState (XQVAudioProcessorEditor::modalPresetBrowser, true, {});
    // Were the repeated call pushed, the next click on the button would uncover a second browser
    // instead of the main state.
    EXPECT_EQ (e.getModalStackSize(), 1u);

    click (presetsButton, {});
    EXPECT_EQ (e.getModalState(), XQVAudioProcessorEditor::modalMain);
    EXPECT_FALSE (e.getPresetView().isVisible());
    EXPECT_EQ (e.getModalStackSize(), 0u);
    EXPECT_EQ (presetsButton.getState(), 0u);
    for (auto& c : e.getControls())
        EXPECT_FALSE (c->isCovered());

    // A form over the whole editor, at the width the pane gives, covering every control.
    e.setAdvancedPaneOpen (true, true);
    e.showModal (std::make_shared<XQVMetaComponent>(), 0.925f, {});
    EXPECT_TRUE (e.getModalViewer().isVisible());
    // 902 is the editor's width with the pane open and 562 with it closed. The form takes its
    // width when it is shown, which is why the checks below see 902 until the next showModal().
    EXPECT_EQ (e.getModalViewer().getBounds(), Rectangle<int> (0, 0, 902, 360));
    for (auto& c : e.getControls())
        EXPECT_TRUE (c->isCovered());
    // Closing the pane under the form leaves the viewer as it was until the next form.
    e.setAdvancedPaneOpen (false, false);
    EXPECT_EQ (e.getModalViewer().getBounds().getWidth(), 902);
    e.showModal (std::make_shared<XQVMetaComponent>(), 0.925f, {});
    EXPECT_EQ (e.getModalViewer().getBounds(), Rectangle<int> (0, 0, 562, 360));
    e.hideModal();
    EXPECT_FALSE (e.getModalViewer().isVisible());
    for (auto& c : e.getControls())
        EXPECT_FALSE (c->isCovered());
}

TEST_F (EditorControls, TheAdvancedPaneOpensToTheWideEditorAndFlashesItsButtonWhileClosed)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    auto& button = e.getTaskButtons().getButton (XQTaskButtonId::advancedControls);
    ASSERT_FALSE (e.isAdvancedPaneOpen());
    EXPECT_EQ (e.getWidth(), 562);

    click (button, {});
    EXPECT_TRUE (e.isAdvancedPaneOpen());
    EXPECT_EQ (button.getState(), 1u);
    EXPECT_EQ (e.getWidth(), 902);
    EXPECT_EQ (e.getHeight(), 360);
    EXPECT_TRUE (e.getAdvancedPanel().isVisible());
    EXPECT_TRUE (processor->pluginState.isAdvancedPaneOpen());

    // The painter belongs to the button, so this reference stays good while the editor is open.
    auto& flash = button.getPainter()->flashAnimation();
    // Reads the flag and clears it in one step, so each call reports only a flash raised since the
    // call before.
    const auto flashing = [&] { return flash.active.exchange (false); };
    // One tick and one discarded read drop anything raised by opening the pane, so the next answer
    // belongs to the SpringDecay change alone.
    e.timerCallback();
    flashing();
    automate (SpringDecay, 0.9f);
    e.timerCallback();
    EXPECT_FALSE (flashing()) << "no flash while the pane is open";

    click (button, {});
    EXPECT_FALSE (e.isAdvancedPaneOpen());
    EXPECT_EQ (button.getState(), 0u);
    EXPECT_EQ (e.getWidth(), 562);
    EXPECT_FALSE (e.getAdvancedPanel().isVisible());
    EXPECT_FALSE (processor->pluginState.isAdvancedPaneOpen());

    automate (Feedback, 0.9f);
    e.timerCallback();
    EXPECT_FALSE (flashing()) << "a main-panel change does not flash";
    // SpringDecay was last set to 0.9, so 0.2 is a real change; writing 0.9 again would give
    // nothing to flash for.
    automate (SpringDecay, 0.2f);
    e.timerCallback();
    EXPECT_TRUE (flashing()) << "a change inside the closed pane flashes its button";

    // The same state without syncing the button changes nothing; with it, it is applied again.
    e.setAdvancedPaneOpen (false, false);
    EXPECT_EQ (e.getWidth(), 562);
    // Puts the button out of step with the pane on purpose. The pane is already closed, so only
    // the second argument of the next call can bring the button back to 0.
    button.setState (1, false);
    e.setAdvancedPaneOpen (false, true);
    EXPECT_EQ (button.getState(), 0u);
}

//==============================================================================
TEST_F (EditorControls, ThemeAndLanguageSwitchLiveOnTheWholeEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    // Two of the looks are Japanese, so the test stops here if the built translations cannot be
    // installed.
    ASSERT_TRUE (corvane::test::installBuiltTranslations (tk27::translationFilePath));
    auto& e = open();
    e.setAdvancedPaneOpen (true, true);
    // Waits for a first drawn frame, so the switches below act on an editor that is already on
    // screen.
    pumpMessagesUntil ([&] { return e.getFramesDrawn() > 0; }, 30000ms);

    struct Look
    {
        const char* name;
        int darkMode;
        int language;
    };
    // Each step changes one setting: the theme, then the language, then the theme again. The four
    // looks cover both themes in both languages, and a switch that fails can be told apart by the
    // step where it happens.
    const Look looks[] = { { "en-light", 0, XQVLanguage::English }, { "en-dark", 1, XQVLanguage::English },
                           { "ja-dark", 1, XQVLanguage::Japanese }, { "ja-light", 0, XQVLanguage::Japanese } };
    std::vector<Image> frames;
    for (const auto& look : looks)
    {
        e.applyColourScheme (look.darkMode);
        e.applyLanguagePreference (look.language);
        EXPECT_EQ (e.currentLanguage(), look.language);
        EXPECT_EQ (e.isDark(), look.darkMode == 1);
        // Checks the language each painter has been given, so a control left behind is found even
        // where its picture has no words.
        for (auto& c : e.getControls())
            ASSERT_EQ (c->getPainter()->data.staging.language, look.language);
        e.timerCallback();
        pumpMessagesFor (60ms);
        auto frame = e.captureFrame();
        ASSERT_TRUE (frame.isValid());
        EXPECT_EQ (frame.getWidth(), 902);
        ASSERT_TRUE (corvane::test::writeScreenshot (frame, "editor", String ("tk27-controls-") + look.name));

        // The window shows the panel of that theme and language under the controls.
        const auto reference = corvane::test::referencePanel (902, 360, 1.0f, look.darkMode, look.language);
        // The reference is the panel alone while the frame has the controls on it, so they cannot
        // be equal. The limit of 12 on the mean difference leaves room for the controls.
        const auto d = corvane::test::comparePictures (frame, reference);
        EXPECT_LT (d.mean, 12.0) << look.name;
        frames.push_back (frame);
    }
    // Compares the four frames in six pairs. A theme or language switch that had no visible effect
    // would leave two of them nearly the same.
    for (size_t a = 0; a < frames.size(); ++a)
        for (size_t b = a + 1; b < frames.size(); ++b)
            EXPECT_GT (corvane::test::comparePictures (frames[a], frames[b]).mean, 0.5) << looks[a].name << " and " << looks[b].name;

    // The closed pane at 2x, in the last look.
    e.setAdvancedPaneOpen (false, true);
    e.setScaleFactor (2.0f);
    e.timerCallback();
    pumpMessagesFor (60ms);
    const auto closed = e.captureFrame();
    ASSERT_TRUE (closed.isValid());
    // The closed editor is 562 wide, which at a scale of 2 gives 1124 pixels.
    EXPECT_EQ (closed.getWidth(), 1124);
    ASSERT_TRUE (corvane::test::writeScreenshot (closed, "editor", "tk27-controls-ja-light-main-2x"));
}

//==============================================================================
namespace
{
/** What a control's painter was last given to print on its first line; nothing when it
    would print it fully transparent. */
String drawnText (const XQVControl& c)
{
    const auto& text = c.getPainter()->data.staging.text;
    if (text == nullptr || text->lines[0].runs.empty())
        return {};
    // Only the first run of the line is looked at; anything set in a later run is not part of the
    // result.
    const auto& run = text->lines[0].runs.front();
    // The top eight bits hold the alpha, so a colour such as 0x00ffffff is invisible whatever its
    // other bits say.
    if ((run.style.colour >> 24) == 0)
        return {};
    return String::fromUTF8 (run.text.c_str());
}
}

/** Whole-state changes that switch the tempo mode (a preset, its undo, the A/B slot, a
    host's state load): afterwards every control the mode shows is showing and prints
    its parameter's value, the MS field among them. */
TEST_F (EditorControls, EveryControlShowsItsValueAfterAWholeStateChangeOfTheTempoMode)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    if (! corvane::test::stagedMakerRoot().getChildFile ("TK3X/XQPresets.json").existsAsFile())
        GTEST_SKIP() << "this build stages no factory presets (a build without the plug-ins)";
    {
        const corvane::test::StagedMakerRoot staged;
        makeProcessor();
    }
    auto& e = open();
    auto& presets = *processor->presetController;
    const auto& product = tk27::product();
    // Plain value 2 is the mode in which the MS field takes the place of the BPM field.
    const auto msMode = product.toNormalised (TempoMode, 2.0f);

    // Looks for the first preset in the MS mode whose MS value differs from the present one, so a
    // field still printing its old text cannot pass.
    std::optional<unsigned> msPreset;
    for (unsigned p = 0; p < presets.presets.size() && ! msPreset; ++p)
    {
        const auto& v = presets.presets[p].values;
        if (v.size() == 71 && v[TempoMode].isValid() && *v[TempoMode] == msMode && v[TempoMS].isValid()
            && *v[TempoMS] != parameter (TempoMS).getValue())
            msPreset = p;
    }
    ASSERT_TRUE (msPreset.has_value()) << "a factory preset in the MS tempo mode";
    pumpMessagesUntil ([&] { return e.getFramesDrawn() > 0; }, 30000ms);

    // Run after every kind of state change; the label passed in appears in the failure message.
    const auto check = [&] (const char* after)
    {
        SCOPED_TRACE (after);
        // The poll and the frames that follow it, as the editor's timer runs them.
        for (int frame = 0; frame < 3; ++frame)
            e.timerCallback();
        const int mode = (int) product.fromNormalisedRounded (TempoMode, parameter (TempoMode).getValue());
        // Exactly one of the two tempo fields may show: MS in mode 2, BPM in the other modes.
        EXPECT_EQ (control (TempoMS).isShowing(), mode == 2);
        EXPECT_EQ (control (TempoBPM).isShowing(), mode != 2);
        for (unsigned i = 0; i < product.numParameters(); ++i)
        {
            auto& c = control ((int) i);
            const auto& staged = c.getPainter()->data.staging;
            // Only number controls, kind 6, that are showing with a visible value text are
            // compared; others may have no text to compare.
            if (! c.isShowing() || ! staged.valueTextVisible || c.getDefinition().controlKind != 6)
                continue;
            SCOPED_TRACE (c.getDefinition().identifier);
            const auto plain = product.fromNormalised (i, c.getParameter().getValue());
            // The expected text is formed from the parameter and not from the control, so a
            // control that missed the change is found out. The first part of the formatted result
            // is compared with the first run printed.
            const auto expected = formatParameterValue (product, i, plain, true, XQVLanguage::languageCode (XQVLanguage::English), 0).first;
            EXPECT_EQ (drawnText (c), expected);
        }
    };

    // Chosen in the preset browser, which covers the main panel while it is open.
    e.setModalState (XQVAudioProcessorEditor::modalPresetBrowser, true, {});
    e.timerCallback();
    presets.selectPreset (*msPreset, true, true);
    e.timerCallback();
    // The browser is closed before the check, so the fields are examined as the user sees them
    // after choosing.
    e.closeModal();
    check ("a preset in the MS mode");
    ASSERT_EQ (parameter (TempoMode).getValue(), msMode);
    EXPECT_TRUE (drawnText (control (TempoMS)).isNotEmpty());

    processor->undoManager.undo();
    check ("its undo");
    // Without a different mode after the undo, the redo below would have nothing to switch.
    ASSERT_NE (parameter (TempoMode).getValue(), msMode);

    processor->undoManager.redo();
    check ("its redo");

    // Slot B takes the MS state, slot A the host's tempo mode; switching shows each.
    e.handleTaskButton (XQTaskButtonId::abCopy, 0);
    // Comes after the copy, so only the active slot leaves the MS mode and the two slots differ
    // when they are switched.
    parameter (TempoMode).setValueNotifyingHost (0.0f);
    e.timerCallback();
    e.handleTaskButton (XQTaskButtonId::abToggleA, 0);
    check ("switching to the other A/B slot");
    // The same button toggles, so a second press returns to the slot left before.
    e.handleTaskButton (XQTaskButtonId::abToggleA, 0);
    check ("and back");

    // A host's state load of the MS state, over the host's tempo mode.
    presets.selectPreset (*msPreset, true, true);
    e.timerCallback();
    MemoryBlock state;
    processor->getStateInformation (state);
    // The state was saved in the MS mode; moving the mode away first makes the load switch it back
    // instead of restoring what is already there.
    parameter (TempoMode).setValueNotifyingHost (0.0f);
    e.timerCallback();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    check ("a host's state load");
    ASSERT_EQ (parameter (TempoMode).getValue(), msMode);

    pumpMessagesFor (60ms);
    // Four pictures, light and dark at 1x and 2x, meant for looking at. Only capturing and writing
    // them is checked here.
    for (int dark : { 0, 1 })
        for (float scale : { 1.0f, 2.0f })
        {
            e.applyColourScheme (dark);
            e.setScaleFactor (scale);
            e.timerCallback();
            pumpMessagesFor (60ms);
            const auto frame = e.captureFrame();
            ASSERT_TRUE (frame.isValid());
            ASSERT_TRUE (corvane::test::writeScreenshot (frame, "editor", String ("tk27-ms-field-after-state-load-") + (dark == 1 ? "dark-" : "light-")
                                                                                  + (scale > 1.0f ? "2x" : "1x")));
        }
}

//==============================================================================
/** A slider's pill prints every value in one format: no unit beside some and not others. */
TEST_F (EditorControls, TheOutputPillPrintsEveryValueInOneFormat)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    const auto& product = tk27::product();
    struct Case
    {
        float plain;
        const char* shown;
    };
    // Covers zero, a negative value, a positive fraction and -36: whole numbers keep one decimal
    // and positive ones carry no sign.
    const Case cases[] = { { 0.0f, "0.0" }, { -12.0f, "-12.0" }, { 6.5f, "6.5" }, { -36.0f, "-36.0" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        automate (OutputGain, product.toNormalised (OutputGain, c.plain));
        e.timerCallback();
        e.timerCallback();
        const auto& text = control (OutputGain).getPainter()->data.staging.text;
        ASSERT_NE (text, nullptr);
        // A unit set beside the figures as a run of its own would make two runs.
        ASSERT_EQ (text->lines[0].runs.size(), 1u) << "the figures alone";
        EXPECT_EQ (text->lines[0].runs.front().text, c.shown);
    }
}

/** The Quant label sits clear of the thumb at full quantization, in every language. */
TEST_F (EditorControls, TheQuantLabelStaysClearOfItsThumbInEveryLanguage)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    ASSERT_TRUE (corvane::test::installBuiltTranslations (tk27::translationFilePath));
    auto& e = open();
    const auto& product = tk27::product();
    // The drawing source is set before XQDrawingData::get(), from which the label shapes are read.
    XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(), tk27::translationFilePath });
    const auto drawing = XQDrawingData::get();
    for (auto index : { AQuantization, BQuantization })
    {
        // Normalised 1 is full quantization, the position in which the label and thumb are
        // compared.
        automate (index, 1.0f);
        e.timerCallback();
        // Casting to a reference throws if the control is no slider, which fails the test instead
        // of reading a null pointer.
        auto& slider = dynamic_cast<XQVSlider&> (control (index));
        // Subtracting the slider's position turns the centre into the slider's own coordinates, in
        // which the label is compared with it.
        const auto centre = slider.thumbCentre() - slider.getPosition().toFloat();
        const auto size = slider.getThumbRect();
        // Only the size is taken from the thumb's rectangle; its place comes from the centre
        // worked out above.
        const auto thumb = Rectangle<float> (size.getWidth(), size.getHeight()).withCentre (centre);
        ASSERT_FALSE (thumb.isEmpty());
        for (int language : product.productLanguages)
        {
            SCOPED_TRACE (XQVLanguage::languageCode ((XQVLanguage::Language) language));
            // The ink of the label's glyphs, not the box set around them.
            Rectangle<float> label;
            for (const auto& element : drawing->paramLabels ((int) index, language, 0).elements)
            {
                // The tight bounds follow the curve itself; a path's plain bounds include control
                // points that can lie outside the ink.
                const auto ink = element.graphics.path.computeTightBounds();
                const Rectangle<float> r (ink.left(), ink.top(), ink.width(), ink.height());
                // The first element replaces the empty rectangle. A union with it would stretch
                // the label to the origin and give a wrong box.
                label = label.isEmpty() ? r : label.getUnion (r);
            }
            ASSERT_FALSE (label.isEmpty());
            // y grows downwards, so the label's lowest ink must not reach below the thumb's top
            // edge; touching is allowed.
            EXPECT_LE (label.getBottom(), thumb.getY()) << "label " << label.toString() << ", thumb " << thumb.toString();
        }
    }
}

/** Pong's choice menu shows its pictured labels at the menus' text size, in menu-high rows. */
TEST_F (EditorControls, ThePongMenuItemsReadAtTheMenusTextSize)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    auto& e = open();
    auto& pong = dynamic_cast<XQVIndexedControl&> (control (PingPong));
    e.timerCallback();
    const auto menu = pong.buildChoiceMenu();
    int items = 0;
    // Room for three rows, each 26 pixels high, one per expected item.
    Image picture (Image::ARGB, 120, 3 * 26, true);
    for (PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto* art = dynamic_cast<XQVDrawableCustomComponent*> (it.getItem().customComponent.get());
        ASSERT_NE (art, nullptr) << "pictured items";
        int w = 0, h = 0;
        art->getIdealSize (w, h);
        EXPECT_GE (h, 22) << "the menus' item height";
        EXPECT_GE (art->drawing.bounds().getHeight() * art->drawingScale(), 17.0f) << "a 14 px label's box";
        // Wide items are cut to the picture's 120 pixels, while the height stays the one the item
        // asked for.
        art->setBounds (0, 0, std::min (w, 120), h);
        art->setLookAndFeel (&LookAndFeel::getDefaultLookAndFeel());
        {
            Graphics g (picture);
            // Moves each item to its own row: the first at 0, the next at 26, the last at 52.
            g.setOrigin ({ 0, items * 26 });
            art->paintEntireComponent (g, false);
        }
        art->setLookAndFeel (nullptr);
        ++items;
    }
    EXPECT_EQ (items, 3);
    EXPECT_TRUE (corvane::test::writeScreenshot (picture, "editor", "tk27-pong-menu-items"));
}

//==============================================================================
// An editor at rest: no change, no work for the controls; a change from the host's side
// is still shown by the next tick of the frame timer, on both drawing paths.
class EditorAtRest : public EditorControls, public ::testing::WithParamInterface<bool>
{
protected:
    /** Opens the editor on the path of the test; false when this display has no GPU path. */
    bool openOnPath()
    {
        // True asks for software drawing, false for the GPU. This overrides what SetUp() forced,
        // and has to be set before the editor opens.
        const bool software = GetParam();
        XQVAudioProcessorEditor::setSoftwareRenderingForced (software);
        auto& e = open();
        const auto wanted = software ? XQVAudioProcessorEditor::renderSoftware : XQVAudioProcessorEditor::renderGPU;
        // The path is settled only after opening, so messages run until the mode is decided and a
        // first frame is drawn, for 30 seconds at most.
        pumpMessagesUntil ([&] { return e.getRenderMode() != XQVAudioProcessorEditor::renderUndecided && e.getFramesDrawn() > 0; }, 30000ms);
        // The editor may settle on another path than the one asked for; the caller then skips
        // instead of testing the wrong one.
        return e.getRenderMode() == wanted;
    }

    /** Runs the message loop until the frame timer itself has ticked n more times. */
    bool waitForTicks (int n)
    {
        // The goal is fixed once at the start, so a slow machine that handles several ticks
        // between two checks still ends the wait. False means the 30 seconds ran out.
        const auto until = editor->getTicks() + n;
        return pumpMessagesUntil ([&] { return editor->getTicks() >= until; }, 30000ms);
    }

    /** Waits until a whole second of ticks went by without a frame and without the widgets
        being updated on more than a quarter of them: the editor has come to rest (on a loaded
        machine the opening's last frame can come after its widgets rest). */
    bool waitForRest()
    {
        // The start of the current window. The lambda changes these through its reference
        // captures, moving the window on each time one fails.
        int64_t ticks = editor->getTicks(), walks = editor->getTreeWalks(), frames = editor->getFramesDrawn();
        return pumpMessagesUntil ([&]
        {
            const auto t = editor->getTicks(), w = editor->getTreeWalks(), f = editor->getFramesDrawn();
            if (t - ticks < 60)
                return false;
            // Cross-multiplied to avoid a division: over 60 ticks up to 16 updates pass, as 64 <=
            // 60 + 4, while 17 give 68 and fail. A single drawn frame also fails the window.
            const bool resting = (w - walks) * 4 <= (t - ticks) + 4 && f == frames;
            // The next window starts from here, so activity during opening does not weigh on later
            // ones.
            ticks = t;
            walks = w;
            frames = f;
            return resting;
        }, 30000ms);
    }
};

TEST_P (EditorAtRest, UpdatesNoControlWhileNothingChanges)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    if (! openOnPath())
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";
    ASSERT_TRUE (waitForRest()) << "the editor never came to rest";

    // Nothing changes: over 120 ticks the controls are left alone on most of them and no
    // frame is drawn.
    const auto walks = editor->getTreeWalks(), frames = editor->getFramesDrawn(), ticks = editor->getTicks();
    ASSERT_TRUE (waitForTicks (120));
    const auto ticked = editor->getTicks() - ticks, walked = editor->getTreeWalks() - walks;
    // Over exactly 120 ticks up to 31 updates pass, since 31 * 4 = 124; the extra 4 allows for one
    // update at the edge of the span.
    EXPECT_LE (walked * 4, ticked + 4) << walked << " of " << ticked << " ticks updated the controls";
    EXPECT_EQ (editor->getFramesDrawn(), frames);
}

TEST_P (EditorAtRest, AHostChangeIsShownByTheNextTick)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    if (! openOnPath())
        GTEST_SKIP() << "this display gives no usable OpenGL 3.2 context";

    // One control of each kind, each moved by the host's automation while the editor rests.
    std::map<std::string, int> firstOfKind;
    // emplace() keeps the first control found of each kind. The tempo pair is left out because the
    // BPM control shows the host's tempo in the default mode, and hidden controls because they
    // would cause no frame.
    for (int i = 0; i < 71; ++i)
        if (i != TempoBPM && i != TempoMode && control (i).isShowing())
            firstOfKind.emplace (kindName (control (i)), i);
    ASSERT_GE (firstOfKind.size(), 2u);

    for (const auto& [kind, index] : firstOfKind)
    {
        SCOPED_TRACE (kind + " " + tk27::product().definition ((unsigned) index).identifier);
        // Waiting anew for each control keeps frames caused by the one before out of the count
        // below.
        ASSERT_TRUE (waitForRest()) << "the editor never came to rest";
        auto& c = control (index);
        // Kept to be compared by pointer later, so a layout made anew is recognised as a different
        // object.
        const auto textBefore = c.getPainter()->data.staging.text;
        const auto framesBefore = editor->getFramesDrawn();
        // Moves the value by at least 0.3 to the other half of the range: 0.5 goes to 0.2, 0.3
        // goes to 0.8.
        const float target = parameter (index).getValue() < 0.5f ? 0.8f : 0.2f;
        automate (index, target);

        // Waits for the real timer and makes no timerCallback() of its own, so an editor that
        // stopped checking its parameters at rest would fail here.
        ASSERT_TRUE (waitForTicks (1));
        EXPECT_EQ (c.getNormalisedValue(), parameter (index).getRoundedValue());
        // The painter's staged value is checked too, as a control could hold the new value without
        // passing it on to be drawn.
        EXPECT_EQ (c.getPainter()->data.staging.value, parameter (index).getRoundedValue());
        if (kind == "slider")
        {
            EXPECT_NE (c.getPainter()->data.staging.text, textBefore) << "the value text was not laid out again";
        }
        // The frame that shows it follows (a loaded machine may draw it late).
        EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->getFramesDrawn() > framesBefore; }, 30000ms));
    }
}

// Runs each of the rest tests on both paths, false as GPU and true as Software, matching what
// openOnPath() does with the flag.
INSTANTIATE_TEST_SUITE_P (Editor, EditorAtRest, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "Software" : "GPU"); });
