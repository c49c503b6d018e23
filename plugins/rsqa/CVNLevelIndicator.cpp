/*
 * Turns a stream of metered values into the place and strength of a small triangle and paints it
 * with Skia. A value enters through accumulate, directly or from the meter listener, and goes into
 * the open block; when that block is long enough, closeBlock reduces the stored blocks to one
 * value and sets the target position. animate then eases the displayed position and the opacity
 * towards their goals and asks for a redraw only when the picture would differ from the one
 * recorded by drawMarker. The parameter's own scale does the mapping from value to position, so
 * the triangle lines up with the control.
 */
#include "plugins/rsqa/CVNLevelIndicator.h"

#include "framework/drawing/SharedMeterTypes.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
    constexpr float largest = std::numeric_limits<float>::max(); // 3.4028235e38
    constexpr float halfDiagonal = 0.70710677f;
    constexpr uint8_t shadowAlpha = 43;
    constexpr float shadowWidth = 0.5f, shadowBlurRadius = 0.5f;
    constexpr float invisibleAlpha = 0.001f;

    // Called from the initialiser list, so a definition without a usable parameter throws before
    // the constructor body looks the parameter up.
    unsigned namedParameter (const SketchDefinition& d, const juce::XQVProduct& product)
    {
        if (! d.hasParameter)
            throw std::runtime_error ("CVNChecked: value not valid");
        product.definition ((unsigned) d.parameterIndex); // a parameter past the table throws here
        return (unsigned) d.parameterIndex;
    }
}

CVNLevelIndicator::CVNLevelIndicator (const juce::XQVProduct& productIn, int idIn, const XQSketchAudioParams& audioIn, float rest)
    : CVNSketch (productIn, idIn, {}), audio (audioIn), parameter (namedParameter (*definition, productIn)), restValue (rest),
      accumulator (-largest), value (rest)
{
    const auto& pd = product.definition (parameter);
    const auto& S = definition->bounds;
    // The content rectangle is relative to the control, so it is shifted by the control's offset
    // from this sketch: a control at x = 100 in a sketch at x = 90 moves it by 10.
    reference = pd.contentBounds.translated (pd.bounds.getX() - S.getX(), pd.bounds.getY() - S.getY());

    defineSkiaDrawLayer ([this] (SkCanvas* c) { drawMarker (c); });
    drawLayers[0].meterLayer = true;
    // Comes last because the rest position needs the product and parameter set above.
    resetMeters();
}

CVNLevelIndicator::~CVNLevelIndicator() = default;

float CVNLevelIndicator::accumulatorStart() const noexcept
{
    // The start value must lose to the first finite value, so a minimum starts at the top of the
    // range and the other modes at the bottom.
    return mode == minimumMode ? largest : -largest;
}

float CVNLevelIndicator::restPosition() const noexcept
{
    const auto p = product.toNormalised (parameter, restValue);
    return std::isfinite (p) ? std::clamp (p, 0.0f, 1.0f) : 0.0f;
}

void CVNLevelIndicator::setMode (int newMode) noexcept
{
    mode = newMode == meanMode || newMode == minimumMode ? newMode : maximumMode;
    // The part-filled block is dropped because its start value belongs to the old mode: a
    // maximum's -largest would win every minimum.
    accumulator = accumulatorStart();
    blockTime = 0.0;
}

void CVNLevelIndicator::setThreshold (float threshold) noexcept
{
    // With a value of -20 and a threshold of -18, mode 1 hides the marker and mode 0 shows it;
    // other modes never hide. The value is the one from the last closed block, so the result holds
    // until the next call.
    const bool hide = hidePastThreshold && (comparisonMode == 1 ? threshold >= value : comparisonMode == 0 && threshold <= value);
    visibilityLevel = hide ? 0.0f : 1.0f;
}

void CVNLevelIndicator::onMeterData (const MeterData& data) noexcept
{
    const auto* values = dynamic_cast<const SharedMeterTypes::DataArray<float>*> (&data);
    if (values == nullptr || values->count < 2)
        return;
    const auto samples = values->values[1];
    // The negated tests also reject NaN, and the upper limit of 2^32 keeps the cast to uint32_t
    // defined.
    if (! (samples >= 0.0f && samples < 4294967296.0f) || ! (audio.dspSampleRate > 0.0))
        return;
    accumulate (values->values[0], (float) ((double) (uint32_t) samples / audio.dspSampleRate));
}

void CVNLevelIndicator::accumulate (float v, float seconds) noexcept
{
    if (std::isnan (v))
        return;
    if (std::isinf (v))
    {
        // The open block is left as it is and goes on filling when finite values return.
        hasData = 0.0f;
        return;
    }
    // A finite value brings the marker back even if its duration is then refused.
    hasData = 1.0f;
    if (! (seconds > 0.0f) || ! std::isfinite (seconds))
        return;

    // The exact comparison works because a block starts at exactly 0 and only positive times are
    // added.
    const bool first = blockTime == 0.0;
    blockTime += seconds;
    // For example, 0.03 s at -20 followed by 0.01 s at -12 gives -12 + (-20 + 12) x 0.75 = -18.
    if (mode == meanMode)
        // A time-weighted running mean; the block's first value starts it (the accumulator's
        // start value would otherwise take part in a 0 × huge product).
        accumulator = first ? v : (float) (v + (accumulator - v) * (1.0 - seconds / blockTime));
    else if (mode == minimumMode)
        accumulator = std::min (accumulator, v);
    else
        accumulator = std::max (accumulator, v);

    // An update is not split between blocks: updates of 0.05 s close the block at 0.15 s.
    if (blockTime >= blockSeconds)
        closeBlock();
}

void CVNLevelIndicator::closeBlock() noexcept
{
    // Until the ring is full, the filled entries are 0 to blockCount - 1; afterwards the oldest is
    // overwritten. The reductions below do not depend on the order.
    blockValues[blockNext] = accumulator;
    blockNext = (blockNext + 1) % maxBlocks;
    blockCount = std::min (blockCount + 1, maxBlocks);
    accumulator = accumulatorStart();
    blockTime = 0.0;

    float reduced = blockValues[0];
    if (mode == meanMode)
    {
        double sum = 0.0;
        for (size_t i = 0; i < blockCount; ++i)
            sum += blockValues[i];
        reduced = (float) (sum / (double) blockCount);
    }
    else
    {
        for (size_t i = 1; i < blockCount; ++i)
            reduced = mode == minimumMode ? std::min (reduced, blockValues[i]) : std::max (reduced, blockValues[i]);
    }

    value = product.roundToStep (parameter, reduced);
    const auto p = product.toNormalised (parameter, value);
    // A position that is not finite leaves the marker heading for its previous target.
    if (std::isfinite (p))
        targetPosition = std::clamp (p, 0.0f, 1.0f);
}

void CVNLevelIndicator::animate (float dt)
{
    // The exponential makes the glide independent of the frame rate: two steps of dt / 2 equal one
    // of dt. After 250 ms about 37 % of the distance is left.
    displayedPosition = targetPosition + (displayedPosition - targetPosition) * std::exp (-1000.0f / releaseMs * dt);

    auto goal = visible ? visibilityLevel * (markerDimmed ? 0.25f : 1.0f) : 0.0f;
    // Without data the goal is nothing: the marker fades out where it stands.
    goal *= hasData;
    // Before the first draw there is nothing on screen to fade from, so the opacity jumps to its
    // goal.
    alpha = drawnOnce ? goal + (alpha - goal) * std::exp (-fadeRate * dt) : goal;

    // Drawn again only when it would look different: a move of 1/64 unit, half a step of
    // 255 in its strength or its colour, or a new shape.
    const auto shown = [] (float a) { return a < invisibleAlpha ? 0.0f : a; };
    // Compared with the last drawing, not the last frame, so slow changes add up until they show.
    bool changed = shown (alpha) != shown (drawn.alpha) && std::abs (shown (alpha) - shown (drawn.alpha)) * 255.0f >= 0.5f;
    changed = changed || (shown (alpha) > 0.0f && std::abs (displayedPosition - drawn.position) * reference.getHeight() >= 1.0f / 64.0f);
    changed = changed || markerSize != drawn.size || side != drawn.side || vertical != drawn.vertical;
    for (size_t c = 0; c < 4 && ! changed; ++c)
        changed = std::abs (colour[c] - drawn.colour[c]) * 255.0f >= 0.5f;
    if (changed)
        drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVNLevelIndicator::resetMeters()
{
    accumulator = accumulatorStart();
    blockTime = 0.0;
    value = restValue;
    // Both positions are set, so the marker does not glide in from its old place.
    targetPosition = displayedPosition = restPosition();
    visibilityLevel = 1.0f;
    alpha = 0.0f;
    // Nothing has arrived since: the marker stays away until data do.
    hasData = 0.0f;
}

void CVNLevelIndicator::drawMarker (SkCanvas* canvas)
{
    drawnOnce = true;
    // Recorded even when nothing gets painted, otherwise animate would keep asking for the same
    // empty picture.
    drawn = { displayedPosition, alpha, markerSize, colour, side, vertical };
    if (canvas == nullptr || alpha < invisibleAlpha)
        return;

    const auto s = markerSize, k = s * halfDiagonal;
    const auto& Q = reference;
    SkPath triangle;
    if (vertical)
    {
        // y grows downwards, so position 1 is the top: with a top of 10 and a height of 100,
        // position 0.75 gives y = 35.
        const auto y = Q.getY() + (1.0f - displayedPosition) * Q.getHeight();
        if (side != 0)
        {
            triangle.moveTo (0.0f, y - k);
            triangle.lineTo (s, y);
            triangle.lineTo (0.0f, y + k);
        }
        else
        {
            const auto x = Q.getRight();
            triangle.moveTo (x, y - k);
            triangle.lineTo (x - s, y);
            triangle.lineTo (x, y + k);
        }
    }
    else
    {
        const auto x = Q.getX() + displayedPosition * Q.getWidth();
        if (side == 3)
        {
            triangle.moveTo (x - k, 0.0f);
            triangle.lineTo (x, s);
            triangle.lineTo (x + k, 0.0f);
        }
        else
        {
            const auto y = Q.getBottom();
            triangle.moveTo (x - k, y);
            triangle.lineTo (x, y - s);
            triangle.lineTo (x + k, y);
        }
    }
    triangle.close();

    const bool translucent = alpha != 1.0f;
    // Shadow and fill fade together as one layer; faded separately, the shadow would show through
    // the fill. An opacity of 0.25 becomes 64.
    if (translucent)
        canvas->saveLayerAlpha (nullptr, (U8CPU) std::lround (std::clamp (alpha, 0.0f, 1.0f) * 255.0f));

    SkPaint shadow;
    shadow.setAntiAlias (true);
    shadow.setStyle (SkPaint::kStroke_Style);
    shadow.setStrokeWidth (shadowWidth);
    shadow.setColor (SkColorSetARGB (shadowAlpha, 0, 0, 0));
    shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (shadowBlurRadius)));
    // Drawn before the fill, which then covers the inner half of the stroke.
    canvas->drawPath (triangle, shadow);

    SkPaint fill;
    fill.setAntiAlias (true);
    fill.setColor (SkColor4f { colour[0], colour[1], colour[2], colour[3] });
    canvas->drawPath (triangle, fill);

    if (translucent)
        canvas->restore();
}
