#pragma once

// Signal runs through a product's built VST3 bundle, shared by the RSQA products' harness
// tests: a product prepared for a layout with HQ Mode set and its instance swap done,
// audio in blocks of varied sizes, the delay of the best match, loud test material, the
// heap operations per block, and the checks both products pass alike (latency, ceiling,
// HQ switches, faults).

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNPublicDSP.h"
#include "framework/core/MessagePump.h"
#include "support/RealTimeProbe.h"
#include "BundleLoader.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace corvane::test
{
inline juce::AudioChannelSet layoutWith (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::create5point1();
}

/** What the signal runs need of a product: its bundle, how its parameters reach the host
    and how its wrapper is built. */
struct HostedProduct
{
    juce::String bundle;
    CVNPublicDSP::Factory createDSP;
    unsigned oversamplingFactor = 1;
    int hqModeIndex = -1;
    /** A parameter index's host number (its VST3 id). */
    std::function<int (int)> hostNumber;
    std::function<float (unsigned, float)> toNormalised;

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512) const
    {
        return loadVST3Bundle (bundle, rate, block);
    }

    /** Sets a parameter (by index) to a plain value as the host does. */
    void setPlain (juce::AudioPluginInstance& instance, int index, float plain) const
    {
        byHostNumber (instance, hostNumber (index))->setValueNotifyingHost (toNormalised ((unsigned) index, plain));
    }

    /** The latency the product reports for a configuration, from a wrapper built as the
        processor builds it (used only to know when an HQ swap has arrived). */
    int wrapperLatency (double rate, int block, int channels, bool hq) const
    {
        CVNAbstractDSP::HostConfig config;
        config.maxBlockSize = block;
        config.sampleRate = rate;
        config.numInputChannels = config.numOutputChannels = config.numSidechainChannels = channels;
        config.channelTypes = channels == 1 ? std::vector<int> { 3 } : channels == 2 ? std::vector<int> { 1, 2 } : std::vector<int> { 1, 2, 3, 4, 5, 6 };
        config.wrapperType = 2;
        CVNPublicDSP::Product product;
        product.createDSP = createDSP;
        product.oversamplingFactor = oversamplingFactor;
        return CVNPublicDSP (config, hq, product).getReportedLatency();
    }

    /** The product prepared for a layout (the sidechain like the main buses) with HQ Mode
        set and the swap to its instance done; settings (index, plain value) reach it with
        its first blocks, and their ramps have settled on return. */
    std::unique_ptr<juce::AudioPluginInstance> prepared (double rate, int block, int channels, bool hq,
                                                         std::initializer_list<std::pair<int, float>> settings = {}) const
    {
        auto instance = load (rate, block);
        if (instance == nullptr)
            return nullptr;
        const auto set = layoutWith (channels);
        EXPECT_TRUE (instance->setBusesLayout (busesOf (set, set, set)));
        setPlain (*instance, hqModeIndex, hq ? 1.0f : 0.0f);
        for (const auto& [index, plain] : settings)
            setPlain (*instance, index, plain);
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);

        const int expected = wrapperLatency (rate, block, channels, hq);
        juce::AudioBuffer<float> silence (instance->getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;
        for (int b = 0; b < 400; ++b)
        {
            silence.clear();
            instance->processBlock (silence, midi);
            pumpMessagesFor (std::chrono::milliseconds (1));
            if (b > 20 && instance->getLatencySamples() == expected)
                break;
        }
        EXPECT_EQ (instance->getLatencySamples(), expected) << rate << (hq ? " HQ" : "") << " " << channels;
        for (int b = 0; b < (int) (0.25 * rate) / block + 1; ++b)
        {
            silence.clear();
            instance->processBlock (silence, midi);
        }
        return instance;
    }
};

/** Runs the input (one vector per main channel; a shorter list repeats its last channel)
    through the plug-in in blocks of the given sizes cycled (0: the prepared block);
    returns the main output channels. */
inline std::vector<std::vector<float>> runThrough (juce::AudioPluginInstance& instance, const std::vector<std::vector<float>>& input,
                                                   std::vector<int> sizes = { 0 }, int block = 512)
{
    const int mainChannels = instance.getMainBusNumOutputChannels();
    const int total = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const size_t length = input[0].size();
    std::vector<std::vector<float>> out ((size_t) mainChannels, std::vector<float> (length));
    juce::AudioBuffer<float> buffer (total, block);
    juce::MidiBuffer midi;
    size_t k = 0;
    for (size_t done = 0; done < length; ++k)
    {
        const int size = sizes[k % sizes.size()] == 0 ? block : sizes[k % sizes.size()];
        const auto n = (int) std::min<size_t> ((size_t) size, length - done);
        buffer.setSize (total, n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < instance.getMainBusNumInputChannels(); ++ch)
            std::copy_n (input[std::min ((size_t) ch, input.size() - 1)].begin() + (long) done, n, buffer.getWritePointer (ch));
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < mainChannels; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, out[(size_t) ch].begin() + (long) done);
        done += (size_t) n;
    }
    return out;
}

/** The lag (0 .. maxLag) at which y best matches x. */
inline int correlationPeak (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestValue = -1.0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + (size_t) lag < y.size(); ++i)
            sum += double (x[i]) * double (y[i + (size_t) lag]);
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

/** Noise and sines from 0 to +40 dB in steps of 10 dB every 100 ms. */
inline std::vector<std::vector<float>> loudMaterial (int channels, size_t length, double rate)
{
    juce::Random random (13);
    std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> (length));
    for (int c = 0; c < channels; ++c)
        for (size_t t = 0; t < length; ++t)
        {
            const double s = double (t) / rate;
            const double level = std::pow (10.0, ((int) (s * 10 + c) % 5) * 10.0 / 20.0);
            x[(size_t) c][t] = float (level * (0.5 * (random.nextFloat() - 0.5) + 0.6 * std::sin (2.0 * M_PI * (97.0 + 1500.0 * c) * s)));
        }
    return x;
}

/** The largest magnitude from sample from on. */
inline float largest (const std::vector<std::vector<float>>& y, size_t from)
{
    float p = 0.0f;
    for (const auto& ch : y)
        for (size_t i = from; i < ch.size(); ++i)
            p = std::max (p, std::abs (ch[i]));
    return p;
}

/** Heap operations per processBlock call, with three parameters moved before each block. */
inline std::vector<long> allocationsPerBlock (juce::AudioPluginInstance& instance, int count, bool automate)
{
    juce::Random random (42);
    std::vector<juce::AudioProcessorParameter*> params;
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter() && p->isAutomatable())
            params.push_back (p);
    juce::AudioBuffer<float> buffer (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    std::vector<long> counts;
    counts.reserve ((size_t) count);
    for (int b = 0; b < count; ++b)
    {
        if (automate)
            for (int k = 0; k < 3; ++k)
                params[(size_t) random.nextInt ((int) params.size())]->setValueNotifyingHost (random.nextFloat());
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 2.0f * (random.nextFloat() - 0.5f));
        const RealTimeProbe probe;
        instance.processBlock (buffer, midi);
        counts.push_back (probe.counts().heap());
        if (b % 50 == 0)
            pumpMessagesFor (std::chrono::milliseconds (1));
    }
    return counts;
}

/** The reported latency is where the audio comes out, mono, stereo and 5.1, HQ on and off:
    at the defaults the output best matches the input noise at the latency; with the
    pass-through settings a click comes out there (whole, or in HQ band-limited). */
inline void expectLatencyIsTheMeasuredDelay (const HostedProduct& product, double rate,
                                             std::initializer_list<std::pair<int, float>> passThrough)
{
    constexpr int block = 512;
    for (const int channels : { 1, 2, 6 })
        for (const bool hq : { false, true })
        {
            SCOPED_TRACE (juce::String (rate) + (hq ? " HQ " : " normal ") + juce::String (channels) + " channels");
            auto instance = product.prepared (rate, block, channels, hq);
            ASSERT_NE (instance, nullptr);
            const int latency = instance->getLatencySamples();
            ASSERT_GT (latency, 0);

            juce::Random random (7);
            std::vector<float> noise (8192 + (size_t) latency);
            for (auto& v : noise)
                v = 0.2f * (random.nextFloat() - 0.5f);
            const auto y = runThrough (*instance, { noise });
            for (const int ch : { 0, channels - 1 })
                EXPECT_EQ (correlationPeak (noise, y[(size_t) ch], latency + 256), latency) << "channel " << ch;

            for (const auto& [index, plain] : passThrough)
                product.setPlain (*instance, index, plain);
            runThrough (*instance, { std::vector<float> ((size_t) (0.3 * rate), 0.0f) });
            std::vector<float> click ((size_t) (latency + 2048), 0.0f);
            click[0] = 0.5f;
            const auto z = runThrough (*instance, { click });
            for (const int ch : { 0, channels - 1 })
            {
                const auto& out = z[(size_t) ch];
                const auto at = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
                EXPECT_EQ ((int) (at - out.begin()), latency) << "channel " << ch;
                // In HQ the converters' band limit takes the top of the click's spectrum.
                if (hq)
                    EXPECT_GT (*at, 0.3f) << "channel " << ch;
                else
                    EXPECT_NEAR (*at, 0.5f, 1.0e-4f) << "channel " << ch;
            }
            instance->releaseResources();
        }
}

/** Loud material (0 to +40 dB) in blocks of odd sizes stays under the ceiling times the
    output gain (outputIndex in dB), HQ on and off; with listenIndex on the ceiling fades
    out and the loud signal passes. */
inline void expectTheCeilingOnLoudMaterial (const HostedProduct& product, double rate, double seconds, int outputIndex, int listenIndex)
{
    const std::vector<int> sizes { 512, 37, 1, 200, 511, 64, 3, 300 };
    const auto x = loudMaterial (2, (size_t) (rate * seconds), rate);
    for (const bool hq : { false, true })
        for (const float outputDb : { 0.0f, -6.0f })
        {
            SCOPED_TRACE (juce::String (rate) + (hq ? " HQ" : " normal") + ", output " + juce::String (outputDb) + " dB");
            auto instance = product.prepared (rate, 512, 2, hq, { { outputIndex, outputDb } });
            ASSERT_NE (instance, nullptr);
            const auto y = runThrough (*instance, x, sizes);
            const float limit = float (0.9988493699365049 * std::pow (10.0, outputDb / 20.0));
            EXPECT_LE (largest (y, 0), limit);
            EXPECT_GT (largest (y, 0), 0.9f * limit);

            product.setPlain (*instance, listenIndex, 1.0f);
            const auto z = runThrough (*instance, x, sizes);
            EXPECT_GT (largest (z, (size_t) (0.5 * rate)), 5.0f);
        }
}

/** Settings that lower a tone by more than 6 dB keep their level and their values through
    a switch to HQ and back. */
inline void expectHQSwitchesKeepTheSettings (const HostedProduct& product, std::initializer_list<std::pair<int, float>> settings)
{
    constexpr double rate = 48000.0;
    std::vector<float> tone ((size_t) rate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float (0.5 * std::sin (2.0 * M_PI * 440.0 * double (i) / rate));
    const auto level = [&] (juce::AudioPluginInstance& instance)
    {
        const auto y = runThrough (instance, { tone });
        double sum = 0.0;
        for (size_t i = y[0].size() / 2; i < y[0].size(); ++i)
            sum += double (y[0][i]) * double (y[0][i]);
        return 10.0 * std::log10 (sum / double (y[0].size() / 2));
    };

    auto plain = product.prepared (rate, 512, 2, false);
    ASSERT_NE (plain, nullptr);
    const double atDefaults = level (*plain);

    auto instance = product.prepared (rate, 512, 2, false, settings);
    ASSERT_NE (instance, nullptr);
    const double normal = level (*instance);
    EXPECT_LT (normal, atDefaults - 6.0);

    for (const bool hq : { true, false })
    {
        const int before = instance->getLatencySamples();
        product.setPlain (*instance, product.hqModeIndex, hq ? 1.0f : 0.0f);
        juce::AudioBuffer<float> silence (4, 512);
        juce::MidiBuffer midi;
        // A worker builds the instance swapped in, which a loaded machine may take long for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (instance->getLatencySamples() == before && std::chrono::steady_clock::now() < deadline)
        {
            silence.clear();
            instance->processBlock (silence, midi);
            pumpMessagesFor (std::chrono::milliseconds (1));
        }
        EXPECT_EQ (instance->getLatencySamples(), product.wrapperLatency (rate, 512, 2, hq));
        EXPECT_NEAR (level (*instance), normal, 0.5) << (hq ? "HQ" : "back to normal");
        for (const auto& [index, value] : settings)
            EXPECT_NEAR (byHostNumber (*instance, product.hostNumber (index))->getValue(), product.toNormalised ((unsigned) index, value), 1.0e-6f)
                << index;
    }
}

/** A NaN or an infinity in one sample is silence before anything hears it, HQ on and off:
    the output is that of a run with 0 in its place, sample for sample (in HQ nothing of it
    reaches the next block through the converters' filters). */
inline void expectNonFiniteInputStaysInItsBlock (const HostedProduct& product)
{
    for (const bool hq : { false, true })
        for (const float fault : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            auto instance = product.prepared (48000.0, 512, 2, hq);
            auto clean = product.prepared (48000.0, 512, 2, hq);
            ASSERT_NE (instance, nullptr);
            ASSERT_NE (clean, nullptr);
            juce::AudioBuffer<float> buffer (4, 512), reference (4, 512);
            juce::MidiBuffer midi;
            juce::Random random (3);
            for (int b = 0; b < 40; ++b)
            {
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        const float x = 0.5f * (random.nextFloat() - 0.5f);
                        buffer.setSample (ch, i, b == 10 && i == 100 ? fault : x);
                        reference.setSample (ch, i, b == 10 && i == 100 ? 0.0f : x);
                    }
                instance->processBlock (buffer, midi);
                clean->processBlock (reference, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_EQ (buffer.getSample (ch, i), reference.getSample (ch, i))
                            << (hq ? "HQ " : "") << fault << ": block " << b << " channel " << ch << " sample " << i;
            }
        }
}

/** One fault of the table: a value in sample 100 of a block or in the whole block. */
struct InputFault
{
    const char* name;
    float value;
    bool wholeBlock;
};

inline std::vector<InputFault> inputFaultTable()
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    return { { "one NaN sample", nan, false },       { "a NaN block", nan, true },
             { "a +inf block", inf, true },          { "a -inf block", -inf, true },
             { "a block of 3.4e38", 3.4e38f, true }, { "a block of -1e5", -1.0e5f, true },
             { "one sample of 1e30", 1.0e30f, false }, { "a block of denormals", 1.0e-40f, true } };
}

/** Settings of a fault run, by parameter index (plain values). */
struct FaultSettings
{
    const char* name;
    std::vector<std::pair<int, float>> values;
};

/** The fault table through the bundle on the main bus or on the sidechain, HQ on or off:
    two instances set alike run the same programme (a tone and noise on the main bus, a
    slowly swelling low tone on the sidechain), one of them with each fault of the table in
    turn, 1.5 s apart. From the faulty block on every output sample is finite and, with a
    ceiling (> 0), within it; from tailSeconds after the faulty block each 100 ms of every
    channel is within 1 dB of the run without faults. */
inline void expectFaultsLeaveNoTrace (const HostedProduct& product, bool onSidechain, bool hq, const FaultSettings& settings,
                                      float ceiling, double tailSeconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, window = 4800;
    constexpr int faultAt = 8; // blocks into each segment
    const int segment = (int) (1.5 * rate) / block;
    const int tail = (int) std::ceil (tailSeconds * rate / block);
    ASSERT_LT (faultAt + tail, segment - window / block);

    std::unique_ptr<juce::AudioPluginInstance> runs[2];
    for (auto& run : runs)
    {
        auto instance = product.load (rate, block);
        ASSERT_NE (instance, nullptr);
        const auto set = layoutWith (2);
        ASSERT_TRUE (instance->setBusesLayout (busesOf (set, set, set)));
        run = std::move (instance);
    }
    // Both prepared alike, their swaps to HQ done, then settled on silence.
    for (auto& run : runs)
    {
        product.setPlain (*run, product.hqModeIndex, hq ? 1.0f : 0.0f);
        for (const auto& [index, plain] : settings.values)
            product.setPlain (*run, index, plain);
        run->setRateAndBufferSizeDetails (rate, block);
        run->prepareToPlay (rate, block);
    }
    const int expected = product.wrapperLatency (rate, block, 2, hq);
    juce::AudioBuffer<float> buffers[2] = { juce::AudioBuffer<float> (4, block), juce::AudioBuffer<float> (4, block) };
    juce::MidiBuffer midi;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    for (int b = 0; ! (b > 20 && runs[0]->getLatencySamples() == expected && runs[1]->getLatencySamples() == expected)
                    && std::chrono::steady_clock::now() < deadline;
         ++b)
    {
        for (int k = 0; k < 2; ++k)
        {
            buffers[k].clear();
            runs[k]->processBlock (buffers[k], midi);
        }
        pumpMessagesFor (std::chrono::milliseconds (1));
    }
    for (auto& run : runs)
        ASSERT_EQ (run->getLatencySamples(), expected);

    juce::Random random (17);
    const auto faults = inputFaultTable();
    const int faultChannel = onSidechain ? 2 : 0;
    long t = 0;
    for (const auto& fault : faults)
    {
        SCOPED_TRACE (std::string (fault.name) + (onSidechain ? " on the sidechain, " : " on the main bus, ") + settings.name
                      + (hq ? ", HQ" : ""));
        std::vector<double> energy[2][2];
        for (int b = 0; b < segment; ++b)
        {
            for (int i = 0; i < block; ++i, ++t)
            {
                const double s = double (t) / rate;
                const float noise = 0.1f * (random.nextFloat() - 0.5f);
                const float main = float (0.3 * std::sin (2.0 * M_PI * 220.0 * s)) + noise;
                const float side = float (0.5 * (0.6 + 0.4 * std::sin (2.0 * M_PI * 1.3 * s)) * std::sin (2.0 * M_PI * 55.0 * s));
                for (int k = 0; k < 2; ++k)
                {
                    buffers[k].setSample (0, i, main);
                    buffers[k].setSample (1, i, 0.8f * main - noise);
                    buffers[k].setSample (2, i, side);
                    buffers[k].setSample (3, i, side + noise);
                }
                if (b == faultAt && (fault.wholeBlock || i == 100))
                    for (const int ch : { faultChannel, faultChannel + 1 })
                        buffers[1].setSample (ch, i, fault.value);
            }
            for (int k = 0; k < 2; ++k)
                runs[k]->processBlock (buffers[k], midi);
            if (b < faultAt)
                continue;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float y = buffers[1].getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y)) << "block " << b - faultAt << " after the fault, channel " << ch << " sample " << i;
                    if (ceiling > 0.0f)
                    {
                        ASSERT_LE (std::abs (y), ceiling) << "block " << b - faultAt << " after the fault, channel " << ch << " sample " << i;
                    }
                }
            if (b < faultAt + tail)
                continue;
            for (int k = 0; k < 2; ++k)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const auto at = (size_t) ((b - faultAt - tail) * block + i) / window;
                        if (energy[k][ch].size() <= at)
                            energy[k][ch].push_back (0.0);
                        energy[k][ch][at] += double (buffers[k].getSample (ch, i)) * double (buffers[k].getSample (ch, i));
                    }
        }
        for (int ch = 0; ch < 2; ++ch)
            for (size_t w = 0; w + 1 < energy[0][ch].size(); ++w)
            {
                const double clean = 10.0 * std::log10 (energy[0][ch][w] / window);
                const double faulty = 10.0 * std::log10 (energy[1][ch][w] / window);
                ASSERT_GT (clean, -40.0) << "channel " << ch << ", window " << w;
                ASSERT_NEAR (faulty, clean, 1.0) << "channel " << ch << ", " << tailSeconds + 0.1 * double (w) << " s after the fault";
            }
    }
}

/** Heap operations beyond the wrapper's own share over count blocks of automation (HQ
    swaps among it build instances on the wrapper's worker, which is allowed). The share:
    what the wrapper allocates per block on the bare plug-in with the same buses. */
inline long allocationsBeyondTheWrapper (juce::AudioPluginInstance& instance, int count, long& wrapperShare)
{
    auto bare = loadVST3Bundle (CORVANE_BARE_SIDECHAIN_PLUGIN, 48000.0, 512);
    if (bare == nullptr)
        return -1;
    bare->setRateAndBufferSizeDetails (48000.0, 512);
    bare->prepareToPlay (48000.0, 512);
    wrapperShare = allocationsPerBlock (*bare, 50, false).back();

    instance.setRateAndBufferSizeDetails (48000.0, 512);
    instance.prepareToPlay (48000.0, 512);
    const auto counts = allocationsPerBlock (instance, count, true);
    long excess = 0;
    for (size_t b = 1; b < counts.size(); ++b)
        excess += std::max (0L, counts[b] - wrapperShare);
    return excess;
}
} // namespace corvane::test
