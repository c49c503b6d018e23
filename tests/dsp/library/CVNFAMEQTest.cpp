#include "dsp/library/CVNFAMEQ.h"
#include "dsp/library/CVNScopedNoDenormals.h"
#include "support/RealTimeProbe.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace
{
    using EQ = CVNFAMEQ<float, double>;

    std::vector<float> noise (size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        std::vector<float> v (n);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    // A smooth response: a bell of +8 dB around 1 kHz and a -5 dB shelf above 8 kHz.
    std::vector<double> response (const EQ& eq)
    {
        std::vector<double> f (eq.getNumBins()), db (eq.getNumBins());
        eq.getBinFrequencies (f.data());
        for (size_t j = 0; j < f.size(); ++j)
        {
            const double octaves = std::log2 (std::max (f[j], 1.0) / 1000.0);
            db[j] = 8.0 * std::exp (-octaves * octaves) - 5.0 / (1.0 + std::exp (-(f[j] - 8000.0) / 1000.0));
        }
        return db;
    }

    double magnitudeDb (const CVNFIRFilter<float>::Kernel& k, unsigned taps, unsigned bin)
    {
        std::complex<double> h = 0.0;
        for (unsigned i = 0; i < taps; ++i)
            h += double (k.coefficients[i]) * std::polar (1.0, -2.0 * std::numbers::pi * bin * i / taps);
        return 20.0 * std::log10 (std::abs (h));
    }

    // Runs x (mono, copied to every channel) through the equaliser in blocks cycling through pattern.
    std::vector<float> run (EQ& eq, unsigned channels, const std::vector<float>& x, const std::vector<unsigned>& pattern,
                            bool* anyTrue = nullptr)
    {
        const unsigned maxBlock = *std::max_element (pattern.begin(), pattern.end());
        CVNAudioBuffer<float> b (channels, maxBlock);
        std::vector<float> y (x.size());
        size_t pos = 0;
        for (size_t k = 0; pos < x.size(); ++k)
        {
            const auto n = unsigned (std::min<size_t> (pattern[k % pattern.size()], x.size() - pos));
            for (unsigned c = 0; c < channels; ++c)
                std::copy_n (x.begin() + long (pos), n, b.getChannel (c));
            const bool r = eq.process (b, n);
            if (anyTrue != nullptr)
                *anyTrue = *anyTrue || r;
            for (unsigned c = 1; c < channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    EXPECT_EQ (b.getChannel (c)[i], b.getChannel (0)[i]);
            std::copy_n (b.getChannel (0), n, y.begin() + long (pos));
            pos += n;
        }
        return y;
    }
}

TEST (CVNFAMEQ, FlatResponsePassesAudioBitExactlyAtMinimumPhase)
{
    for (unsigned fftSize : { 128u, 4096u })
    {
        EQ eq;
        eq.setup (1000, 48000.0, 2, fftSize, false, 1.0);
        const std::vector<double> flat (eq.getNumBins(), 0.0);
        eq.setResponse (flat.data());
        const auto x = noise (5000, 1);
        bool anyTrue = false;
        const auto y = run (eq, 2, x, { 1000, 64, 1 }, &anyTrue);
        EXPECT_FALSE (anyTrue);
        EXPECT_EQ (x, y) << fftSize;
    }
}

TEST (CVNFAMEQ, FlatResponseAtLinearPhaseDelaysByHalfTheKernel)
{
    EQ eq;
    eq.setup (256, 48000.0, 1, 1024, true, 1.0);
    const auto x = noise (3000, 2);
    bool anyTrue = false;
    const auto y = run (eq, 1, x, { 256 }, &anyTrue);
    EXPECT_TRUE (anyTrue);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], i < 512 ? 0.0f : x[i - 512], 1e-6f) << i;
}

TEST (CVNFAMEQ, AnImpulseReturnsTheKernelAtZeroLatencyForAnyBlockSize)
{
    for (unsigned block : { 1u, 64u, 128u, 1000u })
    {
        EQ eq;
        eq.setup (1000, 48000.0, 2, 4096, false, 1.0);
        const auto db = response (eq);
        eq.setResponse (db.data());

        std::vector<float> impulse (5000, 0.0f);
        impulse[0] = 1.0f;
        const auto y = run (eq, 2, impulse, { block });
        const auto& k = eq.getKernel();
        ASSERT_FALSE (k.identity);
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_NEAR (y[i], k.coefficients[uint32_t (i)], 2e-6f) << "block " << block << " at " << i;
        for (size_t i = 4096; i < y.size(); ++i)
            ASSERT_NEAR (y[i], 0.0f, 2e-6f);
    }
}

TEST (CVNFAMEQ, OutputMatchesDirectConvolutionWithTheKernel)
{
    // Single sizes, and the tape stage's frames of 144 in host blocks of 512 mixed with
    // whole blocks (whole frames and frames in parts alternate).
    const std::vector<std::vector<unsigned>> patterns = { { 1 }, { 64 }, { 128 }, { 1000 }, { 144, 144, 144, 80, 512 } };
    for (unsigned fftSize : { 256u, 4096u })
        for (const auto& pattern : patterns)
        {
            const unsigned block = pattern[0];
            EQ eq;
            eq.setup (1000, 44100.0, 2, fftSize, false, 1.0);
            EXPECT_EQ (eq.usesFIR(), fftSize <= 256);
            const auto db = response (eq);
            eq.setResponse (db.data());
            const auto x = noise (fftSize + 3000, 3);
            const auto y = run (eq, 2, x, pattern);
            const auto& k = eq.getKernel();
            double worst = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                double s = 0.0;
                for (size_t j = 0; j < fftSize && j <= i; ++j)
                    s += double (k.coefficients[uint32_t (j)]) * x[i - j];
                worst = std::max (worst, std::abs (s - y[i]));
            }
            EXPECT_LT (worst, 2e-5) << fftSize << " block " << block;
        }
}

TEST (CVNFAMEQ, TheKernelRealisesTheRequestedMagnitude)
{
    EQ eq;
    eq.setup (512, 48000.0, 1, 4096, false, 1.0);
    const auto db = response (eq);
    eq.setResponse (db.data());
    const auto& k = eq.getKernel();
    for (unsigned j = 8; j < eq.getNumBins(); j += 37)
        EXPECT_NEAR (magnitudeDb (k, 4096, j), db[j], 0.25) << "bin " << j;
}

TEST (CVNFAMEQ, ChangesCrossOverAndWaitForARunningCrossover)
{
    EQ eq;
    eq.setup (480, 48000.0, 1, 1024, false, 1.0);
    std::vector<float> x (480, 0.25f);
    auto block = [&] { run (eq, 1, x, { 480 }); };
    block();  // identity installed at once

    auto db = response (eq);
    eq.setResponse (db.data());
    int blocks = 0;
    block();
    while (eq.isCrossfading() && blocks < 100)
    {
        if (blocks == 2)
        {
            for (auto& v : db)
                v = -v;
            eq.setResponse (db.data());  // waits for the running crossover
        }
        block();
        ++blocks;
    }
    // 75 ms = 3600 samples = 7.5 blocks, and the block that finds the ramp done.
    EXPECT_EQ (blocks, 8);
    block();  // the queued response is designed and crossed over next
    EXPECT_TRUE (eq.isCrossfading());
    for (unsigned j : { 40u, 85u, 200u })
        EXPECT_NEAR (magnitudeDb (eq.getKernel(), 1024, j), db[j], 0.5) << j;

    // Output during a crossover stays continuous: no sample jumps on a constant input.
    EQ smooth;
    smooth.setup (64, 48000.0, 1, 512, false, 1.0);
    std::vector<float> constant (20000, 0.25f);
    CVNAudioBuffer<float> b (1, 64);
    float previous = 0.25f;
    float largestStep = 0.0f;
    for (size_t pos = 0; pos < constant.size(); pos += 64)
    {
        if (pos == 6400)
            smooth.setResponse (db.data());
        std::fill_n (b.getChannel (0), 64, 0.25f);
        smooth.process (b, 64);
        for (unsigned i = 0; i < 64; ++i)
        {
            if (pos > 0 || i > 0)
                largestStep = std::max (largestStep, std::abs (b.getChannel (0)[i] - previous));
            previous = b.getChannel (0)[i];
        }
    }
    EXPECT_LT (largestStep, 0.01f);
}

TEST (CVNFAMEQ, TheResponseTheNewestKernelHasAlreadyStartsNoCrossover)
{
    // An owner that sets every target afresh (a new instance taking over) hands the same
    // response again: nothing is designed or crossed over, directly, from a source and on
    // the worker alike; the output stays that of the running kernel.
    struct Source : EQ::ResponseSource
    {
        const double* currentResponse() noexcept override { return db.data(); }
        std::vector<double> db;
    };
    for (const int road : { 0, 1, 2 })
    {
        SCOPED_TRACE (road == 0 ? "set" : road == 1 ? "source" : "worker");
        EQ eq, reference;
        for (auto* e : { &eq, &reference })
            e->setup (480, 48000.0, 1, 1024, false, 1.0);
        if (road == 2)
        {
            eq.setDesignOnWorker (true);
            eq.setNonRealtime (true);
        }
        Source source;
        source.db = response (eq);
        const auto x = noise (480 * 40, 3);
        for (auto* e : { &eq, &reference })
        {
            e->setResponse (source.db.data());
            run (*e, 1, std::vector<float> (480, 0.0f), { 480 });
        }
        ASSERT_FALSE (eq.isCrossfading());
        for (int again = 0; again < 3; ++again)
        {
            if (road == 1)
                eq.setResponseFrom (source);
            else
                eq.setResponse (source.db.data());
        }
        const auto y = run (eq, 1, x, { 480 }), z = run (reference, 1, x, { 480 });
        EXPECT_FALSE (eq.isCrossfading());
        EXPECT_FALSE (eq.isDesigning());
        EXPECT_EQ (y, z);

        // A different one still crosses over.
        for (auto& v : source.db)
            v *= 0.5;
        eq.setResponse (source.db.data());
        bool moved = false;
        for (int b = 0; b < 4 && ! moved; ++b)
        {
            run (eq, 1, std::vector<float> (480, 0.0f), { 480 });
            moved = eq.isCrossfading();
        }
        EXPECT_TRUE (moved);
    }
}

TEST (CVNFAMEQ, ResponsesFromASourceAreFetchedOnlyWhenDesignedAndSoundAsSetResponse)
{
    // A source whose response changes on every call, counting the calls.
    struct Source : EQ::ResponseSource
    {
        std::vector<double> db;
        double scale = 1.0;
        int calls = 0;
        std::vector<double> scaled;
        const double* currentResponse() noexcept override
        {
            ++calls;
            scaled = db;
            for (auto& v : scaled)
                v *= scale;
            return scaled.data();
        }
    };

    EQ byValue, bySource;
    for (auto* eq : { &byValue, &bySource })
        eq->setup (256, 48000.0, 1, 1024, false, 1.0);
    Source source;
    source.db = response (bySource);

    const auto x = noise (256 * 60, 7);
    std::vector<float> a, b;
    for (size_t block = 0; block < 60; ++block)
    {
        // A change on every block: most land during a crossover. The source holds the
        // latest setting, as a caller's state does.
        if (block < 40)
        {
            source.scale = 1.0 - 0.03 * double (block);
            bySource.setResponseFrom (source);
            byValue.setResponse (source.currentResponse());
        }
        const std::vector<float> piece (x.begin() + long (256 * block), x.begin() + long (256 * (block + 1)));
        const auto ya = run (byValue, 1, piece, { 256 });
        const auto yb = run (bySource, 1, piece, { 256 });
        a.insert (a.end(), ya.begin(), ya.end());
        b.insert (b.end(), yb.begin(), yb.end());
    }
    EXPECT_EQ (a, b);
    // 40 settings by value; through the source one fetch per design: 75 ms crossovers of
    // about 14 blocks give a handful of designs.
    const int fetchesBySource = source.calls - 40;
    EXPECT_GT (fetchesBySource, 1);
    EXPECT_LT (fetchesBySource, 8);

    // A plain setResponse during a crossover replaces a pending source.
    EQ eq;
    eq.setup (256, 48000.0, 1, 1024, false, 1.0);
    run (eq, 1, std::vector<float> (256, 0.0f), { 256 });
    eq.setResponse (source.db.data());
    run (eq, 1, std::vector<float> (256, 0.0f), { 256 });
    ASSERT_TRUE (eq.isCrossfading());
    const int before = source.calls;
    eq.setResponseFrom (source);
    std::vector<double> flat (eq.getNumBins(), 0.0);
    eq.setResponse (flat.data());
    for (int i = 0; i < 30; ++i)
        run (eq, 1, std::vector<float> (256, 0.0f), { 256 });
    EXPECT_EQ (source.calls, before);
    EXPECT_TRUE (eq.getKernel().identity);
}

TEST (CVNFAMEQ, CurvesToBins)
{
    EQ eq;
    eq.setup (256, 48000.0, 1, 4096, false, 1.0);

    // One point: that gain everywhere, so the kernel is a scaled impulse.
    double f1[] = { 1000.0 }, g1[] = { 6.0 };
    eq.setResponseFromCurve (f1, g1, 1);
    EXPECT_NEAR (eq.getKernel().coefficients[0], std::pow (10.0, 6.0 / 20.0), 1e-4);
    EXPECT_NEAR (eq.getKernel().coefficients[10], 0.0, 1e-4);

    // No points: flat.
    eq.setResponseFromCurve (f1, g1, 0);
    EXPECT_TRUE (eq.getKernel().identity);

    // Clamped in place.
    double f3[] = { 0.1, 500.0, 90000.0 }, g3[] = { 0.0, 3.0, 0.0 };
    eq.setResponseFromCurve (f3, g3, 3);
    EXPECT_EQ (f3[0], 1.0);
    EXPECT_EQ (f3[2], 24000.0);
}

TEST (CVNFAMEQ, BinFrequenciesAndDoubleBuffers)
{
    EQ eq;
    eq.setup (128, 48000.0, 2, 4096, false, 1.0);
    std::vector<double> f (eq.getNumBins());
    eq.getBinFrequencies (f.data());
    EXPECT_EQ (f.size(), 2048u);
    EXPECT_EQ (f[0], 0.0);
    EXPECT_EQ (f[1], 11.71875);
    EXPECT_EQ (f.back(), 23988.28125);

    CVNAudioBuffer<double> d (2, 128);
    for (unsigned i = 0; i < 128; ++i)
        d.getChannel (0)[i] = d.getChannel (1)[i] = 0.1 * std::sin (0.1 * i) + 1e-12;
    const CVNAudioBuffer<double> before (d);
    EXPECT_FALSE (eq.processInPlace (d, 128));  // flat: untouched, not even rounded to float
    EXPECT_EQ (d.getChannel (0)[5], before.getChannel (0)[5]);

    std::vector<double> gain (eq.getNumBins(), -6.0);
    eq.setResponse (gain.data());
    eq.reset();  // hands the new kernel over at once
    EXPECT_TRUE (eq.processInPlace (d, 128));
    EXPECT_NEAR (d.getChannel (1)[64], before.getChannel (1)[64] * std::pow (10.0, -6.0 / 20.0), 1e-4);

    EQ bad;
    EXPECT_THROW (bad.setup (128, 48000.0, 1, 1000, false, 1.0), std::invalid_argument);
}

TEST (CVNFAMEQ, LinearPhaseCrossoversRunOnForTheKernelDelay)
{
    EQ eq;
    eq.setup (480, 48000.0, 1, 2048, true, 1.0);
    std::vector<float> x (480, 0.1f);
    run (eq, 1, x, { 480 });
    const auto db = response (eq);
    eq.setResponse (db.data());
    int blocks = 0;
    do
    {
        run (eq, 1, x, { 480 });
        ++blocks;
    } while (eq.isCrossfading() && blocks < 100);
    // 3600 samples of fade, one block to find it done, then 1024 more samples.
    EXPECT_EQ (blocks, 8 + 3);
}

namespace
{
    // Noise through an equaliser whose response changes every change blocks (between the
    // bell and its mirror), block by block; pause sleeps after each block.
    std::vector<float> runChanging (EQ& eq, const std::vector<float>& x, unsigned block, int change, bool pause)
    {
        auto db = response (eq);
        CVNAudioBuffer<float> b (2, block);
        std::vector<float> y (x.size());
        for (size_t pos = 0, k = 0; pos + block <= x.size(); pos += block, ++k)
        {
            if (k % unsigned (change) == 0)
            {
                for (auto& v : db)
                    v = -v;
                eq.setResponse (db.data());
            }
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n (x.begin() + long (pos), block, b.getChannel (c));
            eq.process (b, block);
            std::copy_n (b.getChannel (0), block, y.begin() + long (pos));
            if (pause)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return y;
    }
}

TEST (CVNFAMEQ, DesignOnTheWorkerIsRepeatableOfflineWhateverItsTiming)
{
    // Back to back the worker is often still designing when its result is due; with a
    // pause after each block it never is. Offline the output is the same bit for bit.
    const auto x = noise (19200, 9);
    for (const int change : { 1, 5, 40 })
    {
        EQ fast, slow;
        for (auto* eq : { &fast, &slow })
        {
            eq->setup (64, 48000.0, 2, 4096, false, 1.0);
            eq->setDesignOnWorker (true);
            eq->setNonRealtime (true);
        }
        const auto a = runChanging (fast, x, 64, change, false);
        const auto b = runChanging (slow, x, 64, change, true);
        EXPECT_EQ (a, b) << "change every " << change;
    }
}

TEST (CVNFAMEQ, DesignOnTheWorkerNeverMakesTheAudioThreadWait)
{
    // In real time, back to back: a late design is handed over later instead of waited
    // for, and the last response asked for is the one that stays.
    EQ eq;
    eq.setup (64, 48000.0, 2, 4096, false, 1.0);
    eq.setDesignOnWorker (true);
    auto db = response (eq);
    CVNAudioBuffer<float> b (2, 64);
    const auto x = noise (64, 3);
    corvane::test::RealTimeCounts counts;
    for (int k = 0; k < 400; ++k)
    {
        if (k < 200 && k % 3 == 0)
        {
            for (auto& v : db)
                v = -v;
            eq.setResponse (db.data());
        }
        for (unsigned c = 0; c < 2; ++c)
            std::copy_n (x.begin(), 64, b.getChannel (c));
        const corvane::test::RealTimeProbe probe;
        eq.process (b, 64);
        counts += probe.counts();
        if (k >= 200)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    EXPECT_EQ (counts.blocking(), 0) << counts;
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_FALSE (eq.isDesigning());
    for (unsigned j : { 40u, 85u, 200u })
        EXPECT_NEAR (magnitudeDb (eq.getKernel(), 4096, j), db[j], 0.5) << j;
}

TEST (CVNFAMEQ, DesignOnTheWorkerCrossesOverTenMillisecondsLaterOnTheSameKernel)
{
    EQ inline_, worker;
    for (auto* eq : { &inline_, &worker })
        eq->setup (64, 48000.0, 1, 1024, false, 1.0);
    worker.setDesignOnWorker (true);
    // Offline the crossover waits for the design at its block, whatever the machine's load.
    worker.setNonRealtime (true);
    std::vector<float> x (64, 0.25f);
    run (inline_, 1, x, { 64 });
    run (worker, 1, x, { 64 });

    const auto db = response (worker);
    {
        // The worker designs in the floating-point mode the audio thread processes in.
        const CVNScopedNoDenormals noDenormals;
        inline_.setResponse (db.data());
    }
    worker.setResponse (db.data());
    EXPECT_FALSE (worker.isDesigning()); // picked up by processing, not by the call

    // 10 ms = 480 samples: the block posting the design and seven more wait; the ninth
    // block, 512 samples on, starts the crossover.
    for (int k = 0; k < 8; ++k)
    {
        run (worker, 1, x, { 64 });
        EXPECT_TRUE (worker.isDesigning()) << k;
        EXPECT_FALSE (worker.isCrossfading()) << k;
    }
    run (worker, 1, x, { 64 });
    EXPECT_FALSE (worker.isDesigning());
    EXPECT_TRUE (worker.isCrossfading());

    const auto& a = inline_.getKernel();
    const auto& b = worker.getKernel();
    for (unsigned i = 0; i < 1024; ++i)
        ASSERT_EQ (a.coefficients[i], b.coefficients[i]) << i;
}

namespace
{
    /** A design posted to the worker, then the mirrored response asked for while it runs;
        returns that second response. */
    std::vector<double> designThenAskAgain (EQ& eq, unsigned fftSize, bool offline, const std::vector<float>& x)
    {
        eq.setup (64, 48000.0, 1, fftSize, false, 1.0);
        eq.setDesignOnWorker (true);
        eq.setNonRealtime (offline);
        run (eq, 1, x, { 64 });
        auto db = response (eq);
        eq.setResponse (db.data());
        run (eq, 1, x, { 64 });
        EXPECT_TRUE (eq.isDesigning());
        for (auto& v : db)
            v = -v;
        eq.setResponse (db.data());
        return db;
    }
}

TEST (CVNFAMEQ, ResetHandsOverADesignInFlightAtOnceOffline)
{
    EQ eq;
    std::vector<float> x (64, 0.25f);
    // Asked for while the first design runs: the reset hands that one over too.
    const auto db = designThenAskAgain (eq, 1024, true, x);
    eq.reset();
    EXPECT_FALSE (eq.isDesigning());
    EXPECT_FALSE (eq.isCrossfading());
    for (unsigned j : { 40u, 85u, 200u })
        EXPECT_NEAR (magnitudeDb (eq.getKernel(), 1024, j), db[j], 0.5) << j;

    // An impulse now shows the new kernel at once, with no crossover.
    std::vector<float> impulse (1024, 0.0f);
    impulse[0] = 1.0f;
    const auto y = run (eq, 1, impulse, { 64 });
    EXPECT_FALSE (eq.isCrossfading());
    for (unsigned i = 0; i < 1024; ++i)
        ASSERT_NEAR (y[i], eq.getKernel().coefficients[i], 1e-5f) << i;
}

namespace
{
    using EQD = CVNFAMEQ<double, double>;


    std::vector<double> responseOf (const EQD& eq, double scale)
    {
        std::vector<double> f (eq.getNumBins()), db (eq.getNumBins());
        eq.getBinFrequencies (f.data());
        for (size_t j = 0; j < f.size(); ++j)
        {
            const double octaves = std::log2 (std::max (f[j], 1.0) / 1000.0);
            db[j] = scale * (8.0 * std::exp (-octaves * octaves) - 5.0 / (1.0 + std::exp (-(f[j] - 8000.0) / 1000.0)));
        }
        return db;
    }

    // Runs x through channel 0 (and -x through channel 1) at random call lengths.
    std::vector<double> runDouble (EQD& eq, const std::vector<double>& x, unsigned maxBlock, unsigned seed, bool* anyTrue = nullptr)
    {
        std::mt19937 rng (seed);
        CVNAudioBuffer<double> b (2, maxBlock);
        std::vector<double> y (x.size());
        for (size_t pos = 0; pos < x.size();)
        {
            const auto n = unsigned (std::min<size_t> (1 + rng() % maxBlock, x.size() - pos));
            for (unsigned i = 0; i < n; ++i)
            {
                b.getChannel (0)[i] = x[pos + i];
                b.getChannel (1)[i] = -x[pos + i];
            }
            const bool r = eq.processInPlace (b, n);
            if (anyTrue != nullptr)
                *anyTrue = *anyTrue || r;
            for (unsigned i = 0; i < n; ++i)
                EXPECT_EQ (b.getChannel (1)[i], -b.getChannel (0)[i]);
            std::copy_n (b.getChannel (0), n, y.begin() + long (pos));
            pos += n;
        }
        return y;
    }
}

// The double equaliser's output is the exact convolution with its designed kernel (the
// direct path up to 256 taps, the partitioned engine above), without latency.
TEST (CVNFAMEQDouble, FiltersWithItsKernelExactlyAndWithoutLatency)
{
    for (unsigned fftSize : { 128u, 256u, 1024u, 2048u })
    {
        EQD eq;
        eq.setup (600, 48000.0, 2, fftSize, false, 1.0);
        EXPECT_EQ (eq.usesFIR(), fftSize <= 256);
        const auto db = responseOf (eq, 1.0);
        eq.setResponse (db.data());
        const auto x = corvane::test::noiseDouble (fftSize + 4000, fftSize);
        bool filtered = false;
        const auto y = runDouble (eq, x, 600, 3, &filtered);
        EXPECT_TRUE (filtered);
        EXPECT_FALSE (eq.isCrossfading());  // the first response comes in at once
        const auto& k = eq.getKernel();
        EXPECT_FALSE (k.identity);
        for (size_t i = 0; i < x.size(); i += (i < 300 ? 1 : 5))
        {
            long double s = 0;
            for (size_t j = 0; j < fftSize && j <= i; ++j)
                s += (long double) k.coefficients[j] * x[i - j];
            ASSERT_NEAR (y[i], double (s), 1e-12) << fftSize << " at " << i;
        }
        // The kernel carries the response (window: half Kaiser, beta 61440 / L).
        std::vector<double> f (eq.getNumBins());
        eq.getBinFrequencies (f.data());
        for (unsigned bin = eq.getNumBins() / 8; bin < eq.getNumBins(); bin += eq.getNumBins() / 8)
        {
            std::complex<long double> h = 0;
            for (unsigned t = 0; t < fftSize; ++t)
                h += (long double) k.coefficients[t] * std::polar (1.0L, -2 * std::numbers::pi_v<long double> * bin * t / fftSize);
            EXPECT_NEAR (double (20 * std::log10 (std::abs (h))), db[bin], fftSize >= 1024 ? 0.3 : 1.5) << fftSize << " bin " << bin;
        }
    }
}

TEST (CVNFAMEQDouble, FlatResponsesLeaveBothSlotsUntouched)
{
    for (unsigned fftSize : { 256u, 1024u })
    {
        EQD eq;
        eq.setup (256, 44100.0, 2, fftSize, false, 1.0);
        const std::vector<double> nearlyFlat (eq.getNumBins(), 9e-7);  // below 1e-6 dB
        eq.setResponse (nearlyFlat.data());
        auto x = corvane::test::noiseDouble (256, 5);
        x[3] = -0.0;
        CVNAudioBuffer<double> b (2, 256);
        CVNAudioBuffer<float> f (2, 256);
        for (int block = 0; block < 20; ++block)
        {
            for (uint32_t c = 0; c < 2; ++c)
            {
                std::copy (x.begin(), x.end(), b.getChannel (c));
                for (unsigned i = 0; i < 256; ++i)
                    f.getChannel (c)[i] = float (x[i]) * 1.0000001f;
            }
            EXPECT_FALSE (eq.processInPlace (b, 256));
            EXPECT_FALSE (eq.process (f, 256));
            for (uint32_t c = 0; c < 2; ++c)
            {
                ASSERT_EQ (std::memcmp (b.getChannel (c), x.data(), 256 * sizeof (double)), 0);
                for (unsigned i = 0; i < 256; ++i)
                    ASSERT_EQ (f.getChannel (c)[i], float (x[i]) * 1.0000001f);
            }
        }
    }
}

TEST (CVNFAMEQDouble, ExtremeResponsesAreClampedTo300dB)
{
    EQD a, b;
    for (auto* eq : { &a, &b })
        eq->setup (128, 48000.0, 1, 1024, false, 1.0);
    std::vector<double> wild (512), clamped (512);
    for (size_t j = 0; j < 512; ++j)
    {
        wild[j] = j < 100 ? -1.0e6 : (j > 400 ? 5000.0 : 3.0);
        clamped[j] = std::clamp (wild[j], -300.0, 300.0);
    }
    a.setResponse (wild.data());
    b.setResponse (clamped.data());
    for (unsigned t = 0; t < 1024; ++t)
        ASSERT_EQ (a.getKernel().coefficients[t], b.getKernel().coefficients[t]) << t;
}

TEST (CVNFAMEQDouble, LaterResponsesCrossfadeFor75msAndWaitTheirTurn)
{
    const unsigned block = 48;  // 1 ms at 48 kHz
    EQD eq;
    eq.setup (block, 48000.0, 1, 1024, false, 1.0);
    CVNAudioBuffer<double> b (1, block);
    const auto step = [&] { b.clear (block); eq.processInPlace (b, block); };
    auto db = responseOf (eq, 1.0);
    eq.setResponse (db.data());
    step();
    EXPECT_FALSE (eq.isCrossfading());

    const auto down = responseOf (eq, -1.0);
    eq.setResponse (down.data());
    int blocks = 0;
    step();
    const double designed = eq.getKernel().coefficients[10];
    const auto third = responseOf (eq, 0.5), fourth = responseOf (eq, 2.0);
    eq.setResponse (third.data());
    eq.setResponse (fourth.data());  // only the latest is kept
    while (eq.isCrossfading() && blocks < 1000)
    {
        EXPECT_EQ (eq.getKernel().coefficients[10], designed);
        step();
        ++blocks;
    }
    EXPECT_NEAR (blocks + 1, 75, 1);
    step();
    EXPECT_TRUE (eq.isCrossfading());
    EQD reference;
    reference.setup (block, 48000.0, 1, 1024, false, 1.0);
    reference.setResponse (fourth.data());
    for (unsigned t = 0; t < 1024; ++t)
        ASSERT_EQ (eq.getKernel().coefficients[t], reference.getKernel().coefficients[t]);
}

TEST (CVNFAMEQ, ResetHandsOverADesignInFlightOnceItIsDoneInRealTime)
{
    EQ eq;
    std::vector<float> x (64, 0.25f);
    const auto db = designThenAskAgain (eq, 4096, false, x);
    {
        const corvane::test::RealTimeProbe probe;
        eq.reset();
        EXPECT_EQ (probe.counts().blocking(), 0) << probe.counts();
    }

    // The design in flight comes in once it is done, then the one asked for meanwhile (the
    // worker may be slow on a loaded machine: the limit is time, not a count of blocks).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while ((eq.isDesigning() || eq.isCrossfading() || magnitudeDb (eq.getKernel(), 4096, 85) * db[85] <= 0.0)
           && std::chrono::steady_clock::now() < deadline)
    {
        run (eq, 1, x, { 64 });
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    for (unsigned j : { 40u, 85u, 200u })
        EXPECT_NEAR (magnitudeDb (eq.getKernel(), 4096, j), db[j], 0.5) << j;
}
