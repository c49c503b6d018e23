// The indexed control on TK27's choices and buttons and on the small product: clicks by
// kind, momentary buttons and Shift latching, keys, the wheel, the choice menu's items
// walked through JUCE's menu, its result, and the reset of a quickly dismissed menu.

#include "ControlRig.h"
#include "SmallProduct.h"

#include "framework/controls/XQVDrawableCustomComponent.h"
#include "framework/controls/XQVIndexedControl.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

using namespace juce;
using corvane::test::ControlRig;
using corvane::test::SmallProduct;
using corvane::test::TestClocks;

namespace
{
const XQVProduct& tk27Product() { return tk27::product(); }
const XQVProduct& small() { return SmallProduct::get().product; }

constexpr auto shift = ModifierKeys::shiftModifier;

/** Indexed controls of a product in an editor of its panel's size. */
struct Choices
{
    explicit Choices (const XQVProduct& p, Rectangle<int> area = { 0, 0, 902, 360 }) : rig (p, area)
    {
        rig.editor.setLookAndFeel (rig.look.get());
    }
    ~Choices() { rig.editor.setLookAndFeel (nullptr); }

    std::shared_ptr<XQVIndexedControl> add (unsigned index)
    {
        auto c = rig.add (std::make_shared<XQVIndexedControl> (&rig.parameter (index), index), index);
        rig.pump (3);
        rig.recorder.clear();
        return c;
    }

    /** A point in control index's own coordinates, in the editor's. */
    Point<float> at (unsigned index, float x, float y) const
    {
        return rig.product.definition (index).bounds.getPosition() - rig.origin.toFloat() + Point<float> (x, y);
    }

    ControlRig rig;
};

struct Click
{
    const char* name;
    unsigned index;
    float start;
    Point<float> where; // control-local
    float expected;
};

TEST (XQVIndexedControl, ClicksStepByKindAndPlace)
{
    const Click clicks[] {
        // Kind 1, two states: the right half steps up, the left half down; both wrap.
        { "on/off, right half", tk27::AOnOff, 1, { 40, 26 }, 0 },
        { "on/off, left half", tk27::AOnOff, 0, { 10, 26 }, 1 },
        // Kind 2, style 0: any click steps up, wrapping after the last.
        { "tempo mode", tk27::TempoMode, 0, { 10, 16 }, 1 },
        { "tempo mode wraps", tk27::TempoMode, 2, { 50, 16 }, 0 },
        // Kind 2 in another style: up inside the box, by halves outside it.
        { "glide mode inside", tk27::GlideMode, 0, { 60, 16 }, 1 },
        { "glide mode outside, left", tk27::GlideMode, 1, { 1, 1 }, 0 },
        // Kind 13: the arrow zones at the sides.
        { "ping pong, right arrow", tk27::PingPong, 0, { 55, 12 }, 1 },
        { "ping pong, left arrow", tk27::PingPong, 0, { 5, 12 }, 2 },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.name);
        Choices t (tk27Product());
        t.add (c.index);
        t.rig.set (c.index, c.start);
        t.rig.editor.clickAt (t.at (c.index, c.where.x, c.where.y));
        t.rig.pump();
        EXPECT_EQ (t.rig.plain (c.index), c.expected);
        EXPECT_EQ (t.rig.recorder.balancedPairs(), 1) << t.rig.recorder.sequence();
    }
}

TEST (XQVIndexedControl, AMomentaryButtonActsWhileHeldAndLatchesWithShift)
{
    Choices t (tk27Product());
    t.add (tk27::KillAll);
    const auto p = t.at (tk27::KillAll, 60, 10);

    t.rig.editor.mouseDownAt (p);
    EXPECT_EQ (t.rig.plain (tk27::KillAll), 1.0f);
    t.rig.editor.mouseUpAt (p);
    EXPECT_EQ (t.rig.plain (tk27::KillAll), 0.0f);
    EXPECT_EQ (t.rig.recorder.sequence(), "b v v e");

    t.rig.recorder.clear();
    t.rig.editor.mouseDownAt (p);
    t.rig.editor.mouseUpAt (p, ModifierKeys (shift));
    EXPECT_EQ (t.rig.plain (tk27::KillAll), 1.0f);
    EXPECT_EQ (t.rig.recorder.balancedPairs(), 1);
}

TEST (XQVIndexedControl, ReturnOnAMomentaryButtonActsUntilItsRelease)
{
    Choices t (tk27Product());
    auto kill = t.add (tk27::KillFeedback);
    kill->grabKeyboardFocus();
    t.rig.hold (KeyPress::returnKey);
    EXPECT_EQ (t.rig.plain (tk27::KillFeedback), 1.0f);
    t.rig.release (KeyPress::returnKey);
    EXPECT_EQ (t.rig.plain (tk27::KillFeedback), 0.0f);
    EXPECT_EQ (t.rig.recorder.balancedPairs(), 1) << t.rig.recorder.sequence();

    t.rig.hold (KeyPress::returnKey, shift);
    t.rig.release (KeyPress::returnKey);
    EXPECT_EQ (t.rig.plain (tk27::KillFeedback), 1.0f);
}

TEST (XQVIndexedControl, ArrowsAndReturnStepTheChoices)
{
    Choices t (tk27Product());
    auto input = t.add (tk27::AInputMode);
    input->grabKeyboardFocus();
    t.rig.press (KeyPress::rightKey);
    EXPECT_EQ (t.rig.plain (tk27::AInputMode), 1.0f);
    t.rig.press (KeyPress::downKey);
    EXPECT_EQ (t.rig.plain (tk27::AInputMode), 2.0f);
    t.rig.press (KeyPress::downKey); // wraps
    EXPECT_EQ (t.rig.plain (tk27::AInputMode), 0.0f);
    t.rig.press (KeyPress::upKey);
    EXPECT_EQ (t.rig.plain (tk27::AInputMode), 2.0f);
    t.rig.press (KeyPress::leftKey);
    EXPECT_EQ (t.rig.plain (tk27::AInputMode), 1.0f);
    EXPECT_EQ (t.rig.recorder.balancedPairs(), 5);
    // A typed choice number.
    t.rig.type ("1");
    EXPECT_EQ (t.rig.plain (tk27::AInputMode), 0.0f);

    // Return flips a two-choice button.
    auto hq = t.add (tk27::HQMode);
    hq->grabKeyboardFocus();
    t.rig.press (KeyPress::returnKey);
    EXPECT_EQ (t.rig.plain (tk27::HQMode), 1.0f);
    t.rig.press (KeyPress::returnKey);
    EXPECT_EQ (t.rig.plain (tk27::HQMode), 0.0f);
}

TEST (XQVIndexedControl, WheelingDownMovesToTheNextChoiceAtMostEvery150Milliseconds)
{
    Choices t (tk27Product());
    auto pong = t.add (tk27::PingPong);
    pong->wheelEnabled = true;
    MouseWheelDetails down {};
    down.deltaY = -0.1f;
    const auto p = t.at (tk27::PingPong, 30, 12);
    t.rig.editor.wheelAt (p, down);
    EXPECT_EQ (t.rig.plain (tk27::PingPong), 1.0f);
    t.rig.pump();
    t.rig.editor.wheelAt (p, down, {}, 100); // too soon after the last step
    EXPECT_EQ (t.rig.plain (tk27::PingPong), 1.0f);
    t.rig.editor.wheelAt (p, down, {}, 100);
    EXPECT_EQ (t.rig.plain (tk27::PingPong), 2.0f);
    EXPECT_EQ (t.rig.recorder.balancedPairs(), 3);
}

TEST (XQVIndexedControl, ShiftOrCtrlClicksOnALinkedToggleReachTheEditor)
{
    struct Parent : Component
    {
        void mouseDown (const MouseEvent&) override { ++presses; }
        int presses = 0;
    };
    Choices t (tk27Product());
    auto parent = std::make_shared<Parent>();
    t.rig.editor.add (parent, { 0, 0, 562, 360 });
    auto note = std::make_shared<XQVIndexedControl> (&t.rig.parameter (tk27::AQuantize16th), tk27::AQuantize16th);
    parent->addAndMakeVisible (*note);
    note->setBounds (tk27Product().definition (tk27::AQuantize16th).bounds.toNearestInt());
    t.rig.controls.push_back (note);
    t.rig.pump();

    const auto p = note->getBounds().getCentre().toFloat();
    t.rig.editor.clickAt (p);
    EXPECT_EQ (parent->presses, 0);
    t.rig.editor.clickAt (p, ModifierKeys (shift));
    EXPECT_EQ (parent->presses, 1);
    t.rig.editor.clickAt (p, ModifierKeys (ModifierKeys::ctrlModifier));
    EXPECT_EQ (parent->presses, 2);
}

//==============================================================================
struct MenuItem
{
    int id;
    bool enabled, ticked, artwork;
    String text;
};

std::vector<MenuItem> itemsOf (const PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.isEnabled, item.isTicked,
                           dynamic_cast<XQVDrawableCustomComponent*> (item.customComponent.get()) != nullptr, item.text });
    }
    return items;
}

TEST (XQVIndexedControl, TheMenuLeavesOutRefusedChoicesAndDisablesExcludedOnes)
{
    Choices t (small(), { 0, 0, 340, 300 });
    t.rig.parameter (SmallProduct::Choice).getExcludedValues().insert (3.0f);
    auto choice = t.add (SmallProduct::Choice);
    t.rig.set (SmallProduct::Choice, 2.0f);

    const auto items = itemsOf (choice->buildChoiceMenu());
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "Alpha");
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[1].id, 3);
    EXPECT_EQ (items[1].text, "Gamma");
    EXPECT_TRUE (items[1].ticked);
    EXPECT_EQ (items[2].id, 4);
    EXPECT_FALSE (items[2].enabled);
    EXPECT_FALSE (items[0].ticked || items[2].ticked);
    EXPECT_FALSE (items[0].artwork);

    // Steps pass over the refused choice.
    choice->grabKeyboardFocus();
    t.rig.set (SmallProduct::Choice, 0.0f);
    t.rig.press (KeyPress::rightKey);
    EXPECT_EQ (t.rig.plain (SmallProduct::Choice), 2.0f);
}

TEST (XQVIndexedControl, MenusOfArtworkChoicesShowTheArtworkInTheForegroundColour)
{
    Choices t (tk27Product());
    auto pong = t.add (tk27::PingPong);
    const auto items = itemsOf (pong->buildChoiceMenu());
    ASSERT_EQ (items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, (int) i + 1);
        EXPECT_TRUE (items[i].artwork);
        EXPECT_EQ (items[i].ticked, i == 0);
    }

    PopupMenu menu = pong->buildChoiceMenu();
    PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    const auto* art = dynamic_cast<XQVDrawableCustomComponent*> (it.getItem().customComponent.get());
    ASSERT_NE (art, nullptr);
    ASSERT_FALSE (art->drawing.empty());
    const auto foreground = t.rig.look->palette.find (foregroundColourId).value_or (0u);
    for (const auto& e : art->drawing.elements)
    {
        if (e.fillColour != 0)
        {
            EXPECT_EQ (e.fillColour, foreground);
        }
    }
}

TEST (XQVIndexedControl, AChosenItemIsWrittenInOneGesture)
{
    Choices t (tk27Product());
    auto pong = t.add (tk27::PingPong);
    XQVIndexedControl::onChoiceMenuResult (3, pong.get());
    EXPECT_EQ (t.rig.plain (tk27::PingPong), 2.0f);
    EXPECT_EQ (t.rig.recorder.sequence(), "b v e");
    XQVIndexedControl::onChoiceMenuResult (1, nullptr); // a control that went away
}

/** A click in the middle of Ping Pong opens its menu. The menu is not put on the screen
    (a real one closes by itself when another process of a parallel test run takes the
    display's focus): the test sees what would be shown and answers for the user, as
    JUCE does: a click outside the menu closes it first (answer 0) and then reaches what
    it landed on. */
struct OpenMenu : Choices
{
    OpenMenu() : Choices (tk27Product())
    {
        pong = add (tk27::PingPong);
        pong->presentMenu = [this] (const PopupMenu& menu, const PopupMenu::Options& options)
        {
            shown.push_back ({ menu, options });
        };
        pong->menuOpenSignal.connect (&receiver, [this] (bool open) { signals.push_back (open); });
        rig.set (tk27::PingPong, 2.0f);
        click (middle());
        rig.pump();
    }

    Point<float> middle() const { return at (tk27::PingPong, 32, 12); }

    /** A click, with the controls' clock at its press; spacing is the milliseconds
        between its events (a press follows the last event by two of them). */
    void click (Point<float> p, int spacing = 20)
    {
        rig.alignClockWithNextPress (0);
        TestClocks::wall += 2 * spacing;
        rig.editor.dragSteps ({ { p, {} } }, spacing);
    }

    /** A click that closes the open menu: the menu answers 0, then the click goes on. */
    void clickClosingTheMenu (Point<float> p, int spacing = 20)
    {
        answer (0);
        rig.editor.dragSteps ({ { p, {} } }, spacing);
    }

    void answer (int result) { XQVIndexedControl::onChoiceMenuResult (result, pong.get()); }

    struct Shown
    {
        PopupMenu menu;
        PopupMenu::Options options;
    };

    std::shared_ptr<XQVIndexedControl> pong;
    XQVSignals::Trackable receiver;
    std::vector<bool> signals;
    std::vector<Shown> shown;
};

TEST (XQVIndexedControl, AMenuOpensFromTheMiddleAndRefusesKeysWhileOpen)
{
    OpenMenu m;
    ASSERT_EQ (m.shown.size(), 1u);
    const auto& options = m.shown[0].options;
    EXPECT_EQ (options.getTargetComponent(), m.pong.get());
    EXPECT_EQ (options.getMinimumWidth(), (int) tk27Product().definition (tk27::PingPong).contentBounds.getWidth());
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 22);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 3);
    EXPECT_EQ (options.getTargetScreenArea().getHeight(), (int) tk27Product().definition (tk27::PingPong).contentBounds.getHeight() + 12);
    EXPECT_EQ (itemsOf (m.shown[0].menu).size(), 3u);

    EXPECT_EQ (m.pong->getOpenMenuCount(), 1);
    EXPECT_EQ (m.signals, (std::vector<bool> { true }));
    EXPECT_FALSE (m.pong->acceptsKeysFrom (m.pong.get()));

    m.answer (0);
    EXPECT_EQ (m.signals, (std::vector<bool> { true, false }));
    EXPECT_TRUE (m.pong->acceptsKeysFrom (m.pong.get()));
    EXPECT_EQ (m.rig.plain (tk27::PingPong), 2.0f);
}

TEST (XQVIndexedControl, AQuickSecondClickThatClosesTheMenuResetsOnce)
{
    OpenMenu m;
    m.clickClosingTheMenu (m.middle(), 100); // 300 ms after the first press: a double click
    EXPECT_EQ (m.rig.plain (tk27::PingPong), 0.0f);
    EXPECT_EQ (m.rig.recorder.balancedPairs(), 1) << m.rig.recorder.sequence();
    EXPECT_EQ (m.shown.size(), 1u);
}

TEST (XQVIndexedControl, AQuickClickThatClosesTheMenuWithoutReachingTheControlResets)
{
    // Should a closing click stay with the menu (a modal window that keeps it), the
    // menu's answer resets by itself.
    struct KeepsClicks final : Component
    {
        void inputAttemptWhenModal() override {}
    };
    OpenMenu m;
    KeepsClicks modal;
    m.rig.editor.addAndMakeVisible (modal);
    modal.setBounds (0, 0, 1, 1);
    modal.enterModalState (false);
    m.rig.editor.dragSteps ({ { m.middle(), {} } }, 100);
    modal.exitModalState (0);
    EXPECT_EQ (m.rig.plain (tk27::PingPong), 2.0f); // the control saw nothing
    m.answer (0);
    EXPECT_EQ (m.rig.plain (tk27::PingPong), 0.0f);
    EXPECT_EQ (m.rig.recorder.balancedPairs(), 1);
}

TEST (XQVIndexedControl, AMenuClosedOtherwiseOrLaterChangesNothing)
{
    // Dismissed without a click (Escape), within the 500 ms.
    {
        OpenMenu m;
        TestClocks::advance (100);
        m.answer (0);
        EXPECT_EQ (m.rig.plain (tk27::PingPong), 2.0f);
        EXPECT_EQ (m.rig.recorder.events.size(), 0u);
    }
    // By a click elsewhere.
    {
        OpenMenu m;
        m.clickClosingTheMenu ({ 300, 300 });
        EXPECT_EQ (m.rig.plain (tk27::PingPong), 2.0f);
        EXPECT_EQ (m.rig.recorder.events.size(), 0u);
    }
    // By a click on the control, too late for a double click: it opens the menu again.
    {
        OpenMenu m;
        TestClocks::advance (600);
        m.clickClosingTheMenu (m.middle(), 300);
        EXPECT_EQ (m.rig.plain (tk27::PingPong), 2.0f);
        EXPECT_EQ (m.rig.recorder.events.size(), 0u);
        EXPECT_EQ (m.shown.size(), 2u);
        EXPECT_EQ (m.pong->getOpenMenuCount(), 1);
    }
}

TEST (XQVIndexedControl, AValueChangeRefreshesAnOpenMenu)
{
    OpenMenu m;
    m.rig.set (tk27::PingPong, 1.0f, 2);
    ASSERT_EQ (m.shown.size(), 2u); // the menu again, showing the new value
    EXPECT_EQ (m.shown[1].options.getInitiallySelectedItemId(), 2);
    EXPECT_EQ (m.pong->getOpenMenuCount(), 2); // until the old one's answer arrives
    m.answer (0);
    EXPECT_EQ (m.pong->getOpenMenuCount(), 1);
    EXPECT_FALSE (m.pong->acceptsKeysFrom (m.pong.get()));
    m.answer (0);
    EXPECT_EQ (m.signals.back(), false);
    EXPECT_EQ (m.rig.plain (tk27::PingPong), 1.0f);
}
}
