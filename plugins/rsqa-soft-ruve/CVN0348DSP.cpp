#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"

#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ipp.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConstants.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConversions.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveMeters.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa/CVNChannelGroup.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"

#include <algorithm>
#include <cmath>

namespace
{
    using namespace rsqasoftruve;

    constexpr float nepersPerDecibel = 0.115129255f; // ln 10 / 20

    uint32_t mainChannels (const CVNAbstractDSP::HostConfig& c)
    {
        return uint32_t (std::max ({ 1, c.numInputChannels, c.numOutputChannels }));
    }
}

CVN0348DSP::CVN0348DSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, parameterStepInfos.data(), numParameters, meterCount,
                      [] (unsigned index, float x) { return rsqasoftruve::roundToStep (index, x, 0); },
                      [] (unsigned index, float x) { return rsqasoftruve::toNormalised (index, x); }),
      work (mainChannels (c), blockSize),
      emphasis (configs[0], os != 0),
      chain (*this, CVN0347SoftRuveChain::Indices::softRuve),
      outputStage (configs[4], c.channelTypes),
      inputScratch (1, blockSize),
      meterBuffer (mainChannels (c), blockSize)
{
    // One value per host meter (the limiter's gain reduction), 0 until processing writes it.
    hostMeterValues.assign (rsqafamily::hostMeterDefinitions.size(), 0.0f);

    // The clipper's look-ahead and in HQ the saturation's converters; the listened emphasis
    // signal is delayed to line up with it (an oversampled instance pads the whole output
    // to whole host samples afterwards).
    const auto latency = chain.getLatency();
    setOwnLatency (int (latency));
    emphasis.setListenDelay (latency);

    chain.assignChannelGroups (buildChannelLinkGroups (c.channelTypes));
}

CVN0348DSP::~CVN0348DSP() = default;

//==============================================================================
void CVN0348DSP::process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                          const CVNAudioBuffer<float>& sidechain, unsigned n, bool sidechainActive) noexcept
{
    n = std::min (n, blockSize);
    if (n == 0)
        return;
    // After a fault every target is set afresh, as in a new instance.
    if (refreshEntries)
    {
        for (auto& e : parameters)
            e.changed = true;
        refreshEntries = false;
    }

    // Everything from here on keeps state, so a NaN or an infinity from upstream is silence
    // and a finite sample is held where no sum or square of it can overflow.
    for (uint32_t c = 0; c < work.numChannels; ++c)
    {
        double* dst = work.getChannel (c);
        if (input.numChannels == 0)
        {
            std::fill_n (dst, n, 0.0);
            continue;
        }
        float* safe = inputScratch.getChannel (0);
        vCVN_vSanitise (input.channels[std::min (c, input.numChannels - 1)], inputLimit, safe, n);
        ippsConvert_32f64f (safe, dst, int (n));
    }

    blockSidechain = &sidechain;
    blockSidechainActive = sidechainActive;
    chain.processSoftRuveChain (work, n, this);
    blockSidechain = &noSidechain;

    // Emphasis Listen: the detector, delayed like the audio, replaces it.
    emphasis.process (work, n);

    // VU Meter Mode 0 and 2 (the section pushes mode 1 itself).
    chain.pushVUFeed (work, n);

    const uint32_t outChannels = std::min (output.numChannels, work.numChannels);
    bool finite = true;
    for (uint32_t c = 0; c < outChannels; ++c)
    {
        ippsConvert_64f32f (work.getChannel (c), output.channels[c], int (n));
        finite = finite && vCVN_vIsFinite (output.channels[c], n);
    }
    for (uint32_t c = outChannels; c < output.numChannels; ++c)
        std::fill_n (output.channels[c], n, 0.0f);

    // The input cannot bring a non-finite value in; should one still arise inside, it must
    // not stay in a state for good: this block is silent and every state starts afresh.
    if (! finite)
    {
        for (uint32_t c = 0; c < output.numChannels; ++c)
            std::fill_n (output.channels[c], n, 0.0f);
        reset();
        refreshEntries = true;
        ++faultRecoveries;
    }

    hostMeterValues[0] = hostMeterValueFor (chain.getLimiterGainReduction());
}

void CVN0348DSP::updateDetectorParameters() noexcept
{
    emphasis.updateParameters (parameters);
}

void CVN0348DSP::makeDetector (const CVNAudioBuffer<double>& m, CVNAudioBuffer<double>& l, unsigned n) noexcept
{
    // F: the input-gained signal, or the blend towards the sidechain; then the low band's
    // high-pass ladder, the high band's low-pass ladder, the tilt, the trim and the link
    // gains. It drives the saturation and the clipper and is what Emphasis Listen plays.
    emphasis.beginBlock (m, *blockSidechain, emphasis.isExternalSelected (parameters, blockSidechainActive), n);
    emphasis.filter (n);
    auto& f = emphasis.getDetector();
    chain.applyLinkSideGains (f, n);
    if (metering.value)
    {
        meterBuffer.copyFrom (f, n);
        meters->push (EmphasisMeter, 0, meterBuffer, n);
    }
    l.copyFrom (f, n);
}

//==============================================================================
void CVN0348DSP::updateCeiling() noexcept
{
    if (! (changed (SoftRuveLimiterBrickwall) || changed (SoftRuveMix) || changed (SoftRuveLimiterOnOff) || changed (EmphasisListen)))
        return;
    // Only where the section limits does the output stay under the ceiling.
    outputStage.setCeilingOn (value (SoftRuveLimiterOnOff) == 1.0f && value (EmphasisListen) == 0.0f
                              && (value (SoftRuveLimiterBrickwall) == 1.0f || value (SoftRuveMix) == 100.0f));
}

void CVN0348DSP::postProcess (CVNAudioBuffer<float>& output, unsigned n) noexcept
{
    updateCeiling();
    outputStage.process (output, n, chain.getOutputGain(), std::max (oversampling, 1u));
    if (metering.value)
        outputStage.pushReadouts (*meters, ReadoutMeter, chain.getHeldGainReduction());
}

//==============================================================================
void CVN0348DSP::reset() noexcept
{
    CVNAbstractDSP::reset();
    chain.reset();
}

void CVN0348DSP::resetMeters() noexcept
{
    chain.resetMeters();
    outputStage.resetMeters();
}

float CVN0348DSP::hostMeterValueFor (float limiterGainReduction) noexcept
{
    return 1.0f - std::exp (limiterGainReduction * nepersPerDecibel);
}
