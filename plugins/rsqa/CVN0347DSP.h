#pragma once

#include "dsp/library/CVNAbstractDSP.h"

/** RSQA's DSP instance as the wrapper builds it: 57 parameter entries from the defaults,
    meter indices 0 to 9 and one host-meter value. Until the product's processing is in
    place it passes the input to the output (a mono input feeds every output channel). */
class CVN0347DSP : public CVNAbstractDSP
{
public:
    CVN0347DSP (const HostConfig& config, unsigned oversampling);

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool flag) noexcept override;
};
