#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNRange.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "plugins/rsqa/CVN0347FilterBackground.h"
#include "plugins/rsqa/CVN0347FilterControls.h"
#include "plugins/rsqa/CVNColorBars.h"
#include "plugins/rsqa/CVNFilterHandleTable.h"
#include "plugins/rsqa/CVNFreqResp.h"
#include "plugins/rsqa/CVNFreqRespCurve.h"

#include <memory>
#include <vector>

class MeterMessaging;

/** RSQA's live panel: the sidechain-filter display (grid, spectrum, response curve and
    handles) on the Sidechain page, fed by the DSP's meters and the parameter values.

    The sketch host builds it when the DSP's configuration or meter channel changes (a null
    channel subscribes nothing) and calls update once per frame after the value tables were
    refreshed. Every table lookup is resolved here at construction, so a missing
    definition fails the build once; update, the listeners and the handles never throw. */
class CVN0347XQVSketch final : public XQVSketchAbstract
{
public:
    CVN0347XQVSketch (const juce::XQVProduct& product, const XQSketchHostParams& host, const XQSketchAudioParams& audio,
                      MeterMessaging* meters);
    ~CVN0347XQVSketch() override;

    /** The product's sketch factory (XQVProduct::createSketch). */
    static std::unique_ptr<XQVSketchAbstract> create (const juce::XQVProduct& product, const XQSketchHostParams& host,
                                                      const XQSketchAudioParams& audio, MeterMessaging* meters);

    void addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components) override;
    /** Once per frame: parameter values into the layers (only what changed). */
    void update (float step) override;
    void darkModeChanged() override;
    void advancedPaneChanged() override { paneChanged = true; }

    /** The display response in dB at n frequencies (the response layer's): both filters'
        models, floored at -96 dB, plus the tilt. Render thread; allocates nothing. */
    void updateFilterDisplay (const float* frequencies, float* response) noexcept;

    /** The display's frequencies at its left and right edges: 20 Hz at x 39 and 20 kHz at
        39 from the right edge, on a log axis. */
    static CVNRange<float> displayRangeFor (float width) noexcept;

    std::shared_ptr<CVN0347FilterControls> filterControls;
    std::shared_ptr<CVN0347FilterBackground> filterBackground;
    std::shared_ptr<CVNColorBars> colorBars;
    std::shared_ptr<CVNFreqResp> freqResp;

    const CVNRange<float> displayRange;
    const float displaySampleRate;
    /** Times the response was computed. */
    unsigned responseUpdates = 0;

private:
    bool paneChanged = false;
    const unsigned numPoints;
    CVNArray<float> displayResponse, combined;
    /** The high filter's model (a low-pass) and the low filter's (a high-pass). */
    std::unique_ptr<CVNFreqRespCurve> highModel, lowModel;
    const std::vector<int32_t> filterParameters;
    const CVNFilterHandleTable handles;
    // Resolved at construction.
    const std::vector<int32_t>& lowHandle;
    const std::vector<int32_t>& highHandle;
    const int32_t tiltIndex, scaleIndex, advancedPageIndex;
    /** The advanced page the filter display is on. */
    const int32_t filterPage;

    JUCE_DECLARE_NON_COPYABLE (CVN0347XQVSketch)
};
