#pragma once

#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVTextStyle.h"
#include "plugins/rsqa/CVNFormatReadout.h"

class MeterData;

/** A panel number fed by one meter value (RSQA's gain-reduction display and gain delta):
    the value and whether one came since the last reset, the number and unit styles in the
    definition's colour, and draw layer 0, a meter layer redrawn with the once-a-second
    redraw of everything when the value changed (at once after a reset). A click resets
    the meters. Render thread, but for the click. */
class CVN0347ValueReadout : public CVNSketch
{
public:
    /** The styles' colours are replaced by the definition's, the unit's at unitAlpha. */
    CVN0347ValueReadout (const juce::XQVProduct& product, int id, juce::XQVTextStyle numberStyle, juce::XQVTextStyle unitStyle,
                         float unitAlpha);
    ~CVN0347ValueReadout() override;

    /** A DataPoint<float>, kept; drawn again only when the text changes. A NaN or another
        payload changes nothing. */
    void onMeterData (const MeterData& data);
    /** No value until the next one arrives ("–"). */
    void resetMeters() override;
    void darkModeChanged() override;

    std::optional<float> value;

    /** What the layer shows, as numbers. */
    virtual ReadoutShown shown() const noexcept = 0;

protected:
    virtual void drawReadout (SkCanvas* canvas) = 0;
    void markForRedraw() noexcept;

    juce::XQVTextStyle number, unit;
    const float unitAlpha;

private:
    void updateColours();

    JUCE_DECLARE_NON_COPYABLE (CVN0347ValueReadout)
};
