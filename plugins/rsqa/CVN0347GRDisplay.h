#pragma once

#include "plugins/rsqa/CVN0347ValueReadout.h"

/** The compressor's held gain reduction (meter 2) as "-3.26 dB" under the history. Render
    thread. */
class CVN0347GRDisplay final : public CVN0347ValueReadout
{
public:
    CVN0347GRDisplay (const juce::XQVProduct& product, int id);
    ~CVN0347GRDisplay() override;

    /** The number as shown. */
    juce::String text() const;
    ReadoutShown shown() const noexcept override;

private:
    void drawReadout (SkCanvas* canvas) override;
};
