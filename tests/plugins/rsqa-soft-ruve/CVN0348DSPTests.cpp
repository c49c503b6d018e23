// RSQA Soft Ruve's DSP: the emphasis detector, its listen and sources against their closed
// forms, the ceiling on loud material at the usual rates HQ on and off, the reported
// latency against an impulse's and the signal's delay, the host's meter, the meters'
// payloads (HQ blocks whole), the meter reset and a processor run that allocates nothing.

#include "framework/core/MessagePump.h"
#include "framework/core/XQVAudioProcessor.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveMeters.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/CVNChannelGroup.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "support/ProcessorRuns.h"
#include "support/RealTimeProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace
{
using namespace rsqasoftruve;
using juce::AudioChannelSet;
using juce::XQVAudioProcessor;
using Channels = std::vector<std::vector<double>>;

// A DSP configuration with as many outputs as inputs. The channel types are known for 1, 2 and 6
// channels only; at throws for another count instead of giving an empty layout.
CVNAbstractDSP::HostConfig hostConfig (double rate, int block, int channels, int sidechainChannels = 0)
{
    CVNAbstractDSP::HostConfig c;
    c.sampleRate = rate;
    c.maxBlockSize = block;
    c.numInputChannels = c.numOutputChannels = channels;
    c.numSidechainChannels = sidechainChannels;
    const std::map<int, std::vector<int>> layouts { { 1, { 3 } }, { 2, { 1, 2 } }, { 6, { 1, 2, 3, 4, 5, 6 } } };
    c.channelTypes = layouts.at (channels);
    return c;
}

/** The DSP driven as the wrapper drives it at the host rate (HQ off): setters, beginBlock,
    process, postProcess, endBlock. */
struct Driven
{
    explicit Driven (int channels, int sidechainChannels = 0, double rate = 48000.0, int block = 256)
        : dsp (hostConfig (rate, block, channels, sidechainChannels), 0),
          in ((uint32_t) channels, (uint32_t) block), out ((uint32_t) channels, (uint32_t) block),
          sidechain ((uint32_t) sidechainChannels, (uint32_t) block)
    {
    }

    // Takes the value in the parameter's own unit, such as 12 for 12 dB, unlike the processor's
    // parameters further down, which are set from 0 to 1.
    void set (unsigned index, float v) { dsp.setParameter (index, v, false); }

    /** x through the DSP in blocks of the block size; s the sidechain (may be empty). */
    Channels run (const Channels& x, const Channels& s = {}, bool sidechainActive = false)
    {
        // x needs at least the channels the DSP was made with, and s, if given, at least the
        // length of x. The DSP isn't reset here, so a second run goes on from the state the first
        // one left.
        const size_t length = x[0].size();
        Channels y (x.size(), std::vector<double> (length));
        for (size_t pos = 0; pos < length; pos += dsp.blockSize)
        {
            // The last block is shorter when the length is no multiple of the block size: 12000
            // samples in blocks of 256 end with one of 224.
            const auto n = (unsigned) std::min<size_t> (dsp.blockSize, length - pos);
            for (uint32_t c = 0; c < in.numChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    in.getChannel (c)[i] = float (x[c][pos + i]);
            // With an empty s the sidechain buffer isn't written and keeps what it held.
            for (uint32_t c = 0; c < sidechain.numChannels && c < s.size(); ++c)
                for (unsigned i = 0; i < n; ++i)
                    sidechain.getChannel (c)[i] = float (s[c][pos + i]);
            dsp.beginBlock();
            dsp.process (in, out, sidechain, n, sidechainActive);
            dsp.postProcess (out, n);
            dsp.endBlock();
            for (uint32_t c = 0; c < out.numChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    y[c][pos + i] = out.getChannel (c)[i];
        }
        return y;
    }

    CVN0348DSP dsp;
    CVNAudioBuffer<float> in, out, sidechain;
};

Channels noiseChannels (size_t channels, size_t length, double level, unsigned seed)
{
    Channels x (channels);
    for (size_t c = 0; c < channels; ++c)
    {
        // Each channel gets its own seed, counting up from the given one, so channels differ and
        // two sets need seeds further apart than their channel count, such as 21 and 41.
        const auto n = corvane::test::noiseDouble (length, seed + unsigned (c));
        x[c].resize (length);
        for (size_t i = 0; i < length; ++i)
            x[c][i] = level * n[i];
    }
    return x;
}

// Turns decibels into an amplitude gain: 20 gives 10, and -6 gives about 0.5.
double decibels (double db) { return std::pow (10.0, db / 20.0); }

/** y[t] against expected[t - delay] from t = delay on, relative to the expected peak. */
void expectDelayed (const Channels& y, const Channels& expected, unsigned delay, double tolerance)
{
    for (size_t c = 0; c < y.size(); ++c)
    {
        // The tolerance follows each channel's own peak: 2e-6 at a peak of 0.5 allows an error of
        // 1e-6. The first delay samples aren't checked. A failed assertion leaves only this
        // helper, and the calling test goes on.
        double peak = 0.0;
        for (double v : expected[c])
            peak = std::max (peak, std::abs (v));
        for (size_t t = delay; t < y[c].size(); ++t)
            ASSERT_NEAR (y[c][t], expected[c][t - delay], tolerance * peak) << "channel " << c << " at " << t;
    }
}

TEST (CVN0348DSP, EmphasisListenPlaysTheLatencyAlignedDetectorUnclamped)
{
    // The ladders at no resonance and slope pass, the tilt is flat: the detector is the
    // input-gained signal through the trim and the stereo side gain.
    Driven d (2);
    d.set (EmphasisListen, 1.0f);
    d.set (SoftRuveInput, 12.0f);
    d.set (EmphasisTrim, -1.5f);
    d.set (SoftRuveLinkSideGain, -9.0f);
    const auto x = noiseChannels (2, 12000, 0.8, 3);   // peaks well above full scale after +10.5 dB
    const auto y = d.run (x);

    // The gain is 3.98 * 0.84, about 3.35, and the side gain about 0.355.
    const double g = decibels (12.0) * decibels (-1.5), side = decibels (-9.0);
    Channels f (2, std::vector<double> (x[0].size()));
    for (size_t t = 0; t < x[0].size(); ++t)
    {
        // Mid and side with the side turned down. An input of 1 on the left and 0 on the right
        // gives a mid of 1.675 and a side of 0.595, thus 2.27 on the left and 1.08 on the right.
        const double mid = 0.5 * (x[0][t] + x[1][t]) * g, s = 0.5 * (x[0][t] - x[1][t]) * g * side;
        f[0][t] = mid + s;
        f[1][t] = mid - s;
    }
    const auto latency = d.dsp.chain.getLatency();
    // With HQ off the DSP reports the chain's latency alone, so the same number serves as the
    // delay in the comparison.
    EXPECT_EQ (d.dsp.getLatencySamples(), (int) latency);
    expectDelayed (y, f, latency, 2.0e-6);

    // The section is off (its gain 1), so nothing is limited and the ceiling is faded out:
    // the listened signal passes above full scale.
    EXPECT_EQ (d.dsp.chain.getSoftClipOn().getTarget(), 0.0);
    EXPECT_EQ (d.dsp.chain.getLimiterGainReduction(), 0.0f);
    // The host's meter shows one minus the limiter's gain, so no reduction reads as 0.
    EXPECT_EQ (d.dsp.hostMeterValues[0], 0.0f);
    double peak = 0.0;
    for (const auto& c : y)
        for (double v : c)
            peak = std::max (peak, std::abs (v));
    // Guards the check itself: a signal below full scale would match the closed form even with the
    // ceiling still at work.
    EXPECT_GT (peak, 1.5);
}

// The same settings run with the filter off, where they must change nothing, and with it on, where
// they must silence the detector. The second pass shows that the first one had something to
// ignore.
TEST (CVN0348DSP, EmphasisFilterOffLeavesTheDetectorPlain)
{
    // Settings that would shape and mute the detector while the filter is on.
    const std::pair<unsigned, float> settings[] = {
        { EmphasisTilt, 12.0f }, { EmphasisTrim, -96.0f }, { EmphasisFreqLow, 2000.0f }, { EmphasisResonanceLow, 24.0f },
        { EmphasisSlopeLow, 100.0f }, { EmphasisFreqHigh, 3000.0f }, { EmphasisResonanceHigh, -24.0f }, { EmphasisSlopeHigh, -100.0f },
    };
    const auto x = noiseChannels (1, 9000, 0.3, 11);
    for (const float on : { 0.0f, 1.0f })
    {
        // A new DSP for each pass, so no filter or gain state carries over from the other.
        Driven d (1);
        d.set (EmphasisListen, 1.0f);
        d.set (EmphasisFilterOnOff, on);
        for (const auto& [i, v] : settings)
            d.set (i, v);
        const auto y = d.run (x);
        const auto latency = d.dsp.chain.getLatency();
        if (on == 0.0f)
        {
            expectDelayed (y, x, latency, 2.0e-6);
        }
        else
        {
            // The muting trim leaves nothing to listen to.
            double peak = 0.0;
            // Starts 2000 samples, about 42 ms, after the latency to leave out the time the gains
            // take to settle.
            for (size_t t = latency + 2000; t < y[0].size(); ++t)
                peak = std::max (peak, std::abs (y[0][t]));
            // As a plain gain -96 dB would be about 1.6e-5, far above this bound, so the lowest
            // trim has to count as a real mute.
            EXPECT_LT (peak, 1.0e-9);
        }
    }
}

TEST (CVN0348DSP, ExternalSourceReadsTheSidechainOnlyWhenItIsActiveOrBlended)
{
    const auto x = noiseChannels (2, 9000, 0.3, 21);
    const auto s = noiseChannels (2, 9000, 0.5, 41);
    // Each combination runs on a DSP of its own, with Emphasis Listen making the detector audible,
    // and gives the output together with the latency to compare it at.
    const auto listened = [&] (float source, float blend, bool active)
    {
        Driven d (2, 2);
        d.set (EmphasisListen, 1.0f);
        d.set (EmphasisSource, source);
        d.set (EmphasisBlend, blend);
        return std::pair { d.run (x, s, active), d.dsp.chain.getLatency() };
    };

    // Internal, and external with the blend at 0 and no active sidechain: the input.
    const auto [internal, latency] = listened (0.0f, 100.0f, true);
    expectDelayed (internal, x, latency, 2.0e-6);
    // Exact equality and not a tolerance: external at a blend of 0 must give the very samples of
    // the internal source.
    EXPECT_EQ (listened (1.0f, 0.0f, false).first, internal);

    // External and active at a full blend: the sidechain itself, not input-gained.
    expectDelayed (listened (1.0f, 100.0f, true).first, s, latency, 2.0e-6);

    // Half way: the equal-power blend of the two.
    const auto half = listened (1.0f, 50.0f, true).first;
    // The blend runs over a quarter circle, so 50 % is an angle of pi / 4 and both weights are
    // 0.707. Their squares add up to 1, which keeps the power of two unrelated signals.
    Channels mix (2, std::vector<double> (x[0].size()));
    for (size_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < x[0].size(); ++t)
            mix[c][t] = std::cos (0.25 * M_PI) * x[c][t] + std::sin (0.25 * M_PI) * s[c][t];
    expectDelayed (half, mix, latency, 1.0e-5);
}

// Each run uses a new DSP, so the emphasis and the saturation switch are the only differences
// between the outputs compared.
TEST (CVN0348DSP, TheEmphasisDrivesTheSaturationAndNothingElse)
{
    // A 60 Hz sine at full drive, once with the plain detector and once with a high-pass
    // emphasis (Freq Low at 1 kHz, full slope) that leaves the detector next to nothing.
    // The detector only sets the saturation's gain: with the saturation off both outputs are
    // the same sample for sample; with it on, the plain detector saturates the sine and the
    // emphasised one hardly does.
    const size_t length = 24000;
    Channels x (2, std::vector<double> (length));
    for (size_t t = 0; t < length; ++t)
        x[0][t] = x[1][t] = 0.5 * std::sin (2 * M_PI * 60.0 * double (t) / 48000.0);
    for (const float saturation : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (saturation == 0.0f ? "saturation off" : "saturation on");
        // Index 0 holds the run with the plain detector and index 1 the one with the emphasis.
        Channels y[2];
        for (int emphasised = 0; emphasised < 2; ++emphasised)
        {
            Driven d (2);
            d.set (SoftRuveSaturationOnOff, saturation);
            d.set (SoftRuveDrive, 200.0f);
            if (emphasised == 1)
            {
                d.set (EmphasisFreqLow, 1000.0f);
                d.set (EmphasisSlopeLow, 100.0f);
            }
            y[emphasised] = d.run (x);
        }
        if (saturation == 0.0f)
        {
            // Compares whole channels for exact equality, the settling at the start included.
            EXPECT_EQ (y[0], y[1]);
            continue;
        }
        // Sums squares over the second half only, after 250 ms, when the gains have settled. Both
        // sums have the same number of terms, so the root of their ratio is the ratio of the RMS
        // values: the difference must exceed a tenth of the emphasised output.
        double difference = 0.0, level = 0.0;
        for (size_t t = length / 2; t < length; ++t)
        {
            difference += std::pow (y[0][0][t] - y[1][0][t], 2.0);
            level += std::pow (y[1][0][t], 2.0);
        }
        EXPECT_GT (std::sqrt (difference / level), 0.1);
    }
}

/** RSQA's soft-clip section alone over RSQA's indices, with the section's own detector. */
class RSQASection : public CVNAbstractDSP
{
public:
    // The chain reads its parameters through the base class, which is complete before the members
    // are built; work also takes its length from the base's blockSize. The link groups come from
    // the same channel types as the DSP it is compared with.
    RSQASection (const HostConfig& c, unsigned os)
        : CVNAbstractDSP (c, os, rsqa::parameterStepInfos.data(), rsqa::numParameters, 10, nullptr, nullptr),
          chain (*this, CVN0347SoftRuveChain::Indices::rsqa),
          work (2, blockSize)
    {
        chain.assignChannelGroups (buildChannelLinkGroups (c.channelTypes));
    }

    void process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, const CVNAudioBuffer<float>&, unsigned n, bool) noexcept override
    {
        // The chain works in place and in double precision, so the input is copied into work and
        // the result rounded to float on the way out. This holds for stereo only: both loops use
        // two channels whatever the configuration says.
        for (uint32_t c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                work.getChannel (c)[i] = in.getChannel (c)[i];
        chain.processSoftRuveChain (work, n);
        for (uint32_t c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                out.getChannel (c)[i] = float (work.getChannel (c)[i]);
    }

    CVN0347SoftRuveChain chain;
    CVNAudioBuffer<double> work;
};

TEST (CVN0348DSP, TheSectionGivesRSQAsOutputForTheSameSettings)
{
    // Every section setting, given under both products' index maps; with the emphasis filter
    // off the detector is the section's own, so Soft Ruve's section output (before the
    // output stage) is RSQA's section's, HQ on and off.
    using I = CVN0347SoftRuveChain::Indices;
    // A pointer to a member of the index map lets one table serve both products: with &I::drive,
    // softRuve.*field and rsqa.*field give the drive's index in each, and both receive the same
    // 140.
    struct Setting { int I::*field; float value; };
    const Setting settings[] = {
        { &I::saturationOnOff, 1.0f }, { &I::mode, 3.0f }, { &I::satSlew, 150.0f }, { &I::limiterOnOff, 1.0f }, { &I::brickwall, 0.0f },
        { &I::limiterSlew, 60.0f }, { &I::input, 4.5f }, { &I::drive, 140.0f }, { &I::gainComp, 1.0f }, { &I::mix, 85.0f },
        { &I::output, -2.0f }, { &I::limiterLink, 1.0f }, { &I::linkSideGain, -6.0f },
    };
    const auto x = noiseChannels (2, 12000, 0.9, 17);
    for (const unsigned os : { 0u, 2u })
    {
        SCOPED_TRACE (os == 0 ? "normal" : "HQ");
        const auto config = hostConfig (48000.0, 256, 2);
        CVN0348DSP softRuve (config, os);
        RSQASection rsqaSection (config, os);
        softRuve.setParameter (EmphasisFilterOnOff, 0.0f, false);
        for (const auto& k : settings)
        {
            softRuve.setParameter (unsigned (I::softRuve.*k.field), k.value, false);
            rsqaSection.setParameter (unsigned (I::rsqa.*k.field), k.value, false);
        }
        CVNAudioBuffer<float> in (2, softRuve.blockSize), a (2, softRuve.blockSize), b (2, softRuve.blockSize), none;
        double largestDifference = 0.0, peak = 0.0;
        // Runs whole blocks only and drops a remainder, so n is the full blockSize each time, at
        // the normal rate and in HQ.
        for (size_t pos = 0; pos + softRuve.blockSize <= x[0].size(); pos += softRuve.blockSize)
        {
            for (uint32_t c = 0; c < 2; ++c)
                for (unsigned i = 0; i < softRuve.blockSize; ++i)
                    in.getChannel (c)[i] = float (x[c][pos + i]);
            // Both DSPs are called through the base class with the same input. postProcess isn't
            // called, so a holds Soft Ruve's signal before the output stage, where it can be
            // compared with b.
            for (CVNAbstractDSP* dsp : { (CVNAbstractDSP*) &softRuve, (CVNAbstractDSP*) &rsqaSection })
            {
                dsp->beginBlock();
                dsp->process (in, dsp == &softRuve ? a : b, none, softRuve.blockSize, false);
                dsp->endBlock();
            }
            for (uint32_t c = 0; c < 2; ++c)
                for (unsigned i = 0; i < softRuve.blockSize; ++i)
                {
                    largestDifference = std::max (largestDifference, std::abs (double (a.getChannel (c)[i]) - b.getChannel (c)[i]));
                    peak = std::max (peak, std::abs (double (b.getChannel (c)[i])));
                }
        }
        // Without a real signal the comparison below would pass on two silent outputs.
        EXPECT_GT (peak, 0.5);
        EXPECT_LE (largestDifference, 1.0e-6 * peak);
        // The samples may differ by a millionth of the peak, but the held reduction must be the
        // same number.
        EXPECT_EQ (softRuve.chain.getHeldGainReduction(), rsqaSection.chain.getHeldGainReduction());
    }
}

//==============================================================================
std::unique_ptr<XQVAudioProcessor> makeSoftRuve()
{
    // The processor gets a function and not a finished DSP, since it builds instances itself, one
    // for the normal rate and one for HQ. What comes back isn't prepared yet.
    return std::make_unique<XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0348DSP> (c, os);
    });
}

AudioChannelSet setFor (int channels)
{
    // Every count other than 1 and 2 gives 5.1, so callers pass 1, 2 or 6.
    return channels == 1 ? AudioChannelSet::mono() : channels == 2 ? AudioChannelSet::stereo() : AudioChannelSet::create5point1();
}

/** A processor prepared for channels in and out (sidechain alike), HQ as asked: the HQ
    instance is built at preparation when HQ Mode is on before it. */
std::unique_ptr<XQVAudioProcessor> prepared (double rate, int block, bool hq, int channels = 2)
{
    auto processor = makeSoftRuve();
    // The order matters: the layout is set before the preparation, which sizes the DSP for it. The
    // checks here don't stop the test; a failure is reported and the processor is still returned.
    EXPECT_TRUE (processor->setBusesLayout (corvane::test::busesOf (setFor (channels), setFor (channels), setFor (channels))));
    processor->getParameterPointer (HQMode)->setValue (hq ? 1.0f : 0.0f);
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    EXPECT_FALSE (processor->hasPrepareFailed()) << processor->getLastPrepareError();
    EXPECT_EQ (processor->getPublicDSP()->isActiveHQ(), hq);
    return processor;
}

// The cast holds because makeSoftRuve's function makes nothing but CVN0348DSP. The active instance
// changes with HQ Mode, so the reference is fetched anew when needed and not kept.
CVN0348DSP& activeDSP (XQVAudioProcessor& processor)
{
    return static_cast<CVN0348DSP&> (processor.getPublicDSP()->getActive());
}

/** Noise and sines stepping through 0 to +40 dB, every channel its own. */
std::vector<std::vector<float>> loudMaterial (int channels, size_t length, double rate)
{
    std::mt19937 rng (3);
    std::normal_distribution<double> d (0.0, 1.0);
    std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> (length));
    for (size_t c = 0; c < x.size(); ++c)
        for (size_t t = 0; t < length; ++t)
        {
            const double seconds = double (t) / rate;
            // The level moves up 10 dB every 50 ms and starts over after 250 ms, with each channel
            // a step ahead of the one before. At 0.12 s channel 0 is at step int (2.4) = 2, which
            // is 20 dB or a gain of 10, and channel 1 at 30 dB.
            const double level = decibels ((int (seconds * 20 + double (c)) % 5) * 10.0);
            x[c][t] = float (level * (0.4 * d (rng) + 0.6 * std::sin (2 * M_PI * (97.0 + 1500.0 * double (c)) * seconds)
                                      + 0.3 * std::sin (2 * M_PI * 7350.0 * seconds)));
        }
    return x;
}

/** The material through the processor in blocks of random lengths; the largest output
    magnitude from sample skip on. */
float largestOutput (XQVAudioProcessor& processor, const std::vector<std::vector<float>>& x, size_t skip, unsigned seed)
{
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int block = processor.getBlockSize();
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    std::mt19937 rng (seed);
    float largest = 0.0f;
    for (size_t pos = 0; pos < x[0].size();)
    {
        // Draws a length from 1 to the prepared size and cuts it to what is left, so no block is
        // empty or longer than prepared.
        const int n = (int) std::min<size_t> (x[0].size() - pos, std::uniform_int_distribution<int> (1, block) (rng));
        // Changes the length within the memory already there; the old samples needn't be kept or
        // cleared, because the copy below overwrites all of them.
        buffer.setSize (channels, n, false, false, true);
        // Channels beyond those of x start over at its first, so the sidechain gets the main
        // input's material: with two in x, buffer channel 2 gets x[0].
        for (int c = 0; c < channels; ++c)
            std::copy_n (x[(size_t) c % x.size()].data() + pos, n, buffer.getWritePointer (c));
        processor.processBlock (buffer, midi);
        // Samples before skip are processed like the others and only left out of the maximum,
        // which lets gains and the latency settle first.
        for (int c = 0; c < processor.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < n; ++i)
                if (pos + size_t (i) >= skip)
                    largest = std::max (largest, std::abs (buffer.getSample (c, i)));
        pos += size_t (n);
    }
    return largest;
}

TEST (CVN0348DSP, NoSampleAboveTheCeilingTimesTheOutputGainOnLoudMaterial)
{
    // Rates up to 192 kHz at full mix, output gains below and above 0 dB, and one case with a
    // partial mix, where the dry part must keep to the ceiling too.
    struct Case { double rate; float output, mix; };
    const Case cases[] = { { 44100, 0.0f, 100.0f }, { 48000, -3.0f, 100.0f }, { 96000, 2.5f, 100.0f }, { 192000, 0.0f, 100.0f },
                           { 48000, 0.0f, 60.0f } };
    for (const bool hq : { false, true })
        for (const auto& k : cases)
        {
            SCOPED_TRACE (juce::String (k.rate) + (hq ? " HQ" : "") + " output " + juce::String (k.output) + " mix " + juce::String (k.mix));
            auto processor = prepared (k.rate, 512, hq);
            // The processor's parameters take 0 to 1, so the value in dB is converted first.
            processor->getParameterPointer (SoftRuveOutput)->setValue (toNormalised (SoftRuveOutput, k.output));
            processor->getParameterPointer (SoftRuveMix)->setValue (toNormalised (SoftRuveMix, k.mix));
            const auto x = loudMaterial (2, size_t (0.6 * k.rate), k.rate);
            // The output gain reaches its target within 150 ms.
            const float limit = float (0.9988493699365049 * decibels (k.output));
            // The output gain comes after the ceiling and moves the limit with it: at -3 dB it is
            // 0.9988 * 0.708, about 0.707, and at 2.5 dB about 1.33. The skipped 0.2 s covers the
            // gain's 150 ms; the last factor leaves room for float rounding.
            EXPECT_LE (largestOutput (*processor, x, size_t (0.2 * k.rate), 5), limit * (1.0f + 1.0e-6f));
        }

    // With Emphasis Listen on the ceiling fades out and the listened signal passes.
    auto processor = prepared (48000, 512, false);
    processor->getParameterPointer (EmphasisListen)->setValue (1.0f);
    // Skips 12000 samples, 250 ms, and judges as many again. That is one full round of the levels,
    // so the step at 40 dB is in it and the peak lies far above the bound of 10.
    EXPECT_GT (largestOutput (*processor, loudMaterial (2, 24000, 48000), 12000, 5), 10.0f);
}

/** Where an impulse of amplitude comes out of channel 0: the sample of the largest magnitude. */
int impulseDelay (XQVAudioProcessor& processor, float amplitude, int length)
{
    // Needs a freshly prepared processor, since the position is counted from the first sample it
    // processes. The impulse goes into every input channel, the sidechain included. Gives -1 when
    // nothing comes out.
    const int block = processor.getBlockSize();
    // Rounds up to whole blocks: 5000 samples in blocks of 512 become 5120.
    length = (length + block - 1) / block * block;
    std::vector<std::vector<float>> x ((size_t) processor.getTotalNumInputChannels(), std::vector<float> ((size_t) length, 0.0f));
    for (auto& c : x)
        c[0] = amplitude;
    juce::AudioBuffer<float> buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    int at = -1;
    float largest = 0.0f;
    for (int pos = 0; pos < length; pos += block)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            std::copy_n (x[(size_t) c % x.size()].data() + pos, block, buffer.getWritePointer (c));
        processor.processBlock (buffer, midi);
        // Only a strictly larger magnitude moves the position, so the first of equal peaks counts.
        for (int i = 0; i < block; ++i)
            if (std::abs (buffer.getSample (0, i)) > largest)
            {
                largest = std::abs (buffer.getSample (0, i));
                at = pos + i;
            }
    }
    return at;
}

/** The lag of the largest cross-correlation of the output with the input noise. */
int correlationDelay (XQVAudioProcessor& processor, int maxLag)
{
    // Finds the delay where limiting and saturation change the waveform and an impulse's peak
    // would say little: noise resembles itself only at lag 0, so the sum is largest where the
    // output lines up with the input.
    const int block = processor.getBlockSize();
    const int length = 16 * block;
    const auto noise = corvane::test::noise ((size_t) length, 9);
    juce::AudioBuffer<float> buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    std::vector<float> out ((size_t) length);
    for (int pos = 0; pos < length; pos += block)
    {
        // All channels carry the same noise at a tenth of its level. The factor scales every sum
        // alike and doesn't move the maximum.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.1f * noise[(size_t) (pos + i)]);
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), block, out.data() + pos);
    }
    int best = -1;
    double bestValue = 0.0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        // Leaves out the first two blocks of noise, where the processor is still settling.
        // Starting at lag keeps t - lag from going negative, and maxLag has to stay below 14
        // blocks for a sum to have terms.
        for (int t = lag + 2 * block; t < length; ++t)
            sum += double (out[(size_t) t]) * noise[(size_t) (t - lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    // Stays -1 when no lag gives a positive sum, as with a silent or inverted output.
    return best;
}

// Runs 4 rates, HQ off and on, and 3 channel counts, thus 24 combinations, each with two ways of
// measuring. Both must meet the reported number to the sample, since a host shifts its other
// tracks by exactly that.
TEST (CVN0348DSP, ReportedLatencyIsTheMeasuredDelay)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const bool hq : { false, true })
            for (const int channels : { 1, 2, 6 })
            {
                SCOPED_TRACE (juce::String (rate) + (hq ? " HQ " : " ") + juce::String (channels) + " channels");
                // A click with the saturation and the limiter off passes the clipper whole.
                auto click = prepared (rate, 512, hq, channels);
                click->getParameterPointer (SoftRuveSaturationOnOff)->setValue (0.0f);
                click->getParameterPointer (SoftRuveLimiterOnOff)->setValue (0.0f);
                const int latency = click->getLatencySamples();
                EXPECT_EQ (latency, click->getPublicDSP()->getReportedLatency());
                EXPECT_GT (latency, 0);
                // An amplitude of 0.05 is far below the ceiling, so the peak isn't flattened. The
                // 4096 samples after the latency leave room for a late peak to show as a wrong
                // position.
                EXPECT_EQ (impulseDelay (*click, 0.05f, latency + 4096), latency);

                // At the defaults the output correlates with the input at the same delay.
                auto defaults = prepared (rate, 512, hq, channels);
                // A second new processor, so the click and its settings don't reach this
                // measurement. Searching 512 lags past the reported latency lets a delay that is
                // too long be found and not just missed.
                EXPECT_EQ (correlationDelay (*defaults, latency + 512), latency);
            }
}

// Feeds silence, loud material and silence again, and compares the meter after each block with the
// value worked out from the limiter's reduction in dB.
TEST (CVN0348DSP, TheHostsMeterIsOneMinusTheLimitersGainAsAGain)
{
    // The processor reads the wrapper type while it is constructed, so the type is set just
    // before. It is put back right after, or processors made later on this thread would take
    // themselves for AAX too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeSoftRuve();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // The meter is read at index 40 as the last parameter, so the count is pinned first; a
    // parameter added to the product has to be followed here.
    ASSERT_EQ (aax->getParameters().size(), 41);
    auto* meter = aax->getParameters()[40];
    aax->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (4, 256);
    juce::MidiBuffer midi;
    const auto x = loudMaterial (2, 48000, 48000);
    int reducing = 0;
    for (int b = 0; b < 160; ++b)
    {
        buffer.clear();
        // Blocks 40 to 119 are loud and the rest silent. The last one ends at sample 120 * 256 =
        // 30720, within the 48000 of the material.
        if (b >= 40 && b < 120)
            for (int c = 0; c < 4; ++c)
                std::copy_n (x[(size_t) c % 2].data() + b * 256, 256, buffer.getWritePointer (c));
        aax->processBlock (buffer, midi);
        const float gr = activeDSP (*aax).chain.getLimiterGainReduction();
        // The reduction is 0 or negative in dB: -6 is a gain of 0.501 and a meter value of 0.499,
        // while 0 gives 0.
        const float expected = 1.0f - std::pow (10.0f, gr / 20.0f);
        EXPECT_NEAR (meter->getValue(), std::clamp (expected, 0.0f, 1.0f), 1.0e-6f) << b;
        reducing += gr < -1.0f ? 1 : 0;
        // By now 30 silent blocks, 160 ms, have passed, and the meter must be back at exactly 0,
        // not just near it.
        if (b >= 150)
        {
            EXPECT_EQ (meter->getValue(), 0.0f) << "silence, block " << b;
        }
    }
    // Makes sure that more than 20 blocks had over 1 dB of reduction; otherwise the comparison
    // might have seen nothing but zeros.
    EXPECT_GT (reducing, 20);
}

//==============================================================================
/** Every meter key the panel can subscribe, with the payload the key carries; the
    payloads and sizes that arrive. */
struct MeterLog
{
    // What is kept of one payload: channels and samples for audio, values for arrays. The numbers
    // that don't fit its type stay 0.
    struct Arrival
    {
        unsigned meter;
        int position;
        uint32_t channels = 0, samples = 0, values = 0;
    };

    // The listeners capture this, so the log must stay where it is while the messaging can still
    // call them, and the messaging must outlive the log.
    MeterLog (MeterMessaging& m, uint32_t dspBlock, uint32_t channels) : meters (m)
    {
        for (unsigned meter = 0; meter < meterCount; ++meter)
            for (int position : { 0, 1 })
            {
                // The product's own table says which type and size a key carries, so the
                // subscriptions here follow it for the given block and channel count.
                const auto payload = meterPayload (meter, position, dspBlock, channels);
                const auto listen = [this, meter, position] (const MeterData& d)
                {
                    // Tells the type by dynamic_cast and notes sizes only; no pointer to the
                    // payload is kept after the call.
                    Arrival a { meter, position };
                    if (auto* audio = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>*> (&d))
                    {
                        a.channels = audio->buffer.numChannels;
                        a.samples = audio->numSamples;
                    }
                    else if (auto* array = dynamic_cast<const SharedMeterTypes::DataArray<float>*> (&d))
                        a.values = array->count;
                    arrivals.push_back (a);
                };
                using K = rsqa::MeterPayload::Kind;
                // A key whose payload is of neither kind gets no subscription, so it never shows
                // up among the arrivals.
                if (payload.kind == K::floatAudio)
                    meters.subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (meter, position, listen, payload.channels, payload.capacity);
                else if (payload.kind == K::array)
                    meters.subscribe<SharedMeterTypes::DataArray<float>> (meter, position, listen, payload.channels);
            }
        meters.setDisabled (false);
    }

    std::vector<Arrival> take()
    {
        // Cleared first, so each call gives only what this dispatch delivers through the
        // listeners.
        arrivals.clear();
        meters.dispatch();
        return arrivals;
    }

    MeterMessaging& meters;
    std::vector<Arrival> arrivals;
};

// Each VU mode runs three blocks on the same DSP and then looks at the latest payload of every
// key. In HQ the audio payloads must hold the DSP's own longer block and not the host's 256
// samples.
TEST (CVN0348DSP, MetersCarryTheirPayloadsAndHQBlocksArriveWhole)
{
    for (const unsigned os : { 0u, 2u })
    {
        SCOPED_TRACE (os == 0 ? "normal" : "HQ");
        const int hostBlock = 256;
        CVN0348DSP dsp (hostConfig (48000.0, hostBlock, 2), os);
        MeterLog log (*dsp.meters, dsp.blockSize, 2);
        CVNAudioBuffer<float> in (2, dsp.blockSize), out (2, dsp.blockSize), none;
        const auto x = corvane::test::noise (dsp.blockSize, 4);
        for (const int mode : { 0, 1, 2 })
        {
            dsp.setParameter (VUMeterMode, float (mode), false);
            for (int b = 0; b < 3; ++b)
            {
                for (uint32_t c = 0; c < 2; ++c)
                    std::copy (x.begin(), x.end(), in.getChannel (c));
                dsp.beginBlock();
                dsp.process (in, out, none, dsp.blockSize, false);
                // process works on the DSP's block, postProcess on the host's: after the former
                // the output is taken at the host rate, so it gets 256 samples in HQ as well.
                dsp.postProcess (out, (unsigned) hostBlock);
                dsp.endBlock();
            }
            std::map<std::pair<unsigned, int>, MeterLog::Arrival> last;
            // Later arrivals replace earlier ones, which leaves the last payload for each meter
            // and position.
            for (const auto& a : log.take())
                last[{ a.meter, a.position }] = a;

            SCOPED_TRACE (mode);
            const auto at = [&last] (unsigned meter, int position)
            {
                const auto found = last.find ({ meter, position });
                // A key that never arrived gives an entry with all sizes 0, so the checks below
                // fail with a message and nothing is read past the map's end.
                return found != last.end() ? found->second : MeterLog::Arrival { meterCount, -1 };
            };
            EXPECT_EQ (at (SoftRuveMeter, 1).values, 2u);
            EXPECT_EQ (at (ReadoutMeter, 0).values, 12u);
            // Equal to the DSP's block size, so a payload cut to the host's length or split in
            // parts would fail here in HQ.
            EXPECT_EQ (at (EmphasisMeter, 0).samples, dsp.blockSize);
            EXPECT_EQ (at (EmphasisMeter, 0).channels, 2u);
            EXPECT_EQ (at (VUMeter, 0).samples, dsp.blockSize);
            EXPECT_EQ (at (VUMeter, 0).channels, 2u);
            EXPECT_EQ (at (SoftRuveMeter, 0).channels, 2u);
            EXPECT_GT (at (SoftRuveMeter, 0).samples, 0u);
        }
    }
}

// Loud noise first gives the meters something to forget; the checks before the reset prove that
// they held it.
TEST (CVN0348DSP, ResetMetersForgetsTheHeldReductionAndTheLoudness)
{
    Driven d (2);
    const auto x = noiseChannels (2, 48000, 2.0, 8);
    d.run (x);
    EXPECT_LT (d.dsp.chain.getHeldGainReduction(), -3.0f);
    // The readouts are taken at the moment of the call with the chain's held reduction passed in,
    // so they have to be fetched again after the reset.
    auto readouts = d.dsp.outputStage.readouts (d.dsp.chain.getHeldGainReduction());
    EXPECT_LT (readouts[0], -3.0f);
    EXPECT_TRUE (std::isfinite (readouts[1]));

    d.dsp.resetMeters();
    readouts = d.dsp.outputStage.readouts (d.dsp.chain.getHeldGainReduction());
    EXPECT_EQ (readouts[0], 0.0f);
    // An empty loudness measurement reads minus infinity, not 0, which would mean full scale.
    EXPECT_EQ (readouts[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ (readouts[2], 0.0f);
}

// Puts a NaN, an infinity and a huge finite number into different places and channels. A NaN that
// got into a filter or a gain follower would stay there, so every later sample is checked as well.
TEST (CVN0348DSP, NonFiniteInputIsSilenceAndLeavesNothingBehind)
{
    Driven d (2);
    auto x = noiseChannels (2, 4096, 0.5, 2);
    x[0][100] = std::numeric_limits<double>::quiet_NaN();
    x[1][900] = std::numeric_limits<double>::infinity();
    // Still finite as a float, so a test for NaN and infinity alone would let it in.
    x[0][1500] = 1.0e30;
    const auto y = d.run (x);
    for (const auto& c : y)
        for (double v : c)
            ASSERT_TRUE (std::isfinite (v));
    // No recovery took place, so the clean output comes from keeping the bad samples out and not
    // from resetting a DSP that had already gone wrong.
    EXPECT_EQ (d.dsp.getFaultRecoveries(), 0u);
    // Goes on with the same DSP and new noise; a sample late in the run must be other than 0, so
    // the faults haven't left it muted.
    const auto after = d.run (noiseChannels (2, 4096, 0.5, 3));
    EXPECT_GT (std::abs (after[0][4000]), 0.0);
}

TEST (CVN0348DSP, NonFiniteOrHugeSidechainSamplesAreSilenceToTheEmphasisDetector)
{
    // The emphasis detector on the sidechain, resonant and steep, drive up: a run with
    // faults on the sidechain is exactly the run with silence in their place.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each fault is paired with the value it must count as, which is 0 throughout. The last two
    // are finite: 3.4e38 is just under the float limit, and 1e5 is 100 dB above full scale.
    for (const auto& [fault, standIn] : { std::pair { nan, 0.0 }, std::pair { inf, 0.0 }, std::pair { -inf, 0.0 },
                                          std::pair { 3.4e38, 0.0 }, std::pair { 1.0e5, 0.0 } })
    {
        const auto x = noiseChannels (2, 8192, 0.3, 5);
        auto side = noiseChannels (2, 8192, 0.5, 9);
        auto silent = side;
        // Two faults in a row and a single one much later, so both a run of bad samples and one
        // after normal signal are covered.
        for (const size_t at : { size_t (700), size_t (701), size_t (5000) })
        {
            side[0][at] = side[1][at] = fault;
            silent[0][at] = silent[1][at] = standIn;
        }
        // Two new DSPs with the same settings, so the three sidechain samples are the only
        // difference between the runs.
        Driven a (2, 2), b (2, 2);
        for (auto* d : { &a, &b })
            for (const auto& [index, v] : { std::pair { EmphasisSource, 1.0f }, std::pair { EmphasisSlopeLow, 100.0f },
                                            std::pair { EmphasisResonanceLow, 24.0f }, std::pair { SoftRuveDrive, 180.0f } })
                d->set (unsigned (index), v);
        const auto y = a.run (x, side, true), z = b.run (x, silent, true);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < y[c].size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (y[c][i])) << fault << " " << i;
                // Exact equality: a trace of the fault left in a resonant filter would show here,
                // even one far too small to hear.
                ASSERT_EQ (y[c][i], z[c][i]) << fault << " " << i;
            }
        EXPECT_EQ (a.dsp.getFaultRecoveries(), 0u);
    }
}

// A host's audio thread with the message thread running: random automation of every
// parameter, HQ Mode toggled (instance swaps), meter resets, host bypass now and then, and a
// sidechain; the processor and the DSP allocate nothing and never block.
TEST (CVN0348DSP, ProcessingAllocatesAndLocksNothing)
{
    auto processor = makeSoftRuve();
    processor->prepareToPlay (48000.0, 256);
    // Two main and two sidechain channels, which the four-channel buffers here depend on.
    ASSERT_EQ (processor->getTotalNumInputChannels(), 4);
    juce::AudioBuffer<float> buffer (4, 256);
    juce::MidiBuffer midi;
    juce::Random random (11);
    auto& params = processor->getParameters();
    auto* hq = processor->getParameterPointer (HQMode);
    auto* reset = processor->getParameterPointer (ResetMeters);
    // A block first, so the wrapper's spare instance is with its worker.
    processor->processBlock (buffer, midi);

    corvane::test::RealTimeCounts counts;
    std::atomic<bool> done { false };
    // From here until join, random, buffer and midi belong to the audio thread, and so do counts,
    // which aren't atomic. Only done is shared while both threads run.
    std::thread audio ([&]
    {
        for (int block = 0; block < 2000; ++block)
        {
            params[random.nextInt (params.size())]->setValue (random.nextFloat());
            // Toggles at blocks 0, 150, 300 and so on, 14 times in 2000 blocks, on top of the
            // random changes that may hit HQ Mode as well.
            if (block % 150 == 0)
                hq->setValue (hq->getValue() < 0.5f ? 1.0f : 0.0f);
            // A pulse: up at blocks 0, 40, 80 and down at the block after, so that each reset is
            // followed by a fresh rise.
            if (block % 40 == 0)
                reset->setValue (1.0f);
            if (block % 40 == 1)
                reset->setValue (0.0f);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 3.0f * (random.nextFloat() - 0.5f));

            // Started after the parameter changes and the random fill, so that only the processing
            // call is counted and not what the test itself does.
            const corvane::test::RealTimeProbe probe;
            if (block % 13 == 0)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
            counts += probe.counts();
            // A millisecond every ten blocks lets the message thread get its work done, such as
            // instance swaps, while blocks are still being processed.
            if (block % 10 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
    });
    // Messages are pumped on this thread while the audio thread runs, for a minute at most. join
    // then waits for the audio thread in any case, so counts is complete when it is read.
    corvane::test::pumpMessagesUntil ([&] { return done.load(); }, std::chrono::milliseconds (60000));
    audio.join();
    EXPECT_EQ (counts.heap(), 0) << counts;
    EXPECT_EQ (counts.blocking(), 0) << counts;
}
} // namespace
