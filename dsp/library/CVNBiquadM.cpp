/*
 * Runs one biquad cascade per channel while keeping the same coefficients in all of them. A design
 * from frequency, gain and Q is computed once, on channel 0, and copied to the other channels, so
 * its cost does not grow with the channel count. Audio then passes in place through the channel's
 * own filter, which holds that channel's state. An empty bank is allowed, so code that needs
 * channel 0 checks for it first.
 */
#include "dsp/library/CVNBiquadM.h"

#include <algorithm>

template <typename T>
CVNBiquadM<T>::CVNBiquadM (const CVNAudioBaseM::Config& config, unsigned maxSections, bool crossfading)
    : CVNResettable (nullptr), numChannels (std::max (0, config.numChannels))
{
    // A negative channel count has been clamped to 0 above, so it gives an empty bank here.
    for (int c = 0; c < numChannels; ++c)
        filters.push_back (std::make_unique<CVNBiquad<T>> (config, maxSections, crossfading));
}

template <typename T>
CVNBiquadM<T>::CVNBiquadM (int channels, unsigned maxSections, unsigned maxBlockSize, double sampleRate, bool crossfading)
    : CVNBiquadM (CVNAudioBaseM::Config (channels, maxBlockSize, sampleRate, nullptr), maxSections, crossfading)
{
}

template <typename T>
CVNBiquadM<T>::CVNBiquadM (int channels, unsigned maxSections, unsigned maxBlockSize, double sampleRate, bool crossfading,
                           std::shared_ptr<CVNResetter> resetter)
    : CVNBiquadM (CVNAudioBaseM::Config (channels, maxBlockSize, sampleRate, std::move (resetter)), maxSections, crossfading)
{
}

template <typename T>
CVNBiquadM<T>::CVNBiquadM (int channels, unsigned maxBlockSize, double sampleRate)
    : CVNBiquadM (CVNAudioBaseM::Config (channels, maxBlockSize, sampleRate, nullptr), 1u, false)
{
}

template <typename T>
void CVNBiquadM<T>::setFilter (double frequency, double gainDb, double q, double order, int type) noexcept
{
    if (filters.empty())
        return;
    filters[0]->setFilter (frequency, gainDb, q, order, type);
    for (size_t c = 1; c < filters.size(); ++c)
        filters[c]->copyCoefficientsFrom (*filters[0]);
}

template <typename T>
bool CVNBiquadM<T>::setSections (const CVNBiquadSpec* rows, size_t count) noexcept
{
    // Without channels nothing can be loaded, so only an empty description counts as fitted.
    if (filters.empty())
        return count == 0;
    auto& first = *filters[0];
    first.clearCoefficients();
    bool fitted = true;
    // Stops at the first row that fails, even if a later one would fit. With a capacity of 2 and
    // rows needing 1, 2 and 1 sections, only the first row is kept.
    for (size_t i = 0; i < count && fitted; ++i)
        fitted = first.appendDesign (rows[i].frequency, rows[i].gain, rows[i].q, rows[i].order, rows[i].type, rows[i].invert);
    // Also done after a cut, so the channels stay alike when the result is false.
    for (size_t c = 1; c < filters.size(); ++c)
        filters[c]->copyCoefficientsFrom (first);
    return fitted;
}

template <typename T>
void CVNBiquadM<T>::setUnity() noexcept
{
    for (auto& f : filters)
        f->clearCoefficients();
}

template <typename T>
bool CVNBiquadM<T>::setSection (const double* b, const double* a, unsigned index) noexcept
{
    bool set = true;
    // The call stands left of && so that a failure in one channel does not skip the remaining
    // ones.
    for (auto& f : filters)
        set = f->setSection (index, b, a) && set;
    return set;
}

template <typename T>
void CVNBiquadM<T>::process (CVNAudioBuffer<T>& buffer, unsigned n) noexcept
{
    // The pair routine is chosen by the channels in common, so a larger bank given a stereo buffer
    // uses it too.
    const size_t channels = std::min<size_t> (filters.size(), buffer.getNumChannels());
    if (channels == 2)
    {
        CVNBiquad<T>::processPair (*filters[0], buffer.getChannel (0), *filters[1], buffer.getChannel (1), n);
        return;
    }
    for (size_t c = 0; c < channels; ++c)
        filters[c]->process (buffer.getChannel (uint32_t (c)), n);
}

template <typename T>
void CVNBiquadM<T>::setRampTime (double ms) noexcept
{
    for (auto& f : filters)
        f->setRampTime (ms);
}

template <typename T>
void CVNBiquadM<T>::reset() noexcept
{
    for (auto& f : filters)
        f->reset();
    // The ramp pointer is tested because a filter may have none.
    for (auto& f : filters)
        if (auto* ramp = f->getCrossfadeRamp())
            ramp->reset();
}

// The template bodies live in this source file, so other files can link only to these two
// instantiations.
template class CVNBiquadM<float>;
template class CVNBiquadM<double>;
