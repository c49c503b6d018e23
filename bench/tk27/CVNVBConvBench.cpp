// The partitioned convolver on the spring's long 48 kHz response, beside zita-convolver
// on the same response and block sizes when that library is installed.
//
// BM_VBConvThroughput / BM_ZitaThroughput: blocks back to back; "rt_factor" is audio
// time over the CPU time of the whole process (both convolvers run their long
// partitions on their own threads). zita runs in sync mode here, so every call returns
// with its background work done; without that it returns early whenever the caller
// runs faster than real time and the figure means nothing.
//
// BM_VBConvWorstBlock / BM_ZitaWorstBlock: blocks paced at real time as a host calls
// them (sleeping until each block's deadline), every call timed on the calling thread;
// "worst_share" is the slowest call over the block's duration (it must stay below 0.5),
// "p999_share" the share all but a thousandth of the calls stay within,
// "paced_rt_factor" audio time over the process's CPU time meanwhile. zita runs in its
// normal asynchronous mode there; "late" counts the cycles it flagged.
//
// zita's smallest partition is 64 samples, so at block 32 it is fed two blocks per call.

#include "bench/support/BenchPacing.h"
#include "plugins/tk27/CVN0352SpringReverb.h"
#include "plugins/tk27/CVNVBConv.h"

#include "CVN0352SpringResponses.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEmbeddedResources.h"
#include "dsp/library/CVNStaticData.h"

#include <benchmark/benchmark.h>

#if CORVANE_HAVE_ZITA_CONVOLVER
 #include <zita-convolver.h>
#endif


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr unsigned springLength = 288000;
constexpr double pacedSeconds = 3.0;

const CVNEmbeddedResources::Registration springResponses {
    CVN0352SpringResponses::namedResourceList, CVN0352SpringResponses::namedResourceListSize,
    CVN0352SpringResponses::getNamedResource };

struct Response
{
    std::vector<float> samples;
    std::string source;
};

// The embedded long response (left channel), or a decaying noise of the same length
// when it cannot be decoded. Both convolvers always get this same response.
const Response& springResponse()
{
    static const Response response = []
    {
        Response r;
        CVNAudioBuffer<float> decoded;
        if (CVNStaticData::GetPackedAudio ("s06_long_48", decoded) == CVNStaticData::loaded
            && decoded.getNumSamples() >= springLength)
        {
            r.samples.assign (decoded.getChannel (0), decoded.getChannel (0) + springLength);
            r.source = "s06_long_48";
            return r;
        }
        std::mt19937 rng (352);
        std::normal_distribution<float> d (0.0f, 1.0f);
        r.samples.resize (springLength);
        for (unsigned i = 0; i < springLength; ++i)
            r.samples[i] = d (rng) * std::exp (-3.0f * float (i) / float (springLength)) * 0.01f;
        r.source = "synthetic";
        return r;
    }();
    return response;
}

unsigned baseSizeFor (unsigned block)
{
    return CVN0352SpringReverb::convolverSize (block);
}

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

/** Our convolver as the spring reverb builds it. */
class Ours
{
public:
    explicit Ours (unsigned block) : blockSize (block), conv (baseSizeFor (block), springLength)
    {
        conv.deepOnWorker = true;
        conv.setImpulseResponse (springResponse().samples.data(), springLength);
    }

    static constexpr const char* name = "CVNVBConv";
    unsigned samplesPerCall() const noexcept { return blockSize; }
    std::string label() const { return "ours, base size " + std::to_string (conv.getBaseSize()); }

    /** Returns nonzero when the call reports a late cycle (never, for ours). */
    int process (const float* in, float* out, bool) noexcept
    {
        conv.process (in, out, blockSize);
        return 0;
    }

private:
    unsigned blockSize;
    CVNVBConv<float> conv;
};

#if CORVANE_HAVE_ZITA_CONVOLVER
/** zita-convolver, one input and one output, its quantum and smallest partition the
    block size (at least its minimum of 64), partitions up to its maximum. */
class Zita
{
public:
    explicit Zita (unsigned block) : blockSize (block), quantum (std::max<unsigned> (block, Convproc::MINPART))
    {
        auto& h = springResponse().samples;
        conv.set_options (Convproc::OPT_VECTOR_MODE);
        if (conv.configure (1, 1, springLength, quantum, quantum, Convproc::MAXPART, 0.0f) != 0
            || conv.impdata_create (0, 0, 1, const_cast<float*> (h.data()), 0, int (springLength)) != 0
            || conv.start_process (0, SCHED_OTHER) != 0)
            throw std::runtime_error ("zita-convolver: set-up failed");
        // Its level threads must be running before the first cycle: even in sync mode a
        // cycle that comes first quietly misses their output.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    ~Zita()
    {
        // Its level threads leave only once they have seen the stop; keep cycling until
        // all are idle, or cleanup waits for ever.
        if (conv.stop_process() == 0)
        {
            std::vector<float> silence (quantum, 0.0f);
            for (int i = 0; i < 10000 && ! conv.check_stop(); ++i)
            {
                std::memcpy (conv.inpdata (0), silence.data(), sizeof (float) * quantum);
                conv.process (false);
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        }
        conv.cleanup();
    }

    static constexpr const char* name = "zita-convolver";
    unsigned samplesPerCall() const noexcept { return quantum; }
    std::string label() const
    {
        return "zita-convolver, quantum " + std::to_string (quantum)
               + (quantum > blockSize ? " (blocks of " + std::to_string (blockSize) + " fed "
                                            + std::to_string (quantum / blockSize) + " per call)"
                                      : std::string());
    }

    int process (const float* in, float* out, bool sync) noexcept
    {
        std::memcpy (conv.inpdata (0), in, sizeof (float) * quantum);
        const int flags = conv.process (sync);
        std::memcpy (out, conv.outdata (0), sizeof (float) * quantum);
        return flags & Convproc::FL_LATE;
    }

private:
    unsigned blockSize, quantum;
    Convproc conv;
};
#endif

template <class Conv>
void runStream (Conv& conv, const std::vector<float>& in, std::vector<float>& out, bool sync)
{
    const unsigned n = conv.samplesPerCall();
    out.assign (in.size(), 0.0f);
    for (size_t pos = 0; pos + n <= in.size(); pos += n)
        conv.process (in.data() + pos, out.data() + pos, sync);
}

/** Checks once per block size that both convolvers, set up as benchmarked, give the
    direct convolution's result: ours against a double-precision reference at a few
    instants, zita against ours over the whole stream. Returns an error text or empty. */
template <class Conv>
std::string verify (unsigned block)
try
{
    const auto& h = springResponse().samples;
    // A whole number of calls at every block size, past the response's end.
    const size_t length = (springLength + 48000 + 1023) / 1024 * 1024;
    const auto x = noise (length, 11);

    Conv conv (block);
    std::vector<float> y;
    runStream (conv, x, y, true);

    double peak = 0.0;
    for (float v : y)
        peak = std::max (peak, (double) std::abs (v));

    for (size_t at : { size_t (0), size_t (1000), size_t (4095), size_t (70000), size_t (springLength - 1), length - 1 })
    {
        double ref = 0.0;
        for (size_t k = 0; k < h.size() && k <= at; ++k)
            ref += (double) h[k] * (double) x[at - k];
        if (std::abs (ref - (double) y[at]) > 1e-4 * std::max (peak, 1e-9))
            return std::string (Conv::name) + ": output differs from the direct convolution at sample " + std::to_string (at);
    }

    if constexpr (! std::is_same_v<Conv, Ours>)
    {
        Ours ours (block);
        std::vector<float> reference;
        runStream (ours, x, reference, true);
        for (size_t i = 0; i < length; ++i)
            if (std::abs (reference[i] - y[i]) > 1e-4 * peak)
                return std::string (Conv::name) + ": output differs from ours at sample " + std::to_string (i);
    }
    return {};
}
catch (const std::exception& e)
{
    return e.what();
}

/** The convolver for a benchmark run, or null (the run skipped) when it cannot be set up. */
template <class Conv>
std::unique_ptr<Conv> makeConvolver (benchmark::State& state, unsigned block)
{
    try
    {
        return std::make_unique<Conv> (block);
    }
    catch (const std::exception& e)
    {
        state.SkipWithError (e.what());
        return nullptr;
    }
}

template <class Conv>
bool verifiedOnce (benchmark::State& state, unsigned block)
{
    static std::vector<std::pair<unsigned, std::string>> results;
    auto found = std::find_if (results.begin(), results.end(), [block] (auto& r) { return r.first == block; });
    if (found == results.end())
    {
        results.emplace_back (block, verify<Conv> (block));
        found = results.end() - 1;
    }
    if (! found->second.empty())
    {
        state.SkipWithError (found->second.c_str());
        return false;
    }
    return true;
}

template <class Conv>
void BM_Throughput (benchmark::State& state)
{
    const auto block = unsigned (state.range (0));
    if (! verifiedOnce<Conv> (state, block))
        return;

    const auto made = makeConvolver<Conv> (state, block);
    if (made == nullptr)
        return;
    Conv& conv = *made;
    const unsigned n = conv.samplesPerCall();
    const auto in = noise (n, 5);
    std::vector<float> out (n);
    // One second first: the stage buffers and the worker reach their steady pattern.
    for (unsigned i = 0; i < unsigned (rate) / n; ++i)
        conv.process (in.data(), out.data(), true);

    const double cpu0 = corvane::bench::processCpuSeconds();
    for (auto _ : state)
    {
        conv.process (in.data(), out.data(), true);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    const double cpu = corvane::bench::processCpuSeconds() - cpu0;
    state.counters["rt_factor"] = cpu > 0.0 ? double (state.iterations()) * n / rate / cpu : 0.0;
    state.SetItemsProcessed (int64_t (state.iterations()) * n);
    state.SetLabel (conv.label() + ", response " + springResponse().source);
}

template <class Conv>
void BM_WorstBlock (benchmark::State& state)
{
    const auto block = unsigned (state.range (0));
    if (! verifiedOnce<Conv> (state, block))
        return;

    const auto made = makeConvolver<Conv> (state, block);
    if (made == nullptr)
        return;
    Conv& conv = *made;
    const unsigned n = conv.samplesPerCall();
    const auto calls = unsigned (pacedSeconds * rate / n);
    const auto in = noise (size_t (n) * 64, 5);
    std::vector<float> out (n);
    const double period = n / rate;

    long late = 0;
    corvane::bench::PacedRun paced;
    const double cpu0 = corvane::bench::processCpuSeconds();
    for (auto _ : state)
        paced = corvane::bench::runPaced (period, long (calls), [&] (size_t i)
                                          {
                                              late += conv.process (in.data() + (i % 64) * n, out.data(), false) != 0 ? 1 : 0;
                                              benchmark::DoNotOptimize (out.data());
                                          });
    const double cpu = corvane::bench::processCpuSeconds() - cpu0;

    const auto shares = corvane::bench::sharesOf (paced.times, period);
    state.counters["worst_share"] = shares.worst;
    state.counters["p999_share"] = shares.perMille;
    state.counters["mean_share"] = shares.mean;
    state.counters["late"] = double (late);
    // What a host's load meter shows: the whole process's CPU time while paced, caches
    // cooled by the waits included.
    state.counters["paced_rt_factor"] = cpu > 0.0 ? double (calls) * n / rate / cpu : 0.0;
    state.SetLabel (conv.label() + (paced.realTime ? ", SCHED_FIFO caller" : ", normal-priority caller"));
}

// The spring reverb's load: four convolvers fed the same blocks (two responses for each
// of two voices), paced like BM_WorstBlock. Second argument 0: every stage of every
// convolver ends its periods in the same chunks; 1: the stage-3 boundaries moved apart
// by odd multiples of c/4; 2: all stages moved so that, in steps of c/16, no two stage
// boundaries of the four meet: stage 1 of convolver k 2k steps early, stage 2 4k + 1,
// stage 3 31 - 8k.
void BM_VBConvFourWorstBlock (benchmark::State& state)
{
    const auto block = unsigned (state.range (0));
    const auto plan = state.range (1);
    std::vector<std::unique_ptr<CVNVBConv<float>>> convolvers;
    for (unsigned k = 0; k < 4; ++k)
    {
        auto conv = std::make_unique<CVNVBConv<float>> (baseSizeFor (block), springLength);
        conv->deepOnWorker = true;
        const unsigned step = conv->getBaseSize() / 16;
        if (plan == 1)
            conv->setStagePhase (3, (2 * k + 1) * 4 * step);
        if (plan == 2)
        {
            conv->setStagePhase (1, 2 * k * step);
            conv->setStagePhase (2, (4 * k + 1) * step);
            conv->setStagePhase (3, (31 - 8 * k) * step);
        }
        conv->setImpulseResponse (springResponse().samples.data(), springLength);
        convolvers.push_back (std::move (conv));
    }

    const auto calls = unsigned (pacedSeconds * rate / block);
    const auto in = noise (size_t (block) * 64, 5);
    std::vector<float> out (block);
    const double period = block / rate;

    corvane::bench::PacedRun paced;
    for (auto _ : state)
        paced = corvane::bench::runPaced (period, long (calls), [&] (size_t i)
                                          {
                                              for (auto& conv : convolvers)
                                                  conv->process (in.data() + (i % 64) * block, out.data(), block);
                                              benchmark::DoNotOptimize (out.data());
                                          });

    const auto shares = corvane::bench::sharesOf (paced.times, period);
    state.counters["worst_share"] = shares.worst;
    state.counters["p999_share"] = shares.perMille;
    state.counters["mean_share"] = shares.mean;
    state.SetLabel (std::string (plan == 0 ? "stages together" : plan == 1 ? "stage 3 staggered" : "all stages staggered")
                    + (paced.realTime ? ", SCHED_FIFO caller" : ", normal-priority caller"));
}
BENCHMARK (BM_VBConvFourWorstBlock)->ArgsProduct ({ { 32, 128 }, { 0, 1, 2 } })->Iterations (1)->UseRealTime();

// One convolver on the long response (third argument 2: twice as long, as at 96 kHz, the
// response followed by itself at half the level), blocks back to back, its tail uniform
// (second argument 0), in the levels it chooses (1) or in one level of eight periods per
// block (2): what the levels save, worker included.
void BM_VBConvTailLayout (benchmark::State& state)
{
    const auto block = unsigned (state.range (0));
    const auto layout = state.range (1);
    std::vector<float> h = springResponse().samples;
    if (state.range (2) == 2)
        for (unsigned i = 0; i < springLength; ++i)
            h.push_back (0.5f * h[i]);
    const auto length = unsigned (h.size());

    std::optional<std::vector<unsigned>> factors;
    if (layout == 0)
        factors = std::vector<unsigned> {};
    if (layout == 2)
        factors = std::vector<unsigned> { 8 };
    CVNVBConv<float> conv (baseSizeFor (block), length, factors);
    conv.deepOnWorker = true;
    conv.setImpulseResponse (h.data(), length);
    const auto in = noise (block, 5);
    std::vector<float> out (block);
    for (unsigned i = 0; i < unsigned (rate) / block; ++i)
        conv.process (in.data(), out.data(), block);

    const double cpu0 = corvane::bench::processCpuSeconds();
    for (auto _ : state)
    {
        conv.process (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    const double cpu = corvane::bench::processCpuSeconds() - cpu0;
    state.counters["rt_factor"] = cpu > 0.0 ? double (state.iterations()) * block / rate / cpu : 0.0;
    state.SetItemsProcessed (int64_t (state.iterations()) * block);
    state.SetLabel (std::to_string (conv.getNumPartitions()) + " partitions, " + std::to_string (conv.getNumLevels()) + " levels");
}
BENCHMARK (BM_VBConvTailLayout)->ArgNames ({ "block", "layout", "length" })->ArgsProduct ({ { 128, 512 }, { 0, 1, 2 }, { 1, 2 } })->MeasureProcessCPUTime();

void blockSizes (benchmark::internal::Benchmark* b)
{
    for (long block : { 32L, 128L, 512L })
        b->Arg (block);
}

BENCHMARK_TEMPLATE (BM_Throughput, Ours)->Name ("BM_VBConvThroughput")->Apply (blockSizes)->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE (BM_WorstBlock, Ours)->Name ("BM_VBConvWorstBlock")->Apply (blockSizes)->Iterations (1)->UseRealTime();
#if CORVANE_HAVE_ZITA_CONVOLVER
BENCHMARK_TEMPLATE (BM_Throughput, Zita)->Name ("BM_ZitaThroughput")->Apply (blockSizes)->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE (BM_WorstBlock, Zita)->Name ("BM_ZitaWorstBlock")->Apply (blockSizes)->Iterations (1)->UseRealTime();
#endif

} // namespace
