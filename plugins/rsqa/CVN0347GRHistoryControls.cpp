/*
 * Draws the column of dB labels at the right edge of the history and makes the strip there
 * hoverable and clickable. Mouse enter and leave set a hover flag and start the fade timer,
 * animate asks for redraws while the fade is unfinished, and the draw callback moves the fade one
 * step and blends the label colour by it. The numbers come from the value given to setDivisions,
 * and no label is drawn before its first call. A press is passed on to the first kept control as a
 * step.
 */
#include "plugins/rsqa/CVN0347GRHistoryControls.h"

#include "framework/controls/XQVSketchControl.h"
#include "framework/core/XQVCheckedLookup.h"
#include "framework/drawing/CVNSketchHelpers.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkFontMetrics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
    constexpr int historyDefinition = 0, controlsDefinition = 1;
    /** The strip's width at the right edge; the labels' right edge inside the layer. */
    constexpr float stripWidth = 25.0f, labelRightInset = 8.5f;
    constexpr float labelSize = 10.0f, labelWeight = 100.0f, textAlpha = 0.5f;
    /** Rows 0, 2 … 14 at H / 16 each; the topmost centre line is at least this low. */
    constexpr float rowFraction = 0.0625f, topCentre = 12.0f;
    /** Labels of rows up to this one lie in the strip and take the highlight. */
    constexpr int lastHighlightedRow = 4;

    // Throws when the product has no definitions at all, so the constructor fails early instead of
    // dereferencing null.
    const SketchDefinition& definitionOf (const juce::XQVProduct& product, int id)
    {
        if (product.sketchDefinitions == nullptr)
            throw std::out_of_range ("invalid map<K, T> key");
        return checkedLookup (*product.sketchDefinitions, (int32_t) id);
    }

    CVNSketchColour lightTextColour (const SketchDefinition& d)
    {
        const auto& rgb = checkedLookup (d.namedColours, std::string ("text"));
        // Three components are read by index below, so a shorter list has to be refused first.
        if (rgb.size() < 3)
            throw std::runtime_error ("CVNChecked: value not valid");
        return { rgb[0], rgb[1], rgb[2], textAlpha };
    }
}

// The layer takes its bounds and colours from definition 0, but the strip's height from definition
// 1. The id argument is ignored.
CVN0347GRHistoryControls::CVN0347GRHistoryControls (const juce::XQVProduct& productIn, int)
    : CVNSketch (productIn, historyDefinition, {}),
      stripHeight (definitionOf (productIn, controlsDefinition).bounds.getHeight()),
      style (juce::XQVCustomEmbed, labelSize, 0xff000000u, 2, 0xff111111, 0,
             { { SkSetFourByteTag ('w', 'g', 'h', 't'), labelWeight }, { SkSetFourByteTag ('w', 'g', 'h', 't'), labelWeight } }),
      textColour (lightTextColour (*definition))
{
    zOrder = 1000;
    const auto& c = definition->colour;
    highlightColour = { c.red, c.green, c.blue, 1.0f };
    style.colour = colourToARGB (highlightColour);
    fadeTimer.setDecayTime (500.0f);
    defineSkiaDrawLayer ([this] (SkCanvas* canvas) { drawLabels (canvas); });
}

CVN0347GRHistoryControls::~CVN0347GRHistoryControls() = default;

void CVN0347GRHistoryControls::setDivisions (float d)
{
    // The flag lets the first call through even if its value equals the one already stored.
    if (divisionsSet && d == divisions)
        return;
    divisions = d;
    divisionsSet = true;
    // The max keeps a stronger redraw request that is already pending.
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVN0347GRHistoryControls::animate (float)
{
    // Also the frame after the timer ends, which lands the fade on its target.
    if (fadeTimer.active.load() || fade != (hovered.load() ? 1.0f : 0.0f))
        drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVN0347GRHistoryControls::setHovered (bool shouldBeHovered)
{
    // The exchange swaps and tests in one step, so a repeated enter or leave does not restart a
    // running fade.
    if (hovered.exchange (shouldBeHovered) == shouldBeHovered)
        return;
    fadeTimer.active = true;
    fadeTimer.pending = true;
    // A level of 1 makes drawLabels jump straight to the target; 0 starts the glide.
    fadeTimer.level = fadeTimer.jumpNext || ! fadeTimer.glideEnabled ? 1.0f : 0.0f;
}

bool CVN0347GRHistoryControls::mouseEvent (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>&)
{
    switch (kind)
    {
        case 0: setHovered (true); return true;
        case 1: setHovered (false); return true;
        case 2:
        {
            const auto m = e.mods;
            // Only a plain right press is declined; with a modifier held it steps the control like
            // a left press.
            if (m.isRightButtonDown() && ! m.isShiftDown() && ! m.isCtrlDown() && ! m.isAltDown())
                return false;
            if (controls.empty())
                return false;
            // The request of a click: Shift 1, Ctrl 2, Alt 4, as the controls read their keys.
            const int request = (m.isShiftDown() ? 1 : 0) | (m.isCtrlDown() ? 2 : 0) | (m.isAltDown() ? 4 : 0);
            // Modifiers add up: Shift with Alt gives 1 | 4 = 5, and a press without any gives 0.
            controls.front()->stepUp (request);
            return true;
        }
        default: return false;
    }
}

bool CVN0347GRHistoryControls::hitTest (SkPoint p)
{
    const auto w = definition->bounds.getWidth();
    // Both edges count: at width 400, x from 375 to 400 hits. Without the height check, a strip of
    // zero height would still be hit at y = 0.
    return stripHeight > 0.0f && p.fX >= w - stripWidth && p.fX <= w && p.fY >= 0.0f && p.fY <= stripHeight;
}

void CVN0347GRHistoryControls::addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components)
{
    // Goes first, because the loop below works on the kept controls and the argument is moved from
    // here.
    CVNSketch::addSketchComponents (std::move (components));
    const auto w = definition->bounds.getWidth();
    for (auto& control : controls)
    {
        // The layer labels the strip; the control's own value text would cover the labels.
        control->setValueTextShown (false);
        control->setSketchShape ({ w - stripWidth, 0.0f, stripWidth, stripHeight }, 0.0f);
    }
}

juce::String CVN0347GRHistoryControls::labelText (int i) const
{
    // Row 0 carries the unit in place of a zero. With divisions of 1.5, row 2 reads 3 and row 14
    // reads 21.
    return i == 0 ? juce::String ("dB") : juce::String ((int) std::round ((float) i * divisions));
}

float CVN0347GRHistoryControls::labelCentre (int i) const noexcept
{
    // At height 160, row 2 gives 20 - 0.5 = 19.5, while row 0 is held at 12 - 0.5 = 11.5 so that
    // its text is not centred on the top edge.
    return std::max (definition->bounds.getHeight() * rowFraction * (float) i, topCentre) - 0.5f;
}

void CVN0347GRHistoryControls::drawLabels (SkCanvas* canvas)
{
    acknowledgeAnimatedValue (fadeTimer);
    const float target = hovered.load() ? 1.0f : 0.0f;
    // Each frame keeps frameFactor of the remaining distance: at 0.9, a fade from 0 towards 1 goes
    // to 0.1, then 0.19.
    if (fadeTimer.active.load() && fadeTimer.level.load() != 1.0f)
        fade = (fade - target) * fadeTimer.frameFactor.load() + target;
    else
        fade = target;

    // The fade above and the timer's advance below run even when nothing can be drawn, so the
    // hover state does not stall.
    if (canvas != nullptr && divisionsSet)
    {
        const auto labelColour = colourToARGB (lerpColourHsl (textColour, highlightColour, fade));
        const auto plainColour = colourToARGB (textColour);
        const auto& font = style.skFont;
        SkFontMetrics metrics;
        font.getMetrics (&metrics);
        const auto w = definition->bounds.getWidth();
        auto paint = style.makePaint();
        for (int i = 0; i <= 14; i += 2)
        {
            const auto text = labelText (i);
            const auto* utf8 = text.toRawUTF8();
            const auto bytes = std::strlen (utf8);
            const auto advance = font.measureText (utf8, bytes, SkTextEncoding::kUTF8);
            paint.setColor (i <= lastHighlightedRow ? labelColour : plainColour);
            // Subtracting the advance right-aligns the text. The y given is the baseline, so half
            // the cap height below the centre line centres the capitals on it.
            canvas->drawSimpleText (utf8, bytes, SkTextEncoding::kUTF8, w - labelRightInset - advance,
                                    labelCentre (i) + metrics.fCapHeight / 2.0f, font, paint);
        }
    }
    fadeTimer.advance();
}
