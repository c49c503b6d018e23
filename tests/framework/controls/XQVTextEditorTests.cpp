/*
 * Exercises a one-line text field in a test window by typing, clicking, dragging and pasting, then
 * compares its text, caret, selection, scroll offset and signals with what is expected. Field
 * builds the window, fills the text field and gives it the focus, so keys sent to the window
 * arrive there; its at() turns a character index into a mouse position by asking the laid-out
 * paragraph. The stored text and the text on show are checked separately, since a placeholder or
 * bullets make them differ. Tests that copy or paste hold ClipboardLock throughout, because the
 * system clipboard is shared.
 */
#include "WidgetHarness.h"

#include "framework/controls/XQVTextEditor.h"

#include <gtest/gtest.h>
#include "support/TestSupport.h"

using namespace juce;
using corvane::test::WidgetEditor;

namespace
{
// Counts the signals of one field. Built after Field has set the initial text, so the counts start
// at 0 with the text already in place. The lambdas hold this object's address, so it must not be
// moved.
struct Signals : XQVSignals::Trackable
{
    explicit Signals (XQVTextEditor& e)
    {
        e.textChangedSignal.connect (this, [this] { ++changed; });
        e.returnSignal.connect (this, [this] { ++returns; });
        e.escapeSignal.connect (this, [this] { ++escapes; });
    }
    int changed = 0, returns = 0, escapes = 0;
};

/** An editor window with one focused field. */
struct Field
{
    // The window is 40 wider than the field, which leaves 20 on either side.
    explicit Field (int width = 200, const String& initial = {}) : window (width + 40, 80)
    {
        editor = std::make_shared<XQVTextEditor>();
        // The field must be in the window before it can take the focus, so this comes before
        // grabKeyboardFocus().
        window.add (editor, { 20, 20, width, 26 });
        editor->setText (initial);
        editor->grabKeyboardFocus();
    }

    // The result tells whether the key was used; the tests rely on it to see which keys are left
    // for others.
    bool key (int code, ModifierKeys mods = {}, juce_wchar c = 0) { return window.key (KeyPress (code, mods, c)); }
    // Passes 0 as the text character, so the letter counts as a shortcut and can't be typed.
    bool ctrl (char letter) { return key (letter, ModifierKeys::ctrlModifier, 0); }

    /** A point in the window over the character boundary at index i. */
    Point<float> at (int i)
    {
        const auto p = editor->getParagraph()->paragraph.get();
        float x = 0;
        if (i > 0)
        {
            // The boundary at i is the right side of the character before it: at (6) measures
            // character 5. Index 0 has none before it and keeps x = 0. An index beyond the text
            // would give no box for front() to return.
            const auto boxes = p->getRectsForRange ((unsigned) i - 1, (unsigned) i, skia::textlayout::RectHeightStyle::kTight,
                                                    skia::textlayout::RectWidthStyle::kTight);
            x = boxes.front().rect.fRight;
        }
        // Adds the field's left side in the window, its inner margin and the current scroll
        // offset, so the point is right for scrolled text too. The height 33 is the middle of the
        // field, 20 + 26 / 2.
        return { 20.0f + (float) editor->margin + editor->getTextOffsetX() + x, 33.0f };
    }

    // Declared before the field, so it is built first and destroyed last.
    WidgetEditor window;
    std::shared_ptr<XQVTextEditor> editor;
};

Range<int> range (int a, int b)
{
    return { a, b };
}

// What the field displays, in contrast to getText(), which gives what it holds.
std::string shownText (const XQVTextEditor& e)
{
    return e.getParagraph()->paragraph->lineText (0);
}
}

TEST (XQVTextEditor, TypingAndEditingKeys)
{
    Field f;
    Signals s (*f.editor);
    f.window.type ("Tape delay");
    EXPECT_EQ (f.editor->getText(), "Tape delay");
    EXPECT_EQ (f.editor->getCaretPosition(), 10);
    // One change signal for each of the ten characters typed.
    EXPECT_EQ (s.changed, 10);

    // Expected caret and selection after one key. An empty name continues the step above it.
    struct Step
    {
        const char* what;
        int code;
        ModifierKeys mods;
        int caret;
        Range<int> selection;
    };
    const ModifierKeys none, shift (ModifierKeys::shiftModifier), ctrl (ModifierKeys::ctrlModifier),
        ctrlShift (ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier);
    // Each step starts where the one before left off, so their order matters. In "Tape delay" the
    // first word covers 0 to 4 and the second 5 to 10; the space between is a stop of its own,
    // hence Ctrl-Left visits 5, 4 and 0. Without a selection the range is empty at the caret.
    // Shift keeps the other end fixed, so the caret can be at either end: Shift-Up from 10 gives 0
    // to 10 with the caret at 0.
    const Step steps[] {
        { "Home", KeyPress::homeKey, none, 0, range (0, 0) },
        { "Right", KeyPress::rightKey, none, 1, range (1, 1) },
        { "Shift-Right twice selects", KeyPress::rightKey, shift, 2, range (1, 2) },
        { "", KeyPress::rightKey, shift, 3, range (1, 3) },
        { "Left collapses to the start", KeyPress::leftKey, none, 1, range (1, 1) },
        { "Shift-End", KeyPress::endKey, shift, 10, range (1, 10) },
        { "Right collapses to the end", KeyPress::rightKey, none, 10, range (10, 10) },
        { "Ctrl-Left: start of the word before", KeyPress::leftKey, ctrl, 5, range (5, 5) },
        { "Ctrl-Left again: over the space", KeyPress::leftKey, ctrl, 4, range (4, 4) },
        { "", KeyPress::leftKey, ctrl, 0, range (0, 0) },
        { "Ctrl-Left at 0 stays", KeyPress::leftKey, ctrl, 0, range (0, 0) },
        { "Ctrl-Right: end of the word", KeyPress::rightKey, ctrl, 4, range (4, 4) },
        { "Ctrl-Shift-Right selects words", KeyPress::rightKey, ctrlShift, 5, range (4, 5) },
        { "Down: to the end", KeyPress::downKey, none, 10, range (10, 10) },
        { "Shift-Up: everything before", KeyPress::upKey, shift, 0, range (0, 10) },
        { "Page Down collapses at the end", KeyPress::pageDownKey, none, 10, range (10, 10) },
        { "Left stops at 0 from Home", KeyPress::homeKey, none, 0, range (0, 0) },
        { "", KeyPress::leftKey, none, 0, range (0, 0) },
    };
    for (const auto& step : steps)
    {
        EXPECT_TRUE (f.key (step.code, step.mods)) << step.what;
        EXPECT_EQ (f.editor->getCaretPosition(), step.caret) << step.what;
        EXPECT_EQ (f.editor->getSelection(), step.selection) << step.what;
    }

    // Backspace at 0 and Delete at the end change nothing but still report a change.
    const int before = s.changed;
    // The last step left the caret at 0, so there is nothing before it to remove.
    EXPECT_TRUE (f.key (KeyPress::backspaceKey));
    f.key (KeyPress::endKey);
    EXPECT_TRUE (f.key (KeyPress::deleteKey));
    EXPECT_EQ (f.editor->getText(), "Tape delay");
    EXPECT_EQ (s.changed, before + 2);

    // Backspace and Delete take one character, or the selection.
    f.key (KeyPress::backspaceKey);
    EXPECT_EQ (f.editor->getText(), "Tape dela");
    f.key (KeyPress::homeKey);
    f.key (KeyPress::deleteKey);
    EXPECT_EQ (f.editor->getText(), "ape dela");
    // Home and Delete left the caret at 0, so this selects the whole text, and the typed letter
    // replaces it.
    f.key (KeyPress::endKey, shift);
    f.window.type ("x");
    EXPECT_EQ (f.editor->getText(), "x");

    // Ctrl with Alt is no word move: the key is left alone.
    EXPECT_FALSE (f.key (KeyPress::leftKey, ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::altModifier)));
    // Undo and redo are not the field's.
    EXPECT_FALSE (f.ctrl ('z'));
    EXPECT_FALSE (f.ctrl ('y'));
    // Control characters and Tab are not typed; Tab moves the focus instead.
    EXPECT_FALSE (f.editor->keyPressed (KeyPress ('\t', {}, '\t')));
    EXPECT_EQ (f.editor->getText(), "x");
}

TEST (XQVTextEditor, ReturnEscapeAndReadOnly)
{
    // It copies (read-only text still copies): not into another test's copy and read-back.
    const corvane::test::ClipboardLock clipboard;
    Field f (200, "Warm");
    Signals s (*f.editor);
    // Called directly rather than through the window, so that the result is the field's own
    // answer.
    EXPECT_TRUE (f.editor->keyPressed (KeyPress (KeyPress::returnKey)));
    // Shift makes no difference to Escape, unlike Return below.
    EXPECT_TRUE (f.editor->keyPressed (KeyPress (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (s.returns, 1);
    EXPECT_EQ (s.escapes, 1);
    // Shift-Return is no Return.
    EXPECT_FALSE (f.editor->keyPressed (KeyPress (KeyPress::returnKey, ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (s.returns, 1);

    // The signal is still sent, as the count of 2 shows, but the key is reported as unused and can
    // go on to a parent.
    f.editor->consumesReturnAndEscape = false;
    EXPECT_FALSE (f.editor->keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_EQ (s.returns, 2);

    f.editor->setReadOnly();
    // Lets the field bring its painter's record up to date before the caret flag is read.
    f.window.frame();
    EXPECT_FALSE (f.editor->getPainter()->data.read().record->showCaret);
    f.window.type ("abc");
    EXPECT_FALSE (f.key (KeyPress::backspaceKey));
    EXPECT_FALSE (f.editor->keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_FALSE (f.editor->keyPressed (KeyPress (KeyPress::escapeKey)));
    // Read-only, the field sends no signal for Return and also declines the key.
    EXPECT_EQ (s.returns, 2);
    EXPECT_TRUE (f.ctrl ('a'));
    EXPECT_EQ (f.editor->getSelection(), range (0, 4));
    EXPECT_TRUE (f.ctrl ('c'));
    EXPECT_FALSE (f.ctrl ('v'));
    // Everything is selected at this point, so the text survives because deleting itself respects
    // read-only, not just the key handling.
    f.editor->deleteSelection();
    EXPECT_EQ (f.editor->getText(), "Warm");
    EXPECT_FALSE (f.editor->isTextInputActive());
}

TEST (XQVTextEditor, PlaceholderWhileEmptyAndUnfocused)
{
    WidgetEditor window (240, 80);
    // Built without Field, which would take the focus at once and hide the placeholder.
    auto editor = std::make_shared<XQVTextEditor>();
    window.add (editor, { 20, 20, 200, 26 });
    editor->setPlaceholderText ("Preset name", 0x80ffffff);
    EXPECT_EQ (shownText (*editor), "Preset name");

    editor->grabKeyboardFocus();
    // The focus alone removes the placeholder, although the text is still empty.
    EXPECT_EQ (shownText (*editor), "");
    window.frame();
    EXPECT_TRUE (editor->getPainter()->data.read().record->showCaret);

    // Giving the focus to the window takes it from the field, which brings the placeholder back;
    // text set afterwards replaces it even without the focus.
    window.grabKeyboardFocus();
    EXPECT_EQ (shownText (*editor), "Preset name");
    editor->setText ("Slapback");
    EXPECT_EQ (shownText (*editor), "Slapback");
}

TEST (XQVTextEditor, ScrollsToKeepTheCaretInView)
{
    Field f (120);
    // For a width of 120 this is 120 - 4 - 7 = 109. The 7 matches the offset at which text that
    // fits rests, so the same space is kept at both ends.
    const float limit = 120.0f - 2 * 2 - 7; // width - 2 margin - 7
    // The index passed is 0 throughout, yet the checks expect the place of the current caret.
    auto caretRight = [&] { return f.editor->getCaretRectangleForCharIndex (0).getX() - 0.0f; };

    f.window.type ("Quarter note");
    EXPECT_FLOAT_EQ (f.editor->getTextOffsetX(), 7.0f) << "fits";
    f.window.type (" dotted triplet");
    // The caret sits at the right limit.
    EXPECT_NEAR (caretRight(), limit, 1.0f);
    // An offset below 7 means that the text has moved left to make room for the caret.
    EXPECT_LT (f.editor->getTextOffsetX(), 7.0f);

    // Home brings the start into view; End again the end.
    f.key (KeyPress::homeKey);
    EXPECT_FLOAT_EQ (f.editor->getTextOffsetX(), 7.0f);
    f.key (KeyPress::endKey);
    EXPECT_NEAR (caretRight(), limit, 1.0f);

    // Deleting back keeps the end at the limit while the text is wider than the field.
    f.key (KeyPress::backspaceKey);
    EXPECT_NEAR (caretRight(), limit, 1.0f);
    // The caret is at the end, so each Backspace removes one character and the loop ends at five.
    // The offset must then return to 7 instead of leaving the short text scrolled out of place.
    while (f.editor->getText().length() > 5)
        f.key (KeyPress::backspaceKey);
    EXPECT_FLOAT_EQ (f.editor->getTextOffsetX(), 7.0f) << "the whole text fits again";

    // Losing the focus scrolls back to the start.
    f.window.type (" and a very long tail");
    f.window.grabKeyboardFocus();
    EXPECT_FLOAT_EQ (f.editor->getTextOffsetX(), 7.0f);
    // The caret goes back to 0 along with the scrolling, so the two stay consistent.
    EXPECT_EQ (f.editor->getCaretPosition(), 0);
}

TEST (XQVTextEditor, MouseSelectionAndClicks)
{
    Field f (300, "Spring reverb tank");
    // Word limits for the checks below: "Spring" is 0 to 6, "reverb" 7 to 13 and "tank" 14 to 18.
    f.editor->moveCaretToStart();

    f.window.clickAt (f.at (6));
    EXPECT_EQ (f.editor->getCaretPosition(), 6);
    EXPECT_EQ (f.editor->getSelection(), range (6, 6));

    // Shift-click extends; a drag selects.
    f.window.clickAt (f.at (13), ModifierKeys::shiftModifier);
    EXPECT_EQ (f.editor->getSelection(), range (6, 13));
    // The press at 2 fixes one end of the selection and the last point sets the other, with the
    // caret there; the point at 5 is just passed over.
    f.window.dragThrough ({ f.at (2), f.at (5), f.at (9) });
    EXPECT_EQ (f.editor->getSelection(), range (2, 9));
    EXPECT_EQ (f.editor->getCaretPosition(), 9);
    // Dragging back over the start: the selection turns around it.
    f.window.dragThrough ({ f.at (9), f.at (4) });
    // The fixed end is 9 and the caret goes to 4, but the range is still given with its lower end
    // first.
    EXPECT_EQ (f.editor->getSelection(), range (4, 9));

    // Double click: the word, caret at its start. Triple: everything, caret at 0.
    f.window.multiClickAt (f.at (9) + Point<float> (-3, 0), 2);
    EXPECT_EQ (f.editor->getSelection(), range (7, 13));
    EXPECT_EQ (f.editor->getCaretPosition(), 7);
    f.window.multiClickAt (f.at (9), 3);
    EXPECT_EQ (f.editor->getSelection(), range (0, 18));
    EXPECT_EQ (f.editor->getCaretPosition(), 0);
}

TEST (XQVTextEditor, SelectAllOnFocusIgnoresPlainClicks)
{
    WidgetEditor window (340, 80);
    auto editor = std::make_shared<XQVTextEditor>();
    editor->selectAllOnFocus = true;
    // Read-only stops editing by the user, not setText(), which fills the field two lines further
    // on.
    editor->setReadOnly();
    window.add (editor, { 20, 20, 300, 26 });
    editor->setText ("https://example.invalid/p/abc");
    editor->moveCaretToStart();
    editor->grabKeyboardFocus();
    EXPECT_EQ (editor->getSelection(), range (0, 29));
    // Selecting on focus leaves the caret at the end, 29, whereas a triple click puts it at 0.
    EXPECT_EQ (editor->getCaretPosition(), 29);

    window.clickAt ({ 60, 33 });
    EXPECT_EQ (editor->getSelection(), range (0, 29)) << "clicks do not move the caret";
    window.multiClickAt ({ 40, 33 }, 2);
    EXPECT_LT (editor->getSelection().getLength(), 29) << "a double click still selects a word";
}

TEST (XQVTextEditor, ClipboardRoundTripPasteCleaningAndMasking)
{
    const corvane::test::ClipboardLock clipboard;
    // The system clipboard (X11 under Xvfb) is used by this one test alone.
    Field f (300, "Echo");
    Signals s (*f.editor);
    f.ctrl ('a');
    f.ctrl ('c');
    EXPECT_EQ (SystemClipboard::getTextFromClipboard(), "Echo");
    // End drops the selection first; otherwise the paste would replace "Echo" with itself instead
    // of adding to it.
    f.key (KeyPress::endKey);
    f.ctrl ('v');
    EXPECT_EQ (f.editor->getText(), "EchoEcho");
    f.ctrl ('a');
    f.ctrl ('x');
    EXPECT_EQ (f.editor->getText(), "");
    EXPECT_EQ (SystemClipboard::getTextFromClipboard(), "EchoEcho");
    // Shift-Insert pastes just like Ctrl-V, here what was cut a moment ago.
    f.key (KeyPress::insertKey, ModifierKeys::shiftModifier);
    EXPECT_EQ (f.editor->getText(), "EchoEcho");

    // Pasted text: trimmed, line breaks and tabs as one space, other control characters gone.
    struct Row
    {
        const char* clipboard;
        const char* result;
    };
    // A carriage return with its line feed counts as one break and gives one space. In the third
    // row the tab becomes a space and the characters 0x01, 0x1b and 0x7f vanish, leaving "A BC".
    // That literal is split so that the C is not read as part of the hexadecimal escape. The last
    // row is blank after trimming, so nothing is inserted.
    for (const auto r : { Row { "  Dub  ", "Dub" }, Row { "Line one\r\nLine two", "Line one Line two" },
                          Row { "A\tB\x01\x1b" "C\x7f", "A BC" }, Row { " \n\t ", "" } })
    {
        // Each row starts from an empty field, so no result carries over into the next.
        f.editor->setText ({});
        f.editor->moveCaretToStart();
        SystemClipboard::copyTextToClipboard (r.clipboard);
        f.ctrl ('v');
        EXPECT_EQ (f.editor->getText(), r.result) << r.clipboard;
    }

    // The field never holds more than maxLength characters, however it is filled.
    f.editor->setText ({});
    f.editor->moveCaretToStart();
    // 1000 characters, more than fit: the paste is cut to the limit, not refused, and the letter
    // typed into the full field is dropped.
    SystemClipboard::copyTextToClipboard (String::repeatedString ("0123456789", 100));
    f.ctrl ('v');
    EXPECT_EQ (f.editor->getText().length(), f.editor->maxLength);
    f.window.type ("x");
    EXPECT_EQ (f.editor->getText().length(), f.editor->maxLength);
    f.ctrl ('a');
    f.ctrl ('v'); // replacing the selection makes room again
    EXPECT_EQ (f.editor->getText().length(), f.editor->maxLength);

    // A masked field shows bullets and never copies or cuts its text.
    f.editor->setText ("secret");
    f.editor->setMasked (true);
    // Six bullets of three bytes each, one for every character of "secret".
    EXPECT_EQ (shownText (*f.editor), "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
    // A known value, so that any copy getting through would show. Shortcuts, Shift-Delete and the
    // menu commands are all tried, and a refused cut must leave the text in place as well.
    SystemClipboard::copyTextToClipboard ("unchanged");
    f.ctrl ('a');
    f.ctrl ('c');
    f.ctrl ('x');
    f.key (KeyPress::deleteKey, ModifierKeys::shiftModifier);
    f.editor->handleMenuResult (XQVTextEditor::copyItem);
    f.editor->handleMenuResult (XQVTextEditor::cutItem);
    EXPECT_EQ (SystemClipboard::getTextFromClipboard(), "unchanged");
    EXPECT_EQ (f.editor->getText(), "secret");
    // Input methods read the field through this call, so it must not give away the masked text
    // either.
    EXPECT_NE (f.editor->getTextInRange (range (0, 6)), "secret");
}

TEST (XQVTextEditor, ContextMenuItemsAndResults)
{
    Field f (200, "Ping pong");
    // Builds the menu anew on each call, so the enabled flags reflect the selection and read-only
    // state of that moment. A separator is listed with id 0.
    auto items = [&]
    {
        std::vector<std::tuple<int, String, bool>> out;
        const auto menu = f.editor->makeContextMenu();
        for (PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            out.emplace_back (item.isSeparator ? 0 : item.itemID, item.text, item.isEnabled);
        }
        return out;
    };
    using Item = std::tuple<int, String, bool>;
    // Nothing is selected yet: Copy is disabled, while Cut and Delete stay enabled.
    EXPECT_EQ (items(), (std::vector<Item> { { 4099, "Cut", true }, { 4100, "Copy", false }, { 4101, "Paste", true },
                                              { 4098, "Delete", true }, { 0, "", true }, { 4102, "Select All", true } }));
    f.editor->handleMenuResult (XQVTextEditor::selectAllItem);
    EXPECT_EQ (f.editor->getSelection(), range (0, 9));
    EXPECT_TRUE (std::get<2> (items()[1])) << "Copy, with a selection";
    // 0 is what a menu returns when it is dismissed, and 12345 is no item. Everything is selected
    // here, so acting on either by mistake could show up in the text.
    f.editor->handleMenuResult (0);
    f.editor->handleMenuResult (12345);
    EXPECT_EQ (f.editor->getText(), "Ping pong");
    f.editor->handleMenuResult (XQVTextEditor::deleteItem);
    EXPECT_EQ (f.editor->getText(), "");

    f.editor->setReadOnly();
    // Positions in the list, not ids: Cut, Paste and Delete. Copy and Select All are left out
    // because they change nothing.
    for (int i : { 0, 2, 3 })
        EXPECT_FALSE (std::get<2> (items()[(size_t) i])) << i;
}

TEST (XQVTextEditor, InputMethodComposition)
{
    Field f (200, "ab");
    f.editor->setCaretPosition (1);
    // An empty region at the caret, so the insertion below goes between the two letters and
    // replaces neither.
    f.editor->setHighlightedRegion (range (1, 1));
    f.editor->insertTextAtCaret (String::fromUTF8 ("\xe3\x81\x8b")); // a composed kana
    EXPECT_EQ (f.editor->getText(), String::fromUTF8 ("a\xe3\x81\x8b" "b"));
    // Positions count characters, not bytes: the kana takes three bytes in UTF-8 but moves the
    // caret by one, from 1 to 2.
    EXPECT_EQ (f.editor->getCaretPosition(), 2);
    EXPECT_EQ (f.editor->getTotalNumChars(), 3);
    f.editor->setTemporaryUnderlining ({ range (1, 2) });
    // The marks reach the painter's record at once, without a frame in between.
    EXPECT_FALSE (f.editor->getPainter()->data.read().record->underline.isEmpty());
    EXPECT_FALSE (f.editor->getTextBounds (range (1, 2)).isEmpty());
    EXPECT_EQ (f.editor->getTextInRange (range (1, 3)), String::fromUTF8 ("\xe3\x81\x8b" "b"));
    f.editor->setHighlightedRegion (range (0, 2));
    EXPECT_EQ (f.editor->getHighlightedRegion(), range (0, 2));
    // Losing the focus ends the composition's marks.
    f.window.grabKeyboardFocus();
    EXPECT_TRUE (f.editor->getPainter()->data.read().record->underline.isEmpty());
}
