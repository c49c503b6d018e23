/*
 * Keeps the toolbar's buttons in step with the A/B side, the undo state and the current preset.
 * Name and modified flag are stored first, then compared with what the label last showed, so the
 * text is laid out only on a change. The first setModified must come before the first
 * setPresetName, because updatePresetLabel throws until both are known.
 */
#include "framework/editor/XQVMainToolbar.h"

#include "framework/drawing/XQVParagraph.h"
#include "framework/drawing/XQVTextStyle.h"

#include <stdexcept>

namespace juce
{
XQVMainToolbar::XQVMainToolbar (const XQVProduct& p) : XQVToolbar (p, mainKind)
{
    modifiedTimer.function = [this] { updatePresetLabel (false); };
}

XQVMainToolbar::~XQVMainToolbar()
{
    // The timer's function captures this, so it must not fire once destruction has begun.
    modifiedTimer.stopTimer();
}

void XQVMainToolbar::setABState (bool b)
{
    auto& copy = getButton (XQTaskButtonId::abCopy);
    auto& a = getButton (XQTaskButtonId::abToggleA);
    auto& other = getButton (XQTaskButtonId::abToggleB);
    copy.setText (String::charToString ((juce_wchar) (b ? 0xE208 : 0xE207)), XQVTextStyle (3, 17, paletteColour (0xff), 1, 0xff111111u));
    a.setState (b ? 0 : 1, false);
    other.setState (b ? 1 : 0, false);
    copy.setTooltipText (b ? "Copy B to A" : "Copy A to B");
}

void XQVMainToolbar::setPresetName (const String& name, bool reset)
{
    // hasName lets the first name through even if it is empty and so equals the initial value.
    if (hasName && name == presetName)
        return;
    presetName = name;
    hasName = true;
    updatePresetLabel (reset);
}

void XQVMainToolbar::setModified (bool m)
{
    if (hasModified && m == modified)
        return;
    modified = m;
    hasModified = true;
    if (! hasName)
        return;
    // Only a label already on screen waits. If the flag flips back within the 300 ms, the timer
    // finds the shown state current and changes nothing.
    if (m && labelShown)
        modifiedTimer.start (modifiedDelayMs);
    else
        updatePresetLabel (false);
}

void XQVMainToolbar::updatePresetLabel (bool reset)
{
    if (! hasName || ! hasModified)
        throw std::logic_error ("CVNChecked: value not valid");
    if (labelShown && shownName == presetName && shownModified == modified && ! reset)
        return;
    shownName = presetName;
    shownModified = modified;
    labelShown = true;

    auto& button = getButton (XQTaskButtonId::presets);
    auto paragraph = std::make_unique<XQVParagraph>();
    paragraph->reset (true);
    paragraph->setText (presetName.toStdString(), XQVTextStyle (modified ? 1 : 0, 14, paletteColour (0xff), 1, 0xff111111u));
    paragraph->layout ((float) (button.getWidth() - 20));
    button.setParagraph (std::move (paragraph), reset);
}

void XQVMainToolbar::setUndoRedoState (bool canUndo, bool canRedo)
{
    getButton (XQTaskButtonId::undo).setState (canUndo ? 1 : 0, false);
    getButton (XQTaskButtonId::redo).setState (canRedo ? 1 : 0, false);
}

void XQVMainToolbar::lookAndFeelChanged()
{
    XQVToolbar::lookAndFeelChanged();
    if (! hasButton (XQTaskButtonId::abToggleA) || ! hasButton (XQTaskButtonId::abCopy) || ! hasButton (XQTaskButtonId::abToggleB))
        return;
    // Toggle A has state 1 while A is current, so any other state means side B.
    setABState (getButton (XQTaskButtonId::abToggleA).getState() != 1);
    // Forces a new layout, since the old paragraph holds the previous palette's colour.
    labelShown = false;
    if (hasName && hasModified)
        updatePresetLabel (false);
}
}
