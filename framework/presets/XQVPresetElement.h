#pragma once

#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVParagraph.h"
#include "framework/presets/XQVPresetController.h"

#include <atomic>
#include <memory>
#include <string>

namespace juce
{
/** One row of the preset browser's list: the preset's name, and its note after a dash,
    wrapped to the row's width; the current preset's highlight and the default preset's
    mark. Sends every press, drag and release to its section header, which selects,
    drags and asks for the menu. Built from a copy of the preset at a rebuild of the list
    and dropped at the next one. Message thread, except the painter. */
class XQVPresetElement : public XQVComponent,
                         public XQVSignals::Trackable
{
public:
    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;

        /** Render thread: highlight and bar, default mark, then the text at (32, 1.25). */
        void paint (SkCanvas* canvas) override;

        /** The current row's left bar: each of red, green and blue times 5/6 (truncated), opaque. */
        static uint32_t barColour (uint32_t highlight) noexcept;

        std::atomic<std::shared_ptr<XQVParagraph>> paragraph;
        std::atomic<int> ownIndex { -1 }, currentIndex { -1 }, defaultIndex { -1 };
    };

    /** The default preset's mark (U+E907, the symbol font's check mark). */
    static constexpr const char* defaultGlyph = "\xee\xa4\x87";
    /** Between name and note: thin space, em dash, thin space. */
    static constexpr const char* noteSeparator = "\xe2\x80\x89\xe2\x80\x94\xe2\x80\x89";

    XQVPresetElement (int presetIndex, XQVPresetController::Preset preset, std::shared_ptr<XQVPresetController> controller);
    ~XQVPresetElement() override;

    /** Lays the text out for a row of that width (again only when the width changed or
        the cache was dropped) and takes the row's size; returns its height: the text's
        height in whole pixels + 3. */
    int layoutForWidth (int width);

    void refreshModifiedFlag();
    void setCurrentIndex (unsigned index);
    void refreshDefaultIndex();

    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    /** Drops the cached layout. */
    void resized() override;

    const XQVPresetController::Preset& getPreset() const noexcept { return preset; }
    int getPresetIndex() const noexcept { return presetIndex; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

    /** (preset uuid, the event, whether it is the release) for every press, drag and release. */
    XQVSignals::Signal<void (std::string, const MouseEvent&, bool)> mouseSignal;

private:
    bool isCurrentAndModified() const;
    int currentIndexOrNone() const;

    std::shared_ptr<XQVPresetController> controller;
    XQVPresetController::Preset preset;
    int layoutWidth = 0;
    int layoutHeight = 0;
    int presetIndex;
    bool currentAndModified = false;
    std::shared_ptr<Painter> painter;

    JUCE_DECLARE_NON_COPYABLE (XQVPresetElement)
};
}
