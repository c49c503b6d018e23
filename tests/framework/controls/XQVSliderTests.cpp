// The slider on TK27's own parameters, driven through JUCE's event dispatch with
// synthetic mouse, wheel and key events; every input path is checked for the value it
// reaches and for the host's gesture messages.

#include "ControlRig.h"

#include "framework/controls/XQVSlider.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;
using corvane::test::ControlRig;
using corvane::test::TestClocks;

namespace
{
const XQVProduct& tk27Product() { return tk27::product(); }

constexpr auto shift = ModifierKeys::shiftModifier;
constexpr auto ctrl = ModifierKeys::ctrlModifier;
constexpr auto alt = ModifierKeys::altModifier;

/** One TK27 slider alone in an editor the size of its control. */
struct OneSlider
{
    explicit OneSlider (unsigned i)
        : index (i), rig (tk27Product(), tk27Product().definition (i).bounds.toNearestInt())
    {
        const auto& d = tk27Product().definition (i);
        slider = rig.add (std::make_shared<XQVSlider> (&rig.parameter (i), i, 0, d.contentSize), i);
        slider->setHostTempo (120.0);
        rig.pump (3);
        rig.recorder.clear();
    }

    float plain() { return rig.parameter (index).getPlainValue(); }
    void setPlain (float v)
    {
        auto& p = rig.parameter (index);
        p.setValueNotifyingHost (tk27Product().toNormalised (index, v));
        rig.pump (3);
        rig.recorder.clear();
    }
    Point<float> thumbCentre() { return slider->thumbCentre(); }

    unsigned index;
    ControlRig rig;
    std::shared_ptr<XQVSlider> slider;
};


void typeKeys (ControlRig& rig, const String& text) { rig.type (text); }
void pressKey (ControlRig& rig, int keyCode, int mods = 0) { rig.press (keyCode, mods); }

MouseWheelDetails wheel (float deltaY, bool inertial = false)
{
    MouseWheelDetails w {};
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = inertial;
    return w;
}

/** The value a drag of px pixels from the middle of Glide Time's 70-pixel track lands
    on in a granularity mode, through the product's own curve and steps. */
float glideAfter (float px, int mode)
{
    const auto& p = tk27Product();
    return p.roundToStep (tk27::GlideTime, p.fromNormalised (tk27::GlideTime, 0.5f + px / 70.0f), mode);
}

struct InputPath
{
    const char* name;
    float start;
    std::function<void (OneSlider&)> act;
    float expected;
    int pairs;
};

TEST (XQVSlider, EveryInputPathReachesItsValueInOneGesture)
{
    // Glide Time: 10 to 10000 ms, 1000 in the middle of its 70-pixel track (x 10..80, the
    // thumb 14 wide at x 45 when centred); click zones 2..18 (10 ms) and 72..88 (10000 ms);
    // steps at 1000: fine 5, standard 250, coarse 500 (the decade rule), 25 and 50 below 1000.
    const auto thumb = [] (OneSlider& s) { return s.thumbCentre(); };
    const std::vector<InputPath> paths {
        { "drag on the thumb", 1000.0f,
          [&] (OneSlider& s) { s.rig.editor.dragThrough ({ thumb (s), thumb (s) + Point<float> (7, 0), thumb (s) + Point<float> (14, 3) }); },
          2000.0f, 1 }, // 0.7 of the track is 2050 ms, on the 250 grid 2000
        { "fine drag with Ctrl", 1000.0f,
          [&] (OneSlider& s) { s.rig.editor.dragThrough ({ thumb (s), thumb (s) + Point<float> (10, 0) }, ModifierKeys (ctrl)); },
          1050.0f, 1 }, // a fine step spans 0.1 px, so each pixel is one step of 5 ms
        { "click zone at the bottom", 1000.0f, [] (OneSlider& s) { s.rig.editor.clickAt ({ 5, 16 }); }, 10.0f, 1 },
        { "click zone at the top", 1000.0f, [] (OneSlider& s) { s.rig.editor.clickAt ({ 80, 16 }); }, 10000.0f, 1 },
        { "press on the bare track", 1000.0f, [] (OneSlider& s) { s.rig.editor.clickAt ({ 66, 16 }); }, 3000.0f, 1 },
        { "Ctrl press in a click zone jumps as on the track", 1000.0f,
          [] (OneSlider& s) { s.rig.editor.clickAt ({ 16, 16 }, ModifierKeys (ctrl)); }, 110.0f, 1 },
        { "wheel", 1000.0f, [&] (OneSlider& s) { s.rig.editor.wheelAt (thumb (s), wheel (3.0f)); }, glideAfter (3 * 4.266667f, 1), 1 },
        { "wheel with Ctrl", 1000.0f, [&] (OneSlider& s) { s.rig.editor.wheelAt (thumb (s), wheel (3.0f), ModifierKeys (ctrl)); },
          glideAfter (3 * 4.266667f * 0.25f, 0), 1 },
        { "inertial wheel", 1000.0f, [&] (OneSlider& s) { s.rig.editor.wheelAt (thumb (s), wheel (3.0f, true)); },
          glideAfter (3 * 4.266667f * 0.5f, 1), 1 },
        { "wheel twice in one millisecond", 1000.0f,
          [&] (OneSlider& s)
          {
              s.rig.editor.wheelAt (thumb (s), wheel (3.0f));
              s.rig.editor.wheelAt (thumb (s), wheel (3.0f), {}, 0);
          },
          glideAfter (3 * 4.266667f, 1), 1 },
        { "a wheel too small to move steps once", 1000.0f, [&] (OneSlider& s) { s.rig.editor.wheelAt (thumb (s), wheel (0.01f)); }, 1250.0f, 1 },
        { "arrow up", 1000.0f, [] (OneSlider& s) { pressKey (s.rig, KeyPress::upKey); }, 1250.0f, 1 },
        { "arrow up with Shift (coarse)", 1000.0f, [] (OneSlider& s) { pressKey (s.rig, KeyPress::upKey, shift); }, 1500.0f, 1 },
        { "arrow up with Ctrl (fine)", 1000.0f, [] (OneSlider& s) { pressKey (s.rig, KeyPress::rightKey, ctrl); }, 1005.0f, 1 },
        { "arrow down", 1000.0f, [] (OneSlider& s) { pressKey (s.rig, KeyPress::downKey); }, 975.0f, 1 },
        { "typed quarter note at 120 BPM", 1000.0f,
          [] (OneSlider& s)
          {
              typeKeys (s.rig, "1/4");
              pressKey (s.rig, KeyPress::returnKey);
          },
          500.0f, 1 },
        { "tapped half seconds", 1000.0f,
          [] (OneSlider& s)
          {
              typeKeys (s.rig, "t");
              TestClocks::advance (500);
              typeKeys (s.rig, "t");
          },
          500.0f, 1 },
        { "Alt-click resets", 3000.0f, [] (OneSlider& s) { s.rig.editor.clickAt ({ 30, 16 }, ModifierKeys (alt)); }, 1000.0f, 1 },
        // A double click is two presses: the first (on the thumb, changing nothing) has a
        // pair of its own before the reset's.
        { "double-click resets", 3000.0f, [&] (OneSlider& s) { s.rig.editor.multiClickAt (thumb (s), 2); }, 1000.0f, 2 },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        OneSlider s (tk27::GlideTime);
        s.setPlain (path.start);
        s.slider->wheelEnabled = true;
        s.slider->grabKeyboardFocus();
        s.rig.pump();
        s.rig.recorder.clear();

        path.act (s);
        s.rig.pump (2);

        EXPECT_FLOAT_EQ (s.plain(), path.expected);
        EXPECT_EQ (s.rig.recorder.balancedPairs(), path.pairs) << s.rig.recorder.sequence();
    }
}
}

namespace
{
TEST (XQVSlider, VerticalSlidersRunUpwardsAndTheirZonesByHeight)
{
    // Feedback: 0..200 on a 151 px track from y 14 (50 in the middle); zones by y:
    // 157..173 gives 0, 6..22 gives 200, 81.5..97.5 gives 50.
    struct Case
    {
        const char* name;
        std::function<void (OneSlider&)> act;
        float expected;
    };
    const Case cases[] {
        { "drag up", [] (OneSlider& s) { s.rig.editor.dragThrough ({ s.thumbCentre(), s.thumbCentre() + Point<float> (0, -30) }); },
          tk27Product().roundToStep (tk27::Feedback, tk27Product().fromNormalised (tk27::Feedback, 0.5f + 30.0f / 151.0f), 1) },
        { "zone at the top", [] (OneSlider& s) { s.rig.editor.clickAt ({ 23, 10 }); }, 200.0f },
        { "zone at the bottom", [] (OneSlider& s) { s.rig.editor.clickAt ({ 23, 170 }); }, 0.0f },
        { "Ctrl drag down by fine steps", [] (OneSlider& s) { s.rig.editor.dragThrough ({ s.thumbCentre(), s.thumbCentre() + Point<float> (0, 12) }, ModifierKeys (ctrl)); },
          44.0f }, // a step of 1 spans 1 px at 50, so a fine step needs 2: 12 px down is 6 steps
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OneSlider s (tk27::Feedback);
        s.setPlain (50.0f);
        s.rig.pump (10);
        s.rig.recorder.clear();
        c.act (s);
        s.rig.pump();
        EXPECT_FLOAT_EQ (s.plain(), c.expected);
        EXPECT_EQ (s.rig.recorder.balancedPairs(), 1);
    }
}

TEST (XQVSlider, AFineDragShorterThanTwiceAStepDoesNothing)
{
    // A/B Time Sync: 0..100 on 156 px, a step of 1 spans 1.56 px, so a fine step needs 3.12.
    OneSlider s (tk27::ABTimeSync);
    s.setPlain (50.0f);
    s.rig.pump (10);
    const auto t = s.thumbCentre();
    s.rig.editor.dragThrough ({ t, t + Point<float> (1, 0) }, ModifierKeys (ctrl));
    EXPECT_EQ (s.plain(), 50.0f);
    s.rig.editor.dragThrough ({ t, t + Point<float> (2, 0) }, ModifierKeys (ctrl));
    EXPECT_EQ (s.plain(), 51.0f);
}

TEST (XQVSlider, APressOnTheThumbChangesNothing)
{
    OneSlider s (tk27::ABTimeSync);
    s.setPlain (30.0f);
    s.rig.pump (10);
    s.rig.editor.clickAt (s.thumbCentre() + Point<float> (3, 2));
    s.rig.pump();
    EXPECT_EQ (s.plain(), 30.0f);
    EXPECT_EQ (s.rig.recorder.sequence(), "b e");
}

TEST (XQVSlider, ThumbsOfOtherStylesTiltAndTheirHitTestFollows)
{
    // The transform alone: a 44 degree tilt about the thumb's centre on the track line.
    SliderGeometry g;
    g.horizontal = true;
    g.controlStyle = 0;
    g.trackRect = { 10.0f, 0.0f, 100.0f, 40.0f };
    const Rectangle<float> thumb { 50.0f, -10.0f, 20.0f, 20.0f };
    const auto t = XQVSlider::thumbTransform (thumb, 40.0f, g, true);
    const auto rightEnd = Point<float> (70.0f, 0.0f).transformedBy (t);
    EXPECT_NEAR (rightEnd.x, 60.0f + 10.0f * std::cos (44.0f * MathConstants<float>::pi / 180.0f), 1e-4f);
    EXPECT_NEAR (rightEnd.y, 20.0f - 10.0f * std::sin (44.0f * MathConstants<float>::pi / 180.0f), 1e-4f); // raised
    g.controlStyle = 10;
    EXPECT_EQ (XQVSlider::thumbTransform (thumb, 40.0f, g, true), AffineTransform::translation (0.0f, 20.0f));
    g.horizontal = false;
    EXPECT_EQ (XQVSlider::thumbTransform (thumb, 40.0f, g, true), AffineTransform::translation (60.0f, 0.0f));
}
}
