// Every control kind as an editor shows it: TK27's whole panel with one control per
// parameter on its artwork, and the kinds TK27 does not use (toggles, a range, the
// head-up buttons, a sketch handle, a blank control, a drop-down and a momentary
// button) on a small product with artwork made here; both themes, 1x and 2x, under
// screenshots/widgets.

#include "ControlRig.h"
#include "SmallProduct.h"
#include "TestArtwork.h"

#include "framework/controls/XQVBlankControl.h"
#include "framework/controls/XQVHUDControl.h"
#include "framework/controls/XQVIndexedControl.h"
#include "framework/controls/XQVNumberControl.h"
#include "framework/controls/XQVRangeControl.h"
#include "framework/controls/XQVSketchControl.h"
#include "framework/controls/XQVSlider.h"
#include "framework/controls/XQVToggle.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQVTextDrawing.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <set>

using namespace juce;
using corvane::test::ControlRig;
using corvane::test::SmallProduct;
using corvane::test::TestArtwork;

namespace
{
const XQVProduct& tk27Product() { return tk27::product(); }
const XQVProduct& small() { return SmallProduct::get().product; }

/** A painter-drawn backdrop. */
struct Backdrop final : XQVComponent
{
    using Draw = std::function<void (SkCanvas*, int width, int height)>;

    // The size is taken from the scaffold at each paint, so the draw function gets the width and
    // height of that moment and not those at construction.
    struct Painter final : PainterBase
    {
        Painter (Scaffold* s, Draw d) : PainterBase (s, 0), draw (std::move (d)) {}
        void paint (SkCanvas* c) override { draw (c, scaffold->bounds.getWidth(), scaffold->bounds.getHeight()); }
        Draw draw;
    };

    explicit Backdrop (Draw draw)
    {
        // The backdrop covers the whole editor but takes no part in mouse hit-testing, neither
        // itself nor through children.
        setInterceptsMouseClicks (false, false);
        setPainter (std::make_shared<Painter> (getScaffold().get(), std::move (draw)));
    }
};

/** The control the editor makes for a definition (TK27 has no toggles, ranges, blank or
    sketch controls; their kinds are built the same way). */
std::shared_ptr<XQVControl> makeControl (XQVAudioParameter& p, unsigned i, Component* sketchHost)
{
    // Only the sketch kind uses the host component, so a caller that has no sketch controls may
    // pass nullptr, as the TK27 panel does.
    const auto& d = p.getProduct().definition (i);
    switch (d.controlKind)
    {
        case ParameterDefinition::controlSlider: return std::make_shared<XQVSlider> (&p, i, 0, d.contentSize);
        case ParameterDefinition::controlNumber: return std::make_shared<XQVNumberControl> (&p, i);
        // Kind 7 is built as the same toggle as controlToggle, with the rectangles of its values.
        case 7:
        case ParameterDefinition::controlToggle: return std::make_shared<XQVToggle> (&p, i, d.valueBounds);
        case ParameterDefinition::controlBlank: return std::make_shared<XQVBlankControl> (&p, i);
        case ParameterDefinition::controlSketch: return std::make_shared<XQVSketchControl> (&p, i, sketchHost);
        // A kind not named above also ends here and becomes an indexed control, so a new kind
        // needs its own case to look different.
        default: return std::make_shared<XQVIndexedControl> (&p, i);
    }
}

// TK27's whole panel: the main panel and the advanced pane.
constexpr int panelWidth = 902, panelHeight = 360;

// Builds the panel in its constructor for one fixed theme: the backdrop goes in first, then the
// controls. The editor's add() puts each widget just under the focus ring and so above those added
// earlier, which keeps the backdrop at the bottom.
struct TK27Panel
{
    explicit TK27Panel (int theme) : rig (tk27Product(), { 0, 0, panelWidth, panelHeight }, theme)
    {
        // The theme and the drawing data are captured by value because the function runs at each
        // paint, after the constructor's arguments are gone.
        rig.editor.add (std::make_shared<Backdrop> ([theme, data = XQDrawingData::get()] (SkCanvas* c, int, int)
        {
            SkPaint screen;
            screen.setColor (theme == 1 ? 0xff0b0a0d : 0xff2a2530);
            // The sketch rectangles are filled first, so the panel artwork drawn next lies over
            // them.
            for (const auto& [id, sketch] : *tk27Product().sketchDefinitions)
                c->drawRect (SkRect::MakeXYWH (sketch.bounds.getX(), sketch.bounds.getY(), sketch.bounds.getWidth(), sketch.bounds.getHeight()), screen);
            // The main panel comes first and the advanced pane second, each with its background
            // below its clump labels, all on the same canvas.
            for (bool advanced : { false, true })
            {
                data->readBackground (theme, advanced, {}).draw (c);
                data->readClumpLabels (0, theme, advanced, {}).draw (c);
            }
        }),
                        { 0, 0, panelWidth, panelHeight });

        // Controls a choice at its default hides (Tempo MS under BPM, one of the multipliers).
        std::set<unsigned> hidden;
        for (unsigned j = 0; j < tk27Product().numParameters(); ++j)
        {
            const auto& d = tk27Product().definition (j);
            // The default's distance from the minimum is the index of the choice: a minimum of 1
            // and a default of 3 give 2. A parameter that hides nothing has an empty list, so the
            // size check below skips it.
            const auto choice = (size_t) std::lround (d.defaultValue - d.minimum);
            if (choice < d.hiddenByChoice.size())
                for (auto k : d.hiddenByChoice[choice])
                    hidden.insert ((unsigned) k);
        }

        // A parameter can hide one with a lower index, so the hidden set must be complete before
        // the first control is made. It rests on the defaults alone; values set later neither add
        // nor remove a control here.
        for (unsigned i = 0; i < tk27Product().numParameters(); ++i)
            if (hidden.count (i) == 0)
                rig.add (makeControl (rig.parameter (i), i, nullptr), i);
        rig.pump (20);
    }

    ControlRig rig;
};

// Writes four pictures, one for each theme and scale, such as controls-tk27-dark-2.0x.png.
TEST (ControlPictures, TK27sPanelWithEveryControl)
{
    for (int theme : { 0, 1 })
    {
        // The theme is fixed when the panel is built, so each theme gets a new panel.
        TK27Panel panel (theme);
        // Some values off their defaults, as a session would have them.
        const std::pair<unsigned, float> values[] { { tk27::ATime, 750.0f }, { tk27::AQuantize8th, 1.0f }, { tk27::BQuantizeDot16th, 1.0f },
                                                    { tk27::PingPong, 1.0f }, { tk27::Feedback, 70.0f }, { tk27::SpringAmount, 25.0f },
                                                    { tk27::TapeLofi, 40.0f }, { tk27::FilterFreq, 2500.0f }, { tk27::DryPan, -30.0f },
                                                    { tk27::InfiniteHold, 1.0f }, { tk27::HQMode, 1.0f } };
        // These are values in the parameter's own range, not 0 to 1: 70 for the feedback, -30 for
        // the dry pan.
        for (const auto& [i, v] : values)
            panel.rig.set (i, v, 0);
        panel.rig.pump (20);

        const String name = String ("controls-tk27-") + (theme == 1 ? "dark" : "default");
        // Both scales draw the same panel; at 2x the 902 by 360 editor becomes an image of 1804 by
        // 720 pixels.
        for (const float scale : { 1.0f, 2.0f })
            corvane::test::writeScreenshot (panel.rig.editor.render (scale), name + "-" + String (scale, 1) + "x");
    }
}

//==============================================================================
/** Artwork for the small product's controls: labels, wells, value labels and head-up texts. */
void drawSmallArtwork (TestArtwork& art)
{
    using A = TestArtwork;
    const auto& defs = SmallProduct::get().definitions;
    // The value rectangles share the coordinates of the control's bounds, while artwork is placed
    // relative to the control. With bounds at (10, 20), a value at (14, 26) moves to (4, 6). The
    // content rectangles used further down are passed without this shift.
    const auto local = [&] (unsigned i, Rectangle<float> r) { return r - defs[i].bounds.getPosition(); };

    // State labels of the toggles drawn by themselves, and the kind-8 toggle's in its label.
    for (auto i : { SmallProduct::Mode, SmallProduct::Stack })
        for (size_t k = 0; k < defs[i].valueBounds.size(); ++k)
        {
            // Only the size of this rectangle matters for the label, which is laid out from (0, 0)
            // and stored by parameter and value index.
            const auto r = local (i, defs[i].valueBounds[k]);
            art.valueLabel ((int) i, (int) k, A::atOrigin (A::textElement (defs[i].valueLabels[k], { 0, 0, r.getWidth(), r.getHeight() }, 9, A::text)));
        }
    for (auto i : { SmallProduct::Mode, SmallProduct::Stack, SmallProduct::Quality })
        for (const auto& v : defs[i].valueBounds)
            art.background ((int) i, A::roundRect (local (i, v), 3, A::well, A::wellEdge));
    // Unlike the labels above, these belong to the control's one label, so each keeps its place
    // within the control. The count is fixed, so the parameter needs at least two values with
    // labels and rectangles.
    for (size_t k = 0; k < 2; ++k)
        art.label (SmallProduct::Quality, A::textElement (defs[SmallProduct::Quality].valueLabels[k], local (SmallProduct::Quality, defs[SmallProduct::Quality].valueBounds[k]), 9, A::text));
    // A radius of 20 is half the height of 40, so the ends are half circles.
    art.background (SmallProduct::Switch, A::roundRect ({ 0, 0, 80, 40 }, 20, A::well, A::wellEdge));

    // The drop-down's well; its values have no artwork and show as text.
    art.background (SmallProduct::Choice, A::roundRect (defs[SmallProduct::Choice].contentBounds, 3, A::well, A::wellEdge));
    // Both states carry the same text, so it stays put when the button changes state.
    for (int state = 0; state < 2; ++state)
        art.valueLabel (SmallProduct::Pulse, state, A::atOrigin (A::textElement ("HOLD", defs[SmallProduct::Pulse].contentBounds, 9, A::text)));

    // The range's track and its ends.
    SkPath track;
    // The track is 1.5 high from y 24.25, so its centre is at 25, the middle of the 50-high end
    // labels. It runs from x 20 to 220, exactly between them.
    track.addRoundRect (SkRect::MakeXYWH (20, 24.25f, 200, 1.5f), 0.75f, 0.75f);
    // The range's artwork is filed under its low parameter alone, whose bounds also place the
    // whole range in the gallery.
    art.background (SmallProduct::Low, A::element (track, A::tick));
    art.label (SmallProduct::Low, A::textElement ("0", { 0, 0, 20, 50 }, 7, A::dim));
    art.label (SmallProduct::Low, A::textElement ("100", { 220, 0, 20, 50 }, 7, A::dim));

    art.label (SmallProduct::Tap, A::textElement ("TAP", { 0, 0, 80, 24 }, 9, A::text));
    art.background (SmallProduct::Tap, A::roundRect ({ 1, 1, 78, 22 }, 3, A::well, A::wellEdge));

    for (int state = 0; state < 2; ++state)
        art.hudLabel (0, state, A::atOrigin (A::textElement (state == 0 ? "MUTE" : "MUTED", { 0, 0, 50, 24 }, 8, A::overlay)));
    // Adding the state to 'A' gives the one-letter texts A, B and C.
    for (int state = 0; state < 3; ++state)
        art.hudLabel (1, state, A::atOrigin (A::textElement (std::string (1, (char) ('A' + state)), { 0, 0, 50, 24 }, 10, A::overlay)));
}

// Fills and serves the artwork before it makes the first control, then adds the backdrop, the
// single controls, the range and the head-up buttons, and sets values only when all of them exist.
struct SmallGallery
{
    explicit SmallGallery (int theme) : rig (small(), { 0, 0, 340, 300 }, theme)
    {
        drawSmallArtwork (art);
        art.serve();

        rig.editor.add (std::make_shared<Backdrop> ([theme] (SkCanvas* c, int w, int h)
        {
            SkPaint p;
            p.setColor (theme == 1 ? 0xff2a2a2e : 0xfff4f3f6);
            c->drawRect (SkRect::MakeWH ((float) w, (float) h), p);
            // The sketch's screens: the handle's, and the one the head-up buttons lie over.
            p.setColor (theme == 1 ? 0xff0b0a0d : 0xff2a2530);
            c->drawRoundRect (SkRect::MakeXYWH (10, 230, 240, 60), 4, 4, p);
            c->drawRoundRect (SkRect::MakeXYWH (256, 4, 72, 82), 4, 4, p);
        }),
                        { 0, 0, 340, 300 });

        // Low and High are missing here because the range below takes both. The editor is passed
        // as the host for the sketch control.
        for (auto i : { SmallProduct::Switch, SmallProduct::Mode, SmallProduct::Stack, SmallProduct::Quality, SmallProduct::Choice,
                        SmallProduct::Pulse, SmallProduct::Handle, SmallProduct::Tap })
            controls[i] = rig.add (makeControl (rig.parameter (i), i, &rig.editor), i);
        // The sketch's handle: it draws the shape itself, the control the value in it.
        auto& handle = dynamic_cast<XQVSketchControl&> (*controls[SmallProduct::Handle]);
        handle.setSketchShape ({ 88, 12, 64, 36 }, 8.0f);
        // The function runs at each paint, so it holds its own copy of the theme.
        handle.getSketchPainter()->setCustomDraw ([theme] (SkCanvas* c, XQVSketchControl::ControlPainter& p)
        {
            const auto r = p.getDrawRect();
            SkPaint fill;
            fill.setAntiAlias (true);
            // The cast selects the 0 to 255 form of withAlpha, not the one that takes a fraction;
            // 200 is about 78% opaque, so the screen behind shows through.
            fill.setColor (XQVControl::Painter::parameterColour (p.definition, theme).withAlpha ((uint8_t) 200).getARGB());
            c->drawRoundRect (SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight()), 8, 8, fill);
        });

        range = std::make_shared<XQVRangeControl> (&rig.parameter (SmallProduct::Low), SmallProduct::Low,
                                                   &rig.parameter (SmallProduct::High), SmallProduct::High);
        rig.editor.add (range, small().definition (SmallProduct::Low).bounds.toNearestInt());
        // The range goes straight into the editor and not through rig.add(), so it is given the
        // theme here.
        range->setLanguage ({ 0, theme, true });
        // The range owns its two sliders. Sharing from an empty pointer gives the rig entries that
        // own nothing; an ordinary shared pointer would delete the sliders a second time.
        for (auto* s : { &range->getLowSlider(), &range->getHighSlider() })
            rig.controls.push_back (std::shared_ptr<XQVControl> (std::shared_ptr<XQVControl>(), s));

        hud = std::make_shared<XQVHUDControl> (small(), *small().hudLayout);
        rig.editor.add (hud, small().hudLayout->rectangle.toNearestInt());
        hud->setLanguage (0);
        for (const auto& b : hud->getButtons()) // on the sketch, in either theme
        {
            auto& s = *b->getScaffold();
            // Both colours are white with low alpha: 0x1a is about 10% opaque and 0x4d about 30%.
            s.setColour (0, 0x1affffff);
            s.setColour (1, 0x4dffffff);
            b->setOutlined (true);
        }

        rig.set (SmallProduct::Mode, 1.0f, 0);
        rig.set (SmallProduct::Choice, 2.0f, 0);
        rig.set (SmallProduct::Handle, 2500.0f, 0);
        rig.pump (20);
        // The head-up control is not put into the rig's list of controls, so it is told its values
        // directly. The 2 for Choice repeats the value set above; change both together.
        hud->parameterChanged (SmallProduct::Master, 0.0f);
        hud->parameterChanged (SmallProduct::Choice, 2.0f);
        rig.pump (20);
    }

    // Declared first and so destroyed last, after the artwork and the pointers below. Its editor
    // also holds a share of the range and the head-up control through add().
    ControlRig rig;
    TestArtwork art;
    std::map<unsigned, std::shared_ptr<XQVControl>> controls;
    std::shared_ptr<XQVRangeControl> range;
    std::shared_ptr<XQVHUDControl> hud;
};

TEST (ControlPictures, TheOtherKindsOnASmallProduct)
{
    for (int theme : { 0, 1 })
    {
        SmallGallery g (theme);
        const String name = String ("controls-kinds-") + (theme == 1 ? "dark" : "default");
        for (const float scale : { 1.0f, 2.0f })
            corvane::test::writeScreenshot (g.rig.editor.render (scale), name + "-" + String (scale, 1) + "x");
    }
}
}
