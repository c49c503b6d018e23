#pragma once

#include "framework/drawing/XQVTextStyle.h"

#include "platform/skia/SkColor.h"
#include "platform/skia/SkColorFilter.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkMatrix.h"
#include "platform/skia/SkRect.h"

#include <array>
#include <cstdint>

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
/** The advance of text as drawSketchText shapes it (its figures as wide as the style's
    features make them, which a plain measure of the font does not see). */
float sketchTextWidth (const char* text, const juce::XQVTextStyle& style);

/** inner, then outer when there is one; without outer, inner itself (which may be empty). */
sk_sp<SkColorFilter> composeColorFilter (sk_sp<SkColorFilter> outer, sk_sp<SkColorFilter> inner);

/** ARGB: each channel × 255 rounded to the nearest byte, halves away from zero. The
    channels are expected in 0..1 and are not clamped. */
uint32_t colourToARGB (const SkColor4f& colour) noexcept;
uint32_t colourToARGB (const CVNSketchColour& colour) noexcept;

/** A table filter, the same table on all four channels, that steps at level: 0 below
    level - ramp, rising to 127 at level, 255 from level + ramp on. ramp must not exceed
    level; with ramp 0 it is 0 below level, 127 at level and 255 above. */
sk_sp<SkColorFilter> makeThresholdTableFilter (uint8_t level, uint8_t ramp);

/** One line of UTF-8 text in the numbers font, with its capitals centred vertically in
    area and placed by justification (0 left, 2 right, anything else centred). widthScale
    condenses the glyphs horizontally (1 draws them as designed), for figures set closer
    than their width at the size. Returns the text's box relative to its origin:
    (0, -cap height, width, 0). Render thread. */
SkRect drawSketchLabel (SkCanvas* canvas, const SkRect& area, const char* text, float size, uint32_t argb, int justification,
                        float widthScale = 1.0f);

/** drawSketchLabel centred in area. */
SkRect drawLabelText (SkCanvas* canvas, const SkRect& area, const char* text, float size, uint32_t argb, float widthScale = 1.0f);

/** base to the power exponent by squaring; 1 for exponent 0. */
int intPow (int base, unsigned exponent) noexcept;
/** 10 to the power n (1 for 0). */
int pow10i (unsigned n) noexcept;

/** The same as mixColourHsl, under the name the RSQA layers use. */
CVNSketchColour lerpColourHsl (const CVNSketchColour& a, const CVNSketchColour& b, float t) noexcept;

/** The soft frame line around a panel area: rect stroked 0.75 wide in black at alpha
    38 of 255, blurred as a shadow of radius 3. Render thread. */
void drawSoftFrame (SkCanvas* canvas, const SkRect& rect);

/** The variable font (id 13) at its width and weight axes, the style's alignment
    (0 left, 1 centre, 2 right) in rect and centred vertically; returns the drawn
    bounds. Builds the style on every call: layers that draw often keep one of
    variableFontStyle. Render thread. */
SkRect drawVariableFontText (SkCanvas* canvas, const SkRect& rect, const char* text, float size, uint32_t argb, int justification,
                             float widthAxis, float weightAxis);
juce::XQVTextStyle variableFontStyle (int font, float size, uint32_t argb, int justification, float widthAxis, float weightAxis);
