/*
 * Turns blocks of audio or gain samples into needle positions and draws them over an arc scale
 * with a lamp and a caption. onMeterData checks a block and queues its samples, per channel or
 * combined into one; animate empties the queue into smoothed mean squares, moves needles and lamp,
 * and asks for a redraw when the change is visible. Layer 0 holds the scale, layer 1 the needles,
 * lamp and caption. Marks and needles share one exponent and range, so a change to the reference,
 * exponent or ticks has to go through rebuildScale, which converts the marks again and resets the
 * levels.
 */
#include "plugins/rsqa/CVNVUMeter.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float nepersPerDecibel = 0.115129255f;
    constexpr float minorTickLength = 3.0f, majorTickLength = 6.0f, scaleStroke = 0.5f;
    constexpr float labelGap = 6.0f, labelMinimumLeft = 2.0f;
    // Skia counts degrees clockwise from the right, so straight up is -90; the arc runs from
    // -132.5 to -47.5, 42.5 to either side of it.
    constexpr float arcStartDegrees = -132.5f, arcSweepDegrees = 84.99999f;
    constexpr float hubFraction = 0.2f;
    constexpr float captionBottomMargin = 14.0f;
    constexpr float lampAlpha = 0.5f, lampOutlineAlpha = 0.35f, lampOutlineWidth = 0.5f;
    constexpr float lampInsetFromCentre = 19.0f, lampRowInset = 7.0f;
    constexpr uint32_t themedTextColour = 0x66ffffff;
    /** The lamp's per-frame factors: within 3 frames to 1 %, out in 60. */
    const float lampRise = std::pow (0.01f, 1.0f / 3.0f), lampFall = std::pow (0.01f, 1.0f / 60.0f);

    const XQSketchAudioParams& checkedAudio (const XQSketchAudioParams& audio)
    {
        // The negated comparison also rejects NaN, while an infinite rate passes it and needs its
        // own test. A block size of 0 would be a division by zero in queueCapacity.
        if (audio.dspBlockSize == 0 || ! (audio.dspSampleRate > 0.0) || ! std::isfinite (audio.dspSampleRate))
            throw std::invalid_argument ("CVNVUMeter: audio parameters without a block size or a rate");
        return audio;
    }

    /** Samples for at least 1/30 s, in whole blocks. */
    unsigned queueCapacity (const XQSketchAudioParams& a)
    {
        // At 48000 Hz with blocks of 512, 1600 samples are 3.125 blocks, rounded up to 4, so 2048
        // samples.
        return a.dspBlockSize * (unsigned) std::ceil (a.dspSampleRate / 30.0 / (double) a.dspBlockSize);
    }

    // The settings setMode installs together. Ballistics 0 works on sample magnitudes, 1 and 2 on
    // gains. With lampPeakOnly false, a needle at its end stop lights the lamp as well as a peak
    // does.
    struct ModeRow
    {
        const char* caption;
        float reference, exponent;
        int ballistics;
        float rangeHigh;
        float lampThreshold;
        bool lampPeakOnly;
        std::vector<float> major, minor;
        std::vector<CVNVUMeter::Label> labels;
    };

    // The table is built on the first call and then kept, so the returned reference stays valid.
    // The index must be 0 to 3, which setMode checks. In mode 0 the range ends at -3 + 3 = 0 dB,
    // an amplitude of 1.
    const ModeRow& modeRow (int mode)
    {
        static const ModeRow rows[4] = {
            { "vu", -3.0f, 0.73f, 0, 3.0f, 1.0f, true, { -20, -10, -5, 0 }, { -15, -7, -3, -2, -1, 1, 2, 3 },
              { { -20, "20" }, { -5, "5" }, { 0, "0" } } },
            // The percentages mark amplitudes 0.01, 0.05 and 0.1.
            { "%", 0.0f, 0.75f, 0, -18.25f, 0.1f, false, { -40, -26.0206f, -20 }, {},
              { { -40, "1" }, { -26.0206f, "5" }, { -20, "10" } } },
            { "gr", 0.0f, 0.85f, 1, 0.0f, 1.0f, false, { -20, -10, -5, 0 }, { -15, -7, -3, -2, -1 },
              { { -20, "20" }, { -10, "10" }, { -5, "5" }, { -3, "3" }, { -1, "1" } } },
            { "gr", 0.0f, 0.85f, 2, 0.0f, 1.0f, false, { -20, -10, -5, 0 }, { -15, -7, -3, -2, -1 },
              { { -20, "20" }, { -10, "10" }, { -5, "5" }, { -3, "3" }, { -1, "1" } } },
        };
        return rows[mode];
    }

    SkColor4f opaque (const std::array<float, 3>& c) noexcept { return { c[0], c[1], c[2], 1.0f }; }
}

// The radius is the smaller of what half the width allows at the arc's ends and the height, less 6
// units. The pivot lies a tenth of the radius below the bottom edge and the hub's radius is a
// fifth, so a cap a tenth of the radius high shows. The drawn position starts at -1, outside the 0
// to 1 of a real one, so the first animate sees a change.
CVNVUMeter::CVNVUMeter (const juce::XQVProduct& productIn, int idIn, const XQSketchAudioParams& audioIn, bool)
    : CVNSketch (productIn, idNamed (productIn, "Sidebar", idIn), {}), audio (checkedAudio (audioIn)),
      radius (std::min (definition->bounds.getWidth() * 0.5f / std::sin (halfSweep), definition->bounds.getHeight()) - 6.0f),
      pivotX (definition->bounds.getWidth() * 0.5f), pivotY (definition->bounds.getHeight() + radius * 0.1f),
      hubRadius (radius * hubFraction), fifo (1, queueCapacity (audioIn), false), combined (audioIn.dspBlockSize),
      work (queueCapacity (audioIn)), meanSquares (1, 0.0f), positions (1, 0.0f),
      sampleFactor (std::exp (-settleNepers / ((float) audioIn.dspSampleRate * settleSeconds))), drawnPositions (1, -1.0f)
{
    defineSkiaDrawLayer (0, [this] (SkCanvas* c) { drawScale (c); });
    defineSkiaDrawLayer (1, [this] (SkCanvas* c) { drawNeedles (c); });
    drawLayers[0].meterLayer = false;
    setTextStyles (juce::XQVTextBoldNarrow, 12.0f, 9.0f);
    // Stands until setMode brings a mode's own reference; rebuildScale needs it to convert the
    // marks.
    reference = -18.0f;
    rebuildScale();
}

CVNVUMeter::~CVNVUMeter() = default;

//==============================================================================
void CVNVUMeter::setMode (int mode)
{
    // An unknown mode leaves the meter as it was.
    if (mode < 0 || mode > 3)
        return;
    // Queued samples were combined for the old ballistics, as largest magnitude or smallest gain,
    // so they are dropped before the kind changes.
    resetMeters();
    const auto& row = modeRow (mode);
    currentMode = mode;
    ballistics = row.ballistics;
    // Magnitudes and gains have a range each; the one not written here keeps its last value.
    if (ballistics == 0)
        rangeA = { minusInfinity, row.rangeHigh };
    else
        rangeB = { minusInfinity, row.rangeHigh };
    lampThreshold = row.lampThreshold;
    lampPeakOnly = row.lampPeakOnly;
    majorTicks = row.major;
    minorTicks = row.minor;
    labels = row.labels;
    reference = row.reference;
    exponent = row.exponent;
    setTitle (row.caption);
    // Comes last because it converts with the ticks, range, reference and exponent set above.
    rebuildScale();
}

void CVNVUMeter::setTitle (std::string title)
{
    // A null blob means no text has been shaped yet, so the first call goes through even if the
    // title matches.
    if (title == caption && shapedCaption.blob != nullptr)
        return;
    caption = std::move (title);
    shapedCaption.setText (caption, captionStyle, { 0.0f, 0.0f });
    // The maximum raises the redraw state without lowering a higher value already waiting.
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
}

// Takes dB values relative to the reference; they stand until the next setMode replaces them.
void CVNVUMeter::setScaleValues (std::vector<float> major, std::vector<float> minor)
{
    majorTicks = std::move (major);
    minorTicks = std::move (minor);
    rebuildScale();
}

void CVNVUMeter::setScaleLabels (std::vector<Label> newLabels)
{
    labels = std::move (newLabels);
    rebuildScale();
}

void CVNVUMeter::setTextStyles (int font, float captionSize, float labelSize)
{
    const auto colour = colourToARGB (scaleColour);
    setTextStyles (juce::XQVTextStyle (font, captionSize, colour, 1), juce::XQVTextStyle (font, labelSize, colour, 1));
}

// Justification is forced to 1 whatever the styles carry, and once darkModeChanged has run, the
// themed colour replaces theirs. The parameter hides the member of the same name, hence
// this->caption for the text.
void CVNVUMeter::setTextStyles (const juce::XQVTextStyle& caption, const juce::XQVTextStyle& label)
{
    captionStyle = caption;
    labelStyle = label;
    captionStyle.justification = labelStyle.justification = 1;
    if (themed)
        captionStyle.colour = labelStyle.colour = themedTextColour;
    shapedCaption.setText (this->caption, captionStyle, { 0.0f, 0.0f });
    shapeLabels();
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
}

void CVNVUMeter::setReferenceLevel (float dB)
{
    // An unchanged value returns early, since a rebuild would drop the needles to rest.
    if (dB == reference)
        return;
    reference = dB;
    rebuildScale();
}

void CVNVUMeter::setExponent (float p)
{
    if (p == exponent)
        return;
    exponent = p;
    rebuildScale();
}

// With reference -3 and exponent 0.73, the mark 0 gives 0.708^0.73 = 0.777. updateNeedles gets the
// same number from a root mean square of 0.708, so the needle then stands on that mark.
float CVNVUMeter::convert (float dB) const noexcept
{
    // (10^((ref + v) / 20))^p; minus infinity is 0.
    const auto amplitude = std::exp ((reference + dB) * nepersPerDecibel);
    return exponent != 1.0f ? std::pow (amplitude, exponent) : amplitude;
}

// Works from the dB originals, which stay untouched for the next rebuild; converting converted
// values would apply reference and exponent twice.
void CVNVUMeter::rebuildScale()
{
    convertedMajor.resize (majorTicks.size());
    std::transform (majorTicks.begin(), majorTicks.end(), convertedMajor.begin(), [this] (float v) { return convert (v); });
    convertedMinor.resize (minorTicks.size());
    std::transform (minorTicks.begin(), minorTicks.end(), convertedMinor.begin(), [this] (float v) { return convert (v); });
    convertedLabels = labels;
    for (auto& label : convertedLabels)
        label.value = convert (label.value);
    convertedRangeA = { convert (rangeA.first), convert (rangeA.second) };
    convertedRangeB = { convert (rangeB.first), convert (rangeB.second) };
    shapeLabels();
    // Also marks layer 0 for redraw. Layer 1 is marked separately below, because resetMeters
    // leaves it alone when no data has come in.
    resetMeters();
    drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
}

// Keeps the shaped texts in step with labels by index, which is how drawScale pairs a text with
// its converted value.
void CVNVUMeter::shapeLabels()
{
    shapedLabels.resize (labels.size());
    for (size_t i = 0; i < labels.size(); ++i)
        shapedLabels[i].setText (labels[i].text, labelStyle, { 0.0f, 0.0f });
}

// Replaces the queue and the per-channel arrays, so neither onMeterData nor animate may be running
// meanwhile. Positions and drawn positions must keep equal lengths, since drawNeedles copies one
// into the other; the -1 makes the next animate redraw.
void CVNVUMeter::setPerChannel (bool separate, unsigned channels)
{
    perChannel = separate;
    channelCount = separate ? std::max (1u, channels) : 1u;
    fifo = CVNCircularBuffer<float> (channelCount, queueCapacity (audio), false);
    meanSquares.assign (channelCount, 0.0f);
    positions.assign (channelCount, 0.0f);
    drawnPositions.assign (channelCount, -1.0f);
    hasData = false;
}

//==============================================================================
void CVNVUMeter::onMeterData (const MeterData& data) noexcept
{
    const auto* block = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>*> (&data);
    if (block == nullptr)
        return;
    const auto sourceChannels = block->buffer.numChannels;
    auto n = std::min (block->numSamples, block->capacity);
    if (n == 0 || sourceChannels == 0)
        return;
    for (uint32_t c = 0; c < sourceChannels; ++c)
    {
        const auto* x = block->buffer.channels[c];
        bool finite = true;
        // The comparison fails for NaN and infinities alike. One such sample drops the block for
        // all channels, because animate feeds its state back and a NaN would stay in meanSquares.
        for (uint32_t i = 0; i < n; ++i)
            finite = finite && std::abs (x[i]) <= FLT_MAX;
        if (! finite)
            return;
    }
    // Set after the checks, so that resetMeters knows there is something to clear.
    hasData = true;

    // Only the newest samples fit when the block is longer than the queue.
    const auto capacity = fifo.getCapacity();
    // With a capacity of 2048, a block of 3000 skips its first 952 samples.
    uint32_t offset = n > capacity ? n - capacity : 0;
    n -= offset;

    // The combining buffer is one DSP block long, so longer data goes through in pieces that fit
    // it.
    const auto chunkLength = combined.size();
    while (n > 0)
    {
        const auto m = std::min (n, chunkLength);
        // Makes room by dropping the oldest samples: with 100 free and 512 to write, 412 go.
        if (fifo.getFree() < m)
            fifo.consume (m - fifo.getFree());

        if (perChannel)
        {
            std::array<const float*, 16> sources {};
            const float* const* src = sources.data();
            // Needles beyond the source's channels repeat its last one, so a mono block moves both
            // of two needles.
            for (unsigned c = 0; c < channelCount && c < sources.size(); ++c)
                sources[c] = block->buffer.channels[std::min (c, sourceChannels - 1)] + offset;
            if (channelCount <= sources.size())
                fifo.write (src, m);
        }
        else
        {
            auto* out = combined.data();
            if (ballistics == 0)
            {
                // The largest magnitude across the channels.
                simdDispatcher->absoluteFloat (block->buffer.channels[0] + offset, out, (int) m);
                for (uint32_t c = 1; c < sourceChannels; ++c)
                    simdDispatcher->maximumMagnitudeFloat (out, block->buffer.channels[c] + offset, out, (int) m);
            }
            else
            {
                // Gains: the largest reduction wins.
                std::memcpy (out, block->buffer.channels[0] + offset, sizeof (float) * m);
                for (uint32_t c = 1; c < sourceChannels; ++c)
                {
                    // Gains of 0.5 and 0.8 give 0.5, the deeper reduction of about 6 dB.
                    const auto* x = block->buffer.channels[c] + offset;
                    for (uint32_t i = 0; i < m; ++i)
                        out[i] = std::min (out[i], x[i]);
                }
            }
            const float* src = out;
            fifo.write (&src, m);
        }
        offset += m;
        n -= m;
    }
}

// Smoothing advances per sample, not per call. When nothing is queued the needles hold their
// place, while the lamp still moves towards its target.
void CVNVUMeter::animate (float)
{
    // Every sample queued since the last frame, whatever the frame rate.
    const auto k = fifo.getCount();
    float peakSquare = 0.0f;
    if (k > 0)
    {
        auto* squares = work.data();
        for (unsigned c = 0; c < channelCount; ++c)
        {
            simdDispatcher->squareFloat (fifo.getReadPointer (c), squares, (int) k);
            // The distance between state and input shrinks by sampleFactor with each smoothed
            // sample, and the state carries over from frame to frame.
            auto state = meanSquares[c];
            float smallest = squares[0], largest = squares[0];
            for (unsigned i = 1; i < k; ++i)
            {
                smallest = std::min (smallest, squares[i]);
                largest = std::max (largest, squares[i]);
            }
            // The largest square over the channels feeds the lamp, which reacts to single samples
            // where the needles follow the average.
            peakSquare = std::max (peakSquare, largest);
            // The values are squared gains: from a state of 1, a gain of 0.5 sets 0.25 at once.
            // Such a frame is not smoothed, so the way back up starts with the next frame that
            // holds nothing below the state.
            if (ballistics == 2 && smallest < state)
                state = smallest; // a fall of the gain shows at once
            else
                for (unsigned i = 0; i < k; ++i)
                    state = squares[i] + (state - squares[i]) * sampleFactor;
            meanSquares[c] = state;
        }
        // Follows the channel loop because the channels are released together.
        fifo.consume (k);
        updateNeedles();
    }

    if (ballistics == 0)
    {
        // With no new samples peakSquare is 0, so the lamp fades, unless the mode also tests the
        // needles and one stands at its end.
        float target = 0.0f;
        if (std::sqrt (peakSquare) >= lampThreshold)
            target = 1.0f;
        else if (! lampPeakOnly)
            target = std::any_of (positions.begin(), positions.end(), [] (float q) { return q >= 1.0f; }) ? 1.0f : 0.0f;
        // From 0 towards 1 the level goes 0.785, 0.954, 0.990 in three frames; on the way down to
        // 0 a frame keeps about 0.926 of it.
        lampLevel = target + (lampLevel - target) * (target > lampLevel ? lampRise : lampFall);
    }
    else
    {
        lampLevel = 0.0f;
    }

    // The needles and the lamp are drawn again when they moved by 1/64 unit at the tip or
    // half a step of 255 in the lamp's strength.
    bool changed = std::abs (lampLevel * lampAlpha - drawnLamp * lampAlpha) * 255.0f >= 0.5f;
    // Compares with the positions last drawn, not those of the previous frame, so slow movements
    // add up until they are worth a redraw.
    for (size_t c = 0; c < positions.size() && ! changed; ++c)
        changed = std::abs (positions[c] - drawnPositions[c]) * sweep * radius >= 1.0f / 64.0f;
    if (changed)
        drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
}

void CVNVUMeter::updateNeedles() noexcept
{
    for (unsigned c = 0; c < channelCount; ++c)
    {
        auto v = std::sqrt (meanSquares[c]);
        if (exponent != 1.0f)
            v = std::pow (v, exponent);
        const auto q = positionOf (v);
        // positionOf does not clamp, so the needle is pinned to the ends of the arc here; a result
        // that is not finite rests at 0.
        positions[c] = std::isfinite (q) ? std::clamp (q, 0.0f, 1.0f) : 0.0f;
    }
}

// Linear between the range ends, with the argument already converted. A value outside the range
// lands outside 0 to 1, and an empty range gives 0 instead of a division by zero.
float CVNVUMeter::positionOf (float converted) const noexcept
{
    const auto [low, high] = getRange();
    return high > low ? (converted - low) / (high - low) : 0.0f;
}

// The angle counts from the left horizontal: the drawing code subtracts cosine and sine from the
// pivot, so pi / 2 points straight up and q = 0 leans left by halfSweep.
float CVNVUMeter::angleOf (float q) noexcept
{
    return pi * 0.5f + (q * sweep - halfSweep);
}

void CVNVUMeter::resetMeters()
{
    if (hasData)
    {
        lampLevel = 0.0f;
        std::fill (meanSquares.begin(), meanSquares.end(), 0.0f);
        fifo.reset();
        hasData = false;
        // The needles go back to rest at once, not when the next block comes: a stopped
        // host sends none.
        updateNeedles();
        drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
    }
    // Outside the condition, because rebuildScale relies on it to redraw the scale even before
    // data has arrived.
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVNVUMeter::darkModeChanged()
{
    // The sidebar keeps its colours in both themes.
    scaleColour = { 1.0f, 1.0f, 1.0f, 0.4f };
    // Remembered so that setTextStyles keeps this colour for styles set later.
    themed = true;
    captionStyle.colour = labelStyle.colour = themedTextColour;
    // The shaped texts hold a style of their own; a new colour changes no glyphs or bounds, so
    // nothing is shaped again.
    shapedCaption.style.colour = themedTextColour;
    for (auto& label : shapedLabels)
        label.style.colour = themedTextColour;
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
}

//==============================================================================
void CVNVUMeter::drawScale (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto cx = pivotX, cy = pivotY, r = radius;

    SkPaint stroke;
    stroke.setAntiAlias (true);
    stroke.setStyle (SkPaint::kStroke_Style);
    stroke.setStrokeWidth (scaleStroke);
    stroke.setColor (SkColor4f { scaleColour[0], scaleColour[1], scaleColour[2], scaleColour[3] });

    // Ticks grow inwards from the arc and use the needles' own mapping, so a needle at the same
    // value lies on the tick.
    const auto tick = [&] (float converted, float length)
    {
        const auto theta = angleOf (positionOf (converted));
        const auto c = std::cos (theta), s = std::sin (theta);
        canvas->drawLine (cx - (r - length) * c, cy - (r - length) * s, cx - r * c, cy - r * s, stroke);
    };
    for (const auto v : convertedMinor)
        tick (v, minorTickLength);
    for (const auto v : convertedMajor)
        tick (v, majorTickLength);

    SkPath arc;
    arc.addArc (SkRect::MakeLTRB (cx - r, cy - r, cx + r, cy + r), arcStartDegrees, arcSweepDegrees);
    canvas->drawPath (arc, stroke);

    for (size_t i = 0; i < convertedLabels.size() && i < shapedLabels.size(); ++i)
    {
        const auto& text = shapedLabels[i];
        const auto q = positionOf (convertedLabels[i].value);
        const auto save = canvas->getSaveCount();
        canvas->save();
        // Turning about the pivot lets a label be laid out as if at the top of the arc: q = 0.5
        // turns by nothing, q = 0 by halfSweep to the left.
        canvas->rotate ((q * sweep - halfSweep) * 180.0f / pi, cx, cy);
        const auto& b = text.bounds;
        const auto left = std::max (labelMinimumLeft, cx - b.width() * 0.5f);
        const auto centreY = cy - (r + labelGap);
        // Subtracting the offsets of the bounds puts the box of the text, not its origin, at left
        // and around centreY.
        text.draw (canvas, { left - b.fLeft, centreY - (b.fTop + b.fBottom) * 0.5f }, SkRect::MakeEmpty());
        // Undoes the turn; otherwise the angles would add up from label to label.
        canvas->restoreToCount (save);
    }

    SkPaint hub;
    hub.setAntiAlias (true);
    hub.setColor (opaque (needleColour0));
    canvas->drawCircle (cx, cy, hubRadius, hub);
}

void CVNVUMeter::drawNeedles (SkCanvas* canvas)
{
    // Recorded even without a canvas, so animate measures the next change from here.
    std::copy (positions.begin(), positions.end(), drawnPositions.begin());
    drawnLamp = lampLevel;
    if (canvas == nullptr)
        return;
    const auto cx = pivotX, cy = pivotY, r = radius;
    const auto w = definition->bounds.getWidth(), h = definition->bounds.getHeight();

    SkPaint needle;
    needle.setAntiAlias (true);
    needle.setStyle (SkPaint::kStroke_Style);
    needle.setStrokeWidth (1.0f);
    // Runs backwards so that channel 0 is drawn last and lies over the others.
    for (auto c = (int) positions.size() - 1; c >= 0; --c)
    {
        needle.setColor (opaque (c == 0 ? needleColour0 : needleColour1));
        const auto theta = angleOf (positions[(size_t) c]);
        canvas->drawLine (cx, cy, cx - r * std::cos (theta), cy - r * std::sin (theta), needle);
    }

    // In a width of 100, d is 31, so codes 3 and 1 put the lamp at 31 and 69, 19 to either side of
    // the centre; the maximum keeps d from going negative in a narrow area.
    const auto d = std::max (0.0f, w * 0.5f - lampInsetFromCentre);
    float lx = w * 0.5f, ly = (h - 2.0f * lampRowInset) * 0.5f + lampRowInset;
    // Codes apply in order: one for the row and one for the column combine, and a later code for
    // the same axis wins. Unknown codes change nothing, which leaves the centre as the default.
    for (const auto code : lampAnchor)
        switch (code)
        {
            case 0: ly = lampRowInset; break;
            case 1: lx = w - d; break;
            case 2: ly = h - lampRowInset; break;
            case 3: lx = d; break;
            case 4: lx = w * 0.5f; break;
            case 5: ly = (h - 2.0f * lampRowInset) * 0.5f + lampRowInset; break;
            default: break;
        }
    SkPaint lamp;
    lamp.setAntiAlias (true);
    lamp.setColor (SkColor4f { needleColour0[0], needleColour0[1], needleColour0[2], lampAlpha * lampLevel });
    canvas->drawCircle (lx, ly, lampRadius, lamp);
    lamp.setStyle (SkPaint::kStroke_Style);
    lamp.setStrokeWidth (lampOutlineWidth);
    // Replaces the alpha of the fill, so the ring stays visible while the lamp is dark.
    lamp.setAlphaf (lampOutlineAlpha);
    canvas->drawCircle (lx, ly, lampRadius, lamp);

    // At the foot of its area, under the arc: centred there it would meet the labels
    // over the scale's middle.
    shapedCaption.draw (canvas, shapedCaption.alignedOrigin (SkRect::MakeLTRB (0.0f, 0.0f, w, h - captionBottomMargin), 2), SkRect::MakeEmpty());
}
