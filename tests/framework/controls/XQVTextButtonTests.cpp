/*
 * Drives buttons and a two-button row with simulated mouse, key and frame events in a test window,
 * then reads the outcome in one of three places: the signals a button sends, the record it hands
 * to its painter, or the alpha and colour of rendered pixels. Clicks gathers the signals in order,
 * and Backdrop counts presses that a button lets through. Where a look is animated, frame() must
 * come before render() in each pass, and settle() repeats that pair until the picture is steady
 * enough to measure. Pixel checks render at scale 1, so component coordinates serve as image
 * coordinates.
 */
#include "WidgetHarness.h"

#include "framework/controls/XQVTextButton.h"
#include "framework/controls/XQVTextButtonRow.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;
using corvane::test::WidgetEditor;

namespace
{
// Collects one button's signals in the order they arrive. The connected lambdas hold the address
// of this object, so it must stay where it was built; the tests keep it as a local and neither
// copy nor move it.
struct Clicks : XQVSignals::Trackable
{
    explicit Clicks (XQVTextButton& b)
    {
        // The state in the pair is the one after the click: the first click on a two-state button
        // with id 4 is stored as { 1, 4 }.
        b.clickedSignal.connect (this, [this] (unsigned state, unsigned id) { clicks.push_back ({ state, id }); });
        b.altClickedSignal.connect (this, [this] (unsigned id) { alt.push_back (id); });
        b.ctrlClickedSignal.connect (this, [this] (unsigned id) { ctrl.push_back (id); });
        // Filled when a flash ends, whether it ran its full course or was stopped part-way.
        b.flashFinishedSignal.connect (this, [this] (unsigned id) { flashes.push_back (id); });
    }

    std::vector<std::pair<unsigned, unsigned>> clicks;
    std::vector<unsigned> alt, ctrl, flashes;
};

/** Records the presses that reach it. */
struct Backdrop : XQVComponent
{
    // Handles the press itself without calling the base class. The flag is overwritten by each
    // press, so it describes just the last one, while the count keeps growing.
    void mouseDown (const MouseEvent& e) override
    {
        ++downs;
        lastWasRight = e.mods.isRightButtonDown();
    }
    int downs = 0;
    bool lastWasRight = false;
};

// getBounds() is relative to the parent, so the result is a window position just for components
// placed directly in the window, as the buttons clicked through this helper are.
Point<float> centreOf (const Component& c)
{
    return c.getBounds().getCentre().toFloat();
}

/** Alpha of the editor picture at a point. */
int alphaAt (const Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

/** Frames until both animations of the button have come to rest. */
void settle (WidgetEditor& editor, int frames = 20)
{
    // Both calls belong in each pass: frame() advances the widgets and render() draws what they
    // handed over. Tests that wait for a colour to finish easing use the default of 20 passes;
    // those that check shapes or content get by with 3.
    for (int i = 0; i < frames; ++i)
    {
        editor.frame();
        editor.render (1.0f);
    }
}
}

TEST (XQVTextButton, ConstructionDefaults)
{
    struct Row
    {
        unsigned requested, states;
        uint32_t onFill, onOutline;
    };
    // A request for 0 states still gives a button with one. Rows with two or more states get the
    // translucent black on-look in slots 2 and 3, while one-state buttons keep those slots at 0,
    // as they have no on state to show.
    for (const auto r : { Row { 0, 1, 0, 0 }, Row { 1, 1, 0, 0 }, Row { 2, 2, 0x66000000, 0x40000000 }, Row { 5, 5, 0x66000000, 0x40000000 } })
    {
        XQVTextButton b (7, r.requested);
        EXPECT_EQ (b.getNumStates(), r.states);
        EXPECT_EQ (b.getId(), 7u);
        EXPECT_EQ (b.getState(), 0u);
        EXPECT_FALSE (b.getMouseClickGrabsKeyboardFocus());
        EXPECT_TRUE (b.cyclesOnClick);
        EXPECT_TRUE (b.tooltipsEnabled);
        EXPECT_TRUE (b.needsRedraw);
        const auto& s = *b.getScaffold();
        EXPECT_EQ (s.findColour (0), 0u);
        EXPECT_EQ (s.findColour (1), 0u);
        EXPECT_EQ (s.findColour (2), r.onFill);
        EXPECT_EQ (s.findColour (3), r.onOutline);
        // Slot 4 is the hover overlay, the same for any number of states. Its alpha 0x1a is 26 of
        // 255, about 10 %, the value the hover test later measures in the picture.
        EXPECT_EQ (s.findColour (4), 0x1a000000u);
        EXPECT_EQ (s.findColour (5), 0u);
    }

    // The record reaches the render thread before anything else is set.
    XQVTextButton b (0, 2);
    // Read straight after construction, with no size, text or frame yet: the painter must find a
    // record with undimmed content in the off look rather than a null pointer.
    const auto first = b.getPainter()->data.read();
    ASSERT_NE (first.record, nullptr);
    EXPECT_FLOAT_EQ (first.record->flashAlpha, 1.0f);
    EXPECT_FALSE (first.record->on);

    b.setSize (80, 24);
    // Setting the size publishes a new record. For 80 × 24 the scale is 5 / sqrt (1920), about
    // 0.114, so larger buttons bump by a smaller fraction of their size.
    EXPECT_NEAR (b.getPainter()->data.read().record->bumpScale, 5.0f / std::sqrt (80.0f * 24.0f), 1e-6f);
}

// The expected curve is sin (π sin (l π/2)), which starts and ends at 0. At l = 0.5 the inner sine
// is 0.707 and the result about 0.80; at l = 0.25 it is 0.383 and about 0.93. The peak therefore
// comes early, at one third, and the fall takes longer than the rise.
TEST (XQVTextButton, BumpRisesAndFalls)
{
    struct Row
    {
        float level, bump;
    };
    const float pi = MathConstants<float>::pi;
    for (const auto r : { Row { 0.0f, 0.0f }, Row { 0.5f, std::sin (std::sin (pi / 4) * pi) }, Row { 1.0f, 0.0f },
                          Row { 0.25f, std::sin (std::sin (pi / 8) * pi) } })
        EXPECT_NEAR (XQVTextButton::Painter::bumpAt (r.level), r.bump, 1e-5f) << r.level;
    // The top of the bump: sin (l π/2) = 1/2.
    EXPECT_NEAR (XQVTextButton::Painter::bumpAt (1.0f / 3.0f), 1.0f, 1e-5f);
}

TEST (XQVTextButton, ClicksAndReturnCycleTheStates)
{
    WidgetEditor editor (300, 120);
    auto single = std::make_shared<XQVTextButton> (3, 1);
    auto toggle = std::make_shared<XQVTextButton> (4, 2);
    editor.add (single, { 10, 10, 80, 24 });
    editor.add (toggle, { 110, 10, 80, 24 });
    Clicks one (*single), two (*toggle);

    // With one state the cycle wraps from 0 to 0, so the state can't show that a click arrived.
    // The signal is sent all the same, once per click.
    for (int i = 0; i < 3; ++i)
        editor.clickAt (centreOf (*single));
    EXPECT_EQ (single->getState(), 0u);
    ASSERT_EQ (one.clicks.size(), 3u);
    for (const auto& c : one.clicks)
        EXPECT_EQ (c, (std::pair<unsigned, unsigned> (0, 3)));

    editor.clickAt (centreOf (*toggle));
    EXPECT_EQ (toggle->getState(), 1u);
    editor.clickAt (centreOf (*toggle));
    EXPECT_EQ (toggle->getState(), 0u);

    // Return on the focused button, through the peer's key dispatch.
    toggle->setWantsKeyboardFocus (true);
    // The clicks above gave the button no focus, because buttons are built with focus on click
    // turned off. It has to accept focus first and then take it explicitly, or Return would not
    // reach it.
    toggle->grabKeyboardFocus();
    ASSERT_TRUE (toggle->hasKeyboardFocus (false));
    EXPECT_TRUE (editor.key (KeyPress (KeyPress::returnKey)));
    EXPECT_EQ (toggle->getState(), 1u);
    EXPECT_TRUE (editor.key (KeyPress (KeyPress::returnKey)));
    EXPECT_EQ (toggle->getState(), 0u);
    // Two clicks and then two Returns: both kinds of input cycle the state and report through the
    // same signal.
    const std::vector<std::pair<unsigned, unsigned>> expected { { 1, 4 }, { 0, 4 }, { 1, 4 }, { 0, 4 } };
    EXPECT_EQ (two.clicks, expected);

    // Keys that are not the button's go on up.
    EXPECT_FALSE (toggle->keyPressed (KeyPress ('x')));

    // No cycling: every click reports the same state.
    toggle->cyclesOnClick = false;
    // State 1 is chosen because the last pair recorded so far is { 0, 4 }. A click that still
    // cycled would go from 1 to 0 and report that pair again, so the check below would notice it.
    toggle->setState (1, false);
    editor.clickAt (centreOf (*toggle));
    EXPECT_EQ (two.clicks.back(), (std::pair<unsigned, unsigned> (1, 4)));
}

TEST (XQVTextButton, ModifiedClicksAndTheRightButton)
{
    WidgetEditor editor (200, 100);
    auto list = std::make_shared<Backdrop>();
    editor.add (list, { 0, 0, 200, 100 });
    auto button = std::make_shared<XQVTextButton> (9, 2);
    button->setBounds (20, 20, 60, 24);
    // The button is a child of the list here, not a sibling as in the passive-state test, so a
    // press it passes on has to reach its parent.
    list->addAndMakeVisible (*button);
    Clicks c (*button);
    const auto at = Point<float> (50, 32);

    // A click with Alt alone or Ctrl alone has a signal of its own, which carries just the id. It
    // neither cycles the state nor sends the ordinary click.
    editor.clickAt (at, ModifierKeys (ModifierKeys::altModifier));
    editor.clickAt (at, ModifierKeys (ModifierKeys::ctrlModifier));
    EXPECT_EQ (button->getState(), 0u);
    EXPECT_TRUE (c.clicks.empty());
    EXPECT_EQ (c.alt, std::vector<unsigned> { 9 });
    EXPECT_EQ (c.ctrl, std::vector<unsigned> { 9 });

    // Alt with Ctrl is no modified click of either kind: an ordinary one.
    editor.clickAt (at, ModifierKeys (ModifierKeys::altModifier | ModifierKeys::ctrlModifier));
    EXPECT_EQ (button->getState(), 1u);
    editor.clickAt (at, ModifierKeys (ModifierKeys::shiftModifier));
    EXPECT_EQ (button->getState(), 0u);
    EXPECT_EQ (c.clicks.size(), 2u);
    // The four left clicks so far, modified or not, were all kept by the button.
    EXPECT_EQ (list->downs, 0);

    // A right click goes to the list behind, unchanged, and changes nothing.
    editor.clickAt (at, {}, true);
    EXPECT_EQ (list->downs, 1);
    EXPECT_TRUE (list->lastWasRight);
    EXPECT_EQ (button->getState(), 0u);
    EXPECT_EQ (c.clicks.size(), 2u);
}

TEST (XQVTextButton, StateTextAndPassiveFirstState)
{
    WidgetEditor editor (200, 100);
    auto behind = std::make_shared<Backdrop>();
    editor.add (behind, { 0, 0, 200, 100 });
    auto button = std::make_shared<XQVTextButton> (1, 2);
    // Added after the backdrop and over it, so a press the button declines falls to the sibling
    // behind.
    editor.add (button, { 20, 20, 60, 24 });
    Clicks c (*button);

    const XQVTextStyle style (0, 13.0f, 0xff000000);
    button->setStateText (0, "Off", style);
    button->setStateText (1, "On", style);
    // Kept for comparing pointers: an ignored call must leave this very object in place, and a
    // change of state must replace it.
    const auto off = button->getPainter()->content.load();
    button->setStateText (2, "Never", style); // index == numStates: nothing
    EXPECT_EQ (button->getPainter()->content.load(), off);
    // An index past the last state is ignored, not clamped: clamping 5 would have given state 1.
    button->setState (5, true);
    EXPECT_EQ (button->getState(), 0u);

    // From here on state 0 takes no clicks: the press goes to the backdrop and no signal is sent.
    // State 1 still takes them, which is how the button gets back to 0 below.
    button->setFirstStatePassive();
    editor.clickAt ({ 50, 32 });
    EXPECT_EQ (behind->downs, 1);
    EXPECT_TRUE (c.clicks.empty());

    button->setState (1, false);
    // Changing the state swaps the content to the "On" text and marks the record as on at once,
    // without waiting for a frame.
    EXPECT_NE (button->getPainter()->content.load(), off);
    EXPECT_TRUE (button->getPainter()->data.read().record->on);
    editor.clickAt ({ 50, 32 });
    EXPECT_EQ (behind->downs, 1);
    EXPECT_EQ (button->getState(), 0u);
    // Back in state 0 clicks pass again.
    editor.clickAt ({ 50, 32 });
    EXPECT_EQ (behind->downs, 2);
}

TEST (XQVTextButton, HoverTooltipAndCancel)
{
    WidgetEditor editor (200, 100);
    auto button = std::make_shared<XQVTextButton> (2, 1);
    editor.add (button, { 20, 20, 60, 24 });
    button->setTooltipText ("Open the preset browser");
    button->pointingHandCursor = true;

    // Starts outside the button, so that the second move crosses its edge and counts as entering.
    editor.mouseMoveTo ({ 5, 5 });
    editor.mouseMoveTo ({ 50, 30 });
    EXPECT_TRUE (button->hovered);
    EXPECT_EQ (button->getTooltip(), "Open the preset browser");
    EXPECT_TRUE (button->getPainter()->data.read().record->hovered);
    EXPECT_EQ (button->getMouseCursor(), MouseCursor (MouseCursor::PointingHandCursor));

    editor.mouseDownAt ({ 50, 30 });
    EXPECT_EQ (button->getTooltip(), String()) << "a press hides the tip";
    editor.mouseUpAt ({ 50, 30 });

    editor.mouseMoveTo ({ 150, 80 });
    EXPECT_FALSE (button->hovered);
    // The painter's record follows the hover flag both ways, and the hand cursor is shown just
    // while the mouse is over the button.
    EXPECT_FALSE (button->getPainter()->data.read().record->hovered);
    EXPECT_EQ (button->getMouseCursor(), MouseCursor (MouseCursor::NormalCursor));

    // Tooltips off: hovering keeps the tip hidden.
    button->tooltipsEnabled = false;
    editor.mouseMoveTo ({ 50, 30 });
    EXPECT_EQ (button->getTooltip(), String());
    // The mouse is still over the button, so it is this call and not a mouse exit that clears the
    // hover look.
    button->cancelInteraction();
    EXPECT_FALSE (button->getPainter()->data.read().record->hovered);
}

TEST (XQVTextButton, TabAndBacktickMoveToSiblings)
{
    WidgetEditor editor (300, 100);
    std::vector<std::shared_ptr<XQVTextButton>> row;
    for (int i = 0; i < 3; ++i)
    {
        auto b = std::make_shared<XQVTextButton> (i, 1);
        b->setWantsKeyboardFocus (true);
        // The buttons stand at x = 10, 100 and 190, added in the same order from left to right.
        editor.add (b, { 10 + 90 * i, 10, 80, 24 });
        row.push_back (b);
    }
    row[0]->grabKeyboardFocus();
    EXPECT_TRUE (editor.key (KeyPress (KeyPress::tabKey)));
    EXPECT_TRUE (row[1]->hasKeyboardFocus (false));
    EXPECT_TRUE (editor.key (KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (row[0]->hasKeyboardFocus (false));
    // Backtick moves backwards like Shift-Tab. Starting from the last button makes the direction
    // plain, since the middle one is the neighbour before it.
    row[2]->grabKeyboardFocus();
    EXPECT_TRUE (editor.key (KeyPress ('`', {}, '`')));
    EXPECT_TRUE (row[1]->hasKeyboardFocus (false));
}

TEST (XQVTextButton, ColoursEaseToTheOnLookAndHoverOverlays)
{
    WidgetEditor editor (200, 100);
    auto toggle = std::make_shared<XQVTextButton> (0, 2);
    // A rectangle fills the button's centre, where the alpha is sampled.
    toggle->setShape (XQVTextButton::rectangle);
    editor.add (toggle, { 20, 20, 60, 24 });
    settle (editor);
    EXPECT_EQ (alphaAt (editor.render (1.0f), 50, 32), 0); // off: transparent

    editor.clickAt ({ 50, 32 });
    editor.mouseMoveTo ({ 150, 80 }); // away, so no hover overlay
    std::vector<int> alphas;
    for (int i = 0; i < 12; ++i)
    {
        editor.frame();
        alphas.push_back (alphaAt (editor.render (1.0f), 50, 32));
    }
    // Eased, not jumped: rising over several frames to slot 2 (alpha 102).
    EXPECT_GT (alphas.front(), 0);
    // The end value is 0x66, which is 102. A first frame below 90 shows that the colour did not
    // jump there, and the steps after it may stay level but must not fall.
    EXPECT_LT (alphas.front(), 90);
    for (size_t i = 1; i < alphas.size(); ++i)
        EXPECT_GE (alphas[i], alphas[i - 1]);
    EXPECT_NEAR (alphas.back(), 102, 1);

    editor.clickAt ({ 50, 32 });
    editor.mouseMoveTo ({ 150, 80 });
    settle (editor);
    EXPECT_EQ (alphaAt (editor.render (1.0f), 50, 32), 0);

    // Hover on a transparent one-state button shows slot 4, black at 10 %.
    auto plain = std::make_shared<XQVTextButton> (1, 1);
    plain->setShape (XQVTextButton::rectangle);
    editor.add (plain, { 100, 20, 60, 24 });
    editor.mouseMoveTo ({ 130, 32 });
    settle (editor);
    // Nothing lies beneath the overlay, so the pixel's alpha is exactly that of slot 4, 26.
    EXPECT_EQ (alphaAt (editor.render (1.0f), 130, 32), 0x1a);
}

TEST (XQVTextButton, CheckBoxGeometry)
{
    WidgetEditor editor (120, 60);
    auto box = std::make_shared<XQVTextButton> (0, 2);
    box->setShape (XQVTextButton::checkBox);
    box->setOutlined (true);
    editor.add (box, { 10, 10, 100, 26 });
    settle (editor, 3);
    const auto image = editor.render (1.0f);

    // s = 1.1 × min (15, 0.75 × 26) = 16.5: the box spans x 0.5 .. 17, y 4.75 .. 21.25.
    auto column = [&] (int x, int y0, int y1)
    {
        // Takes the strongest alpha in pixel column x over rows y0 up to but not including y1.
        // Coordinates are the button's own; the 10 added to each is its position in the window.
        int m = 0;
        for (int y = y0; y < y1; ++y)
            m = std::max (m, alphaAt (image, 10 + x, 10 + y));
        return m;
    };
    // The right edge at 17 falls at the end of pixel 16, and the left edge at 0.5 inside pixel 0.
    // Rows 7 to 18 stay clear of the box's top and bottom.
    EXPECT_GT (column (16, 7, 19), 100) << "right edge";
    EXPECT_GT (column (0, 7, 19), 100) << "left edge";
    EXPECT_EQ (column (19, 0, 26), 0) << "nothing right of the box";
    EXPECT_EQ (column (8, 0, 3), 0) << "nothing above";
    EXPECT_EQ (column (8, 23, 26), 0) << "nothing below";
    EXPECT_EQ (column (8, 8, 18), 0) << "no fill and no tick while off";

    box->setState (1, false);
    settle (editor, 3);
    const auto ticked = editor.render (1.0f);
    int tick = 0;
    // Searches the inside of the box, x 5 to 12 and y 8 to 17, which leaves out the outline. The
    // same area's column 8 was empty while off, so strong alpha here is the tick.
    for (int y = 10 + 8; y < 10 + 18; ++y)
        for (int x = 10 + 5; x < 10 + 13; ++x)
            tick = std::max (tick, alphaAt (ticked, x, y));
    EXPECT_GT (tick, 200);
}

TEST (XQVTextButton, FlashDimsTheContentAndReportsItsEnd)
{
    WidgetEditor editor (200, 100);
    auto button = std::make_shared<XQVTextButton> (6, 1);
    button->setText ("MIDI", XQVTextStyle (2, 14.0f, 0xff000000));
    editor.add (button, { 20, 20, 80, 24 });
    Clicks c (*button);
    settle (editor, 3);

    // Restarts the flash, which is animation 1, without going through a click.
    restartAnimatedValue (button->getPainter()->animations, 1);
    float lowest = 1.0f;
    for (int i = 0; i < 40; ++i)
    {
        editor.frame();
        // Read between frame() and render(), so each step of the dimming is seen. 40 frames
        // outlast the flash, as the single end signal below confirms.
        lowest = std::min (lowest, button->getPainter()->data.read().record->flashAlpha);
        editor.render (1.0f);
    }
    // 0.35 + 0.65 cos² (π level) reaches 0.35 halfway.
    EXPECT_NEAR (lowest, 0.35f, 0.01f);
    EXPECT_EQ (c.flashes, std::vector<unsigned> { 6 });
    EXPECT_FLOAT_EQ (button->getPainter()->data.read().record->flashAlpha, 1.0f);
    // With the flash over and nothing else moving, the button asks for no further frame.
    EXPECT_FALSE (button->updateFrame (false));

    // Stopped part-way, the content comes back whole.
    restartAnimatedValue (button->getPainter()->animations, 1);
    for (int i = 0; i < 8; ++i)
    {
        editor.frame();
        editor.render (1.0f);
    }
    // Ending the flash early must not leave the content dimmed at the alpha it had reached, and it
    // still sends the end signal, the second one here.
    button->getPainter()->flashAnimation().skipRequest = true;
    settle (editor, 3);
    EXPECT_FLOAT_EQ (button->getPainter()->data.read().record->flashAlpha, 1.0f);
    EXPECT_EQ (c.flashes.size(), 2u);
}

TEST (XQVTextButtonRow, LaysOutTwoButtons)
{
    struct Row
    {
        int w, h, gx, gy, width, height;
    };
    // The forms' row: 80 × 24 buttons 6 apart and 8 in: 166 × 40.
    for (const auto r : { Row { 80, 24, 6, 8, 166, 40 }, Row { 60, 20, 0, 0, 120, 20 }, Row { 100, 30, 10, 4, 210, 38 } })
    {
        // gx lies just between the two buttons, gy both above and below them: 2 × 100 + 10 = 210
        // wide and 30 + 2 × 4 = 38 high for the last row.
        XQVTextButtonRow row (r.w, r.h, r.gx, r.gy);
        EXPECT_EQ (row.getWidth(), r.width);
        EXPECT_EQ (row.getHeight(), r.height);
        ASSERT_EQ (row.buttons.size(), 2u);
        for (unsigned i = 0; i < 2; ++i)
        {
            const auto& b = *row.buttons[i];
            EXPECT_EQ (b.getId(), i);
            EXPECT_EQ (b.getNumStates(), 2u);
            EXPECT_TRUE (b.isVisible());
            EXPECT_EQ (b.getParentComponent(), &row);
            EXPECT_EQ (b.getBounds(), Rectangle<int> ((int) i * (r.gx + r.w), r.gy, r.w, r.h));
        }
        // Both flags start as the opposite of what is expected, so the checks pass just if the
        // call really writes them. The row itself takes no clicks, which leaves the gap between
        // the buttons open to whatever is behind.
        bool self = true, children = false;
        row.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_TRUE (children);
    }
}

TEST (XQVTextButton, DrawingContentIsCentred)
{
    WidgetEditor editor (120, 60);
    auto button = std::make_shared<XQVTextButton> (0, 2);
    button->setShape (XQVTextButton::rectangle);
    XQDrawingGroup square;
    XQDrawingElement e;
    // The 10 × 10 square is centred on (40, 25), so it covers x 35 to 45 and y 20 to 30. Of the
    // points probed below, (42, 27) and (36, 22) are inside, x = 46 is past its right side and y =
    // 31 below it.
    e.bounds = { 0, 0, 10, 10 };
    e.graphics.path.addRect (SkRect::MakeWH (10, 10));
    e.fillColour = 0xffff0000;
    square.elements.push_back (e);
    button->setStateDrawing (1, square);
    button->setStateDrawing (2, square); // past the last: nothing
    editor.add (button, { 20, 10, 40, 30 });
    settle (editor, 3);
    EXPECT_EQ (editor.render (1.0f).getPixelAt (40, 25).getRed(), 0) << "state 0 shows nothing";

    button->setState (1, false);
    settle (editor, 3);
    const auto image = editor.render (1.0f);
    // (right/2, bottom/2) of the drawing lands on the button's centre (40, 25).
    EXPECT_EQ (image.getPixelAt (42, 27).getRed(), 255);
    EXPECT_EQ (image.getPixelAt (36, 22).getRed(), 255);
    EXPECT_EQ (image.getPixelAt (46, 25).getRed(), 0);
    EXPECT_EQ (image.getPixelAt (40, 31).getRed(), 0);
}
