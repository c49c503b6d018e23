/*
 * Assembles the panel from two helpers, shared and emphasis, and refreshes them each frame.
 * Construction checks the sketch ids, registers both helpers' layers with the base class and then
 * subscribes them to the meter channel. After that, update hands the same plain values and changed
 * flags to both helpers, while paneChanged carries a pane switch from advancedPaneChanged to the
 * next update.
 */
#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"

#include "dsp/library/MeterMessaging.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveMeters.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"

#include <stdexcept>

namespace
{
    using namespace rsqasoftruve;

    /** Every definition the panel draws on must be in the product's table. */
    const juce::XQVProduct& checkedDefinitions (const juce::XQVProduct& product)
    {
        // A missing table counts the same as a missing id. This runs while the base class argument
        // is evaluated, so it throws before shared or emphasis is constructed from the product.
        for (const auto id : { CVN0348XQVSketch::softRuveMeterId, CVN0348XQVSketch::softRuveDisplayId, CVN0348XQVSketch::sidebarId,
                               CVN0348XQVSketch::emphasisFilterId })
            if (product.sketchDefinitions == nullptr || product.sketchDefinitions->count (id) == 0)
                throw std::out_of_range ("invalid map<K, T> key");
        return product;
    }
}

CVN0348XQVSketch::CVN0348XQVSketch (const juce::XQVProduct& p, const XQSketchHostParams& host, const XQSketchAudioParams& audio,
                                    MeterMessaging* meters)
    : XQVSketchAbstract (checkedDefinitions (p), host),
      shared (p, audio, { sidebarId, softRuveMeterId, softRuveDisplayId },
              { SoftRuveReadout, VUMeterMode, VUMeterRefLevel, SoftRuveSaturationOnOff, SoftRuveLimiterOnOff }),
      emphasis (p, audio)
{
    // The filter display brings its own id, which must agree with the one checked above, 3.
    if (emphasis.id != emphasisFilterId)
        throw std::out_of_range ("invalid map<K, T> key");

    addLayer (shared.vuMeter);
    shared.styleVUMeter();
    addLayer (shared.numericDisplay);
    addLayer (shared.softRuveCurve);
    addLayer (emphasis.filterControls);
    addLayer (emphasis.filterBackground);
    addLayer (emphasis.colorBars);
    addLayer (emphasis.freqResp);
    emphasis.finishLayers();

    // Returning only here leaves every layer registered, so a panel without a channel still
    // follows the parameters.
    if (meters == nullptr)
        return;
    emphasis.subscribe (*meters, EmphasisMeter, meterPayload (EmphasisMeter, 0, audio.dspBlockSize, audio.numOutputChannels));
    shared.subscribe (*meters, { VUMeter, ReadoutMeter, SoftRuveMeter, &rsqasoftruve::meterPayload }, audio);
}

CVN0348XQVSketch::~CVN0348XQVSketch() = default;

std::unique_ptr<XQVSketchAbstract> CVN0348XQVSketch::create (const juce::XQVProduct& product, const XQSketchHostParams& host,
                                                             const XQSketchAudioParams& audio, MeterMessaging* meters)
{
    return std::make_unique<CVN0348XQVSketch> (product, host, audio, meters);
}

void CVN0348XQVSketch::addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components)
{
    XQVSketchAbstract::addSketchComponents (components);
    // The base gets a copy first; moving the list any earlier would hand it an empty one.
    emphasis.filterControls->addSketchComponents (std::move (components));
}

void CVN0348XQVSketch::update (float step)
{
    shared.updateReadoutAndVU (plain.data(), changed.get());
    // The emphasis page is the pane's only filter display: its response is due whenever
    // the pane opens or closes, whichever page it shows.
    emphasis.update (plain.data(), changed.get(), paneChanged, step);
    shared.updateSoftClip (plain.data(), changed.get());
    // Cleared only after emphasis.update has read it, so each pane change reaches one frame.
    paneChanged = false;
}
