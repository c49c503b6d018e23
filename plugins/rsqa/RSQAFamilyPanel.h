#pragma once

#include "framework/drawing/XQSketchAudioParams.h"
#include "plugins/rsqa/CVN0347NumericDisplay.h"
#include "plugins/rsqa/CVN0347SoftRuveCurve.h"
#include "plugins/rsqa/CVNVUMeter.h"
#include "plugins/rsqa/RSQAMeters.h"

#include <cstdint>
#include <memory>
#include <vector>

class MeterMessaging;
class XQVSketchAbstract;

/** The layers that both RSQA panels show, with the set-up and the per-frame steps they
    share: the sidebar's VU meter, the soft-clip plot and its read-out. Each panel builds
    one over its product's tables with its own sketch ids and parameter indices, adds the
    layers in its own order, subscribes them to its DSP's meter keys and runs the shared
    steps from its update.

    Every table lookup happens in the constructor, which throws (std::out_of_range) for a
    definition or parameter the product lacks, so a panel over a bad table fails to be
    built once; update and the listeners never throw. Render thread, under the sketch
    host's mutex, as the panel that owns it. */
class RSQAFamilyPanel
{
public:
    /** The panel's sketch ids. */
    struct Ids
    {
        int32_t sidebar, softClipMeter, readoutDisplay;
    };

    /** The parameters the shared steps follow. */
    struct Indices
    {
        int32_t readout, vuMeterMode, vuMeterRefLevel, saturation, limiter;
    };

    /** The DSP's meter keys of the shared layers and the product's payload table. */
    struct Meters
    {
        unsigned vu, readouts, softClip;
        rsqa::MeterPayload (*payload) (unsigned meter, int position, uint32_t dspBlockSize, uint32_t channels) noexcept;
    };

    RSQAFamilyPanel (const juce::XQVProduct& product, const XQSketchAudioParams& audio, Ids ids, Indices indices);
    ~RSQAFamilyPanel();

    /** Right after the panel added the VU meter: its caption and label styles. */
    void styleVUMeter();

    /** The shared layers' listeners in the panels' order: VU, read-outs, the soft-clip
        envelopes, then its peaks. Each listener holds its layer. */
    void subscribe (MeterMessaging& meters, const Meters& keys, const XQSketchAudioParams& audio) const;

    /** The read-out and the VU meter from the values that changed this frame (the
        panel's tables). */
    void updateReadoutAndVU (const float* plain, const bool* changed);
    /** The soft-clip plot's saturation flag and its dimming: dimmed while neither
        saturation nor the limiter works. */
    void updateSoftClip (const float* plain, const bool* changed);

    const Indices indices;
    std::shared_ptr<CVNVUMeter> vuMeter;
    std::shared_ptr<CVN0347NumericDisplay> numericDisplay;
    std::shared_ptr<CVN0347SoftRuveCurve> softRuveCurve;

private:
    /** Which read-out choices name no read-out (the parameter's reserved values). */
    std::vector<bool> reservedReadouts;

    JUCE_DECLARE_NON_COPYABLE (RSQAFamilyPanel)
};
