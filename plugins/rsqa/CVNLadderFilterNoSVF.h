#pragma once

#include "plugins/rsqa/CVNLadderFilterBase.h"

/** The ladder filter as the sidechain and emphasis sections run it: bilinear first-order
    stages (each y = b0 x + b1 x_prev - a1 y_prev) and a peaking biquad. */
class CVNLadderFilterNoSVF : public CVNLadderFilterBase
{
public:
    /** The ramps jump to their first targets; 4 poles until the slope is set; no peak. */
    CVNLadderFilterNoSVF (unsigned blockSize, double sampleRate, unsigned channels, bool highPass,
                          std::shared_ptr<CVNResetter> resetter);
    ~CVNLadderFilterNoSVF() override = default;

    void process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept override;
    void setCoefficients (double cutoff, double resonance, double slope) noexcept override;

    /** The stages' coefficients for frequency f (limited to below 0.99 x Nyquist). */
    void setOnePole (double f) noexcept;

    double getB0() const noexcept { return b0; }
    double getB1() const noexcept { return b1; }
    double getA1() const noexcept { return a1; }

private:
    void runPeak (ChannelState& s, double* x, unsigned n, bool steady) noexcept;
    void runSteady (CVNAudioBuffer<double>& buffer, unsigned first, unsigned count, unsigned n) noexcept;
    void checkRingOut (ChannelState& s) noexcept;
    double stagesSample (ChannelState& s, double x, double slope) noexcept;
};
