// RSQA's VST3 bundle as a host drives it, beside other makers' plug-ins loaded through
// LV2 at their defaults in the same host, whose block time RSQA is set against. The
// comparisons are skipped when those plug-ins (Debian's lsp-plugins-lv2, not installed by
// the project's scripts) are absent.
//
// - At its defaults: BM_RSQABesideCompressorAndLimiter runs RSQA (HQ off, 48 kHz, 512-sample
//   stereo blocks) and LSP Compressor Stereo followed by LSP Limiter Stereo (the limiter
//   fed by the compressor) in alternating rounds, and reports how many times as fast as
//   the pair RSQA is (speedup; the goal is 1). BM_RSQAHQ/rate: HQ on at 44.1, 48 and 96 kHz
//   (the goal at 48 kHz: at most 10 % of one core).
// - The parameter road: 48 kHz, 512-sample stereo blocks (no sidechain), every one of the
//   57 parameters changed by the host before every block. BM_RSQAParameterRoad reports
//   RSQA's automated block as a share of the compressor's (road_share), and the
//   automation's own cost beside RSQA at rest (automation_share).
// - The wrapper's road: stereo with a stereo sidechain, 512-sample blocks at 44.1, 48 and
//   96 kHz, HQ off and on (two double-precision 2x converters and the sidechain's float one
//   around the DSP). BM_RSQASidechainRoad runs both and the compressor in alternating rounds
//   and reports how many times as fast as the compressor each is (speedup_normal,
//   speedup_hq).
//
// Figures per plug-in: us_per_block and cpu_percent over blocks run back to back (process
// CPU time, every thread), worst_block_share and p999_block_share of blocks paced at real
// time.

#include "bench/support/BenchHost.h"
#include "bench/support/BenchPacing.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQALayout.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
    using corvane::bench::Host;

    constexpr double defaultRate = 48000.0;
    constexpr int block = 512;
    constexpr double warmUpSeconds = 0.25;
    constexpr double pacedSeconds = 2.0;
    constexpr const char* otherCompressorUri = "http://lsp-plug.in/plugins/lv2/compressor_stereo";
    constexpr const char* otherLimiterUri = "http://lsp-plug.in/plugins/lv2/limiter_stereo";

    /** What one measurement found. */
    struct Figures
    {
        double secondsPerBlock = 0.0;
        double rate = defaultRate;
        corvane::bench::PacedShares paced;
        bool realTime = false;
    };

    /** How a plug-in is run: the rate, whether the host automates RSQA's 57 parameters,
        whether RSQA's stereo sidechain bus is on (else only the main buses are) and whether
        it runs in HQ mode. */
    struct Setup
    {
        double rate = defaultRate;
        bool automate = false;
        bool sidechain = false;
        bool hq = false;
    };

    /** Normalised values every parameter takes in turn, by host number: the continuous and
        choice parameters cycle through their range; Master On/Off, HQ Mode and Reset Meters
        get a new value every block that keeps their state (on, off, off), so the host's
        changes do not turn into bypass fades, instance swaps or meter resets, which are the
        DSP's work and not the parameter road. */
    float automatedValue (int hostNumber, long blockIndex)
    {
        const auto index = rsqa::parameterFocusOrder[(size_t) hostNumber];
        const auto wobble = 0.05f * float (blockIndex % 4);
        switch (index)
        {
            case rsqa::MasterOnOff: return 0.8f + wobble;
            case rsqa::HQMode: case rsqa::ResetMeters: return 0.05f + wobble;
            default: return std::fmod (0.37f + 0.113f * float (hostNumber) + 0.0173f * float (blockIndex), 1.0f);
        }
    }

    /** The input: one second of a 220 Hz sine at -12 dBFS for the main channels and a
        55 Hz one for the others (the sidechain), computed before anything is timed. */
    struct Programme
    {
        explicit Programme (double rate) : main ((size_t) rate), low ((size_t) rate)
        {
            for (size_t i = 0; i < main.size(); ++i)
            {
                const auto t = 2.0 * juce::MathConstants<double>::pi * double (i) / rate;
                main[i] = float (0.25 * std::sin (220.0 * t));
                low[i] = float (0.5 * std::sin (55.0 * t));
            }
        }

        void fill (juce::AudioBuffer<float>& buffer)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                std::copy_n ((ch < 2 ? main : low).data() + position, block, buffer.getWritePointer (ch));
            position = (position + size_t (block)) % (main.size() - size_t (block));
        }

        std::vector<float> main, low;
        size_t position = 0;
    };

    /** A loaded plug-in as the setup asks, with its buffer and input; for RSQA the host's
        view of its 57 parameters. */
    struct Hosted
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::array<juce::AudioProcessorParameter*, rsqa::numParameters> params {};
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        std::unique_ptr<Programme> programme;
        bool automate = false;
        long blockCount = 0;

        void run()
        {
            programme->fill (buffer);
            if (automate)
                for (int k = 0; k < int (rsqa::numParameters); ++k)
                    params[size_t (k)]->setValueNotifyingHost (automatedValue (k, blockCount));
            instance->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++blockCount;
        }

        ~Hosted()
        {
            if (instance != nullptr)
            {
                instance->releaseResources();
                instance.reset();
                corvane::bench::pumpMessages (10);
            }
        }
    };

    /** Loads and prepares one plug-in (RSQA's HQ instance swapped in when asked) and runs
        it a quarter of a second; null with the reason in error when it cannot. */
    std::unique_ptr<Hosted> load (const juce::String& fileOrIdentifier, const Setup& setup, juce::String& error)
    {
        const auto rate = setup.rate;
        auto h = std::make_unique<Hosted>();
        h->instance = Host::get().load (fileOrIdentifier, rate, block, error);
        if (h->instance == nullptr)
            return nullptr;
        auto& instance = *h->instance;
        h->automate = setup.automate;

        if (setup.automate || setup.hq)
        {
            for (int k = 0; k < int (rsqa::numParameters); ++k)
                if ((h->params[size_t (k)] = corvane::bench::parameterWithId (instance, k)) == nullptr)
                {
                    error = "RSQA does not show its 57 parameters";
                    return nullptr;
                }
        }

        if (setup.sidechain)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            if (! instance.setBusesLayout (layout))
            {
                error = "stereo with a stereo sidechain refused";
                return nullptr;
            }
        }
        else
        {
            instance.setPlayConfigDetails (2, 2, rate, block);
        }
        instance.setRateAndBufferSizeDetails (rate, block);
        if (setup.hq)
            h->params[size_t (rsqa::parameterDefinitions[rsqa::HQMode].focusPosition)]->setValueNotifyingHost (1.0f);
        instance.prepareToPlay (rate, block);
        corvane::bench::pumpMessages (20);

        h->buffer.setSize (std::max ({ 2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() }), block);
        h->programme = std::make_unique<Programme> (rate);

        // HQ Mode reaches the plug-in with its first block; the HQ instance swaps in once
        // its worker has built it, and the host hears of its latency on the message thread.
        if (setup.hq)
        {
            for (int b = 0; b < 4000 && instance.getLatencySamples() == 0; ++b)
            {
                h->run();
                corvane::bench::pumpMessages (1);
            }
            if (instance.getLatencySamples() == 0)
            {
                error = "RSQA did not switch to HQ";
                return nullptr;
            }
        }

        for (long b = std::max (4L, long (warmUpSeconds * rate / block)); b > 0; --b)
            h->run();
        return h;
    }

    /** Loads, sets up and measures one plug-in. */
    bool measure (const juce::String& fileOrIdentifier, const Setup& setup, Figures& figures, juce::String& error)
    {
        auto hosted = load (fileOrIdentifier, setup, error);
        if (hosted == nullptr)
            return false;
        figures.rate = setup.rate;
        corvane::bench::waitForBackgroundWork();

        const double blockSeconds = block / setup.rate;
        const auto blocksFor = [&] (double seconds) { return std::max (4L, long (seconds / blockSeconds)); };
        const long measured = blocksFor (corvane::bench::measuredSeconds());
        const double cpu0 = corvane::bench::processCpuSeconds();
        for (long b = 0; b < measured; ++b)
            hosted->run();
        figures.secondsPerBlock = (corvane::bench::processCpuSeconds() - cpu0) / double (measured);

        const auto paced = corvane::bench::runPaced (blockSeconds, blocksFor (corvane::bench::pacedSeconds (pacedSeconds)),
                                                     [&] (size_t) { hosted->run(); });
        figures.paced = corvane::bench::sharesOf (paced.times, blockSeconds);
        figures.realTime = paced.realTime;
        corvane::bench::traceSlowest (paced.times);
        return true;
    }

    void report (benchmark::State& state, const Figures& f)
    {
        state.counters["us_per_block"] = f.secondsPerBlock * 1e6;
        state.counters["cpu_percent"] = 100.0 * f.secondsPerBlock / (block / f.rate);
        state.counters["worst_block_share"] = f.paced.worst;
        state.counters["p999_block_share"] = f.paced.perMille;
        state.counters["rt_prio"] = f.realTime ? 1.0 : 0.0;
    }


    /** One plug-in measured as the benchmark's iteration and reported. */
    void measureAndReport (benchmark::State& state, const juce::String& fileOrIdentifier, const Setup& setup)
    {
        Figures f;
        juce::String error;
        for (auto _ : state)
        {
            if (! measure (fileOrIdentifier, setup, f, error))
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
            state.SetIterationTime (f.secondsPerBlock);
        }
        report (state, f);
    }

    /** RSQA at rest (0) or with all 57 parameters automated every block (1). */
    void BM_RSQAPlugin (benchmark::State& state)
    {
#ifdef CORVANE_RSQA_VST3
        measureAndReport (state, CORVANE_RSQA_VST3, { defaultRate, state.range (0) != 0 });
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    /** The other maker's stereo compressor at its defaults. */
    void BM_OtherCompressorLV2 (benchmark::State& state)
    {
        if (! Host::get().has (otherCompressorUri))
        {
            state.SkipWithError ("comparison skipped: LSP Compressor Stereo (Debian's lsp-plugins-lv2) is not installed");
            return;
        }
        measureAndReport (state, otherCompressorUri, { double (state.range (0)) });
    }

    /** Both in one run: RSQA's automated block against the compressor's block. */
    void BM_RSQAParameterRoad (benchmark::State& state)
    {
#ifdef CORVANE_RSQA_VST3
        if (! Host::get().has (otherCompressorUri))
        {
            state.SkipWithError ("comparison skipped: LSP Compressor Stereo (Debian's lsp-plugins-lv2) is not installed");
            return;
        }
        Figures rest, automated, other;
        juce::String error;
        for (auto _ : state)
        {
            if (! measure (CORVANE_RSQA_VST3, {}, rest, error) || ! measure (CORVANE_RSQA_VST3, { defaultRate, true }, automated, error)
                || ! measure (otherCompressorUri, {}, other, error))
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
            state.SetIterationTime (automated.secondsPerBlock);
        }
        state.counters["rsqa_rest_us"] = rest.secondsPerBlock * 1e6;
        state.counters["rsqa_automated_us"] = automated.secondsPerBlock * 1e6;
        state.counters["other_us"] = other.secondsPerBlock * 1e6;
        state.counters["road_share"] = automated.secondsPerBlock / other.secondsPerBlock;
        state.counters["automation_share"] = (automated.secondsPerBlock - rest.secondsPerBlock) / other.secondsPerBlock;
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    /** RSQA, stereo with a stereo sidechain, at a rate (Hz) with HQ off (0) or on (1). */
    void BM_RSQASidechain (benchmark::State& state)
    {
#ifdef CORVANE_RSQA_VST3
        measureAndReport (state, CORVANE_RSQA_VST3, { double (state.range (0)), false, true, state.range (1) != 0 });
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    /** All three loaded at once at a rate and run in alternating rounds of blocks (so the
        machine's load falls on them alike): RSQA with its sidechain, HQ off and on, and the
        compressor. Figures are medians of the rounds' thread CPU time per block. */
    void BM_RSQASidechainRoad (benchmark::State& state)
    {
#ifdef CORVANE_RSQA_VST3
        if (! Host::get().has (otherCompressorUri))
        {
            state.SkipWithError ("comparison skipped: LSP Compressor Stereo (Debian's lsp-plugins-lv2) is not installed");
            return;
        }
        const auto rate = double (state.range (0));
        juce::String error;
        std::unique_ptr<Hosted> plugins[3];
        plugins[0] = load (CORVANE_RSQA_VST3, { rate, false, true, false }, error);
        plugins[1] = plugins[0] != nullptr ? load (CORVANE_RSQA_VST3, { rate, false, true, true }, error) : nullptr;
        plugins[2] = plugins[1] != nullptr ? load (otherCompressorUri, { rate }, error) : nullptr;
        if (plugins[2] == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        corvane::bench::waitForBackgroundWork();

        constexpr int blocksPerRound = 4;
        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * rate / block / blocksPerRound));
        std::vector<double> times[3];
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
                for (int k = 0; k < 3; ++k)
                {
                    const double t0 = corvane::bench::threadCpuSeconds();
                    for (int b = 0; b < blocksPerRound; ++b)
                        plugins[k]->run();
                    times[k].push_back (1e6 * (corvane::bench::threadCpuSeconds() - t0) / blocksPerRound);
                }
            state.SetIterationTime (1e-6 * corvane::bench::median (times[1]));
        }

        const double normal = corvane::bench::median (times[0]), hq = corvane::bench::median (times[1]);
        const double other = corvane::bench::median (times[2]);
        state.counters["rsqa_us"] = normal;
        state.counters["rsqa_hq_us"] = hq;
        state.counters["other_us"] = other;
        state.counters["speedup_normal"] = other / normal;
        state.counters["speedup_hq"] = other / hq;
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }
    /** RSQA in HQ mode at a rate (Hz), stereo without a sidechain. */
    void BM_RSQAHQ (benchmark::State& state)
    {
#ifdef CORVANE_RSQA_VST3
        measureAndReport (state, CORVANE_RSQA_VST3, { double (state.range (0)), false, false, true });
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }

    /** RSQA at its defaults against the compressor followed by the limiter, in alternating
        rounds; medians of the rounds' thread CPU time per block. */
    void BM_RSQABesideCompressorAndLimiter (benchmark::State& state)
    {
#ifdef CORVANE_RSQA_VST3
        if (! Host::get().has (otherCompressorUri) || ! Host::get().has (otherLimiterUri))
        {
            state.SkipWithError ("comparison skipped: LSP Compressor Stereo and LSP Limiter Stereo (Debian's lsp-plugins-lv2) are not installed");
            return;
        }
        juce::String error;
        auto rsqa = load (CORVANE_RSQA_VST3, {}, error);
        auto compressor = rsqa != nullptr ? load (otherCompressorUri, {}, error) : nullptr;
        auto limiter = compressor != nullptr ? load (otherLimiterUri, {}, error) : nullptr;
        if (limiter == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        corvane::bench::waitForBackgroundWork();

        const auto runPair = [&]
        {
            compressor->run();
            for (int ch = 0; ch < 2; ++ch)
                limiter->buffer.copyFrom (ch, 0, compressor->buffer, ch, 0, block);
            limiter->instance->processBlock (limiter->buffer, limiter->midi);
            benchmark::DoNotOptimize (limiter->buffer.getReadPointer (0));
        };

        constexpr int blocksPerRound = 4;
        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * defaultRate / block / blocksPerRound));
        std::vector<double> ours, theirs;
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
            {
                double t0 = corvane::bench::threadCpuSeconds();
                for (int b = 0; b < blocksPerRound; ++b)
                    rsqa->run();
                ours.push_back (1e6 * (corvane::bench::threadCpuSeconds() - t0) / blocksPerRound);
                t0 = corvane::bench::threadCpuSeconds();
                for (int b = 0; b < blocksPerRound; ++b)
                    runPair();
                theirs.push_back (1e6 * (corvane::bench::threadCpuSeconds() - t0) / blocksPerRound);
            }
            state.SetIterationTime (1e-6 * corvane::bench::median (ours));
        }
        const double us = corvane::bench::median (ours), other = corvane::bench::median (theirs);
        state.counters["rsqa_us"] = us;
        state.counters["lsp_pair_us"] = other;
        state.counters["speedup"] = other / us;
        state.counters["cpu_percent"] = 100.0 * us * 1e-6 / (block / defaultRate);
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }
} // namespace

BENCHMARK (BM_RSQABesideCompressorAndLimiter)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RSQAHQ)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RSQAPlugin)->ArgName ("automated")->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OtherCompressorLV2)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RSQAParameterRoad)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RSQASidechain)->ArgNames ({ "rate", "hq" })->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } })->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RSQASidechainRoad)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
