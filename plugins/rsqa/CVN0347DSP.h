#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNAudioBase.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "plugins/rsqa/CVN0347Comp.h"
#include "plugins/rsqa/CVN0347OutputStage.h"
#include "plugins/rsqa/CVN0347SoftRuveChain.h"
#include "plugins/rsqa/RSQABlockIO.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

/** RSQA's DSP, as the wrapper builds it for one host configuration and quality mode: the
    compressor, then the soft-clip section, the sidechain listen, and at the host rate the
    output ceiling and the loudness meter. It reports the host's gain-reduction meter, the
    gain delta of the compressor with the makeup gain it suggests (Apply sets Makeup Gain
    to it), and feeds the panel's meters 0 to 9 while metering is on.

    Input that is not finite or lies beyond +60 dBFS, on the main bus or the sidechain, is
    a fault and silence, so no state keeps a NaN; should the output still turn non-finite,
    that block is silent and the instance starts afresh.

    Construction allocates (the wrapper's worker or the preparing thread); process,
    postProcess, reset, clearState and resetMeters run on the audio thread without
    allocation or lock; reportOutputParameter may be called from any other thread. */
class CVN0347DSP : public CVNAbstractDSP
{
public:
    /** The block's gain reductions (dB) for the host's meter and the suggested makeup,
        read across threads: each makeup slot is one atomic word holding the value and its
        valid flag. */
    class HostMeterManager : public CVNAudioBase
    {
    public:
        explicit HostMeterManager (const CVNAudioBase::Config& config) : CVNAudioBase (config) {}

        /** Both gain reductions back to 0 dB; the suggested makeup stays. */
        void reset() noexcept override { compressorGainReduction = limiterGainReduction = 0.0f; }

        /** Audio thread: a new suggestion; the one before becomes the previous slot. */
        void storeSuggestedMakeup (float decibels) noexcept;
        /** Any thread: the current suggestion, else the previous one, else none. */
        std::optional<float> suggestedMakeup() const noexcept;

        float compressorGainReduction = 0.0f;
        float limiterGainReduction = 0.0f;

    private:
        static uint64_t pack (float value) noexcept;
        static std::optional<float> unpack (uint64_t word) noexcept;

        std::atomic<uint64_t> current { 0 }, previous { 0 };
    };

    /** oversampling: 2 in HQ mode, 0 otherwise. */
    CVN0347DSP (const HostConfig& config, unsigned oversampling);
    ~CVN0347DSP() override;

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool sidechainActive) noexcept override;
    void postProcess (CVNAudioBuffer<float>& output, unsigned numSamples) noexcept override;
    void reset() noexcept override;
    void resetMeters() noexcept override;
    void clearState() noexcept override;
    /** An Apply press (0 to 1, not its release) sets Makeup Gain to the suggested makeup;
        nothing before there is one. */
    void reportOutputParameter (const std::function<void (unsigned, float)>& receiver, const OutputRequest& request) override;

    /** The suggested makeup for a gain delta: min (g, 60) rounded to 0.1 dB within 0 .. 30. */
    static float suggestedMakeupFor (float gainDelta) noexcept;
    /** The host's meter value for a block's gain reductions (dB): 1 - 10^(total / 20). */
    static float hostMeterValueFor (float limiterGainReduction, float compressorGainReduction) noexcept;

    /** The largest input magnitude processed (+60 dBFS); larger or non-finite input is
        silence. */
    static constexpr float inputLimit = RSQABlockIO::inputLimit;

    /** The gain delta of the last block (dB) and whether it was valid. */
    float getGainDelta() const noexcept { return gainDelta; }
    bool isGainDeltaValid() const noexcept { return gainDeltaValid; }
    /** Blocks whose output was not finite, each silenced and followed by a fresh state. */
    unsigned getFaultRecoveries() const noexcept { return io.getFaultRecoveries(); }

    HostMeterManager hostMeters;
    CVNAudioBuffer<double> work;
    CVN0347Comp comp;
    CVN0347SoftRuveChain chain;
    CVN0347OutputStage outputStage;

private:
    void pushCompressorMeters (float gainReduction, unsigned n) noexcept;
    void pushOutputMeters (unsigned n) noexcept;
    void updateCeiling() noexcept;
    bool changed (int index) const noexcept { return parameters[size_t (index)].changed; }
    float value (int index) const noexcept { return parameters[size_t (index)].value; }

    RSQABlockIO io;
    CVNAudioBuffer<float> meterBuffer;
    float gainDelta = 0.0f;
    bool gainDeltaValid = false;
};
