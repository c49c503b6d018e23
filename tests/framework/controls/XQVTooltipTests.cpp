#include "framework/controls/XQVTooltipClient.h"
#include "framework/controls/XQVTooltipWindow.h"

#include <gtest/gtest.h>

using namespace juce;

TEST (XQVTooltipClient, ShownOnlyWhileHoveredAndAskedFor)
{
    XQVTooltipClient c;
    c.setTooltipText ("Delay time");
    EXPECT_EQ (c.getTooltip(), String()) << "stored, not shown";

    c.showTooltip(); // not hovered
    EXPECT_FALSE (c.shown);
    EXPECT_EQ (c.getTooltip(), String());

    c.hovered = true;
    c.showTooltip();
    EXPECT_TRUE (c.shown);
    EXPECT_EQ (c.getTooltip(), "Delay time");

    // While shown, a new text replaces the visible tip at once.
    c.setTooltipText ("Feedback");
    EXPECT_EQ (c.getTooltip(), "Feedback");

    c.hideTooltip();
    EXPECT_FALSE (c.shown);
    EXPECT_FALSE (c.hovered);
    EXPECT_EQ (c.getTooltip(), String());

    // While hidden a new text is only stored, and shows at the next hover.
    c.setTooltipText ("Wobble");
    EXPECT_EQ (c.getTooltip(), String());
    c.hovered = true;
    c.showTooltip();
    EXPECT_EQ (c.getTooltip(), "Wobble");
    c.showTooltip(); // already shown: nothing
    EXPECT_TRUE (c.shown);
}

TEST (XQVTooltipWindow, OnlyTheInnerPartTakesTheMouse)
{
    XQVTooltipWindow window;

    window.setSize (100, 40);
    struct Row
    {
        int x, y;
        bool hit;
    };
    for (const auto r : { Row { 12, 12, true }, Row { 87, 27, true }, Row { 50, 20, true }, Row { 11, 20, false },
                          Row { 88, 20, false }, Row { 50, 11, false }, Row { 50, 28, false }, Row { -1, -1, false } })
        EXPECT_EQ (window.hitTest (r.x, r.y), r.hit) << r.x << "," << r.y;

    // 24 pixels or less across: no point is 12 inside on both sides.
    for (const int side : { 24, 20, 0 })
    {
        window.setSize (side, 200);
        for (int x = 0; x < side; ++x)
            EXPECT_FALSE (window.hitTest (x, 100)) << side << " " << x;
    }
    window.setSize (25, 25);
    EXPECT_TRUE (window.hitTest (12, 12));
}
