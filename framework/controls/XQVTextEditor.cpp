/*
 * Implements a one-line text field that scrolls sideways to keep its caret in view. The message
 * thread owns the text, caret and selection; updateLayout turns the text into a new paragraph and
 * picks the scroll offset, and publish copies the resulting rectangles into the record the painter
 * reads. Typing, pasting and deleting all end in insertTextAtCaret, while arrow keys and mouse
 * presses go through moveCaretTo. Positions are measured on the current paragraph, so a text
 * change needs updateLayout before its geometry can be published.
 */
#include "framework/controls/XQVTextEditor.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace juce
{
namespace
{
    // The toolkit's text-editor colours the field borrows.
    constexpr int fieldBackgroundId = 0x1000200;
    constexpr int fieldTextId = 0x1000201;
    constexpr int fieldHighlightId = 0x1000202;
    constexpr int fieldOutlineId = 0x1000205;
    constexpr int fieldFocusedOutlineId = 0x1000206;

    constexpr float textSize = 14.5f;
    // The text's left inset, and the leftmost x at which updateLayout lets the caret stand.
    constexpr float leftLimit = 7.0f;
    // Wide enough that ordinary text stays on one line and scrolls instead of wrapping.
    constexpr float layoutWidth = 10000.0f;
    constexpr juce_wchar bullet = 0x2022;

    SkRect ltrb (float l, float t, float r, float b) { return SkRect::MakeLTRB (l, t, r, b); }

    // Expects a lower-case letter and accepts either case: code 86 ('V') matches 'v'. The limit of
    // 256 keeps larger key codes out of the case conversion.
    bool isLetterKey (const KeyPress& key, char letter)
    {
        const int code = key.getKeyCode();
        return code == letter || (code < 256 && CharacterFunctions::toLowerCase ((juce_wchar) code) == (juce_wchar) letter);
    }
}

//==============================================================================
XQVTextEditor::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVTextEditor::Painter::~Painter() = default;

void XQVTextEditor::Painter::paint (SkCanvas* canvas)
{
    const auto [record, status] = data.read();
    if (record == nullptr)
        return;
    const auto& d = *record;

    SkRect field = d.field;
    // The focused outline is 2 wide and reaches 1 to each side of the shape, so this inset keeps
    // it inside the field.
    field.inset (1, 1);
    const auto shape = SkRRect::MakeRectXY (field, 2, 2);

    SkPaint fill;
    fill.setAntiAlias (true);
    fill.setColor (scaffold->findColour (fieldBackgroundId));
    canvas->drawRRect (shape, fill);

    SkPaint shadow;
    shadow.setAntiAlias (true);
    shadow.setStyle (SkPaint::kStroke_Style);
    // A width of 0 is a hairline, which the blur then spreads into a soft edge.
    shadow.setStrokeWidth (0);
    shadow.setColor (0xbf000000);
    shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (2.0f), true));
    canvas->drawRRect (shape, shadow);

    const bool focused = scaffold->focusState == 1;
    SkPaint outline;
    outline.setAntiAlias (true);
    outline.setStyle (SkPaint::kStroke_Style);
    outline.setStrokeWidth (focused ? 2.0f : 1.0f);
    outline.setColor (scaffold->findColour (focused ? fieldFocusedOutlineId : fieldOutlineId));
    canvas->drawRRect (shape, outline);

    const int saved = canvas->save();
    // Scrolled text can run past both ends of the field; the clip keeps it, the selection and the
    // caret inside the rounded shape.
    canvas->clipRRect (shape, true);

    if (const auto p = paragraph.load(); p != nullptr && p->isLaidOut() && p->paragraph != nullptr)
        p->paragraph->paint (canvas, d.textX, d.textY);

    // Painted over the text, so the highlight colour has to be translucent for the text to show
    // through.
    if (! d.selection.isEmpty())
    {
        SkPaint sel;
        sel.setColor (scaffold->findColour (fieldHighlightId));
        canvas->drawRect (d.selection, sel);
    }

    const uint32_t textColour = scaffold->findColour (fieldTextId);
    if (! d.underline.isEmpty())
    {
        SkPaint u;
        u.setAntiAlias (true);
        u.setColor (textColour);
        canvas->drawPath (d.underline, u);
    }

    if (focused && d.showCaret)
    {
        // The phase runs from 0 to 1 and wraps, with the caret visible up to 0.5. A reset
        // requested by the message thread starts it at 0, so the caret shows at once after it
        // moves.
        if (blinkReset.exchange (false))
            blinkPhase = 0.0f;
        else
            blinkPhase = std::fmod (blinkPhase + blinkStep, 1.0f);
        SkPaint caret;
        caret.setColor (blinkPhase <= 0.5f ? textColour : 0x00000000u);
        canvas->drawRect (d.caret, caret);
    }
    canvas->restoreToCount (saved);
}

//==============================================================================
XQVTextEditor::XQVTextEditor() : painter (std::make_shared<Painter> (getScaffold().get()))
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    setMouseCursor (MouseCursor::IBeamCursor);
    setPainter (painter);
    // Makes the first updateFrame publish a record, before which the painter has nothing to draw.
    needsFrame = true;
}

XQVTextEditor::~XQVTextEditor() = default;

void XQVTextEditor::redraw()
{
    markNeedsRedraw();
}

// One bullet per character, so caret and selection positions mean the same in the masked and the
// real text.
String XQVTextEditor::displayedText() const
{
    if (! masked)
        return text;
    return String::repeatedString (String::charToString (bullet), text.length());
}

// Takes the text as given: maxLength and cleanIncoming apply to inserted text, and
// textChangedSignal is not emitted.
void XQVTextEditor::setText (const String& newText)
{
    text = newText;
    updateLayout();
    redraw();
}

// Shows at the next updateLayout, which replaces the style's size and colour with the field's own.
void XQVTextEditor::setTextStyle (const XQVTextStyle& s)
{
    style = s;
}

void XQVTextEditor::setPlaceholderText (const String& t, uint32_t colour)
{
    placeholder = t;
    placeholderColour = colour;
    updateLayout();
    redraw();
}

// Hides the caret through publish and leaves copy and select all as the only keys the field
// handles.
void XQVTextEditor::setReadOnly()
{
    readOnly = true;
    updateLayout();
    redraw();
}

void XQVTextEditor::setMasked (bool shouldMask)
{
    masked = shouldMask;
    updateLayout();
    redraw();
}

// Sets the state without publishing or scrolling; the callers do what they need of that. Clearing
// dragMode lets the next extension choose afresh which end moves.
void XQVTextEditor::collapseTo (int position)
{
    dragMode = 0;
    caretPosition = jlimit (0, text.length(), position);
    selection = { caretPosition, caretPosition };
}

void XQVTextEditor::moveCaretToStart()
{
    collapseTo (0);
    publish();
    redraw();
}

// Moves and reveals the caret but leaves the selection alone, so callers that want the two in step
// must set the selection afterwards.
void XQVTextEditor::setCaretPosition (int position)
{
    caretPosition = jlimit (0, text.length(), position);
    painter->blinkReset = true;
    updateLayout();
    redraw();
}

// With selecting set, dragMode tells which end follows the caret: 1 the start, 2 the end. The
// first step picks the nearer end, and crossing the fixed end swaps the mode. From 3..7, moving to
// 4 gives mode 1 and 4..7; moving on to 9 gives mode 2 and 7..9, so position 7 stays the anchor.
void XQVTextEditor::moveCaretTo (int position, bool selecting)
{
    if (! selecting)
    {
        dragMode = 0;
        setCaretPosition (position);
        selection = { caretPosition, caretPosition };
    }
    else
    {
        setCaretPosition (position);
        const int start = selection.getStart(), end = selection.getEnd();
        if (dragMode == 0)
            dragMode = std::abs (start - caretPosition) < std::abs (end - caretPosition) ? 1 : 2;
        if (dragMode == 1)
        {
            if (caretPosition >= end)
                dragMode = 2;
            selection = Range<int>::between (caretPosition, end);
        }
        else
        {
            if (caretPosition < start)
                dragMode = 1;
            selection = Range<int>::between (caretPosition, start);
        }
    }
    // setCaretPosition has already published, but with the old selection, so the new one must
    // follow.
    publish();
    redraw();
}

// The first rectangle is enough for text on one line in one style. No paragraph, an empty range or
// no match gives an empty rectangle, which callers take as nothing to draw.
SkRect XQVTextEditor::firstBox (Range<int> range) const
{
    if (paragraph == nullptr || paragraph->paragraph == nullptr || range.isEmpty())
        return SkRect::MakeEmpty();
    using namespace skia::textlayout;
    const auto boxes = paragraph->paragraph->getRectsForRange ((unsigned) range.getStart(), (unsigned) range.getEnd(),
                                                               RectHeightStyle::kTight, RectWidthStyle::kTight);
    return boxes.empty() ? SkRect::MakeEmpty() : boxes.front().rect;
}

// The caret stands at the right edge of the character before it, measured from the start of the
// text without the scroll offset.
float XQVTextEditor::caretX() const
{
    if (caretPosition <= 0)
        return 0.0f;
    return firstBox ({ caretPosition - 1, caretPosition }).fRight;
}

void XQVTextEditor::updateLayout()
{
    auto shown = displayedText();
    uint32_t colour = findColour (fieldTextId);
    // The placeholder gives way as soon as the field has the focus, even while the text is still
    // empty. Focus changes therefore need a new layout.
    if (! hasKeyboardFocus (false) && text.isEmpty() && placeholder.isNotEmpty())
    {
        shown = placeholder;
        colour = placeholderColour;
    }

    XQVTextStyle s (style);
    s.size = textSize;
    s.skFont.setSize (textSize);
    s.colour = colour;

    // A new object each time, because the render thread may still be painting the previous one.
    auto next = std::make_shared<XQVParagraph>();
    next->reset (false);
    next->setText (shown.toStdString(), s);
    next->layout (layoutWidth);
    paragraph = next;
    painter->paragraph.store (next);

    float x = textOffsetX;
    if (paragraph->paragraph == nullptr)
    {
        x = leftLimit;
    }
    else
    {
        const float c = caretX();
        // The rightmost x for the caret: width 200 with a margin of 2 gives 200 - 4 - 7 = 189.
        const float limit = (float) getWidth() - 2.0f * (float) margin - leftLimit;
        const float w = paragraph->paragraph->getLongestLine();
        // With limit 189 and x = 7, a caret at 250 would stand at 257, so x becomes -61 and the
        // caret sits at 189. Moving it to 0 brings x back to 7. If the text shrinks to 240 while x
        // is -61, its end would stop at 179, so x becomes -51 to fill the gap; text no wider than
        // 182 returns to 7.
        if (c + x > limit)
            x = limit - c;
        else if (c + x < leftLimit)
            x = leftLimit - c;
        else if (w + x < limit)
            x = w > limit - leftLimit ? limit - w : leftLimit;
    }
    textOffsetX = x;
    textOffsetY = 3.0f;
    publish();
}

void XQVTextEditor::publish()
{
    auto d = editPainterData (painter->data);
    const float m = (float) margin;
    // The caret gives way to a selection, and a read-only field shows none.
    d->showCaret = ! readOnly && selection.isEmpty();
    d->textX = textOffsetX;
    d->textY = textOffsetY;
    d->field = ltrb (m, m, (float) getWidth() - m, (float) getHeight() - m);

    const float left = textOffsetX + caretX();
    const float top = m + textOffsetY;
    // With height 24 and margin 2 the caret runs from 5 to 19, which leaves 3 free above and below
    // in a field from 2 to 22.
    d->caret = ltrb (left, top, left + 2.0f, top + (float) getHeight() - 2.0f * m - 6.0f);

    const auto sel = firstBox (selection);
    d->selection = sel.isEmpty() ? SkRect::MakeEmpty() : sel.makeOffset (textOffsetX, textOffsetY);

    // Cleared first, since the loop only adds strips to the path. Each strip is 2 high, along the
    // bottom of its range.
    d->underline.reset();
    for (const auto& r : underlineRanges)
    {
        const auto box = firstBox (r);
        if (! box.isEmpty())
            d->underline.addRect (ltrb (textOffsetX + box.fLeft, textOffsetY + box.fBottom - 2, textOffsetX + box.fRight, textOffsetY + box.fBottom));
    }
}

// Turns a run of breaks and tabs into one space, or none after a space, and drops other control
// characters: "a\r\n\tb" becomes "a b". Ordinary spaces are kept, so "a\n b" gets two. Stops at
// room characters, counted in the output; a room of 0 gives an empty string.
String XQVTextEditor::cleanIncoming (const String& incoming, int room)
{
    String out;
    bool lastWasSpace = false;
    int count = 0;
    for (auto p = incoming.getCharPointer(); ! p.isEmpty() && count < room;)
    {
        const juce_wchar c = p.getAndAdvance();
        const bool breakLike = c == '\n' || c == '\r' || c == '\t' || c == 0x2028 || c == 0x2029;
        if (breakLike)
        {
            if (! lastWasSpace)
            {
                out << ' ';
                ++count;
            }
            lastWasSpace = true;
            continue;
        }
        if (c < 32 || c == 0x7f || (c >= 0x80 && c < 0xa0))
            continue;
        out << c;
        ++count;
        lastWasSpace = c == ' ';
    }
    return out;
}

void XQVTextEditor::insertTextAtCaret (const String& incoming)
{
    // The selection is about to go, so its length counts as free: with maxLength 10, 9 characters
    // and 2 selected, 10 - 7 = 3 may come in. Text already over the limit gives 0, not a negative
    // room.
    const int room = std::max (0, maxLength - (text.length() - selection.getLength()));
    const auto inserted = cleanIncoming (incoming, room);
    const int n = inserted.length();
    const int s = selection.getStart();
    // Assigned before the caret moves, because setCaretPosition clamps to the new length.
    text = text.substring (0, s) + inserted + text.substring (selection.getEnd());
    dragMode = 0;
    setCaretPosition (s + n);
    selection = { caretPosition, caretPosition };
    publish();
    redraw();
    textChangedSignal.emit();
    // A listener may have called setTextStyle, which does not lay out by itself; this second
    // layout makes it show.
    updateLayout();
    redraw();
}

// Deletes by inserting nothing over the selection. With an empty selection the text stays the
// same, but textChangedSignal is still emitted.
void XQVTextEditor::deleteSelection()
{
    if (readOnly)
        return;
    setCaretPosition (selection.getEnd());
    insertTextAtCaret ({});
}

void XQVTextEditor::copyToClipboard()
{
    if (masked)
        return;
    const auto selected = text.substring (selection.getStart(), selection.getEnd());
    if (selected.isNotEmpty())
        SystemClipboard::copyTextToClipboard (selected);
}

// Returns true even when nothing was pasted, so the shortcut counts as handled.
bool XQVTextEditor::pasteFromClipboard()
{
    if (! readOnly)
    {
        // Cleaned without a limit first so that trim sees the whole text; insertTextAtCaret then
        // applies maxLength.
        const auto pasted = cleanIncoming (SystemClipboard::getTextFromClipboard(), std::numeric_limits<int>::max()).trim();
        if (pasted.isNotEmpty())
            insertTextAtCaret (pasted);
    }
    return true;
}

// Anchors at the end and extends back to 0, which leaves the caret, and so the view, at the start
// of the text.
bool XQVTextEditor::selectAll()
{
    collapseTo (text.length());
    publish();
    redraw();
    moveCaretTo (0, true);
    return true;
}

bool XQVTextEditor::handleEditingKey (const KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool shift = mods.isShiftDown();
    const bool ctrl = mods.isCtrlDown(), alt = mods.isAltDown();
    const bool word = ctrl != alt;   // one of them: by words
    // Ctrl+Alt together matches none of the branches below, so such a key can still reach
    // keyPressed as a typed character.
    const bool both = ctrl && alt;
    const bool exactlyCtrl = mods.withoutMouseButtons() == ModifierKeys (ModifierKeys::ctrlModifier);
    const bool exactlyShift = mods.withoutMouseButtons() == ModifierKeys (ModifierKeys::shiftModifier);
    const bool onlyShiftOrNone = ! ctrl && ! alt && ! mods.isCommandDown();
    const int code = key.getKeyCode();
    const int length = text.length();
    auto* p = paragraph != nullptr ? paragraph->paragraph.get() : nullptr;

    if (code == KeyPress::leftKey && ! both)
    {
        int target;
        if (word)
        {
            target = 0;
            // Looks up the word holding the character before the caret: in "one two" with the
            // caret at 6, character 5 belongs to 4..7, so the caret goes to 4.
            if (caretPosition > 0 && p != nullptr)
                target = (int) p->getWordBoundary ((unsigned) (caretPosition - 1)).start;
        }
        else
        {
            // Without Shift, an existing selection collapses to its near edge instead of moving a
            // step. A target of -1 is clamped to 0 later.
            target = (shift || selection.isEmpty()) ? caretPosition - 1 : selection.getStart();
        }
        moveCaretTo (target, shift);
        return true;
    }
    if (code == KeyPress::rightKey && ! both)
    {
        int target;
        if (word)
            target = p != nullptr ? (int) p->getWordBoundary ((unsigned) caretPosition).end : length;
        else
            target = (shift || selection.isEmpty()) ? caretPosition + 1 : selection.getEnd();
        moveCaretTo (target, shift);
        return true;
    }
    if ((code == KeyPress::homeKey || code == KeyPress::endKey) && ! both)
    {
        moveCaretTo (code == KeyPress::homeKey ? 0 : length, shift);
        return true;
    }
    // With a single line, up and down act as Home and End.
    if ((code == KeyPress::upKey || code == KeyPress::pageUpKey) && onlyShiftOrNone)
    {
        moveCaretTo (0, shift);
        return true;
    }
    if ((code == KeyPress::downKey || code == KeyPress::pageDownKey) && onlyShiftOrNone)
    {
        moveCaretTo (length, shift);
        return true;
    }
    if (exactlyCtrl && (isLetterKey (key, 'c') || code == KeyPress::insertKey))
    {
        copyToClipboard();
        return true;
    }
    // Has to come before the plain Delete branch, which would otherwise take Shift+Delete and
    // remove the text without copying it.
    if ((exactlyCtrl && isLetterKey (key, 'x')) || (exactlyShift && code == KeyPress::deleteKey))
    {
        cut();
        return true;
    }
    if ((exactlyCtrl && isLetterKey (key, 'v')) || (exactlyShift && code == KeyPress::insertKey))
        return pasteFromClipboard();
    if (code == KeyPress::backspaceKey && ! both)
    {
        // With nothing selected, the character before the caret is selected and then deleted; at
        // position 0 the selection stays empty.
        if (selection.isEmpty() && selection.getStart() > 0)
            selection = { selection.getStart() - 1, selection.getEnd() };
        deleteSelection();
        return true;
    }
    if (code == KeyPress::deleteKey && ! both)
    {
        // The same towards the right, unless the caret is already at the end of the text.
        if (selection.isEmpty() && selection.getStart() < length)
            selection = { selection.getStart(), selection.getEnd() + 1 };
        deleteSelection();
        return true;
    }
    if (exactlyCtrl && isLetterKey (key, 'a'))
        return selectAll();
    return false;
}

bool XQVTextEditor::keyPressed (const KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool exactlyCtrl = mods.withoutMouseButtons() == ModifierKeys (ModifierKeys::ctrlModifier);

    // A paste is taken as the repeat, and left unhandled, when the text already ends with the
    // clipboard's content.
    if (exactlyCtrl && isLetterKey (key, 'v') && PluginHostType().isProTools())
    {
        // That host sends the paste shortcut twice.
        if (text.endsWith (SystemClipboard::getTextFromClipboard()))
            return false;
    }

    // A read-only field passes on all other keys, arrows included, so that its parent can use
    // them.
    if (readOnly && ! (exactlyCtrl && (isLetterKey (key, 'c') || isLetterKey (key, 'a'))))
        return false;

    if (handleEditingKey (key))
        return true;

    const int code = key.getKeyCode();
    if (code == KeyPress::returnKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // Emitted before publishing, so that changes made by a listener are in the record. The
        // return value decides whether the key also travels on to the parent.
        returnSignal.emit();
        publish();
        redraw();
        return consumesReturnAndEscape;
    }
    if (code == KeyPress::escapeKey)
    {
        escapeSignal.emit();
        publish();
        redraw();
        return consumesReturnAndEscape;
    }

    const juce_wchar c = key.getTextCharacter();
    // Keys without a printable character go back to the caller, among them Return with a modifier
    // held.
    if (c < 32)
        return false;
    insertTextAtCaret (String::charToString (c));
    return true;
}

//==============================================================================
bool XQVTextEditor::isTextInputActive() const
{
    return ! readOnly && isEnabled();
}

void XQVTextEditor::setHighlightedRegion (const Range<int>& range)
{
    collapseTo (range.getStart());
    publish();
    redraw();
    // The anchor is the start of the range and the caret ends up at its end.
    moveCaretTo (range.getEnd(), true);
}

void XQVTextEditor::setTemporaryUnderlining (const Array<Range<int>>& ranges)
{
    // These marks last until the next call or until the focus is lost.
    underlineRanges = ranges;
    publish();
    redraw();
}

String XQVTextEditor::getTextInRange (const Range<int>& range) const
{
    // Reads the displayed text, so a masked field gives out bullets and not its content.
    return displayedText().substring (range.getStart(), range.getEnd());
}

// Ignores the index and answers for the current caret.
Rectangle<int> XQVTextEditor::getCaretRectangleForCharIndex (int) const
{
    const float m = (float) margin;
    const float left = textOffsetX + caretX(), top = m + textOffsetY;
    return Rectangle<float> (left, top, 2.0f, (float) getHeight() - 2.0f * m - 6.0f).toNearestInt();
}

int XQVTextEditor::getCharIndexForPoint (Point<int> point) const
{
    if (paragraph == nullptr || paragraph->paragraph == nullptr)
        return 0;
    // Takes off the margin and scroll offset to get from the component to the paragraph.
    const auto pos = paragraph->paragraph->getGlyphPositionAtCoordinate ((float) point.x - (float) margin - textOffsetX,
                                                                         (float) point.y - (float) margin - textOffsetY);
    // The paragraph may be showing the placeholder, whose positions can lie past the end of the
    // real text.
    return jlimit (0, text.length(), (int) pos.position);
}

RectangleList<int> XQVTextEditor::getTextBounds (Range<int> range) const
{
    RectangleList<int> list;
    const auto box = firstBox (range);
    if (! box.isEmpty())
        list.add (Rectangle<float> (box.fLeft + textOffsetX, box.fTop + textOffsetY, box.width(), box.height()).toNearestInt());
    return list;
}

//==============================================================================
void XQVTextEditor::mouseDown (const MouseEvent& e)
{
    // In this mode the mouse neither moves the caret nor opens the menu, so the selection made on
    // gaining focus stays whole.
    if (selectAllOnFocus)
        return;
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }
    moveCaretTo (getCharIndexForPoint (e.getPosition()), e.mods.isShiftDown());
}

void XQVTextEditor::mouseDrag (const MouseEvent& e)
{
    if (selectAllOnFocus || e.mods.isPopupMenu())
        return;
    moveCaretTo (getCharIndexForPoint (e.getPosition()), true);
}

void XQVTextEditor::mouseUp (const MouseEvent& e)
{
    if (selectAllOnFocus || e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown())
        return;
    setCaretPosition (getCharIndexForPoint (e.getPosition()));
}

void XQVTextEditor::mouseDoubleClick (const MouseEvent& e)
{
    const int clicks = e.getNumberOfClicks();
    if (clicks < 2)
        return;
    Range<int> range (0, text.length());
    // Two clicks take the word under the mouse; three or more, or a field without a paragraph,
    // take the whole text.
    if (clicks == 2 && paragraph != nullptr && paragraph->paragraph != nullptr)
    {
        const auto w = paragraph->paragraph->getWordBoundary ((unsigned) getCharIndexForPoint (e.getPosition()));
        range = { (int) w.start, (int) w.end };
    }
    collapseTo (range.getEnd());
    publish();
    redraw();
    moveCaretTo (range.getStart(), true);
}

void XQVTextEditor::cut()
{
    // A masked field's text never leaves it, so it is not cut either.
    if (masked)
        return;
    // In a read-only field this only copies, as deleteSelection returns without a change.
    copyToClipboard();
    deleteSelection();
}

PopupMenu XQVTextEditor::makeContextMenu() const
{
    PopupMenu menu;
    menu.addItem (cutItem, "Cut", ! readOnly && ! masked);
    menu.addItem (copyItem, "Copy", ! selection.isEmpty() && ! masked);
    menu.addItem (pasteItem, "Paste", ! readOnly);
    menu.addItem (deleteItem, "Delete", ! readOnly);
    menu.addSeparator();
    menu.addItem (selectAllItem, "Select All");
    return menu;
}

void XQVTextEditor::showContextMenu()
{
    PopupMenu::dismissAllActiveMenus();
    auto menu = makeContextMenu();
    // The menu answers later, when the editor may already be gone; the safe pointer is then null
    // and the choice is dropped.
    SafePointer<XQVTextEditor> safe (this);
    menu.showMenuAsync (PopupMenu::Options().withTargetComponent (this).withMousePosition().withMaximumNumColumns (1).withStandardItemHeight (22),
                        [safe] (int result)
                        {
                            if (auto* editor = safe.getComponent())
                                editor->handleMenuResult (result);
                        });
}

void XQVTextEditor::handleMenuResult (int result)
{
    switch (result)
    {
        case cutItem: cut(); break;
        case deleteItem: deleteSelection(); break;
        case copyItem: copyToClipboard(); break;
        case pasteItem: pasteFromClipboard(); break;
        case selectAllItem: selectAll(); break;
        // Closing the menu without a choice gives 0 and ends up here.
        default: break;
    }
}

void XQVTextEditor::restartAtTheBeginning()
{
    dragMode = 0;
    caretPosition = 0;
    painter->blinkReset = true;
    // With the caret at 0 this scrolls back to the left. It publishes the old selection, which is
    // why publish runs again below.
    updateLayout();
    selection = { 0, 0 };
    publish();
}

void XQVTextEditor::focusGained (FocusChangeType)
{
    if (selectAllOnFocus)
    {
        restartAtTheBeginning();
        // Unlike selectAll, this leaves the caret at the end of the text.
        moveCaretTo (text.length(), true);
    }
    painter->blinkReset = true;
    // Laid out again because gaining the focus removes a placeholder.
    updateLayout();
    needsFrame = true;
}

void XQVTextEditor::focusLost (FocusChangeType)
{
    // The field scrolls back to the start of its text.
    underlineRanges.clear();
    restartAtTheBeginning();
    // With the focus gone, this layout can bring the placeholder back to an empty field.
    updateLayout();
    needsFrame = true;
}

bool XQVTextEditor::updateFrame (bool force)
{
    // The exchange runs before the tests, so a request is cleared however the call was made. A
    // focused field redraws on each call, because the caret's blink moves on only when it is
    // painted.
    const bool flagged = needsFrame.exchange (false);
    if (! flagged && ! force && ! hasKeyboardFocus (false))
        return false;
    publish();
    markNeedsRedraw();
    return true;
}
}
