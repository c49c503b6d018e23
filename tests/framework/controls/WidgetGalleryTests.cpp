// A small gallery of the widgets as an editor shows them, driven by synthetic
// mouse and key events, pictured in both themes at 1x, 1.5x and 2x (written to
// the build folder's screenshots/widgets).

#include "WidgetHarness.h"

#include "framework/controls/XQVClickableLink.h"
#include "framework/controls/XQVComponentWithLabel.h"
#include "framework/controls/XQVFocusRing.h"
#include "framework/controls/XQVTextBlock.h"
#include "framework/controls/XQVTextEditorWithLabel.h"
#include "framework/controls/XQVViewport.h"
#include "framework/controls/XQVGenericForm.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/controls/XQVTextButtonRow.h"
#include "framework/drawing/XQVTextDrawing.h"
#include "platform/skia/SkPaint.h"

#include <gtest/gtest.h>

#include <functional>

using namespace juce;
using corvane::test::WidgetEditor;

namespace
{
// The colours that the gallery passes to its widgets by hand, as ARGB. The id selects the matching
// look and feel theme, and the name ends up in screenshot names and failure messages.
struct Theme
{
    int id;
    const char* name;
    uint32_t foreground, faint, strongLine, overlay;
};

const Theme themes[] {
    { 0, "default", 0xd9000000, 0x0f000000, 0x40000000, 0x14000000 },
    { 1, "dark", 0xd9ffffff, 0x14ffffff, 0x4dffffff, 0x1affffff },
};

constexpr uint32_t accent = 0xff784785, white = 0xffffffff;

/** A caption or a line of text, drawn in a fixed style. */
struct Label : XQVComponent
{
    // Keeps its own copies of the text and style, so callers may pass temporaries. The size is
    // read from the scaffold at each paint, so the label follows later changes of its bounds.
    struct Painter final : PainterBase
    {
        Painter (Scaffold* s, std::string t, XQVTextStyle st) : PainterBase (s, 0), text (std::move (t)), style (std::move (st)) {}
        void paint (SkCanvas* c) override
        {
            const auto b = scaffold->bounds;
            drawText (c, SkRect::MakeWH ((float) b.getWidth(), (float) b.getHeight()), text.c_str(), style, 1);
        }
        std::string text;
        XQVTextStyle style;
    };

    Label (const std::string& text, const XQVTextStyle& style)
    {
        // The mouse passes through to whatever lies beneath, so a caption cannot take a hover or a
        // click meant for a widget. It also means that clicking a check box's caption does not
        // reach the box.
        setInterceptsMouseClicks (false, false);
        setPainter (std::make_shared<Painter> (getScaffold().get(), text, style));
    }
};

/** The panel behind the gallery: the theme's panel colour with a header strip. */
struct Panel : XQVComponent
{
    struct Painter final : PainterBase
    {
        Painter (Scaffold* s, const Theme& t, std::string title, bool dividers)
            : PainterBase (s, 0), theme (t), heading (std::move (title)), withDividers (dividers)
        {
        }
        void paint (SkCanvas* c) override
        {
            // The order of drawing matters, since each layer covers the last: panel, strip, accent
            // line, heading, dividers. The accent line starts at 33 and is 2 high, so it overlaps
            // the last pixel row of the 34 high strip.
            const auto b = scaffold->bounds;
            const float w = (float) b.getWidth(), h = (float) b.getHeight();
            SkPaint p;
            p.setColor (scaffold->findColour (panelColourId));
            c->drawRect (SkRect::MakeWH (w, h), p);
            p.setColor (scaffold->findColour (toolbarColourId));
            c->drawRect (SkRect::MakeWH (w, 34), p);
            p.setColor (accent);
            c->drawRect (SkRect::MakeXYWH (0, 33, w, 2), p);
            drawText (c, SkRect::MakeXYWH (16, 0, w - 32, 34), heading.c_str(), XQVTextStyle (2, 15, theme.foreground, 0), 1);
            p.setColor (theme.faint);
            // The dividers fall in the gaps between the gallery's rows of widgets, which occupy
            // 62..90, 130..162 and 208 onwards. They are fixed positions and have to move with
            // those rows.
            if (withDividers)
                for (float y : { 110.0f, 190.0f })
                    c->drawRect (SkRect::MakeXYWH (16, y, w - 32, 1), p);
        }
        Theme theme;
        std::string heading;
        bool withDividers;
    };

    // The defaults fit the gallery. The list test turns the dividers off, because its panel holds
    // viewports where the gallery has its rows.
    explicit Panel (const Theme& t, std::string title = "Buttons", bool dividers = true)
    {
        setPainter (std::make_shared<Painter> (getScaffold().get(), t, std::move (title), dividers));
    }
};

/** A button that carries a focus ring, as the parameter controls do. */
struct RingButton : XQVTextButton, XQVFocusRing
{
    // The 3 continues the numbering of the gallery's first row, in which this is the fourth
    // button. Unlike the plain buttons beside it, it asks for keyboard focus, which lets Tab land
    // on it.
    RingButton() : XQVTextButton (3, 2), XQVFocusRing (3) { setWantsKeyboardFocus (true); }
    void resized() override
    {
        // The base class lays itself out first, then the ring is set from the new bounds. Doing it
        // here keeps the ring matched to the button whenever the size changes.
        XQVTextButton::resized();
        setFocusRing (getLocalBounds().toFloat(), 2.0f, accent);
    }
};

void styleButton (XQVTextButton& b, const Theme& t, const String& text)
{
    auto& s = *b.getScaffold();
    s.setColour (0, t.faint);
    s.setColour (1, t.strongLine);
    s.setColour (2, accent);
    s.setColour (3, 0xff5a3663);
    s.setColour (4, t.overlay);
    s.setColour (5, t.strongLine);
    b.setShape (XQVTextButton::roundedRectangle);
    b.setOutlined (true);
    b.setStateText (0, text, XQVTextStyle (0, 13, t.foreground));
    // State 0 has its own text style above. Every further state gets white text in another font,
    // however many states the button was built with.
    for (unsigned i = 1; i < b.getNumStates(); ++i)
        b.setStateText (i, text, XQVTextStyle (2, 13, white));
}

struct Gallery
{
    // Places everything at fixed positions in a 520 by 264 editor and keeps pointers to the
    // widgets the tests drive. The panel is added first so that the others lie over it.
    explicit Gallery (const Theme& t) : theme (t), editor (520, 264)
    {
        editor.add (std::make_shared<Panel> (t), { 0, 0, 520, 264 });

        const char* captions[] { "At rest", "Hover", "On", "Focused" };
        for (int i = 0; i < 4; ++i)
        {
            // Both branches need one type, hence the explicit conversion of the ring button's
            // pointer. Buttons sit 122 apart and are 100 wide, so the last spans 390..490.
            auto b = i == 3 ? std::shared_ptr<XQVTextButton> (std::make_shared<RingButton>()) : std::make_shared<XQVTextButton> (i, 2);
            styleButton (*b, t, i == 2 ? "Sync" : "Tap");
            editor.add (b, { 24 + 122 * i, 62, 100, 28 });
            // The mask lowers only the alpha: d9 & 99 is 99, while the colour bits pass unchanged.
            // That gives a weaker caption in either theme without another colour in the table.
            editor.add (std::make_shared<Label> (captions[i], XQVTextStyle (0, 11, t.foreground & 0x99ffffff)), { 24 + 122 * i, 40, 100, 18 });
            row1.push_back (b);
        }

        // Round icon buttons and check boxes.
        const char* glyphs[] { "\xee\x84\x84", "\xee\x84\x9b", "\xee\x84\xa0" };
        for (int i = 0; i < 3; ++i)
        {
            // No shape is set here, so these keep the button's default one, unlike the first row
            // and the check boxes.
            auto b = std::make_shared<XQVTextButton> (10 + i, 2);
            auto& s = *b->getScaffold();
            s.setColour (0, t.faint);
            s.setColour (1, t.strongLine);
            s.setColour (2, accent);
            s.setColour (3, accent);
            s.setColour (4, t.overlay);
            b->setOutlined (true);
            b->setStateText (0, String::fromUTF8 (glyphs[i]), XQVTextStyle (3, 16, t.foreground));
            b->setStateText (1, String::fromUTF8 (glyphs[i]), XQVTextStyle (3, 16, white));
            editor.add (b, { 24 + 44 * i, 130, 32, 32 });
            round.push_back (b);
        }
        for (int i = 0; i < 2; ++i)
        {
            auto box = std::make_shared<XQVTextButton> (20 + i, 2);
            box->setShape (XQVTextButton::checkBox);
            box->setOutlined (true);
            // The forms' white tick is made for the backdrop; on a panel it takes the text colour.
            box->getScaffold()->setColour (ToggleButton::tickColourId, t.foreground | 0xff000000);
            editor.add (box, { 180 + 150 * i, 133, 24, 26 });
            editor.add (std::make_shared<Label> (i == 0 ? "Sync to host" : "Ping-pong", XQVTextStyle (0, 13, t.foreground, 0)),
                        { 208 + 150 * i, 133, 110, 26 });
            boxes.push_back (box);
        }

        // The forms' button row.
        row = std::make_shared<XQVTextButtonRow> (80, 24, 6, 8);
        styleButton (*row->buttons[0], t, "Cancel");
        styleButton (*row->buttons[1], t, "Save");
        // Puts Save into its second state, so that the row shows one button at rest and one
        // switched on.
        row->buttons[1]->setState (1, false);
        editor.add (row, { 24, 208, row->getWidth(), row->getHeight() });
    }

    /** A few frames, so animations come to rest. */
    void settle()
    {
        // Each round needs both calls: frame() updates the widgets and render() draws them, which
        // is what advances the painters' animations, as in ControlRig's pump(). The image itself
        // is thrown away.
        for (int i = 0; i < 25; ++i)
        {
            editor.frame();
            editor.render (1.0f);
        }
    }

    // A reference, so the theme must outlive the gallery. forEachTheme passes elements of the
    // file's constant table, which do.
    const Theme& theme;
    WidgetEditor editor;
    std::vector<std::shared_ptr<XQVTextButton>> row1, round, boxes;
    std::shared_ptr<XQVTextButtonRow> row;
};

/** The forms' Cancel and Save row over the backdrop, gap pixels below what is above. */
std::shared_ptr<XQVTextButtonRow> makeFormButtons (int gap)
{
    auto row = std::make_shared<XQVTextButtonRow> (80, 24, 6, 8);
    row->setTopLeftPosition (0, gap);
    for (int i = 0; i < 2; ++i)
    {
        auto& b = *row->buttons[(size_t) i];
        auto& s = *b.getScaffold();
        s.setColour (0, i == 1 ? accent : 0x1affffff);
        s.setColour (1, 0x80ffffff);
        s.setColour (2, i == 1 ? accent : 0x1affffff);
        s.setColour (3, 0x80ffffff);
        s.setColour (4, 0x26ffffff);
        s.setColour (5, 0xccffffff);
        b.setShape (XQVTextButton::roundedRectangle);
        b.setOutlined (true);
        // A click on the gallery's two-state buttons moves them to state 1, as the first test
        // checks. Cancel and Save are actions, so their clicks must not step the state.
        b.cyclesOnClick = false;
        b.setWantsKeyboardFocus (true);
        b.setText (i == 0 ? "Cancel" : "Save", XQVTextStyle (i == 1 ? 2 : 0, 13, 0xf2ffffff));
    }
    return row;
}

/** The save form of the presets, as a generic form of our widgets. */
std::shared_ptr<XQVGenericForm> makeSaveForm (const Theme&)
{
    // The theme is left unused because the form lies over a backdrop whose colour is the same in
    // both themes, so its light text on dark suits either. The y of each field's bounds serves as
    // the gap to the field above it.
    auto form = std::make_shared<XQVGenericForm>();
    const uint32_t fg = 0xf2ffffff, field = 0xbfffffff;
    auto title = std::make_shared<Label> ("Save Preset", XQVTextStyle (2, 18, fg));
    title->setBounds (0, 0, 260, 28);
    auto text = std::make_shared<Label> ("The current settings become a user preset.", XQVTextStyle (0, 13, field));
    text->setBounds (0, 4, 300, 20);

    // Groups the check box and its text into one field. The modal test finds the box as the first
    // child of the third field, so neither the order of the children nor that of setFields below
    // can change on its own.
    auto option = std::make_shared<XQVMetaComponent>();
    option->setBounds (0, 10, 200, 26);
    auto box = std::make_shared<XQVTextButton> (0, 2);
    box->setShape (XQVTextButton::checkBox);
    box->setOutlined (true);
    box->setWantsKeyboardFocus (true);
    box->setBounds (0, 0, 24, 26);
    box->setState (1, false);
    option->addChild (box, true);
    auto optionText = std::make_shared<Label> ("Set as favourite", XQVTextStyle (0, 13, fg, 0));
    optionText->setBounds (26, 0, 170, 26);
    option->addChild (optionText, true);

    auto buttons = makeFormButtons (8);
    form->setFields ({ title, text, option, buttons });
    return form;
}

/** Runs the gallery once per theme, with the theme's colours in the look and
    feel and the panel settled; the automatic theme again afterwards. */
void forEachTheme (const std::function<void (const Theme&, Gallery&)>& run)
{
    const auto laf = XQVLookAndFeelWrapper::get();
    for (const auto& theme : themes)
    {
        // Must come before the gallery is built and drawn, since the painters ask the look and
        // feel for their panel colours. Each theme gets a new gallery, so clicks, focus and
        // scrolling from one run do not carry over to the next.
        corvane::test::applyTheme (*laf, theme.id);
        Gallery g (theme);
        g.settle();
        run (theme, g);
    }
    corvane::test::applyTheme (*laf, 2);
}

// The sum of the three channels, 0 to 765, with alpha ignored. Different colours can share a sum,
// pure red and pure blue both being 255, so it serves to show that a pixel changed and not what it
// became.
int brightness (const Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return c.getRed() + c.getGreen() + c.getBlue();
}
}

TEST (WidgetGallery, ButtonsInBothThemesAtThreeScales)
{
    forEachTheme ([] (const Theme& theme, Gallery& g)
    {
        auto& e = g.editor;
        // Taken before any input, as the reference that the hover and ring checks compare against.
        const auto atRest = e.render (1.0f);

        // On by a click; hover by moving the mouse there; focus by Tab from the
        // button before it (clicks on buttons that take no focus hand it back to
        // the editor, so the focus comes last).
        e.clickAt (g.row1[2]->getBounds().getCentre().toFloat());
        e.clickAt (g.round[1]->getBounds().getCentre().toFloat());
        e.clickAt (g.boxes[0]->getBounds().getCentre().toFloat());
        // The last mouse event of the sequence, so the pointer stays over the second button and
        // its hover is still there when the picture is taken.
        e.mouseMoveTo (g.row1[1]->getBounds().getCentre().toFloat());
        // The plain button takes no focus by default. It is made focusable here only to give Tab a
        // starting point directly before the ring button.
        g.row1[2]->setWantsKeyboardFocus (true);
        g.row1[2]->grabKeyboardFocus();
        e.key (KeyPress (KeyPress::tabKey));
        EXPECT_TRUE (g.row1[3]->hasKeyboardFocus (false)) << "Tab moves to the ring button";
        g.settle();
        EXPECT_EQ (g.row1[2]->getState(), 1u);
        EXPECT_EQ (g.boxes[0]->getState(), 1u);

        const auto shot = e.render (1.0f);
        // Hover changes the button's fill; the focused one has its ring outside it.
        const auto hover = g.row1[1]->getBounds().getCentre().translated (-30, 0);
        // Samples 30 left of the centre, at 166, 76, so that the fill is compared and not the
        // short text in the middle of the button.
        EXPECT_NE (brightness (shot, hover.x, hover.y), brightness (atRest, hover.x, hover.y)) << theme.name;
        const auto ring = g.row1[3]->getBounds();
        int ringPixels = 0;
        // Walks along the pixel row 4 above the button, y = 58, which lies just below the
        // caption's box of 40..58. Anything that differs from the rest picture there was drawn
        // outside the button's bounds. More than 20 of the 100 pixels must differ, so a stray
        // pixel or two does not pass for a ring.
        for (int x = ring.getX(); x < ring.getRight(); ++x)
            ringPixels += shot.getPixelAt (x, ring.getY() - 4) != atRest.getPixelAt (x, ring.getY() - 4);
        EXPECT_GT (ringPixels, 20) << theme.name;

        for (const float scale : { 1.0f, 1.5f, 2.0f })
        {
            const auto image = e.render (scale);
            // The image size is rounded up from the scaled editor width: 520, 780 and 1040 for the
            // three scales.
            EXPECT_EQ (image.getWidth(), (int) std::ceil (520 * scale));
            corvane::test::writeScreenshot (image, String ("buttons-") + theme.name + "-" + String (scale, 1) + "x");
        }
    });
}

TEST (WidgetGallery, ModalFormOverTheBackdrop)
{
    forEachTheme ([] (const Theme& theme, Gallery& g)
    {
        auto& e = g.editor;
        // The panel before the modal opens. The backdrop is translucent, so its expected colour
        // depends on what was underneath.
        const auto under = e.render (1.0f);

        auto form = makeSaveForm (theme);
        XQVModalViewer::ModalSettings settings;
        settings.dismissable = true;
        // The opacity of 0.925 is 235.9 of 255, which rounds to the alpha of 236 used in the check
        // below.
        e.showModal (form, settings, 0.925f);
        // The check box holds the focus, the pointer rests on the Dismiss button.
        auto& option = dynamic_cast<XQVMetaComponent&> (*form->getFields()[2]);
        // The third field is the option row and its first child the check box. The cast is to a
        // reference, so a changed field order throws instead of going unnoticed.
        option.getOwnedChildren()[0]->grabKeyboardFocus();
        e.mouseMoveTo ({ 520 - 18, 18 }); // over the Dismiss button
        g.settle();

        const auto shot = e.render (1.0f);
        // The backdrop covers the panel at alpha 236 of the accent dark colour.
        const auto corner = shot.getPixelAt (5, 255);
        // Mixes the earlier pixel with the backdrop colour by alpha. A red of 240 underneath would
        // come to 240 + (90 - 240) * 236 / 255, about 101. The point 5, 255 is plain panel in the
        // bottom left corner, clear of the gallery's widgets, and the tolerance of 2 allows for
        // rounding.
        const auto expected = under.getPixelAt (5, 255).interpolatedWith (Colour (0xff5a3663), 236 / 255.0f);
        EXPECT_NEAR (corner.getRed(), expected.getRed(), 2) << theme.name;
        EXPECT_NEAR (corner.getBlue(), expected.getBlue(), 2) << theme.name;
        EXPECT_TRUE (e.modal->getDismissButton()->hovered);

        for (const float scale : { 1.0f, 1.5f, 2.0f })
            corvane::test::writeScreenshot (e.render (scale), String ("modal-") + theme.name + "-" + String (scale, 1) + "x");
        e.hideModal();
    });
}

namespace
{
/** The preset forms' save form, built of the framework's fields. */
struct PresetForm
{
    // Creates the fields in the order they are read and keeps pointers to those a test may want to
    // reach, since the form itself only offers them as general components.
    PresetForm()
    {
        form = std::make_shared<XQVGenericForm>();
        const uint32_t fg = 0xf2ffffff;

        auto title = std::make_shared<XQVTextBlock>();
        title->setTextStyle (XQVTextStyle (2, 18, fg, 1));
        title->addText ("Save Preset");
        title->layoutAndSetBounds (0, 0, 300, 0, 6);

        auto message = std::make_shared<XQVTextBlock>();
        message->setTextStyle (XQVTextStyle (0, 13, 0xbfffffff, 1));
        message->addLines ({ "The current settings are stored as a user preset.", "Its link opens them in any TK27." });
        message->layoutAndSetBounds (0, 0, 300, 0, 10);

        auto field = [&] (const char* label, bool optional)
        {
            auto f = std::make_shared<XQVTextEditorWithLabel> (192, 26, label, 96, 8, 4, optional);
            // JUCE's darker() divides each channel by 1.35, so 5a, 36, 63 becomes 42, 28, 49 in
            // hex. The fields thus stand out as darker wells on a backdrop of the same hue.
            f->editor->getScaffold()->setColour (TextEditor::backgroundColourId, Colour (0xff5a3663).darker (0.35f).getARGB());
            f->editor->consumesReturnAndEscape = false;
            return f;
        };
        name = field ("Preset Name", false);
        // The name is deliberately given no text, because the test reads the placeholder back from
        // the displayed paragraph.
        name->editor->setPlaceholderText ("Untitled", 0xbfffffff);
        notes = field ("Notes", true);
        notes->editor->setText ("Slapback with a wide spring tail");
        link = field ("Link", false);
        link->editor->readOnly = true;
        link->editor->selectAllOnFocus = true;
        link->editor->setText ("https://example.invalid/tk27/3.13.1?at=375&fb=42&sp=1");
        // Done after the text is set, so that the field shows the link from its beginning.
        link->editor->moveCaretToStart();

        help = std::make_shared<XQVClickableLink>();
        help->setLink ("?", "https://example.invalid/tk27/manual/3.13#presets");
        // Takes the link out of the column's flow. Its y of -34, minus its own height, lifts it
        // back beside the Link field, so it has to follow that field directly in setFields.
        // Across, 338 + (296 - 338 - 26) / 2 = 304, which is 8 past the column's width of 296,
        // itself the sum of 96, 8 and 192.
        help->getProperties().set ("floating", true);
        // Floating children are centred like the column too: x + (296 - x - 26) / 2 = 304.
        help->setBounds (338, -34, 26, 34);

        auto box = std::make_shared<XQVTextButton> (0, 2);
        box->setShape (XQVTextButton::checkBox);
        box->setOutlined (true);
        box->setWantsKeyboardFocus (true);
        box->setState (1, false);
        // Uses the same label width of 96 and field width of 192 as the text fields, so its label
        // lines up with theirs.
        favourite = std::make_shared<XQVComponentWithLabel<XQVTextButton>> (box, 192, 26, "Favourite", 96, 12, 4, false);

        buttons = makeFormButtons (6);
        form->setFields ({ title, message, name, notes, link, help, favourite, buttons });
    }

    std::shared_ptr<XQVGenericForm> form;
    std::shared_ptr<XQVTextEditorWithLabel> name, notes, link;
    std::shared_ptr<XQVClickableLink> help;
    std::shared_ptr<XQVComponentWithLabel<XQVTextButton>> favourite;
    std::shared_ptr<XQVTextButtonRow> buttons;
};

/** A list of preset rows in a viewport, as the preset browser shows it. */
struct PresetList : XQVComponent
{
    // Paints the whole list as one component, whatever part of it the viewport shows. The rows are
    // 26 high and 18 in number, so the tests must size the list to 26 * 18 = 468 for all of them
    // to fit.
    struct Painter final : PainterBase
    {
        Painter (Scaffold* s, const Theme& t) : PainterBase (s, 0), theme (t) {}
        void paint (SkCanvas* c) override
        {
            const char* names[] { "Analog Slap", "Ballad Space", "Bouncing Dots", "Dark Tape", "Dotted Eighths", "Dub Siren",
                                  "Dusty Spring", "Glass Echo", "Half Speed", "Long Wobble", "Ping-Pong Eighths", "Quarter Wash",
                                  "Reverse Swell", "Short Room", "Soft Triplets", "Space Drift", "Tape Flutter", "Wide Chorus" };
            const float w = (float) scaffold->bounds.getWidth();
            SkPaint p;
            for (int i = 0; i < 18; ++i)
            {
                const float y = 26.0f * (float) i;
                // One fixed row is shown as selected, at y = 156..182. It is drawn before the
                // texts so that they stay on top of the highlight.
                if (i == 6)
                {
                    p.setColor (scaffold->findColour (selectionColourId));
                    c->drawRect (SkRect::MakeXYWH (0, y, w, 26), p);
                }
                drawText (c, SkRect::MakeXYWH (12, y, w - 24, 26), names[i], XQVTextStyle (0, 13, theme.foreground, 0), 1);
                // Shares its rectangle with the name. Only the last argument of the two styles, 0
                // against 2, keeps the texts apart. The mask works on alpha bits alone, d9 & 8c
                // giving 88.
                drawText (c, SkRect::MakeXYWH (12, y, w - 24, 26), i % 3 == 0 ? "Factory" : "User",
                          XQVTextStyle (1, 11, theme.foreground & 0x8cffffff, 2), 1);
                p.setColor (theme.faint);
                // The separator takes the last pixel row of the 26, so it stays inside its own row
                // and the next row's highlight cannot cover it.
                c->drawRect (SkRect::MakeXYWH (0, y + 25, w, 1), p);
            }
        }
        Theme theme;
    };
    explicit PresetList (const Theme& t) { setPainter (std::make_shared<Painter> (getScaffold().get(), t)); }
};
}

TEST (WidgetGallery, FormFieldsInBothThemes)
{
    forEachTheme ([] (const Theme& theme, Gallery& g)
    {
        auto& e = g.editor;
        // A new form for each theme. It is declared before the modal is shown and lives until
        // after hideModal(), so the pointers used in between remain valid.
        PresetForm f;
        XQVModalViewer::ModalSettings settings;
        settings.dismissable = true;
        e.showModal (f.form, settings, 0.925f);

        // Type into the notes field and select a word with a double click.
        auto& notes = *f.notes->editor;
        notes.grabKeyboardFocus();
        // Moves the caret behind the existing text whatever the focus did to it, so that the typed
        // words are appended, as the next check expects.
        e.key (KeyPress (KeyPress::endKey));
        e.type (" and tape");
        EXPECT_EQ (notes.getText(), "Slapback with a wide spring tail and tape");
        // Given in the field's own coordinates, at half its height of 26 and near the start of the
        // text, then converted because the mouse events are in the editor's coordinates.
        const auto word = e.getLocalPoint (&notes, Point<float> (40, 13));
        e.multiClickAt (word, 2);
        EXPECT_FALSE (notes.getSelection().isEmpty());
        EXPECT_EQ (f.name->editor->getParagraph()->paragraph->lineText (0), "Untitled") << "placeholder while empty";
        // Lets the animations come to rest before the pictures, which show the selection still in
        // place.
        g.settle();

        for (const float scale : { 1.0f, 1.5f, 2.0f })
            corvane::test::writeScreenshot (e.render (scale), String ("fields-") + theme.name + "-" + String (scale, 1) + "x");
        e.hideModal();
    });
}

TEST (WidgetGallery, ScrollingListInBothThemes)
{
    forEachTheme ([] (const Theme& theme, Gallery& g)
    {
        auto& e = g.editor;
        auto panel = std::make_shared<Panel> (theme, "Presets", false);
        // Covers the gallery's widgets, which were added earlier and so lie underneath. The
        // gallery serves here only for its editor and its settle().
        e.add (panel, { 0, 0, 520, 264 });
        auto viewport = std::make_shared<XQVViewport>();
        e.add (viewport, { 24, 48, 300, 200 });
        auto list = std::make_shared<PresetList> (theme);
        // At 468 high the list exceeds the viewport's 200 and needs the vertical bar. At 292 wide
        // it leaves 8 of the 300 for that bar, so no horizontal one appears. A wider list would
        // make the second check fail.
        list->setSize (292, 26 * 18);
        viewport->setViewedComponent (list);
        EXPECT_TRUE (viewport->getVerticalScrollBar().isVisible());
        EXPECT_FALSE (viewport->getHorizontalScrollBar().isVisible());

        auto wide = std::make_shared<XQVViewport>();
        e.add (wide, { 344, 48, 152, 200 });
        auto grid = std::make_shared<PresetList> (theme);
        // The opposite case: 400 wide in a viewport of 152, which forces the horizontal bar.
        grid->setSize (400, 26 * 18);
        wide->setViewedComponent (grid);
        EXPECT_TRUE (wide->getHorizontalScrollBar().isVisible());

        // Scroll down by the wheel, then hover the bar.
        e.mouseMoveTo ({ 150, 150 });
        // Goes straight to the peer at the point the pointer has just moved to, inside the first
        // viewport. A negative vertical delta scrolls down, which shows as the list's own y
        // dropping below 0.
        e.peer().handleMouseWheel (MouseInputSource::InputSourceType::mouse, { 150, 150 }, Time::currentTimeMillis(), { 0, -0.4f, false, false, false });
        EXPECT_LT (list->getY(), 0);
        // The point x = 320 falls in the strip of 316..324 that the list leaves free at the right
        // of the viewport, where the vertical bar is.
        e.mouseMoveTo ({ 24 + 296, 120 });
        g.settle();

        for (const float scale : { 1.0f, 2.0f })
            corvane::test::writeScreenshot (e.render (scale), String ("list-") + theme.name + "-" + String (scale, 1) + "x");
    });
}
