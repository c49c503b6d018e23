// XQVControl's painter (render thread) and the layout of its value text (message thread).

#include "framework/controls/XQVControl.h"

#include "framework/core/XQVHelpers.h"
#include "framework/core/XQVParameterText.h"
#include "framework/editor/XQVLanguage.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
    constexpr float caretStep = 0.015151517f; // one sixty-sixth: a blink every 66 frames

    uint8_t alphaByte (float alpha) noexcept
    {
        // The negated comparison also catches NaN, which then gives 0 instead of reaching the
        // rounding below.
        if (! (alpha > 0.0f))
            return 0;
        if (alpha >= 1.0f)
            return 255;
        // Rounds to the nearest byte, halves upwards: 0.5 gives 127.5 and so 128.
        return (uint8_t) std::lround (alpha * 255.0f);
    }

    /** 0 centred (the tables' default), 1 left, 2 right: the styled text's placement. */
    int placementFor (int textLayout) noexcept
    {
        return textLayout == 1 ? 1 : (textLayout == 2 ? 2 : 0);
    }

    // Mean of the strongest and weakest channel: white gives 1, but pure yellow (1, 1, 0) only
    // 0.5.
    float lightness (Colour c) noexcept
    {
        const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        return (std::max ({ r, g, b }) + std::min ({ r, g, b })) * 0.5f;
    }

    // Turns the style's named extra values into font variation coordinates, packing the first four
    // characters of each name into a tag with the first character in the highest byte.
    std::vector<XQVFontCoordinate> variationsOf (const ControlTextStyle& style)
    {
        std::vector<XQVFontCoordinate> result;
        for (const auto& [key, value] : style.extra)
        {
            // A shorter key cannot form a tag, and reading its fourth character would run past its
            // end. Such entries are skipped.
            if (key.size() < 4)
                continue;
            // The cast to uint8_t comes before the widening so that a negative char cannot spread
            // sign bits over the other three bytes.
            const auto tag = (SkFourByteTag) (((uint32_t) (uint8_t) key[0] << 24) | ((uint32_t) (uint8_t) key[1] << 16)
                                              | ((uint32_t) (uint8_t) key[2] << 8) | (uint32_t) (uint8_t) key[3]);
            result.push_back ({ tag, (float) value });
        }
        return result;
    }
}

//==============================================================================
XQVControl::Painter::Painter (Scaffold* owner, int animationCount, const XQVProduct& p, unsigned index, float initialValue)
    : PainterBase (owner, animationCount),
      definition (p.definition (index)),
      product (p),
      drawing (XQDrawingData::get())
{
    data.staging.value = initialValue;
    data.commit();

    if (animations.size() > 6)
    {
        // Animation 5 times the hover fade in paint. The size check above also covers it and the
        // two glide settings that follow.
        animations[5].setDecayTime (500.0f);
        animations[1].glideEnabled = false;
        animations[3].glideEnabled = false;
    }
    for (size_t i = 0; i < animations.size(); ++i)
        restartAnimatedValue (animations, i);
}

XQVControl::Painter::~Painter() = default;

// Hook for drawing the control itself: paint calls it after the label artwork and inside the same
// saved canvas state, so the dimming layer applies to it too.
void XQVControl::Painter::paintControl (SkCanvas*, const Data&) {}

Rectangle<float> XQVControl::Painter::valueTextBounds (const Data&) const
{
    return {};
}

std::optional<XQVControl::Painter::ValueTextPlace> XQVControl::Painter::valueTextPlace (const Data&) const
{
    return std::nullopt;
}

// Shrinks text that is wider than the room and never enlarges it. Measuring by fitWidth, which
// updateTextData fills from the range's ends and default, keeps the scale steady while the value
// changes. A width of 80 in a room of 60 gives 0.75; a room of zero or less gives 1.
float XQVControl::Painter::fittingScale (const TextData& text, float room) noexcept
{
    const float w = std::max (text.fitWidth, text.lines[0].bounds().width);
    return w > room && room > 0.0f ? room / w : 1.0f;
}

Colour XQVControl::Painter::parameterColour (const ParameterDefinition& d, int theme)
{
    const auto& c = theme == 1 ? d.darkColour : d.colour;
    return Colour::fromFloatRGBA (c.red, c.green, c.blue, 1.0f);
}

// Covered text becomes fully transparent, so its runs are still built and measured but do not
// show. Otherwise only the listed slider and number styles take the parameter's colour and the
// rest are white.
Colour XQVControl::Painter::textColour (const ParameterDefinition& d, int theme, bool covered)
{
    if (covered)
        return Colours::transparentWhite;
    const int style = d.controlStyle;
    const bool coloured = (d.controlKind == ParameterDefinition::controlSlider && (style == 1 || style == 11))
                       || (d.controlKind == ParameterDefinition::controlNumber && (style == 1 || style == 9 || style == 11));
    return coloured ? parameterColour (d, theme) : Colours::white;
}

void XQVControl::Painter::publishTextData (std::shared_ptr<TextData> text)
{
    data.staging.text = std::move (text);
    data.commit();
}

// Looks the artwork up again only when language, theme or the hover marker setting differs from
// the last call, because paint comes through here on each frame that draws text.
void XQVControl::Painter::updateLabelArtwork (const Data& d)
{
    if (artworkValid && artworkLanguage == d.language && artworkTheme == d.theme && artworkHoverMarkers == d.hoverMarkers)
        return;
    // The key is stored before the test for missing drawing data, so without that data later
    // frames leave at the check above until a setting changes.
    artworkValid = true;
    artworkLanguage = d.language;
    artworkTheme = d.theme;
    artworkHoverMarkers = d.hoverMarkers;
    if (drawing == nullptr)
        return;
    backgroundArtwork = drawing->paramBackgrounds (definition.index, d.theme);
    labelArtwork = drawing->paramLabels (definition.index, d.language, d.theme);
}

void XQVControl::Painter::drawText (SkCanvas* canvas, const Data& d)
{
    updateLabelArtwork (d);
    backgroundArtwork.draw (canvas);
    labelArtwork.draw (canvas);
}

// Adds short ticks along all four edges and nested corner pieces, in coordinates whose origin is
// the control's own top left corner.
void XQVControl::Painter::buildMarkerTicks (SkPath& path, const ParameterDefinition& d, const XQVProduct& product)
{
    if (d.controlKind == ParameterDefinition::controlSketch)
    {
        if (product.sketchDefinitions == nullptr)
            throw std::out_of_range ("invalid map<K, T> key");
        const auto& sketch = product.sketchDefinitions->at (d.reservedIndex);
        // Several parameters could refer to one sketch definition; only the one it names gets
        // ticks, and for another the path stays as it was.
        if (sketch.parameterIndex != d.index)
            return;
    }

    const auto a = d.extraBounds.has_value() ? *d.extraBounds : d.bounds;
    const auto& b = d.contentBounds;
    const float w = a.getWidth(), h = a.getHeight();
    const float vertical = std::min (b.getY(), h - b.getBottom());
    const float horizontal = std::min (b.getX(), w - b.getRight());
    // Tick length follows the gap between the frame and the content: the smaller gap of each axis,
    // then the larger of the two, held within 3 to 6. Gaps of 4 above, 8 below and 2 at both sides
    // give 4.
    const float m = std::clamp (std::max (vertical, horizontal), 3.0f, 6.0f);

    const auto line = [&path] (float x0, float y0, float x1, float y1)
    {
        path.moveTo (x0, y0);
        path.lineTo (x1, y1);
    };

    // Counts intervals of about 2.5 units, then the loops stretch them to fit exactly. With h = 40
    // and m = 5 there are 12 intervals and 11 ticks, from 7.5 to 32.5. The end positions are left
    // to the corners, and a control too small for two intervals gets no ticks, so the divisions
    // never meet a zero count.
    const int nv = (int) std::lround ((h - 2 * m) / 2.5f);
    const int nh = (int) std::lround ((w - 2 * m) / 2.5f);
    for (int i = 1; i < nv; ++i)
    {
        const float y = m + (float) i * (h - 2 * m) / (float) nv;
        line (0, y, m, y);
        line (w - m, y, w, y);
    }
    for (int j = 1; j < nh; ++j)
    {
        const float x = m + (float) j * (w - 2 * m) / (float) nh;
        line (x, 0, x, m);
        line (x, h - m, x, h);
    }

    // Corner pieces shrink inwards by the tick spacing: m = 6 gives sizes 5.5 and 3, while m = 3
    // gives only 2.5.
    for (float r = m - 0.5f; r >= 2.0f; r -= 2.5f)
    {
        path.moveTo (r, 0);
        path.lineTo (r, r);
        path.lineTo (0, r);
        path.moveTo (w - r, 0);
        path.lineTo (w - r, r);
        path.lineTo (w, r);
        path.moveTo (r, h);
        path.lineTo (r, h - r);
        path.lineTo (0, h - r);
        path.moveTo (w - r, h);
        path.lineTo (w - r, h - r);
        path.lineTo (w, h - r);
    }
}

void XQVControl::Painter::paint (SkCanvas* canvas)
{
    const auto [record, status] = data.read();
    // Without a record there is nothing to draw, and the animations do not advance either.
    if (record == nullptr)
        return;
    const Data& d = *record;

    // The inactive level travels in the record, so the line opacity needs setting only when a new
    // record arrives. It runs from 1 down to 0.75 when fully inactive.
    if (status == CVNDataMover<Data>::newRecord && d.text != nullptr)
        for (auto& line : d.text->lines)
            line.opacity = 1.0f - 0.25f * d.inactiveAlpha;

    const auto colour = parameterColour (definition, d.theme);

    if (d.hoverMarkers)
    {
        const float target = d.hovered ? 1.0f : 0.0f;
        // Eases hoverAlpha, which is kept between frames, towards its target by closing part of
        // the remaining distance. With a frame factor of 0.9 a fade in goes 0, 0.1, 0.19. Since
        // this never quite arrives, the value snaps to the target once the animation ends.
        const auto& hover = animations[5];
        if (hover.active.load() && hover.level.load() < 1.0f)
            hoverAlpha = target + (hoverAlpha - target) * hover.frameFactor.load();
        else
            hoverAlpha = target;

        const auto alpha = alphaByte (hoverAlpha * 0.65f);
        if (alpha > 0)
        {
            SkPaint marks;
            marks.setAntiAlias (true);
            marks.setStyle (SkPaint::kStroke_Style);
            marks.setStrokeWidth (1.0f);
            marks.setColor (colour.withAlpha (alpha).getARGB());

            const auto& f = definition.focusBounds;
            const float x = f.getX(), y = f.getY(), r = f.getRight(), b = f.getBottom();
            // Each row holds the three points of one bracket: the end of an arm, the corner, the
            // end of the other arm. Horizontal arms are 5 long and vertical ones 6.
            const float corners[4][6] = { { x + 5, y, x, y, x, y + 6 },
                                          { x, b - 6, x, b, x + 5, b },
                                          { r, b - 6, r, b, r - 5, b },
                                          { r - 5, y, r, y, r, y + 6 } };
            for (const auto& c : corners)
            {
                SkPath bracket;
                bracket.moveTo (c[0], c[1]);
                bracket.lineTo (c[2], c[3]);
                bracket.lineTo (c[4], c[5]);
                canvas->drawPath (bracket, marks);
            }
        }
    }

    float flash = 1.0f;
    const auto& tap = animations[6];
    // A tap dims the control briefly: the factor is 1 at level 0, reaches its low of 0.5 at level
    // 0.25 and is back at 1 at level 1. The square root puts the dip early, and the clamp keeps
    // its argument from going negative.
    if (tap.active.load())
        flash = 1.0f - 0.5f * std::sin (std::sqrt (std::clamp (tap.level.load(), 0.0f, 1.0f)) * MathConstants<float>::pi);

    // A control with a lower limit source skips the dimming and the label artwork here;
    // paintControl still runs for it.
    const bool rangeHalf = definition.lowerLimitSource >= 0;
    bool layered = false;
    float g = 1.0f;
    if (! rangeHalf)
    {
        // Inactivity and the tap flash multiply: fully inactive gives 0.4, and 0.2 at the low
        // point of a flash. A layer is opened only when the factor differs from 1, as it makes
        // Skia draw offscreen first. Style 3 gets none.
        g = (1.0f - 0.6f * d.inactiveAlpha) * flash;
        layered = g != 1.0f && definition.controlStyle != 3;
    }

    const int saved = canvas->save();
    if (layered)
        canvas->saveLayerAlpha (nullptr, alphaByte (g));

    if (d.valueTextVisible && d.locked)
    {
        // The ticks depend on the definition and product alone, so the path is built at the first
        // locked paint and reused.
        if (! lockMarksBuilt)
        {
            lockMarksBuilt = true;
            buildMarkerTicks (lockMarks, definition, product);
        }
        SkPaint marks;
        marks.setAntiAlias (true);
        marks.setStyle (SkPaint::kStroke_Style);
        marks.setStrokeWidth (1.0f);
        const auto light = lightness (colour) >= 0.8f;
        marks.setColor (light ? Colours::white.withAlpha (0.45f).getARGB() : Colour::fromFloatRGBA (0.5f, 0.5f, 0.5f, 0.45f).getARGB());
        canvas->drawPath (lockMarks, marks);
    }

    if (! rangeHalf)
        drawText (canvas, d);

    paintControl (canvas, d);

    // Advancing after the drawing lets this frame show the levels the animations had on entry.
    for (auto& a : animations)
        a.advance();

    // Restoring to the saved count closes the layer, if one was opened, together with the plain
    // save.
    canvas->restoreToCount (saved);
}

//==============================================================================
// Value text (message thread)
XQVStyledText::Area XQVControl::updateTextData()
{
    // Each update fills a new object, since the render thread may still be drawing the one
    // published before.
    auto text = std::make_shared<Painter::TextData>();
    if (entryText.isNotEmpty())
    {
        buildTextRuns (text->lines[0], { 0, true, entryText, 0.0f });
    }
    else
    {
        const auto plain = product.fromNormalised (index, normalisedValue);
        if (isSketchControl)
        {
            // A sketch control splits its text over two lines: request kind 1 leaves out the unit
            // and kind 2 leaves out the value. Kind 0 puts both on one line.
            buildTextRuns (text->lines[0], { 1, false, {}, plain });
            buildTextRuns (text->lines[1], { 2, false, {}, plain });
        }
        else
        {
            buildTextRuns (text->lines[0], { 0, false, {}, plain });
        }
    }

    // The ends and the default stand for the range; other values seldom print wider.
    const int language = painter->data.staging.language;
    // Measuring the three samples is repeated only when the language changes, as that can alter
    // the printed words.
    if (widestTextLanguage != language)
    {
        widestTextLanguage = language;
        widestTextWidth = 0.0f;
        for (const float plain : { product.parameterMinimum (index), product.parameterMaximum (index), product.parameterDefault (index) })
        {
            XQVStyledText sample;
            buildTextRuns (sample, { isSketchControl ? 1 : 0, false, {}, plain });
            widestTextWidth = std::max (widestTextWidth, sample.bounds().width);
        }
    }
    // The current text takes part as well, so a value or typed entry wider than the samples still
    // fits.
    text->fitWidth = std::max (widestTextWidth, text->lines[0].bounds().width);
    text->extent = text->lines[0].extent();

    // Taken before the move below, which leaves text empty.
    const auto bounds = text->lines[0].bounds();
    painter->publishTextData (std::move (text));
    return bounds;
}

void XQVControl::buildTextRuns (XQVStyledText& line, const TextRequest& request)
{
    const auto& styles = definition.textStyles;
    if (styles.empty())
        throw std::out_of_range ("invalid vector<T> subscript");

    const auto* style = &styles.front();
    // Zero for all fonts but the narrowest, which has one variant for sliders and another for the
    // rest. It picks the unit's glyphs and, further down, its size and spacing.
    const int variant = style->font == XQVTextNarrowest ? (definition.controlKind == ParameterDefinition::controlSlider ? 2 : 1) : 0;
    const auto& d = painter->data.staging;

    String value, unit;
    bool allowed = true;
    if (request.typed)
    {
        auto t = request.text;
        // Only a sharp or flat sign in second place, as in a note name, becomes a glyph. In "bb3"
        // the first b stays a letter and the second is replaced. This has to come before the
        // upper-casing, which would turn the flat sign into a B.
        if (t.lastIndexOfChar ('#') == 1)
            t = t.substring (0, 1) + iconGlyphText ("#", 0) + t.substring (2);
        else if (t.lastIndexOfChar ('b') == 1)
            t = t.substring (0, 1) + iconGlyphText ("b", 0) + t.substring (2);
        value = t.toUpperCase();
    }
    else
    {
        // Negative zero reads as 0.
        const auto plain = request.plain == 0.0f ? 0.0f : request.plain;
        allowed = parameter->isValueAllowed (plain);
        const auto code = XQVLanguage::languageCode ((XQVLanguage::Language) d.language);
        // A slider's pill (style 10) has room for the figures alone: every value in the
        // one format and none with a unit, so "0" and "-12.0" never sit side by side
        // with and without "dB".
        const bool pill = definition.controlKind == 0 && definition.controlStyle == 10;
        if (request.kind != 2)
        {
            const auto [text, isLabel] = formatParameterValue (product, index, plain, true, code, pill ? 1 : 0);
            // Values that print as a label use the second text style where there is one; the
            // variant chosen from the first style stays.
            value = text;
            if (isLabel && styles.size() > 1)
                style = &styles[1];
        }
        if (request.kind != 1 && ! pill)
            unit = iconGlyphText (parameterUnitText (product, index, plain, false), variant);
    }

    const auto variations = variationsOf (*style);
    auto colour = Painter::textColour (definition, d.theme, d.covered);
    if (! allowed)
        colour = colour.withMultipliedAlpha (0.5f);

    line.clear();
    line.visible = false;
    line.placement = placementFor (definition.textLayout);

    const XQVTextStyle main (style->font, style->size, colour.getARGB(), 1, 0xff111111, 0, variations);
    line.append (value.toStdString(), main);

    if (unit.isNotEmpty())
    {
        // Multiplies with the halving above, so the unit of a disallowed value ends at 0.3 of the
        // full alpha.
        const auto unitColour = colour.withMultipliedAlpha (0.6f).getARGB();
        if (variant == 0)
        {
            // A space at a quarter of the size makes a narrow gap before the unit. The narrowest
            // font saves that room: no gap, and a unit one size smaller.
            line.append (" ", XQVTextStyle (style->font, style->size * 0.25f, colour.getARGB(), 1, 0xff111111, 0, variations));
            line.append (unit.toStdString(), XQVTextStyle (XQVNumbers, style->size, unitColour, 1, 0xff111111, 0, {}));
        }
        else
        {
            line.append (unit.toStdString(), XQVTextStyle (XQVNumbers, style->size - 1.0f, unitColour, 1, 0xff111111, 0, {}));
        }
    }

    if (request.typed)
    {
        // Each rebuild of the typed text moves the blink on by one step, so its speed depends on
        // how often this runs. The caret shows in the first half of the cycle. In the second it is
        // appended fully transparent, which keeps the line's width from jumping.
        auto phase = caretPhase.load() + caretStep;
        if (phase >= 1.0f)
            phase -= 1.0f;
        caretPhase = phase;
        const auto caretColour = phase >= 0.5f ? colour.withAlpha ((uint8_t) 0) : colour;
        line.append ("|", XQVTextStyle (style->font, style->size, caretColour.getARGB(), 1, 0xff111111, 0, variations));
    }

    line.visible = true;
}
}
