#pragma once

#include "dsp/library/CVNAbstractDSP.h"

/** RSQA Soft Ruve's DSP instance as the wrapper builds it. Until the product's processing and
    tables are in place it has no parameters and passes the input to the output (a mono
    input feeds every output channel). */
class CVN0348DSP : public CVNAbstractDSP
{
public:
    CVN0348DSP (const HostConfig& config, unsigned oversampling);

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool flag) noexcept override;
};
