/*
 * Scrolls a metered value across a sketch as a trace, with optional fill, dB scale and time axis.
 * onMeterData gives the glide a new goal. animate, once a frame, steps the glide, shifts the
 * stored points, appends the new value and maps the points to screen coordinates. drawTrace (layer
 * 1) and drawScale (layer 0) paint from what animate left behind. setOptions stores the settings
 * and refreshes the cached ranges, tick paths and shader flag that depend on them.
 */
#include "plugins/rsqa/CVNGRHistory.h"

#include "framework/core/XQVHelpers.h"
#include "framework/drawing/CVNSketchHelpers.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "framework/drawing/XQVTextStyle.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkRRect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace
{
    constexpr int historyDefinition = 0;
    /** A value below the current one (with falling-is-attack) glides in 1/12 s. */
    constexpr float attackGlideSeconds = 0.083333336f;
    /** Without data for longer than this the trace glides back to the rest value, in as long. */
    constexpr double restAfterSeconds = 0.25;
    constexpr float restGlideSeconds = 0.25f;
    /** A move of the trace smaller than this (pixels) is not drawn. */
    constexpr float visibleStep = 1.0f / 64.0f;

    // A steady clock does not jump when the system time is set, so differences between two
    // readings are usable as frame times.
    double steadySeconds()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /** channel × (255 − a) >> 8 for each channel: c laid under black at alpha a. */
    SkColor darkenedBy (SkColor c, float alpha)
    {
        const auto a = (unsigned) std::lround (alpha * 255.0f);
        // The shift divides by 256, not 255: at alpha 0.5 a is 128 and 200 becomes 200 * 127 >> 8
        // = 99, while at alpha 0 a 200 still drops to 199.
        const auto ch = [a] (unsigned v) { return (v * (255u - a)) >> 8; };
        return SkColorSetARGB (SkColorGetA (c), ch (SkColorGetR (c)), ch (SkColorGetG (c)), ch (SkColorGetB (c)));
    }

    SkColor greyLevel (float whiteAlpha)
    {
        // White at that alpha over opaque black.
        const auto v = (unsigned) std::lround (whiteAlpha * 255.0f);
        return SkColorSetARGB (255, v, v, v);
    }

    CVNSketchColour toColour (SkColor c)
    {
        return { (float) SkColorGetR (c) / 255.0f, (float) SkColorGetG (c) / 255.0f, (float) SkColorGetB (c) / 255.0f,
                 (float) SkColorGetA (c) / 255.0f };
    }

    SkColor lerpColour (SkColor a, SkColor b, float t)
    {
        return colourToARGB (lerpColourHsl (toColour (a), toColour (b), t));
    }

    // One frame of an exponential fade. frameFactor is the share of the distance that remains:
    // from 0 towards 1 with a factor of 0.9 the result is 0.1, then 0.19. Once the timer has
    // stopped or its level has reached 1, the goal is returned exactly.
    float fadeTowards (XQVAnimatedValue& timer, float level, float goal)
    {
        if (timer.active.load() && timer.level.load() < 1.0f)
            return goal + (level - goal) * timer.frameFactor.load();
        return goal;
    }

    void restart (XQVAnimatedValue& timer)
    {
        timer.active = true;
        timer.pending = true;
        // Level 1 makes fadeTowards return the goal at once, so a timer that must jump or has
        // gliding switched off shows the new state without a fade.
        timer.level = timer.jumpNext || ! timer.glideEnabled ? 1.0f : 0.0f;
    }

    void emitFinished (XQVAnimatedValue& timer)
    {
        // The exchange reads and clears the flag in one step, so one finish is announced once even
        // if the flag is set again meanwhile.
        if (timer.finished.exchange (false))
            timer.changed.emit();
    }

    /** A label value as text: whole numbers without decimals, halves with one. */
    juce::String halves (float v)
    {
        const auto r = std::round (v * 2.0f) * 0.5f;
        if (r == std::floor (r))
            return juce::String ((int) r);
        return juce::String (r, 1);
    }
}

//==============================================================================
void CVNGRHistory::CubicGlide::glideTo (float newTarget, float newDuration) noexcept
{
    // animate asks for the rest value on each frame while data is missing; a repeated goal must
    // leave the running curve alone, or its time would start again from 0 every frame.
    if (newTarget == target || newTarget == value)
        return;

    float slope = 0.0f;
    // The derivative of the cubic by t, divided by the duration, is the present speed per second.
    // The new glide starts with it, so a change of goal leaves no kink in the trace. A finished
    // glide has no speed, and its bounds no longer count.
    if (t < 1.0f && duration > 0.0f)
        slope = ((3.0f * c3 * t + 2.0f * c2) * t + c1) / duration;
    else
        clampValid = false;

    previousDuration = duration;
    previousTarget = target;
    hasPrevious = true;

    const auto cur = value;
    const auto b = newTarget - 2.0f * slope * newDuration;
    // The cubic starts at cur with the carried speed (c1 = slope * newDuration) and reaches
    // newTarget with speed 0. From rest at 0 to -12, b is -12, c3 = 24, c2 = -36 and c1 = 0;
    // halfway that gives 3 - 9 = -6.
    c3 = (3.0f * (cur - newTarget) - b + cur) * 0.5f;
    c2 = 2.0f * newTarget + b - 3.0f * cur;
    c1 = (newTarget - b) * 0.5f;
    start = cur;

    // The carried speed can push the curve past its new goal, so it is held within the values
    // already in play. Turning at -6 on the way from 0 to -12 towards -3 gives -12 .. -3, which
    // the bounds of the interrupted glide widen to -12 .. 0.
    auto lo = std::min ({ cur, newTarget, previousTarget });
    auto hi = std::max ({ cur, newTarget, previousTarget });
    if (clampValid)
    {
        lo = std::min (lo, minimum);
        hi = std::max (hi, maximum);
    }
    minimum = lo;
    maximum = hi;
    clampValid = true;
    t = 0.0f;
    target = newTarget;
    duration = newDuration;
}

void CVNGRHistory::CubicGlide::step() noexcept
{
    if (t >= 1.0f)
        return;
    // One call is one frame at frameRate: a glide of 1/12 s at 60 frames a second advances t by
    // about 0.2. A duration of 0 or less finishes in a single step.
    t += duration > 0.0f ? (float) (1.0 / ((double) duration * frameRate)) : 1.0f;
    // Written as a negation so that a t that is not a number also ends the glide, exactly on its
    // target.
    if (! (t < 1.0f))
    {
        t = 1.0f;
        value = target;
        clampValid = false;
        return;
    }
    value = ((c3 * t + c2) * t + c1) * t + start;
    // The clamp is set whenever a glide runs; without one the value goes unclamped.
    if (clampValid)
        value = std::clamp (value, minimum, maximum);
}

void CVNGRHistory::CubicGlide::settle (float v) noexcept
{
    // Value and target move together and t = 1 marks the glide as finished, so step does nothing
    // until the next glideTo.
    value = target = v;
    t = 1.0f;
    duration = 0.0f;
    clampValid = false;
    hasPrevious = false;
}

//==============================================================================
CVNGRHistory::OptionMap CVNGRHistory::defaultOptions()
{
    // The type given here is fixed for the object's life: setOptions skips a later value of
    // another type. The numbers must therefore stay float literals, since get<float> finds nothing
    // in an entry of another type.
    return {
        { autoRange, false },
        { softFrame, false },
        { edgeLines, false },
        { timeAxis, false },
        { dbScale, false },
        { labelAlternateTicks, true },
        { highlightDbScale, false },
        { highlightTimeAxis, false },
        { polarity, Polarity::fallingIsAttack },
        { fillBaseline, FillBaseline::none },
        { scrollDirection, ScrollDirection::newestLeft },
        { insetTopByHalfLine, TopInsetMode::halfLine },
        { restValue, 0.0f },
        { fillValue, 0.0f },
        { lineWidth, 2.0f },
        { historySeconds, 1.5f },
        { autoRangeLimits, CVNRange<float> { -48.0f, -24.0f } },
        { displayRange, CVNRange<float> { -36.0f, 0.0f } },
        { insets, CVNRange<float> { 0.0f, 0.0f } },
        { overZeroColour, Colour {} },
    };
}

CVNGRHistory::CVNGRHistory (const juce::XQVProduct& productIn, int, bool, CVNRange<float> initialRange)
    : CVNSketch (productIn, historyDefinition, {}), clock (&steadySeconds), shownRange (initialRange)
{
    width = std::round (definition->bounds.getWidth());
    height = definition->bounds.getHeight();
    // One point a frame over one history length; room for frame rates up to four times 60.
    const auto points = (size_t) std::max (1.0f, width) * 4;
    // animate drops the oldest point when the capacity is reached, so appending does not
    // reallocate. A width of 300 makes room for at least 1202 points.
    history.reserve (points + 2);
    screen.reserve (points + 2);
    timerA.setDecayTime (500.0f);
    timerB.setDecayTime (500.0f);

    defineSkiaDrawLayer (1, [this] (SkCanvas* c) { drawTrace (c); });
    defineSkiaDrawLayer (0, [this] (SkCanvas* c) { drawScale (c); });
    defineSkiaDrawLayerAnimatesContinuously (0, [this] { return timerA.active.load() || timerB.active.load(); });

    // initialised is still false here, so the map is taken over whole, without the key and type
    // checks. As it holds each key, the has tests inside also set up the mapping, the limits and
    // the resting trace.
    setOptions (defaultOptions());
    initialised = true;
}

CVNGRHistory::~CVNGRHistory() = default;

template <typename T>
T CVNGRHistory::get (int key) const noexcept
{
    // Every key exists with its own type from construction on (setOptions keeps them).
    const auto found = optionValues.find (key);
    if (found == optionValues.end())
        return T {};
    const auto* v = std::get_if<T> (&found->second);
    return v != nullptr ? *v : T {};
}

void CVNGRHistory::setOptions (const OptionMap& incoming)
{
    if (initialised)
    {
        // All keys are checked before the first value is stored, so an unknown key throws with the
        // options untouched.
        for (const auto& entry : incoming)
            if (optionValues.find (entry.first) == optionValues.end())
                throw std::out_of_range ("invalid map<K, T> key");

        bool changed = false;
        for (const auto& [key, value] : incoming)
        {
            auto& stored = optionValues[key];
            // A value of another type than the stored one is skipped without an error. An equal
            // value does not count as a change, so sending the same options again neither redraws
            // nor clears the trace.
            if (stored.index() != value.index() || stored == value)
                continue;
            stored = value;
            changed = true;
        }
        if (! changed)
            return;
    }
    else
    {
        optionValues = incoming;
    }

    if (drawLayers.size() > 1)
        drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
    // Without edge lines, time axis or dB scale the scale layer is empty: not composited.
    drawLayers[0].hidden = ! get<bool> (edgeLines) && ! get<bool> (timeAxis) && ! get<bool> (dbScale);

    // Tests which keys were sent, not which changed: once any option has changed, a restValue sent
    // along with its old value still clears the history. Send only the options that are meant to
    // change.
    const auto has = [&incoming] (int key) { return incoming.find (key) != incoming.end(); };
    if (has (highlightDbScale) && get<bool> (highlightDbScale) != highlightA)
    {
        highlightA = get<bool> (highlightDbScale);
        restart (timerA);
        drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    }
    if (has (highlightTimeAxis) && get<bool> (highlightTimeAxis) != highlightB)
    {
        highlightB = get<bool> (highlightTimeAxis);
        restart (timerB);
        drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    }
    if (has (displayRange) || has (insetTopByHalfLine) || has (lineWidth))
    {
        // Starts again from the display range as set, dropping whatever start the auto range had
        // reached.
        shownRange = get<CVNRange<float>> (displayRange);
        updateMapping();
    }
    if (has (autoRangeLimits))
        autoLimits = get<CVNRange<float>> (autoRangeLimits);
    if (has (historySeconds) && get<float> (historySeconds) != cachedSeconds)
    {
        cachedSeconds = get<float> (historySeconds);
        // Tick positions depend on the history length; drawTimeAxis builds them anew when it finds
        // the path empty.
        timeTicks.reset();
        drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    }
    if (has (fillBaseline) || has (scrollDirection))
        updateFillBaseline();
    if (has (overZeroColour))
        rebuildShaders = true;
    // Stored points hold x positions that run in one direction, so they cannot be kept when the
    // direction turns.
    if (has (restValue) || has (scrollDirection))
        resetMeters();
}

void CVNGRHistory::updateMapping() noexcept
{
    const auto inset = get<CVNRange<float>> (insets);
    auto top = inset.start;
    const auto bottom = inset.end;
    float d = 0.0f;
    if (get<TopInsetMode> (insetTopByHalfLine) != TopInsetMode::none)
    {
        d = get<float> (lineWidth) * 0.5f;
        top += d;
    }
    topClamp = d;

    auto mapped = shownRange;
    const auto s = top / height, u = (height - bottom) / height;
    // Widens the range so that the shown end lands on y = top and the shown start on height -
    // bottom. With height 100, top 1 and -36 .. 0, s is 0.01 and the mapped end 0.36 / 0.99 =
    // 0.364, which puts 0 at y = 1. Insets that leave no height between them would divide by zero
    // or turn the scale over, so the range then stays as it is.
    if ((top != 0.0f || bottom != 0.0f) && u > s)
    {
        const auto lo = shownRange.start, hi = shownRange.end;
        mapped.end = (hi * u - lo * s) / (u - s);
        mapped.start = (lo - hi - lo * s + hi * u) / (u - s);
    }
    mappedRange = mapped;
    updateFillBaseline();
}

// Linear, with the range's start at the bottom and its end at 0: for -36 .. 0 and a height of 100,
// -9 gives 100 - 27 * 100 / 36 = 25. A range without extent puts everything at the bottom instead
// of dividing by zero.
float CVNGRHistory::valueToY (float v) const noexcept
{
    const auto r = mappedRange.value_or (shownRange);
    const auto span = r.end - r.start;
    if (! (span != 0.0f))
        return height;
    return height + (v - r.start) * (0.0f - height) / span;
}

void CVNGRHistory::updateFillBaseline() noexcept
{
    switch (get<FillBaseline> (fillBaseline))
    {
        case FillBaseline::none: break;
        // The baseline runs from right to left, so that its end meets the newest point at x = 0
        // when drawTrace joins the trace to it. animate adjusts the x values to the points
        // present.
        case FillBaseline::top: baselineStart = { width, 0.0f }; baselineEnd = { 0.0f, 0.0f }; break;
        case FillBaseline::bottom: baselineStart = { width, height }; baselineEnd = { 0.0f, height }; break;
        case FillBaseline::value:
        {
            const auto y = valueToY (get<float> (fillValue));
            baselineStart = { width, y };
            baselineEnd = { 0.0f, y };
            break;
        }
    }
}

//==============================================================================
void CVNGRHistory::onMeterData (const MeterData& data)
{
    const auto* point = dynamic_cast<const SharedMeterTypes::DataPoint<float>*> (&data);
    // Other kinds of meter data are ignored, and so are infinities and NaN, which would otherwise
    // enter the glide and stay in the history.
    if (point == nullptr || ! std::isfinite (point->value))
        return;
    const auto v = point->value;
    latestValue = v;
    latestTime = now();

    // The time in which the trace scrolls 12 units: 1.5 s over a width of 300 gives 0.06 s. Moves
    // in the attack direction take the fixed attack time instead.
    auto duration = get<float> (historySeconds) * 12.0f / width;
    const bool fallingAttack = get<Polarity> (polarity) != Polarity::risingIsAttack;
    if ((fallingAttack && v < currentValue) || (! fallingAttack && v > currentValue))
        duration = attackGlideSeconds;
    glide.glideTo (v, duration);
}

void CVNGRHistory::animate (float step)
{
    const auto t = now();
    const auto rest = get<float> (restValue);
    if (t - latestTime > restAfterSeconds)
        glide.glideTo (rest, restGlideSeconds);

    // previousAnimation is 0 on the first frame after a reset; then, and when the clock gives an
    // unusable difference, the caller's step stands in. The glide itself advances by frames, only
    // the scrolling and the auto range by dt.
    auto dt = previousAnimation != 0.0 ? t - previousAnimation : (double) step;
    if (! std::isfinite (dt) || dt < 0.0)
        dt = step;
    previousAnimation = t;

    glide.step();
    currentValue = glide.value;

    const auto seconds = get<float> (historySeconds);
    const bool newestRight = get<ScrollDirection> (scrollDirection) == ScrollDirection::newestRight;
    // At 1/60 s a frame, 1.5 s of history and a width of 300, the points move 3.33 units. A
    // history length of 0 pushes them a full width at once.
    auto delta = seconds > 0.0f ? (float) (dt / seconds) * width : width;
    if (newestRight)
        delta = -delta;
    for (auto& p : history)
        p.first += delta;

    // Oldest first: past the far edge only the newest of the points beyond stays.
    const auto beyond = [&] (float x) { return newestRight ? x < 0.0f : x > width; };
    size_t firstKept = 0;
    // Looks one point ahead, so that the line still reaches the edge: with a width of 300 and
    // points at 310, 305 and 299, just the 310 goes.
    while (firstKept + 1 < history.size() && beyond (history[firstKept + 1].first))
        ++firstKept;
    if (firstKept > 0)
        history.erase (history.begin(), history.begin() + (std::ptrdiff_t) firstKept);
    if (history.size() == history.capacity())
        history.erase (history.begin());
    history.emplace_back (newestRight ? width : 0.0f, currentValue);

    if (get<bool> (autoRange))
    {
        auto m = history.front().second;
        for (const auto& p : history)
            m = std::min (m, p.second);
        // The range's start nears one unit below the lowest stored value with a time constant of 2
        // s, whatever the frame rate. At 1/60 s k is 0.9917, so with a minimum of -30 a start of
        // -36 moves to -31 - 5 * 0.9917 = -35.96. The limits must be in ascending order for the
        // clamp.
        const auto k = std::exp (-0.5 * dt);
        const auto lo = (m - 1.0f) + (float) k * (shownRange.start - (m - 1.0f));
        shownRange.start = std::clamp (lo, autoLimits.start, autoLimits.end);
    }

    // Must come before the points are mapped and before the baseline's x values are set below,
    // because updateMapping lays the baseline across the full width again.
    if (! mappedRange.has_value() || *mappedRange != shownRange)
        updateMapping();

    screen.clear();
    // Newest first, the reverse of the history, which is the order in which the trace continues
    // from the baseline's end. The top clamp keeps half the line width free so that the stroke is
    // not cut off at the edge.
    for (auto p = history.rbegin(); p != history.rend(); ++p)
        screen.push_back ({ p->first, std::clamp (valueToY (p->second), topClamp, height) });

    // Trims the baseline to the stretch that has points. With the newest at the right it runs from
    // the oldest on the left to the newest on the right; otherwise the outline would cross itself.
    if (newestRight)
    {
        baselineStart.fX = history.front().first;
        baselineEnd.fX = history.back().first;
    }
    else
    {
        baselineStart.fX = history.front().first;
    }

    const auto span = -mappedRange->start;
    // The cached scale paths hold y positions for one span, so they are emptied here and built
    // again by drawDbScale.
    if (span != scaleSpan)
    {
        scaleSpan = span;
        leftTicks.reset();
        rightTicks.reset();
        gridLines.reset();
        hatch.reset();
        drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    }

    bool rangeMoved = false;
    if (! lastDrawnRange.has_value() || *lastDrawnRange != *mappedRange)
    {
        // The shaders change colour at the y of 0, which moves with the range. A moved range also
        // forces a redraw below, even for a flat trace.
        rebuildShaders = true;
        lastDrawnRange = mappedRange;
        rangeMoved = true;
    }

    // A flat trace that neither moves nor grows is already on screen as it is; flat and
    // unmoved within 1/64 pixel, a step nobody sees.
    FlatTrace shown;
    // The screen list is never empty here, since a point was appended above.
    const auto y0 = screen.front().fY;
    shown.flat = true;
    for (const auto& p : screen)
        shown.flat = shown.flat && std::abs (p.fY - y0) < visibleStep;
    if (shown.flat)
    {
        shown.value = y0;
        // Clamped to the width, so the scrolling of the point kept beyond the edge does not count
        // as growth once the trace fills the view.
        const auto a = std::clamp (history.front().first, 0.0f, width), b = std::clamp (history.back().first, 0.0f, width);
        shown.left = std::min (a, b);
        shown.right = std::max (a, b);
    }
    const bool unchanged = shown.flat && drawnFlat.flat && std::abs (shown.value - drawnFlat.value) < visibleStep
                           && std::abs (shown.left - drawnFlat.left) < visibleStep && std::abs (shown.right - drawnFlat.right) < visibleStep;
    if (! unchanged || rangeMoved)
    {
        drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
        // Stored only with a redraw: the comparison is with what was last drawn, so a slow drift
        // adds up until it becomes visible instead of passing unnoticed frame by frame.
        drawnFlat = shown;
    }
}

void CVNGRHistory::resetMeters()
{
    const auto rest = get<float> (restValue);
    currentValue = rest;
    glide.settle (rest);
    history.clear();
    screen.clear();
    // 0 marks the next animate call as the first, so the time since the last frame before the
    // reset does not scroll the new trace.
    previousAnimation = 0.0;
    latestTime = 0.0;
    drawnFlat = {};
    if (drawLayers.size() > 1)
        drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
}

void CVNGRHistory::darkModeChanged()
{
    // The gradients contain the theme's colour, so the next drawTrace has to build them again.
    rebuildShaders = true;
}

//==============================================================================
void CVNGRHistory::drawTrace (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto& rgb = dark ? definition->darkColour : definition->colour;
    const auto c = colourToARGB (CVNSketchColour { rgb.red, rgb.green, rgb.blue, 1.0f });

    if (rebuildShaders)
    {
        const auto k = get<Colour> (overZeroColour).argb;
        if (k != 0)
        {
            const auto y0 = valueToY (0.0f);
            // Half a unit tall and clamped at both ends, the gradient acts as a hard change of
            // colour: the normal colour at 0 and below, the other one above.
            const SkPoint points[2] { { 0.0f, y0 }, { 0.0f, y0 - 0.5f } };
            const SkColor line[2] { c, k };
            lineShader = SkGradientShader::MakeLinear (points, line, nullptr, 2, SkTileMode::kClamp);
            // Keeps 30 % of the colour's own alpha: 255 becomes 77, the same as the fill below 0.
            const auto kAlpha = (unsigned) std::lround ((float) SkColorGetA (k) * 0.3f);
            const SkColor fill[2] { SkColorSetA (c, 77), SkColorSetA (k, kAlpha) };
            fillShader = SkGradientShader::MakeLinear (points, fill, nullptr, 2, SkTileMode::kClamp);
        }
        rebuildShaders = false;
    }

    if (screen.empty())
        return;
    tracePath.reset();
    tracePath.addPoly (screen.data(), (int) screen.size(), false);

    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setStrokeJoin (SkPaint::kRound_Join);

    if (get<FillBaseline> (fillBaseline) != FillBaseline::none)
    {
        fillPath.reset();
        const SkPoint segment[2] { baselineStart, baselineEnd };
        fillPath.addPoly (segment, 2, false);
        // Extending joins the trace to the baseline's end by a line instead of starting a second
        // contour, so the close gives one outline to fill.
        fillPath.addPath (tracePath, SkPath::kExtend_AddPathMode);
        fillPath.close();
        paint.setStyle (SkPaint::kFill_Style);
        if (fillShader != nullptr)
            paint.setShader (fillShader);
        else
            paint.setColor (SkColorSetA (c, 77));
        canvas->drawPath (fillPath, paint);
        // A shader takes the place of the paint's colour, so it must be removed before the stroke
        // can use its own.
        paint.setShader (nullptr);
    }

    const auto lw = get<float> (lineWidth);
    if (lw > 0.0f)
    {
        paint.setStyle (SkPaint::kStroke_Style);
        paint.setStrokeWidth (lw);
        if (lineShader != nullptr)
            paint.setShader (lineShader);
        else
            paint.setColor (c);
        canvas->drawPath (tracePath, paint);
    }
}

float CVNGRHistory::tickStep (float span, float h) noexcept
{
    // Aims at about 18 units of height per tick, with up to a quarter fewer ticks as the span
    // grows from 40 to 80 dB; the factor stays at 0.75 beyond that.
    const auto i = std::max (0.75f, 1.0f - (span - 40.0f) * 0.25f / 40.0f);
    const auto j = std::ceil (span / (h / 18.0f * std::min (i, 1.0f)));
    if (j <= 3.0f)
        return std::max (j, 1.0f);
    const auto l5 = std::max (5.0f, 5.0f * std::exp2 (std::round (std::log2 (j / 5.0f))));
    const auto l3 = std::max (3.0f, 3.0f * std::exp2 (std::round (std::log2 (j / 3.0f))));
    // Picks from 5, 10, 20 .. or 3, 6, 12 ..: a span of 36 over a height of 100 gives j = 7, the
    // candidates 5 and 6, and so 6. From 40 dB on the series of 5 is used throughout.
    return std::abs (l3 - j) < std::abs (l5 - j) && span < 40.0f ? l3 : l5;
}

void CVNGRHistory::drawScale (SkCanvas* canvas)
{
    if (! get<bool> (edgeLines) && ! get<bool> (timeAxis) && ! get<bool> (dbScale))
        return;
    emitFinished (timerA);
    emitFinished (timerB);

    if (canvas != nullptr)
    {
        const auto& rgb = dark ? definition->darkColour : definition->colour;
        const auto c = colourToARGB (CVNSketchColour { rgb.red, rgb.green, rgb.blue, 1.0f });
        if (get<bool> (edgeLines))
        {
            SkPaint line;
            line.setAntiAlias (true);
            line.setStyle (SkPaint::kStroke_Style);
            line.setStrokeWidth (0.5f);
            line.setColor (SkColorSetA (c, (U8CPU) std::lround (0.4f * 255.0f)));
            const SkPoint points[4] { { 0.0f, height - 0.5f }, { width, height - 0.5f }, { 0.0f, 0.5f }, { width, 0.5f } };
            canvas->drawPoints (SkCanvas::kLines_PointMode, 4, points, line);
        }
        if (get<bool> (softFrame))
        {
            const auto scale = canvasMatrix (canvas).getScaleY();
            // Rounded to whole device pixels and back, so the frame's top edge stays sharp at any
            // scale.
            const auto y0 = scale > 0.0f ? std::round (valueToY (0.0f) * scale) / scale : valueToY (0.0f);
            const auto rect = SkRect::MakeLTRB (0.25f, y0 + 0.25f, width - 0.25f, height - 0.25f);
            canvas->save();
            // The clip cuts away the outer half of the blurred stroke, leaving a shadow on the
            // inside of the frame.
            canvas->clipRect (rect, true);
            SkPaint shadow;
            shadow.setAntiAlias (true);
            shadow.setStyle (SkPaint::kStroke_Style);
            shadow.setStrokeWidth (0.5f);
            shadow.setColor (SkColorSetARGB ((U8CPU) std::lround (0.25f * 255.0f), 0, 0, 0));
            shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (1.0f)));
            canvas->drawRect (rect, shadow);
            canvas->restore();
        }
        if (get<bool> (dbScale))
        {
            fadeA = fadeTowards (timerA, fadeA, highlightA ? 1.0f : 0.0f);
            drawDbScale (canvas, fadeA);
        }
        if (get<bool> (timeAxis))
        {
            fadeB = fadeTowards (timerB, fadeB, highlightB ? 1.0f : 0.0f);
            drawTimeAxis (canvas, fadeB);
        }
    }
    // Outside the canvas test, so a running highlight timer goes on even when there is nothing to
    // draw on.
    timerA.advance();
    timerB.advance();
}

void CVNGRHistory::drawDbScale (SkCanvas* canvas, float fade)
{
    const auto& rgb = dark ? definition->darkColour : definition->colour;
    const auto c = colourToARGB (CVNSketchColour { rgb.red, rgb.green, rgb.blue, 1.0f });
    const auto g1 = greyLevel (dark ? 0.42f : 0.58f);
    const auto g2alpha = dark ? 0.44f : 0.55f;
    const auto g2 = greyLevel (g2alpha);
    const auto tint = darkenedBy (c, 0.3f * g2alpha);
    const auto labelColour = lerpColour (g2, tint, fade);
    const auto tickColour = lerpColour (g1, tint, fade);

    const auto s = canvasMatrix (canvas).getScaleY();
    const auto snap = [s] (float y) { return s > 0.0f ? std::round (y * s) / s : y; };
    const auto span = scaleSpan;
    if (! (span > 0.0f))
        return;
    const auto step = tickStep (span, height);

    juce::XQVTextStyle label (juce::XQVNumbers, 12.0f, labelColour, 2);
    const bool labels = get<bool> (labelAlternateTicks);
    // Decided before the loop: the paths fill up as it runs, so asking inside it would stop after
    // the first tick.
    const bool buildTicks = leftTicks.isEmpty() && rightTicks.isEmpty();
    const bool buildGrid = gridLines.isEmpty();
    std::optional<float> zeroY;

    canvas->save();
    const auto count = (int) std::round (span / step) + 1;
    for (int i = 0; i <= count; ++i)
    {
        const auto v = -(float) i * step;
        const auto y = snap (valueToY (v));
        // Ticks within 10 units of either edge are left out, which also drops the surplus ones
        // past the span. 0 dB gets its label and hatching only when an inset leaves it that much
        // room.
        if (y < 10.0f || y > height - 10.0f)
            continue;
        if (buildTicks)
        {
            leftTicks.moveTo (0.0f, y);
            leftTicks.lineTo (6.0f, y);
            rightTicks.moveTo (width - 6.0f, y);
            rightTicks.lineTo (width, y);
        }
        const auto half = (float) i * 0.5f;
        // Every second tick, counted from 0 dB: with a step of 6 the labels stand at -12, -24 and
        // so on.
        const bool labelTick = labels && half - std::floor (half) < 0.1f;
        if (! labelTick)
            continue;
        if (i == 0)
        {
            zeroY = y;
            if (y - 7.5f > 2.0f)
            {
                juce::XQVTextStyle icon (juce::XQVNumbers, 15.0f, labelColour, 1);
                drawSketchText (canvas, SkRect::MakeLTRB (width - 15.0f, y - 7.5f, width - 3.0f, y + 1.5f),
                                juce::iconGlyphText ("dB", 0).toRawUTF8(), icon);
            }
            if (buildGrid)
            {
                gridLines.moveTo (0.0f, y);
                gridLines.lineTo (width, y);
            }
            continue;
        }
        const auto text = halves (v);
        const auto bounds = drawSketchText (canvas, SkRect::MakeLTRB (width - 14.0f, y - 6.5f, width - 2.0f, y + 5.5f), text.toRawUTF8(), label);
        if (buildGrid && y <= height - 15.0f)
        {
            gridLines.moveTo (0.0f, y);
            // The line ends 5 units short of the label's drawn width, so it does not run through
            // the text.
            gridLines.lineTo (width - (bounds.width() + 5.0f), y);
        }
    }

    if (zeroY.has_value())
    {
        const auto y = *zeroY;
        // Keeps the hatching, the zero line and the grid lines off the unit label. The clip holds
        // until the restore below, after which the side ticks are drawn uncut.
        canvas->clipRRect (SkRRect::MakeRectXY (SkRect::MakeLTRB (width - 14.0f, y - 6.0f, width - 4.0f, y + 4.5f), 5.0f, 5.0f),
                           SkClipOp::kDifference, true);
        // Slanted lines from the zero line up to the top edge, 4 units apart. Starting at -y makes
        // the first one end in the top left corner, so the whole strip above 0 is covered.
        if (hatch.isEmpty())
            for (float x = -y; x < width; x += 4.0f)
            {
                hatch.moveTo (x, y);
                hatch.lineTo (x + y, 0.0f);
            }
        const auto ink = dark ? SK_ColorWHITE : SK_ColorBLACK;
        SkPaint hatchPaint;
        hatchPaint.setAntiAlias (true);
        hatchPaint.setStyle (SkPaint::kStroke_Style);
        hatchPaint.setStrokeWidth (0.5f);
        hatchPaint.setColor (SkColorSetA (ink, (U8CPU) std::lround ((dark ? 0.2f : 0.1f) * 255.0f)));
        hatchPaint.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (0.075f)));
        canvas->save();
        canvas->clipRect (SkRect::MakeLTRB (0.0f, 0.0f, width, y));
        canvas->drawPath (hatch, hatchPaint);
        canvas->restore();
        SkPaint zero;
        zero.setAntiAlias (true);
        zero.setStyle (SkPaint::kStroke_Style);
        zero.setStrokeWidth (0.5f);
        zero.setColor (SkColorSetA (ink, (U8CPU) std::lround ((dark ? 0.24f : 0.12f) * 255.0f)));
        canvas->drawLine (0.0f, y, width, y, zero);
    }

    SkPaint stroke;
    stroke.setAntiAlias (true);
    stroke.setStyle (SkPaint::kStroke_Style);
    stroke.setStrokeWidth (0.5f);
    stroke.setColor (SkColorSetA (g1, SkColorGetA (g1) / 4));
    canvas->drawPath (gridLines, stroke);
    canvas->restore();

    stroke.setStrokeWidth (1.0f);
    stroke.setColor (g1);
    canvas->drawPath (leftTicks, stroke);
    // Only the right-hand ticks, next to the labels, take part in the highlight fade.
    stroke.setColor (tickColour);
    canvas->drawPath (rightTicks, stroke);
}

void CVNGRHistory::drawTimeAxis (SkCanvas* canvas, float fade)
{
    const auto& rgb = dark ? definition->darkColour : definition->colour;
    const auto c = colourToARGB (CVNSketchColour { rgb.red, rgb.green, rgb.blue, 1.0f });
    const auto g1 = greyLevel (dark ? 0.42f : 0.58f);
    const auto g2alpha = dark ? 0.44f : 0.55f;
    const auto tint = darkenedBy (c, 0.3f * g2alpha);
    const auto labelColour = lerpColour (greyLevel (g2alpha), tint, fade);
    const auto tickColour = lerpColour (g1, tint, fade);

    const auto seconds = get<float> (historySeconds);
    if (! (seconds > 0.0f) || ! std::isfinite (seconds))
        return;
    float tick = 1.0f, every = 1.0f;
    if (seconds / 10.0f <= 1.0f)
    {
        // The power of two nearest to a tenth of the length, by its logarithm: 8 s gives 0.8 and
        // so 1, with a tick each second and a label every 2 s.
        tick = std::exp2 (std::round (std::log2 (seconds / 10.0f)));
        every = 2.0f * tick;
    }
    else
    {
        // 1, 2, then 5, 10, 25 times each power of ten.
        const float series[] { 5.0f, 10.0f, 25.0f };
        every = 1.0f;
        if (every <= seconds / 10.0f)
            every = 2.0f;
        // Stops at the first value above a tenth of the length: for 30 s, 1 and 2 do not exceed 3,
        // so labels stand every 5 s while the ticks stay 1 s apart.
        for (float decade = 1.0f; every <= seconds / 10.0f; decade *= 10.0f)
            for (float f : series)
                if (every <= seconds / 10.0f)
                    every = f * decade;
    }

    const auto s = canvasMatrix (canvas).getScaleX();
    const auto snap = [s] (float x) { return s > 0.0f ? std::round (x * s) / s : x; };
    const bool build = timeTicks.isEmpty();
    juce::XQVTextStyle label (juce::XQVNumbers, 12.0f, labelColour, 1);
    // The cap of 1000 bounds the work for very long histories, where ticks remain a second apart.
    const auto count = (int) std::min (1000.0f, std::floor (seconds / tick));
    for (int i = 1; i <= count; ++i)
    {
        const auto t = (float) i * tick;
        if (t >= seconds)
            continue;
        const auto x = snap (width * t / seconds);
        const auto q = t / every;
        const bool labelTick = q - std::floor (q) < 0.1f;
        if (labelTick)
        {
            const auto text = halves (t) + juce::iconGlyphText ("s", 0);
            drawSketchText (canvas, SkRect::MakeLTRB (x - 5.5f, height - 15.0f, x + 6.5f, height - 3.0f), text.toRawUTF8(), label);
        }
        if (build)
        {
            timeTicks.moveTo (x, height);
            // Labelled ticks are shorter because the text's box ends 3 units above the bottom
            // edge.
            timeTicks.lineTo (x, height - (labelTick ? 3.0f : 6.0f));
        }
    }
    SkPaint stroke;
    stroke.setAntiAlias (true);
    stroke.setStyle (SkPaint::kStroke_Style);
    stroke.setStrokeWidth (1.0f);
    stroke.setColor (tickColour);
    canvas->drawPath (timeTicks, stroke);
}
