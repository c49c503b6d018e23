#pragma once

#include "plugins/rsqa/CVN0347ValueReadout.h"

/** The gain change without the makeup gain (meter 5) as a signed number with "dB": capped
    at the larger of 60 dB and minus the makeup gain, a capped value shown with ">".
    Render thread. */
class CVN0347GainDelta final : public CVN0347ValueReadout
{
public:
    CVN0347GainDelta (const juce::XQVProduct& product, int id);
    ~CVN0347GainDelta() override;

    /** The Makeup Gain parameter in dB (the panel writes it); redraws when it changes. */
    void setMakeup (float dB);
    float getMakeup() const noexcept { return makeup; }

    /** The number as shown. */
    juce::String text() const;
    ReadoutShown shown() const noexcept override;

private:
    void drawReadout (SkCanvas* canvas) override;
    /** The value after the cap and the rounding to tenths, and whether the cap took some. */
    std::pair<std::optional<float>, bool> capped() const noexcept;

    float makeup = 0.0f;
};
