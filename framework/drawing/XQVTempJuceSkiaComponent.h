#pragma once

#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVSkiaJuceComponent.h"

class SkCanvas;

namespace juce
{
/** The JUCE-painted twin of XQVComponent: paint() clears a cached canvas image
    and runs drawOnCanvas, in component units, then draws the image one image
    pixel per physical pixel. The image is rebuilt only when the size or the
    physical scale changes. Not part of the compositor's render lists. */
class XQVTempJuceSkiaComponent : public XQVSkiaJuceComponent
{
public:
    XQVTempJuceSkiaComponent() = default;
    ~XQVTempJuceSkiaComponent() override = default;

    void paint (Graphics& g) override;
    void mouseDown (const MouseEvent& e) override;
    void enablementChanged() override;

    virtual void drawOnCanvas (SkCanvas*) {}
    virtual void cancelInteraction() {}
    virtual bool updateFrame (bool) { return false; }

    /** The cached image (null while the size is 0), for inspection. */
    const Image& getCachedImage() const noexcept { return image; }
    float getCachedScale() const noexcept { return scale; }

    XQVSignals::Signal<void()> enablementSignal;

    JUCE_DECLARE_NON_COPYABLE (XQVTempJuceSkiaComponent)
};
}
