/*
 * Computes a gain per sample for saturation and limiting and applies it to a delayed copy of the
 * input, so the audio itself does not run through the filters here. processSoftRuveChain updates
 * the parameters once, cuts long blocks into pieces and hands each to processPiece. There a
 * filtered, driven copy goes through the saturator to give a gain, which is slewed, filtered and
 * compensated; the clipper then forms the final gain. The buffers wet, gain, inputGained and spare
 * are reused between stages, so the order of the steps is part of the algorithm.
 */
#include "plugins/rsqa/CVN0347SoftRuveChain.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNBiquadDesign.h"
#include "dsp/library/CVNBiquadSection.h"
#include "dsp/library/vCVN_vector.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
    // This is 20 / ln 10, so multiplying a natural logarithm by it gives dB: ln 0.5 becomes about
    // -6.02 dB.
    constexpr double decibelsPerNeper = 8.685889638065037;
    // Lower bound of the slew state, which is a divisor in slewGain and must not reach 0.
    constexpr double slewFloor = 1.0000000000000012e-6;
    constexpr double slewSettle = -2.99573227355399; // ln 0.05: 5 % of the distance left
    constexpr double autoCompensationExponent = 0.22499999999999998;
    constexpr double tiltLow = 400.0, tiltHigh = 4000.0;
    constexpr double shelfFrequency = 80.0, shelfSlope = 0.5, shelfMaximum = 18.0;
    constexpr double slewHighest = 20000.0, slewLowest = 20.0;
    // The bank size has to cover the longest filter list in the voicing table, Melbourn's first
    // bank with three entries.
    constexpr unsigned shelfSections = 2, bankSections = 3;
    constexpr double voicingRampMs = 500.0;

    CVNBiquadSpec peaking (double f, double gain, double q) { return { f, gain, q, 0.0, CVNBiquadPeaking, false }; }
    CVNBiquadSpec highShelf (double f, double gain, double slope) { return { f, gain, slope, 0.0, CVNBiquadHighShelf, false }; }
    CVNBiquadSpec highPass (double f, double order) { return { f, 0.0, 0.0, order, CVNBiquadButterworthHighPass, false }; }
    CVNBiquadSpec lowPass (double f, double order) { return { f, 0.0, 0.0, order, CVNBiquadButterworthLowPass, false }; }
    CVNBiquadSpec plainGain (double gain) { return { 0.0, gain, 0.0, 0.0, CVNBiquadGain, false }; }

    /** A ramp in dB read as a gain, covering span dB at speed dB per second. */
    void decibelRamp (CVNEasingFloat<double>& r, double span, double speed)
    {
        // With this transform the targets are given in dB while the ramp's values are linear
        // gains, so the jump to 0 below means unity.
        r.addTransform (CVNEasingFloat<double>::decibelsToGain);
        // A span of 120 dB at 480 dB per second gives 250 ms.
        r.setRampTime (span, span / speed * 1000.0);
        r.jumpTo (0.0);
    }

    void multiplyChannels (const CVNAudioBuffer<double>& a, CVNAudioBuffer<double>& dst, unsigned channels, unsigned n) noexcept
    {
        for (uint32_t c = 0; c < channels; ++c)
            simdDispatcher->multiplyInPlaceDouble (a.getChannel (c), dst.getChannel (c), int (n));
    }
}

// The last two numbers are meter channels used for pushing, not parameter indices like the rest.
// Designated initialisers must keep the declaration order of the struct.
const CVN0347SoftRuveChain::Indices CVN0347SoftRuveChain::Indices::rsqa {
    .listen = rsqa::SidechainListen, .compListen = rsqa::CompListen, .onOff = rsqa::SoftRuveOnOff, .masterMix = rsqa::MasterMix,
    .saturationOnOff = rsqa::SoftRuveSaturationOnOff, .mode = rsqa::SoftRuveMode, .satSlew = rsqa::SoftRuveSatSlew,
    .limiterOnOff = rsqa::SoftRuveLimiterOnOff, .brickwall = rsqa::SoftRuveLimiterBrickwall, .limiterSlew = rsqa::SoftRuveLimiterSlew,
    .input = rsqa::SoftRuveInput, .drive = rsqa::SoftRuveDrive, .gainComp = rsqa::SoftRuveGainComp, .mix = rsqa::SoftRuveMix,
    .output = rsqa::SoftRuveOutput, .limiterLink = rsqa::SoftRuveLimiterLink, .linkSideGain = rsqa::SoftRuveLinkSideGain,
    .lfeLinkAmount = rsqa::LFELinkAmount, .lfeLinkTrim = rsqa::LFELinkTrim, .centreLinkAmount = rsqa::CenterLinkAmount,
    .centreLinkTrim = rsqa::CenterLinkTrim, .vuMeterMode = rsqa::VUMeterMode, .envelopeMeter = 7, .vuMeter = 6,
};

// RSQA Soft Ruve's parameter indices (its table: 1 VUMeterMode, 3 SoftRuveSaturationOnOff,
// 4 SoftRuveMode, ... 34 CenterLinkTrim, 27 EmphasisListen); it has no section switch, no
// compressor listen and no master mix.
const CVN0347SoftRuveChain::Indices CVN0347SoftRuveChain::Indices::softRuve {
    .listen = 27, .compListen = -1, .onOff = -1, .masterMix = -1,
    .saturationOnOff = 3, .mode = 4, .satSlew = 5, .limiterOnOff = 7, .brickwall = 8, .limiterSlew = 9,
    .input = 11, .drive = 12, .gainComp = 13, .mix = 14, .output = 15,
    .limiterLink = 29, .linkSideGain = 30, .lfeLinkAmount = 31, .lfeLinkTrim = 32, .centreLinkAmount = 33, .centreLinkTrim = 34,
    .vuMeterMode = 1, .envelopeMeter = 0, .vuMeter = 2,
};

// The mode value is the index into this table. It is built once, and the constructor already makes
// that call, so voicingFor on the audio thread only reads it. The entries live until the program
// ends, which lets the chain keep a plain pointer to one.
const std::array<CVN0347SoftRuveChain::Voicing, 4>& CVN0347SoftRuveChain::softRuveModeVoicings()
{
    // The second name is split into two literals because a hex escape takes in all hex digits that
    // follow, and the d would otherwise join it.
    static const std::array<Voicing, 4> voicings {
        Voicing { "Chino", -13.0,
                  { peaking (2000, -7.5, 0.5), peaking (90, -9.0, 0.7071067811865476) },
                  {},
                  { 0.0, 0.492806305374837, -40.925359407467, 1.04560663916219, 17.2903386771492, -24.7946343825958,
                    -0.53534951716967, 17.1862254341222 } },
        Voicing { "R\xc3\xb8" "dovre", -16.0,
                  { highShelf (46, -3.0, 1.2), peaking (550, -3.5, 0.4) },
                  {},
                  { 0.0, 0.0961129962542968, -39.4430009943976, 0.214786657988575, 6.95153122224828, -16.8505152732372,
                    0.618159481213841, 7.05437766071027 } },
        Voicing { "Detroit", 0.0,
                  { highPass (80, 1) },
                  { lowPass (375, 1), lowPass (5500, 1) },
                  { 0.0, 0.0375466550255375, -94.9046933782854, 0.0251006448997711, 1.39712214267701, -2.90469337828544, 0.3,
                    1.55604790306794 } },
        Voicing { "Melbourn", -16.0,
                  { highShelf (100, -29.0, 0.7), peaking (5000, -12.0, 0.18), plainGain (9.0) },
                  { peaking (6000, -9.0, 0.7071067811865476) },
                  { 0.0, 0.130253794369755, -21.3893608135252, 0.0040661764495977, 2.57714496743909, -8.3197292956629,
                    0.137733259431958, 2.14570729038529 } },
    };
    return voicings;
}

// Fractions are cut off, so 2.7 selects entry 2. Values outside 1 to 3, NaN included, fall back to
// entry 0, and the test comes before the cast because converting such a value to an index would be
// undefined.
const CVN0347SoftRuveChain::Voicing& CVN0347SoftRuveChain::voicingFor (float modeValue) noexcept
{
    const auto& all = softRuveModeVoicings();
    const float whole = std::trunc (modeValue);
    return whole >= 1.0f && whole <= 3.0f ? all[size_t (whole)] : all[0];
}

//==============================================================================
double CVN0347SoftRuveChain::Laws::releaseMultiplier (double slew) noexcept
{
    // Maps 0..200 to -1..1, with two curves that meet at 1 for a slew of 100. Above it the cubic
    // rises to 5.875 at 150 and 40 at 200; below it the exponential falls to 0.2 at 50 and
    // practically 0 at 0.
    const double a = 2.0 * (slew / 200.0) - 1.0;
    return a >= 0.0 ? 39.0 * a * a * a + 1.0 : (std::exp2 (4.0 * a) - 0.06249999999999993) * 1.0666666666666664;
}

double CVN0347SoftRuveChain::Laws::satSlewShelf (double slew) noexcept
{
    // The lower half of the slew control sets the shelf: 18 dB at 0, 9 dB at 50, and 0 dB from 100
    // upwards.
    return std::clamp (shelfMaximum - slew * shelfMaximum / 100.0, 0.0, shelfMaximum);
}

double CVN0347SoftRuveChain::Laws::satSlewAmount (double slew) noexcept
{
    // The upper half of the same control sets the slew, in steps of 0.001: nothing up to 100, 0.5
    // at 150 and 1 at 200. Shelf and slew are thus not active together.
    return std::clamp (std::round ((slew * 0.01 - 1.0) / 0.001) * 0.001, 0.0, 1.0);
}

double CVN0347SoftRuveChain::Laws::satSlewFrequency (double amount) noexcept
{
    // Interpolates in octaves, from 20 kHz at amount 0 to 20 Hz at amount 1; an amount of 0.5
    // gives about 632 Hz, the geometric mean.
    return std::exp2 ((std::log2 (slewLowest) - std::log2 (slewHighest)) * amount + std::log2 (slewHighest));
}

double CVN0347SoftRuveChain::Laws::driveLaw (double drive) noexcept
{
    // Two straight lines that meet at drive 100, where the result is -0.45. Drive 0 gives -1 and
    // drive 200 gives 1; the sign changes near drive 131.
    return (drive <= 100.0 ? drive * 55.0 / 100.0 : (drive - 100.0) * 145.0 / 100.0 + 55.0) * 2.0 / 200.0 - 1.0;
}

double CVN0347SoftRuveChain::Laws::driveDecibels (double drive) noexcept
{
    // The negative side spans 80 dB and the positive side 40 dB: drive 0 gives -80 dB, drive 100
    // gives -36 dB and drive 200 gives +40 dB. These 120 dB are the span given to the driveGain
    // ramp.
    const double m = driveLaw (drive);
    return m < 0.0 ? (m + 1.0) * 80.0 - 80.0 : 40.0 * m;
}

double CVN0347SoftRuveChain::Laws::clipperDriveDecibels (double drive) noexcept
{
    // Runs from 1 dB at drive 0 to 6 dB at drive 200, with most of the rise near the top: drive
    // 100 gives only about 1.73 dB.
    return 5.0 * std::pow (drive * 0.005, 2.78) + 1.0;
}

double CVN0347SoftRuveChain::Laws::releaseTime (double drive) noexcept
{
    // In seconds, 0.5 at drive 0 down to 0.05 at drive 200, along the same curve as the clipper
    // drive.
    return (500.0 - 450.0 * std::pow (drive * 0.005, 2.78)) / 1000.0;
}

double CVN0347SoftRuveChain::Laws::wet (double mix) noexcept
{
    constexpr double pi = 3.141592653589793;
    // A raised cosine with flat ends: a mix of 0 gives 0, 0.25 about 0.146, 0.5 gives 0.5 and 1
    // gives 1.
    return std::cos (mix * pi + pi) * 0.5 + 0.5;
}

//==============================================================================
CVN0347SoftRuveChain::CVN0347SoftRuveChain (CVNAbstractDSP& ownerIn, const Indices& indicesIn)
    : owner (ownerIn),
      indices (indicesIn),
      blockSize (ownerIn.getConfigMain().maxBlockSize),
      channels (unsigned (std::max (1, ownerIn.getConfigMain().numChannels))),
      rate (ownerIn.getConfigMain().sampleRate),
      gain (channels, blockSize), wet (channels, blockSize), inputGained (channels, blockSize), spare (channels, blockSize),
      satSlewShelf (std::make_unique<CVNBiquadM<double>> (ownerIn.getConfigMain(), shelfSections, true)),
      bankA (std::make_unique<CVNBiquadM<double>> (ownerIn.getConfigMain(), bankSections, true)),
      bankB (std::make_unique<CVNBiquadM<double>> (ownerIn.getConfigMain(), bankSections, true)),
      tilt (std::make_unique<CVNTiltEQ<double>> (blockSize, channels, rate)),
      slewState (channels, 1.0),
      voicing (&softRuveModeVoicings()[0]),
      driveGain (ownerIn.getConfigMain()), wetAmount (ownerIn.getConfigMain()), saturationAmount (ownerIn.getConfigMain()),
      inputGain (ownerIn.getConfigMain()), outputGain (ownerIn.getConfigMain()), softClipOn (ownerIn.getConfigMain()),
      compensationExponent (ownerIn.getConfigMain()),
      saturation (std::make_unique<XformerOversampling> (ownerIn.getConfigMain(), ownerIn.oversampling != 0)),
      distortionEstimate (std::make_unique<CVNAnalogTHD<float>> (ownerIn.getConfigMain())),
      decimator (std::make_unique<CVNEnvelopeDecimator> (blockSize, channels, rate)),
      clipper (std::make_unique<CVN0347GoldilocksClipper> (ownerIn.getConfigMain(), ownerIn.oversampling)),
      latency (saturation->getLatency() + clipper->getLatency()),
      meterBuffer (channels, blockSize)
{
    // The delay covers the saturator's and the clipper's latency together, so the dry signal meets
    // the gain that was computed from it.
    dryDelay = std::make_unique<CVNDelay<double>>();
    dryDelay->setup (channels, blockSize, latency);

    decibelRamp (driveGain, 120.0, 480.0);
    decibelRamp (inputGain, 12.0, 80.0);
    decibelRamp (outputGain, 12.0, 80.0);
    // Raising the gain to the wet amount scales its dB value: +6 dB at a wet amount of 0.5 acts as
    // +3 dB, and a fully dry mix leaves no output gain. processPiece advances wetAmount before
    // outputGain for this reason.
    outputGain.addLinked (CVNEasingFloat<double>::toThePowerOfOther, &wetAmount);
    // Mid and side exist only for a stereo signal; otherwise sideGain stays null, which later code
    // takes as absent.
    if (channels == 2 && owner.numOutputChannels == 2)
    {
        sideGain = std::make_unique<CVNEasingFloat<double>> (owner.getConfigMain());
        decibelRamp (*sideGain, 24.0, 160.0);
    }

    bankA->setRampTime (voicingRampMs);
    bankB->setRampTime (voicingRampMs);
    tilt->getEqualiser().setFadeTime (voicingRampMs);
    tilt->designOnWorker();
    // The first curve is set directly, while later mode changes go through requestCurve.
    saturation->setImmediate (voicing->curve);

    // piece owns no samples, only pointers into the caller's buffer. They are sized here so that
    // splitting a block does not allocate.
    piece.channels.assign (channels, nullptr);
    // Until the first block every target is taken at once.
    for (auto* r : { &driveGain, &wetAmount, &saturationAmount, &inputGain, &outputGain, &softClipOn, &compensationExponent })
        r->reset();
    if (sideGain != nullptr)
        sideGain->reset();
}

CVN0347SoftRuveChain::~CVN0347SoftRuveChain() = default;

// Set-up step, since it allocates. A trim ramp is made only for a group that has channels within
// range, and a null trim later means that the group's parameters are skipped.
void CVN0347SoftRuveChain::assignChannelGroups (const std::vector<CVNChannelGroup>& records)
{
    const auto lists = CVNCentreAndLfeChannels::from (records);
    const auto inRange = [this] (std::vector<unsigned> l)
    {
        // The group records may name channels this chain does not process; those would index past
        // the buffers.
        l.erase (std::remove_if (l.begin(), l.end(), [this] (unsigned c) { return c >= channels; }), l.end());
        return l;
    };
    centreChannels = inRange (lists.centre);
    lfeChannels = inRange (lists.lfe);
    const auto makeTrim = [this] (std::unique_ptr<CVNEasingFloat<double>>& trim)
    {
        trim = std::make_unique<CVNEasingFloat<double>> (owner.getConfigMain());
        decibelRamp (*trim, 24.0, 160.0);
        trim->reset();
    };
    if (! centreChannels.empty())
    {
        makeTrim (centreTrim);
        clipper->setCentreChannels (centreChannels);
    }
    if (! lfeChannels.empty())
    {
        makeTrim (lfeTrim);
        clipper->setLfeChannels (lfeChannels);
    }
}

void CVN0347SoftRuveChain::reset() noexcept
{
    decimator->clearOutput();
    // The slew state is a gain, so a restart begins at unity rather than at 0.
    std::fill (slewState.begin(), slewState.end(), 1.0);
    dryDelay->reset();
    tilt->getEqualiser().reset();
}

//==============================================================================
float CVN0347SoftRuveChain::value (int index, float absent) const noexcept
{
    // An index of -1 marks a parameter the product lacks, and the fallback then stands in: without
    // a section switch, for example, the section counts as on.
    return index >= 0 && size_t (index) < owner.parameters.size() ? owner.parameters[size_t (index)].value : absent;
}

bool CVN0347SoftRuveChain::changed (int index) const noexcept
{
    // An absent parameter never reports a change, so code that depends on it alone does not run.
    return index >= 0 && size_t (index) < owner.parameters.size() && owner.parameters[size_t (index)].changed;
}

bool CVN0347SoftRuveChain::anyChanged (std::initializer_list<int> list) const noexcept
{
    return std::any_of (list.begin(), list.end(), [this] (int i) { return changed (i); });
}

bool CVN0347SoftRuveChain::meteringOn() const noexcept
{
    return owner.metering.value;
}

// Turns changed parameters into targets and settings. Values that depend on several parameters are
// formed again from all of them when one changes, so each group's condition must list every index
// its block reads.
void CVN0347SoftRuveChain::updateParameters() noexcept
{
    const auto& I = indices;
    if (changed (I.limiterLink))
    {
        const float v = value (I.limiterLink, 1.0f);
        clipper->setLinkMode (v == 0.0f ? CVN0347GoldilocksClipper::noLink
                              : v == 2.0f ? CVN0347GoldilocksClipper::maximumLink
                                          : CVN0347GoldilocksClipper::softLink);
    }

    if (changed (I.satSlew))
    {
        // An 80 Hz low shelf cutting b dB, with +b/3 dB overall.
        const double b = Laws::satSlewShelf (value (I.satSlew, 100.0f));
        CVNBiquadSection s;
        designBiquadSections (&s, rate, shelfFrequency, -b, shelfSlope, 0.0, CVNBiquadLowShelf, false);
        // Only the numerator is scaled, which raises the whole response by b / 3 dB. With b = 18
        // the low end lands at -12 dB and the high end at +6 dB.
        const double k = std::pow (10.0, b / 60.0);
        const double num[3] = { s.b0 * k, s.b1 * k, s.b2 * k }, den[3] = { s.a0, s.a1, s.a2 };
        satSlewShelf->setUnity();
        // At 0 dB the shelf is left out (no sections run) rather than run as a unity section.
        if (b != 0.0)
            satSlewShelf->setSection (num, den, 0);
    }

    if (changed (I.limiterSlew))
        clipper->setReleaseTimeMultiplier (Laws::releaseMultiplier (value (I.limiterSlew, 100.0f)));

    if (changed (I.mode))
    {
        voicing = &voicingFor (value (I.mode, 0.0f));
        // Both banks go to unity first, as a voicing can have fewer filters than the one before:
        // Chino has none for bankB.
        bankA->setUnity();
        bankB->setUnity();
        bankA->setSections (voicing->bankA);
        bankB->setSections (voicing->bankB);
        saturation->requestCurve (voicing->curve);
    }

    if (anyChanged ({ I.listen, I.compListen, I.onOff, I.masterMix, I.mix, I.brickwall, I.drive, I.mode, I.saturationOnOff, I.limiterOnOff }))
    {
        // The two mixes multiply as fractions: 50 and 50 give 0.25, which the wet law turns into
        // about 0.146.
        const double e = value (I.mix, 100.0f) * 0.01 * (value (I.masterMix, 100.0f) * 0.01);
        // Listening to either detector signal switches the soft clip off, so the signal being
        // checked is heard without it.
        const bool on = value (I.listen, 0.0f) == 0.0f && value (I.compListen, 0.0f) == 0.0f && value (I.onOff, 1.0f) != 0.0f;
        softClipOn.setTarget (on ? 1.0 : 0.0);
        const double f = Laws::wet (e);
        wetAmount.setTarget (f);
        // The saturation gain is raised to this amount, so a target of 0 makes it 1 and leaves
        // only the limiter at work.
        saturationAmount.setTarget (value (I.drive, 100.0f) != 0.0f && value (I.saturationOnOff, 1.0f) != 0.0f ? f : 0.0);
        clipper->setWetAmount (f);
        clipper->setBrickwall (value (I.brickwall, 1.0f) == 1.0f);
        clipper->updateLimiterMix();
        clipper->setLimiterOn (value (I.limiterOnOff, 1.0f) == 1.0f);
        clipper->updateLimiterMix();
    }

    if (changed (I.input))
    {
        // The clipper has an input gain of its own, which must get the same target as the ramp
        // feeding the saturator.
        inputGain.setTarget (value (I.input, 0.0f));
        clipper->getInputGain().setTarget (value (I.input, 0.0f));
    }

    if (changed (I.output))
        outputGain.setTarget (value (I.output, 0.0f));

    if (anyChanged ({ I.mode, I.drive, I.gainComp }))
    {
        const double l = value (I.drive, 100.0f);
        const double m = Laws::driveLaw (l);
        // No tilt below a drive of about 131, where the law is still negative. At drive 200 it is
        // half the voicing's scale, -6.5 for Chino; Detroit has a scale of 0 and so no tilt.
        tilt->requestTilt (std::sqrt (std::max (m, 0.0)) * voicing->tiltScale * 0.5, tiltLow, tiltHigh);
        driveGain.setTarget (Laws::driveDecibels (l));
        const double base = l * 0.005;
        const double e = Laws::clipperDriveDecibels (l);
        const double drive = std::pow (10.0, e / 20.0);
        clipper->getDriveGain().setTarget (drive);
        if (value (I.gainComp, 0.0f) == 0.0f) // "Auto"
        {
            // The compensation runs from -1 dB at drive 0 to 0 dB at drive 200. At drive 100 the
            // clipper drive is about 1.73 dB, the compensation -0.5 dB, and their product, about
            // 1.23 dB, goes to the output.
            const double compensation = std::pow (10.0, -(1.0 - base) / 20.0);
            clipper->getDriveCompensation().setTarget (compensation);
            clipper->getOutputCompensation().setTarget (drive * compensation);
            compensationExponent.setTarget (autoCompensationExponent);
        }
        else
        {
            // Without automatic compensation the drive is undone exactly, and an exponent of 0
            // makes the factor in applyDriveCompensation 1.
            clipper->getDriveCompensation().setTarget (std::pow (10.0, -e / 20.0));
            clipper->getOutputCompensation().setTarget (1.0);
            compensationExponent.setTarget (0.0);
        }
        clipper->setReleaseTime (Laws::releaseTime (l));
    }

    if (changed (I.satSlew))
    {
        // These two are used directly by slewGain with no ramp between old and new values.
        satSlewAmount = Laws::satSlewAmount (value (I.satSlew, 100.0f));
        satSlewFrequency = Laws::satSlewFrequency (satSlewAmount);
    }

    if (sideGain != nullptr && changed (I.linkSideGain))
        sideGain->setTarget (value (I.linkSideGain, 0.0f));
    if (centreTrim != nullptr)
    {
        if (changed (I.centreLinkTrim))
            centreTrim->setTarget (value (I.centreLinkTrim, 0.0f));
        if (changed (I.centreLinkAmount))
            clipper->setCentreLinkAmount (value (I.centreLinkAmount, 0.0f) * 0.01);
    }
    if (lfeTrim != nullptr)
    {
        if (changed (I.lfeLinkTrim))
            lfeTrim->setTarget (value (I.lfeLinkTrim, 0.0f));
        if (changed (I.lfeLinkAmount))
            clipper->setLfeLinkAmount (value (I.lfeLinkAmount, 0.0f) * 0.01);
    }
}

//==============================================================================
void CVN0347SoftRuveChain::processSoftRuveChain (CVNAudioBuffer<double>& work, unsigned n, DetectorSource* detector) noexcept
{
    if (n == 0)
        return;
    // Offline the tilt waits for its designs, so an export is repeatable.
    tilt->getEqualiser().setNonRealtime (owner.nonRealtime);
    updateParameters();
    if (detector != nullptr)
        detector->updateDetectorParameters();
    if (n <= blockSize)
    {
        processPiece (work, n, detector, true);
        return;
    }
    // Parameters were applied once above, so the pieces share them. With a block size of 512, 1200
    // samples run as 512, 512 and 176.
    for (unsigned offset = 0; offset < n; offset += blockSize)
    {
        piece.numChannels = std::min<uint32_t> (work.numChannels, uint32_t (piece.channels.size()));
        for (uint32_t c = 0; c < piece.numChannels; ++c)
            piece.channels[c] = work.channels[c] + offset;
        processPiece (piece, std::min (blockSize, n - offset), detector, offset == 0);
    }
}

// Computes the gain from copies of p and applies it to p at the end. n must lie between 1 and
// blockSize, as the work buffers hold no more. firstPiece keeps work meant for once per block from
// repeating.
void CVN0347SoftRuveChain::processPiece (CVNAudioBuffer<double>& p, unsigned n, DetectorSource* detector, bool firstPiece) noexcept
{
    wetAmount.advance (n);
    saturationAmount.advance (n);
    softClipOn.advance (n);
    compensationExponent.advance (n);
    inputGain.advance (n);

    const auto ch = std::min (channels, p.getNumChannels());
    // p itself stays without the input gain; only the copy that feeds the saturator and clipper
    // carries it.
    for (uint32_t c = 0; c < ch; ++c)
        inputGain.applyGain (p.getChannel (c), inputGained.getChannel (c), n);

    // A detector source fills wet itself; otherwise wet is the input with the side, centre and LFE
    // gains.
    if (detector != nullptr)
        detector->makeDetector (inputGained, wet, n);
    else
    {
        wet.copyFrom (inputGained, n);
        applyLinkSideGains (wet, n);
    }
    satSlewShelf->process (wet, n);
    bankA->process (wet, n);
    driveGain.advance (n);
    driveGain.applyGain (wet, n);

    // From here gain holds the saturator's gain, and the filters that follow shape this gain
    // rather than audio.
    saturation->processSaturation (wet, gain, n);
    applyGainSlew (n);
    bankB->process (gain, n);
    tilt->process (gain, n);
    applyDriveCompensation (n);

    // The saturator's gain arrives late by its latency, so the input is delayed to match before
    // the two are multiplied.
    saturation->align (inputGained, n);
    // The exponent blends in dB: a gain of 0.25 at an amount of 0.5 becomes 0.5.
    for (uint32_t c = 0; c < ch; ++c)
        saturationAmount.applyPower (gain.getChannel (c), n);
    // wet is free again by now and takes the saturated signal as the clipper's input.
    for (uint32_t c = 0; c < ch; ++c)
        simdDispatcher->multiplyDouble (inputGained.getChannel (c), gain.getChannel (c), wet.getChannel (c), int (n));

    dryDelay->write (p, n);
    dryDelay->read (latency, p, n);

    meteringDistortion = meteringOn() && int (value (indices.vuMeterMode, 0.0f)) == distortion;
    if (meteringOn())
    {
        // The before reading is taken from the delayed signal, so it lines up with the after
        // reading in pushSectionMeters.
        decimator->process (p, n, false);
        if (meteringDistortion)
        {
            // On later pieces the changed flag is still set, and another reset would throw away
            // what the first piece gathered.
            if (firstPiece && changed (indices.vuMeterMode))
                distortionEstimate->reset();
            distortionEstimate->getInput().copyFrom (p, n);
        }
    }

    // Off, the gain raised to the on value 0 is exactly 1: p stays the delayed signal, and
    // the clipper need not make its gain.
    passingThrough = ! alwaysApplyGain && ! softClipOn.isRamping() && softClipOn.getOutput() == 0.0;
    // Has to be told before process runs. The clipper is still called when the section is off, so
    // it keeps up with the signal.
    clipper->setGainUnused (passingThrough);
    clipper->process (wet, p, gain, n);
    outputGain.advance (n);
    if (! passingThrough)
    {
        outputGain.applyGain (gain, n);
        // Fades the section by an exponent: at 0 the gain is 1, at 1 it acts in full.
        for (uint32_t c = 0; c < ch; ++c)
            softClipOn.applyPower (gain.getChannel (c), n);
        multiplyChannels (gain, p, ch, n);
    }

    pushSectionMeters (p, n);
    measureGainReduction (n);
}

void CVN0347SoftRuveChain::applyLinkSideGains (CVNAudioBuffer<double>& l, unsigned n) noexcept
{
    if (sideGain != nullptr && l.getNumChannels() >= 2)
    {
        sideGain->advance (n);
        double* left = l.getChannel (0);
        double* right = l.getChannel (1);
        // spare is scratch for one step only; applyDriveCompensation overwrites channel 0 later.
        double* mid = spare.getChannel (0);
        double* side = spare.getChannel (1);
        simdDispatcher->sumAndDifferenceDouble (left, right, mid, side, int (n), true);
        // Only the difference signal is scaled, so content equal in both channels keeps its level.
        sideGain->applyGain (side, n);
        simdDispatcher->sumAndDifferenceDouble (mid, side, left, right, int (n), false);
    }
    const auto trim = [&] (CVNEasingFloat<double>* ramp, const std::vector<unsigned>& list)
    {
        if (ramp == nullptr)
            return;
        ramp->advance (n);
        for (const unsigned c : list)
            if (c < l.getNumChannels())
                ramp->applyGain (l.getChannel (c), n);
    };
    trim (centreTrim.get(), centreChannels);
    trim (lfeTrim.get(), lfeChannels);
}

void CVN0347SoftRuveChain::slewGain (double* u, unsigned n, double& state, double amount, double frequency, double rate) noexcept
{
    if (n == 0)
        return;
    // Without slew the gain passes unchanged, but the state follows its last value so that
    // switching the slew on starts from there.
    if (amount == 0.0)
    {
        state = std::max (u[n - 1], slewFloor);
        return;
    }
    // Large changes settle faster than small ones.
    const double perSample = frequency / rate;
    for (unsigned i = 0; i < n; ++i)
    {
        const double w = u[i];
        const double r = w / state;
        double k = 0.0;
        // At a ratio near 1, about 95 % of the distance is covered in rate / frequency samples, 76
        // at 48 kHz and 632 Hz. The divisor is at most 1 and shrinks with the size of the change:
        // a fourfold rise settles four times as fast, a fall to a quarter twice as fast.
        if (r > 0.0)
            k = std::exp (slewSettle * perSample / (r > 1.0 ? 1.0 / r : std::sqrt (r)));
        state = (state - w) * k + w;
        u[i] = state;
        // Floored after the output is stored, so the output can still reach 0 while the next
        // division stays defined.
        state = std::max (state, slewFloor);
    }
}

void CVN0347SoftRuveChain::applyGainSlew (unsigned n) noexcept
{
    for (uint32_t c = 0; c < std::min (channels, gain.getNumChannels()); ++c)
        slewGain (gain.getChannel (c), n, slewState[c], satSlewAmount, satSlewFrequency, rate);
}

void CVN0347SoftRuveChain::applyDriveCompensation (unsigned n) noexcept
{
    const auto ch = std::min (channels, gain.getNumChannels());
    // With both ramps at rest one power serves the whole block. Drive gains of 1 or less get no
    // compensation; at +40 dB with the automatic exponent the factor is 100^0.225, about 2.82 or
    // +9 dB.
    if (! driveGain.isRamping() && ! compensationExponent.isRamping())
    {
        const double g = driveGain.getValues()[0];
        const double factor = g > 1.0 ? std::pow (g, compensationExponent.getValues()[0]) : 1.0;
        if (factor != 1.0)
            for (uint32_t c = 0; c < ch; ++c)
                vCVN_vScale (gain.getChannel (c), factor, gain.getChannel (c), n);
        return;
    }
    // One factor curve serves all channels, so it is computed once.
    double* factor = spare.getChannel (0);
    const double* g = driveGain.getValues();
    const double* e = compensationExponent.getValues();
    for (unsigned i = 0; i < n; ++i)
        factor[i] = std::pow (std::max (g[i], 1.0), e[i]);
    for (uint32_t c = 0; c < ch; ++c)
        simdDispatcher->multiplyInPlaceDouble (factor, gain.getChannel (c), int (n));
}

// Second half of the metering: it expects processPiece to have fed the signal before the gain, and
// p to carry the gain by now.
void CVN0347SoftRuveChain::pushSectionMeters (const CVNAudioBuffer<double>& p, unsigned n) noexcept
{
    if (! meteringOn())
        return;
    auto& meters = *owner.meters;
    decimator->process (p, n, true);
    // A short block may yield no decimated point, and then only the peaks are sent.
    if (decimator->getOutputCount() > 0)
        meters.push (indices.envelopeMeter, 0, decimator->getOutput(), decimator->getOutputCount());
    meters.push (indices.envelopeMeter, 1, std::array<float, 2> { decimator->getPeakBefore(), decimator->getPeakAfter() });
    if (meteringDistortion)
    {
        distortionEstimate->getOutput().copyFrom (p, n);
        distortionEstimate->process (n);
        meters.push (indices.vuMeter, 0, distortionEstimate->getResult(), n);
    }
}

void CVN0347SoftRuveChain::measureGainReduction (unsigned n) noexcept
{
    // A section that is off reduces nothing (and its gain may not have been made).
    const double on = softClipOn.getTarget();
    if (on == 0.0)
    {
        gainReduction = 0.0f;
        return;
    }
    const auto& metered = clipper->getMeteredGain();
    float block = 0.0f;
    for (uint32_t c = 0; c < std::min (channels, metered.getNumChannels()); ++c)
    {
        const double* g = metered.getChannel (c);
        const double lowest = *std::min_element (g, g + n);
        // A lowest gain of 0.5 gives about -6.02 dB. Reductions are negative, so the strongest one
        // is the minimum.
        const auto reduction = float (decibelsPerNeper * std::log (lowest) * on);
        // The held value carries over from block to block, while block starts at 0 each time, so a
        // gain above 1 does not show as a reduction.
        heldGainReduction = std::min (heldGainReduction, reduction);
        block = std::min (block, reduction);
    }
    gainReduction = block;
}

void CVN0347SoftRuveChain::pushVUFeed (const CVNAudioBuffer<double>& output, unsigned n) noexcept
{
    if (! meteringOn())
        return;
    // meterBuffer holds blockSize samples, so a longer block is metered only over its first part.
    n = std::min (n, blockSize);
    const int mode = int (value (indices.vuMeterMode, 0.0f));
    if (mode == limiterGainReduction)
    {
        // Switched off, the limiter's gain may be out of date, so a gain of 1, meaning no
        // reduction, is sent instead.
        if (softClipOn.getTarget() != 1.0)
            for (uint32_t c = 0; c < meterBuffer.getNumChannels(); ++c)
                vCVN_vFill (meterBuffer.getChannel (c), 1.0f, n);
        else
            meterBuffer.copyFrom (clipper->getMeteredGain(), n);
    }
    else if (mode == outputLevel)
        meterBuffer.copyFrom (output, n);
    else
        return;
    owner.meters->push (indices.vuMeter, 0, meterBuffer, n);
}
