#pragma once

#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVParagraph.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
/** Wrapped text of one or more styled runs, sized to its content (the preset
    forms' messages). Fill it with setTextStyle / addText pairs (or addLines),
    then layoutAndSetBounds; it shows that text until the next fill. */
class XQVTextBlock : public XQVComponent
{
public:
    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;

        /** Render thread: the laid-out paragraph at the block's top left. */
        void paint (SkCanvas* canvas) override;

        std::atomic<std::shared_ptr<XQVParagraph>> paragraph;
    };

    XQVTextBlock();
    ~XQVTextBlock() override;

    /** Starts a new, empty paragraph. */
    void ensureParagraph();
    /** The style of the runs added after it. */
    void setTextStyle (const XQVTextStyle& style);
    /** One run in the current style. */
    void addText (const std::string& text);
    /** The lines as one run: each followed by a space unless it ends a line. */
    void addLines (const std::vector<std::string>& lines);
    /** The text addLines adds. */
    static std::string joinLines (const std::vector<std::string>& lines);
    /** Lays the text out at width - marginX and takes its height plus marginY;
        nothing when no text was added since the last layout. */
    void layoutAndSetBounds (float x, float y, float width, float marginX, float marginY);

    /** The text of the runs added since the paragraph was last started. */
    const std::string& getText() const noexcept { return text; }

    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

private:
    std::shared_ptr<Painter> painter;
    std::shared_ptr<XQVParagraph> paragraph;
    XQVTextStyle style { 1, 14.0f, 0xffffffff, 0, 0xff111111 };
    std::string text;

    JUCE_DECLARE_NON_COPYABLE (XQVTextBlock)
};
}
