/*
 * Turns blocks of samples into a moving bar or arc. receiveLevel reduces a block to one peak and
 * stores it as the target; animate moves the displayed level towards that target, maps it to a
 * position and asks for a redraw only when the picture would visibly differ. drawMeter paints from
 * that position and notes what it painted, which is what the next animate compares against. Level,
 * position and visibility are therefore the state the three steps share, and a new level shows
 * only after animate has run.
 */
#include "framework/drawing/CVNLevelMeter.h"

#include "framework/drawing/SharedMeterTypes.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float pi = 3.14159265358979f;
    // Parameter control style whose meters hug the control's left (or bottom) edge.
    constexpr int32_t edgeAlignedStyle = 11;

    /** Largest magnitude; NaN values are ignored. Four lanes, so the loop vectorises. */
    float peakMagnitude (const float* v, uint32_t n) noexcept
    {
        // A comparison with NaN is false, so a NaN sample leaves its lane as it was; an empty
        // block gives 0.
        float m[4] { 0.0f, 0.0f, 0.0f, 0.0f };
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (uint32_t k = 0; k < 4; ++k)
            {
                const auto a = std::fabs (v[i + k]);
                m[k] = a > m[k] ? a : m[k];
            }
        for (; i < n; ++i)
        {
            const auto a = std::fabs (v[i]);
            m[0] = a > m[0] ? a : m[0];
        }
        return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
    }
}

CVNLevelMeter::CVNLevelMeter (const juce::XQVProduct& productIn, int idIn, ColorPreset)
    : CVNSketch (productIn, idIn, {}), ruveColourDark (adjustLightness ({ 1.0f, 0.0f, 0.0f, 0.6f }, 0.25f))
{
    // Levels are limited to the parameter's own range, so the meter shares the scale of the
    // control it belongs to.
    if (definition->hasParameter)
    {
        const auto p = (unsigned) definition->parameterIndex;
        rangeMin = product.parameterMinimum (p);
        rangeMax = product.parameterMaximum (p);
    }
    targetLevel = displayLevel = rangeMin;
    defineSkiaDrawLayer ([this] (SkCanvas* c) { drawMeter (c); });
}

CVNLevelMeter::~CVNLevelMeter() = default;

unsigned CVNLevelMeter::receiveLevel (const MeterData& data)
{
    // The cast is to a reference, so data of another type throws std::bad_cast instead of being
    // misread.
    const auto& values = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (data);
    auto level = peakMagnitude (values.values.get(), values.count);
    if (linearInput)
        level = std::log (level) * decibelsPerNeper;
    // Silence on a linear input has a logarithm of minus infinity; the lower limit turns it into
    // rangeMin, so the smoothing in animate works on finite numbers.
    targetLevel = std::min (std::max (rangeMin, level), rangeMax);
    return values.count;
}

// dt is in seconds, while the attack and release times are in milliseconds.
void CVNLevelMeter::animate (float dt)
{
    if (ballistics)
    {
        // An inverted meter grows as its value falls, so there a falling value takes the attack
        // time.
        const bool rising = inverted != 0 ? displayLevel > targetLevel : targetLevel > displayLevel;
        const auto timeMs = rising ? attackMs : releaseMs;
        // The distance to the target shrinks by a factor that depends only on elapsed time: with
        // attackMs 10 and dt 0.01 the factor is exp(-1), leaving about 37 %. Two steps of half the
        // length give the same result, so the motion does not depend on the frame rate.
        displayLevel = targetLevel + (displayLevel - targetLevel) * std::exp (-1000.0f * dt / timeMs);
        // Rises with a time constant of 10 ms while the target is at or above 0, then fades with
        // one of 1 s, so a short peak stays visible.
        if (ruveIndicator)
            ruveLevel = targetLevel >= 0.0f ? 1.0f + (ruveLevel - 1.0f) * std::exp (-100.0f * dt) : ruveLevel * std::exp (-dt);
    }
    else
    {
        displayLevel = targetLevel;
    }

    // A custom map wins over the parameter's own scaling; without either, the level itself is the
    // position.
    if (valueMap)
        position = valueMap (displayLevel);
    else if (definition->hasParameter && ! rawPosition)
        position = product.toNormalised ((unsigned) definition->parameterIndex, displayLevel);
    else
        position = displayLevel;

    if (clampToUnit)
        position = std::min (std::max (position, 0.0f), 1.0f);

    if (visibility != visibilityTarget)
    {
        visibility = visibilityTarget + (visibility - visibilityTarget) * std::exp (-4.0f * dt);
        // An exponential only approaches its target. The snap ends the fade, and it lets
        // visibility become exactly 0, which the hidden test below relies on; a fade from 1 to 0
        // gets there after about 1.15 s.
        if (std::abs (visibility - visibilityTarget) < 0.01f)
            visibility = visibilityTarget;
        for (auto& layer : drawLayers)
            layer.hidden = visibility == 0.0f;
        needsFullRedraw = true;
    }

    // The bar is drawn again when it would look different: a move of 1/64 unit along its
    // length or half a step of 255 in its colour. A meter at rest costs nothing.
    if (! drawLayers.empty())
    {
        const auto colour = currentColour();
        // Compared with the position last drawn, not that of the previous frame, so slow drift
        // adds up until it shows. On a bar 100 units long the threshold is a position change of
        // about 0.00016.
        bool changed = std::abs (position - drawnPosition) * lengthUnits() >= 1.0f / 64.0f;
        for (size_t c = 0; c < 4 && ! changed; ++c)
            changed = std::abs (colour[c] - drawnColour[c]) * 255.0f >= 0.5f;
        if (changed)
            drawLayers[0].redrawState = 1;
    }
}

float CVNLevelMeter::lengthUnits() const
{
    // An arc is measured in degrees of its full sweep, the same 270 that drawMeter uses.
    if (shape != 0 && shape != 1)
        return 270.0f;
    const auto& content = definition->hasParameter ? product.definition ((unsigned) definition->parameterIndex).contentBounds
                                                   : definition->bounds;
    return shape == 0 ? content.getHeight() : content.getWidth();
}

void CVNLevelMeter::resetMeters()
{
    // Sets both levels, so the meter drops to its empty end at once instead of releasing towards
    // it; for an inverted meter that end is the maximum.
    targetLevel = displayLevel = inverted != 0 ? rangeMax : rangeMin;
}

CVNSketchColour CVNLevelMeter::currentColour() const
{
    // The gradient follows the filled part, so an inverted meter starts from its low colour as
    // well.
    const auto t = inverted != 0 ? 1.0f - position : position;
    auto c = dark ? mixColourHsl (lowColourDark, highColourDark, t) : mixColourHsl (lowColour, highColour, t);
    c = mixColourHsl (c, dark ? ruveColourDark : ruveColour, ruveLevel);
    c[3] *= visibility;
    return c;
}

void CVNLevelMeter::drawMeter (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;

    const auto S = definition->bounds;
    // A meter of its own (no parameter) fills its layer.
    juce::Point<float> C = S.getPosition();
    juce::Rectangle<float> I { 0.0f, 0.0f, S.getWidth(), S.getHeight() };
    int32_t controlStyle = 0;
    if (definition->hasParameter)
    {
        const auto& pd = product.definition ((unsigned) definition->parameterIndex);
        C = pd.bounds.getPosition();
        I = pd.contentBounds;
        controlStyle = pd.controlStyle;
    }

    const auto colour = currentColour();
    // Recorded here, where the painting happens, so that animate measures change against what is
    // really on the canvas.
    drawnPosition = position;
    drawnColour = colour;
    SkPaint paint;
    paint.setStyle (SkPaint::kFill_Style);
    paint.setColor (SkColor4f { colour[0], colour[1], colour[2], colour[3] });
    paint.setAntiAlias (capStyle == 1 || (shape != 0 && shape != 1));

    const auto X0 = (C.x - S.getX()) + offsetX + I.getX();
    // Y0 counts upwards from the layer's bottom edge to the bottom of the content, so a positive
    // offsetY raises the bar. With a layer height of 100, a content height of 60 and the content
    // top at 15, Y0 is 25; a fill of 30 then gets top 45 and ends at 75, the content's bottom.
    const auto Y0 = S.getHeight() - I.getHeight() - ((C.y - S.getY()) - offsetY + I.getY());

    auto extent = shape == 0 ? I.getHeight() : shape == 1 ? I.getWidth() : 270.0f;
    // The two rounded ends add half a thickness each to the distance the level travels.
    if (capStyle == 1)
        extent += thickness;
    const auto L = extent * (inverted != 0 ? 1.0f - position : position);
    const auto cap = capStyle == 1 ? thickness : 0.0f;

    if (shape == 0)
    {
        // The start cap uses up the first half thickness of L. With height 100 and thickness 10,
        // position 0.5 gives L 55 and a fill of 50; position 1 gives L 110, and the fill stays at
        // 100 while the far cap takes the rest.
        const auto fill = std::min (I.getHeight(), L - cap / 2.0f);
        const auto left = controlStyle == edgeAlignedStyle ? X0 : X0 + (I.getWidth() - thickness) / 2.0f;
        // An inverted bar hangs from the top of the content: fill cancels out of top below, so
        // only the lower edge moves.
        const auto anchor = inverted != 0 ? I.getHeight() + Y0 - fill : Y0;
        const auto top = S.getHeight() - fill - anchor;
        if (fill > 0.0f)
            canvas->drawRect (SkRect::MakeLTRB (left, top, left + thickness, top + fill), paint);
    }
    else if (shape == 1)
    {
        const auto fill = std::min (I.getWidth(), L - cap / 2.0f);
        const auto left = inverted != 0 ? I.getWidth() + X0 - fill : X0;
        const auto b = controlStyle == edgeAlignedStyle ? Y0 : Y0 + (I.getHeight() - thickness) / 2.0f;
        const auto top = S.getHeight() - thickness - b;
        if (fill > 0.0f)
            canvas->drawRect (SkRect::MakeLTRB (left, top, left + fill, top + thickness), paint);
    }
    else
    {
        if (L > 0.0f)
        {
            const auto top = S.getHeight() - I.getHeight() - Y0;
            // The inset of 2 leaves room for the stroke, which reaches 1.5 units to either side of
            // the oval.
            const auto oval = SkRect::MakeLTRB (X0 + 2.0f, top + 2.0f, X0 + I.getWidth() - 2.0f, top + I.getHeight() - 2.0f);
            SkPath arc;
            // Skia's angles run clockwise from three o'clock, so 135 is the lower left and a full
            // sweep ends at 45, the lower right. The inverted arc starts there and runs backwards.
            if (inverted != 0)
                arc.addArc (oval, 45.0f, -L);
            else
                arc.addArc (oval, 135.0f, L);
            auto stroke = paint;
            stroke.setStyle (SkPaint::kStroke_Style);
            stroke.setStrokeWidth (3.0f);
            canvas->drawPath (arc, stroke);
        }
        return;
    }

    if (capStyle != 1 || ! (L > 0.0f))
        return;

    // Rounded ends: the start cap fills the first r units of the level beyond the anchor,
    // the bar the next I.height (I.width), the far cap the last r.
    const auto r = thickness / 2.0f;
    // One segment per unit of thickness, at least one so that the divisions by n are valid.
    const auto n = std::max (1, (int) std::ceil (thickness));
    const bool vertical = shape == 0;
    const bool inv = inverted != 0;

    const auto m = std::min (L, r);
    if (m > 0.0f)
    {
        // Half the angle of the circle segment of depth m, taken from its half chord: thickness 10
        // and m 2 give sqrt(8 * 2) = 4, and asin(4 / 5) is about 0.93. At m = r it is a half
        // circle. The limit of 1 keeps rounding from making asin return NaN.
        const auto alpha = std::asin (std::min (1.0f, std::sqrt ((thickness - m) * m) / r));
        SkPath path;
        if (vertical)
        {
            const auto cx = I.getWidth() / 2.0f + X0;
            const auto cy = inv ? Y0 : I.getHeight() + Y0;
            const auto k = inv ? -1.0f : 1.0f;
            path.moveTo (cx, cy + (r - m) * k);
            for (int i = 1; i <= n + 1; ++i)
            {
                const auto theta = alpha + pi / 2.0f - 2.0f * alpha * (float) (i - 1) / (float) n;
                path.lineTo (cx + r * std::cos (theta), cy + k * r * std::sin (theta));
            }
        }
        else
        {
            const auto cx = inv ? I.getWidth() + X0 : X0;
            const auto cy = I.getHeight() / 2.0f + Y0;
            const auto k = inv ? 1.0f : -1.0f;
            path.moveTo (cx + (r - m) * k, cy);
            for (int i = 1; i <= n + 1; ++i)
            {
                const auto theta = alpha - 2.0f * alpha * (float) (i - 1) / (float) n;
                path.lineTo (cx + k * r * std::cos (theta), cy + r * std::sin (theta));
            }
        }
        canvas->drawPath (path, paint);
    }

    // How far the level reaches into the far cap; zero or less until the bar is full. Height 100,
    // thickness 10 and position 0.98 give L 107.8 and e 2.8.
    const auto e = std::min (L - (vertical ? I.getHeight() : I.getWidth()) - r, r);
    if (e > 0.0f)
    {
        SkPath path;
        if (vertical)
        {
            const auto cx = I.getWidth() / 2.0f + X0;
            const auto cy = inv ? I.getHeight() + Y0 : Y0;
            const auto k = inv ? -1.0f : 1.0f;
            path.moveTo (cx, cy);
            for (int i = 1; i <= n + 1; ++i)
            {
                const auto theta = -pi * (float) (i - 1) / (float) n;
                // The half circle is cut flat at height e, so the cap fills from the bar outwards;
                // at e = r nothing is cut.
                path.lineTo (cx + r * std::cos (theta), cy + k * std::max (r * std::sin (theta), -e));
            }
        }
        else
        {
            const auto cx = inv ? X0 : I.getWidth() + X0;
            const auto cy = I.getHeight() / 2.0f + Y0;
            const auto k = inv ? 1.0f : -1.0f;
            path.moveTo (cx, cy);
            for (int i = 1; i <= n + 1; ++i)
            {
                const auto theta = 3.0f * pi / 2.0f - pi * (float) (i - 1) / (float) n;
                // The same flat cut as in the vertical case, applied along x.
                path.lineTo (cx + k * std::max (r * std::cos (theta), -e), cy + r * std::sin (theta));
            }
        }
        canvas->drawPath (path, paint);
    }
}
