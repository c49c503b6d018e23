#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "plugins/rsqa-soft-ruve/CVN0348Sidechain.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/CVN0347OutputStage.h"
#include "plugins/rsqa/CVN0347SoftRuveChain.h"
#include "plugins/rsqa/RSQABlockIO.h"

/** RSQA Soft Ruve's DSP, as the wrapper builds it for one host configuration and quality
    mode: RSQA's soft-clip section without the compressor, its saturation and clipper driven
    by the emphasis filter's detector (the input-gained signal, or a blend towards the
    external sidechain, through the two ladders, the tilt and the trim), the emphasis listen,
    and at the host rate the output ceiling and the loudness meter. It reports the limiter's
    gain reduction to the host's meter and feeds the panel's meters 0 to 3 while metering is
    on.

    Input that is not finite or lies beyond +60 dBFS, on the main bus or the sidechain, is
    a fault and silence, so no state keeps a NaN; should the output still turn non-finite,
    that block is silent and the instance starts afresh.

    Construction allocates (the wrapper's worker or the preparing thread) and throws when
    a converter cannot be set up; process, postProcess, reset and resetMeters run on the
    audio thread without allocation or lock. */
class CVN0348DSP : public CVNAbstractDSP, private CVN0347SoftRuveChain::DetectorSource
{
public:
    /** oversampling: 2 in HQ mode, 0 otherwise. */
    CVN0348DSP (const HostConfig& config, unsigned oversampling);
    ~CVN0348DSP() override;

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool sidechainActive) noexcept override;
    void postProcess (CVNAudioBuffer<float>& output, unsigned numSamples) noexcept override;
    void reset() noexcept override;
    void resetMeters() noexcept override;

    /** The largest input magnitude processed (+60 dBFS); larger or non-finite input is
        silence. */
    static constexpr float inputLimit = RSQABlockIO::inputLimit;

    /** Blocks whose output was not finite, each silenced and followed by a fresh state. */
    unsigned getFaultRecoveries() const noexcept { return io.getFaultRecoveries(); }

    /** The block's limiter gain reduction for the host's meter (the compressor's stays 0). */
    CVN0347DSP::HostMeterManager hostMeters;
    CVNAudioBuffer<double> work;
    CVN0348Sidechain emphasis;
    CVN0347SoftRuveChain chain;
    CVN0347OutputStage outputStage;

private:
    // The emphasis filter in the place of the section's own detector.
    void updateDetectorParameters() noexcept override;
    void makeDetector (const CVNAudioBuffer<double>& m, CVNAudioBuffer<double>& l, unsigned n) noexcept override;

    void updateCeiling() noexcept;
    bool changed (int index) const noexcept { return parameters[size_t (index)].changed; }
    float value (int index) const noexcept { return parameters[size_t (index)].value; }

    RSQABlockIO io;
    CVNAudioBuffer<float> meterBuffer;
    // The block's sidechain, for the detector the section asks for during process.
    const CVNAudioBuffer<float> noSidechain;
    const CVNAudioBuffer<float>* blockSidechain = &noSidechain;
    bool blockSidechainActive = false;
};
