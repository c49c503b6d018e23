#pragma once

#include "framework/drawing/XQVTextStyle.h"

#include "platform/skia/SkMatrix.h"
#include "platform/skia/SkRect.h"

#include <array>

class SkCanvas;

// The small drawing functions the sketch layers share.

/** Red, green, blue, alpha, each 0..1. */
using CVNSketchColour = std::array<float, 4>;
/** Hue in degrees 0..360, saturation and lightness 0..1. */
using CVNHsl = std::array<float, 3>;

CVNHsl rgbToHsl (float red, float green, float blue) noexcept;
/** A hue of exactly 360 is hue 0; any other hue outside [0, 360) gives grey (m, m, m). */
std::array<float, 3> hslToRgb (const CVNHsl& hsl) noexcept;

/** a · (1 − t) + b · t in HSL: the hue takes the shorter way round the circle, and a
    grey side takes the other colour's hue; alpha mixes linearly. */
CVNSketchColour mixColourHsl (const CVNSketchColour& a, const CVNSketchColour& b, float t) noexcept;

/** Lightness moved by delta and held in [0, 1]; hue, saturation and alpha kept. */
CVNSketchColour adjustLightness (const CVNSketchColour& colour, float delta) noexcept;

/** The canvas's local-to-device matrix as a 3 × 3 matrix. */
SkMatrix canvasMatrix (SkCanvas* canvas);

/** Shapes text in the style and draws it aligned in rect (vertically centred, no clip);
    returns the drawn bounds. Render thread. */
SkRect drawSketchText (SkCanvas* canvas, SkRect rect, const char* text, const juce::XQVTextStyle& style);

/** base to the power exponent by squaring; 1 for exponent 0. */
int intPow (int base, unsigned exponent) noexcept;
