#include "plugins/rsqa/CVN0347XQVSketch.h"

#include "dsp/library/MeterMessaging.h"
#include "dsp/library/SharedMeterTypes.h"
#include "dsp/library/vCVN_vector.h"
#include "plugins/rsqa/CVNTiltEQ.h"
#include "plugins/rsqa/RSQAMeters.h"

#include "platform/skia/SkPath.h"

#include <algorithm>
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
        if (product.filterHandleParameters == nullptr)
            throw std::out_of_range ("invalid map<K, T> key");
        return *product.filterHandleParameters;
    }

    /** Both cutoffs, both resonances, both slopes, the tilt and the scale: what redraws the response. */
    std::vector<int32_t> filterParametersOf (const std::map<int32_t, std::vector<int32_t>>& handles)
    {
        const auto& low = handles.at (0);
        const auto& high = handles.at (1);
        if (low.size() < 3 || high.size() < 3 || handles.at (2).empty() || handles.at (4).empty())
            throw std::out_of_range ("invalid map<K, T> key");
        return { low[0], high[0], low[1], high[1], low[2], high[2], handles.at (2)[0], handles.at (4)[0] };
    }

    /** Every index a panel reads must be one of the product's parameters. */
    const std::vector<int32_t>& checkedList (const std::vector<int32_t>& list, const juce::XQVProduct& product)
    {
        for (const auto index : list)
            if (index < 0 || (unsigned) index >= product.numParameters())
                throw std::out_of_range ("invalid array<T, N> subscript");
        return list;
    }

    int32_t checkedIndex (int32_t index, const juce::XQVProduct& product)
    {
        if (index < 0 || (unsigned) index >= product.numParameters())
            throw std::out_of_range ("invalid array<T, N> subscript");
        return index;
    }
}

CVNRange<float> CVN0347XQVSketch::displayRangeFor (float w) noexcept
{
    const auto l = std::log (tiltLow), h = std::log (tiltHigh);
    return { std::exp (l - 39.0f / (w - 78.0f) * (h - l)), std::exp ((w - 39.0f) / (w - 78.0f) * (h - l) + l) };
}

CVN0347XQVSketch::CVN0347XQVSketch (const juce::XQVProduct& p, const XQSketchHostParams& host, const XQSketchAudioParams& audio,
                                    MeterMessaging* meters)
    : XQVSketchAbstract (p, host),
      displayRange (displayRangeFor (filterDefinition (p).bounds.getWidth())),
      displaySampleRate (std::ceil (displayRange.end * 2.0f / 1000.0f) * 1000.0f),
      numPoints ((unsigned) filterDefinition (p).bounds.getWidth() + 1), displayResponse (numPoints), combined (numPoints),
      filterParameters (filterParametersOf (handleMap (p))), handles (buildFilterHandleTable (handleMap (p))),
      lowHandle (checkedList (handles.handles.at (0), p)), highHandle (checkedList (handles.handles.at (1), p)),
      tiltIndex (checkedIndex (handles.handles.at (2).front(), p)), scaleIndex (checkedIndex (handles.handles.at (4).front(), p)),
      advancedPageIndex (checkedIndex (p.advancedPageIndex, p)), filterPage (filterDefinition (p).advancedPage)
{
    colorBars = std::make_shared<CVNColorBars> (p, 9, audio, displayRange);
    freqResp = std::make_shared<CVNFreqResp> (p, 9, displayRange, 1.0f);
    filterControls = std::make_shared<CVN0347FilterControls> (p, displayRange);
    filterBackground = std::make_shared<CVN0347FilterBackground> (p, displayRange);
    if (freqResp->getNumPoints() != numPoints)
        throw std::logic_error ("CVN0347XQVSketch: the response has another point count");

    addLayer (filterControls);
    addLayer (filterBackground);
    addLayer (colorBars);
    addLayer (freqResp);

    // The spectrum in shades of the display's own colour, darker and greyer when quiet.
    const auto& d = filterDefinition (p);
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

    // The models read the response layer's frequencies, which live as long as it does.
    highModel = std::make_unique<CVNFreqRespCurve> (freqResp->getFrequencies(), numPoints, displaySampleRate);
    lowModel = std::make_unique<CVNFreqRespCurve> (freqResp->getFrequencies(), numPoints, displaySampleRate);
    lowModel->highPass = true;

    if (meters == nullptr)
        return;

    const auto block = audio.dspBlockSize;
    const auto bars = rsqa::meterPayload (rsqa::SidechainSignalMeter, 0, block, audio.numOutputChannels);
    meters->subscribeMember<SharedMeterTypes::CVNAudioBufferMeter<float>> (rsqa::SidechainSignalMeter, &CVNColorBars::onMeterData,
                                                                          colorBars, bars.channels, bars.capacity);
}

CVN0347XQVSketch::~CVN0347XQVSketch()
{
    lowModel.reset();
    highModel.reset();
    freqResp.reset();
    colorBars.reset();
    filterBackground.reset();
    filterControls.reset();
}

std::unique_ptr<XQVSketchAbstract> CVN0347XQVSketch::create (const juce::XQVProduct& product, const XQSketchHostParams& host,
                                                             const XQSketchAudioParams& audio, MeterMessaging* meters)
{
    return std::make_unique<CVN0347XQVSketch> (product, host, audio, meters);
}

void CVN0347XQVSketch::addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components)
{
    XQVSketchAbstract::addSketchComponents (components);
    filterControls->addSketchComponents (std::move (components));
}

void CVN0347XQVSketch::darkModeChanged()
{
    colorBars->setLightnessScale (colorBars->dark ? 0.6f : 1.0f);
}

void CVN0347XQVSketch::updateFilterDisplay (const float* frequencies, float* response) noexcept
{
    const auto value = [this] (int32_t index) { return plain[(size_t) index]; };
    const auto n = numPoints;

    for (const auto& [model, list] : { std::pair { highModel.get(), &highHandle }, std::pair { lowModel.get(), &lowHandle } })
    {
        model->state = false;
        model->cutoff = value ((*list)[0]);
        model->slope = value ((*list)[2]) * 0.01f;
        model->resonance = value ((*list)[1]);
        model->update();
    }

    vCVN_vMultiply (highModel->output.data(), lowModel->output.data(), combined.data(), n);
    vCVN_vThresholdLT (combined.data(), magnitudeFloor, combined.data(), n);

    // The tilt spans 2t from the lows to the highs; less t it runs from -t to +t.
    const auto t = value (tiltIndex);
    computeTiltCurve (frequencies, t, tiltLow, tiltHigh, nullptr, nullptr, nullptr, response, n);
    vCVN_vAddScalar (response, -t, response, n);

    vCVN_vToDecibels (combined.data(), combined.data(), n);
    vCVN_vAddInPlace (combined.data(), response, n);
    ++responseUpdates;
}

void CVN0347XQVSketch::update (float step)
{
    const auto value = [this] (int32_t index) { return plain[(size_t) index]; };
    const auto isChanged = [this] (int32_t index) { return changed[(size_t) index]; };

    // The dB span of the display.
    if (isChanged (scaleIndex))
    {
        const auto scale = value (scaleIndex);
        const auto s = scale == 1.0f ? 15.0f : scale == 2.0f ? 7.5f : 30.0f;
        freqResp->setRange ({ -s, s });
        filterBackground->setSpan (s);
        filterControls->setSpan (s);
    }

    // The response: when the Sidechain page comes into view, or a filter parameter moved.
    bool due = (int) value (advancedPageIndex) == filterPage && (isChanged (advancedPageIndex) || paneChanged);
    for (const auto index : filterParameters)
        due = due || isChanged (index);
    if (due)
    {
        updateFilterDisplay (freqResp->getFrequencies(), displayResponse.data());
        freqResp->setCurve (displayResponse.data());
        if (freqResp->hasPath())
        {
            const auto& b = colorBars->getDefinition().bounds;
            auto area = freqResp->getPath();
            area.lineTo (b.getWidth(), b.getHeight());
            area.lineTo (0.0f, b.getHeight());
            colorBars->setClipPath (area);
        }
    }

    bool stored = false;
    for (const auto index : filterControls->mappedParameters())
        if (isChanged (index))
            stored = filterControls->storeValue (index, value (index)) || stored;

    if (due || stored)
    {
        const auto h = freqResp->getDefinition().bounds.getHeight();
        vCVN_vMapRange (freqResp->getYs(), { 0.0f, h }, freqResp->getFlippedHeights(), { h, 0.0f }, numPoints);
        filterControls->setResponseHeights (freqResp->getFlippedHeights(), step);
    }

    filterBackground->setHovered (filterControls->isHovered());
    paneChanged = false;
}
