#pragma once

#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVTextStyle.h"
#include "plugins/rsqa/CVNFormatReadout.h"

#include <algorithm>
#include <array>
#include <optional>

class MeterData;

/** One of the soft-clip section's twelve read-outs (meter 8) as a number with its unit:
    0 the held limiter gain reduction in "dB", 1 the long-term loudness in "LUFS", 2 the
    loudness range in "LU". Nothing while switched off. A click resets the meters.
    Render thread, but for the click. */
class CVN0347NumericDisplay final : public CVNSketch
{
public:
    static constexpr int numReadouts = 12;

    CVN0347NumericDisplay (const juce::XQVProduct& product, int id);
    ~CVN0347NumericDisplay() override;

    /** A DataArray<float> of the twelve read-outs, kept; drawn again only when the shown
        text changes. A shorter payload is ignored, and so is a NaN in a slot (infinities are
        read-outs: a loudness not yet measured is -inf). */
    void onMeterData (const MeterData& data);
    void resetMeters() override;
    void darkModeChanged() override;

    /** Which read-out is shown and whether any is (the panel writes them). */
    void setReadout (int index, bool on);
    int getReadout() const noexcept { return readout; }
    bool isOn() const noexcept { return on; }

    /** The width of the layer's left part that another control covers (the read-out
        selector beside it): the number keeps clear of it, drawn smaller where it would
        not fit. Before the first draw. */
    void setCoveredLeft (float width) noexcept { coveredLeft = std::max (0.0f, width); }

    /** The number and the unit as shown ("" while off). */
    juce::String text() const;
    const char* unitText() const noexcept;
    /** What the shown read-out's text is, as numbers. */
    ReadoutShown shown() const noexcept;

    std::array<std::optional<float>, numReadouts> slots;

private:
    void drawReadout (SkCanvas* canvas);
    int digits() const noexcept;
    std::optional<float> shownSlot() const noexcept;
    void markForRedraw() noexcept;
    void updateColours();

    int readout = 0;
    bool on = false;
    float coveredLeft = 0.0f;
    juce::XQVTextStyle number, unit;

    JUCE_DECLARE_NON_COPYABLE (CVN0347NumericDisplay)
};
