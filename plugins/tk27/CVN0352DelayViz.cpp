#include "plugins/tk27/CVN0352DelayViz.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"
#include "framework/drawing/CVNSketchHelpers.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "plugins/tk27/TK27Parameters.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // The peak is shown on a window from 45 dB below to 6 dB above the held level, whose
    // own level is taken no lower than -48 dB; the RMS on the fixed window -45 to -12 dB.
    constexpr float holdFloorDb = -48.0f, peakWindowBelowHoldDb = 45.0f, peakWindowDb = 51.0f;
    constexpr float rmsFloorDb = -45.0f, rmsWindowDb = 33.0f;
    constexpr float sqrtHalf = 0.70710678f;

    // The ring: the level ring grows from radius 5 by up to 12, at least 2; the glow is
    // blurred by a radius of 4.
    constexpr float innerRadius = 5.0f, levelRadiusRange = 12.0f, minimumRingWidth = 2.0f;
    constexpr float glowStrokeWidth = 2.0f, glowBlurRadius = 4.0f, darkGlowLightness = -0.15f;
    constexpr float outlineStrokeWidth = 0.5f, outlineAlpha = 0.5f;

    float decibels (float level) noexcept { return 20.0f * std::log10 (level); }
    float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

    CVNSketchColour opaque (const ColourTriple& c) noexcept { return { c.red, c.green, c.blue, 1.0f }; }
    SkColor4f toSk (const CVNSketchColour& c, float alpha) noexcept { return { c[0], c[1], c[2], alpha }; }
}

CVN0352DelayViz::CVN0352DelayViz (const juce::XQVProduct& productIn, int idIn, const XQSketchAudioParams& params)
    : CVNSketch (productIn, idIn, {}), audioParams (params), sampleFifo (1, fifoCapacityFor (params), false),
      scratch (fifoCapacityFor (params))
{
    zOrder = -10000;
    defineSkiaDrawLayer ([this] (SkCanvas* c) { drawLayer (c); });
    drawLayers[0].surfaceKind = 2;
}

CVN0352DelayViz::~CVN0352DelayViz() = default;

unsigned CVN0352DelayViz::fifoCapacityFor (const XQSketchAudioParams& params) noexcept
{
    const auto block = (double) params.dspBlockSize, rate = params.dspSampleRate;
    if (block <= 0.0 || ! (rate > 0.0) || ! std::isfinite (rate))
        return 0;
    // Whole blocks holding at least 1/30 s.
    const auto capacity = block * std::ceil (rate / 30.0 / block);
    return capacity <= (double) (std::numeric_limits<uint32_t>::max() / 4) ? (unsigned) capacity : 0u;
}

unsigned CVN0352DelayViz::samplesPerFrame (float dt) const noexcept
{
    const auto n = std::floor ((double) dt * audioParams.dspSampleRate);
    return n > 0.0 && n <= (double) std::numeric_limits<uint32_t>::max() ? (unsigned) n : 0u;
}

//==============================================================================
void CVN0352DelayViz::receiveTapInfo (const MeterData& data)
{
    const auto* values = dynamic_cast<const SharedMeterTypes::DataArray<float>*> (&data);
    if (values == nullptr || values->count < tapInfo.size() || ! vCVN_vIsFinite (values->values.get(), (uint32_t) tapInfo.size()))
        return;
    std::copy_n (values->values.get(), tapInfo.size(), tapInfo.begin());
}

void CVN0352DelayViz::receiveSamples (const MeterData& data)
{
    const auto* values = dynamic_cast<const SharedMeterTypes::DataArray<float>*> (&data);
    const auto capacity = sampleFifo.getCapacity();
    if (values == nullptr || capacity == 0)
        return;

    auto n = values->count;
    const float* source = values->values.get();
    if (n > 0 && ! vCVN_vIsFinite (source, n))
        return;
    // More than the queue holds: only the newest samples can stay.
    if (n > capacity)
    {
        source += n - capacity;
        n = capacity;
    }
    if (n > sampleFifo.getFree())
        sampleFifo.consume (std::min (n - sampleFifo.getFree(), sampleFifo.getCount()));
    sampleFifo.write (&source, n);
    hasSamples = true;
}

void CVN0352DelayViz::resetMeters()
{
    peakEnvelope = rmsEnvelope = holdLevel = 0.0f;
    peakLevel = rmsLevel = 0.0f;
    hasSamples = false;
    lastStateValid = false;
    // The ring drawn last goes with the next frame.
    if (drawnStateValid)
        drawLayers[0].redrawState = 1;
    drawnStateValid = false;
}

//==============================================================================
std::optional<float> CVN0352DelayViz::delayTimeToPosition (float timeMs) const
{
    const float lo = tapInfo[0], hi = tapInfo[1];
    // An all-zero record (none arrived yet) or a broken one has no range to map onto.
    if (! std::isfinite (lo) || ! std::isfinite (hi) || ! (hi > lo) || ! std::isfinite (timeMs))
        return std::nullopt;

    // The record's thirty-second and quarter land where the slider's ends lie.
    const unsigned time = tk27::ATime;
    const float start = product.parameterMinimum (time), end = product.parameterMaximum (time);
    const float u = (timeMs - lo) * (end - start) / (hi - lo) + start;
    float c = product.toNormalised (time, std::max (u, start));
    if (u < start)
    {
        // Left of the slider the curve goes on straight, with its slope over the finest step at its start.
        const auto d = (float) product.stepSizeFor (time, start, 1).value();
        const float slope = (product.toNormalised (time, start + d) - product.toNormalised (time, start)) / d;
        c += slope * (u - start);
    }
    const auto& area = product.definition (time).contentBounds;
    return area.getX() + area.getWidth() * c;
}

//==============================================================================
void CVN0352DelayViz::animate (float dt)
{
    if (sampleFifo.getCapacity() == 0)
        return;

    const auto n = std::min (samplesPerFrame (dt), sampleFifo.getCount());
    if (n > 0)
    {
        std::memcpy (scratch.data(), sampleFifo.getReadPointer (0), sizeof (float) * n);
        sampleFifo.consume (n);

        const auto rate = (float) audioParams.dspSampleRate;
        const float g = std::exp (-lnHundred / (rate * peakAttackSeconds));
        const float h = std::exp (-lnHundred / (rate * releaseSeconds));
        simdDispatcher->squareInPlaceFloat (scratch.data(), (int) n);

        float peakState = peakEnvelope, rmsState = rmsEnvelope;
        const float* x = scratch.data();
        for (unsigned i = 0; i < n; ++i)
        {
            peakState = x[i] + (peakState - x[i]) * (x[i] > peakState ? g : h);
            rmsState = x[i] + (rmsState - x[i]) * h;
        }
        peakEnvelope = peakState;
        rmsEnvelope = rmsState;

        const float peak = std::sqrt (peakEnvelope), rms = std::sqrt (rmsEnvelope);
        const float k = std::exp (-lnHundred / (peak * sqrtHalf > holdLevel ? holdRiseFrames : holdFallFrames));
        holdLevel = peak + (holdLevel - peak) * k;
        const float holdDb = std::clamp (decibels (holdLevel), holdFloorDb, 0.0f);
        peakLevel = clamp01 ((decibels (peak) - (holdDb - peakWindowBelowHoldDb)) / peakWindowDb);
        rmsLevel = clamp01 ((decibels (rms) - rmsFloorDb) / rmsWindowDb);
    }

    if (! hasSamples)
        return;

    const auto position = delayTimeToPosition (tapInfo[2]);
    if (! position.has_value() || ! marker.has_value())
    {
        // Nowhere to put the ring: the one drawn last goes.
        if (drawnStateValid)
        {
            drawnStateValid = false;
            drawLayers[0].redrawState = 1;
        }
        return;
    }

    const float p = std::clamp (*position, -positionMargin, definition->bounds.getWidth() + positionMargin);
    const float s1 = peakLevel * peakLevel;
    const float s2 = (rmsLevel * rmsLevel) * (rmsLevel * rmsLevel);
    // Opaque while the tap is a pixel or more from its marker (a glide), else by the level.
    const float s3 = std::max (std::clamp (std::abs (marker->x - p), 0.0f, 1.0f), std::pow (s1, 0.1f));
    const std::array<float, 6> state { p, s1, s2, s3, marker->x, marker->y };
    // Values at rest are drawn as they are, however little they moved since the last draw.
    const bool resting = lastStateValid && state == lastState;
    lastState = state;
    lastStateValid = true;
    if (drawnStateValid && (state == drawnState || (! resting && ! looksDifferent (state, drawnState))))
        return;

    drawnState = state;
    drawnStateValid = true;
    auto& layer = drawLayers[0];
    SkPaint composite;
    composite.setColor4f ({ 0.0f, 0.0f, 0.0f, s3 });
    layer.paint = composite;
    layer.usePaint = true;
    layer.redrawState = 1;
}

namespace
{
    // Half a unit is a pixel at 2x; a step of 255 is the finest change a colour shows.
    constexpr float visibleMove = 0.5f, visibleAlpha = 1.0f / 255.0f;

    float outerRadius (float s1) noexcept { return std::max (levelRadiusRange * s1, minimumRingWidth) + innerRadius; }
    float glowRadius (float s2) noexcept { return levelRadiusRange * s2 + innerRadius; }
    bool glowShown (float s1, float s2) noexcept { return glowRadius (s2) + glowBlurRadius > outerRadius (s1) && s2 > 0.0f; }
}

bool CVN0352DelayViz::looksDifferent (const std::array<float, 6>& a, const std::array<float, 6>& b) noexcept
{
    const auto moved = [] (float x, float y) { return std::abs (x - y) >= visibleMove; };
    const auto faded = [] (float x, float y) { return std::abs (x - y) >= visibleAlpha; };
    const float as1 = a[1], as2 = a[2], as3 = a[3], bs1 = b[1], bs2 = b[2], bs3 = b[3];
    if ((as3 == 0.0f) != (bs3 == 0.0f) || glowShown (as1, as2) != glowShown (bs1, bs2))
        return true;
    if (as3 == 0.0f)
        return false;
    return moved (a[0], b[0]) || moved (a[5], b[5]) || moved (outerRadius (as1), outerRadius (bs1)) || faded (as3, bs3)
           || (glowShown (as1, as2) && (moved (glowRadius (as2), glowRadius (bs2)) || faded (as2, bs2)));
}

//==============================================================================
void CVN0352DelayViz::drawLayer (SkCanvas* canvas)
{
    if (canvas == nullptr || ! drawnStateValid || drawnState[3] == 0.0f)
        return;

    const float x = drawnState[0], y = drawnState[5], s1 = drawnState[1], s2 = drawnState[2];
    const float r1 = outerRadius (s1);
    const float r2 = glowRadius (s2);

    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setStyle (SkPaint::kStroke_Style);

    // The glow, where it reaches past the level ring (an invisible one is not blurred).
    if (glowShown (s1, s2))
    {
        auto colour = opaque (product.definition (tk27::AQuantize8th).colour);
        if (dark)
            colour = adjustLightness (colour, darkGlowLightness);
        paint.setStrokeWidth (glowStrokeWidth);
        paint.setColor4f (toSk (colour, s2));
        paint.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (glowBlurRadius), true));
        canvas->drawCircle (x, y, r2, paint);
        paint.setMaskFilter (nullptr);
    }

    // The level ring: an annulus from the inner radius out to r1.
    paint.setStrokeWidth (r1 - innerRadius);
    paint.setColor4f (toSk (opaque (dark ? definition->darkColour : definition->colour), 1.0f));
    canvas->drawCircle (x, y, (r1 + innerRadius) * 0.5f, paint);

    paint.setStrokeWidth (outlineStrokeWidth);
    paint.setColor4f (toSk (opaque (product.definition (tk27::AQuantizeDot8th).colour), outlineAlpha));
    canvas->drawCircle (x, y, r1 - outlineStrokeWidth, paint);
}
