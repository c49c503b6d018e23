#pragma once

#include "dsp/library/CVNAbstractDSP.h"

/** RSQA's DSP instance as the wrapper builds it. Until the product's processing is in
    place it keeps an entry for each of the 57 parameters and passes the input to the
    output (a mono input feeds every output channel). */
class CVN0347DSP : public CVNAbstractDSP
{
public:
    CVN0347DSP (const HostConfig& config, unsigned oversampling);

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool flag) noexcept override;
};
