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
              { SoftRuveReadout, VUMeterMode, VUMeterRefLevel, SoftRuveSaturationOnOff, SoftRuveLimiterOnOff })
{
    addLayer (shared.vuMeter);
    shared.styleVUMeter();
    addLayer (shared.numericDisplay);
    addLayer (shared.softRuveCurve);

    if (meters == nullptr)
        return;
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
    XQVSketchAbstract::addSketchComponents (std::move (components));
}

void CVN0348XQVSketch::update (float)
{
    shared.updateReadoutAndVU (plain.data(), changed.get());
    shared.updateSoftClip (plain.data(), changed.get());
    paneChanged = false;
}
