#pragma once

#include "dsp/library/CVNAbstractDSP.h"

#include <atomic>
#include <vector>

/** TK27's DSP instance as the wrapper builds it.

    This form passes the input through, delayed by a latency that depends on the mode
    (normal or HQ), so the wrapper's latency reporting, dry-path alignment and instance
    swaps can be exercised before the delay engine is in place. A mono input feeds both
    output channels. */
class CVN0352DSP : public CVNAbstractDSP
{
public:
    /** Latency in host samples of the instances built from now on (normal and HQ mode).
        Any thread; read by the constructor. */
    static void setLatencies (int normalMode, int hqMode) noexcept;
    static int getLatencyFor (unsigned oversampling) noexcept;

    static constexpr int defaultNormalLatency = 24;
    static constexpr int defaultHQLatency = 64;

    /** oversampling 0 builds the normal mode, the product's HQ factor the HQ mode. */
    CVN0352DSP (const HostConfig& config, unsigned oversampling);

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool flag) noexcept override;
    void reset() noexcept override;

private:
    int delaySamples = 0;
    unsigned ringLength = 0;
    unsigned writePosition = 0;
    std::vector<std::vector<float>> rings;
};
