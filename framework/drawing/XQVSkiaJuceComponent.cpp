#include "framework/drawing/XQVSkiaJuceComponent.h"

namespace juce
{
XQVSkiaJuceComponent::~XQVSkiaJuceComponent()
{
    // The surface writes into the image's pixels: it goes with them.
    surface.reset();
    image = {};
}
}
