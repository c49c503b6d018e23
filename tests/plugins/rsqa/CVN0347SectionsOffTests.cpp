#include "plugins/rsqa/CVN0347DSP.h"

#include "dsp/library/CVNPublicDSP.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "support/RealTimeProbe.h"
#include "RSQAProgrammes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Master, Compression and Soft Ruve switched off and on through the wrapper, as a host
// drives RSQA: while a section is off its output is exactly what passes through it, and it
// comes back from the very state it would have had had it never been off.

namespace
{
    using namespace rsqa;
    using Channels = std::vector<std::vector<float>>;

    constexpr unsigned block = 256;

    CVNAbstractDSP::HostConfig hostConfig (double rate) { return CVNAbstractDSP::HostConfig::stereo (rate, int (block)); }

    /** A switch's moves: at each time (s) the switch's parameters take a value. */
    struct Switching
    {
        const char* name;
        std::vector<int> switches;
        std::vector<std::pair<double, float>> moves;
        /** Off in the switched and the never-switched instance alike (-1: none). */
        int alsoOff = -1;
    };

    // Off after 30 ms, on after a stretch off more than twice the slowest fade (100 ms), then
    // off during the fade in and on again during the fade out.
    const std::vector<std::pair<double, float>> offAndOn { { 0.03, 0.0f }, { 0.25, 1.0f }, { 0.28, 0.0f }, { 0.31, 1.0f } };
    // The stretch off after the fade out has ended, and the stretch after the last fade in.
    constexpr double offFrom = 0.14, offTo = 0.25, backFrom = 0.45;

    /** One instance through the wrapper; gain always applied or skipped where it may be. */
    struct Rig
    {
        Rig (double rate, bool hq, bool alwaysApplyGain, int alsoOff = -1)
        {
            CVNPublicDSP::Product product;
            product.createDSP = [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0347DSP> (c, os); };
            product.oversamplingFactor = 2;
            product.masterOnOffIndex = MasterOnOff;
            product.hqModeIndex = HQMode;
            wrapper = std::make_unique<CVNPublicDSP> (hostConfig (rate), hq, product);
            wrapper->setNonRealtime (true);
            dsp().comp.setAlwaysApplyGain (alwaysApplyGain);
            dsp().chain.setAlwaysApplyGain (alwaysApplyGain);
            for (const auto& [index, v] : { std::pair { Threshold, -30.0f }, { Ratio, 4.0f }, { ReleaseTime, 120.0f }, { MakeupGain, 6.0f },
                                            { SoftRuveDrive, 200.0f }, { SoftRuveInput, 6.0f }, { SoftRuveLimiterSlew, 40.0f } })
                wrapper->setParameter (unsigned (index), v);
            if (hq)
                wrapper->setParameter (HQMode, 1.0f);
            if (alsoOff >= 0)
                wrapper->setParameter (unsigned (alsoOff), 0.0f);
        }

        CVN0347DSP& dsp() { return dynamic_cast<CVN0347DSP&> (wrapper->getActive()); }

        /** x (mono, the right channel at 0.7) with the switching's moves; per block whether
            the compressor and the section passed the audio through. */
        Channels run (const std::vector<float>& x, const Switching& s, double rate)
        {
            Channels y (2, std::vector<float> (x.size()));
            CVNAudioBuffer<float> out (2, block);
            size_t next = 0;
            for (size_t pos = 0; pos + block <= x.size(); pos += block)
            {
                for (; next < s.moves.size() && s.moves[next].first * rate <= double (pos); ++next)
                    for (const int p : s.switches)
                        wrapper->setParameter (unsigned (p), s.moves[next].second);
                rsqatest::loadStereoBlock (*wrapper, x, pos, block, out);
                // From the first move on (before it, offline, the tilt waits for its first design).
                if (next > 0)
                {
                    const corvane::test::RealTimeProbe probe;
                    wrapper->process (block, false);
                    counts += probe.counts();
                }
                else
                    wrapper->process (block, false);
                for (uint32_t c = 0; c < 2; ++c)
                    std::copy_n (out.channels[c], block, y[c].begin() + long (pos));
                compPassing.push_back (dsp().comp.isPassingThrough());
                chainPassing.push_back (dsp().chain.isPassingThrough());
                hostMeter.push_back (dsp().hostMeterValues[0]);
            }
            return y;
        }

        std::unique_ptr<CVNPublicDSP> wrapper;
        corvane::test::RealTimeCounts counts;
        std::vector<bool> compPassing, chainPassing;
        std::vector<float> hostMeter;
    };

} // namespace

class CVN0347SectionsOff : public ::testing::TestWithParam<std::tuple<double, bool>>
{
};

TEST_P (CVN0347SectionsOff, PassTheSignalThroughExactlyAndComeBackAsIfNeverOff)
{
    // Each switching against the same switching with every gain applied (bit for bit over
    // the whole run: fades, quick toggles and the skipped stretches), and against an instance
    // never switched (bit for bit once the last fade in has ended: nothing the sections
    // need was lost while they were off). Master off, and both sections off, leave the input
    // delayed by the latency, exactly. The soft-clip section follows the signal the
    // compressor gives it, so Compression is compared with it off in both instances; with
    // both switched, the section's state after the stretch is that of the uncompressed
    // signal it had.
    const auto [rate, hq] = GetParam();
    const std::vector<Switching> switchings {
        { "Master", { MasterOnOff }, offAndOn },
        { "Compression", { CompressionOnOff }, offAndOn, SoftRuveOnOff },
        { "Soft Ruve", { SoftRuveOnOff }, offAndOn },
        { "both sections", { CompressionOnOff, SoftRuveOnOff }, offAndOn },
    };
    const auto at = [rate] (double s) { return size_t (s * rate) / block * block; };
    for (const auto& [name, programme] : rsqatest::programmes (rate))
    {
        if (std::string (name) == "steady level")
            continue;
        const auto& x = programme;
        Rig never (rate, hq, false), neverSoftRuve (rate, hq, false, SoftRuveOnOff);
        const auto reference = never.run (x, { "never", {}, {} }, rate);
        const auto referenceSoftRuveOff = neverSoftRuve.run (x, { "never", {}, {} }, rate);
        for (const auto& s : switchings)
        {
            SCOPED_TRACE (std::string (name) + ", " + s.name + (hq ? ", HQ" : ""));
            Rig skipping (rate, hq, false, s.alsoOff);
            const auto y = skipping.run (x, s, rate);
            // Master off skips no audio work of its own: nothing to compare with.
            if (s.switches[0] != MasterOnOff)
            {
                ASSERT_EQ (y, Rig (rate, hq, true, s.alsoOff).run (x, s, rate));
            }
            EXPECT_EQ (skipping.counts.heap(), 0) << skipping.counts;
            EXPECT_EQ (skipping.counts.blocking(), 0) << skipping.counts;
            const auto& r = s.alsoOff == SoftRuveOnOff ? referenceSoftRuveOff : reference;
            for (size_t c = 0; c < 2 && s.switches.size() == 1; ++c)
                EXPECT_TRUE (std::equal (y[c].begin() + long (at (backFrom)), y[c].end(), r[c].begin() + long (at (backFrom))))
                    << "channel " << c << " after the last fade in";

            const int latency = skipping.wrapper->getLatencySamples (skipping.wrapper->getActiveDSP());
            // With both sections off the oversampled road still filters the signal.
            const bool dry = s.switches[0] == MasterOnOff || (s.switches.size() == 2 && ! hq);
            for (size_t b = at (offFrom) / block; b < at (offTo) / block; ++b)
            {
                ASSERT_TRUE (s.switches.back() != SoftRuveOnOff || skipping.chainPassing[b]) << "block " << b;
                ASSERT_TRUE (s.switches[0] != CompressionOnOff || skipping.compPassing[b]) << "block " << b;
                for (size_t c = 0; c < 2 && dry; ++c)
                    for (size_t i = b * block; i < (b + 1) * block; ++i)
                        ASSERT_EQ (y[c][i], i >= size_t (latency) ? x[i - size_t (latency)] * (c == 0 ? 1.0f : 0.7f) : 0.0f)
                            << "channel " << c << " sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndModes, CVN0347SectionsOff,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Bool()),
                          [] (const auto& info)
                          { return std::to_string (int (std::get<0> (info.param))) + (std::get<1> (info.param) ? "HQ" : "Normal"); });

TEST (CVN0347SectionsOff, ShowNoGainReductionWhileOff)
{
    // Loud input, compressing and limiting hard: Compression off and Soft Ruve off clear their
    // own reduction; under Master off (the wrapper's dry crossfade) the product runs on and
    // reads as it would.
    const double rate = 48000.0;
    std::vector<float> x;
    for (const auto& [name, p] : rsqatest::programmes (rate))
        if (std::string (name) == "+40 dB bursts")
            x = p;
    for (auto& v : x)
        v *= 4.0f;
    struct Row
    {
        int off;
        bool compressorShows, limiterShows;
    };
    for (const auto& row : { Row { -1, true, true }, Row { MasterOnOff, true, true }, Row { CompressionOnOff, false, true },
                             Row { SoftRuveOnOff, true, false } })
    {
        SCOPED_TRACE (row.off);
        Rig r (rate, false, false);
        float compressor = 0.0f, limiter = 0.0f, host = 0.0f;
        const Switching s { "off", row.off >= 0 ? std::vector<int> { row.off } : std::vector<int> {}, { { 0.0, 0.0f } } };
        // Past the fades, the held values cleared, the reductions of the rest of the run.
        auto& d = r.dsp();
        (void) r.run (std::vector<float> (x.begin(), x.begin() + long (0.2 * rate)), s, rate);
        d.resetMeters();
        const auto rest = std::vector<float> (x.begin() + long (0.2 * rate), x.end());
        for (size_t pos = 0; pos + block <= rest.size(); pos += block)
        {
            (void) r.run (std::vector<float> (rest.begin() + long (pos), rest.begin() + long (pos + block)), { "", {}, {} }, rate);
            compressor = std::min (compressor, d.hostMeters.compressorGainReduction);
            limiter = std::min (limiter, d.hostMeters.limiterGainReduction);
            host = std::max (host, d.hostMeterValues[0]);
        }
        EXPECT_EQ (compressor < -1.0f, row.compressorShows) << compressor;
        EXPECT_EQ (limiter < -1.0f, row.limiterShows) << limiter;
        EXPECT_EQ (host > 0.0f, row.compressorShows || row.limiterShows) << host;
        EXPECT_EQ (d.comp.getHeldGainReduction() < -1.0f, row.compressorShows);
        EXPECT_EQ (d.chain.getHeldGainReduction() < -1.0f, row.limiterShows);
    }
}
