#pragma once

#include "platform/skia/SkSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** A component JUCE paints itself whose content is drawn on a canvas over a
    cached image at the display's pixel density. Holds the image and the
    surface that writes into it. */
class XQVSkiaJuceComponent : public Component
{
public:
    XQVSkiaJuceComponent() = default;
    ~XQVSkiaJuceComponent() override;

protected:
    sk_sp<SkSurface> surface;
    /** Physical pixels per component unit the image was made for. */
    float scale = 1.0f;
    Image image;
    Point<int> lastSize;

    JUCE_DECLARE_NON_COPYABLE (XQVSkiaJuceComponent)
};
}
