/*
 * Gives XQVLayoutComponent a small gzipped drawing document and checks, by drawn colours and read
 * counters, which groups it shows and when it reads them again. The fixture installs the document
 * as the drawing source before each test and clears it afterwards. The tests set the language,
 * theme or hidden parameters and then draw, since a changed input is acted on only at the next
 * draw. Nearly every group, language and theme has its own fill, so one pixel per square tells
 * where it was read from.
 */
#include "framework/drawing/XQVLayoutComponent.h"
#include "framework/editor/XQVLanguage.h"

#include "platform/skia/CanvasTestSupport.h"
#include "support/GzipTestData.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using juce::XQVLayoutComponent;

namespace
{
// The points start at 0 and are relative to the bounds, so x moves the square without touching its
// outline. The verbs match the four points: one move, three lines and a close.
json square (uint32_t colour, uint32_t dark, float x, float size)
{
    return { { "default", { { "fill", { "f", colour } } } },
             { "dark", { { "fill", { "f", dark } } } },
             { "bounds", { x, 0, size, size } },
             { "sk_pts", { { 0, 0 }, { size, 0 }, { size, size }, { 0, size } } },
             { "sk_verbs", { 0, 1, 1, 1, 5 } } };
}

// Backgrounds at x 0..10, clump labels at x 20..30; an element that shows only while
// parameter 5 is hidden at x 40..50.
class LayoutComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto hidden = square (0xff0000ffu, 0xff0000ffu, 40, 10);
        hidden["hideIfParametersVisible"] = { 5 };
        const json doc = {
            { "bg", json::array ({ square (0xffff0000u, 0xff800000u, 0, 10), hidden }) },
            { "bg-adv", json::array ({ square (0xff00ff00u, 0xff008000u, 0, 10) }) },
            { "clump-labels", { { "en", json::array ({ square (0xff0000ffu, 0xff000080u, 20, 10) }) },
                                { "ja", json::array ({ square (0xffffff00u, 0xff808000u, 20, 10) }) } } },
        };
        bytes = corvane::test::gzip (doc.dump());
        juce::XQDrawingJSON::setSource ({ bytes.data(), bytes.size(), {} });
    }

    void TearDown() override { juce::XQDrawingJSON::setSource ({}); }

    static corvane::test::Pixels draw (XQVLayoutComponent& c)
    {
        return corvane::test::renderRaster (60, 10, [&] (SkCanvas& canvas) { c.drawOnCanvas (&canvas); });
    }

    // Samples row 5, the middle of the ten-pixel squares, and leaves alpha out; a test that
    // expects nothing drawn checks alpha itself.
    static uint32_t rgb (const corvane::test::Pixels& p, int x)
    {
        return (uint32_t) p.red (x, 5) << 16 | (uint32_t) p.green (x, 5) << 8 | p.blue (x, 5);
    }

    // A member, so that the pointer given to setSource stays valid until TearDown clears the
    // source.
    std::string bytes;
};

TEST_F (LayoutComponent, FirstDrawUsesTheConstructorsInputs)
{
    XQVLayoutComponent dark (XQVLanguage::Japanese, 1, false);
    const auto p = draw (dark);
    EXPECT_EQ (rgb (p, 5), 0x800000u);
    EXPECT_EQ (rgb (p, 25), 0x808000u);

    // With the last argument true the background comes from "bg-adv", which is green in theme 0.
    XQVLayoutComponent pane (XQVLanguage::English, 0, true);
    const auto q = draw (pane);
    EXPECT_EQ (rgb (q, 5), 0x00ff00u);
    EXPECT_EQ (q.alpha (25, 5), 0); // the pane has no labels
}

TEST_F (LayoutComponent, RereadsOnlyWhatTheChangedInputsAffect)
{
    XQVLayoutComponent c (XQVLanguage::English, 0, false);
    draw (c);
    EXPECT_EQ (c.backgroundReads(), 1);
    EXPECT_EQ (c.clumpLabelReads(), 1);

    // Two theme changes between draws that end where they started: nothing is read.
    c.setTheme (1);
    c.setTheme (0);
    draw (c);
    EXPECT_EQ (c.backgroundReads(), 1);
    EXPECT_EQ (c.clumpLabelReads(), 1);

    // A language change reads the labels, not the background.
    c.setLanguage (XQVLanguage::Japanese);
    auto p = draw (c);
    EXPECT_EQ (c.backgroundReads(), 1);
    EXPECT_EQ (c.clumpLabelReads(), 2);
    EXPECT_EQ (rgb (p, 25), 0xffff00u);

    // The same hidden set again: no read; a new one: both.
    c.setElementStates ({});
    draw (c);
    EXPECT_EQ (c.backgroundReads(), 1);
    // Hiding parameter 5 brings in the blue square at x 40 to 50. Labels are filtered by the same
    // set, so both counters rise.
    c.setElementStates ({ 5 });
    p = draw (c);
    EXPECT_EQ (c.backgroundReads(), 2);
    EXPECT_EQ (c.clumpLabelReads(), 3);
    EXPECT_EQ (rgb (p, 45), 0x0000ffu);

    c.setTheme (1);
    p = draw (c);
    EXPECT_EQ (rgb (p, 5), 0x800000u);
    EXPECT_EQ (c.backgroundReads(), 3);
}

TEST_F (LayoutComponent, EmptyGroupsAreReadAgain)
{
    // A language without labels leaves the labels empty: read on every draw.
    XQVLayoutComponent c (XQVLanguage::Korean, 0, false);
    draw (c);
    draw (c);
    EXPECT_EQ (c.clumpLabelReads(), 2);
    EXPECT_EQ (c.backgroundReads(), 1);
}

TEST_F (LayoutComponent, TakesNoClicksAndNoFocus)
{
    XQVLayoutComponent c (XQVLanguage::English, 0, false);
    // Both start true, so the false values can only have been written by the call.
    bool self = true, children = true;
    c.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (c.getWantsKeyboardFocus());
}
}
