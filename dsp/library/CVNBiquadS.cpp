/*
 * Filters audio with one biquad section per bank and glides smoothly when the parameters change.
 * setFilter only stores targets and selects per-sample mode; the designs are made inside process
 * as the ramps advance. While gliding, the scalar filters run with fresh coefficients; once the
 * ramps settle, state and coefficients move to the vectorized filters, which then run whole
 * blocks. Types with a variable order use two banks, one at an even and one at an odd order, and
 * mix their outputs to give fractional orders. Whoever switches mode must hand the filter state
 * over, since the two filter sets keep separate states.
 */
#include "dsp/library/CVNBiquadS.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Coefficients are stored as b0 b1 b2 a1 a2, already divided by a0. With b0 = 1 and the rest 0
    // the output equals the input.
    void setUnityDesign (CVNBiquadS::Design& d) noexcept
    {
        d.coefficients.fill (0.0);
        d.coefficients[0] = 1.0;
        d.count = 1;
    }
}

CVNBiquadS::Bank::Bank (int channelCount) : channels (unsigned (std::max (0, channelCount)))
{
    vectorized.reserve (channels);
    scalars.reserve (channels);
    for (unsigned c = 0; c < channels; ++c)
    {
        vectorized.emplace_back (1u);
        scalars.emplace_back (1u);
    }
    setUnityDesign (designed);
    setUnityDesign (previousDesign);
    setUnityDesign (interpolated);
}

// Clears both filter sets, because either may be the one running when a reset arrives.
void CVNBiquadS::Bank::resetAll() noexcept
{
    for (auto& v : vectorized)
        v.reset();
    for (auto& s : scalars)
        s.reset();
}

void CVNBiquadS::Bank::setUnity() noexcept
{
    setUnityDesign (designed);
}

CVNBiquadS::CVNBiquadS (const CVNAudioBaseM::Config& config)
    : CVNAudioBaseM (config),
      orders (config.maxBlockSize),
      weights (config.maxBlockSize),
      glideDesigns (5u * config.maxBlockSize),
      bankBInput (std::make_unique<CVNAudioBuffer<double>> (uint32_t (std::max (1, config.numChannels)), config.maxBlockSize)),
      frequencyRamp (std::make_unique<CVNEasingFloat<double>> (config.maxBlockSize, config.sampleRate)),
      gainRamp (std::make_unique<CVNEasingFloat<double>> (config.maxBlockSize, config.sampleRate)),
      qRamp (std::make_unique<CVNEasingFloat<double>> (config.maxBlockSize, config.sampleRate)),
      orderRamp (std::make_unique<CVNEasingFloat<double>> (config.maxBlockSize, config.sampleRate)),
      bankA (config.numChannels),
      bankB (config.numChannels),
      sections (1)
{
    // Frequency: a factor of 100 in 500 ms; gain and Q: 18 in 500 ms; order + 1: 1 to 17 in 1 s.
    frequencyRamp->setRampTime (std::log (10000.0) - std::log (100.0), 500.0);
    // Frequency and order ramp as logarithms, gain and Q linearly. An order change from 0 to 16
    // goes from log(1) to log(17), which is the full one-second distance.
    gainRamp->setRampTime (18.0, 500.0);
    qRamp->setRampTime (18.0, 500.0);
    orderRamp->setRampTime (std::log (17.0), 1000.0);
    // Order 0 is held as log(0 + 1) = 0, and setFilter clamps negative orders, so no target lies
    // below this.
    orderRamp->minimum = 0.0;
    // The transform turns the logarithms back, so readers get Hz from the frequency ramp and order
    // + 1 from the order ramp.
    frequencyRamp->addTransform (CVNEasingFloat<double>::exponential);
    orderRamp->addTransform (CVNEasingFloat<double>::exponential);

    for (auto* ramp : { frequencyRamp.get(), gainRamp.get(), qRamp.get(), orderRamp.get() })
        ramp->snapNext = true;
}

// Used by the two-bank path only; the one-bank path does not advance the order ramp and tests the
// other three itself.
bool CVNBiquadS::anyRamping() const noexcept
{
    return frequencyRamp->isRamping() || gainRamp->isRamping() || qRamp->isRamping() || orderRamp->isRamping();
}

void CVNBiquadS::setFilter (double f, double g, double q, double o, int type) noexcept
{
    // A NaN differs from everything, so it would pass the comparison below and spread through the
    // ramps into the filter state. The whole call is dropped and the former settings stay.
    if (std::isnan (f) || std::isnan (g) || std::isnan (q) || std::isnan (o))
        return;

    // The limits come before the comparison, so values that clamp to the same number count as
    // unchanged. At 48 kHz the frequency limit is 23760 Hz, so going from 24000 to 30000 Hz starts
    // no glide.
    f = std::min (f, sampleRate * 0.5 * 0.99);
    o = std::max (o, 0.0);
    if (f == lastFrequency && g == lastGain && o == lastOrder && type == lastType && q == lastQ)
        return;

    const bool sameType = type == lastType;
    lastFrequency = f;
    lastGain = g;
    lastQ = q;
    lastOrder = o;
    lastType = type;

    // The floor of 1 Hz keeps the logarithm finite and at least 0, so a frequency of 0 glides to 1
    // Hz.
    const double targets[4] = { std::log (std::max (f, 1.0)), g, q, std::log (o + 1.0) };
    CVNEasingFloat<double>* ramps[4] = { frequencyRamp.get(), gainRamp.get(), qRamp.get(), orderRamp.get() };

    if (sameType)
    {
        for (int i = 0; i < 4; ++i)
            ramps[i]->setTarget (targets[i]);
        // Already gliding: the scalar filters hold the current state, and copying from the block
        // filters would overwrite it with an old one.
        if (perSample)
            return;

        // The glide continues from the block filters' state.
        for (unsigned c = 0; c < bankA.channels; ++c)
            bankA.scalars[c].copyStateFrom (bankA.vectorized[c]);
        if (twoBanks)
            for (unsigned c = 0; c < bankB.channels; ++c)
                bankB.scalars[c].copyStateFrom (bankB.vectorized[c]);
    }
    else
    {
        // A new type has no meaningful path from the old one, so the parameters jump and the
        // scalar filters start from silence instead of the old type's state.
        for (int i = 0; i < 4; ++i)
            ramps[i]->jumpTo (targets[i]);
        for (auto& s : bankA.scalars)
            s.reset();
        for (auto& s : bankB.scalars)
            s.reset();
        // Second-order low- and high-pass ignore the order.
        twoBanks = type != CVNBiquadLowPass && type != CVNBiquadHighPass;
    }
    // Needed after a jump too: the per-sample path is what computes the new design and then hands
    // it to the block filters.
    perSample = true;
}

// Redesigns a bank only if the parameters or the type differ from those of its last design, so
// calling it repeatedly with settled values costs just the comparison.
void CVNBiquadS::designOne (Bank& bank, double f, double g, double q, double order) noexcept
{
    if (f == bank.designFrequency && g == bank.designGain && order == bank.designOrder && q == bank.designQ
        && bank.designType == lastType)
        return;

    // State left by another order does not belong to the new filter. In two-bank mode this
    // clearing happens where the bank's share of the mix is at or near zero, see designAt.
    if (order != bank.designOrder)
        for (auto& s : bank.scalars)
            s.reset();

    // Unity goes in first, so the coefficients pass audio if the design below is skipped or writes
    // no section. The key is stored before that too, so a design that does not fit is not tried
    // again for the same values.
    bank.setUnity();
    bank.designFrequency = f;
    bank.designGain = g;
    bank.designQ = q;
    bank.designOrder = order;
    bank.designType = lastType;

    // Only one section per bank: a design that would need more passes audio.
    if (designBiquadSectionCount (order, lastType) > bank.maxSections)
        return;

    const unsigned count = designBiquadSections (sections.data(), sampleRate, f, g, q, order, lastType, false);
    bank.designed.count = int (count);
    if (count > 0)
    {
        // Dividing by a0 here lets the recursions leave it out.
        const auto& s = sections[0];
        double* c = bank.designed.coefficients.data();
        c[0] = s.b0 / s.a0;
        c[1] = s.b1 / s.a0;
        c[2] = s.b2 / s.a0;
        c[3] = s.a1 / s.a0;
        c[4] = s.a2 / s.a0;
    }
}

void CVNBiquadS::designAt (double f, double g, double q, double order) noexcept
{
    if (! twoBanks)
    {
        designOne (bankA, f, g, q, std::trunc (order));
        return;
    }

    // Bank A gets the even order and bank B the odd one, with weight being bank A's share. Order
    // 2.75 gives A = 2, B = 3, weight 0.25; order 3.25 gives A = 4, B = 3, weight 0.25. Passing 3,
    // bank A changes order just where its weight is 0, so the change is not heard. From 2 *
    // maxHalfOrder upwards h stays at the odd order below and the fraction is capped at 1, leaving
    // bank A alone at order 2 * maxHalfOrder.
    const double h = order * 0.5 >= double (maxHalfOrder) ? double (2 * maxHalfOrder - 1) : std::trunc (order);
    const double fraction = std::min (order - h, 1.0);
    if (std::fmod (h, 2.0) == 1.0)
    {
        designOne (bankA, f, g, q, h + 1.0);
        designOne (bankB, f, g, q, h);
        weight = fraction;
    }
    else
    {
        designOne (bankA, f, g, q, h);
        designOne (bankB, f, g, q, h + 1.0);
        weight = 1.0 - fraction;
    }
}

void CVNBiquadS::runTwoBanksPerSample (CVNAudioBuffer<double>& buffer, unsigned channels, unsigned n) noexcept
{
    frequencyRamp->advance (n);
    gainRamp->advance (n);
    qRamp->advance (n);
    // Bank B needs the unfiltered input, and bank A overwrites the buffer in place, so the copy
    // has to come before the loop.
    bankBInput->copyFrom (buffer, n);
    orderRamp->advance (n);
    // The ramp delivers order + 1; this restores the order.
    vCVN_vAddScalar (orderRamp->getValues(), -1.0, orders.data(), n);

    const double* fv = frequencyRamp->getValues();
    const double* gv = gainRamp->getValues();
    const double* qv = qRamp->getValues();
    unsigned k = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        // k starts at 0 in every block, so the first sample gets a design. With an interval of 4
        // the designs fall on samples 0, 4 and 8; with 0 or 1 they fall on every sample.
        if (k == 0 || k >= designInterval)
            designAt (fv[i], gv[i], qv[i], orders[i]);
        // Kept per sample because the mix runs after the loop, when weight holds only the last
        // value.
        weights[i] = weight;
        for (unsigned c = 0; c < channels; ++c)
        {
            auto& a = bankA.scalars[c];
            auto& b = bankB.scalars[c];
            a.setSections (uint32_t (bankA.designed.count), bankA.designed.coefficients.data());
            b.setSections (uint32_t (bankB.designed.count), bankB.designed.coefficients.data());
            double& x = buffer.getChannel (c)[i];
            x = a.processSample (x);
            double& y = bankBInput->getChannel (c)[i];
            y = b.processSample (y);
        }
        k = k < designInterval ? k + 1 : 1;
    }

    for (unsigned c = 0; c < channels; ++c)
        simdDispatcher->crossfadeDouble (buffer.getChannel (c), bankBInput->getChannel (c), weights.data(), buffer.getChannel (c), int (n));

    // The glide is over: the block filters take the scalar filters' state and coefficients, so the
    // next block continues without a break.
    if (! anyRamping())
    {
        perSample = false;
        for (unsigned c = 0; c < channels; ++c)
        {
            bankA.vectorized[c].copyStateFrom (bankA.scalars[c]);
            bankA.vectorized[c].setSections (uint32_t (bankA.designed.count), bankA.designed.coefficients.data());
            bankB.vectorized[c].copyStateFrom (bankB.scalars[c]);
            bankB.vectorized[c].setSections (uint32_t (bankB.designed.count), bankB.designed.coefficients.data());
        }
    }
}

void CVNBiquadS::runOneBankPerSample (CVNAudioBuffer<double>& buffer, unsigned channels, unsigned n) noexcept
{
    frequencyRamp->advance (n);
    gainRamp->advance (n);
    qRamp->advance (n);
    const double* fv = frequencyRamp->getValues();
    const double* gv = gainRamp->getValues();
    const double* qv = qRamp->getValues();

    if (designInterval > 0)
    {
        // Between designs the coefficients glide linearly from the previous design to the
        // latest; the first sample after a design still uses the previous one.
        const unsigned N = designInterval;
        unsigned k = 0;
        for (unsigned j = 0; j < n; ++j)
        {
            // One cycle lasts N + 1 samples. With N = 3, designs fall on samples 0, 4 and 8, and
            // samples 1 to 3 use t = 0.25, 0.5 and 0.75. Sample 4 uses the design made at sample 0
            // in full, completing that glide, before the next one is computed.
            if (k > N)
                k = 0;
            if (k == 0)
            {
                // The copies must come before designAt, which overwrites designed.
                bankA.previousDesign.coefficients = bankA.designed.coefficients;
                bankA.previousDesign.count = bankA.designed.count;
                bankA.interpolated.coefficients = bankA.designed.coefficients;
                bankA.interpolated.count = bankA.designed.count;
                designAt (fv[j], gv[j], qv[j], 0.0);
            }
            else
            {
                const double t = double (k) / double (N + 1);
                vCVN_vLerpScalar (bankA.designed.coefficients.data(), bankA.previousDesign.coefficients.data(), t,
                                  bankA.interpolated.coefficients.data(), 5);
                // The larger count keeps a section running while either end of the glide uses it.
                bankA.interpolated.count = std::max (bankA.designed.count, bankA.previousDesign.count);
            }
            for (unsigned c = 0; c < channels; ++c)
            {
                auto& a = bankA.scalars[c];
                a.setSections (uint32_t (bankA.interpolated.count), bankA.interpolated.coefficients.data());
                double& x = buffer.getChannel (c)[j];
                x = a.processSample (x);
            }
            ++k;
        }
    }
    else
        glideSecondOrder (buffer, channels, n, fv, gv, qv);

    // The order ramp is left out because this path does not advance it; a changed order would
    // otherwise hold the filter in per-sample mode.
    if (! frequencyRamp->isRamping() && ! gainRamp->isRamping() && ! qRamp->isRamping())
    {
        perSample = false;
        for (unsigned c = 0; c < channels; ++c)
        {
            bankA.vectorized[c].copyStateFrom (bankA.scalars[c]);
            bankA.vectorized[c].setSections (uint32_t (bankA.designed.count), bankA.designed.coefficients.data());
        }
    }
}

// Filters a block with its own coefficients for each sample. It needs n of at least 1 and at most
// maxBlockSize, which process ensures.
void CVNBiquadS::glideSecondOrder (CVNAudioBuffer<double>& buffer, unsigned channels, unsigned n, const double* fv,
                                   const double* gv, const double* qv) noexcept
{
    // One bank runs only the second-order low- and high-pass (one section, order 0). The
    // block's designs come first (their sines and cosines over the block, within a few
    // units in the last place of the library's), then the recursion reads them: per sample
    // the arithmetic of setSections and processSample, without the per-sample calls.
    Bank& bank = bankA;
    // Same rule as in designOne, which this path bypasses: state from another order is dropped.
    if (bank.designOrder != 0.0)
        for (auto& s : bank.scalars)
            s.reset();

    // Five arrays lie one after another in glideDesigns, which holds 5 * maxBlockSize values.
    // Since n does not exceed the stride, they cannot overlap, as the design call requires.
    const unsigned stride = maxBlockSize;
    double* b0 = glideDesigns.data();
    double* b1 = b0 + stride;
    double* b2 = b1 + stride;
    double* a1 = b2 + stride;
    double* a2 = a1 + stride;
    designBiquadPassGlide (b0, b1, b2, a1, a2, sampleRate, fv, qv, n, lastType == CVNBiquadHighPass);

    // The last sample's design becomes the bank's current one, together with its key, so the
    // hand-over to the block filters and later comparisons in designOne see what was really run.
    const auto last = n - 1;
    double* d = bank.designed.coefficients.data();
    d[0] = b0[last];
    d[1] = b1[last];
    d[2] = b2[last];
    d[3] = a1[last];
    d[4] = a2[last];
    bank.designed.count = 1;
    bank.designFrequency = fv[last];
    bank.designGain = gv[last];
    bank.designQ = qv[last];
    bank.designOrder = 0.0;
    bank.designType = lastType;

    unsigned c = 0;
    if (channels >= 2)
    {
        // Two channels side by side: their recursions overlap.
        double sl[2], sr[2];
        // The state is worked on in local variables and written back after the loop.
        bank.scalars[0].getState (sl);
        bank.scalars[1].getState (sr);
        double l0 = sl[0], l1 = sl[1], r0 = sr[0], r1 = sr[1];
        double* xl = buffer.getChannel (0);
        double* xr = buffer.getChannel (1);
        for (unsigned i = 0; i < n; ++i)
        {
            const double u = xl[i], v = xr[i];
            const double yu = b0[i] * u + l0;
            const double yv = b0[i] * v + r0;
            // The first state takes the old value of the second, so it must be updated before it.
            // From zero state, an input of 1 gives b0 and leaves b1 - a1 * b0, which is the next
            // output if the input is then 0.
            l0 = b1[i] * u + l1 - a1[i] * yu;
            r0 = b1[i] * v + r1 - a1[i] * yv;
            l1 = b2[i] * u - a2[i] * yu;
            r1 = b2[i] * v - a2[i] * yv;
            xl[i] = yu;
            xr[i] = yv;
        }
        sl[0] = l0;
        sl[1] = l1;
        sr[0] = r0;
        sr[1] = r1;
        // The scalar filters receive the final coefficients and state, so the next glide block or
        // the hand-over continues from this sample.
        bank.scalars[0].setSections (1, d);
        bank.scalars[0].setState (sl);
        bank.scalars[1].setSections (1, d);
        bank.scalars[1].setState (sr);
        c = 2;
    }
    // Takes the channels after the pair, or a single channel, with the same recursion.
    for (; c < channels; ++c)
    {
        double st[2];
        bank.scalars[c].getState (st);
        double s0 = st[0], s1 = st[1];
        double* x = buffer.getChannel (c);
        for (unsigned i = 0; i < n; ++i)
        {
            const double u = x[i];
            const double y = b0[i] * u + s0;
            s0 = b1[i] * u + s1 - a1[i] * y;
            s1 = b2[i] * u - a2[i] * y;
            x[i] = y;
        }
        st[0] = s0;
        st[1] = s1;
        bank.scalars[c].setSections (1, d);
        bank.scalars[c].setState (st);
    }
}

void CVNBiquadS::process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept
{
    // An empty block must stop here, as glideSecondOrder reads element n - 1.
    if (n == 0)
        return;
    // The ramps and work arrays are sized for maxBlockSize, so samples beyond it are left
    // unfiltered.
    n = std::min (n, maxBlockSize);
    const unsigned channels = std::min<unsigned> (buffer.getNumChannels(), bankA.channels);

    if (perSample && twoBanks)
        runTwoBanksPerSample (buffer, channels, n);
    else if (perSample)
        runOneBankPerSample (buffer, channels, n);
    else if (twoBanks)
    {
        // Settled two-bank mode: both banks filter the same input, and a single weight serves the
        // whole block because the order no longer moves.
        bankBInput->copyFrom (buffer, n);
        runBank (bankA, buffer, channels, n);
        runBank (bankB, *bankBInput, channels, n);
        for (unsigned c = 0; c < channels; ++c)
            vCVN_vLerpScalar (buffer.getChannel (c), bankBInput->getChannel (c), weight, buffer.getChannel (c), n);
    }
    else
        runBank (bankA, buffer, channels, n);
}

// Runs the settled filters in place, with exactly two channels going through the pair routine
// together.
void CVNBiquadS::runBank (Bank& bank, CVNAudioBuffer<double>& buffer, unsigned channels, unsigned n) noexcept
{
    if (channels == 2)
    {
        vCVN_biquad::processPair (bank.vectorized[0], buffer.getChannel (0), bank.vectorized[1], buffer.getChannel (1), n);
        return;
    }
    for (unsigned c = 0; c < channels; ++c)
        bank.vectorized[c].process (buffer.getChannel (c), n);
}

// perSample and the stored designs are left as they are, so a reset during a glide stays on the
// per-sample path until a process call finds the ramps settled.
void CVNBiquadS::reset() noexcept
{
    bankA.resetAll();
    bankB.resetAll();
    for (auto* ramp : { frequencyRamp.get(), gainRamp.get(), qRamp.get(), orderRamp.get() })
        ramp->reset();
}
