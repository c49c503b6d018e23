/*
 * Works out a delay time pulled towards the enabled note lengths and draws it above the time
 * slider, with a curve from each length to its toggle. Parameter values come in through
 * setParameterValue(), and updateQuantizedTime() turns them into the raw, quantized and, for line
 * B, effective times. It compares a small summary of the drawing with the one last marked, so
 * changes too small to see wait until the values rest. drawLayer() and markerPosition() then read
 * the stored times.
 */
#include "plugins/tk27/CVN0352DelayTimingSketch.h"

#include "plugins/tk27/TK27Parameters.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkDashPathEffect.h"
#include "platform/skia/SkPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int lineBId = 3;

    // Curves: straight down from the axis, then bending over to the toggle's centre.
    constexpr float curveWidth = 2.0f, curveBendTop = 30.0f, curveFirstControl = 10.0f, curveSecondControl = 22.0f,
                    curveBottomGap = 2.0f;
    // A curve's opacity is value x 0.9 + 0.1, so it runs from 0.1 when its toggle is off to 1.0
    // when fully on.
    constexpr float enabledAlphaRange = 0.9f, faintAlpha = 0.1f;
    constexpr float markerRadius = 5.0f, markerStrokeWidth = 2.0f;
    constexpr float syncLineAlpha = 0.7f;
    constexpr SkScalar syncDashes[2] { 3.0f, 2.0f };

    SkColor4f withAlpha (const ColourTriple& c, float alpha) noexcept { return { c.red, c.green, c.blue, alpha }; }
}

// The later initialisers read isLineB, so it must be declared before them in the class. An id
// other than lineBId gives line A.
CVN0352DelayTimingSketch::CVN0352DelayTimingSketch (const juce::XQVProduct& productIn, int idIn)
    : CVNSketch (productIn, idIn, {}), isLineB (idIn == lineBId), timeParameter (isLineB ? tk27::BTime : tk27::ATime),
      quantizationParameter (isLineB ? tk27::BQuantization : tk27::AQuantization),
      divisions (isLineB ? tk27::quantizeDivisionsB : tk27::quantizeDivisionsA)
{
    // Every key starts without a value.
    for (const auto& entry : divisions)
        trackedValues.try_emplace ((unsigned) entry.first);
    trackedValues.try_emplace (quantizationParameter);
    trackedValues.try_emplace (timeParameter);
    trackedValues.try_emplace ((unsigned) tk27::MasterOnOff);
    if (isLineB)
    {
        trackedValues.try_emplace ((unsigned) tk27::BOnOff);
        trackedValues.try_emplace ((unsigned) tk27::ABTimeSync);
    }
    else
    {
        trackedValues.try_emplace ((unsigned) tk27::AOnOff);
    }
    zOrder = 5;
    defineSkiaDrawLayer ([this] (SkCanvas* c) { drawLayer (c); });
}

CVN0352DelayTimingSketch::~CVN0352DelayTimingSketch() = default;

bool CVN0352DelayTimingSketch::setParameterValue (unsigned index, float normalised)
{
    const auto found = trackedValues.find (index);
    if (found == trackedValues.end())
        return false;
    // A key without a value accepts its first one as a change, whatever that value is.
    if (found->second.isValid() && found->second.get() == normalised)
        return false;
    found->second = normalised;
    return true;
}

// Returns the time before A/B sync, for line B too. syncTime matters just to line B, and without a
// change the stored result is returned.
float CVN0352DelayTimingSketch::updateQuantizedTime (bool changed, float syncTime)
{
    if (! changed)
    {
        // The first call without a change draws whatever small difference was held back, so the
        // resting picture is exact.
        if (restPending)
        {
            restPending = false;
            if (const auto now = picture(); ! (now == shownPicture))
                markDrawn (now);
        }
        return quantizedTime;
    }

    const float t = product.fromNormalised (timeParameter, value (timeParameter));
    rawTime = quantizedTime = t;
    const float q = value (quantizationParameter);

    // Note lengths in ms at 60 BPM (a quarter is 1000 ms), the slider's own range.
    float lengths[16];
    size_t count = 0;
    for (const auto& [index, division] : divisions)
        if (value ((unsigned) index) > 0.0f && count < std::size (lengths))
            lengths[count++] = division.lengthMs();

    // With no length enabled the raw time passes through, whatever the quantization amount.
    float d = t;
    if (count == 1)
        d = t + (lengths[0] - t) * q;
    else if (count > 1)
    {
        // The nearest enabled length; a time on a midpoint goes to the shorter one.
        float target = lengths[count - 1];
        // Needs the lengths in ascending order, as divisions supplies them in its own order. With
        // 250, 500 and 1000, a time of 375 sits on the first midpoint and goes to 250. A time of
        // 800 passes both midpoints and keeps the preset last length, 1000, and an amount of 0.5
        // then gives 900.
        for (size_t i = 0; i + 1 < count; ++i)
            if (lengths[i] + (lengths[i + 1] - lengths[i]) * 0.5f >= t)
            {
                target = lengths[i];
                break;
            }
        d = t + (target - t) * q;
    }
    quantizedTime = d;

    if (isLineB)
    {
        const float s = value (tk27::ABTimeSync);
        // At 1 the line keeps its own time, and at 0 it takes syncTime. With 300 ms, a syncTime of
        // 500 ms and a value of 0.25, the result is 300 + 200 x 0.75 = 450 ms.
        effectiveTime = d + (syncTime - d) * (1.0f - s);
    }
    timeComputed = true;
    const auto now = picture();
    // Compared with the picture last marked, not with the previous call, so a slow drift adds up
    // until it becomes visible. Smaller differences are noted in restPending for the next call
    // without a change.
    if (! shownPictureValid || looksDifferent (now, shownPicture))
        markDrawn (now);
    else
        restPending = ! (now == shownPicture);
    return quantizedTime;
}

// Gathers what decides the look of the drawing, apart from dimming, which setDimmed() handles
// itself. NaN stands for a marker that is not drawn, under the same conditions that drawLayer()
// uses.
CVN0352DelayTimingSketch::Picture CVN0352DelayTimingSketch::picture() const
{
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    Picture p;
    p.places[0] = axisX (rawTime);
    p.places[1] = quantizedTime > 0.0f ? axisX (quantizedTime) : none;
    p.places[2] = isLineB && effectiveTime > 0.0f ? axisX (effectiveTime) : none;
    p.places[3] = markerY();
    size_t i = 0;
    for (const auto& entry : divisions)
        if (i < p.alphas.size())
            p.alphas[i++] = value ((unsigned) entry.first);
    return p;
}

bool CVN0352DelayTimingSketch::Picture::operator== (const Picture& other) const noexcept
{
    // Two absent markers count as equal. A plain comparison would find NaN different from itself
    // and request a redraw although nothing had moved.
    for (size_t i = 0; i < places.size(); ++i)
        if (! (places[i] == other.places[i] || (std::isnan (places[i]) && std::isnan (other.places[i]))))
            return false;
    return alphas == other.alphas;
}

bool CVN0352DelayTimingSketch::looksDifferent (const Picture& a, const Picture& b) noexcept
{
    // Half a unit is a pixel at 2x; a step of 255 is the finest change a colour shows.
    for (size_t i = 0; i < a.places.size(); ++i)
    {
        const float x = a.places[i], y = b.places[i];
        // A marker that appears or disappears is a visible change by itself. Two present ones must
        // lie at least half a unit apart.
        if (std::isnan (x) != std::isnan (y) || (! std::isnan (x) && std::abs (x - y) >= 0.5f))
            return true;
    }
    for (size_t i = 0; i < a.alphas.size(); ++i)
        if (std::abs (a.alphas[i] - b.alphas[i]) * enabledAlphaRange >= 1.0f / 255.0f)
            return true;
    return false;
}

// Records the picture when the redraw is requested, so later comparisons already treat it as
// shown.
void CVN0352DelayTimingSketch::markDrawn (const Picture& p)
{
    shownPicture = p;
    shownPictureValid = true;
    restPending = false;
    drawLayers[0].redrawState = 1;
}

float CVN0352DelayTimingSketch::markerY() const
{
    const auto& area = product.definition (timeParameter).contentBounds;
    const float centre = area.getCentreY();
    // The marker rises from the slider's centre at 0 to markerTopY at 1. With a centre of 40 and a
    // top of 10, an amount of 0.5 puts it at 25.
    return centre + (markerTopY - centre) * value (quantizationParameter);
}

float CVN0352DelayTimingSketch::axisX (float timeMs) const
{
    // The slider's skewed scale; its start holds anything below it.
    const auto& area = product.definition (timeParameter).contentBounds;
    const float start = product.parameterMinimum (timeParameter);
    return area.getX() + area.getWidth() * product.toNormalised (timeParameter, std::max (timeMs, start));
}

std::optional<CVN0352DelayTimingSketch::Marker> CVN0352DelayTimingSketch::markerPosition() const
{
    const float time = isLineB ? effectiveTime : quantizedTime;
    // There is no position before the first calculation or for a time that is not finite, so
    // callers must handle the empty result.
    if (! timeComputed || ! std::isfinite (time))
        return std::nullopt;
    return Marker { axisX (time), markerY() };
}

void CVN0352DelayTimingSketch::setDimmed (bool shouldBeDimmed)
{
    if (shouldBeDimmed == drawsDimmed)
        return;
    drawsDimmed = shouldBeDimmed;
    // Dimming is not part of Picture, so the redraw has to be requested here.
    drawLayers[0].redrawState = 1;
}

void CVN0352DelayTimingSketch::drawLayer (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;

    const float h = definition->bounds.getHeight();
    const float layerX = definition->bounds.getX();

    SkPaint curve;
    curve.setAntiAlias (true);
    curve.setStyle (SkPaint::kStroke_Style);
    curve.setStrokeWidth (curveWidth);
    curve.setStrokeCap (SkPaint::kRound_Cap);
    const auto n = divisions.size();
    size_t i = 0;
    for (const auto& [index, division] : divisions)
    {
        const auto& toggle = product.definition ((unsigned) index);
        const float v = value ((unsigned) index);
        curve.setColor4f (withAlpha (toggle.colour, drawsDimmed ? faintAlpha : v * enabledAlphaRange + faintAlpha));
        const float x = axisX (division.lengthMs());
        // The ends stay straight; the others bend over to their toggle's centre.
        const float j = i == 0 || i + 1 == n ? x : toggle.bounds.getCentreX() - layerX;
        SkPath path;
        path.moveTo (x, 0.0f);
        path.lineTo (x, h - curveBendTop);
        // Each control point lies straight below or above its end point, so the curve leaves and
        // arrives vertically. Where j equals x the result is a straight line.
        path.cubicTo (x, h - curveFirstControl, j, h - curveSecondControl, j, h - curveBottomGap);
        canvas->drawPath (path, curve);
        ++i;
    }

    SkPaint stroke;
    stroke.setAntiAlias (true);
    stroke.setStyle (SkPaint::kStroke_Style);
    stroke.setStrokeWidth (markerStrokeWidth);
    SkPaint eraser;
    eraser.setAntiAlias (true);
    eraser.setColor (0xff000000);
    // Clear mode removes what is already in the layer inside the circle, so curves and connecting
    // lines do not show through the hollow ring. It has to run before the ring is stroked.
    eraser.setBlendMode (SkBlendMode::kClear);

    const auto& area = product.definition (timeParameter).contentBounds;
    const float centreY = area.getCentreY();
    const float y = markerY();
    const float rawX = axisX (rawTime);
    const auto ring = [&] (float x)
    {
        canvas->drawCircle (x, y, markerRadius, eraser);
        canvas->drawCircle (x, y, markerRadius, stroke);
    };

    // Drawn before the quantized marker, which therefore lies on top. When sync leaves the time
    // unchanged, both share one position and the second ring replaces this one.
    if (isLineB && effectiveTime > 0.0f)
    {
        // Where A/B sync moves line B's time: a dashed line back to its own raw time.
        stroke.setColor4f (withAlpha (product.definition (tk27::BOnOff).colour, drawsDimmed ? faintAlpha : syncLineAlpha));
        stroke.setPathEffect (SkDashPathEffect::Make (syncDashes, 2, 0.0f));
        const float x = axisX (effectiveTime);
        canvas->drawLine (x, y, rawX, centreY, stroke);
        // The paint is shared with the ring and the solid line below, which would otherwise be
        // dashed too.
        stroke.setPathEffect (nullptr);
        ring (x);
    }

    if (quantizedTime > 0.0f)
    {
        stroke.setColor4f (withAlpha (product.definition (timeParameter).colour, drawsDimmed ? faintAlpha : 1.0f));
        const float x = axisX (quantizedTime);
        // Joins the raw time on the slider's centre line to the quantized time at marker height,
        // so the slant shows how far quantization moved it.
        canvas->drawLine (rawX, centreY, x, y, stroke);
        ring (x);
    }
}
