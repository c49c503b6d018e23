#pragma once

#include "framework/core/XQVSignals.h"
#include "framework/drawing/CVNDataMover.h"
#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVParagraph.h"

#include "platform/skia/SkPath.h"

#include <atomic>
#include <memory>

namespace juce
{
/** The framework's single-line text field (the preset forms' name, notes and
    link fields): one line with a caret and a selection, typing, editing keys,
    clipboard shortcuts and a right-click menu, a placeholder while empty and
    unfocused, read-only and masked modes, composed text from the platform's
    input method, and horizontal scrolling that keeps the caret in view. Drawn
    only by its painter on the canvas; not built on JUCE's text editor.

    Character indices count code points. Text that comes in (typed, pasted or
    composed) loses its control characters (line breaks and tabs become one
    space) and is cut so the field never holds more than maxLength characters.
    Message thread, except the painter. */
class XQVTextEditor : public XQVComponent,
                      public TextInputTarget,
                      public XQVSignals::Trackable
{
public:
    /** The context menu's item ids. */
    enum MenuItem : int
    {
        deleteItem = 4098,
        cutItem = 4099,
        copyItem = 4100,
        pasteItem = 4101,
        selectAllItem = 4102
    };

    struct Painter final : PainterBase
    {
        struct Data
        {
            bool showCaret = true;
            float textX = 0, textY = 0;
            SkRect field = SkRect::MakeEmpty();
            SkRect caret = SkRect::MakeEmpty();
            SkRect selection = SkRect::MakeEmpty();
            SkPath underline;
        };

        explicit Painter (Scaffold* owner);
        ~Painter() override;

        void paint (SkCanvas* canvas) override;

        /** One blink cycle per 66 drawn frames, the caret shown in its first half. */
        static constexpr float blinkStep = 0.015151517f;

        float blinkPhase = 0.0f;
        std::atomic<bool> blinkReset { false };
        CVNDataMover<Data> data;
        std::atomic<std::shared_ptr<XQVParagraph>> paragraph;
    };

    XQVTextEditor();
    ~XQVTextEditor() override;

    void setText (const String& text);
    const String& getText() const noexcept { return text; }
    /** Takes effect at the next layout. */
    void setTextStyle (const XQVTextStyle& style);
    void setPlaceholderText (const String& text, uint32_t colour);
    const String& getPlaceholderText() const noexcept { return placeholder; }
    void setReadOnly();
    /** Shown as bullets; never copied to the clipboard. */
    void setMasked (bool shouldMask);

    void moveCaretToStart();
    void setCaretPosition (int position);
    void moveCaretTo (int position, bool selecting);
    void updateLayout();

    void copyToClipboard();
    /** Copy, then delete the selection. */
    void cut();
    bool pasteFromClipboard();
    void deleteSelection();
    bool selectAll();
    bool handleEditingKey (const KeyPress& key);

    Range<int> getSelection() const noexcept { return selection; }
    float getTextOffsetX() const noexcept { return textOffsetX; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }
    const std::shared_ptr<XQVParagraph>& getParagraph() const noexcept { return paragraph; }

    // TextInputTarget
    bool isTextInputActive() const override;
    Range<int> getHighlightedRegion() const override { return selection; }
    void setHighlightedRegion (const Range<int>& range) override;
    void setTemporaryUnderlining (const Array<Range<int>>& ranges) override;
    String getTextInRange (const Range<int>& range) const override;
    void insertTextAtCaret (const String& text) override;
    int getCaretPosition() const override { return caretPosition; }
    Rectangle<int> getCaretRectangleForCharIndex (int index) const override;
    int getTotalNumChars() const override { return text.length(); }
    int getCharIndexForPoint (Point<int> point) const override;
    RectangleList<int> getTextBounds (Range<int> range) const override;

    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void mouseDoubleClick (const MouseEvent&) override;
    bool keyPressed (const KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    bool updateFrame (bool force) override;

    /** The right-click menu's items as the field's state enables them. */
    PopupMenu makeContextMenu() const;
    /** Shows the menu at the mouse; its result is handled while the editor still exists. */
    void showContextMenu();
    void handleMenuResult (int result);

    /** Text as it enters the field: control characters out, line breaks and tabs
        as one space, cut to room characters. */
    static String cleanIncoming (const String& incoming, int room);

    XQVSignals::Signal<void()> textChangedSignal, escapeSignal, returnSignal;

    bool readOnly = false;
    bool consumesReturnAndEscape = true;
    bool selectAllOnFocus = false;
    bool masked = false;
    /** The most characters the field holds. */
    int maxLength = 512;
    int margin = 2;

private:
    float caretX() const;
    SkRect firstBox (Range<int> range) const;
    String displayedText() const;
    void collapseTo (int position);
    /** Caret and empty selection at 0, laid out and published. */
    void restartAtTheBeginning();
    void publish();
    void redraw();

    std::shared_ptr<Painter> painter;
    std::shared_ptr<XQVParagraph> paragraph;
    float textOffsetX = 7.0f, textOffsetY = 3.0f;
    int caretPosition = 0;
    Range<int> selection;
    Array<Range<int>> underlineRanges;
    std::atomic<bool> needsFrame { false };
    int dragMode = 0;
    String text, placeholder;
    uint32_t placeholderColour = 0;
    XQVTextStyle style { 1, 11.0f, 0xffffffff, 0, 0xff111111 };

    JUCE_DECLARE_NON_COPYABLE (XQVTextEditor)
};
}
