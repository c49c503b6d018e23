// The number control on TK27's tempo and tape fields: drags at their scale, fine drags,
// taps by click, snap values by coarse steps, typed values and the text it shows.

#include "ControlRig.h"

#include "framework/controls/XQVNumberControl.h"
#include "framework/core/XQVHelpers.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

using namespace juce;
using corvane::test::ControlRig;

namespace
{
const XQVProduct& tk27Product() { return tk27::product(); }

constexpr auto shift = ModifierKeys::shiftModifier;
constexpr auto ctrl = ModifierKeys::ctrlModifier;

struct Numbers
{
    Numbers() : rig (tk27Product(), { 0, 0, 902, 360 }) {}

    std::shared_ptr<XQVNumberControl> add (unsigned index)
    {
        auto c = rig.add (std::make_shared<XQVNumberControl> (&rig.parameter (index), index), index);
        c->setHostTempo (120.0);
        rig.pump (3);
        rig.recorder.clear();
        return c;
    }

    Point<float> centreOf (unsigned index) const
    {
        return tk27Product().definition (index).bounds.getPosition() + tk27Product().definition (index).contentBounds.getCentre();
    }

    ControlRig rig;
};

TEST (XQVNumberControl, ADragOf124PixelsCoversTheWholeRange)
{
    // Tempo BPM: a 60-pixel box, so the scale is the minimum of 124; 120 BPM in the middle.
    Numbers n;
    auto bpm = n.add (tk27::TempoBPM);
    EXPECT_FLOAT_EQ (bpm->getDragScale(), 124.0f);
    const auto p = n.centreOf (tk27::TempoBPM);
    n.rig.editor.dragThrough ({ p, p + Point<float> (31, 0), p + Point<float> (62, 0) });
    EXPECT_EQ (n.rig.plain (tk27::TempoBPM), 300.0f);
    EXPECT_EQ (n.rig.recorder.balancedPairs(), 1);
    n.rig.editor.dragThrough ({ p, p - Point<float> (200, 0) });
    EXPECT_EQ (n.rig.plain (tk27::TempoBPM), 30.0f);

    // The pre-process gain is vertical: up raises it.
    auto gain = n.add (tk27::PreprocessInputGain);
    const auto g = n.centreOf (tk27::PreprocessInputGain);
    n.rig.editor.dragThrough ({ g, g - Point<float> (0, 62) });
    EXPECT_EQ (n.rig.plain (tk27::PreprocessInputGain), 30.0f);
}

TEST (XQVNumberControl, FineDragsTakeThreeTimesAStepsSpanPerStep)
{
    // At 120 BPM a fine step of 0.1 spans less than a pixel: each step takes 3 pixels.
    struct Case
    {
        float px;
        float expected;
    };
    for (const auto& c : { Case { 1.0f, 120.0f }, Case { 2.0f, 120.1f }, Case { 9.0f, 120.3f }, Case { -9.0f, 119.7f } })
    {
        SCOPED_TRACE (c.px);
        Numbers n;
        n.add (tk27::TempoBPM);
        const auto p = n.centreOf (tk27::TempoBPM);
        n.rig.editor.dragThrough ({ p, p + Point<float> (c.px, 0) }, ModifierKeys (ctrl));
        EXPECT_NEAR (n.rig.plain (tk27::TempoBPM), c.expected, 1e-4f);
    }
}

TEST (XQVNumberControl, APressNeverChangesTheValueButClicksTap)
{
    Numbers n;
    auto ms = n.add (tk27::TempoMS);
    const auto p = n.centreOf (tk27::TempoMS);
    // Three clicks 300 ms apart: the first starts the clock, each later one writes 300 ms.
    for (int i = 0; i < 3; ++i)
        n.rig.editor.dragSteps ({ { p, {} } }, 100);
    n.rig.pump();
    EXPECT_EQ (n.rig.plain (tk27::TempoMS), 300.0f);
    EXPECT_EQ (ms->getTapTempoState()->source, XQVControl::tapFromMouse);
    // Every press has its mouse gesture; the two taps have a key gesture each, inside them.
    EXPECT_EQ (n.rig.recorder.count ('v'), 2);
    EXPECT_GE (n.rig.recorder.balancedPairs(), 3);
}

TEST (XQVNumberControl, CoarseStepsLandOnTheThirdOctaves)
{
    Numbers n;
    auto freq = n.add (tk27::FilterFreq);
    freq->grabKeyboardFocus();
    n.rig.press (KeyPress::upKey, shift);
    EXPECT_EQ (n.rig.plain (tk27::FilterFreq), 630.0f);
    n.rig.press (KeyPress::downKey, shift);
    n.rig.press (KeyPress::downKey, shift);
    EXPECT_EQ (n.rig.plain (tk27::FilterFreq), 400.0f);
    n.rig.press (KeyPress::upKey);
    EXPECT_EQ (n.rig.plain (tk27::FilterFreq), 401.0f);
}

TEST (XQVNumberControl, TypedValuesAndTheTextShown)
{
    Numbers n;
    auto freq = n.add (tk27::FilterFreq);
    freq->grabKeyboardFocus();
    n.rig.type ("2.5k");
    n.rig.pump();
    // While typing the box shows the entry, upper-cased, with a caret.
    auto text = freq->getPainter()->data.staging.text;
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->lines[0].runs.front().text, "2.5K");
    n.rig.press (KeyPress::returnKey);
    EXPECT_EQ (n.rig.plain (tk27::FilterFreq), 2500.0f);
    n.rig.pump();
    text = freq->getPainter()->data.staging.text;
    ASSERT_NE (text, nullptr);
    ASSERT_GE (text->lines[0].runs.size(), 2u);
    EXPECT_EQ (text->lines[0].runs[0].text, "2.50");
    EXPECT_EQ (String::fromUTF8 (text->lines[0].runs.back().text.c_str()), iconGlyphText ("kHz", 0));

    // A quarter note at 120 BPM is 2 Hz, below the filter's range.
    n.rig.type ("1/4");
    n.rig.press (KeyPress::returnKey);
    EXPECT_EQ (n.rig.plain (tk27::FilterFreq), 20.0f);
}
}
