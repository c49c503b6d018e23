// The preset forms as the user meets them: built from their requests, driven by
// synthetic clicks and keys through the editor's peer, each resulting user file checked
// against a reviewed copy in golden/.

#include "BrowserRig.h"

#include "framework/controls/XQVClickableLink.h"
#include "framework/presets/XQVPresetDeleteModal.h"
#include "framework/presets/XQVPresetEditModal.h"
#include "framework/presets/XQVPresetReplaceModal.h"
#include "framework/presets/XQVPresetSaveModal.h"
#include "framework/presets/XQVPresetUpdateModal.h"

#include <gtest/gtest.h>

using namespace juce;
using namespace presettest;

namespace
{
using Settings = XQVModalViewer::ModalSettings;

// The kind goes in as arguments[0] and the uuid of the preset the form is about as arguments[3].
// An empty uuid leaves that slot as makePresetModalSettings filled it, which is how a test asks
// for a form without a preset. The name sits at 1, the note at 2 and the make-default flag at 4;
// tests of the replace form fill those by hand.
Settings requestFor (int kind, const String& uuid = {})
{
    auto s = makePresetModalSettings (kind);
    if (uuid.isNotEmpty())
        s.arguments[3] = uuid;
    return s;
}

String textOf (const XQVTextEditorWithLabel& row) { return row.editor->getText(); }

/** The text of the form's title (its first child). */
String titleOf (XQVPresetModal& form)
{
    // The layout list must hold at least one child, since front() on an empty list is undefined. A
    // first child that is no text block gives an empty string, so the comparison in the test fails
    // instead of crashing.
    auto* block = dynamic_cast<XQVTextBlock*> (form.getLayoutList().front().get());
    return block != nullptr ? String::fromUTF8 (block->getText().c_str()) : String();
}

// Each test starts from the standard preset files on disk, while the rig waits for the first call
// of browser(). A test can therefore change the files first and have the controller read the
// changed ones, or leave browser() alone and build a BrowserRig with its own files or environment.
struct Forms : ::testing::Test
{
    Forms() { writeStandardFiles (files); }

    // Later calls return the same rig, so the levels, values and controller state a test has built
    // up stay in place.
    BrowserRig& browser()
    {
        if (b == nullptr)
            b = std::make_unique<BrowserRig> (files);
        return *b;
    }

    Files files;
    // Declared after files and so destroyed before them: the rig goes while the files it was built
    // on still exist.
    std::unique_ptr<BrowserRig> b;
};

// The curly quotes U+201C and U+201D are given as UTF-8 bytes. They stay in literals of their own
// because a \x escape swallows each hex digit that follows it.
const String quotedName (const char* name) { return String::fromUTF8 ("\xe2\x80\x9c") + String::fromUTF8 (name) + String::fromUTF8 ("\xe2\x80\x9d"); }
} // namespace

//==============================================================================
TEST (XQVPresetModal, TheFocusTraverserWalksTheListAsItIsAndWraps)
{
    Component a, b, c, foreign;
    std::vector<std::shared_ptr<Component>> list;
    // The traverser holds the list's address, so the list has to outlive it. The order of
    // declaration sees to that: the traverser is destroyed first, then the list, then the
    // components.
    XQVPresetModal::PresetKeyboardFocusTraverser t (&list);

    // Empty: no default, and every step stays where it is.
    EXPECT_EQ (t.getDefaultComponent (nullptr), nullptr);
    EXPECT_EQ (t.getNextComponent (&foreign), &foreign);
    EXPECT_EQ (t.getPreviousComponent (&foreign), &foreign);
    EXPECT_TRUE (t.getAllComponents (nullptr).empty());

    // The traverser reads the list, not a copy of it.
    auto keep = [] (Component& x) { return std::shared_ptr<Component> (&x, [] (Component*) {}); };
    // The components live on the stack, hence the deleter that does nothing. The default one would
    // call delete on a stack object as soon as the list lets go of it.
    list = { keep (a), keep (b), keep (c) };

    struct Step
    {
        Component* from;
        Component* next;
        Component* previous;
    };
    const Step steps[] = {
        { &a, &b, &c },             // Shift+Tab on the first goes to the last
        { &b, &c, &a },
        { &c, &a, &b },             // Tab on the last goes to the first
        { &foreign, &a, &c },       // from outside the list: first, or last
        { nullptr, &a, &c },
    };
    for (const auto& s : steps)
    {
        EXPECT_EQ (t.getNextComponent (s.from), s.next);
        EXPECT_EQ (t.getPreviousComponent (s.from), s.previous);
    }
    EXPECT_EQ (t.getDefaultComponent (&foreign), &a);
    EXPECT_EQ (t.getAllComponents (nullptr), (std::vector<Component*> { &a, &b, &c }));
}

TEST (XQVPresetModal, ColumnOffsetsRoundHalvesAwayFromZero)
{
    // A 300-wide column in a 562 × 360 form: ox 131.
    struct Child
    {
        // Where the child sits before the layout. Its y is a gap below the stack so far: the
        // button row's 8 adds 8 + 40 = 48 to the height of the column.
        Rectangle<int> bounds;
        bool floating;
        // tx is half of what the column has left beyond the child's right edge. The row of 166
        // gets (300 - 166) / 2 = 67. The floating child ends at 273 + 30 = 303, so it gets -1.5,
        // rounded to -2, and is drawn at 273 - 2 + 131 = 402.
        int drawnX; // x + tx + ox
    };
    const Child children[] = {
        { { 0, 0, 300, 34 }, false, 131 },       // the column's widest
        { { 0, 0, 297, 20 }, false, 131 + 2 },   // 1.5 → 2
        { { 0, 0, 296, 34 }, false, 131 + 2 },
        { { 0, 8, 166, 40 }, false, 131 + 67 },  // the button row
        { { 273, -28, 30, 24 }, true, 273 - 2 + 131 }, // reaches 3 beyond: -1.5 → -2
    };
    XQVGenericForm form;
    std::vector<std::shared_ptr<Component>> fields;
    for (const auto& c : children)
    {
        auto f = std::make_shared<Component>();
        f->setBounds (c.bounds);
        f->getProperties().set ("floating", c.floating);
        fields.push_back (f);
    }
    form.setFields (fields);
    form.setBounds (0, 0, 562, 360);
    // The four children in the flow make 136; the floating one adds nothing. That leaves 360 - 136
    // = 224 spare, and 224 × 0.38196602 = 85.56 rounds to 86 above the column.
    const int stacked = 34 + 20 + 34 + 48;
    const int oy = (int) std::round ((360 - stacked) * 0.38196602);
    int y = 0;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // The layout moves the children by a transform, so the drawn place is read with
        // getBoundsInParent, which applies it. getBounds would give back the values set above.
        const auto drawn = fields[i]->getBoundsInParent();
        EXPECT_EQ (drawn.getX(), children[i].drawnX) << i;
        EXPECT_EQ (drawn.getY(), children[i].bounds.getY() + y + oy) << i;
        // A floating child is placed at the height reached so far but does not advance it. The
        // last one lands at 136 - 28 + 86 = 194.
        if (! children[i].floating)
            y += children[i].bounds.getBottom();
    }

    // Zero width: nothing is laid out.
    fields[0]->setTransform ({});
    // The transform was reset just before, so a layout that ran at this width would show as a
    // transform other than identity.
    form.setBounds (0, 0, 0, 360);
    EXPECT_TRUE (fields[0]->getTransform().isIdentity());
}

TEST_F (Forms, RequestsThatCannotBuildAFormBuildNothingAndThrowNothing)
{
    auto& r = browser();
    // Calls the factory directly and not through the viewer, so a null result can be seen as such
    // and an exception would fail the test.
    auto make = [&] (const Settings& s) { return createPresetModal (r.rig.controller, r.values, r.url, s); };

    Settings none;
    // No arguments are filled in, so there is no kind to choose a form by.
    none.dismissable = true;
    EXPECT_EQ (make (none), nullptr) << "no form kind";
    EXPECT_EQ (make (requestFor (7)), nullptr) << "unknown kind";
    for (int kind : { 1, 2, 3, 4 })
        EXPECT_EQ (make (requestFor (kind)), nullptr) << "kind " << kind << " without a uuid";
    // Of the four kinds that take a uuid, the edit form is the one that refuses a uuid nobody has;
    // the loop below shows the other three being built.
    EXPECT_EQ (make (requestFor (2, testUuid (0xdead))), nullptr) << "an edit of a preset that is gone";

    // A uuid nobody has is a form about "None": update and delete, and replace.
    for (int kind : { 1, 3, 4 })
    {
        auto form = make (requestFor (kind, testUuid (0xdead)));
        ASSERT_NE (form, nullptr) << kind;
        EXPECT_TRUE (titleOf (*form).contains (quotedName ("None"))) << titleOf (*form);
    }
    // No copy was taken before the forms were built, so the expected bytes come from a second set
    // of standard files written on the spot.
    EXPECT_EQ (readBytes (files.user), [&] { Files f2 ("again"); writeStandardFiles (f2); return readBytes (f2.user); }())
        << "building writes nothing";
}

TEST_F (Forms, EachFormsTextsPlacesAndFirstFocus)
{
    auto& r = browser();
    struct Case
    {
        Settings request;
        const char* title;
        std::vector<const char*> labels;
        const char* confirm;
        int columnLeft; // ox: the column centred in the 562-wide editor
        // One entry for each labelled field plus the two buttons: the save form has 4 + 2 = 6, the
        // delete form 0 + 2 = 2.
        int focusEntries;
    };
    // Unlike the other kinds, a replace request carries the data to write as well as the uuid, so
    // name, note and default flag are set here.
    auto replace = requestFor (4, uB);
    replace.arguments[1] = "Short";
    replace.arguments[2] = "";
    replace.arguments[4] = false;
    // The left edges follow from the column widths: 300 gives (562 - 300) / 2 = 131, 296 gives 133
    // and 280 gives 141. In the titles a letter may follow the \x escape directly because W and S
    // are no hex digits; a name starting with A to F would need a split literal.
    const Case cases[] = {
        { requestFor (0), "Create New Preset", { "Preset Name", "Notes", "Make Default", "Preset URL" }, "Save", 131, 6 },
        { requestFor (1, uA), "Update \xe2\x80\x9cWarm Tape\xe2\x80\x9d", { "Preset URL" }, "Save", 133, 3 },
        { requestFor (2, uA), "Edit \xe2\x80\x9cWarm Tape\xe2\x80\x9d", { "Preset Name", "Notes", "Make Default" }, "Save", 131, 5 },
        { requestFor (3, uA), "Delete \xe2\x80\x9cWarm Tape\xe2\x80\x9d?", {}, "Delete", 141, 2 },
        { replace, "Replace \xe2\x80\x9cShort\xe2\x80\x9d?", {}, "Replace", 141, 2 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.title);
        // Without this the level of the previous case would stay below the new one.
        r.levels.clear();
        r.request (k.request);
        ASSERT_NE (r.form, nullptr);
        auto& form = *r.form;
        EXPECT_EQ (titleOf (form), String::fromUTF8 (k.title));

        std::vector<String> labels;
        for (const auto& child : form.getLayoutList())
        {
            // The two kinds of labelled row are different types, so each needs a cast of its own.
            // Title, help text, link, message line and button row match neither and are passed
            // over.
            if (auto* row = dynamic_cast<XQVTextEditorWithLabel*> (child.get()))
                labels.push_back (String (row->getPainter()->label));
            else if (auto* toggle = dynamic_cast<XQVComponentWithLabel<XQVTextButton>*> (child.get()))
                labels.push_back (String (toggle->getPainter()->label));
        }
        ASSERT_EQ (labels.size(), k.labels.size());
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ (labels[i], String (k.labels[i]));

        auto& row = *form.getButtonRow();
        // The order is fixed for all five forms: buttons[0] confirms, buttons[1] cancels. The
        // other tests click by these positions.
        EXPECT_EQ (row.buttons[0]->getStateText (0), k.confirm);
        EXPECT_EQ (row.buttons[1]->getStateText (0), "Cancel");
        EXPECT_EQ (row.getWidth(), 166);
        EXPECT_EQ (row.getHeight(), 40);

        // The title is 280 wide, centred in the column; the button row moves by
        // (C - 166) / 2 (67 in a 300-wide column).
        const auto title = form.getLayoutList().front()->getBoundsInParent();
        // Works the column width back from the title, which sits (C - 280) / 2 into it. In the
        // save form the title is at 141, so C = 2 * (141 - 131) + 280 = 300. In the update form it
        // is 2 * (141 - 133) + 280 = 296, which puts the button row at 133 + 65 = 198.
        const int column = 2 * (title.getX() - k.columnLeft) + 280;
        EXPECT_EQ (title.getWidth(), 280);
        EXPECT_EQ (row.getBoundsInParent().getX(), k.columnLeft + (int) std::round ((column - 166) / 2.0));

        EXPECT_EQ ((int) form.getFocusList().size(), k.focusEntries);
        r.editor.frame();
        EXPECT_TRUE (form.getFocusList().front()->hasKeyboardFocus (false)) << "the first entry has the focus";
    }
}

TEST_F (Forms, TheSaveFormsColumn)
{
    auto& r = browser();
    r.request (requestFor (0));
    auto& save = r.formAs<XQVPresetSaveModal>();

    // A 300-wide column (the toggle row) at 131 in the 562-wide editor: the 296-wide
    // rows move right by 2, the title by 10, the button row by 67.
    EXPECT_EQ (save.nameField->getBoundsInParent().getX(), 133);
    EXPECT_EQ (save.makeDefaultField->getBoundsInParent().getX(), 131);
    EXPECT_EQ (save.getLayoutList().front()->getBoundsInParent().getX(), 141);
    EXPECT_EQ (save.getButtonRow()->getBoundsInParent().getX(), 198);
    EXPECT_EQ (save.nameField->getBoundsInParent().getY(), save.getLayoutList().front()->getBoundsInParent().getBottom());

    // The "?" link floats: right of the URL row, its top 6 below the row's top, and it
    // neither widens the column nor pushes the message line down.
    XQVClickableLink* link = nullptr;
    for (const auto& c : save.getLayoutList())
        if (auto* l = dynamic_cast<XQVClickableLink*> (c.get()))
            link = l;
    ASSERT_NE (link, nullptr);
    const auto urlRow = save.urlField->getBoundsInParent(), linkBounds = link->getBoundsInParent();
    EXPECT_EQ (linkBounds.getX(), urlRow.getRight());
    EXPECT_EQ (linkBounds.getY(), urlRow.getY() + 6);
    EXPECT_EQ (link->getAddress().toString (true), "https://corvane.com/faq#copypaste");
    EXPECT_EQ (save.getMessageBlock()->getBoundsInParent().getY(), urlRow.getBottom() + 10);
    // The link is in the layout list but not in the focus list, so the save form counts six focus
    // entries and not seven.
    EXPECT_TRUE (std::none_of (save.getFocusList().begin(), save.getFocusList().end(), [link] (auto& c) { return c.get() == link; }));

    // The URL field: the form's URL, read only, the caret at the start.
    EXPECT_EQ (textOf (*save.urlField), r.url);
    EXPECT_TRUE (save.urlField->editor->readOnly);
    EXPECT_EQ (save.nameField->editor->getPlaceholderText(), "New Preset");
}

TEST_F (Forms, TheUpdateFormsHelpTextAndItsFocus)
{
    auto& r = browser();
    r.request (requestFor (1, uA));
    auto& update = r.formAs<XQVPresetUpdateModal>();
    XQVTextBlock* help = nullptr;
    // The help text is found by exclusion: it is the text block that is neither the first child,
    // which is the title, nor the message line. A second such block would win over the first, as
    // the loop runs to the end.
    for (const auto& c : update.getLayoutList())
        if (auto* t = dynamic_cast<XQVTextBlock*> (c.get()); t != nullptr && c != update.getLayoutList().front() && c != update.getMessageBlock())
            help = t;
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (String (help->getText()).trimEnd(), "Copy and paste this URL into any\nTest to instantly set all controls to this preset.");
    EXPECT_EQ (help->getBoundsInParent().getY(), update.urlField->getBoundsInParent().getBottom() + 12);

    // The URL field has the focus with its whole text selected, ready to copy.
    r.editor.frame();
    ASSERT_TRUE (update.urlField->editor->hasKeyboardFocus (false));
    // Comparing the highlighted text with the whole URL checks the selection and the field's
    // content in one go.
    EXPECT_EQ (update.urlField->editor->getTextInRange (update.urlField->editor->getHighlightedRegion()), r.url);
}

//==============================================================================
TEST_F (Forms, SaveWritesTheNewPresetAndClosesItsLevel)
{
    auto& r = browser();
    r.open();
    // Opens the save form by the view's own key handling instead of a direct request, so the
    // shortcut is covered too.
    r.view->keyPressed (KeyPress ('n', {}, 'n'));
    auto& save = r.formAs<XQVPresetSaveModal>();
    ASSERT_TRUE (save.nameField->editor->hasKeyboardFocus (false));
    r.editor.type ("Night Drive");
    // Tab leaves the name field for the notes, and the next one leaves the notes for the toggle.
    // The assertion below also shows that a Tab in the notes moves the focus.
    r.editor.key (KeyPress (KeyPress::tabKey));
    r.editor.type ("for the long way home");
    r.editor.key (KeyPress (KeyPress::tabKey));
    ASSERT_TRUE (save.makeDefaultField->getComponent()->hasKeyboardFocus (false));
    r.editor.key (KeyPress (KeyPress::returnKey)); // on the toggle: toggles only
    EXPECT_EQ (save.makeDefaultField->getComponent()->getState(), 1u);
    // Return on the toggle must not reach the form as a confirm; the level still being there
    // proves that nothing was saved yet.
    EXPECT_EQ (r.levels.size(), 1u);

    // The form goes away inside this click, so the reference save must not be used from here on.
    r.editor.clickAt (r.centreOf (*save.getButtonRow()->buttons[0]));
    EXPECT_TRUE (r.levels.empty()) << "the form closed itself";
    EXPECT_EQ (r.form, nullptr);
    expectGolden (files.user, "forms_save.json");
    // The first preset saved in a rig gets testUuid (1), which is how the tests find it again
    // without looking at names.
    const auto index = r.c().findPresetIndex (testUuid (1));
    ASSERT_TRUE (index.isValid());
    EXPECT_EQ (r.c().defaultPresetIndex, *index);
    EXPECT_EQ (r.c().presets[*index].note, "for the long way home");
}

TEST_F (Forms, NamesTheSaveFormTakesAsNew)
{
    struct Case
    {
        const char* name;
        const char* why;
    };
    // The standard files already hold a "Warm Tape", so the second case shows that names are
    // compared with case. If one of these names counted as taken, a replace level would open and
    // the check for empty levels would fail.
    const Case cases[] = {
        { " ", "one blank is a name" },
        { "warm tape", "a case-different name is a new name" },
        { "Mono Only", "a name only a preset hidden here holds is saved anew, the hidden one kept" },
        { "\"Q\" \xe2\x80\x89thin\xe2\x80\x89 \xf0\x9f\x8e\xb8 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "quotes, thin spaces, an emoji and right-to-left text" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.why);
        // Each case has files and a rig of its own. With shared ones the second save would no
        // longer get testUuid (1), and the count of five presets would grow from case to case.
        Files f (k.why);
        writeStandardFiles (f);
        BrowserRig r (f);
        r.request (requestFor (0));
        auto& save = r.formAs<XQVPresetSaveModal>();
        save.nameField->editor->setText (String::fromUTF8 (k.name));
        r.editor.key (KeyPress (KeyPress::returnKey)); // Return in the name field confirms
        EXPECT_TRUE (r.levels.empty());

        const auto index = r.c().findPresetIndex (testUuid (1));
        ASSERT_TRUE (index.isValid());
        // Compared as UTF-8 bytes, so a thin space turned into a plain one, or a lost part of the
        // emoji, would be noticed.
        EXPECT_EQ (r.c().presets[*index].name.toStdString(), k.name) << "round trip through the file";
        // The edit form shows it back as it was typed.
        r.request (requestFor (2, testUuid (1)));
        EXPECT_EQ (r.formAs<XQVPresetEditModal>().nameField->editor->getText().toStdString(), k.name);
        const auto doc = XQVPresetFile::read (f.user);
        ASSERT_TRUE (doc.isParsed());
        EXPECT_EQ (doc.document[code]["sections"][0]["presets"].size(), 5u) << "four kept, one appended";
    }
}

TEST_F (Forms, AnEmptyNameIsRefusedAndTheFormStays)
{
    auto& r = browser();
    // Read after the rig is built, so the comparisons below cover what the forms do and not what
    // its start may have done to the file.
    const auto before = readBytes (files.user);
    for (int kind : { 0, 2 })
    {
        SCOPED_TRACE (kind);
        r.levels.clear();
        r.request (requestFor (kind, kind == 2 ? uA : String()));
        auto& form = *r.form;
        // The save form opens with an empty name, its placeholder not counting as one, and can be
        // confirmed as it is. The edit form opens with the preset's name, which has to be cleared
        // first.
        if (kind == 2)
            r.formAs<XQVPresetEditModal>().nameField->editor->setText ({});
        r.editor.clickAt (r.centreOf (*form.getButtonRow()->buttons[0]));
        EXPECT_EQ (form.getMessage(), "Preset name is required");
        EXPECT_EQ (form.getMessageBlock()->getText(), "Preset name is required");
        EXPECT_EQ (r.levels.size(), 1u);
        // The same object, not a rebuilt form: what the user has entered elsewhere in it stays.
        EXPECT_EQ (r.form.get(), &form);
        EXPECT_EQ (readBytes (files.user), before);
    }
}

TEST_F (Forms, AnExistingNameAsksToReplaceAndConfirmingClosesBothLevels)
{
    auto& r = browser();
    r.request (requestFor (0));
    auto& save = r.formAs<XQVPresetSaveModal>();
    r.editor.type ("Short");
    save.notesField->editor->setText ("now longer");
    save.makeDefaultField->getComponent()->setState (1, false);
    r.editor.key (KeyPress (KeyPress::returnKey));

    ASSERT_EQ (r.levels.size(), 2u);
    // A reference into r.levels, to be used before the next key press takes the level away.
    const auto& asked = r.levels.back();
    // The replace request hands over all the save form held: kind at 0, name at 1, note at 2, the
    // uuid of the preset that has the name at 3, and the default flag at 4.
    EXPECT_EQ ((int) asked.arguments.at (0), 4);
    EXPECT_EQ (asked.arguments.at (3).toString(), uB);
    EXPECT_EQ (asked.arguments.at (1).toString(), "Short");
    EXPECT_EQ (asked.arguments.at (2).toString(), "now longer");
    EXPECT_TRUE ((bool) asked.arguments.at (4));
    auto& replace = r.formAs<XQVPresetReplaceModal>();
    EXPECT_EQ (titleOf (replace), "Replace " + quotedName ("Short") + "?");
    r.editor.frame();
    ASSERT_TRUE (replace.getButtonRow()->buttons[0]->hasKeyboardFocus (false)) << "Return at once replaces";

    r.editor.key (KeyPress (KeyPress::returnKey));
    EXPECT_TRUE (r.levels.empty()) << "the replace and the save form closed";
    expectGolden (files.user, "forms_replace.json");
    // The replaced preset keeps its uuid and has become the default, because the toggle's state
    // travelled along in the request.
    EXPECT_EQ (r.c().presets[r.c().defaultPresetIndex].uuid, uB);
}

TEST_F (Forms, CancellingTheReplaceFormReturnsToAnEmptySaveForm)
{
    auto& r = browser();
    const auto before = readBytes (files.user);
    r.request (requestFor (0));
    r.editor.type ("Clean");
    r.editor.key (KeyPress (KeyPress::returnKey));
    ASSERT_EQ (r.levels.size(), 2u);

    // Tab to "Cancel", Return on it cancels.
    r.editor.key (KeyPress (KeyPress::tabKey));
    ASSERT_TRUE (r.form->getButtonRow()->buttons[1]->hasKeyboardFocus (false));
    r.editor.key (KeyPress (KeyPress::returnKey));
    // Cancel takes away the top level alone, whereas a confirmed replace closes the save form
    // below it as well.
    ASSERT_EQ (r.levels.size(), 1u);
    // Fetched again after the return. The name typed before is gone, so this form does not carry
    // on from the earlier one.
    auto& save = r.formAs<XQVPresetSaveModal>();
    EXPECT_EQ (textOf (*save.nameField), "");
    EXPECT_EQ (readBytes (files.user), before);

    // Escape travels to the viewer, which closes the form like "Cancel".
    r.editor.key (KeyPress (KeyPress::escapeKey));
    EXPECT_TRUE (r.levels.empty());
}

TEST_F (Forms, ReplacingAFactoryPresetKeepsItAndItsUuid)
{
    auto& r = browser();
    r.request (requestFor (0));
    r.editor.type ("Init");
    r.formAs<XQVPresetSaveModal>().makeDefaultField->getComponent()->setState (1, false);
    r.editor.key (KeyPress (KeyPress::returnKey));
    ASSERT_EQ (r.levels.size(), 2u);
    EXPECT_EQ (r.levels.back().arguments.at (3).toString(), fX);
    r.editor.clickAt (r.centreOf (*r.form->getButtonRow()->buttons[0]));
    EXPECT_TRUE (r.levels.empty());

    expectGolden (files.user, "forms_replace_factory.json");
    // Two presets are called "Init" after this, so they are looked up by uuid; the name could not
    // tell them apart.
    const auto factory = r.c().findPresetIndex (fX);
    ASSERT_TRUE (factory.isValid());
    EXPECT_EQ (r.c().presets[*factory].kind, 0) << "the factory preset stays";
    const auto saved = r.c().findPresetIndex (testUuid (1));
    ASSERT_TRUE (saved.isValid()) << "saved under a new uuid";
    EXPECT_EQ (r.c().presets[*saved].name, "Init");
    EXPECT_EQ (r.c().defaultPresetIndex, *saved) << "the new one is the default, as asked";
}

TEST_F (Forms, EditRenamesAndTheToggleMovesTheDefault)
{
    auto& r = browser();
    // Done before the form opens, so that its toggle starts on and the click below turns it off.
    // From the off state the same click would make the preset the default.
    r.c().setDefaultPreset (r.c().findPresetIndex (uA).get());
    r.request (requestFor (2, uA));
    auto& edit = r.formAs<XQVPresetEditModal>();
    EXPECT_EQ (textOf (*edit.nameField), "Warm Tape");
    EXPECT_EQ (textOf (*edit.notesField), "slow wow and a dark top");
    EXPECT_EQ (edit.makeDefaultField->getComponent()->getState(), 1u) << "it is the default";

    edit.nameField->editor->setText ("Warmer Tape");
    edit.notesField->editor->setText ("");
    r.editor.clickAt (r.centreOf (*edit.makeDefaultField->getComponent())); // off
    EXPECT_EQ (edit.makeDefaultField->getComponent()->getState(), 0u);
    r.editor.clickAt (r.centreOf (*edit.getButtonRow()->buttons[0]));
    EXPECT_TRUE (r.levels.empty());

    expectGolden (files.user, "forms_edit.json");
    EXPECT_EQ (r.c().presets[r.c().defaultPresetIndex].uuid, fX) << "the first factory preset took over";
    EXPECT_EQ (r.c().getPresetName (uA).get(), "Warmer Tape");
}

TEST_F (Forms, APresetWithoutANameIsEditedAsNone)
{
    // The file is changed before the first call of browser(), so the controller reads the nameless
    // preset when it is built.
    auto doc = XQVPresetFile::read (files.user).document;
    doc[code]["sections"][0]["presets"].push_back (js::preset ("", testUuid (0xe0).toStdString(), { 1 }));
    writeBytes (files.user, XQVPresetFile::toWritingForm (doc));
    auto& r = browser();
    r.request (requestFor (2, testUuid (0xe0)));
    auto& edit = r.formAs<XQVPresetEditModal>();
    EXPECT_EQ (titleOf (edit), "Edit " + quotedName ("None"));
    // "None" stands in the field as real text here, unlike the save form's "New Preset", which is
    // a placeholder.
    EXPECT_EQ (textOf (*edit.nameField), "None");
}

TEST_F (Forms, UpdateStoresTheValuesOfTheMomentItOpened)
{
    auto& r = browser();
    r.request (requestFor (1, uC));
    r.values[1] = 7.0f; // what the editor's parameters do afterwards does not reach the form
    // The confirm follows the change, so a form that read r.values at this moment would write 7.0
    // and miss the golden file.
    r.editor.clickAt (r.centreOf (*r.form->getButtonRow()->buttons[0]));
    EXPECT_TRUE (r.levels.empty());
    expectGolden (files.user, "forms_update.json");
}

TEST_F (Forms, DeleteRemovesThePresetOrJustClosesWhenItIsGone)
{
    auto& r = browser();
    r.request (requestFor (3, uB));
    r.editor.key (KeyPress (KeyPress::returnKey)); // the focus starts on "Delete"
    EXPECT_TRUE (r.levels.empty());
    expectGolden (files.user, "forms_delete.json");
    EXPECT_FALSE (r.c().findPresetIndex (uB).isValid());

    // Gone by the time of the confirm: closes without a change.
    r.request (requestFor (3, uC));
    // Deletes the preset behind the open form's back. The form has to cope with a uuid that was
    // found when it was built and no longer is.
    r.c().deleteUserPreset (r.c().findPresetIndex (uC).get());
    // Taken after the controller's own delete, so what is compared is the effect of the confirm
    // alone.
    const auto before = readBytes (files.user);
    r.editor.key (KeyPress (KeyPress::returnKey));
    EXPECT_TRUE (r.levels.empty());
    EXPECT_EQ (readBytes (files.user), before);
}

TEST_F (Forms, AWriteTheControllerRefusesKeepsTheFormOpenWithItsReason)
{
    auto env = files.environment();
    // Replaced before the rig is built, as the environment is handed over in its constructor.
    // Reading still works, so the forms open as usual and fail when they write.
    env.writeFile = [] (const File&, const std::string&) { return Result::fail ("the disk is full"); };
    BrowserRig r (files, env);
    const auto before = readBytes (files.user);

    struct Case
    {
        Settings request;
        // True where the message line floats, in the update, delete and replace forms. In the save
        // and edit forms it is part of the column.
        bool floatingLine;
    };
    auto replace = requestFor (4, uB);
    replace.arguments[1] = "Short";
    replace.arguments[2] = "n";
    replace.arguments[4] = false;
    const Case cases[] = { { requestFor (0), false }, { requestFor (1, uA), true }, { requestFor (2, uA), false },
                           { requestFor (3, uA), true }, { replace, true } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE ((int) k.request.arguments.at (0));
        r.levels.clear();
        r.request (k.request);
        auto& form = *r.form;
        // Without a name the save form would stop at "Preset name is required", and with a taken
        // one it would open the replace form. A new name gets it as far as the write.
        if (auto* save = dynamic_cast<XQVPresetSaveModal*> (&form))
            save->nameField->editor->setText ("Brand New");
        if (auto* edit = dynamic_cast<XQVPresetEditModal*> (&form))
            edit->notesField->editor->setText ("a change to write");
        const auto buttonsBefore = form.getButtonRow()->getBoundsInParent();
        r.editor.clickAt (r.centreOf (*form.getButtonRow()->buttons[0]));

        EXPECT_EQ (r.levels.size(), 1u) << "the form stays";
        EXPECT_EQ (r.form.get(), &form);
        EXPECT_TRUE (form.getMessage().contains ("disk is full")) << form.getMessage();
        // The user sees the reason, without the name of the class that reported it.
        EXPECT_FALSE (form.getMessage().contains ("XQVPresetController")) << form.getMessage();
        EXPECT_EQ ((bool) form.getMessageBlock()->getProperties()["floating"], k.floatingLine);
        if (k.floatingLine)
        {
            EXPECT_EQ (form.getButtonRow()->getBoundsInParent(), buttonsBefore) << "the layout stays";
            EXPECT_GE (form.getMessageBlock()->getBoundsInParent().getY(), buttonsBefore.getBottom());
        }
        EXPECT_EQ (readBytes (files.user), before);
    }
}

TEST_F (Forms, AReadOnlyUserFileIsReportedAndLeftAsItIs)
{
    auto& r = browser();
    const auto before = readBytes (files.user);
    // The directory is locked as well, without its other contents: a read-only file in a writable
    // directory can still be replaced by another.
    ASSERT_TRUE (files.user.getParentDirectory().setReadOnly (true, false));
    ASSERT_TRUE (files.user.setReadOnly (true));
    r.request (requestFor (0));
    r.formAs<XQVPresetSaveModal>().nameField->editor->setText ("Never Written");
    r.editor.key (KeyPress (KeyPress::returnKey));
    // Access is given back before the first check, so that neither a failure nor the skip leaves
    // locked files behind.
    files.user.setReadOnly (false);
    files.user.getParentDirectory().setReadOnly (false, false);

    // Root is not held back by permission bits, so the save may go through and close the form. If
    // it was refused all the same, the checks below still run.
    if (::geteuid() == 0 && r.levels.empty())
        GTEST_SKIP() << "running as root: read-only files are writable";
    EXPECT_EQ (r.levels.size(), 1u);
    EXPECT_TRUE (r.form->getMessage().isNotEmpty());
    EXPECT_EQ (readBytes (files.user), before);
}

//==============================================================================
TEST_F (Forms, OpenConfirmAndCloseCyclesLeaveNothingBehind)
{
    // Under AddressSanitizer this shows that a form taken down inside its own handler
    // is not touched afterwards.
    auto& r = browser();
    r.open();
    for (int i = 0; i < 3; ++i)
    {
        r.view->keyPressed (KeyPress ('n', {}, 'n'));
        r.editor.type ("Cycle");
        r.editor.key (KeyPress (KeyPress::returnKey)); // saved, or asks to replace
        // The first round saves "Cycle" at once. In the second and third the name exists, so a
        // replace level is open and its confirm closes both.
        if (! r.levels.empty())
            r.editor.clickAt (r.centreOf (*r.form->getButtonRow()->buttons[0]));
        EXPECT_TRUE (r.levels.empty());
        r.request (requestFor (3, r.c().getLastPresetRecorded()));
        r.editor.clickAt (r.centreOf (*r.form->getButtonRow()->buttons[1])); // Cancel
        r.request (requestFor (2, r.c().getLastPresetRecorded()));
        r.editor.key (KeyPress (KeyPress::escapeKey));
        EXPECT_TRUE (r.levels.empty());
        // Lets messages posted by the closed forms arrive while the rig still runs, so a late
        // callback to a dead form would show here.
        corvane::test::pumpMessagesFor (std::chrono::milliseconds (5));
    }
    // The later rounds replaced the preset under its own uuid, so the one from the first round
    // still has the name.
    EXPECT_EQ (r.c().getPresetName (testUuid (1)).get(), "Cycle");
}

TEST_F (Forms, PicturesOfEveryForm)
{
    for (int theme : { 0, 1 })
    {
        // The theme is chosen before the rig and its forms are built, so they are created and
        // drawn under it.
        ThemeScope scope (theme);
        Files f (String ("pictures") + String (theme));
        writeStandardFiles (f);
        BrowserRig r (f);
        auto replace = requestFor (4, uB);
        replace.arguments[1] = "Short";
        replace.arguments[2] = "";
        replace.arguments[4] = false;
        const std::pair<const char*, Settings> shots[] = {
            { "save", requestFor (0) }, { "update", requestFor (1, uA) }, { "edit", requestFor (2, uA) },
            { "delete", requestFor (3, uA) }, { "replace", replace },
        };
        for (const auto& [name, request] : shots)
        {
            r.levels.clear();
            r.request (request);
            if (String (name) == "save")
                r.formAs<XQVPresetSaveModal>().nameField->editor->setText ({});
            // Moves the focus from the name field to the confirm button, so that one picture shows
            // a focused button.
            if (String (name) == "edit")
                r.form->getButtonRow()->buttons[0]->grabKeyboardFocus();
            r.editor.frame();
            for (const float scale : { 1.0f, 2.0f })
            {
                const auto image = r.editor.render (scale);
                EXPECT_EQ (image.getWidth(), (int) (562 * scale));
                // The save form in the dark theme at double scale becomes "form-save-dark@2x", an
                // image 562 * 2 = 1124 wide.
                writeBrowserShot (image, String ("form-") + name + (theme == 0 ? "-light" : "-dark") + (scale > 1 ? "@2x" : ""));
            }
        }
        // The message line in use.
        r.levels.clear();
        r.request (requestFor (0));
        // Return in the empty name field is refused, which brings up the message for the picture.
        r.editor.key (KeyPress (KeyPress::returnKey));
        r.editor.frame();
        writeBrowserShot (r.editor.render (1.0f), String ("form-save-required") + (theme == 0 ? "-light" : "-dark"));
    }
}
