/*
 * Draws the sidechain filter's response over a spectrum of colour bars, with handles to edit it.
 * Each frame, update takes the parameter values, sets the dB span, recomputes the curve when
 * needed, and passes the result on as the bars' clip path and as heights for the handles. The
 * curve is the product of a high and a low filter model in linear magnitude, turned into dB and
 * added to a tilt. The models read the frequency table owned by the response layer, which ties
 * their lifetime to it. Spectrum data arrives separately, through the listener that subscribe
 * registers.
 */
#include "plugins/rsqa/RSQAFilterDisplay.h"

#include "dsp/library/MeterMessaging.h"
#include "dsp/library/SharedMeterTypes.h"
#include "dsp/library/vCVN_vector.h"
#include "framework/drawing/CVNSketchHelpers.h"
#include "plugins/rsqa/CVNTiltEQ.h"

#include "platform/skia/SkPath.h"

#include <cmath>
#include <stdexcept>

namespace
{
    /** -96 dB: the floor that keeps the display's dB finite. */
    constexpr float magnitudeFloor = 1.5848942e-05f;
    constexpr float tiltLow = 20.0f, tiltHigh = 20000.0f;

    const SketchDefinition& filterDefinition (const juce::XQVProduct& product)
    {
        return product.sketchDefinitions->at (filterDisplayDefinitionId (product));
    }

    const std::map<int32_t, std::vector<int32_t>>& handleMap (const juce::XQVProduct& product)
    {
        // A product without the table fails with the same exception type as one that lacks a
        // handle, since at() also throws out_of_range.
        if (product.filterHandleParameters == nullptr)
            throw std::out_of_range ("invalid map<K, T> key");
        return *product.filterHandleParameters;
    }

    int32_t checkedIndex (int32_t index, const juce::XQVProduct& product)
    {
        if (index < 0 || (unsigned) index >= product.numParameters())
            throw std::out_of_range ("invalid array<T, N> subscript");
        return index;
    }

    /** Every index the response reads must be one of the product's parameters. */
    const std::vector<int32_t>& checkedList (const std::vector<int32_t>& list, const juce::XQVProduct& product)
    {
        for (const auto index : list)
            checkedIndex (index, product);
        return list;
    }

    // Handles 0 and 1 are the low and high filter, each listing cutoff, resonance and slope in
    // that order; handle 2 starts with the tilt and handle 4 with the display scale. The result
    // holds every index whose change makes the curve stale.
    std::vector<int32_t> filterParametersOf (const std::map<int32_t, std::vector<int32_t>>& handles)
    {
        const auto& low = handles.at (0);
        const auto& high = handles.at (1);
        if (low.size() < 3 || high.size() < 3 || handles.at (2).empty() || handles.at (4).empty())
            throw std::out_of_range ("invalid map<K, T> key");
        return { low[0], high[0], low[1], high[1], low[2], high[2], handles.at (2)[0], handles.at (4)[0] };
    }
}

CVNRange<float> RSQAFilterDisplay::displayRangeFor (float w) noexcept
{
    const auto l = std::log (tiltLow), h = std::log (tiltHigh);
    return { std::exp (l - 39.0f / (w - 78.0f) * (h - l)), std::exp ((w - 39.0f) / (w - 78.0f) * (h - l) + l) };
}

// The models' sample rate is twice the top displayed frequency, rounded up to a whole 1000 Hz, so
// the whole axis stays at or below half the rate: 39.2 kHz gives 79000 Hz. There is about one
// point per pixel column, plus one for the right edge.
RSQAFilterDisplay::RSQAFilterDisplay (const juce::XQVProduct& p, const XQSketchAudioParams& audio)
    : id (filterDisplayDefinitionId (p)), displayRange (displayRangeFor (filterDefinition (p).bounds.getWidth())),
      displaySampleRate (std::ceil (displayRange.end * 2.0f / 1000.0f) * 1000.0f),
      filterParameters (checkedList (filterParametersOf (handleMap (p)), p)), product (p),
      numPoints ((unsigned) filterDefinition (p).bounds.getWidth() + 1), displayResponse (numPoints), combined (numPoints),
      handles (buildFilterHandleTable (handleMap (p))), lowHandle (handles.handles.at (0)), highHandle (handles.handles.at (1)),
      tiltIndex (handles.handles.at (2).front()), scaleIndex (handles.handles.at (4).front())
{
    colorBars = std::make_shared<CVNColorBars> (p, id, audio, displayRange);
    freqResp = std::make_shared<CVNFreqResp> (p, id, displayRange, 1.0f);
    filterControls = std::make_shared<CVN0347FilterControls> (p, displayRange);
    filterBackground = std::make_shared<CVN0347FilterBackground> (p, displayRange);
    // The buffers here and the response layer's arrays are processed together over numPoints
    // elements, so a different count would overrun one of them.
    if (freqResp->getNumPoints() != numPoints)
        throw std::logic_error ("RSQAFilterDisplay: the response has another point count");
    if (! filterBackground->drawLayers.empty())
        filterBackground->drawLayers[0].meterLayer = false;

    // The models read the response layer's frequencies, which live as long as it does.
    highModel = std::make_unique<CVNFreqRespCurve> (freqResp->getFrequencies(), numPoints, displaySampleRate);
    lowModel = std::make_unique<CVNFreqRespCurve> (freqResp->getFrequencies(), numPoints, displaySampleRate);
    lowModel->highPass = true;
}

// The models go before freqResp, because they hold a pointer to its frequencies.
RSQAFilterDisplay::~RSQAFilterDisplay()
{
    lowModel.reset();
    highModel.reset();
    freqResp.reset();
    colorBars.reset();
    filterControls.reset();
    filterBackground.reset();
}

void RSQAFilterDisplay::finishLayers()
{
    const auto& d = filterDefinition (product);
    // The 16-step bar palette keeps the definition's hue. Saturation runs from 40 % to 85 % of the
    // colour's own, and lightness from 0.4 to 80 % of the colour's own: a saturation of 0.5 gives
    // 0.2 to 0.425.
    const auto hsl = rgbToHsl (d.colour.red, d.colour.green, d.colour.blue);
    std::vector<float> hues (16, hsl[0]), saturations (16), lightnesses (16);
    vCVN_vLinspace (saturations.data(), { 0.4f * hsl[1], 0.85f * hsl[1] }, 16);
    vCVN_vLinspace (lightnesses.data(), { 0.4f, (float) (0.8 * (double) hsl[2]) }, 16);
    colorBars->setColourTable (std::move (hues), std::move (saturations), std::move (lightnesses));
    colorBars->normalise = true;

    freqResp->grid = false;
    freqResp->referenceLine = false;
    freqResp->lineWidth = 2.5f;
    freqResp->zOrder = 9;
}

void RSQAFilterDisplay::subscribe (MeterMessaging& meters, unsigned meter, const rsqa::MeterPayload& payload) const
{
    meters.subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (
        meter, 0, [layer = colorBars] (const MeterData& m) { layer->onMeterData (m); }, payload.channels, payload.capacity);
}

bool RSQAFilterDisplay::filterChanged (const bool* changed) const noexcept
{
    for (const auto index : filterParameters)
        if (changed[index])
            return true;
    return false;
}

// Leaves the finished dB curve in response; combined is scratch space that holds first linear
// magnitudes, then dB. All arrays must have numPoints elements.
void RSQAFilterDisplay::updateFilterDisplay (const float* plain, const float* frequencies, float* response) noexcept
{
    const auto n = numPoints;
    for (const auto& [model, list] : { std::pair { highModel.get(), &highHandle }, std::pair { lowModel.get(), &lowHandle } })
    {
        model->state = false;
        model->cutoff = plain[(*list)[0]];
        // The models take the slope as a fraction: a value of 50 becomes 0.5.
        model->slope = plain[(*list)[2]] * 0.01f;
        model->resonance = plain[(*list)[1]];
        model->update();
    }

    // Multiplying linear magnitudes equals adding their dB. The floor has to be applied before the
    // conversion below, where a zero would give minus infinity.
    vCVN_vMultiply (highModel->output.data(), lowModel->output.data(), combined.data(), n);
    vCVN_vThresholdLT (combined.data(), magnitudeFloor, combined.data(), n);

    // The tilt spans 2t from the lows to the highs; less t it runs from -t to +t.
    const auto t = plain[tiltIndex];
    computeTiltCurve (frequencies, t, tiltLow, tiltHigh, nullptr, nullptr, nullptr, response, n);
    vCVN_vAddScalar (response, -t, response, n);

    vCVN_vToDecibels (combined.data(), combined.data(), n);
    vCVN_vAddInPlace (combined.data(), response, n);
    ++responseUpdates;
}

// The span is set before the curve is built, so the new curve is drawn to the new range. Handle
// values are stored before the heights are handed over, so both belong to the same frame.
void RSQAFilterDisplay::update (const float* plain, const bool* changed, bool due, float step)
{
    // The dB span of the display.
    if (changed[scaleIndex])
    {
        const auto scale = plain[scaleIndex];
        // Scale 1 shows -15 to 15 dB, scale 2 shows -7.5 to 7.5 dB, and any other value -30 to 30
        // dB.
        const auto s = scale == 1.0f ? 15.0f : scale == 2.0f ? 7.5f : 30.0f;
        freqResp->setRange ({ -s, s });
        filterBackground->setSpan (s);
        filterControls->setSpan (s);
    }

    // The scale is among the filter parameters, so a new span also causes a new curve.
    due = due || filterChanged (changed);
    if (due)
    {
        updateFilterDisplay (plain, freqResp->getFrequencies(), displayResponse.data());
        freqResp->setCurve (displayResponse.data());
        if (freqResp->hasPath())
        {
            const auto& b = colorBars->getDefinition().bounds;
            // The area under the curve, closed: an open contour clips nothing here.
            auto area = freqResp->getPath();
            area.lineTo (b.getWidth(), b.getHeight());
            area.lineTo (0.0f, b.getHeight());
            area.close();
            colorBars->setClipPath (area);
        }
    }

    bool stored = false;
    for (const auto index : filterControls->mappedParameters())
        if (changed[index])
            stored = filterControls->storeValue (index, plain[index]) || stored;

    if (due || stored)
    {
        const auto h = freqResp->getDefinition().bounds.getHeight();
        // Turns y counted from the top into height above the bottom edge: with h = 200, y = 50
        // becomes 150.
        vCVN_vMapRange (freqResp->getYs(), { 0.0f, h }, freqResp->getFlippedHeights(), { h, 0.0f }, numPoints);
        filterControls->setResponseHeights (freqResp->getFlippedHeights(), step);
    }

    filterBackground->setHovered (filterControls->isHovered());
}
