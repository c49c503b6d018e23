#pragma once

#include "dsp/library/CVNAbstractDSP.h"

/** RSQA Soft Ruve's DSP instance as the wrapper builds it: 40 parameter entries from the
    defaults, meter indices 0 to 3 and one host-meter value. Until the product's processing
    is in place it passes the input to the output (a mono input feeds every output channel). */
class CVN0348DSP : public CVNAbstractDSP
{
public:
    CVN0348DSP (const HostConfig& config, unsigned oversampling);

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool flag) noexcept override;
};
