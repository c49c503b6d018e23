/*
 * Assembles the display from paired layers for delay lines A and B plus a shared readout and
 * filter drawing, and keeps them current along two routes. Metering data arrives through
 * subscriptions made in the constructor and goes straight to the layer concerned. Parameter
 * changes arrive through update, which passes them to the timing layers first and then copies the
 * resulting markers into the delay displays.
 */
#include "plugins/tk27/CVN0352XQVSketch.h"

#include "framework/drawing/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "plugins/tk27/TK27Parameters.h"

CVN0352XQVSketch::CVN0352XQVSketch (const juce::XQVProduct& p, const XQSketchHostParams& host, const XQSketchAudioParams& params,
                                    MeterMessaging* meters)
    : XQVSketchAbstract (p, host)
{
    delayVizA = std::make_shared<CVN0352DelayViz> (p, vizAId, params);
    delayVizB = std::make_shared<CVN0352DelayViz> (p, vizBId, params);
    delayTimingA = std::make_shared<CVN0352DelayTimingSketch> (p, timingAId);
    delayTimingB = std::make_shared<CVN0352DelayTimingSketch> (p, timingBId);
    outputMeterA = std::make_shared<CVNLevelMeter> (p, meterAId);
    outputMeterB = std::make_shared<CVNLevelMeter> (p, meterBId);
    delayReadout = std::make_shared<CVN0352DelayNumericMeter> (p, readoutId);
    delayReadout->drawLayers[0].meterLayer = true;
    filterViz = std::make_shared<CVN0352FilterSketch> (p, filterId);
    filterViz->drawLayers[0].meterLayer = true;

    // Both output meters in the A meter's colours: its definition's colour, opaque, at both
    // ends, with A's own clip colour over them in either scheme.
    const auto& a = outputMeterA->getDefinition();
    const CVNSketchColour light { a.colour.red, a.colour.green, a.colour.blue, 1.0f };
    const CVNSketchColour dark { a.darkColour.red, a.darkColour.green, a.darkColour.blue, 1.0f };
    const auto clip = outputMeterA->ruveColour;
    for (auto* meter : { outputMeterA.get(), outputMeterB.get() })
    {
        meter->lowColour = meter->highColour = light;
        meter->ruveColour = clip;
        meter->lowColourDark = meter->highColourDark = dark;
        meter->ruveColourDark = clip;
    }

    addLayer (delayVizA);
    addLayer (delayVizB);
    addLayer (delayTimingA);
    addLayer (delayTimingB);
    addLayer (outputMeterA);
    addLayer (outputMeterB);
    addLayer (delayReadout);
    addLayer (filterViz);

    // The layers are already added at this point, so without a messaging object the sketch still
    // follows parameters through update; only the subscriptions are left out.
    if (meters == nullptr)
        return;

    // Each listener holds its layer, so a subscription keeps it alive.
    using Payload = SharedMeterTypes::DataArray<float>;
    const auto block = params.dspBlockSize;
    for (const auto& viz : { delayVizA, delayVizB })
    {
        // The layer's own id doubles as the meter number, and the two positions under it keep tap
        // data and sample data apart.
        const auto meter = (unsigned) viz->getId();
        // Capture viz by value: it refers to an element of the loop's temporary list, so a
        // captured reference would dangle after the loop.
        meters->subscribe<Payload> (meter, tapPosition, [viz] (const MeterData& d) { viz->receiveTapInfo (d); }, 3u);
        meters->subscribe<Payload> (meter, samplesPosition, [viz] (const MeterData& d) { viz->receiveSamples (d); }, block);
    }
    meters->subscribeMember<Payload> ((unsigned) meterAId, &CVNLevelMeter::receiveLevel, outputMeterA, block);
    meters->subscribeMember<Payload> ((unsigned) meterBId, &CVNLevelMeter::receiveLevel, outputMeterB, block);
    // The init-capture copies the shared pointer; naming the member through this would tie the
    // callback to the sketch's lifetime instead.
    meters->subscribe<Payload> ((unsigned) readoutId, 0, [readout = delayReadout] (const MeterData& d) { readout->receiveReadout (d); }, 2u);
}

CVN0352XQVSketch::~CVN0352XQVSketch()
{
    // Drops the sketch's own references in reverse order of creation. A layer that a subscription
    // still holds outlives this.
    filterViz.reset();
    delayReadout.reset();
    outputMeterB.reset();
    outputMeterA.reset();
    delayTimingB.reset();
    delayTimingA.reset();
    delayVizB.reset();
    delayVizA.reset();
}

std::unique_ptr<XQVSketchAbstract> CVN0352XQVSketch::create (const juce::XQVProduct& product, const XQSketchHostParams& host,
                                                             const XQSketchAudioParams& params, MeterMessaging* meters)
{
    return std::make_unique<CVN0352XQVSketch> (product, host, params, meters);
}

void CVN0352XQVSketch::addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components)
{
    XQVSketchAbstract::addSketchComponents (std::move (components));
}

// Decides whether update passes on a highlighted parameter's shownPlain value instead of plain.
// Quantize toggles are ruled out first because the open-ended range from BQuantization upwards
// would accept any toggle numbered there. A parameter added above BQuantization also follows the
// shown value unless it is excluded here.
bool CVN0352XQVSketch::followsSmoothedWhileHighlighted (unsigned index) noexcept
{
    const auto i = (int32_t) index;
    if (tk27::isQuantizeToggle (i))
        return false;
    return i == tk27::AQuantization || i == tk27::PingPong || i == tk27::ABTimeSync || i >= tk27::BQuantization;
}

void CVN0352XQVSketch::update (float)
{
    bool changedA = false, changedB = false;
    for (unsigned i = 0; i < numParameters(); ++i)
    {
        // Either flag is enough, since the value passed on may come from plain or from shownPlain.
        if (! changed[i] && ! shownChanged[i])
            continue;
        const bool smoothed = (int32_t) i == highlightedParameter && followsSmoothedWhileHighlighted (i);
        const float normalised = product.toNormalised (i, smoothed ? shownPlain[i] : plain[i]);
        // The call must stand left of the ||: with changedA first, short-circuiting would stop
        // passing values to the layer after the first change.
        changedA = delayTimingA->setParameterValue (i, normalised) || changedA;
        changedB = delayTimingB->setParameterValue (i, normalised) || changedB;
    }

    // Line B follows line A's time through A/B sync, so it recomputes when A moved.
    const float timeA = delayTimingA->updateQuantizedTime (changedA, 0.0f);
    delayTimingB->updateQuantizedTime (changedA || changedB, timeA);
    // Copied after both time updates and on every call, even when no parameter changed.
    delayVizA->marker = delayTimingA->markerPosition();
    delayVizB->marker = delayTimingB->markerPosition();

    // Unlike the timing layers, the filter drawing uses the shown values whether or not a
    // parameter is highlighted. A change in either one sends both, since setCorners takes them as
    // a pair.
    if (shownChanged[tk27::FilterAmount] || shownChanged[tk27::FilterFreq])
        filterViz->setCorners (shownPlain[tk27::FilterFreq], shownPlain[tk27::FilterAmount]);
}
