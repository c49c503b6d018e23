#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNRange.h"
#include "framework/drawing/CVNLevelMeter.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "plugins/rsqa/CVN0347FilterBackground.h"
#include "plugins/rsqa/CVN0347FilterControls.h"
#include "plugins/rsqa/CVN0347GRDisplay.h"
#include "plugins/rsqa/CVN0347GRHistoryControls.h"
#include "plugins/rsqa/CVN0347GainDelta.h"
#include "plugins/rsqa/CVN0347NumericDisplay.h"
#include "plugins/rsqa/CVN0347SoftRuveCurve.h"
#include "plugins/rsqa/CVNColorBars.h"
#include "plugins/rsqa/CVNFilterHandleTable.h"
#include "plugins/rsqa/CVNFreqResp.h"
#include "plugins/rsqa/CVNFreqRespCurve.h"
#include "plugins/rsqa/CVNGRHistory.h"
#include "plugins/rsqa/CVNLevelIndicator.h"
#include "plugins/rsqa/CVNVUMeter.h"
#include "plugins/rsqa/LevelMeterWithIndicator.h"
#include "plugins/rsqa/RSQAFamilyPanel.h"
#include "plugins/rsqa/RSQAFilterDisplay.h"

#include <memory>
#include <vector>

class MeterMessaging;

/** RSQA's live panel: the gain-reduction history with its scale and range strip, the
    held gain reduction, the gain delta, the sidechain meter with its marker beside
    Threshold and the suggested makeup beside Makeup Gain, the sidebar's VU meter, the
    soft-clip plot and its read-out on the Soft Ruve page, and the sidechain-filter display
    (grid, spectrum, response curve and handles) on the Sidechain page.

    The sketch host builds it on the message thread when the DSP's configuration or meter
    channel changes (a null channel subscribes nothing) and calls update once per frame on
    the render thread after the value tables were refreshed. Every table lookup is resolved
    here at construction, so a missing definition or handle fails the build once; update,
    the listeners and the handles never throw. */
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

    std::shared_ptr<CVNVUMeter> vuMeter;
    std::shared_ptr<CVNLevelMeter> levelMeter;
    std::shared_ptr<CVNLevelIndicator> sidechainIndicator, makeupIndicator;
    std::shared_ptr<CVN0347GainDelta> gainDelta;
    std::shared_ptr<CVN0347GRDisplay> grDisplay;
    std::shared_ptr<CVNGRHistory> grHistory;
    std::shared_ptr<CVN0347GRHistoryControls> historyControls;
    std::shared_ptr<CVN0347NumericDisplay> numericDisplay;
    std::shared_ptr<CVN0347SoftRuveCurve> softRuveCurve;
    std::shared_ptr<CVN0347FilterControls> filterControls;
    std::shared_ptr<CVN0347FilterBackground> filterBackground;
    std::shared_ptr<CVNColorBars> colorBars;
    std::shared_ptr<CVNFreqResp> freqResp;
    /** The sidechain meter and its marker, fed from one stream. Its listener holds it as the
        others hold their layers, so a dispatch after the panel went finds it alive. */
    std::shared_ptr<LevelMeterWithIndicator> sidechainLevels;

    /** The sidechain-filter display: its layers (above), models and per-frame steps. */
    RSQAFilterDisplay filter;
    const CVNRange<float> displayRange;
    const float displaySampleRate;

    /** The history's sharp strip (the controls' height) and the blur below it. */
    static constexpr float historyBlur = 2.5f;

private:
    void updateGrHistoryGradient();
    void createGrHistoryDrawFunction();
    void setGrHistoryRange (float divisions);

    bool paneChanged = false;
    // Resolved at construction.
    const int32_t advancedPageIndex;
    /** The advanced page the filter display is on. */
    const int32_t filterPage;
    /** The parameter beside which the sidechain meter stands (Threshold). */
    const int32_t thresholdIndex;
    /** The VU meter, the soft-clip plot and its read-out with the steps RSQA Soft Ruve's
        panel shares. */
    RSQAFamilyPanel shared;
    /** Heights of the history and of its controls' strip. */
    float historyHeight = 0.0f, stripHeight = 0.0f, historyWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (CVN0347XQVSketch)
};
