#pragma once

#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVTextDrawing.h"

#include <memory>
#include <string>

namespace juce
{
/** One framework widget with a text label to its left, optionally marked
    "Optional" (the preset forms' fields). The wrapper sizes itself around the
    widget, draws the label and hands the per-frame update to the widget. */
template <typename T>
class XQVComponentWithLabel : public XQVComponent
{
public:
    /** Written once by the constructor, never changed. */
    struct Painter final : PainterBase
    {
        Painter (Scaffold* owner, std::string labelText, bool isOptional, Rectangle<int> area)
            : PainterBase (owner, 0), label (std::move (labelText)), optional (isOptional), labelArea (area)
        {
        }

        void paint (SkCanvas* canvas) override
        {
            const auto r = SkRect::MakeXYWH ((float) labelArea.getX(), (float) labelArea.getY(), (float) labelArea.getWidth(),
                                             (float) labelArea.getHeight());
            if (optional)
                drawText (canvas, r, "Optional", XQVTextStyle (1, 10.0f, 0x88ffffff, 2, 0xff111111), 1);
            drawText (canvas, r, label.c_str(), XQVTextStyle (0, 14.0f, 0xffffffff, 0, 0xff111111), 1);
        }

        const std::string label;
        const bool optional;
        const Rectangle<int> labelArea;
    };

    /** The widget at (labelWidth + spacingX, spacingY) at its given size; the
        wrapper (labelWidth + spacingX + width) × (height + 2 spacingY). */
    XQVComponentWithLabel (std::shared_ptr<T> widget, int width, int height, const String& label, int labelWidth,
                           int spacingX, int spacingY, bool optional)
        : component (std::move (widget))
    {
        jassert (component != nullptr);
        component->setVisible (true);
        addChildComponent (component.get());
        component->setBounds (labelWidth + spacingX, spacingY, width, height);
        setSize (labelWidth + spacingX + width, 2 * spacingY + height);
        painter = std::make_shared<Painter> (getScaffold().get(), label.toStdString(), optional,
                                             Rectangle<int> (0, spacingY, labelWidth, height));
        setPainter (painter);
    }

    ~XQVComponentWithLabel() override
    {
        painter.reset();
        removeAllChildren();
        component.reset();
    }

    bool updateFrame (bool force) override
    {
        const auto held = component;
        return held != nullptr && held->updateFrame (force);
    }

    const std::shared_ptr<T>& getComponent() const noexcept { return component; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

protected:
    std::shared_ptr<T> component;
    std::shared_ptr<Painter> painter;

    JUCE_DECLARE_NON_COPYABLE (XQVComponentWithLabel)
};
}
