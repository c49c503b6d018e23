/*
 * Plots the level after a processing stage against the level before it, as a glowing line over a
 * fading trail, with two peak bars. Envelope blocks become layer coordinates on arrival and wait
 * in a ring; each redraw of the trace takes up to a sixtieth of a second of them, and animate
 * discards stretches that would not show. The trail is the picture saved by the redraw before,
 * drawn back a little fainter. Peaks travel apart from this: animate moves a displayed value
 * towards the latest target, and barEnds turns it into the ends of the bars.
 */
#include "plugins/rsqa/CVN0347SoftRuveCurve.h"

#include "dsp/library/vCVN_vector.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkCornerPathEffect.h"
#include "platform/skia/SkDevice.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
    constexpr float levelCeiling = 1.0e6f; // +120 dB: an infinite level stays a finite point
    constexpr float decibelsPerNeper = 8.685889f;
    /** How far outside the layer a point's glow can still reach it. */
    constexpr float glowMargin = 4.0f;
    constexpr float meterRoleAlpha = 63.75f / 255.0f;

    // Runs in the initialiser of audio, the first member, so a bad block size or rate throws
    // before the decimation and the buffer sizes are computed from it. The negated comparison also
    // catches a NaN rate, which is not greater than zero.
    const XQSketchAudioParams& checkedAudio (const XQSketchAudioParams& audio)
    {
        if (audio.dspBlockSize == 0 || ! (audio.dspSampleRate > 0.0) || ! std::isfinite (audio.dspSampleRate))
            throw std::invalid_argument ("CVN0347SoftRuveCurve: audio parameters without a block size or a rate");
        return audio;
    }

    // The DSP's envelope decimation, so at most 10 000 points a second arrive.
    unsigned decimationFor (double rate) { return (unsigned) std::ceil (rate / 1000.0 * 0.1); }

    /** The points of one sixtieth of a second. */
    unsigned pointsPerFrameFor (double rate, unsigned m) { return (unsigned) std::ceil (rate / (double) ((float) m * 60.0f)); }

    // Room for one redraw's points plus the larger of another redraw's and one block's, so points
    // can wait while a block arrives. At 48 kHz with blocks of 512 the decimation is ceil (4.8) =
    // 5 and c is 48000 / 300 = 160; a block brings at most ceil (102.4) = 103 points, so the
    // capacity is 320. With blocks of 2048 it is 160 + 410 = 570.
    unsigned capacityFor (unsigned c, uint32_t block, unsigned m)
    {
        return c + std::max (c, (unsigned) std::ceil ((float) block / (float) m));
    }

    /** rgb from the filter's constant column, alpha the input's scaled by a. */
    sk_sp<SkColorFilter> colourMatrix (const CVNSketchColour& c, float a)
    {
        const float rows[20] { 0, 0, 0, 0, c[0], 0, 0, 0, 0, c[1], 0, 0, 0, 0, c[2], 0, 0, 0, a, 0 };
        return SkColorFilters::Matrix (rows);
    }

    /** The filter's result for a white pixel of each alpha, premultiplied BGRA in memory order. */
    void tabulate (const SkColorFilter& filter, std::array<uint32_t, 256>& table)
    {
        const auto byte = [] (float v) { return (uint32_t) std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f); };
        for (size_t a = 0; a < table.size(); ++a)
        {
            // White input is enough because the trace is stroked in white: only the alpha differs
            // between glow pixels. Colours are multiplied by alpha before rounding, so 0.8 at
            // alpha 0.5 is stored as 102 and its alpha as 128.
            const auto c = filter.filterColor4f ({ 1.0f, 1.0f, 1.0f, (float) a / 255.0f });
            const auto alpha = std::clamp (c.fA, 0.0f, 1.0f);
            const uint8_t bytes[4] { (uint8_t) byte (c.fB * alpha), (uint8_t) byte (c.fG * alpha), (uint8_t) byte (c.fR * alpha), (uint8_t) byte (alpha) };
            std::memcpy (&table[a], bytes, 4);
        }
    }

    SkColor packed (const CVNSketchColour& c, float alpha) noexcept
    {
        return (SkColor) colourToARGB (CVNSketchColour { c[0], c[1], c[2], alpha });
    }
}

//==============================================================================
bool CVN0347SoftRuveCurve::OwnSurface::matches (SkCanvas* like) const
{
    const auto size = like->getBaseLayerSize();
    return surface != nullptr && surface->width() == size.width() && surface->height() == size.height();
}

void CVN0347SoftRuveCurve::OwnSurface::make (SkCanvas* like)
{
    // The surface draws straight into pixels without owning them, so it goes before the array may
    // be replaced. An empty canvas leaves surface null, which drawTrace tests for.
    surface.reset();
    const auto size = like->getBaseLayerSize();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const auto bytes = (uint32_t) size.width() * (uint32_t) size.height() * 4u;
    if (pixels.size() != bytes)
        pixels = CVNArray<uint8_t> (bytes);
    // BGRA: JUCE's own layout, drawn from without a copy.
    surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (size.width(), size.height(), kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                           pixels.data(), (size_t) size.width() * 4u);
    if (surface != nullptr)
    {
        // With the same matrix, a trace in layer units lands on the same device pixels as on the
        // canvas. The clear is needed because an array of unchanged size is reused with its old
        // contents.
        surface->getCanvas()->setMatrix (canvasMatrix (like));
        surface->getCanvas()->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
    }
}

//==============================================================================
CVN0347SoftRuveCurve::CVN0347SoftRuveCurve (const juce::XQVProduct& productIn, int idIn, const XQSketchAudioParams& audioIn)
    : CVNSketch (productIn, idNamed (productIn, "Soft Ruve Meter", idIn), {}), audio (checkedAudio (audioIn)), decimation (decimationFor (audioIn.dspSampleRate)),
      pointsPerFrame (pointsPerFrameFor (audioIn.dspSampleRate, decimation)),
      capacity (capacityFor (pointsPerFrame, audioIn.dspBlockSize, decimation)), ring (2, capacity, false), scratch (2, capacity),
      peakFall (std::exp (peakFallNepers))
{
    // rebuildColours reads three floats for the light theme and three for the dark one from each
    // role, so fewer than six are refused here, before it indexes them.
    for (const auto* name : { "meter", "fill", "alt" })
    {
        const auto found = definition->namedColours.find (name);
        if (found == definition->namedColours.end() || found->second.size() < 6)
            throw std::out_of_range ("invalid map<K, T> key");
    }
    tracePaint.setAntiAlias (true);
    tracePaint.setStyle (SkPaint::kStroke_Style);
    tracePaint.setStrokeJoin (SkPaint::kRound_Join);
    tracePaint.setPathEffect (SkCornerPathEffect::Make (traceCornerRadius));
    tracePaint.setStrokeWidth (traceWidth);
    tracePaint.setColor (SkColor4f { 1.0f, 1.0f, 1.0f, 1.0f });
    tracePaint.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (traceBlurRadius), true));
    rebuildColours();

    defineSkiaDrawLayer (0, [this] (SkCanvas* c) { drawFrame (c); });
    defineSkiaDrawLayer (1, [this] (SkCanvas* c) { drawTrace (c); });
    defineSkiaDrawLayer (2, [this] (SkCanvas* c) { drawLevelBars (c); });
    // The trace is read back for its trail every redraw: keep it in memory.
    drawLayers[1].surfaceKind = 2;
    defineSkiaDrawLayerAnimatesContinuously (1, [this] { return ring.getCount() >= pointsPerFrame || fadeRedrawsLeft > 0; });
}

CVN0347SoftRuveCurve::~CVN0347SoftRuveCurve() = default;

void CVN0347SoftRuveCurve::rebuildColours()
{
    const auto pick = [this] (const char* name)
    {
        const auto& v = definition->namedColours.at (name);
        const size_t o = dark ? 3 : 0;
        return CVNSketchColour { v[o], v[o + 1], v[o + 2], 1.0f };
    };
    meterColour = pick ("meter");
    fillColour = pick ("fill");
    altColour = pick ("alt");
    const auto& own = definition->colour;
    const CVNSketchColour ownColour { own.red, own.green, own.blue, 1.0f };

    // The threshold table first, then the colour: a thin core of the blurred line.
    const auto threshold = makeThresholdTableFilter (glowThreshold, glowRamp);
    tabulate (*composeColorFilter (colourMatrix (fillColour, trailAlpha), threshold), trailTable);
    tabulate (*composeColorFilter (colourMatrix (altColour, 1.0f), threshold), litTable);
    tabulate (*composeColorFilter (colourMatrix (ownColour, 1.0f), threshold), litSaturatedTable);

    // The translucent meter colour below 0 dB (within W - 26 of the corner), opaque beyond.
    const auto W = definition->bounds.getWidth(), H = definition->bounds.getHeight();
    // Two stops at the same position make a hard edge. The centre is 2 units in from the corner,
    // the middle of the visible half of each bar. With W = 200, p is 174 / 198, so along the
    // bottom the colour changes at x = 2 + 174 = 176, which is W - headroomUnits.
    const SkColor colours[3] { packed (meterColour, meterRoleAlpha), packed (meterColour, meterRoleAlpha), packed (ownColour, 1.0f) };
    const auto p = (W - 2.0f - headroomUnits) / (W - 2.0f);
    const SkScalar stops[3] { 0.0f, p, p };
    barShader = SkGradientShader::MakeRadial ({ 2.0f, H - 2.0f }, W - 2.0f, colours, stops, 3, SkTileMode::kClamp);
}

//==============================================================================
void CVN0347SoftRuveCurve::onEnvelopeData (const MeterData& data) noexcept
{
    const auto* block = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>*> (&data);
    if (block == nullptr || block->buffer.numChannels < 2)
        return;
    // A delivery longer than the ring keeps its first points.
    const auto n = std::min ({ block->numSamples, block->capacity, capacity });
    if (n == 0)
        return;

    // Makes room by taking the oldest points, so the write below fits whole: with 20 places free
    // and 103 points arriving, 83 old ones go.
    const auto excess = (int64_t) n - (int64_t) ring.getFree();
    if (excess > 0)
        ring.consume (std::min ((unsigned) excess, ring.getCount()));

    const auto W = definition->bounds.getWidth(), H = definition->bounds.getHeight();
    for (uint32_t c = 0; c < 2; ++c)
    {
        const auto* x = block->buffer.channels[c];
        auto* out = scratch.channels[c];
        // Silence (and anything that is no level) is held at -120 dB, so every point is finite.
        for (uint32_t i = 0; i < n; ++i)
        {
            // A NaN fails the comparison and so takes the floor too. nextPointsVisible relies on
            // this: its minimum and maximum need numbers that can be ordered.
            const auto v = x[i] >= levelFloor ? x[i] : levelFloor;
            out[i] = v <= levelCeiling ? v : levelCeiling;
        }
        vCVN_vToDecibels (out, out, n);
        vCVN_vMapRange (out, { lowDecibels, highDecibels }, out, c == 0 ? std::pair { 0.0f, W } : std::pair { H, 0.0f }, n);
    }
    ring.write (scratch.channels.data(), n);
}

void CVN0347SoftRuveCurve::onPeakData (const MeterData& data) noexcept
{
    const auto* values = dynamic_cast<const SharedMeterTypes::DataArray<float>*> (&data);
    if (values == nullptr || values->count < 2)
        return;
    const auto before = values->values[0], after = values->values[1];
    const auto level = [] (float v) { return std::isfinite (v) && v >= 0.0f; };
    // One bad value refuses both, so the two targets stay a pair from one message.
    if (! level (before) || ! level (after))
        return;
    inputTarget = before;
    outputTarget = after;
    inputValid = outputValid = true;
}

// Tests the bounding box of the points, not the line itself, so it can say yes for a curve that
// only passes by a corner, but does not miss one that crosses the layer. A single point makes no
// line and counts as invisible.
bool CVN0347SoftRuveCurve::nextPointsVisible() const noexcept
{
    const auto k = std::min (ring.getCount(), pointsPerFrame);
    if (k < 2)
        return false;
    const auto* x = ring.getReadPointer (0);
    const auto* y = ring.getReadPointer (1);
    const auto [xLow, xHigh] = std::minmax_element (x, x + k);
    const auto [yLow, yHigh] = std::minmax_element (y, y + k);
    const auto W = definition->bounds.getWidth(), H = definition->bounds.getHeight();
    return *xHigh >= -glowMargin && *xLow <= W + glowMargin && *yHigh >= -glowMargin && *yLow <= H + glowMargin;
}

// Hidden points are discarded in whole frames, and a shorter remainder waits for the points that
// complete it. pointsPerFrame is at least 1, so each pass of that loop shrinks the ring and it
// ends.
void CVN0347SoftRuveCurve::animate (float)
{
    const auto follow = [this] (bool valid, float target, float& shown)
    {
        if (! valid)
            return;
        // A rise shows at once. A fall covers about 7.4 % of the remaining distance per call,
        // whatever time the call reports: from 1 towards 0 the value goes to 0.926, then 0.858.
        shown = target > shown ? target : (shown - target) * peakFall + target;
    };
    follow (inputValid, inputTarget, displayedInput);
    follow (outputValid, outputTarget, displayedOutput);

    // Points that would draw nothing on the layer (silence lands far off the plot) are
    // taken now, so an idle trace does not redraw.
    while (ring.getCount() >= pointsPerFrame && ! nextPointsVisible())
        ring.consume (pointsPerFrame);

    const auto bars = barEnds();
    // Movements under a 64th of a unit ask for no redraw. drawnBars starts at -1, outside what
    // barEnds can return, so the first call asks for one.
    if (std::abs (bars.fX - drawnBars.fX) >= 1.0f / 64.0f || std::abs (bars.fY - drawnBars.fY) >= 1.0f / 64.0f)
        drawLayers[2].redrawState = std::max (drawLayers[2].redrawState, 1u);
}

void CVN0347SoftRuveCurve::resetMeters()
{
    // Without valid targets animate leaves the displayed peaks at zero until a new message comes.
    // The trail is not cleared here and goes on fading while fadeRedrawsLeft counts down.
    inputValid = outputValid = false;
    displayedInput = displayedOutput = 0.0f;
    ring.reset();
}

void CVN0347SoftRuveCurve::releaseGpuResources()
{
    for (auto* own : { &glow, &trailGlow, &litGlow, &previous })
        own->drop();
    hasPrevious = false;
    CVNSketch::releaseGpuResources();
}

void CVN0347SoftRuveCurve::darkModeChanged()
{
    rebuildColours();
}

//==============================================================================
void CVN0347SoftRuveCurve::drawFrame (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto W = definition->bounds.getWidth(), H = definition->bounds.getHeight();
    const auto Q = SkRect::MakeLTRB (0.0f, headroomUnits, W - headroomUnits, H);
    // Only the inner half of the blurred line stays: an inner shadow round the plot.
    const auto save = canvas->getSaveCount();
    canvas->save();
    canvas->ruveRect (Q, SkClipOp::kIntersect, true);
    drawSoftFrame (canvas, Q);
    canvas->restoreToCount (save);
}

void CVN0347SoftRuveCurve::drawTrace (SkCanvas* canvas)
{
    // Two or more points leave the ring even when there is no canvas or none of them is visible,
    // so the ring moves on with each redraw. A single point stays and begins a later segment.
    const auto k = std::min (ring.getCount(), pointsPerFrame);
    trace.reset();
    bool visible = false;
    if (k >= 2)
    {
        visible = nextPointsVisible();
        const auto* x = ring.getReadPointer (0);
        const auto* y = ring.getReadPointer (1);
        trace.moveTo (x[0], y[0]);
        for (unsigned i = 1; i < k; ++i)
            trace.lineTo (x[i], y[i]);
        ring.consume (k);
    }
    if (canvas == nullptr)
        return;

    // The glow surfaces hold device pixels of this canvas: drawn back with the matrix reset,
    // they line up at any display scale and keep its sharpness. The glow is filtered only
    // where the newest segment can have left pixels.
    const auto matrix = canvasMatrix (canvas);
    auto glowArea = matrix.mapRect (trace.getBounds());
    // Half the stroke, three sigmas of blur and one spare unit, scaled because glowArea is already
    // in device pixels.
    const auto reach = (traceWidth * 0.5f + 3.0f * SkBlurMask::ConvertRadiusToSigma (traceBlurRadius) + 1.0f) * matrix.getMaxScale();
    glowArea.outset (reach, reach);
    const auto drawDevicePixels = [canvas] (SkSurface& surface, const SkSamplingOptions& sampling, const SkPaint* paint, const SkRect* clip)
    {
        const auto save = canvas->getSaveCount();
        canvas->save();
        canvas->resetMatrix();
        if (clip != nullptr)
            canvas->clipRect (*clip);
        surface.draw (canvas, 0.0f, 0.0f, sampling, paint);
        canvas->restoreToCount (save);
    };

    if (hasPrevious && previous.matches (canvas))
    {
        SkPaint fade;
        fade.setAntiAlias (true);
        // The factor is about 0.968 per redraw, so a segment left at alpha 0.1 is at 0.002 after
        // 120 of them, less than one 8-bit step of 1 / 255.
        fade.setAlphaf (std::pow (0.019999981f, 0.008333334f)); // 2 % after 120 redraws
        drawDevicePixels (*previous.surface, {}, &fade, nullptr);
    }

    bool lit = false;
    SkRect area;
    if (visible)
    {
        for (auto* own : { &glow, &trailGlow, &litGlow })
            if (! own->matches (canvas))
                own->make (canvas);
        auto* g = glow.surface != nullptr ? glow.surface->getCanvas() : nullptr;
        if (g != nullptr && trailGlow.surface != nullptr && litGlow.surface != nullptr)
        {
            g->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
            g->drawPath (trace, tracePaint);
            // The loop below reads the glow's bytes directly, so the drawing has to be complete by
            // then.
            g->flush();

            // Both filtered glows, only where the segment can have left pixels.
            const int w = glow.surface->width(), h = glow.surface->height();
            // Rounded out to whole pixels and then cut to the surface, which keeps the byte
            // offsets below inside the arrays. A segment wholly outside lights nothing.
            auto bounds = glowArea.roundOut();
            if (bounds.intersect (SkIRect::MakeWH (w, h)))
            {
                const auto& litColours = saturation ? litSaturatedTable : litTable;
                const auto* source = glow.pixels.data();
                auto* trailOut = trailGlow.pixels.data();
                auto* litOut = litGlow.pixels.data();
                for (int y = bounds.fTop; y < bounds.fBottom; ++y)
                    for (int x = bounds.fLeft; x < bounds.fRight; ++x)
                    {
                        const auto i = ((size_t) y * (size_t) w + (size_t) x) * 4u;
                        const auto a = source[i + 3];
                        std::memcpy (trailOut + i, &trailTable[a], 4);
                        std::memcpy (litOut + i, &litColours[a], 4);
                    }
                // Outside these bounds the two filtered surfaces still hold pixels of earlier
                // segments, so both are drawn clipped to this area.
                area = SkRect::Make (bounds);
                drawDevicePixels (*trailGlow.surface, {}, nullptr, &area);
                lit = true;
            }
        }
    }

    // The trail for the next redraw: the faded one with the newest segment at a tenth.
    if (auto* own = canvas->getSurface())
    {
        if (! previous.matches (canvas))
            previous.make (canvas);
        if (previous.surface != nullptr)
        {
            // The copy is taken between the two draws of the newest segment: taken later, it would
            // hold the full-strength line, and the trail would no longer be faint.
            canvas->flush();
            const auto size = canvas->getBaseLayerSize();
            own->device().readArea (SkIRect::MakeWH (size.width(), size.height()), previous.pixels.data(), (size_t) size.width() * 4u);
            hasPrevious = true;
        }
    }

    // The newest segment at full strength, for this redraw only.
    if (lit)
        drawDevicePixels (*litGlow.surface, {}, nullptr, &area);

    // Each lit segment restarts the count. At zero, with less than a full frame of points waiting,
    // layer 1 stops animating.
    fadeRedrawsLeft = lit ? fadeRedraws : std::max (0, fadeRedrawsLeft - 1);
}

SkPoint CVN0347SoftRuveCurve::barEnds() const noexcept
{
    const auto W = definition->bounds.getWidth(), H = definition->bounds.getHeight();
    const auto span = highDecibels - lowDecibels;
    // A displayed peak of zero gives a logarithm of minus infinity, which the clamp turns into x =
    // 0 and y = H, a bar without length. A peak of 0.5 is -6.02 dB, so x is W * 53.98 / 70, about
    // 0.771 W.
    const auto x = W * (std::log (displayedInput) * decibelsPerNeper - lowDecibels) / span;
    const auto y = H - H * (std::log (displayedOutput) * decibelsPerNeper - lowDecibels) / span;
    return { std::clamp (x, 0.0f, W), std::clamp (y, 0.0f, H) };
}

void CVN0347SoftRuveCurve::drawLevelBars (SkCanvas* canvas)
{
    const auto ends = barEnds();
    drawnBars = ends;
    if (canvas == nullptr)
        return;
    const auto H = definition->bounds.getHeight();

    // Half of the stroke lies outside the layer: bars 4 units wide along its edges.
    SkPath bars;
    // The exact comparison works because the clamp returns H itself for a bar without length. Both
    // bars form one path through the corner, so they meet in a joined stroke and the translucent
    // colour is not laid twice there.
    if (ends.fY != H)
    {
        bars.moveTo (0.0f, ends.fY);
        bars.lineTo (0.0f, H);
    }
    if (ends.fX != 0.0f)
    {
        if (bars.isEmpty())
            bars.moveTo (0.0f, H);
        bars.lineTo (ends.fX, H);
    }
    if (bars.isEmpty())
        return;

    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setShader (barShader);
    paint.setStyle (SkPaint::kStroke_Style);
    paint.setStrokeWidth (barWidth);
    canvas->drawPath (bars, paint);
}
