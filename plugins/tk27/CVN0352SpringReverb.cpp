/*
 * Convolves each of two voice inputs with a short and a long response and crossfades the sum into
 * the voices and the dry channels. The constructor starts a loader thread that builds four
 * convolvers and publishes them through loadState; process and reset leave them alone until they
 * read loaded. updateParameters only sets ramp targets, which process then advances and applies
 * block by block. The presence ramp scales both the wet and the dry-add ramp, so a late load need
 * not step.
 */
#include "plugins/tk27/CVN0352SpringReverb.h"

#include "CVN0352SpringResponses.h"
#include "dsp/library/CVNEmbeddedResources.h"
#include "dsp/library/CVNSRC.h"
#include "dsp/library/CVNStaticData.h"
#include "plugins/tk27/TK27Parameters.h"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace
{
    const CVNEmbeddedResources::Registration springResponses {
        CVN0352SpringResponses::namedResourceList, CVN0352SpringResponses::namedResourceListSize,
        CVN0352SpringResponses::getNamedResource };

    constexpr unsigned short_ = 0, long_ = 1;
    constexpr float shortLevelSpan = 0.41421354f;  // short level runs from sqrt 2 down to 1
    constexpr float levelRampMs = 100.0f;
    constexpr float holdRampMs = 50.0f;
    constexpr float fastUpdateMs = 50.0f;
    constexpr float updateMs = 200.0f;
    constexpr unsigned loaderBlock = 16384;
    constexpr unsigned minConvolverSize = 1024;
    constexpr double kernelGain = 0.03981070965528488;  // -28 dB
    constexpr double referenceRate = 44100.0;

    std::mutex hookLock;
    CVN0352SpringReverb::LoadHook loadHook;

    // Returns a copy, so the hook runs with the lock released and may itself call
    // setLoadHookForTesting without deadlocking.
    CVN0352SpringReverb::LoadHook currentHook()
    {
        std::lock_guard<std::mutex> lock (hookLock);
        return loadHook;
    }

    // Rounds up and keeps exact powers: 882 gives 1024, 1024 stays 1024, and 0 or 1 gives 1.
    unsigned nextPowerOfTwo (unsigned n)
    {
        unsigned p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }
}

void CVN0352SpringReverb::setLoadHookForTesting (LoadHook hook)
{
    std::lock_guard<std::mutex> lock (hookLock);
    loadHook = std::move (hook);
}

CVN0352SpringReverb::CVN0352SpringReverb (const CVNAudioBase::Config& config)
    : CVNAudioBase (config),
      spring (3, config.maxBlockSize),
      // Outside the resetter: a reset must not make a fade-in under way jump.
      presence (config.maxBlockSize, config.sampleRate),
      wet (config),
      dryAdd (config),
      levels { CVNEasingFloat<float> (config), CVNEasingFloat<float> (config) },
      scratch (1, config.maxBlockSize)
{
    levels[short_].setRampTime (shortLevelSpan, levelRampMs);
    levels[long_].setRampTime (1.0f, levelRampMs);
    levels[short_].setTarget (1.0f);
    levels[long_].setTarget (1.0f);
    presence.jumpTo (0.0f);
    wet.addLinked (CVNEasingFloat<float>::timesOther, &presence);
    dryAdd.addLinked (CVNEasingFloat<float>::timesOther, &presence);

    // Started last, when the members the thread uses are constructed. The rate is captured by
    // value because config is only a reference and may be gone before the thread reads it.
    loader = std::thread ([this, rate = config.sampleRate]
    {
        // Nothing may escape the loader: a failure leaves the spring silent.
        try
        {
            loadImpulseResponses (rate);
            // The release store pairs with the acquire loads in process and reset: whoever reads
            // loaded also sees all four finished convolvers. In the handlers below, failure is
            // likewise written before the state.
            loadState.store (LoadState::loaded, std::memory_order_release);
        }
        catch (const std::exception& e)
        {
            failure = e.what();
            loadState.store (LoadState::failed, std::memory_order_release);
        }
        catch (...)
        {
            failure = "Spring Reverb Failed";
            loadState.store (LoadState::failed, std::memory_order_release);
        }
    });
}

CVN0352SpringReverb::~CVN0352SpringReverb()
{
    // The thread writes to members through this, so it has to end before they are destroyed;
    // destroying a joinable std::thread would also terminate the program.
    if (loader.joinable())
        loader.join();
}

void CVN0352SpringReverb::joinLoaderThread()
{
    if (! loader.joinable())
        return;
    if (loader.get_id() == std::this_thread::get_id())
        throw std::system_error (std::make_error_code (std::errc::resource_deadlock_would_occur));
    loader.join();
}

void CVN0352SpringReverb::loadImpulseResponses (double rate)
{
    // True for whole multiples of 48000 only: 96000 / 48000 leaves no fraction, while 88200 /
    // 48000 = 1.8375 does and selects the 44100 Hz responses.
    const bool family48 = std::fmod (rate / 48000.0, 1.0) == 0.0;
    const double responseRate = family48 ? 48000.0 : 44100.0;
    const char* const names[2][2] = { { "s06_short_441", "s06_long_441" }, { "s06_short_48", "s06_long_48" } };

    for (unsigned k = 0; k < 2; ++k)
    {
        if (auto hook = currentHook())
            hook();

        CVNAudioBuffer<float> response;
        if (CVNStaticData::GetPackedAudio (names[family48 ? 1 : 0][k], response) != CVNStaticData::loaded
            || response.getNumChannels() < 2)
            throw std::runtime_error ("Spring Reverb Failed");

        const unsigned length = response.getNumSamples();

        if (rate == responseRate)
        {
            // Position is k * 2 + channel, the layout process relies on when it pairs convolver v
            // with v + 2.
            createConvolver (k * 2, response.getChannel (0), length, rate);
            createConvolver (k * 2 + 1, response.getChannel (1), length, rate);
            continue;
        }

        for (unsigned ch = 0; ch < 2; ++ch)
        {
            // A fresh converter per channel, so the right channel does not start with the left
            // one's filter history.
            CVNSRC<double> src;
            src.setup (responseRate, loaderBlock, rate, 1, 4, 1);

            // Rounded up so a partial last block counts: 40000 samples make 3 blocks, the last
            // holding 7232. The converted buffer is sized for the largest output of every block,
            // and total tracks how much of it is really filled.
            const unsigned blocks = (length + loaderBlock - 1) / loaderBlock;
            CVNAudioBuffer<float> converted (1, blocks * src.getMaxDestLength());
            CVNAudioBuffer<float> block (1, loaderBlock);
            CVNAudioBuffer<float> produced (1, src.getMaxDestLength());
            unsigned total = 0;

            for (unsigned b = 0; b < blocks; ++b)
            {
                const unsigned start = b * loaderBlock;
                const unsigned count = std::min (loaderBlock, length - start);
                std::copy (response.getChannel (ch) + start, response.getChannel (ch) + start + count, block.getChannel (0));

                unsigned made = 0;
                if (src.isSetUp())
                    src.processSrc (block, count, produced, made);
                std::copy (produced.getChannel (0), produced.getChannel (0) + made, converted.getChannel (0) + total);
                total += made;
            }

            createConvolver (k * 2 + ch, converted.getChannel (0), total, rate);
        }
    }
}

unsigned CVN0352SpringReverb::convolverSize (unsigned maxBlockSize) noexcept
{
    return std::max (minConvolverSize, nextPowerOfTwo (2 * maxBlockSize));
}

void CVN0352SpringReverb::createConvolver (unsigned position, const float* samples, unsigned length, double rate)
{
    auto convolver = std::make_unique<CVNVBConv<float>> (convolverSize (maxBlockSize), length);
    convolver->deepOnWorker = true;
    // The four convolvers see the same blocks: staggered stage boundaries keep their
    // largest transforms out of one another's blocks.
    const unsigned k = position, c16 = convolver->getBaseSize() / 16;
    // With a base size of 1024, c16 is 64 and positions 0 to 3 get phases 0, 128, 256, 384 in
    // stage 1, then 64, 320, 576, 832 in stage 2 and 1984, 1472, 960, 448 in stage 3: no two
    // convolvers share one within a stage.
    convolver->setStagePhase (1, 2 * k * c16);
    convolver->setStagePhase (2, (4 * k + 1) * c16);
    convolver->setStagePhase (3, (31 - 8 * k) * c16);

    // -28 dB, and a response converted to a higher rate has proportionally more
    // samples, so it is scaled down by the same ratio.
    const auto gain = (float) (referenceRate / rate * kernelGain);
    // Scales a copy, as the caller's samples are const. At 96000 Hz the factor is 0.459375 x
    // 0.0398, about 0.0183.
    std::vector<float> scaled (samples, samples + length);
    for (auto& s : scaled)
        s *= gain;
    convolver->setImpulseResponse (scaled.data(), length);
    convolvers[position] = std::move (convolver);
}

void CVN0352SpringReverb::updateParameters (const CVNAbstractDSP::ParameterEntry* p) noexcept
{
    using namespace tk27;
    const auto& amount = p[SpringAmount];
    const auto& hold = p[SpringHold];
    const auto& addDry = p[SpringAddDry];
    const auto& decay = p[SpringDecay];
    const auto& decayMode = p[SpringDecayMode];
    const auto& on = p[SpringOnOff];
    const auto& mix = p[Mix];

    // Hold wins only when it went up and did not come down again within the block; a tap that does
    // both is handled as an ordinary update.
    const bool holdOnly = hold.wentUp && ! hold.wentDown;
    bool doHold = false, doUpdate = false;

    if (amount.changed)
        (holdOnly ? doHold : doUpdate) = true;
    else if (hold.wentUp)
        (hold.wentDown ? doUpdate : doHold) = true;
    else if (hold.wentDown || addDry.changed || decay.changed || decayMode.changed || on.changed
             || (addDry.value == 1.0f && mix.changed))
        doUpdate = true;

    if (doHold)
    {
        // Hold opens the wet and dry-add ramps fully and sets both levels to 1, whatever the
        // amount, mix and on/off parameters say.
        wet.setTargetInTime (1.0f, holdRampMs);
        dryAdd.setTargetInTime (1.0f, holdRampMs);
        levels[short_].setTarget (1.0f);
        levels[long_].setTarget (1.0f);
        return;
    }

    // Changes made while hold is down are not lost: its release triggers an update, which reads
    // the current values of all parameters.
    if (! doUpdate || hold.value != 0.0f)
        return;

    const float time = (hold.wentDown && ! amount.changed) ? fastUpdateMs : updateMs;
    const float a = amount.value / 100.0f;
    const float d = decayMode.value == 1.0f ? decay.value / 100.0f : a;
    const float t = d * d;
    // Squaring d keeps the long response low for small settings: d = 0.5 gives t = 0.25, so long
    // is 0.25 and short about 1.31. At d = 1 both are 1.
    levels[short_].setTarget (1.4142135f - t * shortLevelSpan);
    levels[long_].setTarget (t);

    const float w = std::sin (a * 3.14159265f * 0.5f) * on.value;
    wet.setTargetInTime (w, time);
    // The dry share reaches the full wet amount at a mix of 50 and stays there; a mix of 25 gives
    // half of w.
    const float add = addDry.value == 1.0f ? std::min (2.0f * mix.value / 100.0f, 1.0f) * w : 0.0f;
    dryAdd.setTargetInTime (add, time);
}

void CVN0352SpringReverb::process (float* const* voices, float* const* dry, unsigned n) noexcept
{
    // Silent until the responses are in; the loader is never waited for here. A spring
    // that blocks have already run without fades in rather than starting with a step.
    const bool loaded = loadState.load (std::memory_order_acquire) == LoadState::loaded;
    if (loaded && ! presenceStarted)
    {
        // Entered once, in the first block that sees the responses. If no block ran before that,
        // there is nothing to fade from and presence goes straight to 1.
        presenceStarted = true;
        if (ranWithoutResponses)
            presence.setTargetInTime (1.0f, loadFadeMs);
        else
            presence.jumpTo (1.0f);
    }
    ranWithoutResponses = ranWithoutResponses || ! loaded;

    // The ramps move on even while loading, so they follow the parameters in the meantime.
    // presence goes first because wet and dryAdd are linked to it.
    presence.advance (n);
    wet.advance (n);
    dryAdd.advance (n);
    levels[short_].advance (n);
    levels[long_].advance (n);

    if (! loaded)
        return;

    // While neither ramp lets any of the spring through, the crossfades would pass the
    // voices and the dry signal untouched: the tank rests, and forgets what it held a
    // little per block, so it comes back from silence rather than from old history.
    if (! wet.isRamping() && ! dryAdd.isRamping() && wet.getValues()[0] == 0.0f && dryAdd.getValues()[0] == 0.0f)
    {
        // No null check is needed: loaded is stored only after all four positions have been
        // filled.
        for (auto& convolver : convolvers)
            convolver->clearStep();
        return;
    }

    // One channel serves both voices, so each long output must be added to s before the next pass
    // overwrites it.
    float* longOut = spring.getChannel (2);
    for (unsigned v = 0; v < 2; ++v)
    {
        float* s = spring.getChannel (v);
        convolvers[v]->process (voices[v], s, n);
        levels[short_].applyGain (s, n);
        convolvers[v + 2]->process (voices[v], longOut, n);
        levels[long_].applyGain (longOut, n);
        for (unsigned i = 0; i < n; ++i)
            s[i] += longOut[i];

        // Both convolvers have read voices[v] by now, so writing the blend in place does not feed
        // this block's spring output back into them.
        wet.crossfadeEqualPower (scratch.getChannel (0), s, voices[v], voices[v], n);
        dryAdd.crossfadeEqualPower (scratch.getChannel (0), s, dry[v], dry[v], n);
    }
}

void CVN0352SpringReverb::reset() noexcept
{
    // Before loaded is seen, the convolvers still belong to the loader thread, so the state check
    // below must come before any access to them.
    spring.clear (spring.getNumSamples());
    // A reset silences the tank: nothing played before it rings on after it.
    if (loadState.load (std::memory_order_acquire) == LoadState::loaded)
        for (auto& convolver : convolvers)
            if (convolver != nullptr)
                convolver->reset();
}
