#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/MeterMessaging.h"
#include "plugins/rsqa/CVNLoudnessMeter.h"

#include <array>

class CVN0347SoftRuveChain;

/** The last stage of both RSQA products, at the host rate after the wrapper's down
    converter: the output ceiling at -0.01 dBFS before the soft-clip section's output gain,
    faded in and out by a ramp, and the loudness meter on the result, whose readouts it
    forms into the panel's twelve-value readout array.

    Each product decides when its ceiling is on (RSQA and RSQA Soft Ruve ask for different
    parameters) and sets the target; per block its postProcess calls process and, while
    metering, pushReadouts. Construction allocates; everything else runs on the audio
    thread without allocation. */
class CVN0347OutputStage
{
public:
    /** The largest sample before the output gain: -0.01 dBFS. */
    static constexpr double ceiling = 0.9988493699365049;
    /** Readout array entries (the Soft Ruve Readout choices); the rest are reserved. */
    enum ReadoutEntry : unsigned
    {
        maximumLimiterGainReduction = 0,
        longTermLoudness = 1,
        loudnessRange = 2,
        numReadouts = 12
    };

    /** hostConfig: the owner's configuration at the host rate (configs[4]); channelTypes:
        the main bus's channel types (the loudness meter's weights). */
    CVN0347OutputStage (const CVNAudioBaseM::Config& hostConfig, const std::vector<int>& channelTypes);

    /** 1: clamp at the ceiling, 0: pass unclamped (a 100 ms fade between). */
    void setCeilingOn (bool on) noexcept { ceilingRamp.setTarget (on ? 1.0 : 0.0); }

    /** n host samples of output in place: A = output clamped to +-ceiling x the output
        gain, B = output; output = B + t (A - B), t the ceiling ramp; then the loudness of
        the result. outputGain: the soft-clip section's output-gain ramp at the DSP rate,
        advanced for this block (factor DSP samples per host sample). */
    void process (CVNAudioBuffer<float>& output, unsigned n, const CVNEasingFloat<double>& outputGain, unsigned factor) noexcept;

    /** The readout array: [0] the held limiter gain reduction (dB), [1] the integrated
        loudness (LUFS, -infinity until valid), [2] the loudness range (LU, 0 until valid),
        the rest 0. */
    std::array<float, numReadouts> readouts (float heldLimiterGainReduction) const noexcept;

    /** The readout array to the meter channel. */
    void pushReadouts (MeterMessaging& meters, unsigned meterIndex, float heldLimiterGainReduction) const noexcept;

    /** A product's postProcess after its soft-clip section: process with the section's
        output gain, then, while metering is on (meters not null), the readouts with the
        section's held limiter gain reduction. oversampling: the DSP's (0 or 2). */
    void processAfter (CVN0347SoftRuveChain& section, CVNAudioBuffer<float>& output, unsigned n, unsigned oversampling,
                       MeterMessaging* meters, unsigned readoutMeter) noexcept;

    /** The loudness measured so far is forgotten. */
    void resetMeters() noexcept { loudness.reset(); }

    CVNLoudnessMeter& getLoudnessMeter() noexcept { return loudness; }
    const CVNEasingFloat<double>& getCeilingRamp() const noexcept { return ceilingRamp; }

    CVN0347OutputStage (const CVN0347OutputStage&) = delete;
    CVN0347OutputStage& operator= (const CVN0347OutputStage&) = delete;

private:
    const unsigned blockSize;
    CVNAudioBuffer<double> clamped, unclamped;
    CVNEasingFloat<double> ceilingRamp;
    CVNLoudnessMeter loudness;
};
