#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNResettable.h"

#include <memory>

/** A Butterworth high-pass whose order may be fractional, from 0 (no filter) to 2: two
    banks of neighbouring integer orders run side by side and their outputs are mixed by
    the fractional part. Each bank crossfades its own coefficient changes (150 ms) and the
    mix weight moves a full unit in 150 ms.

    Construction allocates; setFilter, processChannel and reset run on the audio thread. */
class CVNVSButterworth : public CVNResettable
{
public:
    CVNVSButterworth (int channels, unsigned maxBlockSize, double sampleRate, std::shared_ptr<CVNResetter> resetter);
    ~CVNVSButterworth() override = default;

    /** Cut-off in Hz, order 0 .. 2 (above 2 is order 2), gain as the resonance in dB. */
    void setFilter (double frequency, double order, double gainDb) noexcept;

    /** Filters one channel in place; channel 0 must come first in every block. */
    void processChannel (double* buffer, int channel, unsigned n) noexcept;

    /** Channels 0 and 1 of a block in place, in one pass per bank: the same output as
        processChannel (left, 0, n) then processChannel (right, 1, n). A filter with fewer
        than two channels filters what it has. */
    void processPair (double* left, double* right, unsigned n) noexcept;

    /** a.processPair (al, ar, n) and b.processPair (bl, br, n), with the same output, the
        eight cascades of two stereo filters in one pass. */
    static void processPairs (CVNVSButterworth& a, double* al, double* ar, CVNVSButterworth& b, double* bl, double* br,
                              unsigned n) noexcept;

    void reset() noexcept override;

    double getWeightTarget() const noexcept { return weightRamp->getTarget(); }

private:
    CVNBiquadM<double> bankA, bankB;
    CVNArray<double> copyForB, copyForBRight;
    std::unique_ptr<CVNEasingFloat<double>> weightRamp;
    unsigned maxOrder = 2;
    int type = CVNBiquadButterworthHighPass;
};
