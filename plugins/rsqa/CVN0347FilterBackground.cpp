/*
 * Draws a logarithmic frequency grid and a symmetric dB scale into one sketch layer. Span and
 * hover changes only mark that layer for a redraw; drawGrid then computes positions, labels and
 * colours afresh from the current state. The fade advances inside drawGrid, one step per draw, and
 * animate keeps asking for frames until it has reached its target. Until a positive span has been
 * set, only the frequency part is drawn.
 */
#include "plugins/rsqa/CVN0347FilterBackground.h"

#include "plugins/rsqa/CVNFilterHandleTable.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkDashPathEffect.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The first three fields are opacities of white over black, turned into opaque greys by
    // greyOf. baseAlpha instead sets how far the highlight colour is darkened.
    struct Greys
    {
        float line, tick, label, baseAlpha;
    };

    constexpr Greys lightGreys { 0.9f, 0.78f, 0.75f, 0.75f };
    constexpr Greys darkGreys { 0.2f, 0.22f, 0.4f, 0.4f };

    /** White at alpha over opaque black. */
    CVNSketchColour greyOf (float alpha) noexcept
    {
        // Rounding to 8-bit steps gives the grey a blended pixel would have: 0.78 becomes 199 /
        // 255.
        const auto v = std::round (alpha * 255.0f) / 255.0f;
        return { v, v, v, 1.0f };
    }

    CVNSketchColour lerp (const CVNSketchColour& a, const CVNSketchColour& b, float t) noexcept
    {
        CVNSketchColour c;
        for (size_t k = 0; k < 4; ++k)
            c[k] = a[k] + (b[k] - a[k]) * t;
        return c;
    }

    SkPaint strokePaint (const CVNSketchColour& c, float width)
    {
        SkPaint paint;
        paint.setAntiAlias (true);
        paint.setStyle (SkPaint::kStroke_Style);
        paint.setStrokeWidth (width);
        paint.setColor (SkColor4f { c[0], c[1], c[2], c[3] });
        return paint;
    }

    struct Frequency
    {
        float hertz;
        const char* text;
    };

    constexpr Frequency frequencies[] = { { 20, "20" },    { 50, "50" },    { 100, "100" },  { 250, "250" },   { 500, "500" },
                                          { 1000, "1K" }, { 2000, "2K" }, { 4000, "4K" }, { 10000, "10K" }, { 20000, "20K" } };

    // The tolerance absorbs rounding in log10. In the table 100, 1000 and 10000 pass, while 20
    // (1.301) and 500 (2.699) do not.
    bool isDecade (float hertz) noexcept
    {
        const auto l = std::log10 (hertz);
        return std::abs (l - std::round (l)) <= 0.01f;
    }
}

CVN0347FilterBackground::CVN0347FilterBackground (const juce::XQVProduct& p, CVNRange<float> frequencyRange)
    : CVNSketch (p, filterDisplayDefinitionId (p), {}), range (frequencyRange)
{
    fadeTimer.setDecayTime (500.0f);
    defineSkiaDrawLayer (0, [this] (SkCanvas* c) { drawGrid (c); });
    drawLayers[0].meterLayer = false;
}

CVN0347FilterBackground::~CVN0347FilterBackground() = default;

bool CVN0347FilterBackground::setSpan (float s)
{
    if (s == span)
        return false;
    span = s;
    // std::max raises the request to at least 1 without lowering a higher one already pending.
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    return true;
}

void CVN0347FilterBackground::setHovered (bool hovered)
{
    if (hovered == hover)
        return;
    hover = hovered;
    fadeTimer.active = true;
    fadeTimer.pending = true;
    // A level of 1 makes drawGrid take the target at once, for a jump or with gliding disabled; 0
    // lets it fade from the present value, so a reversal midway does not jump.
    fadeTimer.level = (fadeTimer.jumpNext || ! fadeTimer.glideEnabled) ? 1.0f : 0.0f;
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVN0347FilterBackground::animate (float)
{
    // Also the frame after the timer ends, which lands the fade on its target.
    if (fadeTimer.active.load() || fade != (hover ? 1.0f : 0.0f))
        drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

float CVN0347FilterBackground::xOf (float hertz) const noexcept
{
    // Equal ratios take equal widths: on a range of 20 to 20000 Hz, 200 Hz lies at one third of
    // the width. The frequency must be positive.
    const auto w = getDefinition().bounds.getWidth();
    return (std::log (hertz) - std::log (range.start)) / (std::log (range.end) - std::log (range.start)) * w;
}

float CVN0347FilterBackground::yOf (float v) const noexcept
{
    // Level +span maps to 0, 0 dB to h / 2 and -span to h. A span of 0 would divide by zero, so
    // scaleLabels and drawGrid test it before calling.
    const auto h = getDefinition().bounds.getHeight();
    return (v + span) * -h / (2.0f * span) + h;
}

float CVN0347FilterBackground::stepFor() const noexcept
{
    // Keeps the number of marks moderate: a span of 24 gives steps of 6 dB, 18 gives 3 and 12
    // gives 1.5.
    return span >= 20.0f ? 6.0f : span >= 15.0f ? 3.0f : 1.5f;
}

std::vector<CVN0347FilterBackground::Label> CVN0347FilterBackground::frequencyLabels (std::vector<float>* decadeXs) const
{
    const auto w = getDefinition().bounds.getWidth();
    std::vector<Label> labels;
    for (const auto& f : frequencies)
    {
        // Rounded before the range test, so a frequency a fraction outside the edge still counts
        // as on it. The decade lines reuse this x and stay centred under their labels.
        const auto x = std::round (xOf (f.hertz));
        if (x < 0.0f || x > w)
            continue;
        if (isDecade (f.hertz))
        {
            labels.push_back ({ f.text, SkRect::MakeXYWH (x - 20.0f, 1.0f, 40.0f, 13.0f), 12.0f, 1, frequencyLabelScale });
            // Positions are appended, so a caller that wants only these must pass an empty vector.
            if (decadeXs != nullptr)
                decadeXs->push_back (x);
        }
        else
        {
            labels.push_back ({ f.text, SkRect::MakeXYWH (x - 20.0f, 0.5f, 40.0f, 12.5f), 10.0f, 1, frequencyLabelScale });
        }
    }
    return labels;
}

std::vector<CVN0347FilterBackground::Label> CVN0347FilterBackground::scaleLabels() const
{
    std::vector<Label> labels;
    // Written as a negation so that a NaN span also yields no labels.
    if (! (span > 0.0f))
        return labels;
    const auto w = getDefinition().bounds.getWidth();
    const auto g = stepFor();
    for (int i = 1; i <= (int) std::floor (span / g); ++i)
    {
        const auto v = (float) i * g;
        // Every second step is labelled. For a span of 24, v runs 6, 12, 18, 24 and turns 0.5, 1,
        // 1.5, 2; 24 is the edge and is skipped, which leaves +12 and -12.
        const auto turns = v / (2.0f * g);
        if (v == span || turns - std::floor (turns) >= 0.1f)
            continue;
        for (const auto value : { v, -v })
        {
            const auto y = std::round (yOf (value)) - 0.5f;
            // Labelled levels are multiples of 3, 6 or 12 dB, so rounding to an integer loses
            // nothing. Negative numbers bring their own sign.
            const auto text = (value > 0.0f ? "+" : "") + std::to_string ((int) std::lround (value));
            // Ending at the area's right edge: centred there, "+24" would run past the display.
            labels.push_back ({ text, SkRect::MakeLTRB (w - 15.0f, y - 6.0f, w - 3.0f, y + 6.0f), 12.0f, 2 });
        }
    }
    return labels;
}

void CVN0347FilterBackground::drawGrid (SkCanvas* canvas)
{
    const auto& greys = dark ? darkGreys : lightGreys;
    const auto line = greyOf (greys.line), tick = greyOf (greys.tick), label = greyOf (greys.label);
    const auto w = getDefinition().bounds.getWidth(), h = getDefinition().bounds.getHeight();

    // The fade's first draw takes the timer's first run as seen: later hovers fade from 0.
    acknowledgeAnimatedValue (fadeTimer);
    const auto target = hover ? 1.0f : 0.0f;
    // Each draw keeps frameFactor of the remaining distance: at 0.8, a fade from 0 to 1 goes 0.2,
    // 0.36 and so on. It would never arrive by itself, so the other branch sets the target
    // exactly, which animate's comparison relies on.
    if (fadeTimer.active.load() && fadeTimer.level.load() != 1.0f)
        fade = (fade - target) * fadeTimer.frameFactor.load() + target;
    else
        fade = target;

    const auto& d = getDefinition();
    // The highlight is the display's colour darkened by 22.5 % in the light scheme and 12 % in the
    // dark one.
    const auto shade = 0.3f * greys.baseAlpha;
    const CVNSketchColour highlight { d.colour.red * (1.0f - shade), d.colour.green * (1.0f - shade), d.colour.blue * (1.0f - shade), 1.0f };
    const auto labelColour = lerp (label, highlight, fade), rightTick = lerp (tick, highlight, fade);

    if (canvas != nullptr)
    {
        std::vector<float> decades;
        const auto labels = frequencyLabels (&decades);
        const auto linePaint = strokePaint (line, 1.0f);
        for (const auto x : decades)
        {
            // The line starts below the label row and leaves a gap of 4 units around the middle,
            // where the dashed 0 dB line runs.
            canvas->drawLine (x, 14.0f, x, h * 0.5f - 2.0f, linePaint);
            canvas->drawLine (x, h * 0.5f + 2.0f, x, h, linePaint);
        }
        for (const auto& l : labels)
            drawSketchLabel (canvas, l.area, l.text.c_str(), l.size, colourToARGB (label), l.justification, l.widthScale);

        if (span > 0.0f)
        {
            const auto g = stepFor();
            const auto left = strokePaint (tick, 1.0f), right = strokePaint (rightTick, 1.0f);
            auto dashed = strokePaint (tick, 1.0f);
            const SkScalar intervals[] = { 3.0f, 3.0f };
            dashed.setPathEffect (SkDashPathEffect::Make (intervals, 2, 0.0f));
            for (int i = 0; i <= (int) std::floor (span / g); ++i)
            {
                const auto v = (float) i * g;
                // Zero and the upper edge get a dashed line over the full width. They also skip
                // the loop over both signs, which would draw zero twice.
                if (v == 0.0f || v == span)
                {
                    const auto y = std::round (yOf (v));
                    canvas->drawLine (0.0f, y, w, y, dashed);
                    continue;
                }
                const auto turns = v / (2.0f * g);
                const bool major = turns - std::floor (turns) < 0.1f;
                for (const auto value : { v, -v })
                {
                    const auto y = std::round (yOf (value)) - 0.5f;
                    // Labelled levels get a long tick on the left only, because their text
                    // occupies the right edge. The others get short ticks on both sides, and the
                    // right one fades with the hover.
                    if (major)
                    {
                        canvas->drawLine (0.0f, y, 12.0f, y, left);
                    }
                    else
                    {
                        canvas->drawLine (0.0f, y, 5.0f, y, left);
                        canvas->drawLine (w - 5.0f, y, w, y, right);
                    }
                }
            }
            for (const auto& l : scaleLabels())
                drawSketchLabel (canvas, l.area, l.text.c_str(), l.size, colourToARGB (labelColour), l.justification, l.widthScale);
        }
    }
    // Advances last, after this draw has used the timer's level and factor, and also without a
    // canvas, so the fade's timing does not depend on drawing.
    fadeTimer.advance();
}
