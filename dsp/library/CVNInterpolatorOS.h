#pragma once

#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNInterpolator.h"

#include <memory>

/** An interpolator that also owns the pre-filter its oversampled kernel needs: for type 2
    on 2x oversampled data, two peaking sections at a quarter of the sample rate that the
    delay runs on its input before storing it.

    setup allocates; the rest is audio-thread safe. */
template <typename T>
class CVNInterpolatorOS : public CVNInterpolator<T>
{
public:
    CVNInterpolatorOS() = default;
    ~CVNInterpolatorOS() override = default;

    /** Selects the kernel for type and ratio; builds the pre-filter when oversampled. */
    void setup (int type, unsigned blockSize, double sampleRate, unsigned ratio);

    /** The pre-filter, or null when the kernel does not need one. */
    CVNBiquadM<T>* getPreFilter() noexcept { return preFilter.get(); }

private:
    std::unique_ptr<CVNBiquadM<T>> preFilter;
};
