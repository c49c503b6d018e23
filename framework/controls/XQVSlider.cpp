/*
 * Turns pointer and key input into parameter values and shows the current value as a thumb on a
 * track. The mouse handlers store an anchor and a start value and leave the writing to the base
 * class's drag helpers. refreshValue then computes the thumb rectangle from the normalised value,
 * eases it and hands a copy to the painter, which draws from that copy alone. The rectangle lives
 * in a frame centred on the track's cross axis, and thumbTransform takes it to the control's
 * coordinates. Drawing, thumb hits, text placement and the focus ring share that transform, so a
 * change to it moves them together.
 */
#include "framework/controls/XQVSlider.h"

#include "framework/controls/XQVTypedEntry.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
    constexpr int shiftKey = ModifierKeys::shiftModifier, ctrlKey = ModifierKeys::ctrlModifier;
    constexpr int style1 = 1, style10 = 10, style11 = 11;
    /** Room kept free between a value text and the sides of its thumb or well. */
    constexpr float sideMargin = 3.0f;
    /** Room kept free above and below a value text held inside its well. */
    constexpr float endMargin = 2.0f;
    /** The lane marker beside a style-11 value: its shortest length, its gap to the text
        and its thickness. */
    constexpr float shortestMarker = 5.0f, markerGap = 4.0f, markerThickness = 3.0f;
    /** Room kept free between a well's value text and the well's right side, where its
        ruler's ticks (up to 5 px long) are drawn: the ticks and a gap of 2 px. */
    constexpr float rulerMargin = 7.0f;

    // Either modifier is enough, and other raw flags such as mouse buttons do not affect the
    // answer.
    bool shiftOrCtrl (const ModifierKeys& mods) noexcept
    {
        return (mods.getRawFlags() & (shiftKey | ctrlKey)) != 0;
    }

    SkRect toSk (Rectangle<float> r) noexcept { return SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight()); }

    // Skia wants the full 3x3 matrix, so the affine transform gets the constant last row 0, 0, 1.
    SkMatrix toSk (const AffineTransform& t) noexcept
    {
        return SkMatrix::MakeAll (t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12, 0, 0, 1);
    }

    // The factor is the share of the remaining distance that is kept: 1 stays at current, 0 lands
    // on target. From 10 towards 20 with 0.25 the result is 17.5.
    float easeTowards (float current, float target, float factor) noexcept
    {
        return (current - target) * factor + target;
    }
}

//==============================================================================
XQVSlider::ControlPainter::ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue,
                                           SliderGeometry g)
    : Painter (owner, numAnimations, product, index, initialValue), geometry (g)
{
}

XQVSlider::ControlPainter::~ControlPainter() = default;

void XQVSlider::ControlPainter::paintControl (SkCanvas* canvas, const Data& d)
{
    // The rectangle is read once, so the body, text and marker of one frame agree even if
    // refreshValue publishes a new one meanwhile.
    const auto r = getThumbRect();
    const auto c = parameterColour (definition, d.theme);
    const int style = geometry.controlStyle;
    const float radius = geometry.cornerRadius;
    const auto shape = SkRRect::MakeRectXY (toSk (r), radius, radius);
    const float height = (float) scaffold->bounds.getHeight();

    const int saved = canvas->save();
    canvas->concat (toSk (XQVSlider::thumbTransform (r, height, geometry, true)));

    // Style 11 has no thumb body: it draws just the value text and its lane marker.
    if (style != style11)
    {
        SkPaint shadow;
        shadow.setAntiAlias (true);
        float blur = 6.0f;
        if (style == style10)
        {
            shadow.setColor (Colours::black.withAlpha ((uint8_t) (d.theme == 1 ? 178 : 71)).getARGB());
            blur = 2.0f;
        }
        else if (style == style1)
        {
            shadow.setColor (c.withAlpha ((uint8_t) 26).getARGB());
            blur = 0.0f;
        }
        else
        {
            shadow.setColor (Colours::black.withAlpha ((uint8_t) 38).getARGB());
        }
        // A blur of 0, as style 1 sets, leaves the shadow paint without a mask filter, which gives
        // a hard-edged shape.
        if (blur > 0.0f)
            shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (blur)));
        canvas->save();
        canvas->drawRRect (shape, shadow);
        canvas->restore();

        SkPaint body;
        body.setAntiAlias (true);
        if (style == style1)
        {
            // The fill of this style is translucent (191 of 255), so the shadow inside the shape
            // is erased first; otherwise it would tint the fill. The clear also removes whatever
            // else the current canvas layer holds there.
            SkPaint clear;
            clear.setAntiAlias (true);
            clear.setBlendMode (SkBlendMode::kClear);
            canvas->drawRRect (shape, clear);

            // The 1 px stroke is centred on the shape's edge. The body is drawn after it, so the
            // inner half of the outline lies under the translucent fill.
            SkPaint outline;
            outline.setAntiAlias (true);
            outline.setStyle (SkPaint::kStroke_Style);
            outline.setStrokeWidth (1.0f);
            outline.setColor (c.withAlpha ((uint8_t) 191).getARGB());
            canvas->drawRRect (shape, outline);

            body.setColor (Colour (scaffold->findColour (sliderFillColourId)).withAlpha ((uint8_t) 191).getARGB());
        }
        else
        {
            body.setColor (c.getARGB());
        }
        canvas->drawRRect (shape, body);
    }

    if (d.text != nullptr)
    {
        const auto& line = d.text->lines[0];
        if (const auto placed = textArea (r, *d.text))
        {
            line.draw (canvas, placed->area, placed->scale);
            // The marker is left out when the text leaves it no length. valueTextPlace uses the
            // same test, and the same half pixel above the thumb's centre, so the place it reports
            // matches what is drawn here.
            if (style == style11 && placed->markerEnd > placed->markerStart)
            {
                SkPaint stroke;
                stroke.setAntiAlias (true);
                stroke.setStyle (SkPaint::kStroke_Style);
                stroke.setStrokeWidth (markerThickness);
                stroke.setColor (textColour (definition, d.theme, d.covered).getARGB());
                const float y = r.getCentreY() - 0.5f;
                canvas->drawLine (placed->markerStart, y, placed->markerEnd, y, stroke);
            }
        }
    }

    canvas->restoreToCount (saved);
}

// Shared by paintControl and valueTextPlace, so the reported text place follows the drawn one. The
// result is in the thumb's coordinates, before thumbTransform.
std::optional<XQVSlider::ControlPainter::PlacedText> XQVSlider::ControlPainter::textArea (Rectangle<float> r, const TextData& text) const
{
    const auto& line = text.lines[0];
    const auto b = line.bounds();
    PlacedText placed;
    switch (geometry.controlStyle)
    {
        case style11:
        {
            // The text rides beside the lane marker inside the well: set against the well's
            // edge clear of its ruler, after the marker's shortest length and its gap, smaller
            // where the widest value would not fit, and held inside the well at both ends
            // of the track while the marker follows the value.
            const auto box = textBox (r);
            // The text area starts 8.25 + 5 + 4 = 17.25 px right of the thumb's left edge, which
            // reserves the marker's shortest length and its gap.
            placed.markerStart = r.getX() + 8.25f;
            const float left = placed.markerStart + shortestMarker + markerGap, right = box.getRight() - rulerMargin;
            placed.scale = fittingScale (text, right - left);
            placed.area = { left, r.getY(), std::max (0.0f, right - left), r.getHeight() };
            const auto& e = text.extent;
            // Where the text's extent would land with the area level with the thumb. The checks
            // below measure this box, not the area, because the scaled text can be smaller than
            // the area.
            const auto drawn = line.placementIn (placed.area, placed.scale).mapRect (SkRect::MakeXYWH (e.x, e.y, e.width, e.height));
            const float top = box.getY() + endMargin, bottom = box.getBottom() - endMargin;
            // Text too tall for the room cannot clear both ends, so it is centred in the well;
            // this must be tested first, or it would be pushed off one end. Otherwise it moves
            // just far enough: with the well's top at 0 and the text's top at -3, it goes down by
            // 2 + 3 = 5 px. The marker's height is not changed.
            if (drawn.height() > bottom - top)
                placed.area.y += box.getCentreY() - drawn.centerY();
            else if (drawn.top() < top)
                placed.area.y += top - drawn.top();
            else if (drawn.bottom() > bottom)
                placed.area.y += bottom - drawn.bottom();
            // The vertical shifts above leave the text's left side alone, so the box measured
            // before them still gives the right end. Text that starts further right gets a longer
            // marker.
            placed.markerEnd = drawn.left() - markerGap;
            return placed;
        }
        case style10:
            // The thumb grows over several frames, so the text is held back until the current
            // width can take it, rather than spilling over a thumb that is still small.
            if (altDisplay.load() && r.getWidth() >= b.width)
            {
                placed.area = { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
                return placed;
            }
            return std::nullopt;
        default:
            // A text wider than the thumb is drawn smaller to fit it, never cut by its edges.
            placed.scale = fittingScale (text, r.getWidth() - 2.0f * sideMargin);
            // The area spans the whole thumb and the scale alone keeps the margins: a 40 px thumb
            // leaves the text 40 - 2 * 3 = 34 px.
            placed.area = { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
            return placed;
    }
}

Rectangle<float> XQVSlider::ControlPainter::textBox (Rectangle<float> r) const
{
    if (geometry.controlStyle != style11)
        return r;
    // The well in the thumb's coordinates, which this style only moves by half a thumb.
    return definition.contentBounds.translated (-geometry.thumbWidth / 2.0f, 0.0f);
}

// The line's bounds are mapped twice, first into the thumb's frame and then into the control's. On
// a tilted thumb the result is the upright box around the rotated text, larger than the text
// itself. Empty when no text is drawn.
Rectangle<float> XQVSlider::ControlPainter::valueTextBounds (const Data& d) const
{
    const auto place = valueTextPlace (d);
    if (! place)
        return {};
    const auto b = d.text->lines[0].bounds();
    const auto placed = place->line.mapRect (SkRect::MakeXYWH (b.x, b.y, b.width, b.height));
    return Rectangle<float> (placed.left(), placed.top(), placed.width(), placed.height()).transformedBy (place->toControl);
}

// Gives the box, line and marker in the thumb's untilted frame, with toControl as the step to the
// control's coordinates. It leans the thumb as paintControl does, so the two must keep using the
// same transform arguments.
std::optional<XQVControl::Painter::ValueTextPlace> XQVSlider::ControlPainter::valueTextPlace (const Data& d) const
{
    if (d.text == nullptr || ! d.text->lines[0].visible)
        return std::nullopt;
    const auto r = getThumbRect();
    const auto placed = textArea (r, *d.text);
    if (! placed)
        return std::nullopt;
    // Without a scaffold the definition's height stands in. thumbTransform needs a height just for
    // variant 1, which is placed from the bottom edge.
    const auto height = scaffold != nullptr ? (float) scaffold->bounds.getHeight() : definition.bounds.getHeight();
    ValueTextPlace place;
    place.box = textBox (r);
    place.line = d.text->lines[0].placementIn (placed->area, placed->scale);
    place.toControl = XQVSlider::thumbTransform (r, height, geometry, true);
    if (geometry.controlStyle == style11 && placed->markerEnd > placed->markerStart)
        place.marker = { placed->markerStart, r.getCentreY() - 0.5f - markerThickness / 2.0f, placed->markerEnd - placed->markerStart,
                         markerThickness };
    return place;
}

//==============================================================================
ControlOptions XQVSlider::optionsFor (XQVAudioParameter* parameter, unsigned index)
{
    // This runs as an argument to the base constructor, before the definition member exists, so
    // the definition is looked up here.
    const auto& d = definitionFor (parameter, index);
    ControlOptions o;
    // Frequencies accept a note name as well as a number when the definition marks them as
    // pitched; display kind 10 is entered as a ratio.
    if (d.displayKind == ParameterDefinition::displayHertz)
        o.entryKind = d.pitchedFrequency ? XQVTypedEntry::numberOrNote : XQVTypedEntry::number;
    else if (d.displayKind == 10)
        o.entryKind = XQVTypedEntry::ratio;
    else
        o.entryKind = XQVTypedEntry::number;
    o.gestureOnPress = true;
    o.wrapAround = false;
    o.invertWheel = false;
    addTapTempo (o, d, true);
    return o;
}

XQVSlider::XQVSlider (XQVAudioParameter* p, unsigned i, int variant, int sliderSize)
    : XQVControl (p, i, optionsFor (p, i))
{
    // The geometry has to be complete before the painter is made below: the painter keeps its own
    // const copy, and later changes here would not reach it.
    geometry.variant = variant;
    geometry.thumbWidth = (float) sliderSize;
    // Style 10 has a thumb as high as it is wide; the other styles are 20 px high whatever their
    // width.
    geometry.thumbHeight = definition.controlStyle == style10 ? (float) sliderSize : 20.0f;
    geometry.trackRect = definition.contentBounds;
    geometry.barHeight = variant == 0 ? 0.0f : 11.0f;
    geometry.horizontal = definition.horizontal;
    geometry.invertDrag = definition.invertDrag;
    geometry.controlStyle = definition.controlStyle;
    geometry.cornerRadius = definition.cornerRadius;
    geometry.boundsWidth = definition.bounds.getWidth();

    thumbRect = { 0.0f, 0.0f, geometry.thumbWidth, geometry.thumbHeight };

    if (variant == 1 || variant == 2)
        ringData->outset = 2.5f;
    // Set after the variant's outset and replacing it: a style 10 half of a range control ends up
    // with 2, not 2.5. refreshValue also reads this value when it keeps the ring inside the
    // control.
    if (definition.controlStyle == style11)
        ringData->outset = 1.0f;
    else if (definition.controlStyle == style10)
        ringData->outset = 2.0f;

    sliderPainter = std::make_shared<ControlPainter> (getScaffold().get(), product, index, normalisedValue, geometry);
    installPainter (sliderPainter);
    // Gives the painter a thumb of the right size before the first refreshValue has placed it.
    sliderPainter->setThumbRect (thumbRect);

    finishConstruction();
}

XQVSlider::~XQVSlider() = default;

//==============================================================================
AffineTransform XQVSlider::thumbTransform (Rectangle<float> r, float height, const SliderGeometry& g, bool lean)
{
    // The order of the cases matters: the halves of a range control are placed by the bar whatever
    // their style, then style 11, and just the rest by orientation.
    const auto& track = g.trackRect;
    if (g.variant == 1 || g.variant == 2)
    {
        float tx = 0.0f;
        if (lean && track.getWidth() > 0.0f)
        {
            // d runs from 1 with the thumb at the track's left end to -1 at its right end, so the
            // thumb is shifted towards the middle. A 40 px thumb moves 40 * 0.5 * 0.33 = 6.6 px
            // right at the left end, 6.6 px left at the right end and not at all in the centre.
            const float d = (track.getCentreX() - r.getCentreX()) / (track.getWidth() / 2.0f);
            tx = d * r.getWidth() * 0.5f * 0.33f;
        }
        // A horizontal thumb is centred on y = 0, so ty is where its centre goes. With an 11 px
        // bar and a 20 px thumb, variant 2 gets 5.5 + 5 + 20 / 4 = 15.5 from the top, and variant
        // 1 the same distance from the bottom.
        const float k = g.controlStyle == style10 ? 12.0f : 4.0f;
        const float ty = g.variant == 2 ? g.barHeight / 2.0f + 5.0f + r.getHeight() / k
                                        : height - g.barHeight / 2.0f - 5.0f - r.getHeight() / k;
        return AffineTransform::translation (tx, ty);
    }

    if (g.controlStyle == style11)
        return AffineTransform::translation (g.thumbWidth / 2.0f, 0.0f);

    // The thumb turns about its own centre, which has y = 0 in this frame, and is then moved down
    // to the track's middle. Rotating after the move would swing it off the track.
    if (g.horizontal)
    {
        const float degrees = g.controlStyle == style10 ? 0.0f : 44.0f;
        return AffineTransform::rotation (-degrees * MathConstants<float>::pi / 180.0f, r.getCentreX(), 0.0f)
            .translated (0.0f, track.getY() + track.getHeight() / 2.0f);
    }

    return AffineTransform::translation (track.getX() + track.getWidth() / 2.0f, 0.0f);
}

Point<float> XQVSlider::thumbCentre() const
{
    auto origin = getPosition().toFloat();
    if (isTransformed())
        origin = origin.transformedBy (getTransform());
    // Lean is off here, so the centre marks the value's place on the track and not the
    // inward-shifted place where a range thumb is drawn.
    const auto centre = thumbRect.getCentre().transformedBy (thumbTransform (thumbRect, (float) getHeight(), geometry, false));
    return origin + centre;
}

// Tests the rounded shape as it is drawn, tilt and lean included, so the corners of a tilted
// thumb's bounding box do not count as hits. The 1.0 is the tolerance for flattening the curves,
// not an extra margin around the thumb.
bool XQVSlider::thumbContains (Point<float> p) const
{
    Path thumb;
    thumb.addRoundedRectangle (thumbRect, geometry.cornerRadius);
    thumb.applyTransform (thumbTransform (thumbRect, (float) getHeight(), geometry, true));
    return thumb.contains (p, 1.0f);
}

bool XQVSlider::isInActiveArea (Point<float> p) const
{
    return thumbContains (p);
}

bool XQVSlider::hitTest (int x, int y)
{
    if (geometry.variant == 0)
        return XQVControl::hitTest (x, y);
    if (! XQVControl::hitTest (x, y))
        return false;

    // The halves of a range control share their area by the bar: variant 1 takes the rows above it
    // and variant 2 those below, while the bar's own height goes to neither. With the track's
    // centre at 30 and an 11 px bar, variant 1 takes rows up to 24; variant 2 subtracts its own y
    // position, so placed at 30 it starts at row 6.
    const float b = geometry.barHeight / 2.0f;
    const float c = geometry.trackRect.getY() + geometry.trackRect.getHeight() / 2.0f;
    if (x < 0 || x >= getWidth())
        return false;
    if (geometry.variant == 1)
        return y >= 0 && (float) y < c - b;
    return (float) y >= c + b - (float) getY() && y < getHeight();
}

//==============================================================================
void XQVSlider::forceAltDisplay (bool on)
{
    // The alternate display has two causes, this flag and a status text, and stays on while either
    // holds. Restarting animation 0 lets refreshValue resize the thumb, as it does while that
    // animation is active.
    altDisplayForced = on;
    sliderPainter->altDisplay = on || statusTextShown;
    restartAnimatedValue (painter->animations, 0);
}

void XQVSlider::mouseDown (const MouseEvent& e)
{
    if (takePress (e))
        return;

    if (definition.controlStyle == style10 && shiftOrCtrl (e.mods) && ! altDisplayForced)
        forceAltDisplay (true);

    const Point<int> p (e.x, e.y);
    // A press on the thumb stores just the anchor, so the value stays put until the pointer moves.
    // For a range control, presses passed on from another component are treated alike and do not
    // jump the thumb.
    if (thumbContains (p.toFloat()) || (e.originalComponent != this && geometry.variant != 0))
    {
        anchor = p;
        return;
    }

    // A press with Ctrl alone skips the click zones and goes on to the jump below.
    if (keyboardModifiers (e.mods) != ctrlKey)
    {
        const float q = definition.horizontal ? (float) p.x : (float) p.y;
        for (const auto& zone : definition.markers)
        {
            // Both ends are exclusive: with a zone from 10 to 20, presses at 10 and 20 miss it.
            // Where zones overlap, the first in the list wins.
            if (zone.from < q && q < zone.to)
            {
                // The zone's value becomes the start value, so dragging on from this press is
                // relative to it.
                startValue = writePlain (zone.value);
                anchor = p;
                return;
            }
        }
    }

    // Rounded, not truncated: the centre of a thumb at rest can sit a hair below its pixel.
    const Point<int> centre = definition.horizontal ? Point<int> (roundToInt (thumbRect.getCentreX()), 0)
                                                    : Point<int> (0, roundToInt (thumbRect.getCentreY()));
    anchor = centre;
    if (p != centre)
    {
        // The jump is a drag from the thumb's centre to the pointer. Moving the anchor to the
        // pointer afterwards keeps the next mouseDrag from applying that distance a second time.
        const int mode = granularityMode (pressModifiers);
        startValue = dragToValue (*startValue, (p - centre).toFloat(), mode);
        anchor = p;
    }
}

void XQVSlider::mouseDrag (const MouseEvent& e)
{
    if (checkDragModifiers (e))
        return;
    // A drag is measured from what the press stored, so it cannot go on without both values.
    if (! anchor.has_value() || ! startValue.has_value())
        throw std::runtime_error ("CVNChecked: value not valid");

    // Distances run from the anchor and not from the previous event, and are applied to the start
    // value, so rounding does not build up over a long drag.
    const float dx = (float) (e.x - anchor->x);
    const float dy = (float) (e.y - anchor->y);
    const int mode = granularityMode (keyboardModifiers (e.mods));

    // Covers a modifier pressed after the drag has begun; mouseDown handles one already held.
    if (definition.controlStyle == style10 && ! altDisplayForced && ! statusTextShown && shiftOrCtrl (e.mods))
        forceAltDisplay (true);

    if (mode != 0)
    {
        dragToValue (*startValue, { dx, dy }, mode);
        return;
    }

    // Whole fine steps: each needs twice the pixels it spans in a normal drag.
    const bool horizontal = definition.horizontal;
    const float d = horizontal ? dx : dy;
    if (d == 0.0f)
        return;
    const auto extent = horizontal ? definition.contentBounds.getWidth() : definition.contentBounds.getHeight();
    // The function maps the pixels a step spans to the pixels it costs: a 3 px step needs 6, and
    // one of 0.2 px needs 1, so a single pixel cannot pay for several steps.
    fineDrag (e, d, extent, definition.invertDrag, [] (float spanned) { return std::max (2.0f * spanned, 1.0f); });
}

void XQVSlider::mouseUp (const MouseEvent& e)
{
    // With keyboard focus the forced display stays up after the release, and focusLost takes it
    // down instead.
    if (definition.controlStyle == style10 && keyboardFocusMode == 1 && ! hasKeyboardFocus (false) && altDisplayForced)
        forceAltDisplay (false);
    XQVControl::mouseUp (e);
}

void XQVSlider::keyStep (const HeldKey& key)
{
    // Raised before the step, so the new value appears in the grown thumb; it stays up between key
    // presses until focus is lost or a mouse release clears it.
    if (definition.controlStyle == style10 && ! altDisplayForced)
        forceAltDisplay (true);
    XQVControl::keyStep (key);
}

void XQVSlider::focusLost (FocusChangeType cause)
{
    if (definition.controlStyle == style10 && altDisplayForced)
        forceAltDisplay (false);
    XQVControl::focusLost (cause);
}

void XQVSlider::setStatusText (const String& text)
{
    if (definition.controlStyle != style10)
        return;
    // An empty text withdraws this cause, but a display forced by a key or modifier stays. No
    // animation is restarted here: refreshValue resizes a style 10 thumb whenever it rebuilds the
    // text.
    statusTextShown = text.isNotEmpty();
    sliderPainter->altDisplay = altDisplayForced || statusTextShown;
}

//==============================================================================
void XQVSlider::refreshValue()
{
    bool textChanged = false;
    // The measured bounds are kept in textBounds, because the thumb's size is needed on later
    // frames when the text has not changed.
    if (frameTextDirty || entryText.isNotEmpty())
    {
        textBounds = updateTextData();
        if (definition.controlStyle == style10)
            setTooltipText (String::fromUTF8 (definition.displayName) + ": "
                            + parameter->getTextWithUnit (product.fromNormalised (index, normalisedValue)));
        textChanged = true;
    }

    auto& press = painter->animations[0];
    // The thumb moves while animation 0 is active. Style 10 also needs this when its text changes,
    // since its width can depend on that text.
    if (press.active.load() || (definition.controlStyle == style10 && textChanged))
    {
        float w = geometry.thumbWidth, h = geometry.thumbHeight;
        if (definition.controlStyle == style10 && (altDisplayForced || statusTextShown))
        {
            // A text of 30 by 12 px with a corner radius of 5 gives a thumb of 30 + 7 = 37 by 19
            // px; the minimum height wins over 12 + 6.
            w = textBounds.width + std::max (geometry.cornerRadius + 2.0f, 6.0f);
            h = std::max (textBounds.height + 6.0f, 19.0f);
        }

        const float v = definition.invertDrag ? 1.0f - normalisedValue : normalisedValue;
        const auto& track = geometry.trackRect;
        float x, y;
        if (definition.horizontal)
        {
            // Centring the thumb on 0 across the track is what thumbTransform relies on; the
            // vertical branch does the same with x.
            y = -h / 2.0f;
            x = v * track.getWidth() + track.getX() - w / 2.0f;
            if (definition.controlStyle == style10)
            {
                // Pulled inwards at the ends, so thumb and focus ring stay inside the control.
                const float margin = std::min (track.getX(), geometry.boundsWidth - track.getRight());
                // With 10 px beside the track, a 40 px thumb and an outset of 2, half is 22 and
                // the excess 12. The thumb moves 12 px right at v = 0, 12 px left at v = 1 and not
                // at all at 0.5, so the ring just touches the control's edge at both ends.
                const float half = w / 2.0f + ringData->outset.get();
                if (half > margin)
                    x += (half - margin) * (v - 0.5f) * -2.0f;
            }
        }
        else
        {
            x = -w / 2.0f;
            // y grows downwards, so 1 - v puts the highest value at the top of the track.
            y = (1.0f - v) * track.getHeight() + track.getY() - h / 2.0f;
        }

        press.setDecayTime (dragMoved ? 50.0f : 100.0f);
        const auto factor = pressEaseFactor();
        // Without an ease factor the thumb goes straight to its target.
        const auto ease = [&] (float current, float target) { return factor ? easeTowards (current, target, *factor) : target; };

        // Size and centre are eased instead of the edges, so a growing thumb widens evenly about
        // its centre. Across the track the centre is set directly, as it has no travel there.
        const float newW = ease (thumbRect.getWidth(), w);
        const float newH = ease (thumbRect.getHeight(), h);
        float cx, cy;
        if (definition.horizontal)
        {
            cx = ease (thumbRect.getCentreX(), x + w / 2.0f);
            cy = y + h / 2.0f;
        }
        else
        {
            cx = x + w / 2.0f;
            cy = ease (thumbRect.getCentreY(), y + h / 2.0f);
        }
        thumbRect = { cx - newW / 2.0f, cy - newH / 2.0f, newW, newH };

        // Published before the signal, so a listener that reads the thumb finds the new rectangle
        // both here and in the painter.
        sliderPainter->setThumbRect (thumbRect);
        positionChangedSignal.emit();
    }

    // The ring is updated on every call, even when the thumb stood still, so that a change of
    // theme alone still reaches its colour.
    ringData->transform = thumbTransform (thumbRect, (float) getHeight(), geometry, true);
    const int theme = painter->data.staging.theme;
    Colour ringColour;
    if (definition.controlStyle == style11)
    {
        ringData->style = 3;
        ringColour = Painter::textColour (definition, theme, painter->data.staging.covered);
    }
    else
    {
        ringColour = Painter::parameterColour (definition, theme);
    }
    // The ring gets the untransformed thumb; the transform stored above tilts and places it like
    // the drawn one.
    setFocusRing (thumbRect, definition.cornerRadius, ringColour.getARGB());
}
}
