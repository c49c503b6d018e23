// The preset browser and its list as the user meets them: opened over the editor,
// driven by synthetic clicks, drags and keys through the editor's peer, with real
// preset files in the test sandbox.

#include "BrowserRig.h"

#include "framework/controls/XQVPopupMenu.h"
#include "framework/presets/XQVHeaderElement.h"
#include "framework/presets/XQVPresetElement.h"

#include <gtest/gtest.h>

using namespace juce;
using namespace presettest;

namespace
{
using Settings = XQVModalViewer::ModalSettings;

// What the view handed to presentMenu, copied so that it can be examined after the menu object is
// gone.
struct ShownMenu
{
    std::vector<std::pair<int, String>> items; // id -1: the header
    PopupMenu::Options options;
    std::string uuid;
};

struct Browser : ::testing::Test
{
    // The files must be on disk before open() builds a rig, because the controller reads them as
    // it is made. A test that wants other files changes them before it calls open().
    Browser() { writeStandardFiles (files); }

    // Builds a new rig each time, which makes references into the previous one invalid. Sections
    // are expanded before the view opens, so that every row can be reached by a click, and
    // presentMenu is replaced by a recorder, so that no real menu appears.
    BrowserRig& open()
    {
        r = std::make_unique<BrowserRig> (files);
        for (auto& s : r->c().sections)
            s.expanded = true;
        r->view->presentMenu = [this] (const PopupMenu& menu, const PopupMenu::Options& options, std::string uuid)
        {
            ShownMenu shown { {}, options, uuid };
            PopupMenu::MenuItemIterator it (menu);
            while (it.next())
            {
                const auto& item = it.getItem();
                // The header is drawn by a component of its own, so its words come from that
                // component's name; the other items carry theirs in text.
                auto* header = dynamic_cast<XQVPopupMenu::Header*> (item.customComponent.get());
                shown.items.emplace_back (item.itemID, header != nullptr ? header->getName() : item.text);
            }
            menus.push_back (shown);
        };
        r->open();
        return *r;
    }

    // Looked up on each call, since a reload replaces the headers and rows. A reference kept
    // across a rebuild would point to a component that is gone. An index out of range throws.
    XQVHeaderElement& header (unsigned i) { return *r->view->getList()->getHeaders().at (i); }
    XQVPresetElement& row (unsigned section, unsigned i) { return *header (section).getRows().at (i); }
    unsigned indexOf (const String& uuid) { return r->c().findPresetIndex (uuid).get(); }
    // Answers the menu shown last, as if the user had chosen the item with this id; 0 stands for
    // dismissing it. At least one menu must have been recorded.
    void answerMenu (int id) { XQVPresetView::handlePresetMenuResult (id, r->view.get(), menus.back().uuid); }

    Files files;
    std::unique_ptr<BrowserRig> r;
    std::vector<ShownMenu> menus;
};

// The texts hold typographic quotes as UTF-8 bytes, so they are converted explicitly.
std::vector<std::pair<int, String>> itemsOf (std::initializer_list<std::pair<int, const char*>> l)
{
    std::vector<std::pair<int, String>> v;
    for (const auto& [id, text] : l)
        v.emplace_back (id, String::fromUTF8 (text));
    return v;
}
} // namespace

//==============================================================================
TEST_F (Browser, ItsPlacesButtonsAndAFreshReadingAtEveryShowing)
{
    auto& b = open();
    auto& view = *b.view;
    // The toolbar's box is 48 high and the viewport begins at 24, so the two overlap by 24 pixels.
    EXPECT_EQ (view.getToolbar().getBounds(), Rectangle<int> (0, 0, 500, 48));
    EXPECT_EQ (view.getViewport().getBounds(), Rectangle<int> (0, 24, 500, 284));
    // The outer buttons keep 2 pixels from the edges: on the right 478 + 20 leaves 2 of the 500.
    const Rectangle<int> places[] = { { 2, 2, 20, 20 }, { 26, 2, 20, 20 }, { 478, 2, 20, 20 } };
    const char* glyphs[] = { "\xee\x88\xbb", "\xee\x84\x84", "\xee\xa4\x86" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (view.getButtons()[(size_t) i].button->getBounds(), places[i]) << i;
        EXPECT_EQ (view.getButtons()[(size_t) i].button->getStateText (0), String::fromUTF8 (glyphs[i])) << i;
    }
    EXPECT_EQ (view.getList()->getWidth(), 500);
    // The list needs the focus as soon as the browser opens, or the keys would not reach it.
    EXPECT_TRUE (view.getList()->hasKeyboardFocus (false));

    // Another product's process adds a preset: the next showing lists it.
    auto doc = XQVPresetFile::read (files.user).document;
    // Written straight to the file, so the controller gets no notice of it and can only learn of
    // it by reading again.
    doc[code]["sections"][0]["presets"].push_back (js::preset ("From Elsewhere", testUuid (0xe1).toStdString(), { 1 }));
    writeBytes (files.user, XQVPresetFile::toWritingForm (doc));
    // This hides and shows the same rig, unlike the fixture's open(), which would read the file
    // anyway because it makes a new controller.
    view.setVisible (false);
    b.open();
    EXPECT_EQ (header (0).getRows().back()->getPreset().name, "From Elsewhere");

    // The buttons: save form, the current preset's menu, close.
    b.showForms = false;
    b.editor.clickAt (b.centreOf (*view.getButtons()[0].button));
    ASSERT_EQ (b.requests.size(), 1u);
    EXPECT_EQ (b.requests[0], makePresetModalSettings (0));
    b.editor.clickAt (b.centreOf (*view.getButtons()[2].button));
    EXPECT_EQ (b.events.back(), "close");
}

TEST_F (Browser, SeveralReloadsInOneLoopTurnRebuildTheListOnce)
{
    auto& b = open();
    const int before = b.view->getRebuildCount();
    // No messages are pumped between the reloads, so all three fall into one turn of the message
    // loop. The rebuild happens on a later turn, which is why the count is read only after
    // pumping.
    for (int i = 0; i < 3; ++i)
        b.c().loadPresets();
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));
    EXPECT_EQ (b.view->getRebuildCount(), before + 1);
}

TEST_F (Browser, SectionAndRowHeights)
{
    auto& b = open();
    auto& list = *b.view->getList();
    const int scrollBar = list.getLookAndFeel().getDefaultScrollbarWidth();

    // Open sections: 22 plus their rows; rows stacked from 21, each its text + 3.
    int total = 0;
    for (unsigned s = 0; s < 2; ++s)
    {
        auto& h = header (s);
        // The band takes 21 pixels and the rows follow without gaps; one more pixel closes the
        // section, hence 22 plus the rows. Two rows of 20 would give 62.
        int y = 21, rows = 0;
        for (auto& e : h.getRows())
        {
            EXPECT_EQ (e->getY(), y);
            const auto p = e->getPainter()->paragraph.load();
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->paragraph->getMaxWidth(), (float) (500 - scrollBar - 32)) << "the text's width";
            // The paragraph's height is cut to a whole number before the 3 pixels are added, so
            // the cast must stay on the height alone.
            EXPECT_EQ (e->getHeight(), (int) p->paragraph->getHeight() + 3);
            EXPECT_EQ (e->getWidth(), 500);
            y += e->getHeight();
            rows += e->getHeight();
        }
        EXPECT_EQ (h.getHeight(), 22 + rows);
        EXPECT_EQ (h.getY(), total);
        total += h.getHeight();
    }
    EXPECT_EQ (list.getHeight(), total);

    // A long note wraps: its row grows by whole lines.
    const int oneLine = row (0, 1).getHeight();
    auto doc = XQVPresetFile::read (files.user).document;
    // Preset 1 in the file is also row 1 on screen, because the preset that is hidden comes after
    // it.
    doc[code]["sections"][0]["presets"][1]["note"] = "a note long enough to run over the width of the browser's list, so that it wraps onto a second line";
    writeBytes (files.user, XQVPresetFile::toWritingForm (doc));
    b.c().loadPresets();
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (20));
    // Asks for clearly more than 10 extra pixels, so that a rounding difference cannot pass for a
    // second line.
    EXPECT_GT (row (0, 1).getHeight(), oneLine + 10);

    // Clicking the band closes the section (21 pixels), clicking the toggle opens it.
    const auto band = b.editor.getLocalPoint (&header (0), Point<int> (250, 10)).toFloat();
    b.editor.clickAt (band);
    EXPECT_EQ (header (0).getHeight(), 21);
    EXPECT_FALSE (b.c().sections[0].expanded);
    EXPECT_FALSE (row (0, 0).isVisible());
    // The second section moves up to sit right below the closed band.
    EXPECT_EQ (header (1).getY(), 21);
    b.editor.clickAt (b.centreOf (header (0).getToggle()));
    EXPECT_TRUE (b.c().sections[0].expanded);
    EXPECT_GT (header (0).getHeight(), 22);
}

TEST_F (Browser, TheCurrentRowIsScrolledIntoViewAsLittleAsNeeded)
{
    // Thirty user presets: far more than the 284 pixels show.
    nlohmann::json presets = nlohmann::json::array();
    for (int i = 0; i < 30; ++i)
        presets.push_back (js::preset ("Preset " + std::to_string (i + 1), testUuid (0x300 + i).toStdString(), { 1, (float) i }));
    writeBytes (files.user, XQVPresetFile::toWritingForm (js::file (code, { js::section ("Many", presets) })));
    auto& b = open();
    auto& viewport = b.view->getViewport();
    // A row's bounds are relative to its header, so the header's position is added to get the
    // list's coordinates, in which the visible area is given. The row is looked up on each call
    // and so survives a rebuild.
    auto rowBox = [&] (int i) { return row (0, (unsigned) i).getBounds() + Point<int> (0, header (0).getY()); };

    // Near the bottom: after the rebuild its bottom meets the visible bottom.
    b.c().selectPreset (27, true, true);
    b.c().loadPresets();
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (20));
    auto visible = viewport.getVisibleArea();
    // Scrolling down stops as soon as the whole row shows, so the bottoms are equal and the row is
    // not centred.
    EXPECT_EQ (rowBox (27).getBottom(), visible.getBottom());

    // Fully visible: nothing moves.
    b.view->scrollToPreset (25);
    EXPECT_EQ (viewport.getVisibleArea(), visible);

    // Above the visible area: its top goes to the visible top.
    b.view->scrollToPreset (3);
    EXPECT_EQ (viewport.getVisibleArea().getY(), rowBox (3).getY());

    // Below: its bottom meets the visible bottom; the last row of the list brings the
    // list's end into view and no further; an unknown index goes to the top.
    b.view->scrollToPreset (29);
    EXPECT_EQ (viewport.getVisibleArea().getBottom(), rowBox (29).getBottom());
    b.view->scrollToPreset ((unsigned) b.c().presets.size() - 1);
    // The last row ends one pixel above the list's end, since a section is 22 plus its rows and
    // the rows begin at 21.
    EXPECT_EQ (viewport.getVisibleArea().getBottom(), b.view->getList()->getHeight() - 1);
    b.view->scrollToPreset (999);
    EXPECT_EQ (viewport.getVisibleArea().getY(), 0);

    // The arrows step through the presets and the list follows.
    b.c().selectPreset (0, true, true);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (b.editor.key (KeyPress (KeyPress::downKey)));
    EXPECT_EQ (*b.c().currentPreset, 12u);
    // Only asks that the row is wholly visible, not at which edge it stands.
    EXPECT_GE (rowBox (12).getY(), viewport.getVisibleArea().getY());
    EXPECT_LE (rowBox (12).getBottom(), viewport.getVisibleArea().getBottom());

    for (const float scale : { 1.0f, 2.0f })
        writeBrowserShot (b.editor.render (scale), String ("browser-long-scrolled") + (scale > 1 ? "@2x" : ""));
}

//==============================================================================
TEST_F (Browser, WhereADraggedRowWouldBeDropped)
{
    auto& b = open();
    // Three rows 20 high at 21, 41 and 61 (middles 31, 51, 71).
    std::vector<std::shared_ptr<XQVPresetElement>> rows;
    for (unsigned i = 0; i < 3; ++i)
    {
        // Rows made by hand have a fixed height, where real rows depend on the font. That is what
        // allows exact pixel distances below.
        rows.push_back (std::make_shared<XQVPresetElement> ((int) i, b.c().presets[i], b.rig.controller));
        rows.back()->setBounds (0, 21 + 20 * (int) i, 500, 20);
    }
    XQVHeaderElement::DraggableElement layer (rows);

    struct Case
    {
        unsigned dragRow;
        int d;
        // The row before which the dragged one would be inserted, counted with the dragged row
        // still in place; 3 therefore means after the last of three. No value means that letting
        // go changes nothing.
        std::optional<unsigned> drop;
    };
    // The numbers can be followed by the dragged row's top edge. Row 0 moved by 15 has its top at
    // 36, past its own middle at 31 but not past row 1's at 51, so it goes behind row 1, which is
    // before index 2. Moved by 55 its top is at 76, below the last middle at 71, and there is no
    // drop. Row 2 moved by -25 has its top at 36 as well and goes before row 1.
    const Case cases[] = {
        { 0, 5, std::nullopt }, // less than half a row: stays
        { 0, 15, 2u },          // moves to position 1
        { 0, 45, 3u },          // to the end
        { 0, 55, std::nullopt }, // pulled past the last middle
        { 2, -25, 1u },
        { 2, -5, std::nullopt },
        { 1, -15, 0u },
        { 1, 10, std::nullopt }, // over its own place
        { 2, 30, std::nullopt },
    };
    for (const auto& k : cases)
    {
        // Ends the drag of the case before, so that each one starts from rest.
        layer.reset();
        layer.startDrag (k.dragRow);
        ASSERT_TRUE (layer.isDragging());
        layer.setDragOffset ({ 0, k.d });
        EXPECT_EQ (layer.findDropIndex(), k.drop) << "row " << k.dragRow << ", d " << k.d;
    }

    // A section of one row never drags.
    XQVHeaderElement::DraggableElement single ({ rows[0] });
    single.startDrag (0);
    EXPECT_FALSE (single.isDragging());
    layer.reset();
    // Row 3 does not exist in a layer of three rows, and no drag may begin with it.
    layer.startDrag (3);
    EXPECT_FALSE (layer.isDragging());
}

TEST_F (Browser, ADragAcrossAHiddenPresetLandsInTheFileWhereItShows)
{
    auto& b = open();
    // Shown: Warm Tape, Short, Clean (Mono Only, between Short and Clean, is for mono input).
    ASSERT_EQ (header (0).getRows().size(), 3u);
    // The target lies 6 pixels above the middle of Short's row, so that Clean comes to rest over
    // its upper half.
    const auto from = b.centreOf (row (0, 2)), to = b.centreOf (row (0, 1)) - Point<float> (0, 6);

    // Mid-drag: the insertion line over Short's top.
    b.editor.mouseDownAt (from);
    b.editor.mouseMoveTo (from - Point<float> (0, 8), ModifierKeys (ModifierKeys::leftButtonModifier));
    b.editor.mouseMoveTo (to, ModifierKeys (ModifierKeys::leftButtonModifier));
    auto& layer = header (0).getDragLayer();
    ASSERT_TRUE (layer.isDragging());
    EXPECT_TRUE (layer.isVisible());
    EXPECT_TRUE (layer.getPainter()->visible.load());
    // The line's position is relative to the layer, while the row's is relative to the header, so
    // the layer's own offset is taken off.
    EXPECT_EQ (layer.getPainter()->linePosition.load(), row (0, 1).getY() - layer.getY());
    EXPECT_EQ (b.c().presets[*b.c().currentPreset].uuid, uC) << "the press selected it";
    // Kept because the change of theme below replaces the layer. The reference taken above must
    // not be used after that point.
    const auto offset = layer.getDragOffset();
    for (int theme : { 0, 1 })
    {
        // A change of look and feel rebuilds the list: draw the same drag on the new one.
        ThemeScope scope (theme);
        b.view->sendLookAndFeelChange();
        auto& again = header (0).getDragLayer();
        // The new layer knows nothing of the mouse, so the same state is set by hand: row 2, the
        // saved offset, and then the indicator worked out from them.
        again.startDrag (2);
        again.setDragOffset (offset);
        again.updateDropIndicator();
        b.editor.frame();
        for (const float scale : { 1.0f, 2.0f })
            writeBrowserShot (b.editor.render (scale), String ("browser-drag-") + (theme == 0 ? "light" : "dark") + (scale > 1 ? "@2x" : ""));
    }
    // The theme is the former one again by now. Rebuilding once more also throws away the drag
    // that was staged for the pictures.
    b.view->sendLookAndFeelChange();
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (10));

    // Dropped: Clean goes before Short in the file, the hidden preset stays after Short.
    const auto start = b.centreOf (row (0, 2)), end = b.centreOf (row (0, 1)) - Point<float> (0, 6);
    b.editor.dragThrough ({ start, start - Point<float> (0, 8), end });
    expectGolden (files.user, "browser_move_up.json");
    // The file is written on the drop itself, but the rows take their new order only when the list
    // is rebuilt.
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (20));
    EXPECT_EQ (row (0, 1).getPreset().uuid, uC);
    EXPECT_FALSE (header (0).getDragLayer().isDragging());

    // Warm Tape dragged past the last row's middle shows no line and moves nothing;
    // to just above its bottom half it goes last.
    const auto before = readBytes (files.user);
    const auto top = b.centreOf (row (0, 0));
    // The distance from the first row's top to the last row's bottom. Moved by that much, the
    // dragged row's top lies below the last middle, and no drop is offered.
    const int span = row (0, 2).getBottom() - row (0, 0).getY();
    b.editor.dragThrough ({ top, top + Point<float> (0, 8), top + Point<float> (0, (float) span) });
    EXPECT_EQ (readBytes (files.user), before);
    // Despite its name, top is the middle of the first row. The distance is measured between tops,
    // so the dragged row's top comes to the last row's middle, the furthest point at which it
    // still goes last.
    b.editor.dragThrough ({ top, top + Point<float> (0, 8), top + Point<float> (0, (float) (row (0, 2).getY() + row (0, 2).getHeight() / 2 - row (0, 0).getY())) });
    expectGolden (files.user, "browser_move_last.json");
}

TEST_F (Browser, FactorySectionsOnlySelect)
{
    auto& b = open();
    const auto before = readBytes (files.user);
    const auto from = b.centreOf (row (1, 1));
    // The press selects as it does on any row, but the 30 pixels of movement start no drag, so
    // neither the layer nor the file changes.
    b.editor.dragThrough ({ from, from - Point<float> (0, 30) });
    EXPECT_EQ (b.c().presets[*b.c().currentPreset].uuid, fY);
    EXPECT_FALSE (header (1).getDragLayer().isVisible());
    EXPECT_EQ (readBytes (files.user), before);
}

//==============================================================================
TEST_F (Browser, KeysByTheKindOfTheCurrentPreset)
{
    auto& b = open();
    b.showForms = false;
    struct Case
    {
        KeyPress key;
        bool onFactory, onUser;
        int form; // -1: none
    };
    // The forms are 0 for save, 1 for update, 2 for edit and 3 for delete. Only the save form
    // makes sense on a factory preset; the others would change it, so their keys are left
    // unhandled there.
    const Case cases[] = {
        { KeyPress ('n', {}, 'n'), true, true, 0 },
        { KeyPress ('e', {}, 'e'), false, true, 2 },
        { KeyPress ('u', {}, 'u'), false, true, 1 },
        { KeyPress (KeyPress::deleteKey), false, true, 3 },
        { KeyPress (KeyPress::backspaceKey), false, true, 3 },
        { KeyPress ('x', {}, 'x'), false, false, -1 },
    };
    for (const auto& current : { fX, uB })
    {
        const bool user = current == uB;
        b.c().selectPresetByUuid (current.toStdString());
        for (const auto& k : cases)
        {
            SCOPED_TRACE (k.key.getTextDescription() + (user ? " on a user preset" : " on a factory preset"));
            b.requests.clear();
            // The result tells whether the browser used the key. A key that does not apply has to
            // come back unused and must not be swallowed.
            const bool handled = b.editor.key (k.key);
            EXPECT_EQ (handled, user ? k.onUser : k.onFactory);
            if (handled && k.form >= 0)
            {
                ASSERT_EQ (b.requests.size(), 1u);
                auto expected = makePresetModalSettings (k.form);
                // The forms for an existing preset carry its uuid as argument 3. The save form is
                // about a new preset and has none to name.
                if (k.form != 0)
                    expected.arguments[3] = current;
                EXPECT_EQ (b.requests[0], expected);
            }
            else
            {
                EXPECT_TRUE (b.requests.empty());
            }
        }
    }
    EXPECT_TRUE (b.editor.key (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (b.events.back(), "close");
}

TEST_F (Browser, TheArrowsStepWithoutWrappingAround)
{
    auto& b = open();
    const auto last = (unsigned) b.c().presets.size() - 1;
    b.c().selectPreset (0, true, true);
    // At either end the key is reported as unused and the selection stays where it is. Left acts
    // like up, and right like down.
    EXPECT_FALSE (b.editor.key (KeyPress (KeyPress::upKey)));
    EXPECT_FALSE (b.editor.key (KeyPress (KeyPress::leftKey)));
    EXPECT_TRUE (b.editor.key (KeyPress (KeyPress::rightKey)));
    EXPECT_EQ (*b.c().currentPreset, 1u);
    b.c().selectPreset (last, true, true);
    EXPECT_FALSE (b.editor.key (KeyPress (KeyPress::downKey)));
    EXPECT_TRUE (b.editor.key (KeyPress (KeyPress::upKey)));
    EXPECT_EQ (*b.c().currentPreset, last - 1);

    // Stepping into a closed section opens it.
    b.c().selectPreset (2, true, true);
    b.c().sections[1].expanded = false;
    // Setting expanded by hand does not touch the list; the reload and the pumping that follows
    // make it show the closed section.
    b.c().loadPresets();
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (20));
    EXPECT_EQ (header (1).getHeight(), 21);
    EXPECT_TRUE (b.editor.key (KeyPress (KeyPress::downKey)));
    EXPECT_GT (header (1).getHeight(), 22);
    EXPECT_TRUE (row (1, 0).isVisible());
}

TEST_F (Browser, MakeDefaultOnAFactoryPresetByKeyAndByMenu)
{
    auto& b = open();
    b.c().selectPresetByUuid (fY.toStdString());
    EXPECT_TRUE (b.editor.key (KeyPress ('f', {}, 'f')));
    expectGolden (files.user, "browser_make_default.json");
    EXPECT_EQ (b.c().presets[b.c().defaultPresetIndex].uuid, fY);
    // No messages have been pumped, so the rows get the new mark at once and do not wait for a
    // rebuild.
    EXPECT_EQ (row (1, 1).getPainter()->defaultIndex.load(), (int) indexOf (fY)) << "the rows move their mark";

    // The popup's "Make Default" on another factory preset.
    b.editor.clickAt (b.centreOf (row (1, 0)), {}, true);
    ASSERT_EQ (menus.size(), 1u);
    answerMenu (XQVPresetView::makeDefaultItem);
    EXPECT_EQ (b.c().presets[b.c().defaultPresetIndex].uuid, fX);
}

TEST_F (Browser, ThePopupMenuOffersWhatThePresetsKindAllows)
{
    auto& b = open();
    b.showForms = false;
    const auto current = *b.c().currentPreset;

    // Right-click on a factory row: its name and "Make Default", at the pointer, and no selection.
    const auto at = b.centreOf (row (1, 1));
    b.editor.clickAt (at, {}, true);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0].items, itemsOf ({ { -1, "\xe2\x80\x9cWide\xe2\x80\x9d" }, { 1, "Make Default" } }));
    EXPECT_EQ (menus[0].options.getTargetComponent(), b.view.get());
    // Both corners are the same point, so the menu opens at an area of no size right under the
    // pointer.
    EXPECT_EQ (menus[0].options.getTargetScreenArea(), Rectangle<int> (b.editor.localPointToGlobal (at).roundToInt(), b.editor.localPointToGlobal (at).roundToInt()));
    EXPECT_EQ (menus[0].options.getMaximumNumColumns(), 1);
    EXPECT_EQ (menus[0].options.getStandardItemHeight(), 22);
    EXPECT_EQ (*b.c().currentPreset, current) << "a right-click never selects";
    EXPECT_EQ (b.events, (std::vector<std::string> { "menu open" }));

    // Dismissed: closed, and nothing else.
    answerMenu (0);
    EXPECT_EQ (b.events, (std::vector<std::string> { "menu open", "menu closed" }));
    EXPECT_TRUE (b.requests.empty());

    // A user row: all four, in order; each item asks for its form with the uuid.
    b.editor.clickAt (b.centreOf (row (0, 0)), {}, true);
    EXPECT_EQ (menus.back().items, itemsOf ({ { -1, "\xe2\x80\x9cWarm Tape\xe2\x80\x9d" }, { 1, "Make Default" }, { 2, "Edit" }, { 3, "Update" }, { 4, "Delete" } }));
    for (int id : { 2, 3, 4 })
    {
        // The button is put under the pointer first, so that there is a highlight to clear. The
        // frame drawn after the answer hands the state to the painter, and it must no longer be
        // hovered.
        auto& options = *b.view->getButtons()[1].button;
        b.editor.mouseMoveTo (b.centreOf (options));
        ASSERT_TRUE (options.hovered);
        answerMenu (id);
        // Items and forms are numbered differently: item 2 (Edit) opens form 2, item 3 (Update)
        // form 1 and item 4 (Delete) form 3.
        auto expected = makePresetModalSettings (id == 2 ? 2 : id == 3 ? 1 : 3);
        expected.arguments[3] = uA;
        EXPECT_EQ (b.requests.back(), expected);
        b.editor.frame();
        EXPECT_FALSE (options.getPainter()->data.read().record->hovered) << "highlights back to rest";
    }

    // The options button: the current preset's menu, at the button.
    b.c().selectPresetByUuid (uC.toStdString());
    b.editor.clickAt (b.centreOf (*b.view->getButtons()[1].button));
    EXPECT_EQ (menus.back().items.front().second, String::fromUTF8 ("\xe2\x80\x9c" "Clean\xe2\x80\x9d"));
    EXPECT_EQ (menus.back().items.size(), 5u);
    EXPECT_EQ (menus.back().options.getTargetComponent(), b.view->getButtons()[1].button.get());
    EXPECT_EQ (menus.back().uuid, uC.toStdString());

    // An answer after the view is gone does nothing.
    const auto eventsBefore = b.events.size();
    // JUCE's component callback passes a null pointer when the component has been deleted while
    // the menu was open, so the handler has to accept one.
    XQVPresetView::handlePresetMenuResult (2, nullptr, uA.toStdString());
    EXPECT_EQ (b.events.size(), eventsBefore);
}

TEST_F (Browser, ARealMenuUnderTheDisplayAnswersTheView)
{
    // JUCE's own menu on the display, then closed as a click elsewhere closes it: the
    // view hears the answer through its component-safe callback.
    auto& b = open();
    b.showForms = false;
    b.view->presentMenu = [] (const PopupMenu& menu, const PopupMenu::Options& options, std::string uuid)
    {
        // What the view's own presenter does, with the view answered by its callback.
        auto* view = dynamic_cast<XQVPresetView*> (options.getTargetComponent());
        PopupMenu (menu).showMenuAsync (options, ModalCallbackFunction::forComponent (&XQVPresetView::handlePresetMenuResult, view, uuid));
    };
    b.editor.clickAt (b.centreOf (row (0, 1)), {}, true);
    // The menu is shown asynchronously, so the attempt is repeated until there is a menu to
    // dismiss.
    ASSERT_TRUE (corvane::test::pumpMessagesUntil ([] { return PopupMenu::dismissAllActiveMenus(); })) << "a menu was shown";
    corvane::test::pumpMessagesUntil ([&] { return b.events.back() == "menu closed"; });
    EXPECT_EQ (b.events.back(), "menu closed") << "dismissed: the view heard it";
    EXPECT_TRUE (b.requests.empty());
}

//==============================================================================
TEST_F (Browser, WithNoPresetAtAllNothingFails)
{
    // Deleted before open(), since the rig reads both files as it is built.
    files.user.deleteFile();
    files.factory.deleteFile();
    auto& b = open();
    b.showForms = false;
    ASSERT_FALSE (b.c().currentPreset.isValid());
    EXPECT_TRUE (b.view->getList()->getHeaders().empty());
    for (const auto& key : { KeyPress ('e', {}, 'e'), KeyPress ('u', {}, 'u'), KeyPress (KeyPress::deleteKey), KeyPress (KeyPress::downKey),
                             KeyPress (KeyPress::upKey) })
        EXPECT_FALSE (b.editor.key (key)) << key.getTextDescription();
    // Only asks that nothing is thrown; whether this key counts as handled is left open.
    EXPECT_NO_THROW (b.editor.key (KeyPress ('f', {}, 'f')));
    b.editor.clickAt (b.centreOf (*b.view->getButtons()[1].button));
    EXPECT_TRUE (menus.empty()) << "no preset, no menu";
    b.view->showPresetMenu (CVNChecked<std::string> (std::string ("no-such-uuid")));
    EXPECT_TRUE (menus.empty());
    EXPECT_NO_THROW (b.view->makeDefault ("no-such-uuid"));
    EXPECT_TRUE (b.requests.empty());
}

TEST_F (Browser, AClickBetweenAReloadAndTheRebuildDoesNothing)
{
    auto& b = open();
    // Kept as a point, not as a row, so that the click lands on whatever is there after the
    // deletion.
    const auto at = b.centreOf (row (0, 1));
    b.c().deleteUserPreset (indexOf (uB)); // reloads; the list is rebuilt on the next turn
    const auto current = b.c().currentPreset.get();
    // The old rows are still on screen while the controller already has the new list, so a row's
    // stored index may belong to another preset by now. Such a click must not select anything.
    EXPECT_NO_THROW (b.editor.clickAt (at));
    EXPECT_EQ (b.c().currentPreset.get(), current);
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (20));
    EXPECT_EQ (header (0).getRows().size(), 2u);
}

TEST_F (Browser, WhatTheControllerRefusesShowsInTheTitleBand)
{
    auto env = files.environment();
    bool failWrites = false;
    // Passes writes on to the real function until the flag is set, so one rig can go from working
    // to refusing without being rebuilt.
    env.writeFile = [&failWrites, real = env.writeFile] (const File& f, const std::string& bytes)
    {
        return failWrites ? Result::fail ("the disk is full") : real (f, bytes);
    };
    r = std::make_unique<BrowserRig> (files, env);
    r->open();
    EXPECT_EQ (r->view->getToolbar().getMessage(), "") << "both files read: the title shows";

    failWrites = true;
    const auto before = readBytes (files.user);
    r->c().selectPresetByUuid (fY.toStdString());
    // The key counts as handled even though the write is refused: the refusal is shown in the band
    // and not thrown at the caller.
    EXPECT_TRUE (r->editor.key (KeyPress ('f', {}, 'f')));
    EXPECT_TRUE (r->view->getToolbar().getMessage().contains ("disk is full")) << r->view->getToolbar().getMessage();
    EXPECT_EQ (readBytes (files.user), before);
    for (const float scale : { 1.0f, 2.0f })
        writeBrowserShot (r->editor.render (scale), String ("browser-refused") + (scale > 1 ? "@2x" : ""));

    // A drop refused the same way.
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (20));
    const auto start = r->centreOf (*r->view->getList()->getHeaders()[0]->getRows()[2]);
    r->editor.dragThrough ({ start, start - Point<float> (0, 8), start - Point<float> (0, 30) });
    EXPECT_EQ (readBytes (files.user), before);
    EXPECT_TRUE (r->view->getToolbar().getMessage().contains ("disk is full"));

    // A user file that does not read is said at the next showing, and left as it is.
    failWrites = false;
    writeBytes (files.user, "{ \"TST1\": [ this is not json");
    r->view->setVisible (false);
    r->open();
    EXPECT_TRUE (r->view->getToolbar().getMessage().contains ("CvnUserPresets.json could not be read")) << r->view->getToolbar().getMessage();
    EXPECT_EQ (readBytes (files.user), "{ \"TST1\": [ this is not json");
}

TEST_F (Browser, PicturesInBothThemes)
{
    for (int theme : { 0, 1 })
    {
        // The theme is set before the rig is made, so the browser is built with it from the start.
        // Each theme also has files of its own.
        ThemeScope scope (theme);
        Files f (String ("pictures") + String (theme));
        writeStandardFiles (f);
        BrowserRig b (f);
        for (auto& s : b.c().sections)
            s.expanded = true;
        b.c().setDefaultPreset (b.c().findPresetIndex (uA).get());
        b.c().selectPresetByUuid (uA.toStdString());
        b.open();

        // The default and current row has both its mark and its highlight.
        auto& first = *b.view->getList()->getHeaders()[0]->getRows()[0];
        EXPECT_EQ (first.getPainter()->currentIndex.load(), first.getPresetIndex());
        EXPECT_EQ (first.getPainter()->defaultIndex.load(), first.getPresetIndex());
        // At scale 1 a pixel of the picture is a point of the editor, so the positions below can
        // be used on it directly.
        const auto shot = b.editor.render (1.0f);
        const auto highlight = Colour (b.view->findColour (selectionColourId));
        // Two points near the row's top edge: one well inside the row for the highlight, one a
        // single pixel from its left edge for the bar.
        const auto inside = b.editor.getLocalPoint (&first, Point<int> (300, 2));
        const auto bar = b.editor.getLocalPoint (&first, Point<int> (1, 2));
        // The highlight (alpha 140) over the list; the bar opaque, each channel × 5/6.
        auto& plain = *b.view->getList()->getHeaders()[0]->getRows()[1];
        const auto under = b.editor.getLocalPoint (&plain, Point<int> (300, 2));
        // The same place in the next row shows the list without a highlight. From there the colour
        // goes 140/255, about 0.55, of the way to the opaque highlight; the tolerance of 3 covers
        // rounding.
        const auto expected = shot.getPixelAt (under.x, under.y).interpolatedWith (highlight.withAlpha (1.0f), highlight.getFloatAlpha());
        EXPECT_NEAR (shot.getPixelAt (inside.x, inside.y).getRed(), expected.getRed(), 3);
        EXPECT_NEAR (shot.getPixelAt (inside.x, inside.y).getGreen(), expected.getGreen(), 3);
        // The bar does not depend on what lies under it. A red of 120 in the highlight, for
        // example, gives 100.
        EXPECT_NEAR (shot.getPixelAt (bar.x, bar.y).getRed(), (int) (highlight.getRed() * 0.8333333f), 3);

        for (const float scale : { 1.0f, 2.0f })
            writeBrowserShot (b.editor.render (scale), String ("browser-") + (theme == 0 ? "light" : "dark") + (scale > 1 ? "@2x" : ""));
    }
}
