// The range control on the small product's Low and High: thumbs drag their own value,
// the bar drags both, arrows step both, the bar and ring follow, and the inactive and
// disabled states reach the whole control.

#include "ControlRig.h"
#include "SmallProduct.h"

#include "framework/controls/XQVRangeControl.h"

#include <gtest/gtest.h>

using namespace juce;
using corvane::test::ControlRig;
using corvane::test::SmallProduct;

namespace
{
const XQVProduct& small() { return SmallProduct::get().product; }

struct Range
{
    Range() : rig (small(), { 0, 0, 340, 300 })
    {
        range = std::make_shared<XQVRangeControl> (&rig.parameter (SmallProduct::Low), SmallProduct::Low,
                                                   &rig.parameter (SmallProduct::High), SmallProduct::High);
        rig.editor.add (range, small().definition (SmallProduct::Low).bounds.toNearestInt());
        range->setLanguage ({ 0, 0, true });
        for (auto* s : { &range->getLowSlider(), &range->getHighSlider() })
        {
            s->isKeyStillDown = [this] (int code) { return rig.held.count (code) != 0; };
            // Not owned by the rig: the range control holds them.
            rig.controls.push_back (std::shared_ptr<XQVControl> (std::shared_ptr<XQVControl>(), s));
        }
        frames (12);
        rig.recorder.clear();
    }

    /** The editor's frames: the values reach the sliders, the control updates. */
    void frames (int n) { rig.pump (n); }

    Point<float> inEditor (Point<float> local) const { return rig.editor.getLocalPoint (range.get(), local); }

    ControlRig rig;
    std::shared_ptr<XQVRangeControl> range;
};

TEST (XQVRangeControl, EachThumbDragsItsOwnValue)
{
    // A 200-pixel track from x 20: Low 20 sits at x 60, High 80 at x 180.
    Range r;
    const auto low = r.range->getLowSlider().thumbCentre();
    const auto high = r.range->getHighSlider().thumbCentre();
    EXPECT_LT (low.y, 25.0f);  // above the track line
    EXPECT_GT (high.y, 25.0f); // below it
    EXPECT_NEAR (low.x, 60.0f, 6.0f);  // leaning a little towards its end
    EXPECT_NEAR (high.x, 180.0f, 6.0f);

    r.rig.editor.dragThrough ({ r.inEditor (low), r.inEditor (low) + Point<float> (20, 0) });
    r.frames (12);
    EXPECT_EQ (r.rig.plain (SmallProduct::Low), 30.0f);
    EXPECT_EQ (r.rig.plain (SmallProduct::High), 80.0f);

    const auto h = r.range->getHighSlider().thumbCentre();
    r.rig.editor.dragThrough ({ r.inEditor (h), r.inEditor (h) - Point<float> (40, 0) });
    EXPECT_EQ (r.rig.plain (SmallProduct::High), 60.0f);
    EXPECT_EQ (r.rig.plain (SmallProduct::Low), 30.0f);
}

TEST (XQVRangeControl, DraggingTheBarMovesBothValuesAndEachStopsAtItsEnd)
{
    Range r;
    const auto bar = r.inEditor ({ 120.0f, 25.0f });
    r.rig.editor.dragThrough ({ bar, bar + Point<float> (20, 0) });
    EXPECT_EQ (r.rig.plain (SmallProduct::Low), 30.0f);
    EXPECT_EQ (r.rig.plain (SmallProduct::High), 90.0f);
    EXPECT_EQ (r.rig.recorder.count ('b'), 2); // one gesture per parameter
    EXPECT_EQ (r.rig.recorder.balancedPairs(), -1) << "the two parameters' gestures overlap";
    EXPECT_EQ (r.rig.recorder.count ('e'), 2);
    r.frames (12);

    r.rig.editor.dragThrough ({ bar, bar + Point<float> (60, 0) });
    EXPECT_EQ (r.rig.plain (SmallProduct::Low), 60.0f);
    EXPECT_EQ (r.rig.plain (SmallProduct::High), 100.0f);
}

TEST (XQVRangeControl, ArrowsStepBothValuesEachByItsOwnSteps)
{
    Range r;
    r.rig.editor.clickAt (r.inEditor ({ 120.0f, 25.0f })); // the bar: the control takes the focus
    r.frames (2);
    ASSERT_TRUE (r.range->hasKeyboardFocus (false));
    r.rig.recorder.clear();
    r.rig.press (KeyPress::rightKey);
    EXPECT_EQ (r.rig.plain (SmallProduct::Low), 21.0f);
    EXPECT_EQ (r.rig.plain (SmallProduct::High), 81.0f);
    r.rig.press (KeyPress::leftKey, ModifierKeys::shiftModifier);
    EXPECT_EQ (r.rig.plain (SmallProduct::Low), 20.0f);
    EXPECT_EQ (r.rig.plain (SmallProduct::High), 80.0f);
    EXPECT_EQ (r.rig.recorder.count ('b'), 4);
    EXPECT_EQ (r.rig.recorder.count ('e'), 4);

    // Arrows held as the focus goes leave no gesture open.
    r.rig.hold (KeyPress::rightKey);
    r.rig.editor.grabKeyboardFocus();
    r.frames (1);
    EXPECT_FALSE (r.rig.parameter (SmallProduct::Low).hasOpenGesture());
    EXPECT_FALSE (r.rig.parameter (SmallProduct::High).hasOpenGesture());
}

TEST (XQVRangeControl, TheBarSpansTheThumbsAndTheRingGoesWithoutWidth)
{
    Range r;
    auto data = r.range->getRangePainter()->data.staging;
    EXPECT_FLOAT_EQ (data.bar.getX(), r.range->getLowSlider().thumbCentre().x);
    EXPECT_FLOAT_EQ (data.bar.getWidth(), r.range->getHighSlider().thumbCentre().x); // right edge
    EXPECT_FLOAT_EQ (data.bar.getY(), 25.0f - 5.5f);
    EXPECT_TRUE (r.range->ringData->visible.get());

    r.rig.parameter (SmallProduct::High).setValueNotifyingHost (0.1f); // below Low
    r.frames (12);
    EXPECT_FALSE (r.range->ringData->visible.get());
}

TEST (XQVRangeControl, InactiveOrDisabledTheWholeControlFollows)
{
    Range r;
    EXPECT_FLOAT_EQ (r.range->getAlpha(), 1.0f);
    r.range->getLowSlider().setDisabledBy (SmallProduct::Master, true);
    r.frames (2);
    EXPECT_NEAR (r.range->getAlpha(), 0.4f, 0.005f);

    r.range->getHighSlider().setSuppressed (true, false);
    bool self = true, children = true;
    r.range->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    r.range->getHighSlider().setSuppressed (false, false);
    r.range->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);
}
}
