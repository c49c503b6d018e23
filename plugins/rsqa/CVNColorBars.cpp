/*
 * Turns blocks of audio into a row of coloured columns and paints them as a stretched
 * one-pixel-high strip. onMeterData mixes each block to mono and queues it; animate runs the
 * transform when enough samples have come, and analyse takes the spectrum through column levels,
 * smoothing and spreading to display levels in output. colourColumns maps these to colours and
 * asks for a redraw, which drawStrip later serves from colours alone. A new colour table or
 * lightness scale only sets recolour, so the next animate recolours the stored levels without new
 * audio.
 */
#include "plugins/rsqa/CVNColorBars.h"

#include "dsp/library/SharedMeterTypes.h"
#include "dsp/library/vCVN_vector.h"
#include "plugins/rsqa/CVNFilterHandleTable.h"

#include "platform/skia/SkCanvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
    constexpr unsigned spreadTaps = 11, spreadPad = spreadTaps / 2;
    constexpr float decibelsPerNeper = 8.685889638f;
    /** Display levels map -120 .. 0 dB onto 0 .. 1. */
    constexpr float floorDb = -120.0f;
    /** Samples kept out of a sanitised block: a far louder value is clipped, not a NaN. */
    constexpr float sampleLimit = 1000.0f;

    // The default table: reds through violet to cyan.
    const std::vector<float> defaultHues { 420, 420, 407, 394.592f, 381.122f, 360.35294f, 333.46f, 300, 266.54f, 240.31f, 225, 210, 194.69f,
                                           185.08f, 178.94f, 180 };
    const std::vector<float> defaultSaturations { 0.80124f, 0.79032f, 0.79032f, 0.79032f, 0.79032f, 0.79439f, 0.74286f, 0.71975f,
                                                  0.74286f, 0.79032f, 0.79032f, 0.79032f, 0.79032f, 0.76518f, 0.904f, 1.0f };
    const std::vector<float> defaultLightnesses { 0.68431f, 0.51373f, 0.51373f, 0.51373f, 0.51373f, 0.58039f, 0.41176f, 0.30784f,
                                                  0.41176f, 0.51373f, 0.51373f, 0.51373f, 0.51373f, 0.51569f, 0.5098f, 0.5f };

    // Rounds down, while lastBinFor rounds up, so the range's edges are covered: 1000 Hz at 48 kHz
    // with 4096 points is 85.33, giving bin 85 here and 86 there.
    unsigned binOf (float f, double rate, unsigned n) noexcept
    {
        return (unsigned) std::max (0.0, std::floor ((double) f / (rate / 2.0) * (double) (n / 2)));
    }

    unsigned lastBinFor (float f, double rate, unsigned n) noexcept
    {
        return std::min ((unsigned) std::max (0.0, std::ceil ((double) f / (rate / 2.0) * (double) (n / 2))), n / 2);
    }
}

// The share of the old distance that is left after one frame: about 0.007 when rising, so a rise
// is nearly immediate, and 0.82 when falling, which leaves 5 % after 15 frames.
const float CVNColorBars::riseFactor = std::pow (0.050000012f, 5.0f / 3.0f);
const float CVNColorBars::fallFactor = std::pow (0.050000012f, 1.0f / 15.0f);

// The initialisers build on one another: lastBin needs firstBin, and polar and the column arrays
// need the sizes before them, so the order of declaration matters. The FIFO holds at least two
// transforms, which leaves room for new blocks beside the samples kept for overlap.
CVNColorBars::CVNColorBars (const juce::XQVProduct& p, int, const XQSketchAudioParams& audioIn, CVNRange<float> frequencyRange)
    : CVNSketch (p, filterDisplayDefinitionId (p), {}),
      fftSize (fftSizeFor (audioIn.dspSampleRate)),
      numColumns ((unsigned) std::lround (getDefinition().bounds.getWidth()) + 1),
      firstBin (binOf (frequencyRange.start, audioIn.dspSampleRate, fftSizeFor (audioIn.dspSampleRate))),
      lastBin (std::max (firstBin, lastBinFor (frequencyRange.end, audioIn.dspSampleRate, fftSizeFor (audioIn.dspSampleRate)))),
      columnFrequency (numColumns), columnTilt (numColumns), rawLevel (numColumns), smoothedLevel (numColumns), output (numColumns),
      colours (numColumns, CVNSketchColour { 1.0f, 1.0f, 1.0f, 0.0f }), audio (audioIn), range (frequencyRange),
      hues (defaultHues), saturations (defaultSaturations), lightnesses (defaultLightnesses),
      mix (std::max (1u, audioIn.dspBlockSize)), fifo (1, 2 * std::max (audioIn.dspBlockSize, fftSize), false),
      analyser (std::make_unique<CVNSingleSTFT<float>> (std::max (1u, audioIn.dspBlockSize), audioIn.dspSampleRate)),
      polar (1, lastBin - firstBin + 1), columnBin (numColumns), packedColours (numColumns, 0u), spreadKernel (spreadTaps),
      spreadWork (numColumns + spreadTaps - 1)
{
    const auto logLow = std::log (range.start), logHigh = std::log (range.end);
    for (unsigned i = 0; i < numColumns; ++i)
    {
        // Equal steps in the logarithm, so the start must be above 0: from 20 Hz to 20 kHz the
        // middle column is at 632 Hz. The layer must be wide enough for two columns, or the
        // division is by zero.
        const auto f = std::exp ((logHigh - logLow) * (float) i / (float) (numColumns - 1) + logLow);
        columnFrequency[i] = f;
        columnBin[i] = binOf (f, audio.dspSampleRate, fftSize) - firstBin;
        // Flat to about 127 Hz, then 4.5 dB an octave: a spectrum's natural fall shows level.
        columnTilt[i] = std::max (0.0f, 4.5f * std::log2 (f / 20.0f) - 12.0f);
    }

    // A symmetric kernel with its peak at tap 5 and negative taps further out, which sharpen a
    // peak against its surroundings. Dividing by the sum keeps a flat spectrum at its level.
    float sum = 0.0f;
    for (unsigned k = 0; k < spreadTaps; ++k)
    {
        const float u = (float) (k + 1) / 12.0f;
        const float v = std::pow (2.0f * std::abs (std::round (u) - u), 1.5f);
        spreadKernel[k] = (0.25f - std::sin (v * 4.712389f)) * (1.0f - std::cos (v * std::numbers::pi_v<float>));
        sum += spreadKernel[k];
    }
    for (unsigned k = 0; k < spreadTaps; ++k)
        spreadKernel[k] /= sum;

    defineSkiaDrawLayer (0, [this] (SkCanvas* canvas) { drawStrip (canvas); });
    drawLayers[0].redrawState = 0;
}

CVNColorBars::~CVNColorBars() = default;

// Cuts the three lists to the shortest and ignores an empty one, so colourFor can rely on at least
// one entry and on equal lengths.
void CVNColorBars::setColourTable (std::vector<float> h, std::vector<float> s, std::vector<float> l)
{
    const auto n = std::min ({ h.size(), s.size(), l.size() });
    if (n == 0)
        return;
    h.resize (n);
    s.resize (n);
    l.resize (n);
    hues = std::move (h);
    saturations = std::move (s);
    lightnesses = std::move (l);
    recolour = true;
}

void CVNColorBars::setLightnessScale (float scale)
{
    if (scale == lightnessScale)
        return;
    lightnessScale = scale;
    recolour = true;
}

// Taking the larger value keeps a stronger redraw request that is already waiting.
void CVNColorBars::setClipPath (const SkPath& path)
{
    clipPath = path;
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVNColorBars::onMeterData (const MeterData& data)
{
    if (! active)
        return;
    const auto* block = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>*> (&data);
    if (block == nullptr)
        return;
    const auto channels = block->buffer.getNumChannels();
    const auto n = std::min (block->numSamples, mix.size());
    if (channels == 0 || n == 0)
        return;

    std::copy_n (block->buffer.getChannel (0), n, mix.data());
    for (unsigned c = 1; c < channels; ++c)
        vCVN_vAddInPlace (block->buffer.getChannel (c), mix.data(), n);
    vCVN_vScale (mix.data(), 1.0f / (float) channels, mix.data(), n);
    vCVN_vSanitise (mix.data(), sampleLimit, mix.data(), n);

    // Makes room by dropping the oldest samples: with 100 free and 512 to write, 412 go.
    if (fifo.getFree() < n)
        fifo.consume (std::min (fifo.getCount(), n - fifo.getFree()));
    const float* source[] = { mix.data() };
    fifo.write (source, n);
    freshSamples = std::min (freshSamples + n, fifo.getCapacity());
}

void CVNColorBars::resetMeters()
{
    gain = 1.0f;
    fifo.reset();
    freshSamples = 0;
}

void CVNColorBars::animate (float)
{
    // An analysis leaves fftSize samples in the FIFO, so the count alone would pass on every
    // frame; freshSamples keeps the same audio from being analysed twice.
    if (fifo.getCount() >= fftSize && freshSamples > 0)
    {
        analyse();
        recolour = true;
    }
    if (recolour)
        colourColumns();
}

void CVNColorBars::analyse() noexcept
{
    // The newest N samples: whatever came before them is already out of date.
    const auto count = fifo.getCount();
    analyser->forward (fifo.getReadPointer (0) + (count - fftSize));
    // Keeps exactly fftSize samples, which the next analysis overlaps with.
    fifo.consume (count - fftSize);
    freshSamples = 0;

    polar.fromCartesian (analyser->spectrum(), firstBin);
    const float* magnitude = polar.magnitude (0);
    const auto bins = polar.getNumBins();
    // Columns past the last bin have no data and fade from their left neighbour, down to 1 % over
    // a tenth of the width.
    const float fade = std::exp (std::log (0.01f) / ((float) numColumns * 0.1f));

    for (unsigned i = 0; i < numColumns; ++i)
    {
        const auto b = columnBin[i];
        if (b >= bins)
        {
            rawLevel[i] = i > 0 ? rawLevel[i - 1] * fade : 0.0f;
            continue;
        }
        // A column reads its bins up to the next column's first, so every bin belongs to
        // one column and a tone is never lost between two.
        const auto next = i + 1 < numColumns ? columnBin[i + 1] : b;
        const auto n = (int) std::min (next, bins) - (int) b;
        // Bins 85 to 87 are compared when the next column starts at 88. At low frequencies
        // neighbours can share a bin, n is then 0, and the bin is read directly.
        rawLevel[i] = n > 1 ? *std::max_element (magnitude + b, magnitude + b + n) : magnitude[b];
    }

    for (unsigned c = 0; c < numColumns; ++c)
    {
        // Each column follows the largest of up to five neighbours, so a narrow peak widens before
        // it is smoothed over time.
        const auto lo = c >= 2 ? c - 2 : 0u, hi = std::min (c + 2, numColumns - 1);
        const auto m = *std::max_element (rawLevel.data() + lo, rawLevel.data() + hi + 1);
        const auto k = m >= smoothedLevel[c] ? riseFactor : fallFactor;
        smoothedLevel[c] = m + (smoothedLevel[c] - m) * k;
    }

    // Repeats the edge levels five times on either side, so the kernel has input at the first and
    // last columns and does not darken them.
    std::fill_n (spreadWork.data(), spreadPad, smoothedLevel[0]);
    std::copy_n (smoothedLevel.data(), numColumns, spreadWork.data() + spreadPad);
    std::fill_n (spreadWork.data() + spreadPad + numColumns, spreadPad, smoothedLevel[numColumns - 1]);
    vCVN_vConvolve (spreadWork.data(), spreadKernel.data(), 1, output.data(), numColumns, spreadTaps);

    peak = *std::max_element (output.data(), output.data() + numColumns);
    if (normalise)
    {
        // The floor limits the gain to about 31.6, so near silence is not lifted to full level.
        const auto target = 1.0f / std::max (peak, normaliseFloor);
        // Louder at once, quieter slowly: 1 % of the way is left after 240 frames.
        gain = target < gain ? target : target + (gain - target) * std::exp (-0.019188207f);
        vCVN_vScale (output.data(), gain, output.data(), numColumns);
    }

    for (unsigned i = 0; i < numColumns; ++i)
    {
        // The kernel's negative taps can give a level below 0. It becomes 0, whose logarithm is
        // minus infinity, and the last clamp turns that into 0. A level of 0.1 without tilt is -20
        // dB and shows as 0.83.
        const auto level = std::clamp (output[i], 0.0f, 1.0f);
        const auto db = std::log (level) * decibelsPerNeper + columnTilt[i];
        output[i] = std::clamp ((db - floorDb) / -floorDb, 0.0f, 1.0f);
    }
}

void CVNColorBars::colourColumns() noexcept
{
    recolour = false;
    bool changed = false;
    for (unsigned i = 0; i < numColumns; ++i)
    {
        colours[i] = colourFor (output[i]);
        // Compares packed colours, so a change too small to alter the packed value causes no
        // redraw.
        const auto packed = colourToARGB (colours[i]);
        changed = changed || packed != packedColours[i];
        packedColours[i] = packed;
    }
    if (changed)
        drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

CVNSketchColour CVNColorBars::colourFor (float x) const noexcept
{
    const auto alpha = std::min (x * x * x * x / 0.7f, 1.0f);
    // Written as a negation so that a NaN also ends here, fully transparent.
    if (! (x >= 0.2f))
        return { 1.0f, 1.0f, 1.0f, 0.0f };

    const auto last = (float) (hues.size() - 1);
    // The cube gives loud levels more of the table: with 16 entries, x = 0.5 is at 1.875, between
    // entries 1 and 2.
    const auto position = std::clamp (last * x * x * x, 0.0f, last);
    const auto i = (size_t) position;
    const auto j = std::min (i + 1, hues.size() - 1);
    const auto t = position - (float) i;
    const auto lerp = [t] (float a, float b) { return a + (b - a) * t; };
    // Table hues may exceed 360 so that interpolation passes through red without jumping round the
    // circle; they wrap only here.
    const auto hue = std::fmod (lerp (hues[i], hues[j]), 360.0f);
    const auto saturation = std::clamp (lerp (saturations[i], saturations[j]) * saturationScale, 0.0f, 1.0f);
    const auto lightness = std::clamp (lerp (lightnesses[i], lightnesses[j]) * lightnessScale, 0.0f, 1.0f);
    const auto rgb = hslToRgb ({ hue, saturation, lightness });
    return { rgb[0], rgb[1], rgb[2], alpha };
}

void CVNColorBars::drawStrip (SkCanvas* canvas)
{
    if (canvas == nullptr || clipPath.isEmpty())
        return;
    const auto width = canvas->getBaseLayerSize().width();
    if (width <= 0)
        return;
    // Allocates only when the canvas width has changed; if that fails, nothing is drawn.
    if (strip.width() != width && ! strip.tryAllocPixels (SkImageInfo::MakeN32Premul (width, 1)))
        return;

    const auto last = (float) (numColumns - 1);
    for (int x = 0; x < width; ++x)
    {
        // Maps the first pixel to the first column and the last to the last, blending in between:
        // with 501 columns on 1001 pixels, pixel 501 is at 250.5.
        const auto c = std::clamp (width > 1 ? (float) x * last / (float) (width - 1) : 0.0f, 0.0f, last);
        const auto i = (unsigned) c;
        const auto j = std::min (i + 1, numColumns - 1);
        const auto t = c - (float) i;
        CVNSketchColour mixed;
        for (size_t k = 0; k < 4; ++k)
            mixed[k] = colours[i][k] + (colours[j][k] - colours[i][k]) * t;
        *strip.getAddr32 (x, 0) = SkPreMultiplyColor ((SkColor) colourToARGB (mixed));
    }
    ++stripDraws;

    const auto& bounds = getDefinition().bounds;
    canvas->save();
    canvas->clipPath (clipPath, SkClipOp::kIntersect, false);
    canvas->drawImageRect (strip.asImage(), SkRect::MakeWH (bounds.getWidth(), bounds.getHeight()), SkSamplingOptions());
    canvas->restore();
}
