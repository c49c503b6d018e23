// How TK27's sliders look on their panel: at rest, hovered, inactive, locked and in the
// alternate display, in both themes (pictures under screenshots/widgets), and the
// painter's fades, flash, marks and caret measured on the rendered pixels.

#include "ControlRig.h"

#include "framework/controls/XQVSlider.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQVTextDrawing.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;
using corvane::test::ControlRig;
using corvane::test::ParameterHost;
using corvane::test::TestClocks;

namespace
{
const XQVProduct& tk27Product() { return tk27::product(); }

/** A piece of TK27's main panel as the editor lays it under the controls: the sketch
    screens, the panel background and the section labels. */
struct PanelPiece final : XQVComponent
{
    // Draws in the product's own panel coordinates. The piece shows whichever part of the panel
    // starts at origin, cut to the size it is given in the editor.
    struct Painter final : PainterBase
    {
        Painter (Scaffold* s, Point<float> o, int t) : PainterBase (s, 0), origin (o), theme (t), data (XQDrawingData::get()) {}

        void paint (SkCanvas* c) override
        {
            c->save();
            // Moves origin to the piece's top left corner: with the mixer's origin of 360, 0,
            // whatever the panel has at x 360 lands at x 0 here. The save and restore around it
            // keep the shift out of anything drawn later on the same canvas.
            c->translate (-origin.x, -origin.y);
            SkPaint screen;
            screen.setColor (theme == 1 ? 0xff0b0a0d : 0xff2a2530);
            // The screens go down before the background and the labels last, so each layer can
            // cover the one before it. Sketches of the advanced pane are left out, as they don't
            // belong to the main panel.
            for (const auto& [id, sketch] : *tk27Product().sketchDefinitions)
                if (! sketch.inAdvancedPane)
                    c->drawRect (SkRect::MakeXYWH (sketch.bounds.getX(), sketch.bounds.getY(), sketch.bounds.getWidth(), sketch.bounds.getHeight()), screen);
            data->readBackground (theme, false, {}).draw (c);
            data->readClumpLabels (0, theme, false, {}).draw (c);
            c->restore();
        }

        Point<float> origin;
        int theme;
        std::shared_ptr<XQDrawingData> data;
    };

    PanelPiece (Point<float> origin, int theme)
    {
        // The scenery shares the editor with the sliders and must not take mouse events meant for
        // them. Caption and Surround do the same.
        setInterceptsMouseClicks (false, false);
        setPainter (std::make_shared<Painter> (getScaffold().get(), origin, theme));
    }
};

/** A caption in the theme's text colour. */
struct Caption final : XQVComponent
{
    struct Painter final : PainterBase
    {
        Painter (Scaffold* s, std::string t, uint32_t c) : PainterBase (s, 0), text (std::move (t)), colour (c) {}
        void paint (SkCanvas* c) override
        {
            // Read at paint time because the painter is made in the constructor, before editor.add
            // gives the component its bounds.
            const auto b = scaffold->bounds;
            drawText (c, SkRect::MakeWH ((float) b.getWidth(), (float) b.getHeight()), text.c_str(), XQVTextStyle (2, 11, colour), 1);
        }
        std::string text;
        uint32_t colour;
    };

    Caption (const std::string& text, uint32_t colour)
    {
        setInterceptsMouseClicks (false, false);
        setPainter (std::make_shared<Painter> (getScaffold().get(), text, colour));
    }
};

/** The surround of the gallery: the editor's background colour. */
struct Surround final : XQVComponent
{
    struct Painter final : PainterBase
    {
        Painter (Scaffold* s, uint32_t c) : PainterBase (s, 0), colour (c) {}
        void paint (SkCanvas* c) override
        {
            SkPaint p;
            p.setColor (colour);
            c->drawRect (SkRect::MakeWH ((float) scaffold->bounds.getWidth(), (float) scaffold->bounds.getHeight()), p);
        }
        uint32_t colour;
    };

    explicit Surround (uint32_t colour)
    {
        setInterceptsMouseClicks (false, false);
        setPainter (std::make_shared<Painter> (getScaffold().get(), colour));
    }
};

// The mixer of TK27's main panel: Spring, Feedback and Output above, Mix below.
const Rectangle<int> mixer { 360, 0, 140, 224 };
constexpr unsigned mixerSliders[] { tk27::SpringAmount, tk27::Feedback, tk27::OutputGain, tk27::Mix };

enum class State
{
    rest,
    hover,
    inactive,
    locked,
    alternate
};

struct Tile
{
    State state;
    const char* caption;
};

// The order is part of the contract: tiles are looked up by position, and the test reads 0, 2 and
// 4 as at rest, inactive and alternate. A sixth tile would also need the literal 5 and 4 in
// Gallery's width changed.
const Tile tiles[] {
    { State::rest, "AT REST" },
    { State::hover, "HOVER" },
    { State::inactive, "INACTIVE" },
    { State::locked, "LOCKED" },
    { State::alternate, "ALTERNATE DISPLAY" },
};

// Tile k starts at 16 + k * 156, so the tiles begin at 16, 172, 328, 484 and 640. The last ends at
// 780, and the right margin makes the editor 796 wide; its height is 28 + 224 + 16 = 268.
constexpr int tileWidth = 140, tileGap = 16, margin = 16, captionHeight = 28;

/** Five copies of the mixer side by side, each with its own parameters. */
struct Gallery
{
    // Builds the scene from back to front: surround, then for each tile its caption, its piece of
    // panel and its four sliders. The theme has to reach the rig, the panel pieces and every
    // slider's language setting, or one picture would mix two themes.
    explicit Gallery (int theme)
        : rig (tk27Product(), { 0, 0, margin * 2 + 5 * tileWidth + 4 * tileGap, captionHeight + mixer.getHeight() + margin }, theme)
    {
        const uint32_t surround = theme == 1 ? 0xff1c1b1f : 0xffe4e3e6;
        const uint32_t text = theme == 1 ? 0x99ffffff : 0x99000000;
        // Added first because it fills the whole editor and would hide anything added before it.
        rig.editor.add (std::make_shared<Surround> (surround), rig.editor.getLocalBounds());

        for (size_t k = 0; k < std::size (tiles); ++k)
        {
            const int x = margin + (int) k * (tileWidth + tileGap);
            rig.editor.add (std::make_shared<Caption> (tiles[k].caption, text), { x, 0, tileWidth, captionHeight });
            rig.editor.add (std::make_shared<PanelPiece> (mixer.getPosition().toFloat(), theme), { x, captionHeight, mixer.getWidth(), mixer.getHeight() });

            // One set of parameters per tile, so that stepping the value in the alternate tile
            // leaves the others as they are.
            hosts.push_back (std::make_unique<ParameterHost> (tk27Product()));
            auto& host = *hosts.back();
            for (auto i : mixerSliders)
            {
                const auto& d = tk27Product().definition (i);
                auto s = std::make_shared<XQVSlider> (host.parameters[i], i, 0, d.contentSize);
                // From panel coordinates to editor coordinates: take off the mixer's corner, then
                // add the tile's. A control at panel x 370 sits at 370 - 360 + 172 = 182 in tile
                // 1. The panel piece gets the same tile offset, which keeps sliders and background
                // aligned.
                const auto b = d.bounds.toNearestInt() - mixer.getPosition() + Point<int> (x, captionHeight);
                rig.editor.add (s, b);
                s->setLanguage ({ 0, theme, true });
                // No key counts as held in the gallery, whatever the real keyboard is doing.
                s->isKeyStillDown = [] (int) { return false; };
                // These sliders are bound to the tile's own host and placed by hand, so they are
                // also entered in the rig's list by hand.
                rig.controls.push_back (s);
                sliders[k].push_back (s);
            }
        }
        rig.pump (3);
    }

    // Finds a slider by its parameter index within one tile. An index that is not in mixerSliders
    // throws, which fails the test at the lookup.
    XQVSlider& slider (size_t tile, unsigned index)
    {
        for (auto& s : sliders[tile])
            if (s->getIndex() == index)
                return *s;
        throw std::out_of_range ("no such slider");
    }

    /** Puts each tile's state on its sliders (the mouse and keys are used in order, so
        only one tile holds the pointer). */
    void applyStates()
    {
        // Values that show the tracks' range: a louder feedback, some spring, mix 70 %.
        for (auto& host : hosts)
        {
            // Takes plain values such as -6 and converts them, since setValueNotifyingHost expects
            // the normalised range 0 to 1.
            const auto set = [&] (unsigned i, float v) { host->parameters[i]->setValueNotifyingHost (tk27Product().toNormalised (i, v)); };
            set (tk27::SpringAmount, 35.0f);
            set (tk27::Feedback, 80.0f);
            set (tk27::OutputGain, -6.0f);
            set (tk27::Mix, 70.0f);
        }
        // Lets the new values reach the sliders before any state is put on top of them.
        rig.pump (20);

        for (size_t k = 0; k < std::size (tiles); ++k)
        {
            auto& feedback = slider (k, tk27::Feedback);
            switch (tiles[k].state)
            {
                case State::rest:
                case State::hover:
                    break;
                case State::inactive:
                    // The whole mixer goes inactive, while the locked and alternate tiles change
                    // only Feedback.
                    for (auto& s : sliders[k])
                        s->setDisabledBy (tk27::MasterOnOff, true);
                    break;
                case State::locked:
                    feedback.setLocked (true);
                    break;
                case State::alternate:
                    // Keys step the value (up and back): the grown thumb carries it.
                    feedback.grabKeyboardFocus();
                    for (int code : { KeyPress::upKey, KeyPress::downKey })
                    {
                        rig.editor.keyDown (KeyPress (code));
                        rig.pump();
                        rig.editor.keyUp();
                        rig.pump();
                    }
                    break;
            }
        }
        // The pointer last, so it rests where the hover tile wants it.
        rig.editor.mouseMoveTo (slider (1, tk27::Feedback).thumbCentre() + Point<float> (0, 24));
        rig.pump (40);
    }

    ControlRig rig;
    std::vector<std::unique_ptr<ParameterHost>> hosts;
    std::vector<std::shared_ptr<XQVSlider>> sliders[std::size (tiles)];
};

// The expectations check that the tiles really are in their states before pictures are written, as
// a screenshot alone can't fail. Theme 1 is the dark one. Four files result, with names such as
// slider-states-dark-2.0x.
TEST (XQVSliderPictures, TheMixerInEveryStateInBothThemes)
{
    for (int theme : { 0, 1 })
    {
        SCOPED_TRACE (theme);
        Gallery g (theme);
        g.applyStates();

        EXPECT_TRUE (g.slider (4, tk27::Feedback).isAltDisplayShown());
        EXPECT_GE (g.slider (4, tk27::Feedback).getThumbRect().getHeight(), 19.0f);
        EXPECT_FALSE (g.slider (0, tk27::Feedback).isAltDisplayShown());
        EXPECT_TRUE (g.slider (2, tk27::Feedback).isInactive());

        const String name = String ("slider-states-") + (theme == 1 ? "dark" : "default");
        for (const float scale : { 1.0f, 2.0f })
            corvane::test::writeScreenshot (g.rig.editor.render (scale), name + "-" + String (scale, 1) + "x");
    }
}
}

namespace
{
/** One TK27 slider on a transparent editor, its thumb at rest. */
struct Lone
{
    // The editor has the size of the control, so the slider's local coordinates serve directly as
    // mouse positions and, at scale 1, as pixel positions in the rendered image.
    explicit Lone (unsigned i) : index (i), rig (tk27Product(), tk27Product().definition (i).bounds.toNearestInt())
    {
        slider = rig.add (std::make_shared<XQVSlider> (&rig.parameter (i), i, 0, tk27Product().definition (i).contentSize), i);
        slider->isKeyStillDown = [] (int) { return false; };
        rig.pump (12);
    }

    // Runs one editor.frame() before rendering, so looking also moves animations on. Calling it in
    // a loop samples a fade frame by frame, and tests that count frames must include these.
    Image frame()
    {
        rig.pump (0);
        rig.editor.frame();
        return rig.editor.render (1.0f);
    }

    // On the transparent editor the alpha at the thumb's centre is the opacity it was drawn with:
    // 255 when fully opaque, 0.4 * 255 = 102 for an inactive control.
    int thumbAlpha()
    {
        const auto c = slider->thumbCentre().roundToInt();
        return frame().getPixelAt (c.x, c.y).getAlpha();
    }

    unsigned index;
    ControlRig rig;
    std::shared_ptr<XQVSlider> slider;
};

TEST (XQVSliderPainter, AnInactiveControlDrawsAtFortyPercentItsTextAtAFurtherThreeQuarters)
{
    Lone s (tk27::Feedback);
    EXPECT_EQ (s.thumbAlpha(), 255);
    s.slider->setDisabledBy (tk27::MasterOnOff, true);
    s.rig.pump (3);
    EXPECT_NEAR (s.thumbAlpha(), 102, 2);
    const auto text = s.slider->getPainter()->data.staging.text;
    ASSERT_NE (text, nullptr);
    // This is the text line's own opacity, kept apart from the 0.4 that was just measured on the
    // whole control.
    EXPECT_FLOAT_EQ (text->lines[0].opacity, 0.75f);

    // The disabling was set in the name of MasterOnOff, so it is lifted with the same index.
    s.slider->setDisabledBy (tk27::MasterOnOff, false);
    s.rig.pump (2);
    EXPECT_EQ (s.thumbAlpha(), 255);
}

TEST (XQVSliderPainter, ATapDipsToHalfOpacityAndComesBackWithin90Milliseconds)
{
    Lone s (tk27::GlideTime);
    s.slider->tapTempo (XQVControl::tapFromKey, 10000.0);
    // The second tap, 400 ms after the first, completes an interval.
    s.slider->tapTempo (XQVControl::tapFromKey, 10400.0);
    std::vector<int> alphas;
    for (int frame = 0; frame < 8; ++frame)
        alphas.push_back (s.thumbAlpha());
    // Half of 255 is about 128. The tolerance of 12 is there because frames sample the dip at
    // fixed moments and may miss its lowest point. Index 6 is the seventh frame, past the 5.4 that
    // the dip may last.
    const auto lowest = *std::min_element (alphas.begin(), alphas.end());
    EXPECT_NEAR (lowest, 128, 12);
    // 90 ms is 5.4 frames at 60 per second.
    EXPECT_EQ (alphas[6], 255);
    EXPECT_EQ (alphas[7], 255);
}

TEST (XQVSliderPainter, HoverCornersFadeInAndOut)
{
    Lone s (tk27::Feedback);
    const auto& f = tk27Product().definition (tk27::Feedback).focusBounds;
    // Takes the strongest alpha of three neighbouring rows near the left end of the focus bounds'
    // top edge. The line straddles two rows, so reading a single row would depend on how the edge
    // rounds.
    const auto corner = [&]
    {
        const auto image = s.frame();
        int alpha = 0;
        for (int dy = -1; dy <= 1; ++dy)
            alpha = std::max (alpha, (int) image.getPixelAt ((int) f.getX() + 3, (int) f.getY() + dy).getAlpha());
        return alpha;
    };

    EXPECT_EQ (corner(), 0);
    s.rig.editor.mouseMoveTo ({ 20, 100 });
    // Few enough frames to catch the fade under way: the reading must lie strictly between nothing
    // and the settled value, so a fade that jumps at once fails.
    s.rig.pump (3);
    const auto early = corner();
    s.rig.pump (40);
    const auto settled = corner();
    EXPECT_GT (early, 0);
    EXPECT_LT (early, settled);
    // 0.65 * 255 is about 166, and half coverage leaves 83.
    EXPECT_NEAR (settled, 83, 8); // 65 % of the colour, on a 1-pixel line that covers half of each of two rows
    s.rig.editor.mouseMoveTo ({ 200, 300 });
    s.rig.pump (40);
    EXPECT_EQ (corner(), 0);

    // With the preference off they never show.
    s.slider->setLanguage ({ 0, 0, false });
    s.rig.editor.mouseMoveTo ({ 20, 100 });
    s.rig.pump (40);
    EXPECT_EQ (corner(), 0);
}

TEST (XQVSliderPainter, LockMarksAreWhiteOnLightColoursAndGreyOtherwise)
{
    for (const auto& [index, light] : { std::pair { (unsigned) tk27::PreprocessInputGain, true }, std::pair { (unsigned) tk27::Feedback, false } })
    {
        SCOPED_TRACE (index);
        Lone s (index);
        // The picture without the lock is needed to tell the marks from pixels that were already
        // drawn in the corner.
        const auto before = s.frame();
        s.slider->setLocked (true);
        s.rig.pump (2);
        const auto after = s.frame();
        // The corner angle nearest the top left, at (m - 0.5) from the edges.
        bool found = false;
        for (int y = 0; y < 8 && ! found; ++y)
            for (int x = 0; x < 8 && ! found; ++x)
            {
                const auto c = after.getPixelAt (x, y);
                // Very faint pixels are skipped because their colour is too coarse to judge once
                // the alpha is divided out. getPixelAt returns unpremultiplied colour, so a partly
                // covered edge pixel still shows the mark's own grey.
                if (c.getAlpha() > 40 && before.getPixelAt (x, y) != c)
                {
                    found = true;
                    const auto grey = (float) c.getRed() / 255.0f;
                    EXPECT_NEAR (grey, light ? 1.0f : 0.5f, 0.06f) << x << ", " << y;
                    // Equal red and blue, within rounding, show that the mark carries no tint.
                    EXPECT_NEAR (c.getRed(), c.getBlue(), 2);
                }
            }
        // Without this a mark that was never drawn would pass, since the colour checks run only on
        // a pixel that was found.
        EXPECT_TRUE (found);
    }
}

TEST (XQVSliderPainter, TheCaretBlinksEvery66Frames)
{
    Lone s (tk27::GlideTime);
    s.slider->grabKeyboardFocus();
    s.rig.editor.keyDown (KeyPress ('1', {}, '1'));
    s.rig.editor.keyUp();
    std::vector<bool> shown;
    // Two full periods of 66 frames, so the caret goes off exactly twice.
    for (int frame = 0; frame < 132; ++frame)
    {
        s.rig.pump();
        const auto text = s.slider->getPainter()->data.staging.text;
        ASSERT_NE (text, nullptr);
        const auto& runs = text->lines[0].runs;
        ASSERT_FALSE (runs.empty());
        EXPECT_EQ (runs.back().text, "|");
        // The caret's run stays in the line while hidden and only its colour's alpha, the top
        // byte, drops to 0. That is why the last run can be read on every frame.
        shown.push_back ((runs.back().style.colour >> 24) != 0);
    }
    // Half of each 66 frames on, half off: the first off after 32 or 33, then every 66.
    std::vector<int> goesOff;
    // Records the first hidden frame after each shown one. If frames 0 to 32 are shown, the first
    // entry is 33 and the next 99.
    for (size_t k = 1; k < shown.size(); ++k)
        if (shown[k - 1] && ! shown[k])
            goesOff.push_back ((int) k);
    ASSERT_EQ (goesOff.size(), 2u);
    EXPECT_GE (goesOff[0], 32);
    EXPECT_LE (goesOff[0], 33);
    EXPECT_EQ (goesOff[1] - goesOff[0], 66);
    // The shown frames in the first period equal the index of the first hidden one only if the
    // caret starts lit and stays dark until the period ends, for example 33 frames on and 33 off.
    EXPECT_EQ (std::count (shown.begin(), shown.begin() + 66, true), goesOff[0]);
    EXPECT_TRUE (s.slider->isAltDisplayShown()); // typed text shows in the grown thumb
}

TEST (XQVSliderPainter, TypedNoteNamesShowTheirSharpGlyph)
{
    Lone s (tk27::GlideTime);
    s.slider->setEntryText ("f#4");
    s.rig.pump();
    const auto text = s.slider->getPainter()->data.staging.text;
    ASSERT_NE (text, nullptr);
    // The run's text is UTF-8, in which the sharp sign takes several bytes, so it is decoded
    // before comparing. The entry was typed in lower case and is shown with a capital F.
    EXPECT_EQ (String::fromUTF8 (text->lines[0].runs.front().text.c_str()), String ("F") + String::charToString ((juce_wchar) 0x266F) + "4");
}

TEST (XQVSliderPainter, CoveredValuesAreInvisible)
{
    Lone s (tk27::GlideTime);
    s.slider->setCovered (true);
    // A value that arrives while the slider is covered must not bring the text back. The text is
    // still laid out, and only its colour's alpha is 0.
    s.slider->parameterChanged (0.25f);
    s.rig.pump (3);
    const auto text = s.slider->getPainter()->data.staging.text;
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->lines[0].runs.front().style.colour >> 24, 0u);
}

TEST (XQVSliderPainter, ShiftOnAStyle10ThumbShowsTheValueInAGrownThumb)
{
    Lone s (tk27::ABTimeSync);
    const auto atRest = s.slider->getThumbRect();
    EXPECT_FALSE (s.slider->isAltDisplayShown());
    const auto t = s.slider->thumbCentre();
    s.rig.editor.mouseDownAt (t, ModifierKeys (ModifierKeys::shiftModifier));
    s.rig.pump (12);
    EXPECT_TRUE (s.slider->isAltDisplayShown());
    EXPECT_GE (s.slider->getThumbRect().getHeight(), 19.0f);
    EXPECT_GT (s.slider->getThumbRect().getWidth(), atRest.getWidth());
    s.rig.editor.mouseUpAt (t, ModifierKeys (ModifierKeys::shiftModifier));
    // With single-click focus the slider holds the focus and keeps the display until it goes.
    s.rig.pump (12);
    EXPECT_TRUE (s.slider->isAltDisplayShown());
    // Moving the focus to the editor is what ends the display; releasing the mouse was not enough.
    // The thumb then has to return to its height at rest.
    s.rig.editor.grabKeyboardFocus();
    s.rig.pump (12);
    EXPECT_FALSE (s.slider->isAltDisplayShown());
    EXPECT_FLOAT_EQ (s.slider->getThumbRect().getHeight(), atRest.getHeight());
}

TEST (XQVSliderPainter, AtTheEndsAStyle10ThumbIsPulledInwards)
{
    // Dry Pan: its track starts 16 px in; a grown thumb at the ends would reach past the edge.
    Lone s (tk27::DryPan);
    // The key step brings up the grown thumb, and the focus stays on the slider while the loop
    // moves the value through the parameter.
    s.slider->grabKeyboardFocus();
    s.rig.editor.keyDown (KeyPress (KeyPress::upKey));
    s.rig.editor.keyUp();
    for (float value : { 0.0f, 0.5f, 1.0f })
    {
        s.rig.parameter (tk27::DryPan).setValueNotifyingHost (value);
        s.rig.pump (12);
        const auto r = s.slider->getThumbRect();
        const auto& track = tk27Product().definition (tk27::DryPan).contentBounds;
        // In the middle nothing pulls the thumb, so its centre must match the track's. At 0 and 1
        // both of its edges must stay at least 2 px inside the control, wherever that puts the
        // centre.
        if (value == 0.5f)
            EXPECT_NEAR (r.getCentreX(), track.getCentreX(), 0.01f);
        else
            EXPECT_TRUE (r.getX() >= 2.0f && r.getRight() <= (float) s.slider->getWidth() - 2.0f) << r.toString();
    }
}
}
