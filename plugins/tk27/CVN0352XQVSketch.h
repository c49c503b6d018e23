#pragma once

#include "framework/drawing/CVNLevelMeter.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "plugins/tk27/CVN0352DelayNumericMeter.h"
#include "plugins/tk27/CVN0352DelayTimingSketch.h"
#include "plugins/tk27/CVN0352DelayViz.h"
#include "plugins/tk27/CVN0352FilterSketch.h"

#include <memory>

class MeterMessaging;

/** TK27's live drawings over its editor: the two delay views (the tap ring of each line),
    the two timing layers (note divisions and the quantized-time marker), the two output
    meters, the delay-time read-out and the filter's pass band, one layer per entry of
    TK27's sketch definitions, each fed on the meter index of its id.

    The sketch host builds it on the GL render thread when the DSP's configuration or meter
    channel changes; without a channel nothing is subscribed and only the parameter-driven
    layers show. Every frame, update hands the timing layers the parameter values they
    follow, the views their markers and the filter layer its corners. */
class CVN0352XQVSketch final : public XQVSketchAbstract
{
public:
    /** meters: the DSP's channel, or null (the processor has not prepared its DSP). */
    CVN0352XQVSketch (const juce::XQVProduct& product, const XQSketchHostParams& host, const XQSketchAudioParams& params,
                      MeterMessaging* meters);
    ~CVN0352XQVSketch() override;

    /** The product's sketch factory (XQVProduct::createSketch). */
    static std::unique_ptr<XQVSketchAbstract> create (const juce::XQVProduct& product, const XQSketchHostParams& host,
                                                      const XQSketchAudioParams& params, MeterMessaging* meters);

    void addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components) override;
    /** Per frame before the layers animate; dt is not used. */
    void update (float dt) override;

    /** Whether a highlighted parameter feeds the timing layers its smoothed value: the
        quantizations, ping-pong, A/B sync and everything from line B's quantization on,
        but neither the on/off switches, the times nor the quantize toggles. */
    static bool followsSmoothedWhileHighlighted (unsigned index) noexcept;

    std::shared_ptr<CVN0352DelayViz> delayVizA, delayVizB;
    std::shared_ptr<CVN0352DelayTimingSketch> delayTimingA, delayTimingB;
    std::shared_ptr<CVNLevelMeter> outputMeterA, outputMeterB;
    std::shared_ptr<CVN0352DelayNumericMeter> delayReadout;
    std::shared_ptr<CVN0352FilterSketch> filterViz;

    /** Sketch ids of the layers, which are also the DSP's meter indices. */
    static constexpr int readoutId = 0, timingAId = 1, vizAId = 2, timingBId = 3, vizBId = 4, filterId = 5, meterAId = 6, meterBId = 7;
    /** Meter positions of a delay view: the tap record and the delayed samples. */
    static constexpr int tapPosition = 0, samplesPosition = 1;

    JUCE_DECLARE_NON_COPYABLE (CVN0352XQVSketch)
};
