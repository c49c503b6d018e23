#pragma once

#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "plugins/rsqa/RSQAFamilyPanel.h"
#include "plugins/rsqa/RSQAFilterDisplay.h"

#include <memory>
#include <vector>

class MeterMessaging;

/** RSQA Soft Ruve's live panel: the sidebar's VU meter, the soft-clip plot with its
    read-out beside the read-out selector, and the emphasis-filter display (grid, spectrum,
    response curve and handles) on the Emphasis page of the advanced pane.

    The sketch host builds it when the DSP's configuration or meter channel changes (a null
    channel subscribes nothing) and calls update once per frame on the render thread after
    the value tables were refreshed. Every definition, handle and parameter the panel reads
    is resolved here at construction, so a bad table fails the build once; update, the
    listeners and the handles never throw. There is no dark-mode hook: each layer takes
    its own flag, and the VU meter, inside the sidebar strip, stays light. */
class CVN0348XQVSketch final : public XQVSketchAbstract
{
public:
    /** The panel's sketch ids (RSQA Soft Ruve's sketch definitions). */
    static constexpr int32_t softRuveMeterId = 0, softRuveDisplayId = 1, sidebarId = 2, emphasisFilterId = 3;

    CVN0348XQVSketch (const juce::XQVProduct& product, const XQSketchHostParams& host, const XQSketchAudioParams& audio,
                      MeterMessaging* meters);
    ~CVN0348XQVSketch() override;

    /** The product's sketch factory (XQVProduct::createSketch). */
    static std::unique_ptr<XQVSketchAbstract> create (const juce::XQVProduct& product, const XQSketchHostParams& host,
                                                      const XQSketchAudioParams& audio, MeterMessaging* meters);

    void addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components) override;
    /** Once per frame: parameter values into the layers (only what changed). */
    void update (float step) override;
    void advancedPaneChanged() override { paneChanged = true; }

    /** The layers RSQA's panel shows too, with their shared steps. */
    RSQAFamilyPanel shared;
    /** The emphasis filter's display on the pane's first page. */
    RSQAFilterDisplay emphasis;

private:
    /** The advanced pane opened or closed since the last frame. */
    bool paneChanged = false;

    JUCE_DECLARE_NON_COPYABLE (CVN0348XQVSketch)
};
