// The parameter control base on a small product of our own: keys and granularities,
// step searches, typed entry through the keyboard, tap tempo, modifier clicks, the
// wheel, states and the host gestures each leaves behind.

#include "ControlRig.h"
#include "SmallProduct.h"

#include "framework/controls/XQVSlider.h"
#include "framework/controls/XQVTypedEntry.h"
#include "framework/editor/XQVLanguage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;
using corvane::test::ControlRig;
using corvane::test::SmallProduct;
using corvane::test::TestClocks;

namespace
{
// One product definition serves every test here, handed out by reference. The rigs are built on
// it, and the tests read control bounds, content sizes and value conversions from it.
const XQVProduct& small() { return SmallProduct::get().product; }

// Plain flag values, so a case table can combine them with | in an int and hand the result to
// press() or ModifierKeys.
constexpr auto shift = ModifierKeys::shiftModifier;
constexpr auto ctrl = ModifierKeys::ctrlModifier;
constexpr auto alt = ModifierKeys::altModifier;

/** The control base with options of the test's choosing, built as every subclass builds. */
struct BareControl final : XQVControl
{
    // finishConstruction() runs in the constructor body, when the XQVControl base is complete. The
    // struct is final, so no further subclass constructor can run after it.
    BareControl (XQVAudioParameter* p, unsigned i, ControlOptions o) : XQVControl (p, i, o) { finishConstruction(); }
};

/** Controls of the small product, one under another, each 120 x 30. */
struct Rig
{
    Rig() : rig (small(), { 0, 0, 240, 400 }) {}

    /** A bare control base with the options, at row y. */
    std::shared_ptr<XQVControl> control (unsigned index, ControlOptions options, int y = 0)
    {
        // The index goes in twice, once to pick the parameter and once as the control's own
        // number. The two have to agree, or the control would work on one parameter with the
        // number of another.
        std::shared_ptr<XQVControl> c = std::make_shared<BareControl> (&rig.parameter (index), index, options);
        place (c, index, y);
        return c;
    }

    std::shared_ptr<XQVSlider> slider (unsigned index, int y = 0)
    {
        // The content size comes from the product definition, so the track and thumb have the
        // proportions that the pixel arithmetic of the drag tests counts on.
        auto s = std::make_shared<XQVSlider> (&rig.parameter (index), index, 0, small().definition (index).contentSize);
        place (s, index, y);
        return s;
    }

    void place (std::shared_ptr<XQVControl> c, unsigned index, int y)
    {
        // Only y is replaced; x, width and height stay those of the definition. A test with two
        // controls therefore has to choose rows that do not overlap.
        rig.place (c, small().definition (index).bounds.toNearestInt().withY (y));
        rig.pump (2);
        // Cleared last, after the pumping, so whatever placing the control may have recorded is
        // gone and a test counts just the events it causes itself.
        rig.recorder.clear();
    }

    // Values here are in the parameter's own units, such as 0 to 100 for Master, while the
    // recorder's events carry normalised ones that need fromNormalised() first.
    float plain (unsigned index) { return rig.plain (index); }
    void set (unsigned index, float plain) { rig.set (index, plain); }
    // hold() leaves the key down, so the gesture it opens stays open until release() or a loss of
    // focus. Use press() where the gesture should also be finished.
    void hold (int code, int mods = 0) { rig.hold (code, mods); }
    void repeat (int code, int mods = 0) { rig.repeat (code, mods); }
    void release (int code) { rig.release (code); }
    void press (int code, int mods = 0) { rig.press (code, mods); }
    void type (const String& text) { rig.type (text); }

    ControlRig rig;
};

ControlOptions numberEntry()
{
    ControlOptions o;
    // All other options keep their defaults, so a test can take this as a base and add to it, as
    // the key repeat test does.
    o.entryKind = XQVTypedEntry::number;
    return o;
}

//==============================================================================
TEST (XQVControl, ArrowsStepInTheGranularityOfTheirModifiers)
{
    // Master: fine 1, standard 1, coarse 10. The Coarse preference swaps plain and Shift.
    struct Case
    {
        int mods;
        int coarsePreference;
        float expected;
    };
    // Master starts at 50, so 51 is a step of 1 and 60 a coarse step of 10. Fine and standard are
    // both 1, so a 51 does not tell those two apart. Shift with Ctrl gives the same result as the
    // plain arrow under both preferences: 51 with 0, 60 with 1.
    const Case cases[] {
        { 0, 0, 51 }, { shift, 0, 60 }, { ctrl, 0, 51 }, { shift | ctrl, 0, 51 },
        { 0, 1, 60 }, { shift, 1, 51 }, { ctrl, 1, 51 }, { shift | ctrl, 1, 60 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.mods) + " / " + String (c.coarsePreference));
        // A new rig per case brings the value back to 50 and starts with an empty recorder.
        Rig r;
        auto control = r.control (SmallProduct::Master, numberEntry());
        control->coarseGranularity = c.coarsePreference;
        control->grabKeyboardFocus();
        r.press (KeyPress::upKey, c.mods);
        EXPECT_EQ (r.plain (SmallProduct::Master), c.expected);
        // One press has to leave exactly one begin with its matching end, whichever granularity
        // was used.
        EXPECT_EQ (r.rig.recorder.balancedPairs(), 1);
    }
}

TEST (XQVControl, AStepFromBetweenGridPointsGoesToTheNextOne)
{
    Rig r;
    auto control = r.control (SmallProduct::Master, numberEntry());
    control->grabKeyboardFocus();
    // 53 lies between the coarse grid points 50 and 60. Adding or subtracting 10 would give 63 or
    // 43; the step has to end on the grid instead, at 60 going up and 50 going down.
    r.set (SmallProduct::Master, 53);
    r.press (KeyPress::upKey, shift);
    EXPECT_EQ (r.plain (SmallProduct::Master), 60.0f);
    r.set (SmallProduct::Master, 53);
    r.press (KeyPress::downKey, shift);
    EXPECT_EQ (r.plain (SmallProduct::Master), 50.0f);
}

TEST (XQVControl, WrapAroundStepsFromTheEndsToTheOtherEnd)
{
    Rig r;
    ControlOptions o;
    o.wrapAround = true;
    auto control = r.control (SmallProduct::Master, o);
    control->grabKeyboardFocus();
    // Starts at the top of the range, so the first step up has nowhere to go but round to 0. The
    // step down then begins at 0 and comes round the other way to 100.
    r.set (SmallProduct::Master, 100);
    r.press (KeyPress::upKey);
    EXPECT_EQ (r.plain (SmallProduct::Master), 0.0f);
    r.press (KeyPress::downKey);
    EXPECT_EQ (r.plain (SmallProduct::Master), 100.0f);
}

TEST (XQVControl, StepSearchesEndWhereNothingCanBeReached)
{
    // Every value refused, with wrap-around: the search comes round and stops.
    {
        Rig r;
        ControlOptions o;
        o.wrapAround = true;
        auto control = r.control (SmallProduct::Refused, o);
        control->grabKeyboardFocus();
        r.press (KeyPress::upKey);
        r.press (KeyPress::downKey);
        EXPECT_EQ (r.plain (SmallProduct::Refused), 0.0f);
        // No value may reach the host when the search finds nothing. The two key presses still
        // open and close a gesture each, hence two pairs without a 'v'.
        EXPECT_EQ (r.rig.recorder.count ('v'), 0);
        EXPECT_EQ (r.rig.recorder.balancedPairs(), 2);
    }
    // Steps of zero: the walk cannot move and ends at the top or the bottom.
    {
        Rig r;
        auto control = r.control (SmallProduct::Stuck, numberEntry());
        control->grabKeyboardFocus();
        r.press (KeyPress::upKey);
        // A search that waited for the value to move would never finish here. It gives the end of
        // the range in the direction of the key: 10 for up, then 0 for down.
        EXPECT_EQ (r.plain (SmallProduct::Stuck), 10.0f);
        r.press (KeyPress::downKey);
        EXPECT_EQ (r.plain (SmallProduct::Stuck), 0.0f);
    }
}

TEST (XQVControl, RestrictedStepsWithoutWrapAroundStopAtTheTop)
{
    Rig r;
    // Default options leave wrap-around off, so this search runs into the top of the range rather
    // than coming back to its start. The result is the same: the value stays at 0 and nothing is
    // written.
    auto control = r.control (SmallProduct::Refused, {});
    control->grabKeyboardFocus();
    r.press (KeyPress::upKey);
    EXPECT_EQ (r.plain (SmallProduct::Refused), 0.0f);
    EXPECT_EQ (r.rig.recorder.count ('v'), 0);
}

TEST (XQVControl, CoarseStepsOfATempoMultiplierStayInTheirFamily)
{
    Rig r;
    auto control = r.control (SmallProduct::Multiplier, {});
    control->grabKeyboardFocus();
    // The family repeats every three values, so coarse steps from 1 go to 4 and 7, skipping the
    // two values in between that belong to other families.
    r.set (SmallProduct::Multiplier, 1); // a triplet value
    r.press (KeyPress::upKey, shift);
    EXPECT_EQ (r.plain (SmallProduct::Multiplier), 4.0f);
    r.press (KeyPress::upKey, shift);
    EXPECT_EQ (r.plain (SmallProduct::Multiplier), 7.0f);
    r.press (KeyPress::upKey); // a standard step is not held to the family
    EXPECT_EQ (r.plain (SmallProduct::Multiplier), 8.0f);
}

TEST (XQVControl, CoarseStepsAndWheelsLandOnSnapValues)
{
    Rig r;
    auto control = r.control (SmallProduct::Frequency, numberEntry());
    control->grabKeyboardFocus();
    // 120 is not a snap value itself. Up goes to the next one above, 200; the steps down from
    // there take 100 and 50 in turn, so the distance of a coarse step varies with the position.
    r.set (SmallProduct::Frequency, 120);
    r.press (KeyPress::upKey, shift);
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 200.0f);
    r.press (KeyPress::downKey, shift);
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 100.0f);
    r.press (KeyPress::downKey, shift);
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 50.0f);
}

//==============================================================================
TEST (XQVControl, AHeldArrowStepsPerRepeatInsideOneGesture)
{
    Rig r;
    auto control = r.control (SmallProduct::Master, numberEntry());
    control->grabKeyboardFocus();
    // The first key down steps as well, so one hold and two repeats make three steps: 50 to 53.
    r.hold (KeyPress::upKey);
    r.repeat (KeyPress::upKey);
    r.repeat (KeyPress::upKey);
    r.release (KeyPress::upKey);
    EXPECT_EQ (r.plain (SmallProduct::Master), 53.0f);
    // In these strings b opens a gesture, v is a value written and e closes the gesture. The
    // repeats add a v each but no b of their own, so a host sees one continuous edit.
    EXPECT_EQ (r.rig.recorder.sequence(), "b v v v e");
}

TEST (XQVControl, RepeatsAreSwallowedWhenTheControlIgnoresThem)
{
    Rig r;
    auto o = numberEntry();
    o.ignoreKeyRepeat = true;
    auto control = r.control (SmallProduct::Master, o);
    control->grabKeyboardFocus();
    r.hold (KeyPress::upKey);
    // The repeat neither steps nor disturbs the gesture opened by hold(), which still ends at the
    // release: one step to 51, one v.
    r.repeat (KeyPress::upKey);
    r.release (KeyPress::upKey);
    EXPECT_EQ (r.plain (SmallProduct::Master), 51.0f);
    EXPECT_EQ (r.rig.recorder.sequence(), "b v e");
}

TEST (XQVControl, TwoHeldArrowsCloseBothGestures)
{
    // Released one after the other.
    {
        Rig r;
        auto control = r.control (SmallProduct::Master, numberEntry());
        control->grabKeyboardFocus();
        r.hold (KeyPress::upKey);
        r.hold (KeyPress::rightKey);
        // The control counts a gesture per held key, but the host sees a single pair. The first
        // release lowers the count to 1 without an e; the second brings it to 0, and that is when
        // the e goes out.
        EXPECT_EQ (control->getOpenKeyGestures(), 2);
        r.release (KeyPress::upKey);
        EXPECT_EQ (control->getOpenKeyGestures(), 1);
        EXPECT_EQ (r.rig.recorder.count ('e'), 0);
        r.release (KeyPress::rightKey);
        EXPECT_EQ (control->getOpenKeyGestures(), 0);
        EXPECT_EQ (r.rig.recorder.balancedPairs(), 1) << r.rig.recorder.sequence();
    }
    // Still held when the focus goes: both close with it.
    {
        Rig r;
        auto control = r.control (SmallProduct::Master, numberEntry());
        control->grabKeyboardFocus();
        r.hold (KeyPress::upKey);
        r.hold (KeyPress::rightKey);
        // Focus moves to the editor with both keys still down, so the control can no longer count
        // on their releases to end its gestures.
        r.rig.editor.grabKeyboardFocus();
        r.rig.pump();
        EXPECT_EQ (control->getOpenKeyGestures(), 0);
        EXPECT_FALSE (r.rig.parameter (SmallProduct::Master).hasOpenGesture());
        EXPECT_EQ (r.rig.recorder.balancedPairs(), 1) << r.rig.recorder.sequence();
        // The late releases have to find nothing left to close. Ending a gesture again here would
        // give the host an end without a begin.
        r.release (KeyPress::upKey);
        r.release (KeyPress::rightKey);
        EXPECT_EQ (r.rig.recorder.balancedPairs(), 1) << r.rig.recorder.sequence();
    }
}

TEST (XQVControl, TypedEntriesOfAMomentaryValueHoldTheirGestureUntilTheFocusGoes)
{
    Rig r;
    auto control = r.control (SmallProduct::Gate, numberEntry());
    control->grabKeyboardFocus();
    // Each Return writes its value and opens a key gesture that stays open, so two entries bring
    // the count to 2. The host sees one b with two v, and no e until the focus leaves.
    r.type ("40");
    r.press (KeyPress::returnKey);
    r.type ("60");
    r.press (KeyPress::returnKey);
    EXPECT_EQ (r.plain (SmallProduct::Gate), 60.0f);
    EXPECT_EQ (r.rig.recorder.sequence(), "b v v");
    EXPECT_EQ (control->getOpenKeyGestures(), 2);

    r.rig.editor.grabKeyboardFocus();
    r.rig.pump();
    EXPECT_EQ (r.rig.recorder.sequence(), "b v v e");
    EXPECT_FALSE (r.rig.parameter (SmallProduct::Gate).hasOpenGesture());
}

TEST (XQVControl, AControlGoingAwayClosesItsGestures)
{
    Rig r;
    // Held by a unique_ptr and added to the editor by hand, so that reset() below destroys the
    // control at a known moment. The rig is declared first and outlives it, which keeps the
    // parameter there for the closing gesture.
    auto control = std::make_unique<BareControl> (&r.rig.parameter (SmallProduct::Master), SmallProduct::Master, numberEntry());
    // The control is told that the key is still down whenever it asks, so the e expected at the
    // end can come from nothing but its destruction.
    control->isKeyStillDown = [] (int) { return true; };
    r.rig.editor.addAndMakeVisible (*control);
    control->setBounds (0, 0, 120, 30);
    control->grabKeyboardFocus();
    // Key down without a release: the gesture is open when the control is destroyed.
    r.rig.editor.keyDown (KeyPress (KeyPress::upKey));
    EXPECT_EQ (r.rig.recorder.sequence(), "b v");
    control.reset();
    EXPECT_EQ (r.rig.recorder.sequence(), "b v e");
}

//==============================================================================
TEST (XQVControl, TypedCharactersFollowTheKindsPattern)
{
    Rig r;
    auto control = r.control (SmallProduct::Master, numberEntry());
    control->grabKeyboardFocus();

    r.type (" 1");
    EXPECT_EQ (control->getEntryText(), "1"); // a leading space is ignored
    // Typed after the "1" already there. The x fits no number, and the second point is refused
    // because the entry has one already; what remains is 12.5.
    r.type ("x2.5.");
    EXPECT_EQ (control->getEntryText(), "12.5");
    // Control characters and keys without text never enter.
    r.rig.editor.keyDown (KeyPress ('a', {}, 1));
    r.rig.editor.keyDown (KeyPress (KeyPress::F1Key, {}, 0));
    EXPECT_EQ (control->getEntryText(), "12.5");
    r.press (KeyPress::backspaceKey);
    EXPECT_EQ (control->getEntryText(), "12.");
    // "12." with its trailing point is a complete entry and reads as 12. Return applies it and
    // empties the entry.
    r.press (KeyPress::returnKey);
    EXPECT_EQ (r.plain (SmallProduct::Master), 12.0f);
    EXPECT_EQ (control->getEntryText(), "");
    // Typing, refused characters and backspace leave no finished gesture behind; the one pair
    // comes from applying the value.
    EXPECT_EQ (r.rig.recorder.balancedPairs(), 1);

    // The entry never grows past its limit.
    r.type (String::repeatedString ("9", 40));
    // Forty nines are enough to run into the limit; this check needs maxLength to be no more than
    // 40. Characters past it are dropped and the earlier ones stay.
    EXPECT_EQ ((size_t) control->getEntryText().length(), XQVTypedEntry::maxLength);
    r.press (KeyPress::escapeKey);
    EXPECT_EQ (control->getEntryText(), "");
    // Escape throws the entry away. Had the nines been applied, Master would stand at its maximum
    // of 100 instead of 12.
    EXPECT_EQ (r.plain (SmallProduct::Master), 12.0f);
}

TEST (XQVControl, TypedValuesAreClampedAndHostileOnesChangeNothing)
{
    struct Case
    {
        const char* typed;
        int kind;
        // Where this is 50, the entry had no usable value and was dropped. 100 and 0 are the ends
        // of the range: "0.4k" reads as 400 and is clamped to 100.
        float expected;
    };
    // Master: 0..100 at 50.
    const Case cases[] {
        { "250", XQVTypedEntry::number, 100.0f },
        { "99999999999999999999999999999999", XQVTypedEntry::number, 100.0f },
        { "-5", XQVTypedEntry::number, 0.0f },
        { "0.4k", XQVTypedEntry::number, 100.0f },
        { "k", XQVTypedEntry::number, 50.0f },
        { "-", XQVTypedEntry::number, 50.0f },
        { ".", XQVTypedEntry::number, 50.0f },
        { "nan", XQVTypedEntry::number, 50.0f },  // no letter fits
        { "1e999", XQVTypedEntry::number, 100.0f }, // the "e" does not fit: 1999
        { "1/0", XQVTypedEntry::ratio, 50.0f },
        { "0/0", XQVTypedEntry::ratio, 50.0f },
        { "3/4", XQVTypedEntry::ratio, 1.0f }, // 0.75 on the fine grid of 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        Rig r;
        ControlOptions o;
        o.entryKind = c.kind;
        auto control = r.control (SmallProduct::Master, o);
        control->grabKeyboardFocus();
        r.type (c.typed);
        r.press (KeyPress::returnKey);
        EXPECT_EQ (r.plain (SmallProduct::Master), c.expected);
        // getValue() is the normalised value, the form a host gets. A division such as 1/0 or 0/0
        // must not leave infinity or NaN in it.
        EXPECT_TRUE (std::isfinite (r.rig.parameter (SmallProduct::Master).getValue()));
        EXPECT_EQ (control->getEntryText(), "");
        EXPECT_GE (r.rig.recorder.balancedPairs(), 0) << r.rig.recorder.sequence();
    }
}

TEST (XQVControl, NoteNamesOnAPitchedFrequency)
{
    Rig r;
    ControlOptions o;
    // With this kind letters can be typed as note names, with A4 at 440 Hz. F#3 is 15 semitones
    // lower, 440 * 2^(-15/12) = 185.00 Hz. C-1 is about 8.18 Hz, below the range, and ends at 20.
    // A bare "a" takes octave 4.
    o.entryKind = XQVTypedEntry::numberOrNote;
    auto control = r.control (SmallProduct::Pitch, o);
    control->grabKeyboardFocus();
    struct Case
    {
        const char* typed;
        float expected;
    };
    // The fine step is 1/100 Hz; the range starts at 20 Hz.
    for (const auto& c : { Case { "A4", 440.0f }, Case { "F#3", 185.0f }, Case { "Bb3", 233.08f }, Case { "C-1", 20.0f },
                           Case { "2.5k", 2500.0f }, Case { "a", 440.0f }, Case { "H4", 20.0f } /* H does not fit: 4 Hz */ })
    {
        SCOPED_TRACE (c.typed);
        // Back to 1000, a value no case expects, so an entry that was ignored cannot pass on the
        // result of the case before it.
        r.set (SmallProduct::Pitch, 1000);
        r.type (c.typed);
        r.press (KeyPress::returnKey);
        // The tolerance is just over half the fine step of 0.01 Hz, which allows for rounding to
        // the grid but not for a neighbouring step.
        EXPECT_NEAR (r.plain (SmallProduct::Pitch), c.expected, 0.006f);
    }
}

TEST (XQVControl, TempoFractionsFollowTheHostTempo)
{
    Rig r;
    auto control = r.control (SmallProduct::Frequency, numberEntry());
    control->grabKeyboardFocus();
    // At 120 beats per minute a quarter note lasts 0.5 s, which is where the 2 Hz below come from.
    control->setHostTempo (120.0);
    r.type ("1/4");
    r.press (KeyPress::returnKey);
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 20.0f); // 2 Hz, below the range: its minimum
    control->setHostTempo (3600.0);                       // a quarter note lasts 1/60 s
    r.type ("1/4");
    r.press (KeyPress::returnKey);
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 60.0f);
    r.type ("1/8T");
    r.press (KeyPress::returnKey);
    // A triplet eighth is a third of a quarter note, so it runs three times as fast: 3 * 60 Hz =
    // 180 Hz.
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 180.0f);
}

TEST (XQVControl, DigitsChooseAtOnceOrAfterAPause)
{
    // Nine or fewer choices: one digit is enough.
    {
        Rig r;
        ControlOptions o;
        o.entryKind = XQVTypedEntry::digits;
        auto control = r.control (SmallProduct::Multiplier, o);
        control->grabKeyboardFocus();
        // Digits count from one while the values count from zero, so 3 chooses value 2, at once
        // and without Return. A 0 would come out at -1 and gives the first choice, 0, instead.
        r.type ("3");
        EXPECT_EQ (r.plain (SmallProduct::Multiplier), 2.0f);
        r.type ("0");
        EXPECT_EQ (r.plain (SmallProduct::Multiplier), 0.0f);
    }
    // More: the digits gather until 250 ms have passed since the last one.
    {
        Rig r;
        ControlOptions o;
        o.entryKind = XQVTypedEntry::digits;
        auto control = r.control (SmallProduct::Master, o);
        control->grabKeyboardFocus();
        r.type ("1");
        // 200 ms is short of the 250 ms pause, so the 2 joins the 1 and starts the wait afresh. At
        // the check below 400 ms have passed since the first digit but 200 since the last, and the
        // value is still 50.
        TestClocks::advance (200);
        r.type ("2");
        TestClocks::advance (200);
        r.rig.pump();
        EXPECT_EQ (r.plain (SmallProduct::Master), 50.0f);
        // Now 260 ms have passed since the last digit. The entry 12 is applied as the twelfth
        // choice, value 11.
        TestClocks::advance (60);
        r.rig.pump();
        EXPECT_EQ (r.plain (SmallProduct::Master), 11.0f);

        // Shows that the 12 was cleared when it was applied: this 1 stands alone and gives value
        // 0. Left over digits would have made it 121.
        r.type ("1");
        TestClocks::advance (300);
        r.rig.pump();
        EXPECT_EQ (r.plain (SmallProduct::Master), 0.0f);
    }
    // A refused choice gives the nearest allowed one, or none.
    {
        Rig r;
        ControlOptions o;
        o.entryKind = XQVTypedEntry::digits;
        auto control = r.control (SmallProduct::Refused, o);
        control->grabKeyboardFocus();
        r.type ("3");
        // Refused allows no value at all, so there is no nearest one to fall back on and nothing
        // is written.
        EXPECT_EQ (r.rig.recorder.count ('v'), 0);
    }
}

TEST (XQVControl, TheGraveAccentMovesTheFocusBack)
{
    Rig r;
    auto first = r.control (SmallProduct::Master, numberEntry(), 0);
    auto second = r.control (SmallProduct::Pan, numberEntry(), 40);
    second->grabKeyboardFocus();
    // The accent acts as a navigation key for the control with the focus: it goes back from the
    // second control to the first, the opposite way to Tab.
    r.type ("`");
    EXPECT_TRUE (first->hasKeyboardFocus (false));
    r.press (KeyPress::tabKey);
    EXPECT_TRUE (second->hasKeyboardFocus (false));
    r.type ("7");
    r.press (KeyPress::tabKey, shift); // applies the entry, then moves back
    EXPECT_EQ (r.plain (SmallProduct::Pan), 7.0f);
    EXPECT_TRUE (first->hasKeyboardFocus (false));
}

//==============================================================================
TEST (XQVControl, ModifierClicksResetOrNegate)
{
    struct Case
    {
        unsigned index;
        float start;
        int mods;
        float expected;
    };
    // Pan has a negative side, so Shift+Alt turns 25 into -25 and Alt alone resets it to 0. Master
    // has none: Shift+Alt there resets to the default of 50, where a negated 20 would have been
    // clamped to 0.
    const Case cases[] {
        { SmallProduct::Pan, 25.0f, shift | alt, -25.0f },
        { SmallProduct::Pan, 25.0f, alt, 0.0f },
        { SmallProduct::Pan, 25.0f, ctrl | alt, 25.0f }, // neither rule: the press goes on as a drag
        { SmallProduct::Master, 20.0f, shift | alt, 50.0f },
        { SmallProduct::Master, 20.0f, ctrl | alt, 50.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.index) + " " + String (c.mods));
        Rig r;
        auto s = r.slider (c.index);
        r.set (c.index, c.start);
        // Read after the value is set, because the thumb moves with it. Pressing on its centre
        // means that the case which goes on as a drag starts with no offset and leaves 25 alone.
        const auto thumb = s->thumbCentre();
        r.rig.editor.clickAt (thumb, ModifierKeys (c.mods));
        r.rig.pump();
        EXPECT_EQ (r.plain (c.index), c.expected);
        // The pair is expected even where the value stays at 25, since a drag without movement
        // still opens and closes its gesture.
        EXPECT_EQ (r.rig.recorder.balancedPairs(), 1) << r.rig.recorder.sequence();
    }
}

TEST (XQVControl, ARightClickGoesToTheParent)
{
    struct Parent : Component
    {
        // JUCE delivers a press to the component under the mouse, which is the slider. This
        // handler runs only if the slider passes the press on.
        void mouseDown (const MouseEvent& e) override
        {
            ++presses;
            right = e.mods.isRightButtonDown();
        }
        int presses = 0;
        bool right = false;
    };

    Rig r;
    auto parent = std::make_shared<Parent>();
    r.rig.editor.add (parent, { 0, 0, 200, 100 });
    // Built by hand instead of through Rig::slider(), because it has to sit inside the Parent and
    // not directly in the editor.
    auto control = std::make_shared<XQVSlider> (&r.rig.parameter (SmallProduct::Master), SmallProduct::Master, 0, 14);
    parent->addAndMakeVisible (*control);
    // Parent and slider both start at 0, 0, so the click at 60, 15 lands in the middle of the
    // slider in editor coordinates too.
    control->setBounds (0, 0, 120, 30);
    r.rig.controls.push_back (control);
    r.rig.pump();
    r.rig.editor.clickAt ({ 60, 15 }, {}, true);
    EXPECT_EQ (parent->presses, 1);
    EXPECT_TRUE (parent->right);
    // The slider keeps nothing of the press for itself, not even an empty gesture.
    EXPECT_EQ (r.rig.recorder.events.size(), 0u);
}

TEST (XQVControl, DoubleClicksByTheKeyboardFocusPreference)
{
    struct Case
    {
        int focusMode;
        bool midiLearn;
        float expected;
        bool focused;
    };
    // Preference 0 resets Master from 20 to its default of 50. Preference 1 leaves the value
    // alone, and so does MIDI learn mode even under preference 0. The focus ends on the slider in
    // all three cases.
    for (const auto& c : { Case { 0, false, 50.0f, true }, Case { 1, false, 20.0f, true }, Case { 0, true, 20.0f, true } })
    {
        SCOPED_TRACE (String (c.focusMode) + (c.midiLearn ? " learn" : ""));
        Rig r;
        auto s = r.slider (SmallProduct::Master);
        s->keyboardFocusMode = c.focusMode;
        s->midiLearnMode = c.midiLearn;
        // With preference 1 a plain click does not take the focus in JUCE, so the focus expected
        // for that case has to come from the handling of the double click.
        s->setMouseClickGrabsKeyboardFocus (c.focusMode == 0);
        r.set (SmallProduct::Master, 20);
        // The focus starts on the editor; otherwise the last check could pass without the clicks
        // having done anything.
        r.rig.editor.grabKeyboardFocus();
        r.rig.editor.multiClickAt (s->thumbCentre(), 2);
        r.rig.pump();
        EXPECT_EQ (r.plain (SmallProduct::Master), c.expected);
        EXPECT_EQ (s->hasKeyboardFocus (false), c.focused);
    }
}

TEST (XQVControl, ShiftOrCtrlMidDragNeverMakesTheValueJump)
{
    Rig r;
    auto s = r.slider (SmallProduct::Master);
    const auto t = s->thumbCentre();
    using Step = corvane::test::WidgetEditor::Step;
    // A 100 px track, standard step 1 and coarse 10: 10 px is 10 units. Shift comes in at
    // the third event: that event moves nothing, the drag goes on from there on the
    // coarse grid (7 px more: 67, which is 70 on it).
    r.rig.editor.dragSteps ({ Step { t, {} }, Step { t + Point<float> (10, 0), {} }, Step { t + Point<float> (13, 0), ModifierKeys (shift) },
                              Step { t + Point<float> (20, 0), ModifierKeys (shift) } });
    r.rig.pump();
    // Values go through normalised form and back, so they are rounded to three decimals before the
    // exact comparison.
    std::vector<float> written;
    for (const auto& e : r.rig.recorder.events)
        if (e.kind == 'v')
            written.push_back (std::round (small().fromNormalised (SmallProduct::Master, e.value) * 1000.0f) / 1000.0f);
    // The whole list is compared, so a write at the third event would fail as well. It holds 50 +
    // 10 = 60, and then the coarse 70.
    EXPECT_EQ (written, (std::vector<float> { 60.0f, 70.0f }));
    EXPECT_EQ (r.rig.recorder.balancedPairs(), 1);
}

TEST (XQVControl, AnInvertedDragRunsTheOtherWay)
{
    Rig r;
    auto s = r.slider (SmallProduct::Depth);
    // Depth is vertical on a 100 px track: the thumb sits at the top for 0 and moves down with the value.
    r.set (SmallProduct::Depth, 0);
    EXPECT_NEAR (s->thumbCentre().y, 10.0f, 0.5f);
    r.set (SmallProduct::Depth, 50);
    // Taken after the value is set to 50, so the drag begins on the thumb. 20 px down on the 100
    // px track add 20 units.
    const auto t = s->thumbCentre();
    r.rig.editor.dragThrough ({ t, t + Point<float> (0, 20) });
    r.rig.pump (10);
    EXPECT_EQ (r.plain (SmallProduct::Depth), 70.0f);
    // The thumb now sits where the last drag ended, so the press has to start there. A press at
    // the old point would miss its centre.
    r.rig.editor.dragThrough ({ t + Point<float> (0, 20), t + Point<float> (0, 20) });
    EXPECT_EQ (r.plain (SmallProduct::Depth), 70.0f); // no movement, no change
}

//==============================================================================
TEST (XQVControl, WheelRules)
{
    struct Case
    {
        const char* name;
        float dx, dy;
        bool reversed;
        ControlOptions options;
        float expected;
    };
    ControlOptions inverted;
    inverted.invertWheel = true;
    // Master: 100 px track, standard step 1; one unit of wheel is 4.266667 px.
    const Case cases[] {
        { "up", 0.0f, 3.0f, false, {}, 63.0f },
        { "reversed", 0.0f, 3.0f, true, {}, 37.0f },
        { "inverted", 0.0f, 3.0f, false, inverted, 37.0f },
        { "sideways, larger than up: the sign reversed", 3.0f, 1.0f, false, {}, 37.0f },
        { "tiny: one step", 0.0f, 0.01f, false, {}, 51.0f },
        { "tiny downwards: one step down", 0.0f, -0.01f, false, {}, 49.0f },
    };
    // A wheel of 3 is 3 * 4.266667 = 12.8 px, or 12.8 units. Up gives 62.8, on the standard grid
    // 63; down gives 37.2, so 37. A wheel of 0.01 is about 0.04 units and would round back to 50,
    // which is why the smallest turn counts as a whole step.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig r;
        auto control = r.control (SmallProduct::Master, c.options);
        // Has to be switched on by hand: the control starts with the wheel off, as the last part
        // of this test relies on.
        control->wheelEnabled = true;
        MouseWheelDetails w {};
        w.deltaX = c.dx;
        w.deltaY = c.dy;
        w.isReversed = c.reversed;
        r.rig.editor.wheelAt ({ 60, 15 }, w);
        r.rig.pump();
        EXPECT_EQ (r.plain (SmallProduct::Master), c.expected);
        EXPECT_EQ (r.rig.recorder.balancedPairs(), 1);
    }

    // Off by preference, or in MIDI learn mode: nothing.
    Rig r;
    auto control = r.control (SmallProduct::Master, {});
    MouseWheelDetails w {};
    w.deltaY = 3.0f;
    // The first wheel finds wheelEnabled still at its default; the second finds it on but in learn
    // mode. The one check at the end covers both.
    r.rig.editor.wheelAt ({ 60, 15 }, w);
    control->wheelEnabled = true;
    control->midiLearnMode = true;
    r.rig.editor.wheelAt ({ 60, 15 }, w);
    EXPECT_EQ (r.rig.recorder.events.size(), 0u);
}

//==============================================================================
TEST (XQVControl, TapTempoFromKeysAndClicks)
{
    Rig r;
    ControlOptions o;
    o.tapTempo = true;
    o.tapOnClick = true;
    o.gestureOnPress = true;
    // Frequency as a rate of 1 Hz per tap per second.
    auto control = r.control (SmallProduct::Frequency, o);
    control->grabKeyboardFocus();
    const auto* state = control->getTapTempoState();
    // An assertion that ends the test, since the pointer is dereferenced further down.
    ASSERT_NE (state, nullptr);

    // Key and click taps never mix: each change of source starts again.
    r.type ("t");
    // 50 ms would be a usable interval, 1 / 0.05 s = 20 Hz, the bottom of the range. If the click
    // were paired with the key tap before it, a value would be written and the count below would
    // not be 0.
    TestClocks::advance (50);
    r.rig.editor.clickAt ({ 60, 15 });
    TestClocks::advance (50);
    r.type ("t");
    EXPECT_EQ (r.rig.recorder.count ('v'), 0);
    EXPECT_EQ (state->source, XQVControl::tapFromKey);

    // The click came in between, so the focus is put on the control first to make sure there is a
    // focus to lose.
    control->grabKeyboardFocus();
    r.rig.editor.grabKeyboardFocus(); // losing the focus ends the sequence
    r.rig.pump();
    EXPECT_FALSE (state->running);
    EXPECT_EQ (state->source, 0);
}

TEST (XQVControl, TapIntervalsAreSmoothedAndLongPausesRestart)
{
    // Tap constant 1: one tap per second is 1 Hz; taps 1/50 s apart are 50 Hz.
    Rig r;
    ControlOptions o;
    o.tapTempo = true;
    auto control = r.control (SmallProduct::Frequency, o);
    control->grabKeyboardFocus();

    // Calls tapTempo() directly with a time in milliseconds, so the intervals are exact and
    // independent of the test clock.
    const auto tapAt = [&] (double seconds) { control->tapTempo (XQVControl::tapFromKey, 1000.0 * seconds); };
    tapAt (10.0);
    EXPECT_EQ (r.rig.recorder.count ('v'), 0);
    tapAt (10.02);
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 50.0f);
    // An interval equal to the last one leaves the smoothed value where it is, at 50 Hz.
    tapAt (10.04);
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 50.0f);
    // 0.0244 s: 0.0244 + (0.02 - 0.0244) * exp (-1.2039728 * 0.02 / 0.0644) = 0.021347, 46.84 Hz.
    tapAt (10.0644);
    // The last interval alone would give 1 / 0.0244 s, about 41 Hz. Smoothing holds the rate
    // nearer to the earlier 50, and the step of 1 makes it 47.
    EXPECT_EQ (r.plain (SmallProduct::Frequency), 47.0f);
    // Four taps but three pairs: the first has no interval to work with and leaves no gesture.
    EXPECT_EQ (r.rig.recorder.balancedPairs(), 3);

    // The slowest interval of the range (1/20 s at 20 Hz) times 1.2 bounds a sequence.
    EXPECT_DOUBLE_EQ (control->getTapTempoState()->maxInterval, 1.2 / 20.0);
    r.rig.recorder.clear();
    // Almost ten seconds after the last tap, far beyond the limit of 0.06 s, so it begins a new
    // sequence and writes nothing.
    tapAt (20.0);
    // An interval of zero would mean dividing by zero for the rate.
    tapAt (20.0); // the same moment: no interval, a new start
    EXPECT_EQ (r.rig.recorder.count ('v'), 0);
}
}

namespace
{
//==============================================================================
TEST (XQVControl, ADisabledParameterMakesADisabledInactiveControl)
{
    Rig r;
    auto control = r.control (SmallProduct::Pan, numberEntry());
    EXPECT_TRUE (control->isEnabled());
    EXPECT_FALSE (control->isInactive());
    EXPECT_TRUE (control->getPainter()->data.staging.valueTextVisible);

    // Two ways of being disabled are told apart here. A disabled parameter makes the control
    // disabled and inactive. With the parameter enabled, setSuppressed (true, false) also disables
    // the control and hides its value text, but does not make it inactive.
    r.rig.parameter (SmallProduct::Pan).setEnabled (false);
    control->setSuppressed (false, true);
    EXPECT_FALSE (control->isEnabled());
    EXPECT_TRUE (control->isInactive());

    r.rig.parameter (SmallProduct::Pan).setEnabled (true);
    control->setSuppressed (true, false);
    EXPECT_FALSE (control->isEnabled());
    EXPECT_FALSE (control->isInactive());
    EXPECT_FALSE (control->getPainter()->data.staging.valueTextVisible);

    // Parameter 0 never shows its value text.
    auto master = r.control (SmallProduct::Master, numberEntry(), 40);
    EXPECT_FALSE (master->getPainter()->data.staging.valueTextVisible);
}

TEST (XQVControl, InactiveByControllersOrByAnyDisabler)
{
    Rig r;
    auto depth = r.control (SmallProduct::Depth, {});
    // Called by hand because no controller or disabler has been touched yet. The later checks
    // follow their setters directly.
    depth->updateInactiveState();
    EXPECT_FALSE (depth->isInactive()); // Pan enables it
    // One disabler is enough, even while the controlling parameter still enables the control. The
    // reverse holds too: with no disabler left, a controller that no longer enables it makes it
    // inactive.
    depth->setDisabledBy (SmallProduct::Pan, true);
    EXPECT_TRUE (depth->isInactive());
    depth->setDisabledBy (SmallProduct::Pan, false);
    depth->setControllingParameterEnables (SmallProduct::Pan, false);
    EXPECT_TRUE (depth->isInactive());
    depth->setControllingParameterEnables (SmallProduct::Pan, true);
    EXPECT_FALSE (depth->isInactive());
    depth->setDisabledBy (SmallProduct::Master, true); // index 0 always counts
    EXPECT_TRUE (depth->isInactive());

    // Row 130 keeps Pan clear of Depth, which is vertical with a track of 100 px.
    auto pan = r.control (SmallProduct::Pan, {}, 130);
    pan->setDisabledBy (SmallProduct::Gate, true);
    EXPECT_TRUE (pan->isInactive());
    pan->setDisabledBy (SmallProduct::Gate, false);
    EXPECT_FALSE (pan->isInactive());
}

TEST (XQVControl, HiddenParametersHideTheirControls)
{
    Rig r;
    auto control = r.control (SmallProduct::Pan, {});
    r.rig.parameter (SmallProduct::Pan).setVisible (false);
    // The hidden parameter wins over the request, but the request is kept in requestedVisible.
    // Passing that back once the parameter is visible again brings the control up without the
    // caller remembering what was asked.
    control->setVisible (true);
    EXPECT_FALSE (control->isVisible());
    r.rig.parameter (SmallProduct::Pan).setVisible (true);
    control->setVisible (control->requestedVisible);
    EXPECT_TRUE (control->isVisible());
}

TEST (XQVControl, ExcludedRectanglesTakeNoHits)
{
    Rig r;
    auto control = r.control (SmallProduct::Pan, {});
    EXPECT_FALSE (control->hitTest (5, 5));
    // The far corner still belongs to the excluded area, unlike with JUCE's Rectangle::contains(),
    // which leaves out the right and bottom edges. One pixel further each way the control takes
    // hits again.
    EXPECT_FALSE (control->hitTest (20, 10)); // edges inclusive
    EXPECT_TRUE (control->hitTest (21, 11));
    EXPECT_TRUE (control->hitTest (50, 20)); // a rectangle without width counts for nothing
}

TEST (XQVControl, LanguagesMoveTheControlByTheirOffsets)
{
    Rig r;
    auto control = r.control (SmallProduct::Pan, {});
    // A language with an offset comes first, so that the check after French can tell a transform
    // left alone from one reset to nothing.
    control->setLanguage ({ XQVLanguage::Japanese, 0, true });
    EXPECT_EQ (control->getTransform(), AffineTransform::translation (5.0f, 2.0f));
    control->setLanguage ({ XQVLanguage::French, 1, true });
    EXPECT_EQ (control->getTransform(), AffineTransform::translation (5.0f, 2.0f)); // no entry: left where it was
    // The theme still reaches the painter although French has no offset entry, so a missing entry
    // skips the move and not the rest of the update.
    EXPECT_EQ (control->getPainter()->data.staging.theme, 1);
}
}
