// The RSQA products' cost beside other makers' compressor and limiter, as a host runs them:
// every plug-in loaded in one process at 48 kHz with 512-sample stereo blocks on the same
// programme (a 220 Hz tone at -12 dBFS with noise beneath it), run in alternating rounds so
// a busy machine slows all alike; the figure per plug-in is the median over the rounds of
// the whole process's CPU time per block (every thread: the products' workers count).
//
// BM_RSQAFamilyBesidePeers runs
// - RSQA at its defaults, compressing (Threshold -30 dB, Ratio 4:1, Drive 200 %, Input
//   +6 dB), in HQ, and with Master, Compression or Soft Ruve off;
// - RSQA Soft Ruve at its defaults, in HQ and with Master off;
// - LSP Compressor Stereo feeding LSP Limiter Stereo (Debian's lsp-plugins-lv2) at their
//   defaults, with the compressor reducing about as much as RSQA compressing does, and with
//   the limiter oversampling 2x; LSP Limiter Stereo alone, at its defaults and at 4x;
// and reports each one's us and the ratios the speed goals are set in: rsqa_over_pair (goal
// 1.5), compressing_over_pair (2), hq_over_pair_2x (4), softruve_over_limiter (2.5),
// softruve_hq_over_limiter_4x (3), and master_off_share, compression_off_share,
// softruve_off_share (the product with a section off against it with every section on;
// the goal, 0.15 of the section's own cost, is measured by BM_CVN0347SectionsOff) and
// softruve_master_off_share; TK27 at its defaults runs beside them for scale. Without the LSP plug-ins the comparisons are skipped.
// CORVANE_BENCH_RSQA_BUNDLE, CORVANE_BENCH_SOFT_RUVE_BUNDLE and CORVANE_BENCH_TK27_BUNDLE
// load other builds of the products in their place (an earlier build, for before and after).

#include "bench/support/BenchHost.h"
#include "bench/support/BenchPacing.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConversions.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int blocksPerRound = 8;
    constexpr const char* compressorUri = "http://lsp-plug.in/plugins/lv2/compressor_stereo";
    constexpr const char* limiterUri = "http://lsp-plug.in/plugins/lv2/limiter_stereo";

    /** One second of the programme, computed before anything is timed. */
    [[maybe_unused]] std::vector<float> programme()
    {
        std::mt19937 rng (11);
        std::normal_distribution<double> d (0.0, 0.02);
        std::vector<float> x ((size_t) block * 94);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float (0.25 * std::sin (2.0 * M_PI * 220.0 * double (i) / rate) + d (rng));
        return x;
    }

    juce::AudioProcessorParameter* named (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* q : p.getParameters())
            if (q->getName (128).equalsIgnoreCase (name))
                return q;
        return nullptr;
    }

    /** A loaded plug-in with its buffer; a chain of two runs the second on the first's output. */
    struct Loaded
    {
        std::unique_ptr<juce::AudioPluginInstance> instance, next;
        juce::AudioBuffer<float> buffer, nextBuffer;
        juce::MidiBuffer midi;
        size_t position = 0;
        const std::vector<float>* input = nullptr;

        void run()
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                std::copy_n (input->data() + position, block, buffer.getWritePointer (ch));
            position = (position + block) % (input->size() - block);
            instance->processBlock (buffer, midi);
            if (next != nullptr)
            {
                for (int ch = 0; ch < nextBuffer.getNumChannels(); ++ch)
                    nextBuffer.copyFrom (ch, 0, buffer, std::min (ch, buffer.getNumChannels() - 1), 0, block);
                next->processBlock (nextBuffer, midi);
                benchmark::DoNotOptimize (nextBuffer.getReadPointer (0));
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        /** The level of the output (dB) over a second, against the input's. */
        double gainOverASecond()
        {
            double in = 0.0, out = 0.0;
            for (int b = 0; b < int (rate) / block; ++b)
            {
                for (int i = 0; i < block; ++i)
                    in += double ((*input)[(position + size_t (i)) % input->size()]) * (*input)[(position + size_t (i)) % input->size()];
                run();
                const auto& y = next != nullptr ? nextBuffer : buffer;
                for (int i = 0; i < block; ++i)
                    out += double (y.getSample (0, i)) * y.getSample (0, i);
            }
            return 10.0 * std::log10 (out / in);
        }

        ~Loaded()
        {
            for (auto* p : { &next, &instance })
                if (*p != nullptr)
                {
                    (*p)->releaseResources();
                    p->reset();
                }
            corvane::bench::pumpMessages (10);
        }
    };

    /** The bundle the build made, or the one the environment names instead. */
    [[maybe_unused]] juce::String bundle (const char* built, const char* variable)
    {
        const char* other = std::getenv (variable);
        return other != nullptr && *other != 0 ? juce::String (other) : juce::String (built);
    }

    std::unique_ptr<juce::AudioPluginInstance> prepare (const juce::String& what, juce::String& error)
    {
        auto p = corvane::bench::Host::get().load (what, rate, block, error);
        if (p == nullptr)
            return nullptr;
        p->setPlayConfigDetails (2, 2, rate, block);
        p->setRateAndBufferSizeDetails (rate, block);
        if (std::getenv ("CORVANE_BENCH_TRACE") != nullptr)
            for (auto* q : p->getParameters())
            {
                std::fprintf (stderr, "%s: %s = %s (", what.toRawUTF8(), q->getName (128).toRawUTF8(), q->getCurrentValueAsText().toRawUTF8());
                for (int k = 0; k <= 10; ++k)
                    std::fprintf (stderr, "%s%s", k == 0 ? "" : " | ", q->getText (float (k) / 10.0f, 64).toRawUTF8());
                std::fprintf (stderr, ")\n");
            }
        return p;
    }

    /** Ours (bundle, parameter plain values by index, the product's conversion) prepared,
        its HQ swap done, a second run. */
    [[maybe_unused]] std::unique_ptr<Loaded> ours (const juce::String& bundle, const std::vector<std::pair<int, float>>& plain,
                                  const std::function<int (int)>& hostNumber, const std::function<float (unsigned, float)>& toNormalised,
                                  int hqIndex, const std::vector<float>& input, juce::String& error)
    {
        auto l = std::make_unique<Loaded>();
        l->input = &input;
        l->instance = prepare (bundle, error);
        if (l->instance == nullptr)
            return nullptr;
        bool hq = false;
        for (const auto& [index, value] : plain)
        {
            hq = hq || (index == hqIndex && value != 0.0f);
            corvane::bench::parameterWithId (*l->instance, hostNumber (index))->setValueNotifyingHost (toNormalised ((unsigned) index, value));
        }
        l->instance->prepareToPlay (rate, block);
        l->buffer.setSize (std::max ({ 2, l->instance->getTotalNumInputChannels(), l->instance->getTotalNumOutputChannels() }), block);
        for (int b = 0; b < 4000 && hq && l->instance->getLatencySamples() == 0; ++b)
        {
            l->run();
            corvane::bench::pumpMessages (1);
        }
        for (int b = 0; b < int (rate) / block; ++b)
            l->run();
        return l;
    }

    /** The LSP limiter, alone or fed by the LSP compressor, with parameters set by name (a
        value given as normalised). */
    [[maybe_unused]] std::unique_ptr<Loaded> peers (bool withCompressor, const std::map<juce::String, float>& compressorSettings,
                                   const std::map<juce::String, float>& limiterSettings, const std::vector<float>& input, juce::String& error)
    {
        auto l = std::make_unique<Loaded>();
        l->input = &input;
        auto limiter = prepare (limiterUri, error);
        if (limiter == nullptr)
            return nullptr;
        limiter->prepareToPlay (rate, block);
        if (withCompressor)
        {
            l->instance = prepare (compressorUri, error);
            if (l->instance == nullptr)
                return nullptr;
            l->instance->prepareToPlay (rate, block);
            l->next = std::move (limiter);
            l->nextBuffer.setSize (2, block);
        }
        else
            l->instance = std::move (limiter);
        l->buffer.setSize (2, block);
        // Set once prepared: preparing returns the ports to their defaults.
        const auto set = [] (juce::AudioPluginInstance* p, const std::map<juce::String, float>& settings)
        {
            if (p != nullptr)
                for (const auto& [name, v] : settings)
                    if (auto* q = named (*p, name))
                        q->setValueNotifyingHost (v);
        };
        set (withCompressor ? l->next.get() : l->instance.get(), limiterSettings);
        if (withCompressor)
            set (l->instance.get(), compressorSettings);
        corvane::bench::pumpMessages (20);
        for (int b = 0; b < int (rate) / block; ++b)
            l->run();
        if (std::getenv ("CORVANE_BENCH_TRACE") != nullptr)
            for (auto* p : { l->instance.get(), l->next.get() })
                if (p != nullptr)
                    for (const auto& name : { "Oversampling", "Attack threshold" })
                        if (auto* q = named (*p, name))
                            std::fprintf (stderr, "set: %s = %s\n", name, q->getCurrentValueAsText().toRawUTF8());
        return l;
    }

    void BM_RSQAFamilyBesidePeers (benchmark::State& state)
    {
#if defined(CORVANE_RSQA_VST3) && defined(CORVANE_RSQA_SOFT_RUVE_VST3) && defined(CORVANE_TK27_VST3)
        auto& host = corvane::bench::Host::get();
        if (! host.has (compressorUri) || ! host.has (limiterUri))
        {
            state.SkipWithError ("comparison skipped: LSP Compressor Stereo and LSP Limiter Stereo (Debian's lsp-plugins-lv2) are not installed");
            return;
        }
        const auto input = programme();
        const auto rsqaNumber = [] (int i) { return rsqa::parameterDefinitions[(size_t) i].focusPosition; };
        const auto rsqaNorm = [] (unsigned i, float v) { return rsqa::toNormalised (i, v); };
        const auto ruveNumber = [] (int i) { return rsqasoftruve::parameterDefinitions[(size_t) i].focusPosition; };
        const auto ruveNorm = [] (unsigned i, float v) { return rsqasoftruve::toNormalised (i, v); };

        juce::String error;
        std::vector<std::pair<std::string, std::unique_ptr<Loaded>>> all;
        const auto add = [&] (const std::string& name, std::unique_ptr<Loaded> l)
        {
            if (l == nullptr)
                return false;
            all.emplace_back (name, std::move (l));
            return true;
        };
        using rsqa::Threshold, rsqa::Ratio, rsqa::SoftRuveDrive, rsqa::SoftRuveInput;
        const auto rsqaBundle = bundle (CORVANE_RSQA_VST3, "CORVANE_BENCH_RSQA_BUNDLE");
        const auto ruveBundle = bundle (CORVANE_RSQA_SOFT_RUVE_VST3, "CORVANE_BENCH_SOFT_RUVE_BUNDLE");
        const auto tk27Bundle = bundle (CORVANE_TK27_VST3, "CORVANE_BENCH_TK27_BUNDLE");
        bool ok = add ("rsqa", ours (rsqaBundle, {}, rsqaNumber, rsqaNorm, rsqa::HQMode, input, error))
                  && add ("rsqa_compressing", ours (rsqaBundle, { { Threshold, -30.0f }, { Ratio, 4.0f }, { SoftRuveDrive, 200.0f }, { SoftRuveInput, 6.0f } },
                                                    rsqaNumber, rsqaNorm, rsqa::HQMode, input, error))
                  && add ("rsqa_hq", ours (rsqaBundle, { { rsqa::HQMode, 1.0f } }, rsqaNumber, rsqaNorm, rsqa::HQMode, input, error))
                  && add ("rsqa_master_off", ours (rsqaBundle, { { rsqa::MasterOnOff, 0.0f } }, rsqaNumber, rsqaNorm, rsqa::HQMode, input, error))
                  && add ("rsqa_compression_off", ours (rsqaBundle, { { rsqa::CompressionOnOff, 0.0f } }, rsqaNumber, rsqaNorm, rsqa::HQMode, input, error))
                  && add ("rsqa_softruve_off", ours (rsqaBundle, { { rsqa::SoftRuveOnOff, 0.0f } }, rsqaNumber, rsqaNorm, rsqa::HQMode, input, error))
                  && add ("softruve", ours (ruveBundle, {}, ruveNumber, ruveNorm, rsqasoftruve::HQMode, input, error))
                  && add ("softruve_hq", ours (ruveBundle, { { rsqasoftruve::HQMode, 1.0f } }, ruveNumber, ruveNorm,
                                               rsqasoftruve::HQMode, input, error))
                  && add ("softruve_master_off", ours (ruveBundle, { { rsqasoftruve::MasterOnOff, 0.0f } }, ruveNumber, ruveNorm,
                                                       rsqasoftruve::HQMode, input, error))
                  && add ("tk27", ours (tk27Bundle, {}, ruveNumber, ruveNorm, -1, input, error))
                  && add ("lsp_pair", peers (true, {}, {}, input, error))
                  && add ("lsp_limiter", peers (false, {}, {}, input, error));
        if (! ok)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        // The peers' oversampling and threshold by their value texts: the choice whose text
        // reads as asked, the threshold lowered until the pair reduces as RSQA compressing does.
        const auto choice = [] (juce::AudioPluginInstance& p, const juce::String& name, const juce::String& text) -> float
        {
            if (auto* q = named (p, name))
                for (int k = 0; k <= 100; ++k)
                    if (q->getText (float (k) / 100.0f, 64).containsIgnoreCase (text))
                        return float (k) / 100.0f;
            return -1.0f;
        };
        const double target = all[1].second->gainOverASecond() - all[0].second->gainOverASecond();
        {
            auto probe = peers (true, {}, {}, input, error);
            const double pairAtDefaults = probe->gainOverASecond();
            float best = 0.5f;
            double bestDistance = 1e9;
            for (float v = 0.0f; v <= 1.0f; v += 0.02f)
            {
                if (auto* q = named (*probe->instance, "Attack threshold"))
                    q->setValueNotifyingHost (v);
                const double g = probe->gainOverASecond() - pairAtDefaults;
                if (std::abs (g - target) < bestDistance)
                {
                    bestDistance = std::abs (g - target);
                    best = v;
                }
            }
            ok = add ("lsp_pair_compressing", peers (true, { { "Attack threshold", best } }, {}, input, error));
            state.counters["reduction_db"] = -target;
        }
        {
            auto probe = peers (false, {}, {}, input, error);
            const float twice = choice (*probe->instance, "Oversampling", "Full x2"), four = choice (*probe->instance, "Oversampling", "Full x4");
            ok = ok && twice >= 0.0f && four >= 0.0f && add ("lsp_pair_2x", peers (true, {}, { { "Oversampling", twice } }, input, error))
                 && add ("lsp_limiter_4x", peers (false, {}, { { "Oversampling", four } }, input, error));
            if (! ok)
            {
                state.SkipWithError ("the LSP limiter shows no 2x and 4x oversampling");
                return;
            }
        }
        corvane::bench::waitForBackgroundWork();

        const int rounds = std::max (8, int (corvane::bench::measuredSeconds() * rate / block / blocksPerRound));
        std::vector<std::vector<double>> times (all.size());
        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
                for (size_t k = 0; k < all.size(); ++k)
                {
                    const double t0 = corvane::bench::processCpuSeconds();
                    for (int b = 0; b < blocksPerRound; ++b)
                        all[k].second->run();
                    times[k].push_back (1e6 * (corvane::bench::processCpuSeconds() - t0) / blocksPerRound);
                }
            state.SetIterationTime (1e-6 * corvane::bench::median (times[0]));
        }
        std::map<std::string, double> us;
        for (size_t k = 0; k < all.size(); ++k)
        {
            us[all[k].first] = corvane::bench::median (times[k]);
            state.counters[all[k].first + "_us"] = us[all[k].first];
        }
        state.counters["rsqa_over_pair"] = us["rsqa"] / us["lsp_pair"];
        state.counters["compressing_over_pair"] = us["rsqa_compressing"] / us["lsp_pair_compressing"];
        state.counters["hq_over_pair_2x"] = us["rsqa_hq"] / us["lsp_pair_2x"];
        state.counters["softruve_over_limiter"] = us["softruve"] / us["lsp_limiter"];
        state.counters["softruve_hq_over_limiter_4x"] = us["softruve_hq"] / us["lsp_limiter_4x"];
        state.counters["master_off_share"] = us["rsqa_master_off"] / us["rsqa"];
        state.counters["compression_off_share"] = us["rsqa_compression_off"] / us["rsqa"];
        state.counters["softruve_off_share"] = us["rsqa_softruve_off"] / us["rsqa"];
        state.counters["softruve_master_off_share"] = us["softruve_master_off"] / us["softruve"];
        state.counters["rsqa_cpu_percent"] = 100.0 * us["rsqa"] * 1e-6 / (block / rate);
#else
        state.SkipWithError ("built without the plug-ins");
#endif
    }
} // namespace

BENCHMARK (BM_RSQAFamilyBesidePeers)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
