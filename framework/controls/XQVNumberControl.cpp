/*
 * Edits one normalised value from 0 to 1 by dragging and draws it as a filled box, a thin bar or
 * plain text. mouseDown sets the anchor, and mouseDrag turns the distance from it into a new value
 * through dragToValue, or through fineDrag with Ctrl. The painter works from the Data it is given
 * and keeps shownLevel between frames to ease towards the value. Painting and the two text queries
 * share textArea, so the reported text position matches what is drawn.
 */
#include "framework/controls/XQVNumberControl.h"

#include "framework/controls/XQVTypedEntry.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
    constexpr int textBarStyle = 11, textOnlyStyle = 9;
    constexpr int ctrlKey = ModifierKeys::ctrlModifier;
    // The whole range needs at least this many pixels of drag.
    constexpr float minimumDragScale = 124.0f;

    SkRect toSk (Rectangle<float> r) noexcept { return SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight()); }

    XQVStyledText::Area areaOf (Rectangle<float> r) noexcept { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }

    /** Room kept free between a value text and either side of its box. */
    constexpr float sideMargin = 3.0f;

    /** The line's bounds as drawn in the area at a scale. */
    SkRect placedBounds (const XQVStyledText& line, XQVStyledText::Area area, float scale)
    {
        // The line's own bounds are unplaced, so the placement matrix for this area and scale maps
        // them to where the text appears.
        const auto b = line.bounds();
        return line.placementIn (area, scale).mapRect (SkRect::MakeXYWH (b.x, b.y, b.width, b.height));
    }
}

//==============================================================================
XQVNumberControl::ControlPainter::ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue,
                                                  Rectangle<float> area)
    : Painter (owner, numAnimations, product, index, initialValue),
      valueRect (area),
      vertical (! product.definition (index).horizontal),
      shownLevel (initialValue)
{
}

XQVNumberControl::ControlPainter::~ControlPainter() = default;

void XQVNumberControl::ControlPainter::paintControl (SkCanvas* canvas, const Data& d)
{
    const float target = d.value;
    const auto& press = animations[0];
    // While animation 0 runs, the gap to the target shrinks by frameFactor per frame: from 0.2
    // towards 0.8 with factor 0.5, the level becomes (0.2 - 0.8) * 0.5 + 0.8 = 0.5. Otherwise the
    // level jumps to the target.
    if (press.active.load() && press.level.load() != 1.0f)
        shownLevel = (shownLevel - target) * press.frameFactor.load() + target;
    else
        shownLevel = target;
    shownLevel = std::clamp (shownLevel, 0.0f, 1.0f);

    const auto c = parameterColour (definition, d.theme);
    const auto fill = c.withAlpha ((uint8_t) 38);
    const XQVStyledText* line = d.text != nullptr ? &d.text->lines[0] : nullptr;
    const int style = definition.controlStyle;
    const auto& r = definition.contentBounds;

    // Restoring to this count at the end removes the clip for all styles, including the one that
    // sets none.
    const int saved = canvas->save();
    const auto box = SkRRect::MakeRectXY (toSk (valueRect), definition.cornerRadius, definition.cornerRadius);
    // The text over a bar starts 16 pixels above the middle of the box, so in a box less than 32
    // pixels high it begins above the top edge and this clip would cut it.
    if (style != textBarStyle)
        canvas->clipRRect (box, true);

    SkPaint paint;
    paint.setAntiAlias (true);

    if (style == textBarStyle)
    {
        const float half = r.getHeight() / 2;
        // The bar starts 4 pixels below the middle and is 6 high. In a box 40 high it covers 24 to
        // 30 from the top, while textArea puts the text at 4 to 16.
        const auto barBox = SkRect::MakeXYWH (r.getX(), r.getY() + half + 4.0f, r.getWidth(), 6.0f);
        paint.setColor (c.withAlpha ((uint8_t) 217).getARGB());
        canvas->drawRect (SkRect::MakeXYWH (barBox.x(), barBox.y(), shownLevel * barBox.width(), barBox.height()), paint);
        if (line != nullptr)
        {
            const auto [area, scale] = textArea (*d.text);
            line->draw (canvas, area, scale);
        }
    }
    else if (style == textOnlyStyle)
    {
        if (line != nullptr)
        {
            const auto [area, scale] = textArea (*d.text);
            line->draw (canvas, area, scale);
        }
    }
    else
    {
        const float x = valueRect.getX(), y = valueRect.getY(), w = valueRect.getWidth(), h = valueRect.getHeight();
        // The circle's radius is smallest at the middle of the range and grows towards both ends:
        // 2 at level 0.5, about 3.4 at 0.25 and 4 at 0 or 1.
        const float marker = 2.0f * std::sqrt (std::abs (1.0f - 2.0f * shownLevel)) + 2.0f;

        paint.setColor (fill.getARGB());
        // The vertical fill keeps the full height h and only starts lower, relying on the rounded
        // clip to cut what hangs below the box. At level 0.25 in a box 40 high it starts 30 down,
        // leaving 10 visible.
        if (! vertical)
            canvas->drawRect (SkRect::MakeLTRB (x, y, x + shownLevel * w, y + h), paint);
        else
            canvas->drawRect (SkRect::MakeXYWH (x, y + (1.0f - shownLevel) * h, w, h), paint);

        const auto [area, fit] = line != nullptr ? textArea (*d.text) : std::pair { areaOf (valueRect), 1.0f };
        // A second save level for the cut-out around the text. It has to be undone before the text
        // is drawn, or the text would fall in the very area that is excluded.
        const int clipped = canvas->save();
        if (line != nullptr)
        {
            // The cut-out follows the scaled text as placed, so text that is shrunk to fit leaves
            // more of the marker visible.
            auto around = placedBounds (*line, area, fit);
            around.outset (4.0f, vertical ? 3.0f : 2.0f);
            canvas->clipRRect (SkRRect::MakeRectXY (around, 2.0f, 2.0f), SkClipOp::kDifference, true);
        }

        paint.setColor (c.withAlpha ((uint8_t) (vertical ? 178 : 204)).getARGB());
        if (! vertical)
        {
            // The marker line is centred on the end of the fill, half a pixel to each side.
            const float edge = x + shownLevel * w;
            canvas->drawRect (SkRect::MakeLTRB (edge - 0.5f, y, edge + 0.5f, y + h), paint);
            canvas->drawCircle (edge, y + h / 2, marker, paint);
        }
        else
        {
            const float level = y + (1.0f - shownLevel) * h;
            canvas->drawRect (SkRect::MakeLTRB (x, level - 0.5f, x + w, level + 0.5f), paint);
            canvas->drawCircle (x + w / 2, level, marker, paint);
        }
        canvas->restoreToCount (clipped);

        if (line != nullptr)
            line->draw (canvas, area, fit);
    }

    canvas->restoreToCount (saved);
}

std::pair<XQVStyledText::Area, float> XQVNumberControl::ControlPainter::textArea (const TextData& text) const
{
    // Whichever side the text is set against, it keeps the margin from that edge, and a
    // value too wide for its box ("2.50 kHz" in a round one) is drawn smaller, never cut.
    const auto& box = valueRect;
    // The margin is taken off both sides, so a box 60 wide leaves 54 for the text.
    const float room = box.getWidth() - 2.0f * sideMargin;
    const float scale = fittingScale (text, room);
    if (definition.controlStyle == textBarStyle)
        return { { box.getX() + sideMargin, box.getY() + box.getHeight() / 2 - 12.0f - 4.0f, room, 12.0f }, scale };
    return { { box.getX() + sideMargin, box.getY(), room, box.getHeight() }, scale };
}


Rectangle<float> XQVNumberControl::ControlPainter::valueTextBounds (const Data& d) const
{
    if (d.text == nullptr || ! d.text->lines[0].visible)
        return {};
    const auto& line = d.text->lines[0];
    const auto [area, scale] = textArea (*d.text);
    const auto b = line.bounds();
    // The intersect call below trims this rectangle to the part inside the box and returns false
    // when nothing overlaps, in which case the result is empty. For the bar style the rectangle
    // stays untrimmed, since that text may lie outside the box.
    auto placed = line.placementIn (area, scale).mapRect (SkRect::MakeXYWH (b.x, b.y, b.width, b.height));
    // Every style but the text line over a bar draws inside the box.
    if (definition.controlStyle != textBarStyle && ! placed.intersect (toSk (valueRect)))
        return {};
    return { placed.left(), placed.top(), placed.width(), placed.height() };
}

std::optional<XQVControl::Painter::ValueTextPlace> XQVNumberControl::ControlPainter::valueTextPlace (const Data& d) const
{
    if (d.text == nullptr || ! d.text->lines[0].visible)
        return std::nullopt;
    const auto& line = d.text->lines[0];
    const auto [area, scale] = textArea (*d.text);
    ValueTextPlace place;
    place.box = valueRect;
    // The placement is handed out untrimmed together with the box, unlike valueTextBounds, which
    // returns only the part inside.
    place.line = line.placementIn (area, scale);
    return place;
}

//==============================================================================
ControlOptions XQVNumberControl::optionsFor (XQVAudioParameter* parameter, unsigned index)
{
    // This runs while the arguments for the XQVControl base are being built, before this object's
    // members exist, so it is static and looks the definition up itself.
    const auto& d = definitionFor (parameter, index);
    ControlOptions o;
    o.entryKind = d.displayKind == ParameterDefinition::displayHertz && d.pitchedFrequency ? XQVTypedEntry::numberOrNote
                                                                                              : XQVTypedEntry::number;
    o.gestureOnPress = true;
    addTapTempo (o, d, true);
    return o;
}

// The drag scale is the largest of width, height and 124. A box of 60 by 24 needs 124 pixels for
// the whole range, one 200 wide needs 200. The definition member can be read here because the base
// is constructed first.
XQVNumberControl::XQVNumberControl (XQVAudioParameter* p, unsigned i)
    : XQVControl (p, i, optionsFor (p, i)),
      valueRect (definition.contentBounds),
      dragScale (std::max ({ definition.contentBounds.getWidth(), definition.contentBounds.getHeight(), minimumDragScale }))
{
    numberPainter = std::make_shared<ControlPainter> (getScaffold().get(), product, index, normalisedValue, valueRect);
    installPainter (numberPainter);

    const auto colour = Painter::parameterColour (definition, painter->data.staging.theme).getARGB();
    if (definition.controlStyle == textBarStyle)
    {
        // The ring is 2 pixels wider on either side and 2 pixels shorter at top and bottom, so a
        // box of 60 by 24 gets a ring of 64 by 20.
        setFocusRing ({ valueRect.getX() - 2.0f, valueRect.getY() + 2.0f, valueRect.getWidth() + 4.0f, valueRect.getHeight() - 4.0f },
                      definition.cornerRadius, colour);
    }
    else
    {
        if (definition.controlStyle == textOnlyStyle)
            ringData->outset = 2.0f;
        setFocusRing (valueRect, definition.cornerRadius, colour);
    }

    finishConstruction();
}

XQVNumberControl::~XQVNumberControl() = default;

void XQVNumberControl::mouseDown (const MouseEvent& e)
{
    if (takePress (e))
        return;
    // Set only when takePress did not consume the press. Drags measure from this fixed point
    // rather than from the previous event, so rounding does not add up.
    anchor = Point<int> (e.x, e.y);
}

void XQVNumberControl::mouseDrag (const MouseEvent& e)
{
    if (checkDragModifiers (e))
        return;
    // A drag needs both the anchor and the value at the press; with either missing it throws
    // instead of measuring from an arbitrary point.
    if (! anchor.has_value() || ! startValue.has_value())
        throw std::runtime_error ("CVNChecked: value not valid");

    const float dx = (float) (e.x - anchor->x), dy = (float) (e.y - anchor->y);
    const int m = keyboardModifiers (e.mods);

    // Only Ctrl alone selects fine steps. Ctrl combined with another modifier that
    // keyboardModifiers reports takes the normal path, with the mode from granularityMode.
    if (m != ctrlKey)
    {
        dragToValue (*startValue, { dx, dy }, granularityMode (m));
        return;
    }

    // Whole fine steps along the drag axis, each three times the pixels it spans.
    const float d = definition.horizontal ? dx : dy;
    // Movement of one pixel or less changes nothing in a fine drag.
    if (std::abs (d) <= 1.0f)
        return;
    // The function maps the pixels a step spans in a normal drag to the pixels it needs here: 5
    // become 15, and 0.4 is first raised to 1 and becomes 3, so very small steps remain reachable.
    fineDrag (e, d, dragScale, false, [] (float spanned) { return std::max (spanned, 1.0f) * 3.0f; });
}

float XQVNumberControl::dragToValue (float start, Point<float> offset, int mode)
{
    // Screen y grows downwards, hence the minus for vertical controls. With a scale of 124 and a
    // start of 0.5, 31 pixels to the right give 0.75, and 31 pixels down give 0.25.
    float v = definition.horizontal ? start + offset.x / dragScale : start - offset.y / dragScale;
    // NaN fails both comparisons and passes through the clamp unchanged; the self-comparison that
    // follows catches it and falls back to the start value.
    v = v <= 0.0f ? 0.0f : (v >= 1.0f ? 1.0f : v);
    if (! (v == v))
        v = start;
    return setNormalisedValue (v, mode);
}

void XQVNumberControl::updateCursor()
{
    // During MIDI learn the parent's cursor shows, so the resize arrows do not suggest a drag.
    if (midiLearnMode)
        setMouseCursor (MouseCursor::ParentCursor);
    else
        setMouseCursor (definition.horizontal ? MouseCursor::LeftRightResizeCursor : MouseCursor::UpDownResizeCursor);
}

void XQVNumberControl::refreshValue()
{
    // Animation 0 is the one paintControl reads to ease the drawn level. The text is rebuilt only
    // when it is marked dirty or an entry is being typed.
    painter->animations[0].setDecayTime (150.0f);
    if (frameTextDirty || entryText.isNotEmpty())
        updateTextData();
}
}
