// TK27 through its VST3 bundle, as a host sees it: parameters, layouts, audio, MIDI
// mapped to a parameter at its sample, bypass, HQ swaps with the latency following,
// state with a MIDI map, and no allocation of ours while processing. Most signal checks
// set Mix to 0, where the delay passes its dry signal through (delayed by the latency);
// the echo checks set up a plain delay at several rates and block sizes.

#include "BundleLoader.h"
#include "framework/core/MessagePump.h"
#include "dsp/library/CVNPublicDSP.h"
#include "framework/core/XQVAudioParameter.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27Product.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <time.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The latency a wrapper of TK27's DSP reports in normal or HQ mode, built here from the
    same classes as the plug-in. */
int expectedLatency (bool hq, double rate = sampleRate, int maxBlock = blockSize)
{
    CVNAbstractDSP::HostConfig config;
    config.maxBlockSize = maxBlock;
    config.sampleRate = rate;
    config.numInputChannels = config.numOutputChannels = 2;
    config.inputLayoutCode = config.outputLayoutCode = 1;
    config.channelTypes = { 1, 2 };
    config.wrapperType = 2;
    CVNPublicDSP::Product product;
    product.createDSP = [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0352DSP> (c, os); };
    product.oversamplingFactor = tk27::product().oversamplingFactor;
    return CVNPublicDSP (config, hq, product).getReportedLatency();
}

int normalLatency() { static const int latency = expectedLatency (false); return latency; }
int hqLatency() { static const int latency = expectedLatency (true); return latency; }

std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path, double rate = sampleRate, int maxBlock = blockSize)
{
    return corvane::test::loadVST3Bundle (path, rate, maxBlock);
}

juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, int index);

std::unique_ptr<juce::AudioPluginInstance> loadTK27()
{
    auto instance = load (CORVANE_TK27_VST3);
    if (instance != nullptr)
    {
        // With Mix at 0 the delay passes the dry signal through unchanged, which the
        // signal checks below rely on.
        parameter (*instance, 18)->setValueNotifyingHost (0.0f);
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        // The host hears of the latency asynchronously, on the message thread.
        corvane::test::pumpMessagesFor (std::chrono::milliseconds (50));
    }
    return instance;
}

/** TK27's own parameters among the host's (the wrapper adds bypass and MIDI stand-ins). */
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter() && p->isAutomatable())
            result.push_back (p);
    return result;
}

juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, int index)
{
    for (auto* p : instance.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == juce::String (index))
                return p;
    ADD_FAILURE() << "no parameter " << index;
    return nullptr;
}

/** Runs n samples of a constant (or impulse) input in blocks; returns channel 0. */
std::vector<float> run (juce::AudioPluginInstance& instance, int total, float value, juce::MidiBuffer* firstMidi = nullptr, bool impulse = false)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < total; done += blockSize)
    {
        const auto n = std::min (blockSize, total - done);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, impulse ? (done + i == 0 ? value : 0.0f) : value);
        juce::MidiBuffer none;
        instance.processBlock (buffer, done == 0 && firstMidi != nullptr ? *firstMidi : none);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

void pump (int ms = 100)
{
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (ms));
}

/** Replaces the "MidiMap" of the state inside the host's VST3 chunk. */
juce::MemoryBlock withMidiMap (const juce::MemoryBlock& vst3State, const juce::String& midiMap)
{
    // The host's VST3 state is binary XML around the component's bytes in base 64.
    auto outer = juce::AudioProcessor::getXmlFromBinary (vst3State.getData(), (int) vst3State.getSize());
    EXPECT_NE (outer, nullptr);
    if (outer == nullptr)
        return {};

    auto* component = outer->getChildByName ("IComponent");
    EXPECT_NE (component, nullptr);
    if (component == nullptr)
        return {};

    juce::MemoryBlock ours;
    ours.fromBase64Encoding (component->getAllSubText());
    // Our chunk: magic, length L, L bytes of XML, a zero; the wrapper's own data follow.
    const auto length = (size_t) *reinterpret_cast<const uint32_t*> (static_cast<const char*> (ours.getData()) + 4);
    auto xml = juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) (length + 9));
    EXPECT_NE (xml, nullptr);
    if (xml == nullptr)
        return {};
    xml->getChildByName ("PluginState")->setAttribute ("MidiMap", midiMap);

    juce::MemoryBlock rewritten;
    juce::AudioProcessor::copyXmlToBinary (*xml, rewritten);
    rewritten.append (static_cast<const char*> (ours.getData()) + length + 9, ours.getSize() - (length + 9));

    component->deleteAllTextElements();
    component->addTextElement (rewritten.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*outer, result);
    return result;
}

juce::String midiMapOf (const juce::MemoryBlock& vst3State)
{
    auto outer = juce::AudioProcessor::getXmlFromBinary (vst3State.getData(), (int) vst3State.getSize());
    if (outer == nullptr || outer->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock ours;
    ours.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText());
    const auto length = (size_t) *reinterpret_cast<const uint32_t*> (static_cast<const char*> (ours.getData()) + 4);
    auto xml = juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) (length + 9));
    return xml != nullptr && xml->getChildByName ("PluginState") != nullptr
               ? xml->getChildByName ("PluginState")->getStringAttribute ("MidiMap")
               : juce::String();
}

TEST (TK27Harness, ShowsItsParametersAsTheTableDescribesThem)
{
    auto instance = loadTK27();
    ASSERT_NE (instance, nullptr);
    const auto params = ownParameters (*instance);
    ASSERT_EQ (params.size(), 71u);

    const auto& product = tk27::product();
    for (unsigned i = 0; i < 71; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (i));

        const auto& definition = product.definition (i);
        juce::XQVAudioParameter local (product, i, definition.defaultValue);
        EXPECT_EQ (hosted->getName (128), juce::String (definition.displayName)) << i;
        EXPECT_NEAR (hosted->getDefaultValue(), local.getDefaultValue(), 1e-6f) << i;
        for (float v : { 0.0f, 0.5f, 1.0f, local.getDefaultValue() })
            EXPECT_EQ (hosted->getText (v, 128), local.getText (v, 128)) << i << " at " << v;
    }
}

TEST (TK27Harness, AcceptsMonoAndStereoIntoStereoOnly)
{
    auto instance = load (CORVANE_TK27_VST3);
    ASSERT_NE (instance, nullptr);
    using S = juce::AudioChannelSet;
    struct Case { S in, out; bool accepted; };
    for (const auto& c : { Case { S::mono(), S::stereo(), true }, Case { S::stereo(), S::stereo(), true },
                           Case { S::stereo(), S::mono(), false }, Case { S::mono(), S::mono(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (TK27Harness, PassesAudioDelayedByItsLatency)
{
    auto instance = loadTK27();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getLatencySamples(), normalLatency());

    const auto out = run (*instance, blockSize, 0.5f, nullptr, true);
    for (int i = 0; i < 100; ++i)
        EXPECT_FLOAT_EQ (out[(size_t) i], i == normalLatency() ? 0.5f : 0.0f) << i;
}

TEST (TK27Harness, MappedNoteChangesItsParameterFromItsSample)
{
    auto instance = loadTK27();
    ASSERT_NE (instance, nullptr);

    // Note 60 drives "Postprocess Output Gain" (index 70); velocity 1 is -29.5 dB.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    const auto mapped = withMidiMap (state, "[[[2,60],70]]");
    instance->setStateInformation (mapped.getData(), (int) mapped.getSize());
    pump();

    run (*instance, 4096, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 100);
    const auto out = run (*instance, blockSize, 1.0f, &midi);

    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], 1.0f) << i;
    EXPECT_LT (out[101], 1.0f);
    EXPECT_LT (out[511], out[200]);
    pump();
    EXPECT_NEAR (parameter (*instance, 70)->getValue(), tk27::toNormalised (70, -29.5f), 1e-4f);
}

TEST (TK27Harness, BypassFadesToTheDrySignalDelayedByTheLatency)
{
    auto instance = loadTK27();
    ASSERT_NE (instance, nullptr);

    // -30 dB of output trim tells the processed signal from the dry one; with the master
    // off the trim eases back to 0 dB at up to 12 dB per 50 ms, slower than the crossfade.
    auto* trim = parameter (*instance, 70);
    trim->setValueNotifyingHost (0.0f);
    run (*instance, 19200, 1.0f);
    const auto processed = run (*instance, blockSize, 1.0f).back();
    EXPECT_NEAR (processed, std::pow (10.0f, -30.0f / 20.0f), 1e-4f);

    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto fade = run (*instance, 4800, 1.0f);
    // A linear mix whose weight eases from 0 to 1 in 50 ms (2400 samples at 48 kHz).
    const auto expected = [] (int i)
    {
        const auto u = (float) (i + 1) / 2400.0f;
        const auto w = u * u * (3.0f - 2.0f * u);
        const auto t = (float) (i + 1) / 6000.0f;   // 30 dB at 12 dB per 2400 samples
        const auto gain = std::pow (10.0f, (-30.0f + 30.0f * t * t * (3.0f - 2.0f * t)) / 20.0f);
        return (1.0f - w) * gain + w;
    };
    for (int i : { 0, 600, 1199, 1800, 2398 })
        EXPECT_NEAR (fade[(size_t) i], expected (i), 2e-3f) << i;
    EXPECT_FLOAT_EQ (fade[2400], 1.0f);

    // Bypassed: the dry input, delayed by the latency the host was told.
    const auto impulse = run (*instance, blockSize, 1.0f, nullptr, true);
    EXPECT_FLOAT_EQ (impulse[(size_t) normalLatency()], 1.0f);
    EXPECT_FLOAT_EQ (impulse[(size_t) normalLatency() + 1], 0.0f);
}

/** Blocks of a constant input at a pace that lets the wrapper's worker build the other
    instance, as it would in real time, until the output has dipped and come back to the
    input for a whole block (at least minBlocks, at most about ten seconds, so a loaded
    machine only makes it slower); returns channel 0. */
std::vector<float> runPacedThroughSwap (juce::AudioPluginInstance& instance, int minBlocks, float value)
{
    std::vector<float> out;
    bool dipped = false;
    for (int b = 0; b < 10000; ++b)
    {
        const auto block = run (instance, blockSize, value);
        out.insert (out.end(), block.begin(), block.end());
        dipped = dipped || *std::min_element (block.begin(), block.end()) < 1e-3f;
        const bool settled = std::all_of (block.begin(), block.end(), [value] (float x) { return x == value; });
        if (b + 1 >= minBlocks && dipped && settled)
            break;
        juce::Thread::sleep (1);
    }
    return out;
}

TEST (TK27Harness, HQSwapsInstancesWithAFadeAndTheLatencyFollows)
{
    auto instance = loadTK27();
    ASSERT_NE (instance, nullptr);
    run (*instance, 4096, 1.0f);
    ASSERT_EQ (instance->getLatencySamples(), normalLatency());

    for (const auto& [hq, latency] : { std::pair { 1.0f, hqLatency() }, std::pair { 0.0f, normalLatency() } })
    {
        parameter (*instance, 48)->setValueNotifyingHost (hq);
        const auto swap = runPacedThroughSwap (*instance, 60, 1.0f);
        pump();
        EXPECT_EQ (instance->getLatencySamples(), latency);

        // Faded out to silence around the swap and back in, never a jump.
        EXPECT_LT (*std::min_element (swap.begin(), swap.end()), 1e-3f);
        size_t worst = 1;
        for (size_t i = 1; i < swap.size(); ++i)
            if (std::abs (swap[i] - swap[i - 1]) > std::abs (swap[worst] - swap[worst - 1]))
                worst = i;
        EXPECT_LT (std::abs (swap[worst] - swap[worst - 1]), 0.01f) << "at " << worst;
        EXPECT_FLOAT_EQ (swap.back(), 1.0f);

        const auto impulse = run (*instance, blockSize, 1.0f, nullptr, true);
        EXPECT_FLOAT_EQ (impulse[(size_t) latency], 1.0f);
        EXPECT_FLOAT_EQ (impulse[(size_t) latency + 1], 0.0f);
        run (*instance, blockSize, 1.0f);
    }
}

TEST (TK27Harness, StateWithAMidiMapSurvivesIntoANewInstance)
{
    auto first = loadTK27();
    auto second = loadTK27();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    const auto mapped = withMidiMap (state, "[[[1,74],16],[[2,60],70]]");
    first->setStateInformation (mapped.getData(), (int) mapped.getSize());
    parameter (*first, 16)->setValueNotifyingHost (0.75f);
    pump();
    run (*first, blockSize, 0.0f);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    EXPECT_EQ (midiMapOf (saved), "[[[1,74],16],[[2,60],70]]");

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    pump();
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (midiMapOf (restored), "[[[1,74],16],[[2,60],70]]");
    EXPECT_FLOAT_EQ (parameter (*second, 16)->getValue(), parameter (*first, 16)->getValue());

    // The map works in the new instance.
    run (*second, 4096, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 100);
    const auto out = run (*second, blockSize, 1.0f, &midi);
    EXPECT_FLOAT_EQ (out[99], 1.0f);
    EXPECT_LT (out[300], 1.0f);
}

/** Allocations and frees (the whole malloc family, the loaded plug-in's included) of each
    of count blocks with random automation of every own parameter. */
std::vector<long> allocationsPerBlock (juce::AudioPluginInstance& instance, int count)
{
    juce::Random random (42);
    auto params = ownParameters (instance);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<long> counts;
    counts.reserve ((size_t) count);

    for (int b = 0; b < count; ++b)
    {
        if (! params.empty())
            for (int k = 0; k < 3; ++k)
                params[(size_t) random.nextInt ((int) params.size())]->setValueNotifyingHost (random.nextFloat());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        const corvane::test::RealTimeProbe probe;
        instance.processBlock (buffer, midi);
        counts.push_back (probe.counts().heap());
    }
    return counts;
}

TEST (TK27Harness, ProcessingAllocatesNoMoreThanTheWrapperItself)
{
    auto bare = load (CORVANE_BARE_PLUGIN);
    ASSERT_NE (bare, nullptr);
    bare->setRateAndBufferSizeDetails (sampleRate, blockSize);
    bare->prepareToPlay (sampleRate, blockSize);
    // The wrapper and host allocate a few more bytes on the first block, then the same
    // small amount on every block (a copy of the channel mapping).
    const auto baseline = allocationsPerBlock (*bare, 50);
    const auto steady = baseline.back();
    for (size_t b = 1; b < baseline.size(); ++b)
        ASSERT_EQ (baseline[b], steady) << "the baseline varies at block " << b;

    auto instance = loadTK27();
    ASSERT_NE (instance, nullptr);
    // HQ Mode among the automation: a swap builds its instance on the worker, which is allowed.
    const auto counts = allocationsPerBlock (*instance, 10000);
    EXPECT_LE (counts.front(), baseline.front());
    long excess = 0;
    for (size_t b = 1; b < counts.size(); ++b)
        excess += counts[b] - steady;
    EXPECT_EQ (excess, 0) << "the wrapper's own share is " << steady << " per block";
}
/** TK27 prepared at a rate and largest block, with plain parameter values set through
    the host and, for HQ, the instance swap finished. */
std::unique_ptr<juce::AudioPluginInstance> prepared (double rate, int maxBlock, bool hq,
                                                     std::initializer_list<std::pair<int, float>> settings)
{
    auto instance = load (CORVANE_TK27_VST3, rate, maxBlock);
    if (instance == nullptr)
        return nullptr;
    for (auto [index, plain] : settings)
        parameter (*instance, index)->setValueNotifyingHost (tk27::toNormalised ((unsigned) index, plain));
    parameter (*instance, tk27::HQMode)->setValueNotifyingHost (hq ? 1.0f : 0.0f);
    instance->setRateAndBufferSizeDetails (rate, maxBlock);
    instance->prepareToPlay (rate, maxBlock);

    // Parameters reach the plug-in with its first blocks; an HQ swap builds the other
    // instance on the wrapper's worker, so give it real time.
    const int expected = expectedLatency (hq, rate, maxBlock);
    juce::AudioBuffer<float> silence (2, maxBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < 400; ++b)
    {
        silence.clear();
        instance->processBlock (silence, midi);
        pump (2);
        if (b > 20 && instance->getLatencySamples() == expected)
            break;
    }
    EXPECT_EQ (instance->getLatencySamples(), expected) << rate << (hq ? " HQ" : "");
    // The spring's loader decodes its responses in the background.
    juce::Thread::sleep (300);
    return instance;
}

/** The input on both channels in blocks cycling through the given sizes (each at most
    the prepared block); returns both output channels, interleaved. */
std::vector<float> runSizes (juce::AudioPluginInstance& instance, const std::vector<float>& input,
                             std::initializer_list<int> sizes)
{
    std::vector<float> out;
    out.reserve (2 * input.size());
    const std::vector<int> pattern (sizes);
    juce::AudioBuffer<float> buffer (2, *std::max_element (pattern.begin(), pattern.end()));
    juce::MidiBuffer midi;
    size_t k = 0;
    for (size_t done = 0; done < input.size(); ++k)
    {
        const auto n = (int) std::min<size_t> ((size_t) pattern[k % pattern.size()], input.size() - done);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, input[done + (size_t) i]);
        instance.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
        done += (size_t) n;
    }
    return out;
}

TEST (TK27Harness, AnImpulseEchoesAtTheSetTime)
{
    using namespace tk27;
    // One plain echo of a sixteenth at 120 BPM (125 ms), half dry, nothing colouring it.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool hq : { false, true })
        {
            auto instance = prepared (rate, 512, hq, { { TempoMode, 1 }, { TempoBPM, 120 }, { ATime, 250 },
                                                        { AQuantization, 0 }, { BQuantization, 0 }, { ABTimeSync, 0 },
                                                        { Feedback, 0 }, { Mix, 50 }, { SpringOnOff, 0 },
                                                        { SpringAmount, 0 }, { TapeOnOff, 0 }, { TapeWobble, 0 },
                                                        { FilterOnOff, 0 }, { GlideOnOff, 0 } });
            ASSERT_NE (instance, nullptr);
            std::vector<float> x ((size_t) (rate * 0.2), 0.0f);
            x[0] = 1.0f;
            const auto y = runSizes (*instance, x, { 37, 1, 97, 511, 129 });
            std::vector<float> sum (x.size());
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] = y[2 * i] + y[2 * i + 1];

            const auto latency = (size_t) instance->getLatencySamples();
            const auto echoStart = latency + (size_t) (rate * 0.1);
            size_t dryPeak = 0, echoPeak = echoStart;
            for (size_t i = 0; i < echoStart; ++i)
                if (std::abs (sum[i]) > std::abs (sum[dryPeak]))
                    dryPeak = i;
            for (size_t i = echoStart; i < sum.size(); ++i)
                if (std::abs (sum[i]) > std::abs (sum[echoPeak]))
                    echoPeak = i;
            const auto what = juce::String (rate) + (hq ? " HQ" : " normal");
            EXPECT_EQ (dryPeak, latency) << what;
            EXPECT_NEAR ((double) echoPeak, (double) latency + rate * 0.125, 1.0) << what;
            EXPECT_GT (std::abs (sum[echoPeak]), 0.3f) << what;
        }
}

TEST (TK27Harness, ResetMakesTheSameSettingsSoundTheSame)
{
    using namespace tk27;
    // Everything that keeps state or draws random numbers: tape, lo-fi, wobble, filter,
    // spring, binaural and spread, feedback, glide.
    for (const bool hq : { false, true })
    {
        auto instance = prepared (48000.0, 512, hq, { { TapeOnOff, 1 }, { TapeAmount, 200 }, { TapeLofi, 200 },
                                                      { TapeWobble, 200 }, { FilterOnOff, 1 }, { FilterAmount, 100 },
                                                      { SpringOnOff, 1 }, { SpringAmount, 100 },
                                                      { PanBinauralAmount, 100 }, { PanSpread, 100 },
                                                      { Feedback, 70 }, { GlideOnOff, 1 }, { Mix, 60 } });
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
        std::vector<float> burst (48000, 0.0f), noise (20000), tone (9000);
        for (size_t i = 0; i < 3000; ++i)
            burst[i] = 0.8f * std::sin (0.03f * (float) i);
        juce::Random random (7);
        for (auto& v : noise)
            v = random.nextFloat() * 2.0f - 1.0f;
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::cos (0.2f * (float) i);

        runSizes (*instance, noise, { 512 });
        instance->reset();
        const auto first = runSizes (*instance, burst, { 37, 1, 97, 511, 129 });
        runSizes (*instance, tone, { 256 });
        instance->reset();
        const auto second = runSizes (*instance, burst, { 37, 1, 97, 511, 129 });

        size_t firstDifference = first.size();
        for (size_t i = 0; i < first.size() && firstDifference == first.size(); ++i)
            if (first[i] != second[i])
                firstDifference = i;
        EXPECT_EQ (firstDifference, first.size()) << (hq ? "HQ" : "normal") << ": frame " << firstDifference / 2;
    }
}
struct InputFault
{
    const char* name;
    float value;
    bool wholeBlock;
};

void PrintTo (const InputFault& f, std::ostream* os) { *os << f.name; }

class TK27InputFaults : public ::testing::TestWithParam<InputFault> {};

TEST_P (TK27InputFaults, OutputStaysFiniteAndFallsToSilence)
{
    // Half a second of noise, the faulty block, then silence: at the defaults and with
    // every stage that keeps state on, the output is finite from the faulty block on, never
    // louder than twice the loudest before it (a fault is silence, not a loud echo), and
    // has died away (below -120 dBFS) within the tail.
    using namespace tk27;
    constexpr int tailSeconds = 30;
    const auto& fault = GetParam();
    for (const bool allStages : { false, true })
    {
        SCOPED_TRACE (allStages ? "every stage on" : "defaults");
        std::initializer_list<std::pair<int, float>> defaults {};
        std::initializer_list<std::pair<int, float>> everyStage { { TapeOnOff, 1 }, { TapeAmount, 200 }, { TapeLofi, 200 }, { TapeWobble, 200 },
                                                                  { FilterOnOff, 1 }, { FilterAmount, 100 }, { SpringOnOff, 1 }, { SpringAmount, 100 },
                                                                  { SpringAddDry, 1 }, { GlideOnOff, 1 }, { PanBinauralAmount, 100 },
                                                                  { PanSpread, 100 }, { PingPong, 2 }, { DryPan, 50 } };
        auto instance = prepared (sampleRate, blockSize, false, allStages ? everyStage : defaults);
        ASSERT_NE (instance, nullptr);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (9);
        const int noiseBlocks = (int) (0.5 * sampleRate) / blockSize;
        const int tailBlocks = (int) (tailSeconds * sampleRate) / blockSize;
        const int lastSecond = tailBlocks - (int) sampleRate / blockSize;
        float lastPeak = 0.0f, peakBefore = 0.0f;
        for (int b = 0; b <= noiseBlocks + tailBlocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    float x = b < noiseBlocks ? random.nextFloat() - 0.5f : 0.0f;
                    if (b == noiseBlocks && (fault.wholeBlock || i == 100))
                        x = fault.value;
                    buffer.setSample (ch, i, x);
                }
            instance->processBlock (buffer, midi);
            if (b < noiseBlocks)
            {
                for (int ch = 0; ch < 2; ++ch)
                    peakBefore = std::max (peakBefore, buffer.getMagnitude (ch, 0, blockSize));
                continue;
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y)) << "block " << b - noiseBlocks << " after the fault, channel " << ch << " sample " << i;
                    ASSERT_LE (std::abs (y), 2.0f * peakBefore) << "block " << b - noiseBlocks << " after the fault, channel " << ch << " sample " << i;
                    if (b - noiseBlocks > lastSecond)
                        lastPeak = std::max (lastPeak, std::abs (y));
                }
        }
        EXPECT_LT (lastPeak, 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P (Faults, TK27InputFaults,
                          ::testing::Values (InputFault { "NaNSample", std::numeric_limits<float>::quiet_NaN(), false },
                                             InputFault { "PlusInfinityBlock", std::numeric_limits<float>::infinity(), true },
                                             InputFault { "MinusInfinityBlock", -std::numeric_limits<float>::infinity(), true },
                                             InputFault { "HugeBlock", 3.4e38f, true },
                                             InputFault { "BlockBeyondSixtyDecibels", -1.0e5f, true },
                                             InputFault { "DenormalBlock", 1e-40f, true }),
                          [] (const ::testing::TestParamInfo<InputFault>& info) { return std::string (info.param.name); });

//==============================================================================
// Real time: the audio thread of a host, paced to the clock.

using corvane::test::RealTimeCounts;
using corvane::test::RealTimeProbe;

/** The plug-in's own IAudioProcessor, for the processing switch a host flips around its
    resets (JUCE's VST3 wrapper resets the processor when processing stops). */
struct HostProcessing
{
    explicit HostProcessing (juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        instance.getExtensions (visitor);
        if (visitor.component != nullptr)
            visitor.component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
    }
    ~HostProcessing()
    {
        if (processor != nullptr)
            processor->release();
    }
    void cycle()
    {
        processor->setProcessing (false);
        processor->setProcessing (true);
    }
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

RealTimeCounts largest (const RealTimeCounts& a, const RealTimeCounts& b)
{
    return { std::max (a.allocations, b.allocations), std::max (a.frees, b.frees), std::max (a.locks, b.locks),
             std::max (a.tryLocks, b.tryLocks), std::max (a.waits, b.waits), std::max (a.joins, b.joins) };
}

RealTimeCounts beyond (const RealTimeCounts& counts, const RealTimeCounts& allowed)
{
    const auto over = counts - allowed;
    return largest (over, {});
}

/** What JUCE's wrapper and hosting do on their own, measured on the bare plug-in: a block,
    a block that carries one parameter change, and a processing off/on cycle. */
struct Baseline
{
    RealTimeCounts block, change, cycle;
};

Baseline measureBaseline (double rate, int blockSize)
{
    Baseline base;
    auto bare = load (CORVANE_BARE_PLUGIN, rate, blockSize);
    if (bare == nullptr)
        return base;
    bare->setRateAndBufferSizeDetails (rate, blockSize);
    bare->prepareToPlay (rate, blockSize);
    HostProcessing host (*bare);
    auto* level = ownParameters (*bare).at (0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 60; ++b)
    {
        const bool change = b % 2 == 1;
        if (change)
            level->setValueNotifyingHost ((float) (b % 7) / 7.0f);
        buffer.clear();
        const RealTimeProbe probe;
        bare->processBlock (buffer, midi);
        // The first blocks set the wrapper up.
        if (b >= 10)
            (change ? base.change : base.block) = largest (change ? base.change : base.block, probe.counts());
    }
    for (int c = 0; c < 10 && host.processor != nullptr; ++c)
    {
        const RealTimeProbe probe;
        host.cycle();
        base.cycle = largest (base.cycle, probe.counts());
    }
    return base;
}

/** Processor time of the calling thread: a block's cost without the time the machine
    gave to other work meanwhile. */
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct PacedRun
{
    long blocks = 0;
    int toggles = 0, swaps = 0, cycles = 0;
    double worstBlockSeconds = 0.0, worstResetSeconds = 0.0;
    RealTimeCounts excess;
    bool settled = false;
};

/** seconds of real-time blocks of 256 samples of a constant 0.5 through TK27 with the
    spring on and Mix at 0 (the output is the input but around a swap, which fades it to
    exactly 0 and back): HQ Mode toggled every 200 ms, and the processing switched off and
    on again (a reset) now and then while no swap runs. All on one audio thread, which
    counts what it does beyond the bare plug-in's baseline; the message thread runs
    meanwhile. Then blocks without toggles until the last swap has finished, one more reset
    and the output back again (at most a minute of blocks, however loaded the machine). */
PacedRun runPaced (double rate, double seconds, const Baseline& base)
{
    constexpr int block = 256;
    PacedRun run;
    auto instance = prepared (rate, block, false, { { tk27::SpringOnOff, 1 }, { tk27::SpringAmount, 50 }, { tk27::Mix, 0 } });
    if (instance == nullptr)
        return run;
    HostProcessing host (*instance);
    if (host.processor == nullptr)
    {
        ADD_FAILURE() << "the bundle's component has no audio processor";
        return run;
    }
    auto* hq = parameter (*instance, tk27::HQMode);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        using clock = std::chrono::steady_clock;
        const auto duration = std::chrono::duration_cast<clock::duration> (std::chrono::duration<double> (block / rate));
        const long toggleEvery = std::lround (0.2 * rate / block);
        const long cycleEvery = std::lround (1.3 * rate / block);
        const long toggledBlocks = std::lround (seconds * rate / block);
        const long lastBlock = toggledBlocks + std::lround (60.0 * rate / block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        bool wantHQ = false, inZero = false, resetAfterToggles = false;
        long settledBlocks = 0, lastCycle = 0;

        // JUCE's wrapper keeps a thread-local flag for parameter changes, whose storage the
        // C library allocates at its first use on each thread: not counted, as the bare
        // plug-in's was not.
        auto* warm = parameter (*instance, tk27::Feedback);
        for (const auto v : { warm->getValue() + 0.01f, warm->getValue() })
        {
            warm->setValueNotifyingHost (v);
            buffer.clear();
            instance->processBlock (buffer, midi);
        }
        auto next = clock::now();

        for (long b = 0; b < lastBlock; ++b)
        {
            bool changed = false;
            if (b > 0 && b < toggledBlocks && b % toggleEvery == 0)
            {
                wantHQ = ! wantHQ;
                hq->setValueNotifyingHost (wantHQ ? 1.0f : 0.0f);
                ++run.toggles;
                changed = true;
                settledBlocks = 0;
            }
            else if (settledBlocks >= 3 && (b < toggledBlocks ? b - lastCycle >= cycleEvery : ! resetAfterToggles))
            {
                resetAfterToggles = b >= toggledBlocks;
                const auto start = threadSeconds();
                const RealTimeProbe probe;
                host.cycle();
                run.worstResetSeconds = std::max (run.worstResetSeconds, threadSeconds() - start);
                run.excess += beyond (probe.counts(), base.cycle);
                ++run.cycles;
                lastCycle = b;
            }

            for (int ch = 0; ch < 2; ++ch)
                std::fill_n (buffer.getWritePointer (ch), block, 0.5f);
            const auto start = threadSeconds();
            RealTimeCounts counts;
            {
                const RealTimeProbe probe;
                instance->processBlock (buffer, midi);
                counts = probe.counts();
            }
            const auto used = threadSeconds() - start;
            run.worstBlockSeconds = std::max (run.worstBlockSeconds, used);
            run.excess += beyond (counts, changed ? base.change : base.block);
            ++run.blocks;

            bool asInput = true;
            for (int i = 0; i < block; ++i)
            {
                const auto x = buffer.getSample (0, i);
                if (x == 0.0f && ! inZero)
                    ++run.swaps;
                inZero = x == 0.0f;
                asInput = asInput && x == 0.5f;
            }
            settledBlocks = asInput ? settledBlocks + 1 : 0;
            if (resetAfterToggles && settledBlocks >= 20)
            {
                run.settled = true;
                break;
            }

            next += duration;
            const auto now = clock::now();
            if (next > now)
                std::this_thread::sleep_until (next);
            else
                next = now;   // late: no catching up in a burst
        }
        done = true;
    });

    while (! done.load())
        pump (10);
    audio.join();
    return run;
}

void expectRealTimeSafe (double rate)
{
    if (! RealTimeProbe::countsWaits())
        GTEST_SKIP() << "this build does not count locks and waits";

    const auto base = measureBaseline (rate, 256);
    const auto run = runPaced (rate, 10.0, base);
    std::cout << rate << " Hz: " << run.blocks << " blocks, " << run.toggles << " HQ toggles, " << run.swaps
              << " swaps, " << run.cycles << " resets; worst block " << run.worstBlockSeconds * 1000.0 << " ms of "
              << 256.0 / rate * 1000.0 << " ms, worst reset " << run.worstResetSeconds * 1000.0
              << " ms (processor time of the audio thread); JUCE's own share per block " << base.block << ", per change "
              << base.change << ", per reset " << base.cycle << std::endl;

    EXPECT_EQ (run.toggles, 49);
    // Resets come only between swaps (a loaded machine leaves fewer such moments) and once
    // after the last.
    EXPECT_GT (run.cycles, 0);
    EXPECT_EQ (run.excess.heap(), 0) << run.excess;
    EXPECT_EQ (run.excess.blocking(), 0) << run.excess;

    // Every swap fades to silence and none is made without a change. A change that comes
    // during a swap is taken up right after it, still silent, so two swaps may share one
    // silence here: which instance ends up active is checked where it can be seen, in the
    // wrapper's own tests (an instance that follows HQ Mode changed during a swap).
    EXPECT_GT (run.swaps, 0);
    EXPECT_LE (run.swaps, run.toggles);
    EXPECT_TRUE (run.settled) << "the output did not come back after the last swap";
}

TEST (TK27Harness, RealTimeBlocksWithHQTogglesAndResetsNeitherAllocateNorWaitAt48kHz)
{
    expectRealTimeSafe (48000.0);
}

TEST (TK27Harness, RealTimeBlocksWithHQTogglesAndResetsNeitherAllocateNorWaitAt96kHz)
{
    expectRealTimeSafe (96000.0);
}

/** TK27 rendering offline a constant 0.5 with Mix at 0, with HQ Mode toggled at the given
    blocks; returns channel 0. */
std::vector<float> renderOffline (const std::vector<int>& toggleBlocks, int blocks)
{
    constexpr int block = 512;
    auto instance = prepared (48000.0, block, false, { { tk27::SpringOnOff, 1 }, { tk27::SpringAmount, 50 }, { tk27::Mix, 0 } });
    if (instance == nullptr)
        return {};
    instance->releaseResources();
    instance->setNonRealtime (true);
    instance->prepareToPlay (48000.0, block);
    auto* hq = parameter (*instance, tk27::HQMode);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    bool wantHQ = false;
    for (int b = 0; b < blocks; ++b)
    {
        if (std::find (toggleBlocks.begin(), toggleBlocks.end(), b) != toggleBlocks.end())
        {
            wantHQ = ! wantHQ;
            hq->setValueNotifyingHost (wantHQ ? 1.0f : 0.0f);
        }
        for (int ch = 0; ch < 2; ++ch)
            std::fill_n (buffer.getWritePointer (ch), block, 0.5f);
        instance->processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

TEST (TK27Harness, AnOfflineRenderWithHQTogglesHasNoGapBeyondTheCrossfade)
{
    // Faster than real time, as an export runs: every switch is built at once, so the
    // output differs from the render without switches only during the fade out and in.
    std::vector<int> toggles;
    for (int b = 40; b < 560; b += 47)
        toggles.push_back (b);
    const auto with = renderOffline (toggles, 600);
    const auto without = renderOffline ({}, 600);
    ASSERT_EQ (with.size(), without.size());

    // 50 ms out, the swap, 50 ms in: 4800 samples at 48 kHz, within one more block.
    constexpr size_t fade = 4800 + 512;
    int gaps = 0, swaps = 0;
    size_t longest = 0;
    for (size_t i = 0; i < with.size();)
    {
        if (with[i] == without[i])
        {
            ++i;
            continue;
        }
        size_t end = i;
        bool silent = false;
        for (; end < with.size() && with[end] != without[end]; ++end)
            silent = silent || with[end] == 0.0f;
        ++gaps;
        swaps += silent ? 1 : 0;
        longest = std::max (longest, end - i);
        i = end;
    }
    EXPECT_EQ (gaps, (int) toggles.size());
    EXPECT_EQ (swaps, (int) toggles.size());
    EXPECT_LE (longest, fade) << "an HQ switch left " << longest << " samples of gap";
}
} // namespace
