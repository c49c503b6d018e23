// The ledger of a frame's elements: where two frames differ, and the merging of the
// rectangles a frame then composes.

#include "framework/drawing/XQVFrameLedger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Element = XQVFrameLedger::Element;
using juce::Rectangle;

// Only the addresses of these ints count: an element built on the same slot in two frames is the
// same element to the ledger.
int keys[8] {};

// Keeps the order of the list, because order is part of the comparison: the same elements added in
// another order count as a change of the whole frame.
XQVFrameLedger ledgerOf (const std::vector<Element>& elements)
{
    XQVFrameLedger ledger;
    for (const auto& e : elements)
        ledger.add (e);
    return ledger;
}

/** The pixels the rectangles cover, each counted once. */
int64_t coveredPixels (const juce::RectangleList<int>& list)
{
    auto copy = list;
    copy.consolidate();
    int64_t n = 0;
    for (const auto& r : copy)
        n += (int64_t) r.getWidth() * r.getHeight();
    return n;
}

const Rectangle<int> frame { 0, 0, 400, 300 };
// Covers the whole frame, so a new version of this one element makes all of it compose again.
const Element artwork { &keys[0], frame, {}, 1, 1.0f };
const Element ring { &keys[1], { 60, 20, 40, 40 }, { 60, 20 }, 7, 1.0f };
const Element knob { &keys[2], { 200, 100, 50, 50 }, { 200, 100 }, 3, 1.0f };
}

TEST (XQVFrameLedger, OnlyWhatChangedIsComposedAgain)
{
    const auto before = ledgerOf ({ artwork, ring, knob });
    struct Case
    {
        const char* what;
        std::vector<Element> after;
        std::vector<Rectangle<int>> expected; // the union of these
    };
    // Area and origin move together by 30. The old area spans x 60 to 100 and the new one 90 to
    // 130, so they share 10 columns and the union is 70 × 40 = 2800 pixels, not 3200.
    auto moved = ring;
    moved.area = moved.area.translated (30, 0);
    moved.origin.x += 30;
    auto repainted = knob;
    repainted.version = 4;
    auto faded = knob;
    faded.opacity = 0.5f;
    auto shifted = ring; // under a fixed clip: the same area, its content moved
    shifted.origin.x += 0.5f;
    // Goes from version 7 to 8 and reports damage counted from 7, the version drawn before, so 6 ×
    // 6 = 36 pixels are enough instead of the ring's 1600.
    auto damaged = ring;
    damaged.version = 8;
    damaged.damage = { 70, 30, 6, 6 };
    damaged.damageBase = 7;
    damaged.hasDamage = true;
    auto staleDamage = damaged; // damage counted from a version the frame before did not draw
    staleDamage.damageBase = 5;
    auto redrawnArtwork = artwork;
    redrawnArtwork.version = 2;

    const Case cases[] {
        { "nothing", { artwork, ring, knob }, {} },
        { "a move: where it was and where it is", { artwork, moved, knob }, { ring.area, moved.area } },
        { "new pixels", { artwork, ring, repainted }, { knob.area } },
        { "a new opacity", { artwork, ring, faded }, { knob.area } },
        { "content shifted in the same area", { artwork, shifted, knob }, { ring.area } },
        { "only the damage it reports", { artwork, damaged, knob }, { damaged.damage } },
        { "damage from an older version", { artwork, staleDamage, knob }, { ring.area } },
        { "gone", { artwork, knob }, { ring.area } },
        { "come", { artwork, ring, knob, Element { &keys[3], { 10, 10, 5, 5 }, {}, 1, 1.0f } }, { { 10, 10, 5, 5 } } },
        { "the artwork: everything", { redrawnArtwork, ring, knob }, { frame } },
        { "the order changed: everything", { artwork, knob, ring }, { frame } },
    };
    for (const auto& c : cases)
    {
        const auto changed = XQVFrameLedger::changedAreas (before, ledgerOf (c.after), frame);
        juce::RectangleList<int> expected;
        for (const auto& r : c.expected)
            expected.add (r);
        // Equal counts alone would also pass for a region of the right size in the wrong place.
        // The union below must not grow past the expected count either, and the two checks
        // together pin the region itself.
        EXPECT_EQ (coveredPixels (changed), coveredPixels (expected)) << c.what;
        auto both = expected;
        both.add (changed);
        EXPECT_EQ (coveredPixels (both), coveredPixels (expected)) << c.what << ": nothing beyond";
    }

    // Areas past the frame are cut to it.
    auto outside = knob;
    // Spans x 380 to 430 and y 280 to 330, so only its first 20 columns and rows lie inside the
    // 400 × 300 frame.
    outside.area = { 380, 280, 50, 50 };
    outside.version = 9;
    const auto cut = XQVFrameLedger::changedAreas (ledgerOf ({ artwork, knob }), ledgerOf ({ artwork, outside }), frame);
    EXPECT_TRUE (frame.contains (cut.getBounds()));
}

TEST (XQVFrameLedger, MergedRegionsCoverEveryChangeAndStayFew)
{
    // Six columns by five rows of separate 20 × 20 squares. Adding without merging keeps all 31
    // entries, including the overlap, so the reduction is left to the call under test.
    juce::RectangleList<int> many;
    for (int i = 0; i < 30; ++i)
        many.addWithoutMerging ({ (i % 6) * 60, (i / 6) * 50, 20, 20 });
    many.addWithoutMerging ({ 5, 5, 30, 30 }); // overlaps the first

    for (const int limit : { 1, 4, 8 })
    {
        const auto merged = XQVFrameLedger::simplified (many, limit);
        EXPECT_LE (merged.getNumRectangles(), limit) << limit;
        for (const auto& r : many)
            EXPECT_TRUE (merged.containsRectangle (r)) << limit << ": every change still composed";
        // No pixel composed twice.
        for (int i = 0; i < merged.getNumRectangles(); ++i)
            for (int j = i + 1; j < merged.getNumRectangles(); ++j)
                EXPECT_FALSE (merged.getRectangle (i).intersects (merged.getRectangle (j))) << limit;
    }
    // Few already: kept apart, not swallowed in one box.
    juce::RectangleList<int> two;
    two.addWithoutMerging ({ 0, 0, 10, 10 });
    two.addWithoutMerging ({ 300, 200, 10, 10 });
    // Two squares of 100 pixels each make 200; one box around both would be 310 × 210 = 65100.
    EXPECT_EQ (coveredPixels (XQVFrameLedger::simplified (two, 8)), 200);
}
