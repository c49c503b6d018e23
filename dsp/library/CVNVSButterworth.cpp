/*
 * Splits a fractional filter order into two whole-order banks and a mix weight, then runs both
 * banks on the same input and blends the results into the caller's buffer. setFilter chooses the
 * orders and the weight target; the process functions copy the input, filter original and copy,
 * and crossfade. The weight ramp is shared by all channels, so it must advance exactly once per
 * block.
 */
#include "dsp/library/CVNVSButterworth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CVNVSButterworth::CVNVSButterworth (int channels, unsigned maxBlockSize, double sampleRate, std::shared_ptr<CVNResetter> resetter)
    : CVNResettable (std::move (resetter)),
      bankA (channels, 1u, maxBlockSize, sampleRate, true),
      bankB (channels, 1u, maxBlockSize, sampleRate, true),
      copyForB (maxBlockSize),
      copyForBRight (maxBlockSize),
      weightRamp (std::make_unique<CVNEasingFloat<double>> (maxBlockSize, sampleRate))
{
    weightRamp->setRampTime (1.0, 150.0);
    weightRamp->snapNext = true;
}

void CVNVSButterworth::setFilter (double frequency, double order, double gainDb) noexcept
{
    // The negated test also catches NaN, which fails every comparison, so NaN and negative orders
    // both become 0.
    if (! (order >= 0.0))
        order = 0.0;

    // The lower order stops at 1, so order 2 or more gives h = 1 and fraction = 1, never a bank
    // above order 2.
    const double h = order >= double (maxOrder) ? double (maxOrder - 1) : std::trunc (order);
    const double fraction = std::min (order - h, 1.0);
    // bankA takes the even order and bankB the odd one. Order 0.3 gives A = 0, B = 1, weight 0.7;
    // order 1.3 gives A = 2, B = 1, weight 0.3. At order 1 the weight is 0, so bankA swaps between
    // orders 0 and 2 while its target share is nil.
    const bool odd = std::fmod (h, 2.0) == 1.0;
    const double orderA = odd ? h + 1.0 : h;
    const double orderB = odd ? h : h + 1.0;

    bankA.setFilter (frequency, gainDb, 0.0, orderA, type);
    bankB.setFilter (frequency, gainDb, 0.0, orderB, type);
    weightRamp->setTarget (odd ? fraction : 1.0 - fraction);
}

void CVNVSButterworth::processChannel (double* buffer, int channel, unsigned n) noexcept
{
    if (channel < 0 || channel >= bankA.getNumChannels())
        return;
    if (channel == 0)
        weightRamp->advance (n);

    // bankA overwrites buffer, so bankB's input must be saved first. n must not exceed the
    // maxBlockSize that sized the copy.
    std::memcpy (copyForB.data(), buffer, sizeof (double) * n);
    bankA.getChannel (channel).process (buffer, n);
    bankB.getChannel (channel).process (copyForB.data(), n);
    // out = bankB + w (bankA - bankB)
    weightRamp->crossfade (buffer, copyForB.data(), buffer, n);
}

void CVNVSButterworth::processPair (double* left, double* right, unsigned n) noexcept
{
    if (bankA.getNumChannels() < 2)
    {
        processChannel (left, 0, n);
        return;
    }
    // One advance serves both channels. It comes after the fallback, because processChannel
    // advances the ramp itself for channel 0.
    weightRamp->advance (n);

    std::memcpy (copyForB.data(), left, sizeof (double) * n);
    std::memcpy (copyForBRight.data(), right, sizeof (double) * n);
    CVNBiquad<double>* filters[4] = { &bankA.getChannel (0), &bankA.getChannel (1), &bankB.getChannel (0), &bankB.getChannel (1) };
    double* data[4] = { left, right, copyForB.data(), copyForBRight.data() };
    CVNBiquad<double>::processQuad (filters, data, n);
    weightRamp->crossfade (left, copyForB.data(), left, n);
    weightRamp->crossfade (right, copyForBRight.data(), right, n);
}

void CVNVSButterworth::processPairs (CVNVSButterworth& a, double* al, double* ar, CVNVSButterworth& b, double* bl, double* br,
                                     unsigned n) noexcept
{
    // If either filter lacks a second channel, both take the separate route, before any ramp has
    // moved.
    if (a.bankA.getNumChannels() < 2 || b.bankA.getNumChannels() < 2)
    {
        a.processPair (al, ar, n);
        b.processPair (bl, br, n);
        return;
    }
    a.weightRamp->advance (n);
    b.weightRamp->advance (n);

    for (auto* f : { &a, &b })
    {
        const bool first = f == &a;
        std::memcpy (f->copyForB.data(), first ? al : bl, sizeof (double) * n);
        std::memcpy (f->copyForBRight.data(), first ? ar : br, sizeof (double) * n);
    }
    // Entry i of filters works on entry i of data, four per filter object, so the two lists must
    // keep the same order.
    CVNBiquad<double>* filters[8] = { &a.bankA.getChannel (0), &a.bankA.getChannel (1), &a.bankB.getChannel (0), &a.bankB.getChannel (1),
                                      &b.bankA.getChannel (0), &b.bankA.getChannel (1), &b.bankB.getChannel (0), &b.bankB.getChannel (1) };
    double* data[8] = { al, ar, a.copyForB.data(), a.copyForBRight.data(), bl, br, b.copyForB.data(), b.copyForBRight.data() };
    CVNBiquad<double>::processQuads (filters, data, 2, n);
    a.weightRamp->crossfade (al, a.copyForB.data(), al, n);
    a.weightRamp->crossfade (ar, a.copyForBRight.data(), ar, n);
    b.weightRamp->crossfade (bl, b.copyForB.data(), bl, n);
    b.weightRamp->crossfade (br, b.copyForBRight.data(), br, n);
}

void CVNVSButterworth::reset() noexcept
{
    // Only the banks are reset; the weight ramp keeps its position and target.
    bankA.reset();
    bankB.reset();
}
