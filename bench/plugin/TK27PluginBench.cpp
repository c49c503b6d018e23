// The whole TK27 plug-in as a host runs it: loaded from its VST3 bundle, driven through
// the host's parameters, at the usual rates, block sizes and in both modes; beside it a
// delay of another maker, loaded through LV2 at its defaults, in the same host, and that
// delay followed by the same maker's tape simulator (BM_TK27AgainstChain).
//
// Per configuration two figures:
//  - realtime_factor: audio time over process CPU time (every thread, so the spring's
//    convolver workers count), blocks run back to back;
//  - worst_block_share (and p999_block_share): the longest block as a share of its
//    duration, with the blocks paced at real time as a host's audio callback would
//    run them, so that worker threads get the time they would get in a host.
// The audio thread asks for real-time scheduling (rt_prio 1 when it got it).
// BM_TK27ParameterStorm: every parameter (or each alone) jumping every block.

#include "bench/support/BenchHost.h"
#include "bench/support/BenchPacing.h"
#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Parameters.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    using corvane::bench::Host;
    using corvane::bench::parameterWithId;
    using corvane::bench::pumpMessages;
    using corvane::bench::waitForBackgroundWork;

    constexpr double pacedSeconds = 3.0;    // audio paced at real time for the worst block
    constexpr double warmUpSeconds = 0.25;
    constexpr const char* otherDelayUri = "http://calf.sourceforge.net/plugins/VintageDelay";
    constexpr const char* otherTapeUri = "http://calf.sourceforge.net/plugins/TapeSimulator";

    enum Setting : int64_t
    {
        defaults = 0,
        maxed = 1,
        automated = 2
    };

    /** TK27's parameters the benchmark moves, by index, set with plain values. */
    struct TK27Controls
    {
        explicit TK27Controls (juce::AudioPluginInstance& instance)
        {
            for (int i = 0; i < int (tk27::numParameters); ++i)
                params[size_t (i)] = parameterWithId (instance, i);
        }

        bool complete() const
        {
            return std::all_of (params.begin(), params.end(), [] (auto* p) { return p != nullptr; });
        }

        void set (tk27::ParameterIndex index, float plain)
        {
            params[size_t (index)]->setValueNotifyingHost (tk27::toNormalised (unsigned (index), plain));
        }

        std::array<juce::AudioProcessorParameter*, tk27::numParameters> params {};
    };

    /** Runs measured blocks back to back, then paced ones at real time, and reports both:
        realtime_factor and cpu_percent of the first, the block shares (worst, p999, mean)
        and mean_us and worst_us of the second, and rt_prio. */
    template <typename RunBlock>
    void timeBlocks (benchmark::State& state, double blockSeconds, long measured, long paced, RunBlock& runBlock)
    {
        double cpu = 0.0;
        corvane::bench::PacedRun run;
        for (auto _ : state)
        {
            const double cpu0 = corvane::bench::processCpuSeconds();
            for (long b = 0; b < measured; ++b)
                runBlock();
            cpu = corvane::bench::processCpuSeconds() - cpu0;
            run = corvane::bench::runPaced (blockSeconds, paced, [&] (size_t) { runBlock(); });
            state.SetIterationTime (cpu / double (measured));
        }
        const auto shares = corvane::bench::sharesOf (run.times, blockSeconds);
        corvane::bench::traceSlowest (run.times);

        state.counters["realtime_factor"] = cpu > 0.0 ? double (measured) * blockSeconds / cpu : 0.0;
        state.counters["cpu_percent"] = 100.0 * cpu / (double (measured) * blockSeconds);
        state.counters["worst_block_share"] = shares.worst;
        state.counters["p999_block_share"] = shares.perMille;
        state.counters["mean_block_share"] = shares.mean;
        state.counters["mean_us"] = shares.mean * blockSeconds * 1e6;
        state.counters["worst_us"] = shares.worst * blockSeconds * 1e6;
        state.counters["rt_prio"] = run.realTime ? 1.0 : 0.0;
    }

    /** One plug-in, or a chain of them on the same buffer, loaded and set up at a rate and
        block size and fed a 220 Hz sine; run() processes the next block. TK27 (a VST3) is
        set to a mode and setting; the others run at their defaults. */
    class Hosted
    {
    public:
        Hosted (const std::vector<juce::String>& chain, double rateIn, int blockIn, bool hq, int64_t settingIn,
                juce::String& error)
            : rate (rateIn), block (blockIn), setting (settingIn)
        {
            for (const auto& fileOrIdentifier : chain)
            {
                auto instance = Host::get().load (fileOrIdentifier, rate, block, error);
                if (instance == nullptr)
                {
                    error = "cannot load " + fileOrIdentifier + ": " + error;
                    instances.clear();
                    return;
                }
                instances.push_back (std::move (instance));
            }
            auto& first = *instances.front();
            if (first.getPluginDescription().pluginFormatName == "VST3")
            {
                controls = std::make_unique<TK27Controls> (first);
                if (! controls->complete())
                {
                    error = "TK27 does not show its 71 parameters";
                    instances.clear();
                    return;
                }
                controls->set (tk27::HQMode, hq ? 1.0f : 0.0f);
                if (setting == maxed)
                    for (auto [index, value] : { std::pair { tk27::TapeAmount, 200.0f }, { tk27::TapeLofi, 200.0f },
                                                 { tk27::TapeWobble, 200.0f }, { tk27::FilterAmount, 100.0f },
                                                 { tk27::SpringAmount, 100.0f }, { tk27::PanBinauralAmount, 100.0f },
                                                 { tk27::PanSpread, 100.0f }, { tk27::Feedback, 90.0f },
                                                 { tk27::GlideOnOff, 1.0f } })
                        controls->set (index, value);
            }

            for (auto& instance : instances)
            {
                channels = std::max ({ channels, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() });
                instance->setPlayConfigDetails (2, 2, rate, block);
                instance->setRateAndBufferSizeDetails (rate, block);
                instance->prepareToPlay (rate, block);
            }
            pumpMessages (20);

            buffer.setSize (channels, block);
            glideBlocks = std::max (1L, long (0.5 * rate / block)); // within a glide of 1 s: always moving
            // One second of a 220 Hz sine (whole cycles, so it repeats seamlessly), computed
            // before anything is timed: as for a host, the input costs the plug-in a copy.
            signal.resize ((size_t) rate);
            for (size_t i = 0; i < signal.size(); ++i)
                signal[i] = float (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * double (i) / rate));
        }

        ~Hosted()
        {
            for (auto& instance : instances)
                instance->releaseResources();
            instances.clear();
            pumpMessages (10);
        }

        bool loaded() const noexcept { return ! instances.empty(); }
        double blockSeconds() const noexcept { return block / rate; }

        void run()
        {
            for (int i = 0; i < block;)
            {
                const int n = std::min (block - i, int (signal.size() - position));
                for (int ch = 0; ch < channels; ++ch)
                    std::copy_n (signal.data() + position, n, buffer.getWritePointer (ch) + i);
                i += n;
                position = (position + size_t (n)) % signal.size();
            }
            if (controls != nullptr)
            {
                if (setting == automated)
                {
                    controls->set (tk27::TapeAmount, float (blockCount % 200));
                    controls->set (tk27::FilterFreq, 200.0f + float ((blockCount * 37) % 15000));
                }
                if (setting == maxed && blockCount % glideBlocks == 0)
                    controls->set (tk27::ATime, (blockCount / glideBlocks) % 2 == 0 ? 500.0f : 750.0f);
            }
            for (auto& instance : instances)
            {
                instance->processBlock (buffer, midi);
                midi.clear();
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++blockCount;
        }

        /** The first block waits for the spring's loader; the next ones settle the ramps. */
        void warmUp()
        {
            for (long b = std::max (4L, long (warmUpSeconds / blockSeconds())); b > 0; --b)
                run();
        }

    private:
        double rate;
        int block;
        int64_t setting;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        std::unique_ptr<TK27Controls> controls;
        int channels = 2;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        std::vector<float> signal;
        size_t position = 0;
        long blockCount = 0, glideBlocks = 1;
    };

    /** Loads, sets up and measures one plug-in at one rate and block size. */
    void measure (benchmark::State& state, const juce::String& fileOrIdentifier, double rate, int block, bool hq, int64_t setting)
    {
        juce::String error;
        Hosted hosted ({ fileOrIdentifier }, rate, block, hq, setting, error);
        if (! hosted.loaded())
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        const double blockSeconds = hosted.blockSeconds();
        const auto blocksFor = [&] (double seconds) { return std::max (4L, long (seconds / blockSeconds)); };
        hosted.warmUp();
        waitForBackgroundWork();

        const auto runBlock = [&] { hosted.run(); };
        timeBlocks (state, blockSeconds, blocksFor (corvane::bench::measuredSeconds()),
                    blocksFor (corvane::bench::pacedSeconds (pacedSeconds)), runBlock);
        state.SetItemsProcessed (blocksFor (corvane::bench::measuredSeconds()) * block);
    }

    /** TK27 at rate, block, mode (0 normal, 1 HQ) and setting (0 defaults, 1 maxed,
        2 per-block automation of Tape Amount and Filter Freq). */
    void BM_TK27Plugin (benchmark::State& state)
    {
#ifdef CORVANE_TK27_VST3
        measure (state, CORVANE_TK27_VST3, double (state.range (0)), int (state.range (1)), state.range (2) != 0, state.range (3));
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    /** The other maker's delay at its defaults, rate and block. */
    void BM_OtherDelayLV2 (benchmark::State& state)
    {
        if (! Host::get().has (otherDelayUri))
        {
            state.SkipWithError ("comparison skipped: Vintage Delay (Debian's calf-plugins, LV2) is not installed");
            return;
        }
        measure (state, otherDelayUri, double (state.range (0)), int (state.range (1)), false, defaults);
    }

    /** TK27 at a setting (0 defaults, 1 maxed) beside what a user would load otherwise for
        a tape delay: the other maker's delay followed by its tape simulator, both at their
        defaults, all loaded at once (48 kHz, 512-sample blocks) and run in alternating
        rounds so that the machine's load falls on both alike. Each round counts the
        process's CPU time (TK27's worker threads included) and ends after a short pause
        in which work a round left to a worker still counts as its own. Figures: medians
        over the rounds per block (tk27_us, chain_us), tk27_over_chain (TK27's CPU as a
        share of the chain's) and both real-time factors. */
    void BM_TK27AgainstChain (benchmark::State& state)
    {
#ifdef CORVANE_TK27_VST3
        if (! Host::get().has (otherDelayUri) || ! Host::get().has (otherTapeUri))
        {
            state.SkipWithError ("comparison skipped: Vintage Delay and Tape Simulator (Debian's calf-plugins, LV2) are not installed");
            return;
        }
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        juce::String error;
        Hosted tk27 ({ CORVANE_TK27_VST3 }, rate, block, false, state.range (0), error);
        Hosted chain ({ otherDelayUri, otherTapeUri }, rate, block, false, defaults, error);
        if (! tk27.loaded() || ! chain.loaded())
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        tk27.warmUp();
        chain.warmUp();
        waitForBackgroundWork();

        constexpr int blocksPerRound = 16;
        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * rate / block / blocksPerRound));
        std::vector<double> times[2];
        Hosted* hosted[2] = { &tk27, &chain };
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
                for (int k = 0; k < 2; ++k)
                {
                    const double cpu0 = corvane::bench::processCpuSeconds();
                    for (int b = 0; b < blocksPerRound; ++b)
                        hosted[k]->run();
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                    times[k].push_back (1e6 * (corvane::bench::processCpuSeconds() - cpu0) / blocksPerRound);
                }
            state.SetIterationTime (1e-6 * corvane::bench::median (times[0]));
        }

        const double own = corvane::bench::median (times[0]), other = corvane::bench::median (times[1]);
        const double blockMicroseconds = 1e6 * block / rate;
        state.counters["tk27_us"] = own;
        state.counters["chain_us"] = other;
        state.counters["tk27_over_chain"] = other > 0.0 ? own / other : 0.0;
        state.counters["tk27_realtime_factor"] = own > 0.0 ? blockMicroseconds / own : 0.0;
        state.counters["chain_realtime_factor"] = other > 0.0 ? blockMicroseconds / other : 0.0;
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    /** The plug-in's IAudioProcessor, for the processing switch a host flips around a reset. */
    [[maybe_unused]] Steinberg::Vst::IAudioProcessor* audioProcessorOf (juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        instance.getExtensions (visitor);
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        if (visitor.component != nullptr)
            visitor.component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
        return processor;
    }

    [[maybe_unused]] double threadCpuSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return double (t.tv_sec) + 1e-9 * double (t.tv_nsec);
    }

    /** TK27 at rate in blocks of 256 paced at real time, starting in normal or HQ mode, the
        spring on: HQ Mode toggled every 200 ms (an instance swap each time) and, with
        resets, every 1.3 s the processing switched off and on again (JUCE's wrapper resets
        the processor), as in the harness's real-time run. worst_block_share: the longest block (the switch
        included) as a share of its duration, in wall time; worst_cpu_share: the same in the
        audio thread's processor time, without what other work on the machine took. */
    void BM_TK27PluginHQTogglesAndResets (benchmark::State& state)
    {
#ifdef CORVANE_TK27_VST3
        const double rate = double (state.range (0));
        const bool startHQ = state.range (1) != 0;
        const bool resets = state.range (2) != 0;
        constexpr int block = 256;
        juce::String error;
        auto instance = Host::get().load (CORVANE_TK27_VST3, rate, block, error);
        if (instance == nullptr)
        {
            state.SkipWithError (("cannot load TK27: " + error).toRawUTF8());
            return;
        }
        TK27Controls controls (*instance);
        auto* processor = audioProcessorOf (*instance);
        if (! controls.complete() || processor == nullptr)
        {
            state.SkipWithError ("TK27 does not show its parameters or its audio processor");
            return;
        }
        controls.set (tk27::HQMode, startHQ ? 1.0f : 0.0f);
        controls.set (tk27::SpringOnOff, 1.0f);
        controls.set (tk27::SpringAmount, 50.0f);
        instance->setPlayConfigDetails (2, 2, rate, block);
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);
        pumpMessages (20);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> signal ((size_t) rate);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = float (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * double (i) / rate));
        size_t position = 0;
        bool hq = startHQ;
        const double blockSeconds = block / rate;
        const long toggleEvery = std::max (1L, std::lround (0.2 / blockSeconds));
        const long resetEvery = std::max (2L, std::lround (1.3 / blockSeconds));
        std::vector<double> cpuTimes;

        const auto runBlock = [&] (size_t b, bool timed)
        {
            const double cpu0 = threadCpuSeconds();
            if (b % size_t (toggleEvery) == size_t (toggleEvery - 1))
                controls.set (tk27::HQMode, (hq = ! hq) ? 1.0f : 0.0f);
            else if (resets && b % size_t (resetEvery) == size_t (resetEvery / 2))
            {
                processor->setProcessing (false);
                processor->setProcessing (true);
            }
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (signal.data() + position, block, buffer.getWritePointer (ch));
            position = (position + block) % (signal.size() - block);
            instance->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            if (timed)
                cpuTimes[b] = threadCpuSeconds() - cpu0;
        };

        for (size_t b = 0; b < size_t (std::lround (warmUpSeconds / blockSeconds)); ++b)
            runBlock (1, false);
        waitForBackgroundWork();

        const long blocks = std::max (4L, long (corvane::bench::pacedSeconds (10.0) / blockSeconds));
        corvane::bench::PacedRun paced;
        for (auto _ : state)
        {
            cpuTimes.assign (size_t (blocks), 0.0);
            paced = corvane::bench::runPaced (blockSeconds, blocks, [&] (size_t b) { runBlock (b, true); });
            double total = 0.0;
            for (double t : paced.times)
                total += t;
            state.SetIterationTime (total / double (blocks));
        }
        const auto shares = corvane::bench::sharesOf (paced.times, blockSeconds);
        const auto cpuShares = corvane::bench::sharesOf (cpuTimes, blockSeconds);
        corvane::bench::traceSlowest (paced.times);

        state.counters["worst_block_share"] = shares.worst;
        state.counters["p999_block_share"] = shares.perMille;
        state.counters["mean_block_share"] = shares.mean;
        state.counters["worst_cpu_share"] = cpuShares.worst;
        state.counters["rt_prio"] = paced.realTime ? 1.0 : 0.0;
        processor->release();
        instance->releaseResources();
        instance.reset();
        pumpMessages (10);
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    /** Every block, one of TK27's parameters (or all 71 at once) jumps to a random value,
        as automation drawn in steps sends it, HQ Mode and Master On/Off included (their
        jumps start instance swaps and bypass fades); 48 kHz, 512-sample blocks. The
        delay storages are full before anything is timed, as after a while of playing.
        Figures as above. */
    void BM_TK27ParameterStorm (benchmark::State& state)
    {
#ifdef CORVANE_TK27_VST3
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        const int parameter = int (state.range (0));
        auto& host = Host::get();
        juce::String error;
        auto instance = host.load (CORVANE_TK27_VST3, rate, block, error);
        if (instance == nullptr)
        {
            state.SkipWithError (("cannot load TK27: " + error).toRawUTF8());
            return;
        }
        TK27Controls controls (*instance);
        if (! controls.complete())
        {
            state.SkipWithError ("TK27 does not show its 71 parameters");
            return;
        }
        instance->setPlayConfigDetails (2, 2, rate, block);
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);
        pumpMessages (20);

        const double blockSeconds = block / rate;
        const auto blocksFor = [&] (double seconds) { return std::max (4L, long (seconds / blockSeconds)); };
        const long warmUp = blocksFor (9.0), measured = blocksFor (corvane::bench::measuredSeconds()),
                   paced = blocksFor (corvane::bench::pacedSeconds (pacedSeconds));

        // The values and the input are made before anything is timed.
        const unsigned moving = parameter < 0 ? tk27::numParameters : 1u;
        std::vector<float> values (size_t (warmUp + measured + paced) * moving);
        juce::Random random (71);
        for (auto& v : values)
            v = random.nextFloat();
        std::vector<float> signal ((size_t) rate);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = float (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * double (i) / rate));

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        long blockCount = 0;
        const auto runBlock = [&]
        {
            const auto* x = signal.data() + (size_t (blockCount) * block) % (signal.size() - block);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (x, block, buffer.getWritePointer (ch));
            const float* v = values.data() + (size_t (blockCount) * moving) % values.size();
            for (unsigned k = 0; k < moving; ++k)
                controls.params[parameter < 0 ? k : size_t (parameter)]->setValueNotifyingHost (v[k]);
            instance->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++blockCount;
        };

        for (long b = 0; b < warmUp; ++b)
            runBlock();
        waitForBackgroundWork();

        timeBlocks (state, blockSeconds, measured, paced, runBlock);

        instance->releaseResources();
        instance.reset();
        pumpMessages (10);
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    void stormArguments (benchmark::internal::Benchmark* b)
    {
        b->ArgName ("parameter");
        b->Arg (-1);
        for (long p = 0; p < long (tk27::numParameters); ++p)
            b->Arg (p);
    }

    void tk27Arguments (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "rate", "block", "hq", "setting" });
        for (long rate : { 44100L, 48000L, 96000L })
            for (long block : { 32L, 128L, 512L, 2048L })
                for (long hq : { 0L, 1L })
                    for (long setting : { 0L, 1L, 2L })
                        b->Args ({ rate, block, hq, setting });
    }

    void otherArguments (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "rate", "block" });
        for (long rate : { 44100L, 48000L, 96000L })
            for (long block : { 32L, 128L, 512L, 2048L })
                b->Args ({ rate, block });
    }
} // namespace

BENCHMARK (BM_TK27Plugin)->Apply (tk27Arguments)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TK27ParameterStorm)->Apply (stormArguments)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OtherDelayLV2)->Apply (otherArguments)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TK27AgainstChain)->ArgName ("setting")->Arg (defaults)->Arg (maxed)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TK27PluginHQTogglesAndResets)->ArgNames ({ "rate", "hq", "resets" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1 }, { 0, 1 } })
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
