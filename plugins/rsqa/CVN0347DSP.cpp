/*
 * Each block is loaded into the double-precision buffer work, passes in place through the
 * compressor, the soft-clip chain and the sidechain listen, and is stored to the float output;
 * postProcess then applies the output stage to that result. The compressor's input and output
 * levels yield a gain delta, which becomes a suggested makeup held in atomic words until an Apply
 * press passes it to a receiver. The stages share work, so their order in process decides which
 * signal each one hears.
 */
#include "plugins/rsqa/CVN0347DSP.h"

#include "plugins/rsqa/CVNChannelGroup.h"
#include "plugins/rsqa/RSQAConstants.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
    using namespace rsqa;

    // Levels under -72 dB give no gain delta.
    constexpr float levelFloor = 0.00025118867f;
    constexpr float decibelsPerNeper = 8.685889f;
    constexpr float nepersPerDecibel = 0.115129255f; // ln 10 / 20
    constexpr float largestMakeupInput = 60.0f, largestMakeup = 30.0f;
    constexpr uint64_t validBit = uint64_t (1) << 32;
}

//==============================================================================
uint64_t CVN0347DSP::HostMeterManager::pack (float value) noexcept
{
    // Bit 32 lies just above the float's own 32 bits, so a stored 0 dB (0x100000000) differs from
    // an empty slot (0). Value and flag share one word, so a reader cannot see one without the
    // other.
    return validBit | uint64_t (std::bit_cast<uint32_t> (value));
}

std::optional<float> CVN0347DSP::HostMeterManager::unpack (uint64_t word) noexcept
{
    if ((word & validBit) == 0)
        return std::nullopt;
    return std::bit_cast<float> (uint32_t (word));
}

void CVN0347DSP::HostMeterManager::storeSuggestedMakeup (float decibels) noexcept
{
    // The old word has to move to previous before current is overwritten, or it would be lost. Two
    // separate stores are enough because each word is complete in itself and only the audio thread
    // writes them.
    previous.store (current.load());
    current.store (pack (decibels));
}

std::optional<float> CVN0347DSP::HostMeterManager::suggestedMakeup() const noexcept
{
    if (const auto c = unpack (current.load()))
        return c;
    return unpack (previous.load());
}

//==============================================================================
CVN0347DSP::CVN0347DSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, parameterStepInfos.data(), numParameters, meterCount,
                      [] (unsigned index, float x) { return rsqa::roundToStep (index, x, 0); },
                      [] (unsigned index, float x) { return rsqa::toNormalised (index, x); }),
      hostMeters (configs[0]),
      work (RSQABlockIO::workChannels (c), blockSize),
      comp (configs[0], os, &parameters),
      chain (*this, CVN0347SoftRuveChain::Indices::rsqa),
      outputStage (configs[4], c.channelTypes),
      io (blockSize, uint32_t (std::max (0, c.numSidechainChannels))),
      meterBuffer (RSQABlockIO::workChannels (c), blockSize)
{
    // process writes element 0, so the definitions must hold at least one entry.
    hostMeterValues.assign (rsqafamily::hostMeterDefinitions.size(), 0.0f);

    // The compressor's look-ahead and detector, the clipper's look-ahead and in HQ the
    // saturation's converters; the listened sidechain is delayed to line up with it (an
    // oversampled instance pads the whole output to whole host samples afterwards).
    const auto latency = comp.getLatency() + chain.getLatency();
    setOwnLatency (int (latency));
    comp.getSidechain().setListenDelay (latency);

    // Both stages get the same groups, so channels linked in the compressor are linked in the
    // chain too.
    const auto groups = buildChannelLinkGroups (c.channelTypes);
    comp.setChannelGroups (groups);
    chain.assignChannelGroups (groups);
}

CVN0347DSP::~CVN0347DSP() = default;

//==============================================================================
void CVN0347DSP::process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                          const CVNAudioBuffer<float>& sidechain, unsigned n, bool sidechainActive) noexcept
{
    // work and meterBuffer were allocated with blockSize samples, so a longer request is cut to
    // that length.
    n = std::min (n, blockSize);
    if (n == 0)
        return;
    io.beginBlock (parameters);
    io.load (input, work, n);
    comp.getSidechain().setNonRealtime (nonRealtime);

    float compressorGainReduction = 0.0f;
    comp.process (work, io.loadSidechain (sidechain, n), sidechainActive, n, &compressorGainReduction);
    hostMeters.compressorGainReduction = compressorGainReduction;
    pushCompressorMeters (compressorGainReduction, n);

    chain.processSoftRuveChain (work, n);
    hostMeters.limiterGainReduction = chain.getLimiterGainReduction();

    // Sidechain Listen: the filtered sidechain signal, delayed like the audio, replaces it.
    comp.getSidechain().mixListen (work, n);

    // Runs after the listen mix, so while Sidechain Listen is on the VU feed carries the listened
    // signal.
    pushOutputMeters (n);

    // A fault inside leaves this block silent and every state starts afresh.
    if (! io.store (work, output, n))
        reset();

    hostMeterValues[0] = hostMeterValueFor (hostMeters.limiterGainReduction, hostMeters.compressorGainReduction);
}

void CVN0347DSP::pushCompressorMeters (float gainReduction, unsigned n) noexcept
{
    // The gain delta: how much quieter the compressor made the signal, from the two slow
    // loudness-like levels around it.
    const auto& in = comp.getInputLevel();
    const auto& out = comp.getOutputLevel();
    // Cleared first, so a block without usable levels cannot pass off an older delta as its own;
    // gainDelta itself keeps its last value.
    gainDeltaValid = false;
    if (in.isLevelValid() && out.isLevelValid())
    {
        // The square root turns each level from a power into an amplitude. Both must exceed the
        // floor, which also keeps zero out of the division and the logarithm.
        const float a = std::sqrt (in.getLevel()), b = std::sqrt (out.getLevel());
        if (a > levelFloor && b > levelFloor)
        {
            // With a = 0.5 and b = 0.25 this gives 8.685889 * ln 2 = 6.02 dB. An output louder
            // than the input has a negative logarithm and reads 0.
            gainDelta = std::max (0.0f, decibelsPerNeper * std::log (a / b));
            gainDeltaValid = true;
            // Comes before the metering test, so Apply has a suggestion even while the panel's
            // meters are off.
            hostMeters.storeSuggestedMakeup (suggestedMakeupFor (gainDelta));
        }
    }

    if (! metering.value)
        return;
    meters->push (CompressorGainReductionMeter, 0, gainReduction);
    const auto& detector = comp.getSidechain().getDetector();
    meters->push (SidechainMeter, 0, detector, n);
    meterBuffer.copyFrom (detector, n);
    meters->push (SidechainSignalMeter, 0, meterBuffer, n);
    if (gainDeltaValid)
    {
        meters->push (GainDeltaMeter, 0, std::array<float, 2> { gainDelta, float (n) });
        // What the current makeup still lacks: a delta of 6 dB with a makeup target of 4 dB shows
        // 2, and a negative value means more makeup than was lost.
        meters->push (MakeupDeltaMeter, 0, gainDelta - float (comp.getMakeup().getTarget()));
    }
    if (int (value (VUMeterMode)) == compressorGainReductionMode)
    {
        meterBuffer.copyFrom (comp.getGain(), n);
        meters->push (VUMeter, 0, meterBuffer, n);
    }
}

void CVN0347DSP::pushOutputMeters (unsigned n) noexcept
{
    if (! metering.value)
        return;
    meters->push (HeldGainReductionMeter, 0, comp.getHeldGainReduction());
    chain.pushVUFeed (work, n);
}

//==============================================================================
void CVN0347DSP::updateCeiling() noexcept
{
    // The output stage keeps its setting between calls, so it is only told when one of the
    // parameters in the condition has changed. With the section and its limiter on and no listen,
    // a mix of 50 % needs Brickwall for the ceiling, while 100 % does not.
    if (! (changed (SoftRuveOnOff) || changed (SoftRuveLimiterBrickwall) || changed (SoftRuveMix) || changed (SoftRuveLimiterOnOff)
           || changed (SidechainListen) || changed (CompListen)))
        return;
    // Only where the section limits does the output stay under the ceiling.
    outputStage.setCeilingOn (value (SoftRuveOnOff) == 1.0f && value (SoftRuveLimiterOnOff) == 1.0f && value (SidechainListen) == 0.0f
                              && value (CompListen) == 0.0f
                              && (value (SoftRuveLimiterBrickwall) == 1.0f || value (SoftRuveMix) == 100.0f));
}

void CVN0347DSP::postProcess (CVNAudioBuffer<float>& output, unsigned n) noexcept
{
    // The ceiling is updated first, so a parameter change already applies to this block.
    updateCeiling();
    outputStage.processAfter (chain, output, n, oversampling, metering.value ? meters.get() : nullptr, ReadoutMeter);
}

//==============================================================================
void CVN0347DSP::reset() noexcept
{
    CVNAbstractDSP::reset();
    chain.reset();
}

void CVN0347DSP::clearState() noexcept
{
    // The two levels feed the gain delta, so its valid flag falls with them. The suggested makeup
    // stays available.
    comp.getInputLevel().clear();
    comp.getOutputLevel().clear();
    gainDeltaValid = false;
    comp.getSidechain().getListenDelay().reset();
}

void CVN0347DSP::resetMeters() noexcept
{
    chain.resetMeters();
    outputStage.resetMeters();
    comp.clearGainReduction();
}

void CVN0347DSP::reportOutputParameter (const std::function<void (unsigned, float)>& receiver, const OutputRequest& request)
{
    // Only the step from zero to non-zero counts, so holding or releasing the button sends
    // nothing. An empty receiver is refused because calling an empty std::function throws.
    if (request.index != unsigned (Apply) || request.value == 0.0f || request.previous != 0.0f || ! receiver)
        return;
    if (const auto makeup = hostMeters.suggestedMakeup())
        receiver (unsigned (MakeupGain), rsqa::toNormalised (MakeupGain, *makeup));
}

//==============================================================================
float CVN0347DSP::suggestedMakeupFor (float g) noexcept
{
    // 7.26 dB becomes 72.6 steps, rounds to 73 and gives 7.3 dB; 45 dB passes the input limit and
    // is then clamped to 30.
    const float rounded = std::round (std::min (g, largestMakeupInput) / 0.1f) * 0.1f + 0.0f; // -0 becomes 0
    return std::clamp (rounded, 0.0f, largestMakeup);
}

float CVN0347DSP::hostMeterValueFor (float limiter, float compressor) noexcept
{
    // Reductions are zero or negative dB: a total of 0 gives 0, and -20 dB gives 1 - 0.1 = 0.9.
    return 1.0f - std::exp ((limiter + compressor) * nepersPerDecibel);
}
