#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "plugins/tk27/CVN0352DelayEngine.h"
#include "plugins/tk27/CVN0352SpringReverb.h"
#include "plugins/tk27/CVNPanPotDSP.h"
#include "plugins/tk27/CVNPanner.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** TK27's product DSP: per block it turns the changed parameters into targets, then runs
    input selection per voice, the spring, the delay engine in frames, the voice gains,
    one pan pot per voice, the dry panners, the equal-power mix and the output gain. It
    reports neither latency nor tail: every internal latency is taken off the delay times.
    Delay read-outs and voice audio go to the editor through the meter channel.

    Built by the wrapper (oversampling 0 normal, not 0 HQ); process, reset and clearState
    run on the audio thread, which never waits for the spring's loader: the spring joins
    in once its responses are in (finishBackgroundWork waits for them elsewhere). */
class CVN0352DSP : public CVNAbstractDSP
{
public:
    CVN0352DSP (const HostConfig& config, unsigned oversampling);
    ~CVN0352DSP() override;

    void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                  const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool flag) noexcept override;
    void reset() noexcept override;
    void clearState() noexcept override;
    void finishBackgroundWork() override;
    int getTailSamples() const noexcept override;
    int getLatencySamples() const noexcept override;

    /** Beats per minute of the delay grid, from the tempo parameters and the host. */
    double computeTempo() const noexcept;

    /** The time a line's setting is pulled to: a (thousandths of a beat) moved toward the
        nearest enabled division by amount percent. toggles: the ten toggle values,
        shortest division first. A value on a midpoint goes to the shorter division. */
    static double quantize (double a, double amountPercent, const std::array<float, 10>& toggles) noexcept;

    /** The clear-state seed for the present parameter values. */
    uint32_t computeSeed() const noexcept;

    std::shared_ptr<CVNPanPotDSP> panPots[2];
    int panPotLatency;
    CVN0352DelayEngine engine;
    bool processedSinceReset = false;
    std::vector<unsigned> quantizeListA, quantizeListB, tempoList;
    CVNAudioBuffer<float> dry, voices, frameView;
    CVNEasingFloat<float> mix, outputGain;
    CVNAudioBuffer<float> panPotOutput;
    CVNAudioBuffer<float> voiceViews[2];
    CVN0352SpringReverb spring;
    CVNAudioBuffer<float> dryPanScratch;
    std::unique_ptr<CVNPanner> dryPanners[2];

    /** Read-outs kept for the meters, per line: thirty-second and beat in ms. */
    float thirtySecondMs[2] = { 0, 0 }, beatMs[2] = { 0, 0 };

    /** The largest input magnitude processed (+60 dBFS); larger or non-finite input is
        silence. */
    static constexpr float inputLimit = CVNAbstractDSP::inputLimit;
    /** Blocks whose output was not finite, each silenced and followed by a fresh state. */
    unsigned faultRecoveries = 0;

private:
    void updateTargets() noexcept;
    void updateDelayTimes() noexcept;
    void updateFeedback (bool timesRan) noexcept;
    void setPanPotParameter (unsigned voice, unsigned index, float value) noexcept;
    void publishMeters (const CVNAudioBuffer<float>& voiceBuffer, unsigned n) noexcept;
    void recoverFromFault() noexcept;

    CVNArray<float> mixScratch;
    bool hqFlag = false;
};
