/*
 * Holds the output under a fixed ceiling, measures the loudness of the result and packs it with
 * the limiter's gain reduction for the panel. processAfter is the per-block entry: it runs process
 * with the section's output gain, then pushes what readouts forms. process works in the double
 * buffer clamped, which also feeds the loudness meter, and writes back to the float output only
 * when it may have changed something. A ramp moves between the clamped and the untouched signal.
 */
#include "plugins/rsqa/CVN0347OutputStage.h"

#include "platform/ipp/ipp.h"
#include "plugins/rsqa/CVN0347SoftRuveChain.h"

#include <algorithm>
#include <limits>

CVN0347OutputStage::CVN0347OutputStage (const CVNAudioBaseM::Config& hostConfig, const std::vector<int>& channelTypes)
    : blockSize (std::max (1u, hostConfig.maxBlockSize)),
      clamped (uint32_t (std::max (1, hostConfig.numChannels)), blockSize),
      unclamped (uint32_t (std::max (1, hostConfig.numChannels)), blockSize),
      ceilingRamp (hostConfig),
      loudness (unsigned (std::max (1, hostConfig.numChannels)), blockSize, hostConfig.sampleRate,
                { CVNLoudnessMeter::integrated, CVNLoudnessMeter::loudnessRange }, channelTypes)
{
    // The first target is taken at once.
    ceilingRamp.reset();
}

void CVN0347OutputStage::process (CVNAudioBuffer<float>& output, unsigned n, const CVNEasingFloat<double>& outputGain,
                                  unsigned factor) noexcept
{
    n = std::min (n, blockSize);
    if (n == 0)
        return;
    factor = std::max (factor, 1u);
    ceilingRamp.advance (n);

    const uint32_t channels = std::min (output.numChannels, clamped.numChannels);
    const bool steadyCeiling = ! ceilingRamp.isRamping();
    // A ramp at rest holds one value, so entry 0 stands for the whole block; in both resting cases
    // unclamped is not used.
    const bool passing = steadyCeiling && ceilingRamp.getValues()[0] == 0.0;
    const bool clamping = steadyCeiling && ceilingRamp.getValues()[0] == 1.0;
    const bool steadyGain = ! outputGain.isRamping();
    const double* gains = outputGain.getValues();
    for (uint32_t c = 0; c < channels; ++c)
    {
        // Fully on or off, the result needs one buffer only.
        double* b = clamping || passing ? clamped.getChannel (c) : unclamped.getChannel (c);
        double* a = clamped.getChannel (c);
        ippsConvert_32f64f (output.channels[c], b, int (n));
        if (passing)
            continue;
        // The ceiling applies to the signal before the output gain: |x / g| <= ceiling.
        if (steadyGain)
        {
            // The limit follows the output gain: at a gain of 2 it is about 1.9977, at 0.5 about
            // 0.4994.
            const double limit = ceiling * gains[0];
            for (unsigned i = 0; i < n; ++i)
                a[i] = std::clamp (b[i], -limit, limit);
        }
        else
        {
            for (unsigned i = 0; i < n; ++i)
            {
                // The gain ramp has factor values per host sample: with factor 2, host sample 3
                // reads entry 6.
                const double limit = ceiling * gains[size_t (i) * factor];
                a[i] = std::clamp (b[i], -limit, limit);
            }
        }
    }
    if (! clamping && ! passing)
        ceilingRamp.crossfade (clamped, unclamped, clamped, n);

    // When passing, clamped holds a plain copy of the output, so the loudness is measured in
    // either state and the output needs no write-back.
    loudness.process (clamped, n);
    if (! passing)
        for (uint32_t c = 0; c < channels; ++c)
            ippsConvert_64f32f (clamped.getChannel (c), output.channels[c], int (n));
}

std::array<float, CVN0347OutputStage::numReadouts> CVN0347OutputStage::readouts (float heldLimiterGainReduction) const noexcept
{
    // Value-initialised, so the reserved entries go out as 0.
    std::array<float, numReadouts> r {};
    r[maximumLimiterGainReduction] = heldLimiterGainReduction;
    const auto integrated = loudness.readout (CVNLoudnessMeter::integrated);
    r[longTermLoudness] = integrated.valid ? integrated.value : -std::numeric_limits<float>::infinity();
    const auto range = loudness.readout (CVNLoudnessMeter::loudnessRange);
    r[loudnessRange] = range.valid ? range.value : 0.0f;
    return r;
}

void CVN0347OutputStage::pushReadouts (MeterMessaging& meters, unsigned meterIndex, float heldLimiterGainReduction) const noexcept
{
    meters.push (meterIndex, 0, readouts (heldLimiterGainReduction));
}

void CVN0347OutputStage::processAfter (CVN0347SoftRuveChain& section, CVNAudioBuffer<float>& output, unsigned n, unsigned oversampling,
                                       MeterMessaging* meters, unsigned readoutMeter) noexcept
{
    // Without oversampling the argument is 0, which has to count as one gain value per host
    // sample.
    process (output, n, section.getOutputGain(), std::max (oversampling, 1u));
    if (meters != nullptr)
        pushReadouts (*meters, readoutMeter, section.getHeldGainReduction());
}
