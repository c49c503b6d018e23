/*
 * Feeds a CVN0347DSP with synthetic clicks, sines, noise, faults and silence, and checks its
 * output, latency, meters and heap use. Most tests go through Runner, which owns the DSP and its
 * three buffers, cuts a signal into blocks and makes the calls around process in their fixed
 * order. Parameters, filter states and meter values carry over from one run to the next, so the
 * phases within a test depend on their order. The parameterised suite at the end goes through
 * CVNPublicDSP instead and compares two instances, one switched to the exact forms, over the
 * shared programmes.
 */
#include "plugins/rsqa/CVN0347DSP.h"

#include "dsp/library/CVNPublicDSP.h"
#include "plugins/rsqa/RSQAConstants.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "support/RealTimeProbe.h"
#include "RSQAProgrammes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

// RSQA's DSP as the wrapper drives it at the host rate (normal mode; HQ through the
// processor and the plug-in harness): latency, the output ceiling, the host meter value,
// the gain delta with its suggested makeup and Apply, the meters and the fault handling.

namespace
{
    using namespace rsqa;
    using Channels = std::vector<std::vector<float>>;

    // The sidechain gets as many channels as the main bus. Only 1, 2 and 6 channels have a layout
    // here; at() throws std::out_of_range for another count.
    CVNAbstractDSP::HostConfig hostConfig (double rate, int block, int channels)
    {
        CVNAbstractDSP::HostConfig c;
        c.sampleRate = rate;
        c.maxBlockSize = block;
        c.numInputChannels = c.numOutputChannels = channels;
        c.numSidechainChannels = channels;
        const std::map<int, std::vector<int>> layouts { { 1, { 3 } }, { 2, { 1, 2 } }, { 6, { 1, 2, 3, 4, 5, 6 } } };
        c.channelTypes = layouts.at (channels);
        return c;
    }

    /** The DSP with the wrapper's calls around each block. */
    struct Runner
    {
        // The buffers are sized for the largest block, so a shorter block fills only their start.
        Runner (double rate = 48000.0, int block = 512, int channels = 2, unsigned os = 0)
            : dsp (hostConfig (rate, block, channels), os),
              input (unsigned (channels), unsigned (block)), output (unsigned (channels), unsigned (block)),
              sidechain (unsigned (channels), unsigned (block))
        {
            // run() writes the sidechain only when it is given one, so it has to start out as
            // silence.
            sidechain.clear (unsigned (block));
        }

        void set (int index, float v) { dsp.setParameter (unsigned (index), v, false); }

        /** x in blocks of random lengths (seed 0: whole blocks), with side on the sidechain
            when given; returns the output. */
        Channels run (const Channels& x, unsigned seed = 0, const Channels* side = nullptr)
        {
            // Set anew by each run, so a side signal in one run does not leave the sidechain
            // active in the next. A direct call of block() uses what the last run left, or false.
            sidechainActive = side != nullptr;
            const auto channels = unsigned (x.size());
            // The output is as long as the input and is not shifted by the latency: what enters at
            // sample i comes out at i + latency, and the last latency samples of the input never
            // appear in it.
            Channels y (channels, std::vector<float> (x[0].size()));
            std::mt19937 rng (seed);
            for (size_t pos = 0; pos < x[0].size();)
            {
                // The last block is whatever remains: 48000 samples in blocks of 512 are 93 whole
                // blocks and one of 384.
                unsigned n = std::min<unsigned> (dsp.hostBlockSize, unsigned (x[0].size() - pos));
                // The same nonzero seed, signal length and host block size always give the same
                // cuts, which the sample-exact comparisons of two Runners need.
                if (seed != 0)
                    n = std::min (n, std::uniform_int_distribution<unsigned> (1, dsp.hostBlockSize) (rng));
                for (unsigned c = 0; c < channels; ++c)
                    std::copy_n (x[c].begin() + long (pos), n, input.getChannel (c));
                // The side signal must have at least the channels and the length of x, since it is
                // read at the same positions without a check.
                if (side != nullptr)
                    for (unsigned c = 0; c < channels; ++c)
                        std::copy_n ((*side)[c].begin() + long (pos), n, sidechain.getChannel (c));
                block (n);
                for (unsigned c = 0; c < channels; ++c)
                    std::copy_n (output.getChannel (c), n, y[c].begin() + long (pos));
                pos += n;
            }
            return y;
        }

        // Processes the first n samples already in the input buffer. Tests may call it directly to
        // run the same buffer contents repeatedly without run()'s own allocations.
        void block (unsigned n)
        {
            dsp.beginBlock();
            // The buffer was made for the largest block, so its length is set to the current one
            // before the DSP sees it.
            output.numSamples = n;
            dsp.process (input, output, sidechain, n, sidechainActive);
            dsp.postProcess (output, n);
            dsp.endBlock();
        }

        CVN0347DSP dsp;
        CVNAudioBuffer<float> input, output, sidechain;
        bool sidechainActive = false;
    };

    // Each channel is 0.3 rad ahead of the one before, so the channels differ. The phase starts at
    // zero on each call, so two runs in a row generally meet with a jump.
    Channels sine (unsigned channels, size_t length, double rate, double frequency, double amplitude)
    {
        Channels x (channels, std::vector<float> (length));
        for (unsigned c = 0; c < channels; ++c)
            for (size_t i = 0; i < length; ++i)
                x[c][i] = float (amplitude * std::sin (2.0 * M_PI * frequency * double (i) / rate + 0.3 * c));
        return x;
    }

    /** Noise and sines from 0 to +40 dB. */
    Channels loud (unsigned channels, size_t length, double rate, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<double> d (0.0, 1.0);
        Channels x (channels, std::vector<float> (length));
        for (unsigned c = 0; c < channels; ++c)
            for (size_t t = 0; t < length; ++t)
            {
                const double s = double (t) / rate;
                // The level climbs by 10 dB every 100 ms and falls back after five steps, with
                // each channel one step ahead of the previous. At 0.25 s channel 0 is at int (2.5)
                // % 5 = 2, so +20 dB or a factor of 10, and channel 1 at 3, so +30 dB or 31.6.
                const double level = std::pow (10.0, (int (s * 10 + c) % 5) * 10.0 / 20.0);
                x[c][t] = float (level * (0.4 * d (rng) + 0.6 * std::sin (2 * M_PI * (97.0 + 1500.0 * c) * s)));
            }
        return x;
    }

    // The largest magnitude over all channels from the given sample on; a later start leaves out
    // the latency and any settling.
    float peak (const Channels& y, size_t from = 0)
    {
        float p = 0.0f;
        for (const auto& ch : y)
            for (size_t i = from; i < ch.size(); ++i)
                p = std::max (p, std::abs (ch[i]));
        return p;
    }

    // Covers from up to but not including to, and needs to > from, as it divides by their
    // difference.
    double rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double s = 0.0;
        for (size_t i = from; i < to; ++i)
            s += double (x[i]) * double (x[i]);
        return std::sqrt (s / double (to - from));
    }
} // namespace

TEST (CVN0347DSP, LatencyIsTheCompressorsTheClippersAndInHQTheSaturationsPaddedToWholeHostSamples)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const unsigned os : { 0u, 2u })
        {
            CVN0347DSP dsp (hostConfig (rate, 256, 2), os);
            // Both latencies count samples at the rate the DSP itself runs at.
            const auto own = int (dsp.comp.getLatency() + dsp.chain.getLatency());
            // With a factor of 2 an odd sum gets one more sample, so 101 becomes 102 while 102
            // stays. The % 2 fits only this factor; another one needs its own remainder.
            EXPECT_EQ (dsp.getLatencySamples(), os == 0 ? own : own + own % 2) << rate << " " << os;
            EXPECT_EQ (dsp.chain.getSaturation().getLatency() > 0, os != 0);
            // The listened sidechain lines up with the audio before the padding.
            EXPECT_EQ (dsp.comp.getSidechain().getListenLatency(), unsigned (own));
        }
}

TEST (CVN0347DSP, AClickComesOutAtTheLatencyWithCompressionAndSoftRuveOff)
{
    for (const int channels : { 1, 2, 6 })
    {
        Runner r (48000.0, 256, channels);
        // With both sections off the path should be a plain delay, so the click keeps its height
        // and its position shows the latency directly.
        r.set (CompressionOnOff, 0);
        r.set (SoftRuveOnOff, 0);
        Channels x (unsigned (channels), std::vector<float> (4096, 0.0f));
        for (auto& ch : x)
            ch[100] = 0.5f;
        // Random block lengths, so the latency must also hold when the click and its delayed copy
        // fall into blocks of different sizes.
        const auto y = r.run (x, 3);
        for (int c = 0; c < channels; ++c)
        {
            const auto& ch = y[size_t (c)];
            // Compares magnitudes, so a negative peak would be found too; the signed value is then
            // checked against +0.5, which also catches a flipped polarity.
            const auto at = std::max_element (ch.begin(), ch.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (at - ch.begin(), 100 + r.dsp.getLatencySamples()) << channels << " " << c;
            EXPECT_NEAR (*at, 0.5f, 1.0e-3f);
        }
    }
}

TEST (CVN0347DSP, LoudMaterialStaysUnderTheCeilingTimesTheOutputGainUnlessListening)
{
    const double rate = 48000.0;
    const auto x = loud (2, size_t (rate * 3), rate, 5);
    for (const float outputDb : { 0.0f, -6.0f, 3.0f })
    {
        Runner r (rate, 512, 2);
        r.set (SoftRuveOutput, outputDb);
        const auto y = r.run (x, 11);
        // The output gain comes after the ceiling and scales it: at -6 dB the limit is the ceiling
        // times 0.501, at +3 dB the ceiling times 1.41.
        const float limit = float (CVN0347OutputStage::ceiling * std::pow (10.0, outputDb / 20.0));
        EXPECT_LE (peak (y), limit) << outputDb;
        // The lower bound shows that the material really reaches the limit; without it an output
        // that is far too quiet would pass as well.
        EXPECT_GT (peak (y), 0.9f * limit) << outputDb;
    }

    // Listening, the ceiling fades out and the signal passes unclamped.
    for (const int listen : { CompListen, SidechainListen })
    {
        Runner r (rate, 512, 2);
        r.set (listen, 1);
        const auto y = r.run (x, 12);
        // The first half second is left out because the ceiling fades rather than switches. The
        // input's steps reach +40 dB, so an unclamped signal goes far beyond 5.
        EXPECT_GT (peak (y, size_t (rate * 0.5)), 5.0f) << listen;
    }
}

TEST (CVN0347DSP, HostValueIsOneMinusTheBlocksTotalReductionAsAGain)
{
    EXPECT_EQ (CVN0347DSP::hostMeterValueFor (0.0f, 0.0f), 0.0f);
    // The two reductions add in dB before the conversion: -1.5 and -4.5 make -6 dB, a gain of
    // 0.501, and so a host value of 0.499.
    for (const auto& [l, c] : { std::pair { -3.0f, 0.0f }, std::pair { -1.5f, -4.5f }, std::pair { 0.0f, -20.0f }, std::pair { -60.0f, -30.0f } })
        EXPECT_NEAR (CVN0347DSP::hostMeterValueFor (l, c), 1.0 - std::pow (10.0, (l + c) / 20.0), 1.0e-6) << l << " " << c;

    Runner r;
    r.run (Channels (2, std::vector<float> (48000, 0.0f)));
    EXPECT_EQ (r.dsp.hostMeterValues[0], 0.0f);

    // The low threshold makes the compressor work and the 18 dB of input gain the limiter, so both
    // terms of the host value are nonzero when it is checked against the block's meters.
    r.set (Threshold, -20.0f);
    r.set (Ratio, 2.0f);
    r.set (SoftRuveInput, 18.0f);
    r.run (sine (2, 48000, 48000.0, 440.0, 0.7));
    const auto& m = r.dsp.hostMeters;
    EXPECT_LT (m.compressorGainReduction, -3.0f);
    EXPECT_LT (m.limiterGainReduction, 0.0f);
    EXPECT_FLOAT_EQ (r.dsp.hostMeterValues[0], CVN0347DSP::hostMeterValueFor (m.limiterGainReduction, m.compressorGainReduction));
}

TEST (CVN0347DSP, SuggestedMakeupIsTheGainDeltaRoundedToTenthsWithinZeroToThirty)
{
    // 37.26 and 75 are clamped to 30, 29.96 reaches 30 by rounding, and 12.35 rounds up to 12.4.
    for (const auto& [g, m] : { std::pair { 37.26f, 30.0f }, std::pair { 12.34f, 12.3f }, std::pair { 12.35f, 12.4f }, std::pair { 0.04f, 0.0f },
                                std::pair { 29.96f, 30.0f }, std::pair { 75.0f, 30.0f }, std::pair { -0.04f, 0.0f } })
    {
        const float s = CVN0347DSP::suggestedMakeupFor (g);
        EXPECT_FLOAT_EQ (s, m) << g;
        // -0.04 would round to negative zero, which compares equal to 0, so only the sign bit
        // tells them apart.
        EXPECT_FALSE (std::signbit (s)) << g;
    }
}

TEST (CVN0347DSP, GainDeltaIsTheCompressorsLevelDropAndApplyTakesItsMakeup)
{
    const double rate = 48000.0;
    Runner r (rate);
    std::vector<std::pair<unsigned, float>> received;
    const auto receiver = [&received] (unsigned i, float v) { received.emplace_back (i, v); };
    // The two values are the new one and the previous one, so this is Apply going from 0 to 1, the
    // only change that counts as a press.
    const auto press = [&] { r.dsp.reportOutputParameter (receiver, { unsigned (Apply), 1.0f, 0.0f }); };

    // Silence: no gain delta, nothing to apply.
    r.run (Channels (2, std::vector<float> (size_t (rate), 0.0f)));
    EXPECT_FALSE (r.dsp.isGainDeltaValid());
    press();
    EXPECT_TRUE (received.empty());

    // A steady sine compressed: with Soft Ruve off and no makeup the output is the
    // compressor's, and the gain delta its level drop.
    r.set (SoftRuveOnOff, 0);
    r.set (Threshold, -30.0f);
    r.set (Ratio, 4.0f);
    const auto x = sine (2, size_t (rate * 8), rate, 1000.0, 0.5);
    const auto y = r.run (x);
    ASSERT_TRUE (r.dsp.isGainDeltaValid());
    // The first six seconds let the levels settle. The output window starts 2048 samples later to
    // allow for the latency, so the input window must end 2048 before the end: 288000 to 381952
    // against 290048 to 384000. On a steady sine the shift need not match the latency exactly.
    const size_t from = size_t (rate * 6), to = x[0].size() - 2048;
    const double drop = 20.0 * std::log10 (rms (x[0], from, to) / rms (y[0], from + 2048, to + 2048));
    // The sine peaks at about -6 dB, 24 dB above the threshold, and a 4:1 ratio takes off up to 18
    // dB of that. More than 10 dB proves that real compression is being measured.
    EXPECT_GT (drop, 10.0);
    EXPECT_NEAR (r.dsp.getGainDelta(), drop, 0.3);

    press();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].first, unsigned (MakeupGain));
    const float m = CVN0347DSP::suggestedMakeupFor (r.dsp.getGainDelta());
    // The receiver gets the normalised parameter value, not dB. The curve takes 0 dB to 0, 10 dB
    // to 0.667 and 30 dB to 1, so the suggestion's range of 0 to 30 fills 0 to 1.
    EXPECT_FLOAT_EQ (received[0].second, 1.3333334f * m / (10.0f + m));

    // Its release, a repeated 1 and other parameters answer nothing.
    r.dsp.reportOutputParameter (receiver, { unsigned (Apply), 0.0f, 1.0f });
    r.dsp.reportOutputParameter (receiver, { unsigned (Apply), 1.0f, 1.0f });
    r.dsp.reportOutputParameter (receiver, { unsigned (MakeupGain), 1.0f, 0.0f });
    EXPECT_EQ (received.size(), 1u);

    // Once both levels have decayed to -72 dB in silence (their floor, which takes a
    // while), the last suggestion stays.
    r.run (Channels (2, std::vector<float> (size_t (rate * 150), 0.0f)));
    EXPECT_FALSE (r.dsp.isGainDeltaValid());
    // Read again rather than compared with m, because the gain delta may still move while the two
    // levels decay, and the suggestion with it.
    const auto kept = r.dsp.hostMeters.suggestedMakeup();
    ASSERT_TRUE (kept.has_value());
    r.run (Channels (2, std::vector<float> (size_t (rate), 0.0f)));
    EXPECT_EQ (r.dsp.hostMeters.suggestedMakeup(), kept);
    press();
    // Unlike the press at the start of the test, this one is answered although the gain delta is
    // invalid: what counts is that a suggestion has been made before.
    ASSERT_EQ (received.size(), 2u);
    EXPECT_FLOAT_EQ (received[1].second, 1.3333334f * *kept / (10.0f + *kept));
}

TEST (CVN0347DSP, ResetMetersClearsTheHeldValuesAndTheLoudness)
{
    Runner r;
    r.set (Threshold, -30.0f);
    r.set (SoftRuveInput, 12.0f);
    r.run (sine (2, 48000 * 4, 48000.0, 440.0, 0.7));
    // The output stage does not hold the clipper's reduction itself, so the chain's held value is
    // passed in. The compressor's is held apart and is checked separately.
    auto readouts = r.dsp.outputStage.readouts (r.dsp.chain.getHeldGainReduction());
    EXPECT_LT (readouts[0], 0.0f);
    EXPECT_GT (readouts[1], -30.0f);
    EXPECT_LT (r.dsp.comp.getHeldGainReduction(), 0.0f);

    r.dsp.resetMeters();
    // Fetched again, since the earlier readouts are a copy and would not show the reset.
    readouts = r.dsp.outputStage.readouts (r.dsp.chain.getHeldGainReduction());
    EXPECT_EQ (readouts[0], 0.0f);
    // The second readout is a level in dB, so its cleared value is minus infinity, whereas the
    // reductions clear to 0 dB.
    EXPECT_EQ (readouts[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ (readouts[2], 0.0f);
    for (size_t i = 3; i < readouts.size(); ++i)
        EXPECT_EQ (readouts[i], 0.0f);
    EXPECT_EQ (r.dsp.comp.getHeldGainReduction(), 0.0f);
}

TEST (CVN0347DSP, ClearStateRestartsTheLevelsOfTheGainDelta)
{
    Runner r;
    r.set (Threshold, -30.0f);
    r.run (sine (2, 48000 * 2, 48000.0, 440.0, 0.5));
    ASSERT_TRUE (r.dsp.isGainDeltaValid());
    // The gain delta needs both the input and the output level, so it must become invalid together
    // with them.
    r.dsp.clearState();
    EXPECT_FALSE (r.dsp.comp.getInputLevel().isLevelValid());
    EXPECT_FALSE (r.dsp.comp.getOutputLevel().isLevelValid());
    EXPECT_FALSE (r.dsp.isGainDeltaValid());
}

TEST (CVN0347DSP, NonFiniteAndHugeInputIsSilence)
{
    // A run with faults is exactly a run with their stand-ins: finite throughout. On the
    // sidechain the detector listens to it through resonant, steep filters.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Finite values can be faults too: 1e30 and -1001 are replaced by 0 just like NaN and the
    // infinities.
    for (const bool onSidechain : { false, true })
        for (const auto& [fault, standIn] : { std::pair { nan, 0.0f }, std::pair { inf, 0.0f }, std::pair { -inf, 0.0f },
                                              std::pair { 1.0e30f, 0.0f }, std::pair { -1001.0f, 0.0f } })
        {
            const auto x = sine (2, 24000, 48000.0, 220.0, 0.3);
            auto side = sine (2, 24000, 48000.0, 55.0, 0.5);
            auto faulty = x, withStandIn = x;
            auto& target = onSidechain ? side : faulty;
            // Copied before the faults go in. When the main input is the target, this stays equal
            // to side, so both Runners hear the same sidechain.
            auto standInSide = side;
            // Two neighbouring faults and a single one much later, in the first channel only.
            for (const size_t at : { size_t (1000), size_t (1001), size_t (7000) })
            {
                target[0][at] = fault;
                (onSidechain ? standInSide : withStandIn)[0][at] = standIn;
            }
            Runner a, b;
            for (auto* r : { &a, &b })
                for (const auto& [index, v] : { std::pair { Threshold, -20.0f }, std::pair { SidechainSource, 1.0f },
                                                std::pair { SidechainSlopeLow, 100.0f }, std::pair { SidechainResonanceLow, 24.0f } })
                    if (onSidechain || index == Threshold)
                        r->set (index, v);
            // Both runs need the same seed: with different block cuts the outputs could not be
            // expected to match bit for bit.
            const auto y = a.run (faulty, 4, &side), z = b.run (withStandIn, 4, &standInSide);
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < y[c].size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (y[c][i])) << fault << (onSidechain ? " on the sidechain " : " ") << i;
                    ASSERT_EQ (y[c][i], z[c][i]) << fault << (onSidechain ? " on the sidechain " : " ") << i;
                }
            // Bad samples are replaced on the way in, so the recovery for a broken inner state
            // must not have been used.
            EXPECT_EQ (a.dsp.getFaultRecoveries(), 0u);
        }
}

TEST (CVN0347DSP, AnInnerFaultSilencesItsBlockAndStartsAfresh)
{
    Runner r;
    const auto x = sine (2, 512, 48000.0, 220.0, 0.3);
    r.run (x);
    // A state gone bad inside (no input can do this): the block is silent, the next sound.
    auto& makeup = const_cast<CVNEasingFloat<double>&> (r.dsp.comp.getMakeup());
    makeup.jumpTo (std::numeric_limits<double>::quiet_NaN());
    // The signal is exactly one block of 512 samples, so the whole run is the faulty block and the
    // recovery is counted once.
    const auto y = r.run (x);
    for (const auto& ch : y)
        for (const float v : ch)
            ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (r.dsp.getFaultRecoveries(), 1u);
    const auto z = r.run (sine (2, 4096, 48000.0, 220.0, 0.3));
    // Skips 2048 samples for the latency and the restart, then asks for a clear signal, so a DSP
    // that stays silent after the fault fails.
    EXPECT_GT (peak (z, 2048), 0.1f);
    for (const auto& ch : z)
        for (const float v : ch)
            ASSERT_TRUE (std::isfinite (v));
}

TEST (CVN0347DSP, MeterKeysCarryTheirPayloadsOnlyWhileMetering)
{
    struct Received
    {
        int count = 0;
        unsigned samples = 0, channels = 0, values = 0;
        float first = 0.0f;
    };
    constexpr unsigned block = 256;
    Runner r (48000.0, int (block), 2);
    auto& hub = *r.dsp.meters;
    // Must be a container whose elements stay in place: each listener holds a reference to its
    // slot while later keys are still being added, which std::map allows.
    std::map<std::pair<unsigned, int>, Received> got;

    // Every key as the table sizes it.
    for (unsigned meter = 0; meter < meterCount; ++meter)
        for (const int position : { 0, 1 })
        {
            const auto p = meterPayload (meter, position, r.dsp.blockSize, 2);
            auto& slot = got[{ meter, position }];
            using K = MeterPayload::Kind;
            const auto listener = [&slot] (const MeterData& d)
            {
                ++slot.count;
                // The payload's real type tells which fields to fill. Only the first value is
                // kept, so the checks on first concern sample 0 of channel 0, or the first array
                // element.
                if (auto* a = dynamic_cast<const SharedMeterTypes::DataArray<float>*> (&d))
                {
                    slot.values = a->count;
                    slot.first = a->values[0];
                }
                else if (auto* pt = dynamic_cast<const SharedMeterTypes::DataPoint<float>*> (&d))
                    slot.first = pt->value;
                else if (auto* f = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>*> (&d))
                {
                    slot.samples = f->numSamples;
                    slot.channels = f->buffer.numChannels;
                    slot.first = f->buffer.channels[0][0];
                }
                else if (auto* g = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<double>*> (&d))
                {
                    slot.samples = g->numSamples;
                    slot.channels = g->buffer.numChannels;
                    slot.first = float (g->buffer.channels[0][0]);
                }
            };
            // The subscribed type and sizes must agree with what the table says for this key. A
            // key of kind none gets no subscription, but its slot exists and stays at count 0.
            switch (p.kind)
            {
                case K::point: hub.subscribe<SharedMeterTypes::DataPoint<float>> (meter, position, listener); break;
                case K::array: hub.subscribe<SharedMeterTypes::DataArray<float>> (meter, position, listener, p.channels); break;
                case K::floatAudio: hub.subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (meter, position, listener, p.channels, p.capacity); break;
                case K::doubleAudio: hub.subscribe<SharedMeterTypes::CVNAudioBufferMeter<double>> (meter, position, listener, p.channels, p.capacity); break;
                case K::none: break;
            }
        }
    hub.setDisabled (false);

    const auto runAndDispatch = [&] (const Channels& x)
    {
        // Cleared in place, not erased, because the listeners still refer to these slots. The
        // counts then cover this signal alone.
        for (auto& [key, slot] : got)
            slot = {};
        // The signal's length must be a multiple of the block, as each pass copies a whole one.
        for (size_t pos = 0; pos < x[0].size(); pos += block)
        {
            Channels one (2, std::vector<float> (block));
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (x[c].begin() + long (pos), block, one[c].begin());
            r.run (one);
            // Dispatching after each single block makes a meter that sends once per block count
            // exactly the number of blocks.
            hub.dispatch();
        }
    };

    r.set (Threshold, -30.0f);
    r.set (VUMeterMode, float (compressorGainReductionMode));
    const auto x = sine (2, block * 200, 48000.0, 440.0, 0.5);
    runAndDispatch (x);
    const auto at = [&] (unsigned m, int p) { return got[{ m, p }]; };
    EXPECT_EQ (at (CompressorGainReductionMeter, 0).count, 200);
    EXPECT_LT (at (CompressorGainReductionMeter, 0).first, -5.0f);
    EXPECT_EQ (at (HistoryControlsMeter, 0).count, 0);
    EXPECT_EQ (at (HeldGainReductionMeter, 0).count, 200);
    // Reductions are negative dB, so the held one, the deepest so far, is less than or equal to
    // the current one.
    EXPECT_LE (at (HeldGainReductionMeter, 0).first, at (CompressorGainReductionMeter, 0).first);
    for (const unsigned m : { SidechainMeter, SidechainSignalMeter, VUMeter })
    {
        EXPECT_EQ (at (m, 0).count, 200) << m;
        EXPECT_EQ (at (m, 0).samples, block) << m;
        EXPECT_EQ (at (m, 0).channels, 2u) << m;
    }
    // VU mode 3: the compressor's gain.
    EXPECT_NEAR (at (VUMeter, 0).first, float (r.dsp.comp.getGain().getChannel (0)[0]), 1.0e-6f);
    // The gain delta once both levels are there (after the first second or so).
    EXPECT_GT (at (GainDeltaMeter, 0).count, 100);
    EXPECT_EQ (at (GainDeltaMeter, 0).values, 2u);
    EXPECT_GT (at (MakeupDeltaMeter, 0).count, 100);
    EXPECT_EQ (at (MakeupDeltaMeter, 0).first, r.dsp.getGainDelta());
    EXPECT_GT (at (SoftRuveMeter, 0).count, 150);
    EXPECT_EQ (at (SoftRuveMeter, 0).channels, 2u);
    EXPECT_EQ (at (SoftRuveMeter, 1).count, 200);
    EXPECT_EQ (at (SoftRuveMeter, 1).values, 2u);
    EXPECT_EQ (at (ReadoutMeter, 0).count, 200);
    EXPECT_EQ (at (ReadoutMeter, 0).values, 12u);

    // VU modes 0 to 2 come from the soft-clip section; 0 is all 1 while the section is off.
    r.set (SoftRuveOnOff, 0);
    r.set (VUMeterMode, float (limiterGainReductionMode));
    runAndDispatch (Channels (2, std::vector<float> (block * 20, 0.1f)));
    EXPECT_EQ (at (VUMeter, 0).count, 20);
    EXPECT_EQ (at (VUMeter, 0).first, 1.0f);
    // The section is still off here, yet both modes go on sending one payload per block.
    for (const int mode : { distortionMode, outputLevelMode })
    {
        r.set (VUMeterMode, float (mode));
        runAndDispatch (x);
        EXPECT_EQ (at (VUMeter, 0).count, 200) << mode;
    }

    // Nothing without subscribers; the gain delta and its makeup are still measured.
    hub.unsubscribeAll();
    r.set (SoftRuveOnOff, 1);
    runAndDispatch (x);
    for (const auto& [key, slot] : got)
        EXPECT_EQ (slot.count, 0) << key.first << " " << key.second;
    // Apply and its suggestion depend on these measurements, so they must not stop when nobody is
    // watching the meters.
    EXPECT_TRUE (r.dsp.isGainDeltaValid());
    EXPECT_TRUE (r.dsp.hostMeters.suggestedMakeup().has_value());
}

TEST (CVN0347DSP, MonoHasNoSideGainAndTheSurroundBusItsCentreAndLfeTrims)
{
    EXPECT_FALSE (Runner (48000.0, 128, 1).dsp.chain.hasSideGain());
    EXPECT_TRUE (Runner (48000.0, 128, 2).dsp.chain.hasSideGain());
    Runner surround (48000.0, 128, 6);
    EXPECT_FALSE (surround.dsp.chain.hasSideGain());
    EXPECT_TRUE (surround.dsp.chain.hasCentreTrim());
    EXPECT_TRUE (surround.dsp.chain.hasLfeTrim());
    // The fourth channel, the LFE, does not count towards the loudness and the two surrounds count
    // 1.41, as in ITU-R BS.1770. The order of the weights is that of the bus channels.
    EXPECT_EQ (surround.dsp.outputStage.getLoudnessMeter().getWeights(), (std::vector<float> { 1, 1, 1, 0, 1.41f, 1.41f }));
}

TEST (CVN0347DSP, ProcessingWithEveryParameterMovingAllocatesNothing)
{
    Runner r (48000.0, 512, 2);
    const auto x = loud (2, 512, 48000.0, 9);
    for (unsigned c = 0; c < 2; ++c)
        std::copy (x[c].begin(), x[c].end(), r.input.getChannel (c));
    // One block runs before the first probe, so work done only once at the start is not counted.
    r.block (512);
    std::mt19937 rng (3);
    corvane::test::RealTimeCounts counts;
    for (int b = 0; b < 400; ++b)
    {
        for (unsigned i = 0; i < numParameters; ++i)
        {
            // Every seventh block moves all parameters but HQMode, the others a fifth of them:
            // block 8 moves indices 3, 8, 13 and so on, block 14 the whole set.
            if (i == HQMode || (b % 7 != 0 && i % 5 != unsigned (b % 5)))
                continue;
            const float lo = parameterMinimum (i), hi = parameterMaximum (i);
            r.set (int (i), roundToStep (i, lo + (hi - lo) * std::uniform_real_distribution<float> (0.0f, 1.0f) (rng), 0));
        }
        // Created after the parameters are set, so only the processing itself is measured.
        const corvane::test::RealTimeProbe probe;
        // Lengths from 1 to 512 in a scattered order: 1, 38, 75 and so on. As 37 and 512 share no
        // factor, none of the 400 blocks repeats a length.
        r.block (unsigned (1 + (b * 37) % 512));
        counts += probe.counts();
    }
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_EQ (counts.blocking(), 0) << counts;
}

TEST (CVN0347DSP, EveryTargetSetAfreshWithTheSameValuesRedesignsNothing)
{
    // What an instance swap does: every entry flagged changed, the values as they were. The
    // tilts start neither a design nor a crossover, so the new instance's block costs what
    // any other does; a value that did move still redesigns.
    Runner r;
    r.dsp.setNonRealtime (true);
    r.set (SidechainTilt, 6.0f);
    r.set (SoftRuveDrive, 150.0f);
    const auto x = sine (2, 48000, 48000.0, 220.0, 0.3);
    // One second lets the designs and crossfades started by the two settings finish, which the
    // assertions below make sure of before the real check begins.
    r.run (x);
    auto& sidechainTilt = r.dsp.comp.getSidechain().getTilt().getEqualiser();
    auto& chainTilt = r.dsp.chain.getTilt().getEqualiser();
    ASSERT_FALSE (sidechainTilt.isCrossfading() || sidechainTilt.isDesigning());
    ASSERT_FALSE (chainTilt.isCrossfading() || chainTilt.isDesigning());

    for (auto& e : r.dsp.parameters)
        e.changed = true;
    r.run (sine (2, 512 * 4, 48000.0, 220.0, 0.3));
    EXPECT_FALSE (sidechainTilt.isCrossfading() || sidechainTilt.isDesigning());
    EXPECT_FALSE (chainTilt.isCrossfading() || chainTilt.isDesigning());

    // Shows that the check above can fail: over the same four blocks, values that did move are
    // caught in the act. The drive is what makes the chain's tilt redesign.
    r.set (SidechainTilt, -3.0f);
    r.set (SoftRuveDrive, 90.0f);
    r.run (sine (2, 512 * 4, 48000.0, 220.0, 0.3));
    EXPECT_TRUE (sidechainTilt.isCrossfading() || sidechainTilt.isDesigning());
    EXPECT_TRUE (chainTilt.isCrossfading() || chainTilt.isDesigning());
}

class CVN0347DSPReformulations : public ::testing::TestWithParam<double>
{
};

TEST_P (CVN0347DSPReformulations, MatchTheExactFormsOnTheProgrammes)
{
    // The compressor's smoother, the clipper's release, warp and oversampled sample stage and
    // the saturation (the last two in single precision) against their exact per-sample forms
    // (the double ramps' powers on vector functions in both), through the wrapper, HQ off
    // and on, with compressing, saturating and limiting all at work: the
    // output within -100 dB of the exact form's level, each louder sample's gain within
    // 0.01 dB of it, and silence bit for bit.
    const double rate = GetParam();
    CVNAbstractDSP::HostConfig c = hostConfig (rate, 512, 2);
    // Lets the wrapper build the DSP itself, with the factor of 2 for HQ, so both modes take the
    // same path as in use.
    CVNPublicDSP::Product product;
    product.createDSP = [] (const CVNAbstractDSP::HostConfig& config, unsigned os) { return std::make_shared<CVN0347DSP> (config, os); };
    product.oversamplingFactor = 2;
    for (const bool hq : { false, true })
        for (const auto& [name, x] : rsqatest::programmes (rate))
        {
            SCOPED_TRACE (std::string (name) + (hq ? ", HQ" : ""));
            CVNPublicDSP fast (c, hq, product), exact (c, hq, product);
            // The exact forms are switched on in the wrapper's active DSP before the first block,
            // so the two instances differ in nothing else. The cast throws if the active DSP is of
            // another type.
            auto& exactDSP = dynamic_cast<CVN0347DSP&> (exact.getActive());
            exactDSP.comp.setExactSmoother (true);
            exactDSP.chain.getClipper().setExactRelease (true);
            exactDSP.chain.getClipper().setExactSampleStage (true);
            exactDSP.chain.getClipper().setExactWarp (true);
            exactDSP.chain.getSaturation().setExactSaturation (true);
            for (auto* w : { &fast, &exact })
            {
                w->setNonRealtime (true);
                for (const auto& [index, v] : { std::pair { Threshold, -30.0f }, { Ratio, 4.0f }, { ReleaseTime, 120.0f }, { SoftRuveDrive, 200.0f },
                                                { SoftRuveInput, 6.0f }, { SoftRuveLimiterSlew, 40.0f } })
                    w->setParameter (unsigned (index), v);
            }
            // The first index is 0 for the fast instance and 1 for the exact one, the second is
            // the channel.
            std::vector<float> y[2][2];
            CVNAudioBuffer<float> out[2] = { CVNAudioBuffer<float> (2, 512), CVNAudioBuffer<float> (2, 512) };
            // Whole blocks only; a remainder shorter than 512 samples is not compared.
            for (size_t pos = 0; pos + 512 <= x.size(); pos += 512)
                for (int k = 0; k < 2; ++k)
                {
                    auto& w = k == 0 ? fast : exact;
                    auto& in = w.getInputBuffer();
                    for (uint32_t ch = 0; ch < in.numChannels; ++ch)
                        for (unsigned i = 0; i < 512; ++i)
                            in.channels[ch][i] = ch < 2 ? x[pos + i] * (ch == 0 ? 1.0f : 0.7f) : 0.0f;
                    auto& o = w.getOutputBuffer();
                    for (uint32_t ch = 0; ch < 2; ++ch)
                        o.channels[ch] = out[k].channels[ch];
                    o.numSamples = 512;
                    w.process (512, false);
                    for (uint32_t ch = 0; ch < 2; ++ch)
                        y[k][ch].insert (y[k][ch].end(), out[k].channels[ch], out[k].channels[ch] + 512);
                }
            for (int ch = 0; ch < 2; ++ch)
            {
                if (std::string (name) == "silence")
                {
                    // Silence has no level to relate an error to, so the decibel checks below
                    // would be undefined for it.
                    EXPECT_EQ (y[0][ch], y[1][ch]);
                    continue;
                }
                double error = 0.0, level = 0.0, peakOf = 0.0, worstGain = 0.0;
                for (size_t i = 0; i < y[1][ch].size(); ++i)
                {
                    error += std::pow (double (y[0][ch][i]) - y[1][ch][i], 2.0);
                    level += std::pow (double (y[1][ch][i]), 2.0);
                    peakOf = std::max (peakOf, std::abs (double (y[1][ch][i])));
                }
                for (size_t i = 0; i < y[1][ch].size(); ++i)
                    if (std::abs (y[1][ch][i]) > 1e-3 * peakOf)
                        worstGain = std::max (worstGain, std::abs (20.0 * std::log10 (std::abs (double (y[0][ch][i]) / y[1][ch][i]))));
                ASSERT_GT (level, 0.0);
                // A ratio of energies, hence the factor 10: -100 dB is 1e-10 in energy, or 1e-5 in
                // amplitude. The lower bound keeps the logarithm finite when both outputs are
                // identical.
                EXPECT_LT (10.0 * std::log10 (std::max (error, 1e-300) / level), -100.0) << "channel " << ch;
                EXPECT_LT (worstGain, 0.01) << "channel " << ch;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, CVN0347DSPReformulations, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });
