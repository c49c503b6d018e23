#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"

#include "dsp/library/CVNPublicDSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa/RSQAProgrammes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// RSQA Soft Ruve's Master On/Off through the wrapper, as a host drives it: off, the input
// delayed by the latency while the product runs on (and reads) under the crossfade; back
// on, the section as if it had never been off.

namespace
{
    using namespace rsqasoftruve;
    using Channels = std::vector<std::vector<float>>;

    constexpr unsigned block = 256;

    struct Rig
    {
        Rig (double rate, bool hq)
        {
            const auto c = CVNAbstractDSP::HostConfig::stereo (rate, int (block));
            CVNPublicDSP::Product product;
            product.createDSP = [] (const CVNAbstractDSP::HostConfig& config, unsigned os) { return std::make_shared<CVN0348DSP> (config, os); };
            product.oversamplingFactor = 2;
            product.masterOnOffIndex = MasterOnOff;
            product.hqModeIndex = HQMode;
            wrapper = std::make_unique<CVNPublicDSP> (c, hq, product);
            wrapper->setNonRealtime (true);
            for (const auto& [index, v] : { std::pair { SoftRuveDrive, 200.0f }, { SoftRuveInput, 9.0f }, { SoftRuveLimiterSlew, 40.0f } })
                wrapper->setParameter (unsigned (index), v);
            if (hq)
                wrapper->setParameter (HQMode, 1.0f);
        }

        CVN0348DSP& dsp() { return dynamic_cast<CVN0348DSP&> (wrapper->getActive()); }

        /** x on both channels (the right at 0.7); Master takes each move's value at its time. */
        Channels run (const std::vector<float>& x, const std::vector<std::pair<double, float>>& moves, double rate)
        {
            Channels y (2, std::vector<float> (x.size()));
            CVNAudioBuffer<float> out (2, block);
            size_t next = 0;
            for (size_t pos = 0; pos + block <= x.size(); pos += block)
            {
                for (; next < moves.size() && moves[next].first * rate <= double (pos); ++next)
                    wrapper->setParameter (MasterOnOff, moves[next].second);
                rsqatest::loadStereoBlock (*wrapper, x, pos, block, out);
                wrapper->process (block, false);
                for (uint32_t c = 0; c < 2; ++c)
                    std::copy_n (out.channels[c], block, y[c].begin() + long (pos));
                reduction.push_back (dsp().hostMeters.limiterGainReduction);
                hostMeter.push_back (dsp().hostMeterValues[0]);
            }
            return y;
        }

        std::unique_ptr<CVNPublicDSP> wrapper;
        std::vector<float> reduction, hostMeter;
    };
} // namespace

class CVN0348MasterOff : public ::testing::TestWithParam<std::tuple<double, bool>>
{
};

TEST_P (CVN0348MasterOff, IsTheDelayedInputAndComesBackAsIfNeverOff)
{
    // Off after 50 ms, on after a long stretch off, off again during the fade in and on
    // during the fade out; against an instance never switched, bit for bit once the last
    // 50 ms fade has ended.
    const auto [rate, hq] = GetParam();
    const std::vector<std::pair<double, float>> moves { { 0.05, 0.0f }, { 0.35, 1.0f }, { 0.37, 0.0f }, { 0.39, 1.0f } };
    const auto at = [rate] (double s) { return size_t (s * rate) / block * block; };
    bool limited = false;
    for (const auto& [name, programme] : rsqatest::programmes (rate))
    {
        if (std::string (name) == "steady level")
            continue;
        SCOPED_TRACE (std::string (name) + (hq ? ", HQ" : ""));
        auto x = programme;
        x.insert (x.end(), programme.begin(), programme.end());
        Rig switched (rate, hq), never (rate, hq);
        const auto y = switched.run (x, moves, rate);
        const auto reference = never.run (x, {}, rate);
        const auto latency = size_t (switched.wrapper->getLatencySamples (switched.wrapper->getActiveDSP()));
        for (size_t b = at (0.15) / block; b < at (0.35) / block; ++b)
        {
            // The product runs on under the wrapper's dry crossfade: its readings are the
            // never-switched instance's.
            ASSERT_EQ (switched.reduction[b], never.reduction[b]) << "block " << b;
            ASSERT_EQ (switched.hostMeter[b], never.hostMeter[b]) << "block " << b;
            limited = limited || never.reduction[b] < -0.5f;
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = b * block; i < (b + 1) * block; ++i)
                    ASSERT_EQ (y[c][i], i >= latency ? x[i - latency] * (c == 0 ? 1.0f : 0.7f) : 0.0f) << "channel " << c << " sample " << i;
        }
        for (size_t c = 0; c < 2; ++c)
            EXPECT_TRUE (std::equal (y[c].begin() + long (at (0.5)), y[c].end(), reference[c].begin() + long (at (0.5)))) << "channel " << c;
    }
    EXPECT_TRUE (limited) << "the section must reduce something for the meter checks to mean anything";
}

INSTANTIATE_TEST_SUITE_P (RatesAndModes, CVN0348MasterOff, ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Bool()),
                          [] (const auto& info)
                          { return std::to_string (int (std::get<0> (info.param))) + (std::get<1> (info.param) ? "HQ" : "Normal"); });
