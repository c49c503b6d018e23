#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNRange.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "plugins/rsqa/CVN0347FilterBackground.h"
#include "plugins/rsqa/CVN0347FilterControls.h"
#include "plugins/rsqa/CVNColorBars.h"
#include "plugins/rsqa/CVNFilterHandleTable.h"
#include "plugins/rsqa/CVNFreqResp.h"
#include "plugins/rsqa/CVNFreqRespCurve.h"
#include "plugins/rsqa/RSQAMeters.h"

#include <memory>
#include <vector>

class MeterMessaging;

/** A filter display of an RSQA-family panel: the grid and dB scale, the spectrum's colour
    bars clipped to the area under the response, the response curve and the handles, with
    the two ladder display models that give the response and the per-frame steps that keep
    them in step with the parameters. The panel adds the four layers in its own order and
    says each frame whether the response is due (its own rule for pages and panes).

    Every lookup (the product's filter display, its handle map, the handles' parameters)
    happens in the constructor, which throws std::out_of_range "invalid map<K, T> key" for
    a missing handle 0, 1, 2 or 4 or definition: a bad table fails to be built once, and
    update never throws. Render thread, under the sketch host's mutex. */
class RSQAFilterDisplay
{
public:
    RSQAFilterDisplay (const juce::XQVProduct& product, const XQSketchAudioParams& audio);
    ~RSQAFilterDisplay();

    /** After the panel added the layers: the spectrum's colours in shades of the display's
        own (darker and greyer when quiet), normalised; the response without grid or 0 dB
        line, 2.5 wide, drawn under the handles (z 9). */
    void finishLayers();

    /** The colour bars' listener on the DSP's spectrum key, holding its layer. */
    void subscribe (MeterMessaging& meters, unsigned meter, const rsqa::MeterPayload& payload) const;

    /** True when one of the parameters the response depends on changed this frame. */
    bool filterChanged (const bool* changed) const noexcept;

    /** One frame: the span from the scale, the response when due (or a filter parameter
        changed), the handles' values, the curve's heights and the scale strip's fade. */
    void update (const float* plain, const bool* changed, bool due, float step);

    /** The display response in dB at n frequencies (the response layer's): both filters'
        models, floored at -96 dB, plus the tilt. Allocates nothing. */
    void updateFilterDisplay (const float* plain, const float* frequencies, float* response) noexcept;

    /** The display's frequencies at its left and right edges: 20 Hz at x 39 and 20 kHz at
        39 from the right edge, on a log axis. */
    static CVNRange<float> displayRangeFor (float width) noexcept;

    /** The display's sketch id. */
    const int32_t id;
    const CVNRange<float> displayRange;
    const float displaySampleRate;

    std::shared_ptr<CVN0347FilterControls> filterControls;
    std::shared_ptr<CVN0347FilterBackground> filterBackground;
    std::shared_ptr<CVNColorBars> colorBars;
    std::shared_ptr<CVNFreqResp> freqResp;

    /** Both cutoffs, both resonances, both slopes, the tilt and the scale, in that order. */
    const std::vector<int32_t> filterParameters;
    /** Times the response was computed. */
    unsigned responseUpdates = 0;

private:
    const juce::XQVProduct& product;
    const unsigned numPoints;
    CVNArray<float> displayResponse, combined;
    /** The high filter's model (a low-pass) and the low filter's (a high-pass). */
    std::unique_ptr<CVNFreqRespCurve> highModel, lowModel;
    const CVNFilterHandleTable handles;
    const std::vector<int32_t>& lowHandle;
    const std::vector<int32_t>& highHandle;
    const int32_t tiltIndex, scaleIndex;

    JUCE_DECLARE_NON_COPYABLE (RSQAFilterDisplay)
};
