/*
 * Keeps double coefficients, five per section, apart from the cascades that filter the audio. The
 * setters write that table and raise dirty; process picks the change up at the start of a block,
 * either reloading currentCascade from silence or loading nextCascade and fading over to it.
 * processPair runs two filters in one pass when both are steady and otherwise hands each to
 * process. No lock guards the table or the flag, so setters and process must not run concurrently.
 */
#include "dsp/library/CVNBiquad.h"

#include <algorithm>
#include <cstring>

namespace
{
    // A coefficient crossfade takes 150 ms.
    constexpr double crossfadeMs = 150.0;
}

template <typename T>
CVNBiquad<T>::CVNBiquad (const CVNAudioBase::Config& config, unsigned maxSections, bool crossfadingIn)
    : CVNAudioBase (config),
      capacity (std::max (1u, maxSections)),
      crossfading (crossfadingIn),
      coefficients (5u * capacity),
      scratch (crossfadingIn ? config.maxBlockSize : 0u),
      sections (capacity),
      currentCascade (capacity),
      nextCascade (crossfadingIn ? capacity : 0u)
{
    if (crossfading)
    {
        crossfadeRamp = std::make_unique<CVNEasingFloat<T>> (config.maxBlockSize, config.sampleRate);
        crossfadeRamp->setRampTime (T (1), T (crossfadeMs));
        crossfadeRamp->snapNext = true;
    }
    clearCoefficients();
}

template <typename T>
void CVNBiquad<T>::clearCoefficients() noexcept
{
    coefficients.fill (0.0);
    // With b0 = 1 and the other four at 0, a section outputs its input unchanged.
    for (unsigned i = 0; i < capacity; ++i)
        coefficients[5 * i] = 1.0;
    designedCount = 0;
    dirty = true;
}

template <typename T>
void CVNBiquad<T>::setSections (const CVNBiquadSection* s, unsigned count) noexcept
{
    // designedCount never exceeds capacity, so the subtraction cannot wrap. With capacity 4 and 3
    // sections held, a call with 2 stores only the first.
    count = std::min (count, capacity - designedCount);
    for (unsigned i = 0; i < count; ++i)
    {
        double* c = coefficients.data() + 5u * (designedCount + i);
        const double a0 = s[i].a0;
        c[0] = s[i].b0 / a0;
        c[1] = s[i].b1 / a0;
        c[2] = s[i].b2 / a0;
        c[3] = s[i].a1 / a0;
        c[4] = s[i].a2 / a0;
    }
    designedCount += count;
    dirty = true;
}

template <typename T>
void CVNBiquad<T>::setFilter (double frequency, double gainDb, double q, double order, int type) noexcept
{
    clearCoefficients();
    appendDesign (frequency, gainDb, q, order, type, false);
}

template <typename T>
bool CVNBiquad<T>::appendDesign (double frequency, double gainDb, double q, double order, int type, bool invert) noexcept
{
    // The count comes first: the design writes into the section list, which holds the
    // capacity and no more.
    if (designBiquadSectionCount (order, type) > capacity - designedCount)
        return false;
    const unsigned count = designBiquadSections (sections.data(), sampleRate, frequency, gainDb, q, order, type, invert);
    setSections (sections.data(), count);
    return true;
}

template <typename T>
bool CVNBiquad<T>::setSection (unsigned index, const double* b, const double* a) noexcept
{
    if (index >= capacity)
        return false;
    double* c = coefficients.data() + 5u * index;
    c[0] = b[0] / a[0];
    c[1] = b[1] / a[0];
    c[2] = b[2] / a[0];
    c[3] = a[1] / a[0];
    c[4] = a[2] / a[0];
    // Sections not set individually keep what the table held, unity after clearCoefficients. No
    // room is left for appendDesign or setSections until the next clear.
    designedCount = capacity;
    dirty = true;
    return true;
}

template <typename T>
void CVNBiquad<T>::copyCoefficientsFrom (const CVNBiquad& other) noexcept
{
    clearCoefficients();
    designedCount = std::min (other.designedCount, capacity);
    std::memcpy (coefficients.data(), other.coefficients.data(), sizeof (double) * 5u * designedCount);
    dirty = true;
}

template <typename T>
void CVNBiquad<T>::setRampTime (double ms) noexcept
{
    if (crossfadeRamp != nullptr)
        crossfadeRamp->setRampTime (T (1), T (ms));
}

template <typename T>
void CVNBiquad<T>::reset() noexcept
{
    currentCascade.reset();
    if (crossfading)
    {
        nextCascade.reset();
        crossfadeRamp->reset();
    }
}

template <typename T>
bool CVNBiquad<T>::isSteady() const noexcept
{
    // Nothing to design and no crossover running or to start.
    return ! dirty && (! crossfading || ! crossfadeRamp->isRamping());
}

template <typename T>
void CVNBiquad<T>::processQuad (CVNBiquad* const* f, T* const* data, unsigned n) noexcept
{
    processQuads (f, data, 1, n);
}

template <typename T>
void CVNBiquad<T>::processQuads (CVNBiquad* const* f, T* const* data, unsigned groups, unsigned n) noexcept
{
    for (unsigned g = 0; g < groups; ++g)
    {
        // Group g uses entries 4g to 4g + 3: for g = 1, filters 4 and 5 form one pair, 6 and 7 the
        // other.
        processPair (*f[4 * g], data[4 * g], *f[4 * g + 1], data[4 * g + 1], n);
        processPair (*f[4 * g + 2], data[4 * g + 2], *f[4 * g + 3], data[4 * g + 3], n);
    }
}

template <typename T>
void CVNBiquad<T>::processPair (CVNBiquad& a, T* da, CVNBiquad& b, T* db, unsigned n) noexcept
{
    const auto steady = [] (const CVNBiquad& f) { return f.isSteady(); };
    // Loading a design or running a fade needs the per-filter steps in process, so one unsteady
    // filter sends both there.
    if (n == 0 || ! steady (a) || ! steady (b))
    {
        a.process (da, n);
        b.process (db, n);
        return;
    }
    vCVN_biquad::processPair (a.currentCascade, da, b.currentCascade, db, n);
    // The shared pass bypasses process, so the ramps advance here as they would in its steady
    // branch.
    for (auto* f : { &a, &b })
        if (f->crossfading)
            f->crossfadeRamp->advance (n);
}

template <typename T>
void CVNBiquad<T>::process (T* buffer, unsigned n) noexcept
{
    if (n == 0)
        return;

    if (! crossfading)
    {
        if (dirty)
        {
            currentCascade.reset();
            currentCascade.setSections (designedCount, coefficients.data());
            dirty = false;
        }
        currentCascade.process (buffer, n);
        return;
    }

    auto& r = *crossfadeRamp;
    bool started = false;
    // During a fade dirty stays set, so a later change waits; several changes made meanwhile
    // collapse into the table's latest contents.
    if (! r.isRamping() && dirty)
    {
        // The new filter starts from silence; after a reset the ramp jumps straight to 1.
        nextCascade.setSections (designedCount, coefficients.data());
        nextCascade.reset();
        r.jumpTo (T (0));
        r.setTarget (T (1));
        dirty = false;
        started = true;
    }

    // A ramp that jumps straight to 1 is not ramping even though a new filter was just loaded.
    // started keeps that block out of this branch, so the hand-over at the end still happens.
    if (! r.isRamping() && ! started)
    {
        currentCascade.process (buffer, n);
        r.advance (n);
        return;
    }

    // Both filters need the same input and the old one overwrites buffer, so the new one works on
    // a copy. scratch holds maxBlockSize samples, which bounds n.
    std::memcpy (scratch.data(), buffer, sizeof (T) * n);
    vCVN_biquad::processPair (currentCascade, buffer, nextCascade, scratch.data(), n);
    r.advance (n);
    r.crossfade (scratch.data(), buffer, buffer, n);

    // Once the fade is over the new cascade becomes the current one, and nextCascade is free for
    // the next change.
    if (! r.isRamping())
        currentCascade = nextCascade;
}

// The member templates are defined in this file, so other files can link only against these two
// instantiations.
template class CVNBiquad<float>;
template class CVNBiquad<double>;
