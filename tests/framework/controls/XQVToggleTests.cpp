// The toggle on the small product: presses, the release flip and its focus rule,
// drags, Return, arrows by the layout of the states, typed state numbers, hover texts
// and the highlight, with the host's gestures.

#include "ControlRig.h"
#include "SmallProduct.h"

#include "framework/controls/XQVToggle.h"

#include <gtest/gtest.h>

using namespace juce;
using corvane::test::ControlRig;
using corvane::test::SmallProduct;
using corvane::test::TestClocks;

namespace
{
const XQVProduct& small() { return SmallProduct::get().product; }

// Holds one rig for a test and places toggles in it by parameter index. A test reads results from
// the rig: plain() for the parameter's value, recorder for the gestures made on the way.
struct Toggles
{
    Toggles() : rig (small(), { 0, 0, 340, 300 }) {}

    std::shared_ptr<XQVToggle> add (unsigned index)
    {
        // The toggle gets the same valueBounds that state() reads, so a press aimed at state s
        // meets the rectangle the toggle itself uses for s.
        auto t = rig.add (std::make_shared<XQVToggle> (&rig.parameter (index), index, small().definition (index).valueBounds), index);
        rig.pump (3);
        // Anything recorded while the toggle was added and pumped is dropped here. The pair counts
        // and value lists in the tests therefore begin with their own first gesture.
        rig.recorder.clear();
        return t;
    }

    /** The centre of state s of a toggle, in the editor. */
    Point<float> state (unsigned index, size_t s) const { return small().definition (index).valueBounds.at (s).getCentre(); }

    ControlRig rig;
};

TEST (XQVToggle, APressOnAnotherStateSelectsItAtThePress)
{
    Toggles t;
    t.add (SmallProduct::Mode);
    t.rig.editor.mouseDownAt (t.state (SmallProduct::Mode, 2));
    // Read between press and release: a toggle that waited for the release would still show the
    // old value here.
    EXPECT_EQ (t.rig.plain (SmallProduct::Mode), 2.0f);
    t.rig.editor.mouseUpAt (t.state (SmallProduct::Mode, 2));
    // The release lands on the state that the press has just made current. It must close the one
    // open gesture without changing the value again or starting a second gesture.
    EXPECT_EQ (t.rig.recorder.balancedPairs(), 1) << t.rig.recorder.sequence();
    EXPECT_EQ (t.rig.plain (SmallProduct::Mode), 2.0f);
}

TEST (XQVToggle, TheCurrentStateOfATwoStateToggleFlipsAtTheReleaseButNotOnTheFocusingClick)
{
    Toggles t;
    auto quality = t.add (SmallProduct::Quality);
    const auto current = t.state (SmallProduct::Quality, 0);

    // The click that gives the focus: its press comes with the focus, within 50 ms.
    t.rig.alignClockWithNextPress();
    t.rig.editor.clickAt (current);
    t.rig.pump();
    EXPECT_TRUE (quality->hasKeyboardFocus (false));
    EXPECT_EQ (t.rig.plain (SmallProduct::Quality), 0.0f);

    // A later click on the same state flips it, at the release.
    t.rig.editor.mouseDownAt (current);
    // Still 0 while the button is down. A press on another state selects at once, but a flip of
    // the current state has to wait, because the press may yet turn into a drag.
    EXPECT_EQ (t.rig.plain (SmallProduct::Quality), 0.0f);
    t.rig.editor.mouseUpAt (current);
    EXPECT_EQ (t.rig.plain (SmallProduct::Quality), 1.0f);
    t.rig.pump();

    // A press that moves before its release changes nothing.
    t.rig.recorder.clear();
    // State 1 is current by now, so a click without movement here would flip back to 0. The 3
    // pixel move is what prevents it.
    const auto on = t.state (SmallProduct::Quality, 1);
    t.rig.editor.dragThrough ({ on, on + Point<float> (3, 0) });
    t.rig.pump();
    EXPECT_EQ (t.rig.plain (SmallProduct::Quality), 1.0f);
    // The press opens a gesture and the release closes it even though no value changed in between,
    // so the host still sees one complete pair.
    EXPECT_EQ (t.rig.recorder.balancedPairs(), 1);
}

TEST (XQVToggle, DraggingSelectsEachStateThePointerEnters)
{
    Toggles t;
    t.add (SmallProduct::Mode);
    t.rig.editor.dragThrough ({ t.state (SmallProduct::Mode, 0), t.state (SmallProduct::Mode, 1), t.state (SmallProduct::Mode, 2) });
    t.rig.pump();
    std::vector<int> values;
    // Recorded values are normalised. Each is mapped back to a plain state number and rounded, so
    // that float error in the mapping can't spoil the exact comparison.
    for (const auto& e : t.rig.recorder.events)
        if (e.kind == 'v')
            values.push_back ((int) std::lround (small().fromNormalised (SmallProduct::Mode, e.value)));
    // The drag begins on state 0, which is already current, so the press writes nothing. Only
    // entering 1 and then 2 writes a value, and neither is written twice.
    EXPECT_EQ (values, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (t.rig.recorder.balancedPairs(), 1);
}

TEST (XQVToggle, APowerSwitchAdvancesInsteadOfSelecting)
{
    Toggles t;
    t.add (SmallProduct::Switch);
    // Pins the starting value, from which the two clicks go to 0 and back to 1.
    EXPECT_EQ (t.rig.plain (SmallProduct::Switch), 1.0f);
    t.rig.editor.clickAt (t.state (SmallProduct::Switch, 0));
    t.rig.pump();
    EXPECT_EQ (t.rig.plain (SmallProduct::Switch), 0.0f);
    t.rig.editor.clickAt (t.state (SmallProduct::Switch, 1));
    t.rig.pump();
    EXPECT_EQ (t.rig.plain (SmallProduct::Switch), 1.0f);
}

TEST (XQVToggle, ReturnCyclesEveryStateInOneGestureEach)
{
    Toggles t;
    auto mode = t.add (SmallProduct::Mode);
    mode->grabKeyboardFocus();
    std::vector<float> seen;
    // Four presses on three states go one past the wrap: from 0 they give 1, 2, 0 and 1.
    for (int i = 0; i < 4; ++i)
    {
        t.rig.press (KeyPress::returnKey);
        seen.push_back (t.rig.plain (SmallProduct::Mode));
    }
    EXPECT_EQ (seen, (std::vector<float> { 1, 2, 0, 1 }));
    // Each press opens and closes a gesture of its own, including the one that wraps from 2 to 0,
    // so four presses leave four pairs.
    EXPECT_EQ (t.rig.recorder.balancedPairs(), 4) << t.rig.recorder.sequence();
}

TEST (XQVToggle, ArrowsFollowTheLayoutOfTheStates)
{
    struct Case
    {
        unsigned index;
        float start;
        int key;
        float expected;
    };
    const Case cases[] {
        // Side by side: Right and Left move along.
        { SmallProduct::Mode, 0, KeyPress::rightKey, 1 },
        { SmallProduct::Mode, 1, KeyPress::rightKey, 2 },
        { SmallProduct::Mode, 2, KeyPress::leftKey, 1 },
        // One above another: Down and Up move along, Left and Right step plainly.
        { SmallProduct::Stack, 0, KeyPress::downKey, 1 },
        { SmallProduct::Stack, 2, KeyPress::upKey, 1 },
        { SmallProduct::Stack, 0, KeyPress::rightKey, 1 },
        { SmallProduct::Stack, 2, KeyPress::leftKey, 1 },
        // Two states flip with any arrow; a kind-8 toggle steps.
        { SmallProduct::Switch, 1, KeyPress::leftKey, 0 },
        { SmallProduct::Quality, 0, KeyPress::upKey, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.index) + " from " + String (c.start) + " key " + String (c.key));
        // A new rig for each row keeps the value, the focus and the recorded events of one row out
        // of the next.
        Toggles t;
        auto toggle = t.add (c.index);
        // This comes after add() has cleared the recorder, yet only one pair is expected at the
        // end. Setting the start value must not count as a gesture; only the key press does.
        t.rig.set (c.index, c.start);
        toggle->grabKeyboardFocus();
        t.rig.press (c.key);
        EXPECT_EQ (t.rig.plain (c.index), c.expected);
        EXPECT_EQ (t.rig.recorder.balancedPairs(), 1) << t.rig.recorder.sequence();
    }
}

TEST (XQVToggle, DigitsSelectByStateNumber)
{
    Toggles t;
    auto mode = t.add (SmallProduct::Mode);
    mode->grabKeyboardFocus();
    t.rig.type ("3");
    // Typed numbers count the states from 1 while plain values count from 0, so "3" gives 2 and
    // "1" gives 0.
    EXPECT_EQ (t.rig.plain (SmallProduct::Mode), 2.0f);
    t.rig.type ("1");
    EXPECT_EQ (t.rig.plain (SmallProduct::Mode), 0.0f);
}

TEST (XQVToggle, HoveringAStateShowsItsFullLabel)
{
    Toggles t;
    auto mode = t.add (SmallProduct::Mode);
    t.rig.editor.mouseMoveTo (t.state (SmallProduct::Mode, 1));
    EXPECT_EQ (mode->getTooltipText(), "Mode: Mid");
    // The pointer goes straight from one state to the next without leaving the toggle, so the text
    // has to follow the state and not just the entry into the control.
    t.rig.editor.mouseMoveTo (t.state (SmallProduct::Mode, 2));
    EXPECT_EQ (mode->getTooltipText(), "Mode: Fast");
}

TEST (XQVToggle, TheHighlightEasesToTheStateAndTheRingFollowsIt)
{
    Toggles t;
    auto quality = t.add (SmallProduct::Quality);
    const auto origin = small().definition (SmallProduct::Quality).bounds.getPosition();
    // State rectangles are in editor coordinates and the highlight is in the toggle's own, so the
    // toggle's position is subtracted before the two are compared.
    const auto target = small().definition (SmallProduct::Quality).valueBounds[1] - origin;
    t.rig.set (SmallProduct::Quality, 1.0f, 1);
    t.rig.pump (1);
    // Taken part-way through the move. The checks below fail both for a highlight that jumps
    // straight to state 1 and for one that has not started.
    const auto moving = quality->getHighlight();
    EXPECT_NE (moving, target);
    EXPECT_GT (moving.getX(), 0.0f);
    EXPECT_LT (moving.getX(), target.getX());
    t.rig.pump (10);
    // Exact equality: the easing has to land on the target, not merely come close to it.
    EXPECT_EQ (quality->getHighlight(), target);
    // Kind 8: the ring one pixel outside the highlight.
    const auto& ring = *quality->ringData;
    EXPECT_FLOAT_EQ (ring.x, target.getX() - 1.0f);
    // One pixel on each side makes the width grow by 2, while x moves by only 1.
    EXPECT_FLOAT_EQ (ring.width, target.getWidth() + 2.0f);
}

TEST (XQVToggle, WithoutStateRectanglesNothingHappens)
{
    Toggles t;
    // Built directly because add() would pass the product's rectangles. This toggle belongs to a
    // real parameter but has no state to draw or hit.
    auto empty = t.rig.add (std::make_shared<XQVToggle> (&t.rig.parameter (SmallProduct::Mode), SmallProduct::Mode, std::vector<Rectangle<float>> {}),
                            SmallProduct::Mode);
    t.rig.set (SmallProduct::Mode, 2.0f);
    // Aims where the product places state 0. With no rectangles the point belongs to no state, so
    // the 2 set above must survive the click.
    t.rig.editor.clickAt (t.state (SmallProduct::Mode, 0));
    t.rig.pump (3);
    EXPECT_EQ (empty->getHighlight(), Rectangle<float>());
    EXPECT_EQ (t.rig.plain (SmallProduct::Mode), 2.0f);
}
}
