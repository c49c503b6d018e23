#pragma once

#include "framework/controls/XQVMetaComponentWithBackground.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVShapedText.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetElement.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
/** One section of the preset browser's list: a 20-pixel band with the open/close toggle
    and the section's name, and under it the section's rows while it is open. A click on
    a row selects its preset, a right-click asks for its menu, and in a user section a
    drag moves the preset to where the insertion line shows. Which sections are open is
    the controller's record, so it survives the list's rebuilds. Message thread, except
    the painters. */
class XQVHeaderElement : public XQVMetaComponentWithBackground,
                         public XQVSignals::Trackable
{
public:
    /** A transparent layer over a user section's rows that follows a drag and draws the
        insertion line; it takes no clicks, so the rows get them. */
    class DraggableElement : public XQVComponent
    {
    public:
        struct Painter final : PainterBase
        {
            explicit Painter (Scaffold* owner);
            ~Painter() override;

            /** Render thread: the 3-pixel insertion line in the accent colour, when visible. */
            void paint (SkCanvas* canvas) override;

            std::atomic<int> linePosition { 0 };
            std::atomic<bool> visible { false };
        };

        explicit DraggableElement (std::vector<std::shared_ptr<XQVPresetElement>> rows);
        ~DraggableElement() override;

        /** Starts dragging that row; refused for a row out of range or a section of one row. */
        void startDrag (unsigned row);
        /** Where the dragged row would be inserted (an index among the rows as they are,
            the row count meaning after the last); empty when it would stay in place. */
        std::optional<unsigned> findDropIndex() const;
        void updateDropIndicator();
        /** Back to idle: hidden, not dragging, row 0, no offset, no line. */
        void reset();

        bool isDragging() const noexcept { return dragging; }
        unsigned getDragRow() const noexcept { return dragRow; }
        void setDragOffset (Point<int> offset) noexcept { dragOffset = offset; }
        Point<int> getDragOffset() const noexcept { return dragOffset; }
        const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

    private:
        bool dragging = false;
        unsigned dragRow = 0;
        Point<int> dragOffset;
        std::vector<std::shared_ptr<XQVPresetElement>> rows;
        std::shared_ptr<Painter> painter;

        JUCE_DECLARE_NON_COPYABLE (DraggableElement)
    };

    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;

        /** Render thread: the band's gradient, its lines and the section's name. */
        void paint (SkCanvas* canvas) override;

        /** Shaped before the painter is handed over, never changed afterwards. */
        XQVShapedText name;
        std::atomic<bool> expanded { false }, last { false };
    };

    /** The toggle's glyphs: closed (U+E114), open (U+E113). */
    static constexpr const char* closedGlyph = "\xee\x84\x94";
    static constexpr const char* openGlyph = "\xee\x84\x93";
    static constexpr int bandHeight = 20;

    XQVHeaderElement (unsigned sectionIndex, std::shared_ptr<XQVPresetController> controller);
    ~XQVHeaderElement() override;

    /** A click on the band opens or closes the section. */
    void mouseDown (const MouseEvent&) override;
    void toggleExpanded();
    void onSectionExpanded (unsigned index);
    /** Shows or hides the rows and takes the band's or the rows' height. */
    void setExpanded (bool expanded);
    /** Rows from y 21, one under the other; the drag layer over them. */
    void resized() override;
    bool updateFrame (bool force) override;

    /** Presses, drags and releases of the rows: select, drag, drop, ask for the menu. */
    void handleRowMouse (std::string uuid, const MouseEvent& event, bool isMouseUp);

    bool isFactory() const noexcept { return factory; }
    bool isExpanded() const;
    unsigned getSectionIndex() const noexcept { return sectionIndex; }
    const std::vector<std::shared_ptr<XQVPresetElement>>& getRows() const noexcept { return rows; }
    DraggableElement& getDragLayer() noexcept { return *dragLayer; }
    XQVTextButton& getToggle() noexcept { return toggle; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

    XQVSignals::Signal<void()> sizeChangedSignal;
    /** A row asks for its preset's menu (the preset's uuid). */
    XQVSignals::Signal<void (std::string)> menuRequestSignal;
    /** A drop the controller refused (the reason, for the browser's title band). */
    XQVSignals::Signal<void (String)> failureSignal;

private:
    void drop();

    std::shared_ptr<XQVPresetController> controller;
    unsigned sectionIndex;
    bool factory = false;
    int firstPreset = 0;
    XQVTextButton toggle { 0, 2 };
    std::vector<std::shared_ptr<XQVPresetElement>> rows;
    std::unique_ptr<DraggableElement> dragLayer;
    std::shared_ptr<Painter> painter;

    JUCE_DECLARE_NON_COPYABLE (XQVHeaderElement)
};
}
