/*
 * Builds the VU meter, the read-out and the soft-clip plot over a product's tables and drives them
 * from parameter values. The constructor checks the parameter indices, so the per-frame methods
 * can index plain and changed directly. Meter data takes a separate path: subscribe gives the
 * meter bus listeners that feed the layers without passing through the panel. Both update methods
 * follow the changed flags, so a frame in which none of their parameters moved touches no layer.
 */
#include "plugins/rsqa/RSQAFamilyPanel.h"

#include "dsp/library/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"

#include <array>
#include <stdexcept>

namespace
{
    int32_t checkedIndex (int32_t index, const juce::XQVProduct& product)
    {
        if (index < 0 || (unsigned) index >= product.numParameters())
            throw std::out_of_range ("invalid array<T, N> subscript");
        return index;
    }

    // Runs in the constructor's initialiser list, so a bad index throws before any layer is built.
    RSQAFamilyPanel::Indices checkedIndices (RSQAFamilyPanel::Indices i, const juce::XQVProduct& product)
    {
        for (const auto index : { i.readout, i.vuMeterMode, i.vuMeterRefLevel, i.saturation, i.limiter })
            checkedIndex (index, product);
        return i;
    }

    /** VU Meter Mode's choices (LMTR, DRIVE, OUT, COMP) as the VU meter's modes. */
    constexpr std::array<int, 4> vuModeOfChoice { 3, 1, 0, 2 };
    // The position of OUT among the choices. It is compared with the raw parameter value, not with
    // the meter mode 0 that this choice maps to.
    constexpr int outputChoice = 2;
    /** The output scale reads 0 this far below the reference level. */
    constexpr float referenceOffset = 3.0f;
}

RSQAFamilyPanel::RSQAFamilyPanel (const juce::XQVProduct& product, const XQSketchAudioParams& audio, Ids ids, Indices i)
    : indices (checkedIndices (i, product))
{
    // The pointer is tested first, so neither count() nor the later at() goes through a null
    // table.
    for (const auto id : { ids.sidebar, ids.softClipMeter, ids.readoutDisplay })
        if (product.sketchDefinitions == nullptr || product.sketchDefinitions->count (id) == 0)
            throw std::out_of_range ("invalid map<K, T> key");
    reservedReadouts = product.definition ((unsigned) indices.readout).choiceFlags;

    vuMeter = std::make_shared<CVNVUMeter> (product, ids.sidebar, audio);
    numericDisplay = std::make_shared<CVN0347NumericDisplay> (product, ids.readoutDisplay);
    // The read-out selector reaches over the display's left end.
    const auto& display = product.sketchDefinitions->at (ids.readoutDisplay).bounds;
    const auto& selector = product.definition ((unsigned) indices.readout).bounds;
    // Applies when the two overlap vertically and the selector starts at or left of the display's
    // left edge. A selector from x = 100 to 150 over a display at x = 120, 80 wide, covers 150 -
    // 120 = 30 pixels; the display's width is the upper limit.
    if (selector.getY() < display.getBottom() && display.getY() < selector.getBottom() && selector.getX() <= display.getX())
        numericDisplay->setCoveredLeft (std::min (selector.getRight() - display.getX(), display.getWidth()));
    softRuveCurve = std::make_shared<CVN0347SoftRuveCurve> (product, ids.softClipMeter, audio);
    if (vuMeter->id != ids.sidebar || softRuveCurve->id != ids.softClipMeter)
        throw std::out_of_range ("invalid map<K, T> key");
    numericDisplay->drawLayers[0].meterLayer = true;
}

RSQAFamilyPanel::~RSQAFamilyPanel() = default;

void RSQAFamilyPanel::styleVUMeter()
{
    // Font 12 (the embedded face, which carries the scale's figures and captions), thin
    // captions over regular labels.
    const auto wght = SkSetFourByteTag ('w', 'g', 'h', 't');
    vuMeter->setTextStyles (juce::XQVTextStyle (juce::XQVCustomEmbed, 12.0f, 0xff111111, 1, 0xff111111, 0, { { wght, 100.0f } }),
                            juce::XQVTextStyle (juce::XQVCustomEmbed, 9.0f, 0xff111111, 1, 0xff111111, 0, { { wght, 400.0f } }));
}

void RSQAFamilyPanel::subscribe (MeterMessaging& meters, const Meters& keys, const XQSketchAudioParams& audio) const
{
    using AudioF = SharedMeterTypes::CVNAudioBufferMeter<float>;
    using Array = SharedMeterTypes::DataArray<float>;
    // The sizes of all subscriptions follow from these two values, so they fit this audio set-up
    // only.
    const auto block = audio.dspBlockSize, channels = audio.numOutputChannels;

    const auto vu = keys.payload (keys.vu, 0, block, channels);
    meters.subscribe<AudioF> (keys.vu, 0, [layer = vuMeter] (const MeterData& m) { layer->onMeterData (m); }, vu.channels, vu.capacity);
    meters.subscribe<Array> (keys.readouts, 0, [layer = numericDisplay] (const MeterData& m) { layer->onMeterData (m); },
                             keys.payload (keys.readouts, 0, block, channels).channels);
    const auto envelopes = keys.payload (keys.softClip, 0, block, channels);
    meters.subscribe<AudioF> (keys.softClip, 0, [layer = softRuveCurve] (const MeterData& m) { layer->onEnvelopeData (m); },
                              envelopes.channels, envelopes.capacity);
    // The soft-clip key carries two payloads, envelopes at position 0 and peaks at position 1; the
    // position given to payload must match the subscribed one.
    meters.subscribe<Array> (keys.softClip, 1, [layer = softRuveCurve] (const MeterData& m) { layer->onPeakData (m); },
                             keys.payload (keys.softClip, 1, block, channels).channels);
}

void RSQAFamilyPanel::updateReadoutAndVU (const float* plain, const bool* changed)
{
    // The read-out: switched off on a reserved choice, else on with the chosen one.
    if (changed[indices.readout])
    {
        const auto r = (int) plain[indices.readout];
        // A choice outside the flags counts as reserved. The range tests stand first so that the
        // flags are not read out of bounds.
        const bool reserved = r < 0 || (size_t) r >= reservedReadouts.size() || reservedReadouts[(size_t) r];
        if (reserved)
        {
            // Handing back the current read-out changes only the on state. Choosing the same
            // read-out again later still switches it on, because the branch below also tests isOn.
            if (numericDisplay->isOn())
                numericDisplay->setReadout (numericDisplay->getReadout(), false);
        }
        else if (! numericDisplay->isOn() || numericDisplay->getReadout() != r)
        {
            numericDisplay->setReadout (r, true);
        }
    }

    const bool outputMode = (int) plain[indices.vuMeterMode] == outputChoice;
    // A reference level of -18 dB gives -18 - 3 = -21 dB.
    const auto reference = plain[indices.vuMeterRefLevel] - referenceOffset;
    if (changed[indices.vuMeterMode])
    {
        // Choice 3 sets mode 2, for instance. A choice outside the table keeps the old mode,
        // though the meter is still reset below.
        const auto choice = (int) plain[indices.vuMeterMode];
        if (choice >= 0 && (size_t) choice < vuModeOfChoice.size())
            vuMeter->setMode (vuModeOfChoice[(size_t) choice]);
        // Level changes made in another mode are passed over by the branch below, so entering
        // output mode has to set the current reference.
        if (outputMode)
            vuMeter->setReferenceLevel (reference);
        vuMeter->resetMeters();
    }
    else if (changed[indices.vuMeterRefLevel] && outputMode)
    {
        vuMeter->setReferenceLevel (reference);
    }
}

// Dimming depends on both values, so a change of either one recomputes it from the two current
// values. With saturation at 0 the plot is dimmed while the limiter is 0 and lit at any other
// limiter value.
void RSQAFamilyPanel::updateSoftClip (const float* plain, const bool* changed)
{
    if (! changed[indices.saturation] && ! changed[indices.limiter])
        return;
    const bool saturation = plain[indices.saturation] == 1.0f;
    if (changed[indices.saturation])
        softRuveCurve->saturation = saturation;
    softRuveCurve->setDimmed (! saturation && plain[indices.limiter] == 0.0f);
}
