#pragma once

#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNDelay.h"

class CVNAbstractDSP;

/** Pads an oversampled DSP's latency to a whole number of host samples: the wrapper writes
    the instance's output through this delay, which brings the total latency up to the next
    multiple of the oversampling factor.

    Construction allocates; process and reset are audio-thread safe. */
template <typename T>
class CVNLatencySanitizer : public CVNAudioBaseM
{
public:
    /** On config's channels, block size and rate, for oversampling factor, delaying by amount. */
    CVNLatencySanitizer (const CVNAudioBaseM::Config& config, unsigned factor, unsigned amount);
    ~CVNLatencySanitizer() override = default;

    /** Delays n samples of every channel of buffer in place by the delay amount. */
    void process (CVNAudioBuffer<T>& buffer, unsigned n) noexcept;

    void reset() noexcept override;

    unsigned getDelayAmount() const noexcept { return delayAmount; }
    unsigned getFactor() const noexcept { return factor; }

    /** The padding step of a product's own latency L (CVNAbstractDSP::setOwnLatency): with
        an oversampling factor F > 1 and a total T = L + the DSP's current latency that is
        not a multiple of F, installs a new sanitizer of F - (T mod F) samples on the DSP
        (replacing any previous one) and returns L grown by it; otherwise returns L and
        installs nothing. Set-up time only. */
    static int installFor (CVNAbstractDSP& dsp, int latency);

private:
    unsigned channels;
    unsigned factor;
    unsigned delayAmount;
    CVNDelayPtr<T> delay;
};
