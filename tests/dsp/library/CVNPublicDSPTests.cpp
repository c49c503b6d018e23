#include "dsp/library/CVNPublicDSP.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <limits>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// A product of five parameters: master, HQ Mode, input trim, output trim, input mode.
enum : unsigned { master = 0, hqMode = 1, inTrim = 2, outTrim = 3, inputMode = 4, parameterCount = 5 };

const ParameterStepInfo stepTable[parameterCount] = {
    { 0, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 } },
    { 1, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 } },
    { 2, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 1, 10 }, { 1, 10 } },
    { 3, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 1, 10 }, { 1, 10 } },
    { 4, 0.0f, 2.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 } },
};

/** Halves the input and delays it by a latency that depends on the mode; counts the
    instances alive so tests see when one is released. */
class HalvingDSP : public CVNAbstractDSP
{
public:
    static inline int normalLatency = 0, hqLatency = 0;
    static inline std::atomic<int> alive { 0 };
    static inline std::atomic<std::thread::id> lastBuiltOn;

    HalvingDSP (const HostConfig& c, unsigned os)
        : CVNAbstractDSP (c, os, stepTable, parameterCount, 0, {}, {})
    {
        ++alive;
        lastBuiltOn = std::this_thread::get_id();
        setOwnLatency (os == 0 ? normalLatency : hqLatency * static_cast<int> (os));
        const auto delay = static_cast<size_t> (ownLatency);
        lines.assign (static_cast<size_t> (numOutputChannels), std::vector<float> (delay + blockSize + 1, 0.0f));
        lastEntries = parameters;   // sized here: process copies into it without allocating
    }
    ~HalvingDSP() override { --alive; }

    void process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, const CVNAudioBuffer<float>&, unsigned n, bool) noexcept override
    {
        const auto delay = static_cast<size_t> (ownLatency);
        for (size_t ch = 0; ch < lines.size(); ++ch)
        {
            auto& line = lines[ch];
            const float* src = in.channels[std::min<size_t> (ch, in.numChannels - 1)];
            for (unsigned i = 0; i < n; ++i)
            {
                line[(pos + i + delay) % line.size()] = 0.5f * src[i];
                out.channels[ch][i] = line[(pos + i) % line.size()];
            }
        }
        pos += n;
        lastEntries = parameters;
    }

    size_t pos = 0;
    std::vector<std::vector<float>> lines;
    std::vector<ParameterEntry> lastEntries;
};

/** The test product's channel rule: a mono input into a stereo output zeroes the input mode. */
float zeroInputModeForMonoToStereo (unsigned index, float value, int numIn, int numOut) noexcept
{
    return index == inputMode && numIn == 1 && numOut == 2 ? 0.0f : value;
}

CVNPublicDSP::Product testProduct()
{
    CVNPublicDSP::Product p;
    p.createDSP = [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<HalvingDSP> (c, os); };
    p.oversamplingFactor = 1;
    p.masterOnOffIndex = master;
    p.hqModeIndex = hqMode;
    p.inputTrimIndex = inTrim;
    p.outputTrimIndex = outTrim;
    p.linkParameterValueForLayout = zeroInputModeForMonoToStereo;
    return p;
}

CVNAbstractDSP::HostConfig config (int in = 2, int out = 2, double rate = 48000.0, int block = 480)
{
    CVNAbstractDSP::HostConfig c;
    c.maxBlockSize = block;
    c.sampleRate = rate;
    c.numInputChannels = in;
    c.numOutputChannels = out;
    c.inputLayoutCode = in == 1 ? 0 : 1;
    c.outputLayoutCode = 1;
    c.channelTypes.assign (static_cast<size_t> (in), 0);
    return c;
}

struct Latencies
{
    Latencies (int n, int h) { HalvingDSP::normalLatency = n; HalvingDSP::hqLatency = h; }
    ~Latencies() { HalvingDSP::normalLatency = 0; HalvingDSP::hqLatency = 0; }
};

/** Drives a wrapper as the processor does: constant input, output into its own buffer. */
struct Runner
{
    explicit Runner (CVNPublicDSP& w) : wrapper (w), output (static_cast<uint32_t> (w.getConfig().numOutputChannels), static_cast<uint32_t> (w.getConfig().maxBlockSize)) {}

    /** One block; returns channel 0 of the output. */
    std::vector<float> block (float input, unsigned n)
    {
        auto& in = wrapper.getInputBuffer();
        for (uint32_t ch = 0; ch < in.numChannels; ++ch)
            std::fill_n (in.channels[ch], n, input);
        auto& out = wrapper.getOutputBuffer();
        for (uint32_t ch = 0; ch < out.numChannels; ++ch)
            out.channels[ch] = output.channels[ch];
        out.numSamples = n;
        wrapper.process (n);
        return { output.channels[0], output.channels[0] + n };
    }

    /** One block, with what the wrapper's process did on this thread added to counts. */
    void countedBlock (float input, unsigned n, corvane::test::RealTimeCounts& counts)
    {
        auto& in = wrapper.getInputBuffer();
        for (uint32_t ch = 0; ch < in.numChannels; ++ch)
            std::fill_n (in.channels[ch], n, input);
        auto& out = wrapper.getOutputBuffer();
        for (uint32_t ch = 0; ch < out.numChannels; ++ch)
            out.channels[ch] = output.channels[ch];
        out.numSamples = n;
        const corvane::test::RealTimeProbe probe;
        wrapper.process (n);
        counts += probe.counts();
    }

    /** Many blocks; returns channel 0 of all of them. */
    std::vector<float> run (float input, unsigned total, unsigned n = 480)
    {
        std::vector<float> all;
        for (unsigned done = 0; done < total; done += n)
        {
            const auto b = block (input, std::min (n, total - done));
            all.insert (all.end(), b.begin(), b.end());
        }
        return all;
    }

    CVNPublicDSP& wrapper;
    CVNAudioBuffer<float> output;
};

TEST (CVNPublicDSP, RefusesWhatItCannotRun)
{
    struct Case { CVNAbstractDSP::HostConfig config; const char* message; };
    const Case cases[] = {
        { config (2, 2, 4000.0), "CVNSRC: source Sr is out of bounds" },
        { config (2, 2, 48000.0, 0), "CVNPublicDSP: the maximum block size must be positive" },
    };
    for (const auto& c : cases)
    {
        try
        {
            CVNPublicDSP wrapper (c.config, false, testProduct());
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }
    }
}

TEST (CVNPublicDSP, NormalModeKeepsASpareHQInstanceUntilHQModeIsConfirmedOff)
{
    HalvingDSP::alive = 0;
    CVNPublicDSP wrapper (config(), false, testProduct());
    EXPECT_FALSE (wrapper.isActiveHQ());
    EXPECT_TRUE (wrapper.isUpcomingReady());
    EXPECT_FALSE (wrapper.isSwapPending());
    EXPECT_EQ (HalvingDSP::alive.load(), 2);

    wrapper.setParameter (hqMode, 0.0f);
    wrapper.waitForWorker();
    EXPECT_FALSE (wrapper.isUpcomingReady());
    EXPECT_FALSE (wrapper.isSwapPending());
    EXPECT_EQ (HalvingDSP::alive.load(), 1);
}

TEST (CVNPublicDSP, HQBeforeTheFirstBlockSwapsAtOnceWithoutAFade)
{
    const Latencies latencies (3, 17);
    CVNPublicDSP wrapper (config(), false, testProduct());
    int latencySignals = 0;
    struct Receiver : XQVSignals::Trackable {} receiver;
    wrapper.latencyChanged.connect (&receiver, [&] { ++latencySignals; });

    EXPECT_EQ (wrapper.getReportedLatency(), 3);
    wrapper.setParameter (hqMode, 1.0f);
    EXPECT_TRUE (wrapper.isActiveHQ());
    EXPECT_EQ (wrapper.getReportedLatency(), 17);
    EXPECT_EQ (latencySignals, 1);

    Runner runner (wrapper);
    const auto out = runner.block (1.0f, 480);
    EXPECT_FLOAT_EQ (out[17], 0.5f);   // full level at once
    EXPECT_FLOAT_EQ (out[16], 0.0f);
}

TEST (CVNPublicDSP, ConstructedInHQModeProcessesOnTheHQRoad)
{
    const Latencies latencies (3, 17);
    CVNPublicDSP wrapper (config(), true, testProduct());
    EXPECT_TRUE (wrapper.isActiveHQ());
    EXPECT_EQ (wrapper.getReportedLatency(), 17);
    Runner runner (wrapper);
    const auto out = runner.block (1.0f, 64);
    EXPECT_FLOAT_EQ (out[16], 0.0f);
    EXPECT_FLOAT_EQ (out[17], 0.5f);
}

TEST (CVNPublicDSP, HQSwitchWhileRunningFadesOutSwapsAndFadesIn)
{
    const Latencies latencies (0, 10);
    CVNPublicDSP wrapper (config (2, 2, 48000.0, 512), false, testProduct());
    Runner runner (wrapper);
    wrapper.setParameter (outTrim, 0.0f);
    runner.run (1.0f, 4800);
    wrapper.setParameter (inputMode, 2.0f);

    // 50 ms at 48 kHz: the gain reaches 0 after 2400 samples, the swap follows in the
    // next block and the new instance fades in over the next 2400.
    wrapper.setParameter (hqMode, 1.0f);
    const auto fadeOut = runner.run (1.0f, 2400);
    EXPECT_FALSE (wrapper.isActiveHQ());
    EXPECT_NEAR (fadeOut[1199], 0.5f * 0.5f * 0.5f, 0.01f);   // half gain on input and output
    EXPECT_NEAR (fadeOut[2399], 0.0f, 1e-6f);

    // Blocks that do not divide the fade: the gain arrives at 1 inside a block.
    const auto fadeIn = runner.run (1.0f, 5120, 512);
    EXPECT_TRUE (wrapper.isActiveHQ());
    EXPECT_EQ (wrapper.getReportedLatency(), 10);
    EXPECT_NEAR (fadeIn[0], 0.0f, 1e-6f);
    EXPECT_NEAR (fadeIn.back(), 0.5f, 1e-6f);
    for (size_t i = 1; i < fadeIn.size(); ++i)
    {
        ASSERT_GE (fadeIn[i] + 1e-6f, fadeIn[i - 1]) << i;
        ASSERT_LT (fadeIn[i] - fadeIn[i - 1], 0.001f) << i;
    }

    // The new instance carries the old one's values, all marked changed in its first block.
    const auto& active = static_cast<HalvingDSP&> (wrapper.getActive());
    EXPECT_EQ (active.parameters[inputMode].value, 2.0f);

    // The old instance goes on the worker.
    wrapper.waitForWorker();
    EXPECT_FALSE (wrapper.isSwapPending());
}

TEST (CVNPublicDSP, MasterOffCrossfadesToTheDryInputDelayedByTheLatency)
{
    const Latencies latencies (7, 7);
    CVNPublicDSP wrapper (config(), false, testProduct());
    Runner runner (wrapper);
    runner.run (1.0f, 960);

    wrapper.setParameter (master, 0.0f);
    const auto fade = runner.run (1.0f, 4800);
    // The processed signal is half the input; the dry one the input itself. The weight
    // eases from 0 to 1 over 2400 samples (smoothly: a cubic from rest to rest), the mix
    // of the two is linear in it.
    const auto weight = [] (unsigned i) { const auto t = (float) (i + 1) / 2400.0f; return t * t * (3.0f - 2.0f * t); };
    for (unsigned i : { 0u, 599u, 1199u, 1799u, 2398u })
        EXPECT_NEAR (fade[i], 0.5f + 0.5f * weight (i), 1e-4f) << i;
    EXPECT_FLOAT_EQ (fade[2400], 1.0f);
    EXPECT_TRUE (wrapper.isBypassed());

    // Bypassed: the dry input delayed by the latency.
    std::vector<float> impulse;
    auto& in = wrapper.getInputBuffer();
    for (uint32_t ch = 0; ch < in.numChannels; ++ch)
    {
        std::fill_n (in.channels[ch], 64, 0.0f);
        in.channels[ch][0] = 1.0f;
    }
    auto& out = wrapper.getOutputBuffer();
    for (uint32_t ch = 0; ch < out.numChannels; ++ch)
        out.channels[ch] = runner.output.channels[ch];
    out.numSamples = 64;
    wrapper.process (64);
    // The first 7 samples still hold the constant input of the blocks before.
    EXPECT_FLOAT_EQ (runner.output.channels[0][6], 1.0f);
    EXPECT_FLOAT_EQ (runner.output.channels[0][7], 1.0f);
    EXPECT_FLOAT_EQ (runner.output.channels[0][8], 0.0f);
    EXPECT_FLOAT_EQ (runner.output.channels[1][7], 1.0f);
}

TEST (CVNPublicDSP, TrimsRampInDecibelsAndReturnToZeroWithTheMasterOff)
{
    CVNPublicDSP wrapper (config(), false, testProduct());
    Runner runner (wrapper);
    wrapper.setParameter (outTrim, -12.0f);
    const auto ramp = runner.run (1.0f, 4800);
    // 12 dB in 50 ms.
    EXPECT_NEAR (ramp[1199], 0.5f * std::pow (10.0f, -6.0f / 20.0f), 1e-3f);
    EXPECT_NEAR (ramp.back(), 0.5f * std::pow (10.0f, -12.0f / 20.0f), 1e-5f);

    wrapper.setParameter (inTrim, 6.0f);
    const auto both = runner.run (1.0f, 4800);
    EXPECT_NEAR (both.back(), 0.5f * std::pow (10.0f, -6.0f / 20.0f), 1e-5f);
}

TEST (CVNPublicDSP, MonoToStereoFeedsTheDrySignalToBothChannelsAndZeroesInputModes)
{
    CVNPublicDSP wrapper (config (1, 2), false, testProduct());
    wrapper.setParameter (inputMode, 2.0f);
    EXPECT_EQ (wrapper.getActive().parameters[inputMode].value, 0.0f);

    Runner runner (wrapper);
    wrapper.setParameter (master, 0.0f);
    runner.run (1.0f, 4800);
    EXPECT_FLOAT_EQ (runner.output.channels[0][0], 1.0f);
    EXPECT_FLOAT_EQ (runner.output.channels[1][0], 1.0f);
}

TEST (CVNPublicDSP, HQRoadOversamplesAndReportsTheConvertersLatency)
{
    const Latencies latencies (0, 6);   // 6 host samples, 12 at the doubled rate
    auto product = testProduct();
    product.oversamplingFactor = 2;
    CVNPublicDSP wrapper (config (2, 2, 48000.0, 256), true, product);
    ASSERT_TRUE (wrapper.isActiveHQ());
    EXPECT_EQ (wrapper.getActive().sampleRate, 96000.0);

    const auto latency = wrapper.getReportedLatency();
    EXPECT_GT (latency, 6);   // the converters add their filters' delays

    // A 1 kHz sine comes out halved, delayed by about the reported latency.
    Runner runner (wrapper);
    std::vector<float> in, out;
    for (int block = 0; block < 40; ++block)
    {
        auto& buffer = wrapper.getInputBuffer();
        for (unsigned i = 0; i < 256; ++i)
        {
            const auto x = 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (in.size() + i) / 48000.0);
            buffer.channels[0][i] = buffer.channels[1][i] = x;
        }
        in.insert (in.end(), buffer.channels[0], buffer.channels[0] + 256);
        auto& o = wrapper.getOutputBuffer();
        for (uint32_t ch = 0; ch < o.numChannels; ++ch)
            o.channels[ch] = runner.output.channels[ch];
        o.numSamples = 256;
        wrapper.process (256);
        out.insert (out.end(), runner.output.channels[0], runner.output.channels[0] + 256);
    }

    double error = 0.0;
    for (size_t i = 4096; i < out.size(); ++i)
        error = std::max (error, (double) std::abs (out[i] - 0.5f * in[i - (size_t) latency]));
    // The reported latency is truncated to whole samples: at most one sample of a 1 kHz
    // sine, 0.4 x 2 pi x 1000 / 48000, apart.
    EXPECT_LT (error, 0.06);
}

TEST (CVNPublicDSP, ActiveInstanceCanBeHeldFromAnotherThread)
{
    CVNPublicDSP wrapper (config(), false, testProduct());
    auto held = wrapper.getActiveDSP();
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held.get(), &wrapper.getActive());

    wrapper.setParameter (hqMode, 1.0f);   // before the first block: swaps at once
    EXPECT_NE (wrapper.getActiveDSP().get(), held.get());
    wrapper.waitForWorker();
    // The old instance stays alive as long as it is held here.
    EXPECT_EQ (held->numParams, (unsigned) parameterCount);
}
/** Blocks of 480 samples, each counted as the audio thread's, a little real time apart so
    the worker gets its turn, until done says so (at most 30 s: a loaded machine may give
    the worker little time). */
template <typename Done>
corvane::test::RealTimeCounts runUntil (Runner& runner, Done done)
{
    corvane::test::RealTimeCounts counts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! done() && std::chrono::steady_clock::now() < deadline)
    {
        runner.countedBlock (1.0f, 480, counts);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return counts;
}

/** A wrapper in normal mode (latencies 3 and 17) without its spare HQ instance, so the
    next HQ change builds one, run for a while. */
struct RunningNormal
{
    explicit RunningNormal (bool offline = false)
    {
        wrapper.setParameter (hqMode, 0.0f);   // the spare goes
        wrapper.waitForWorker();
        wrapper.setNonRealtime (offline);
        runner.run (1.0f, 4800);
    }

    Latencies latencies { 3, 17 };
    CVNPublicDSP wrapper { config(), false, testProduct() };
    Runner runner { wrapper };
};

TEST (CVNPublicDSP, AfterAResetAnHQChangeIsStillBuiltOnTheWorker)
{
    RunningNormal running;
    auto& [latencies, wrapper, runner] = running;

    corvane::test::RealTimeCounts counts;
    {
        const corvane::test::RealTimeProbe probe;
        wrapper.reset();
        wrapper.setParameter (hqMode, 1.0f);
        counts += probe.counts();
    }
    runner.countedBlock (1.0f, 480, counts);
    counts += runUntil (runner, [&] { return wrapper.isActiveHQ() && ! wrapper.isSwapPending(); });
    EXPECT_TRUE (wrapper.isActiveHQ());
    EXPECT_NE (HalvingDSP::lastBuiltOn.load(), std::this_thread::get_id());
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_EQ (counts.blocking(), 0) << counts;
}

TEST (CVNPublicDSP, TheActiveInstanceFollowsHQModeChangedDuringASwap)
{
    RunningNormal running;
    auto& [latencies, wrapper, runner] = running;

    // On, then off two blocks later, while the first swap still fades.
    wrapper.setParameter (hqMode, 1.0f);
    runner.run (1.0f, 960);
    wrapper.setParameter (hqMode, 0.0f);
    bool wasHQ = false;
    const auto counts = runUntil (runner, [&]
    {
        wasHQ = wasHQ || wrapper.isActiveHQ();
        return wasHQ && ! wrapper.isActiveHQ() && ! wrapper.isSwapPending();
    });
    EXPECT_TRUE (wasHQ);
    EXPECT_FALSE (wrapper.isActiveHQ());
    EXPECT_FALSE (wrapper.isHQWanted());
    EXPECT_EQ (wrapper.getReportedLatency(), 3);
    EXPECT_NEAR (runner.run (1.0f, 4800).back(), 0.5f, 1e-6f) << "faded back in";
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_EQ (counts.blocking(), 0) << counts;
}

TEST (CVNPublicDSP, OfflineASwapBuildsItsInstanceAtOnceAndSwapsWhenFadedOut)
{
    RunningNormal running (true);
    auto& [latencies, wrapper, runner] = running;

    // 50 ms of fade at 48 kHz, five blocks; the sixth swaps without waiting for anything.
    wrapper.setParameter (hqMode, 1.0f);
    EXPECT_EQ (HalvingDSP::lastBuiltOn.load(), std::this_thread::get_id());
    runner.run (1.0f, 2400);
    EXPECT_FALSE (wrapper.isActiveHQ());
    runner.block (1.0f, 480);
    EXPECT_TRUE (wrapper.isActiveHQ());
    EXPECT_FALSE (wrapper.isSwapPending()) << "the old instance went at once";
    EXPECT_TRUE (wrapper.getActive().nonRealtime);
}

TEST (CVNPublicDSP, SwapsOnTheAudioThreadWhileAnotherThreadHoldsTheActiveInstance)
{
    // The processor's audio thread swaps instances (HQ Mode toggled every few blocks,
    // resets between), while the message thread keeps taking the active instance and
    // reading it, as the editor's parameter read-outs do. Run under ThreadSanitizer.
    const Latencies latencies (3, 17);
    CVNPublicDSP wrapper (config (2, 2, 48000.0, 64), false, testProduct());
    std::atomic<bool> done { false };
    std::atomic<int> swapsSeen { 0 };

    std::thread audio ([&]
    {
        Runner runner (wrapper);
        bool hq = false;
        for (int b = 0; b < 3000; ++b)
        {
            if (b % 40 == 0)
                wrapper.setParameter (hqMode, (hq = ! hq) ? 1.0f : 0.0f);
            if (b % 700 == 350)
                wrapper.reset();
            runner.block (1.0f, 64);
            if (b % 8 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        done = true;
    });

    const CVNAbstractDSP* last = nullptr;
    double sum = 0.0;
    while (! done.load())
    {
        const auto held = wrapper.getActiveDSP();
        ASSERT_NE (held, nullptr);
        // Fields an instance keeps from its construction on.
        sum += held->sampleRate + held->numParams + (held->meters != nullptr ? 1 : 0) + wrapper.getReportedLatency();
        if (held.get() != last)
            ++swapsSeen;
        last = held.get();
    }
    audio.join();
    wrapper.waitForWorker();
    EXPECT_GT (sum, 0.0);
    EXPECT_GT (swapsSeen.load(), 2);
}
} // namespace

TEST (CVNPublicDSP, WhereNoHQInstanceCanBeBuiltTheNormalOneRunsWhateverHQModeSays)
{
    // As RSQA's converters refuse host rates under 10 kHz: the wrapper is built, runs the
    // normal instance and reports its latency; HQ Mode moving changes nothing, not even a
    // fade.
    const Latencies latencies (3, 10);
    auto product = testProduct();
    product.oversamplingFactor = 2;
    product.createDSP = [] (const CVNAbstractDSP::HostConfig& c, unsigned os) -> std::shared_ptr<CVNAbstractDSP>
    {
        if (os != 0)
            throw std::runtime_error ("CVNSRC: the rates are too low for this quality");
        return std::make_shared<HalvingDSP> (c, os);
    };
    for (const bool hq : { false, true })
    {
        CVNPublicDSP wrapper (config (2, 2, 9600.0, 256), hq, product);
        EXPECT_FALSE (wrapper.isHQAvailable());
        EXPECT_FALSE (wrapper.isActiveHQ());
        EXPECT_EQ (wrapper.getReportedLatency(), 3);
        Runner runner (wrapper);
        for (int b = 0; b < 40; ++b)
        {
            wrapper.setParameter (hqMode, (b / 5) % 2 == 0 ? 1.0f : 0.0f);
            const auto out = runner.block (0.5f, 256);
            for (size_t i = b == 0 ? 3 : 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], 0.25f) << (hq ? "built with HQ Mode on, " : "") << "block " << b << " sample " << i;
            EXPECT_FALSE (wrapper.isSwapPending());
            EXPECT_EQ (wrapper.getReportedLatency(), 3);
        }
        wrapper.waitForWorker();
        EXPECT_EQ (HalvingDSP::alive.load(), 1);
    }
    // Where it can be built it is there.
    product.createDSP = testProduct().createDSP;
    EXPECT_TRUE (CVNPublicDSP (config (2, 2, 9600.0, 256), false, product).isHQAvailable());
}

namespace
{
/** Sums the input and the sidechain, halved, with no latency of its own. */
class MixingDSP : public CVNAbstractDSP
{
public:
    MixingDSP (const HostConfig& c, unsigned os) : CVNAbstractDSP (c, os, stepTable, parameterCount, 0, {}, {}) {}

    void process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, const CVNAudioBuffer<float>& sidechain, unsigned n,
                  bool hasSidechain) noexcept override
    {
        for (uint32_t ch = 0; ch < out.numChannels; ++ch)
            for (unsigned i = 0; i < n; ++i)
                out.channels[ch][i] = 0.5f * (in.channels[ch][i] + (hasSidechain ? sidechain.channels[ch][i] : 0.0f));
    }
};
} // namespace

TEST (CVNPublicDSP, AFaultyInputSampleIsSilenceBeforeTheConvertersAndTheDryPathHearIt)
{
    // A run with faults on the input and the sidechain is exactly the run with silence in
    // their place, HQ on (the converters' filters would carry a fault into the next block)
    // and off, processed and with the master off (the dry path).
    auto product = testProduct();
    product.createDSP = [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<MixingDSP> (c, os); };
    product.oversamplingFactor = 2;
    auto c = config (2, 2, 48000.0, 256);
    c.numSidechainChannels = 2;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const bool hq : { false, true })
        for (const bool masterOn : { true, false })
        {
            CVNPublicDSP faulty (c, hq, product), clean (c, hq, product);
            ASSERT_EQ (faulty.isActiveHQ(), hq);
            for (auto* w : { &faulty, &clean })
                w->setParameter (master, masterOn ? 1.0f : 0.0f);
            Runner a (faulty), b (clean);
            for (int block = 0; block < 30; ++block)
            {
                for (auto* w : { &faulty, &clean })
                {
                    auto& in = w->getInputBuffer();
                    for (uint32_t ch = 0; ch < in.numChannels; ++ch)
                        for (unsigned i = 0; i < 256; ++i)
                            in.channels[ch][i] = 0.5f * (float) std::sin (0.01 * (double) (block * 256 + (int) i) * (1.0 + ch));
                }
                if (block == 10)
                {
                    auto& in = faulty.getInputBuffer();
                    in.channels[0][100] = nan;
                    in.channels[1][101] = 1.0e5f;
                    in.channels[2][200] = inf;
                    in.channels[3][255] = -3.4e38f;
                    auto& silent = clean.getInputBuffer();
                    silent.channels[0][100] = silent.channels[1][101] = silent.channels[2][200] = silent.channels[3][255] = 0.0f;
                }
                for (auto* r : { &a, &b })
                {
                    auto& out = r->wrapper.getOutputBuffer();
                    for (uint32_t ch = 0; ch < out.numChannels; ++ch)
                        out.channels[ch] = r->output.channels[ch];
                    out.numSamples = 256;
                    r->wrapper.process (256, true);
                }
                for (uint32_t ch = 0; ch < 2; ++ch)
                    for (unsigned i = 0; i < 256; ++i)
                        ASSERT_EQ (std::bit_cast<uint32_t> (a.output.channels[ch][i]), std::bit_cast<uint32_t> (b.output.channels[ch][i]))
                            << (hq ? "HQ" : "normal") << (masterOn ? "" : ", master off") << ": block " << block << " channel " << ch
                            << " sample " << i << ": " << a.output.channels[ch][i];
            }
        }
}
