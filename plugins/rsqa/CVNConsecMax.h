#pragma once

#include "plugins/rsqa/CVNConsec.h"

/** The sliding maximum out[i] = max (src[i .. i + window - 1]) at three comparisons per
    sample whatever the window: the input is cut into runs of window samples, each gets a
    forward and a backward running maximum, and out[i] = max (backward[i], forward[i +
    window - 1]) (van Herk / Gil-Werman).

    Built for blocks of up to maxBlockSize outputs and inputs of up to maxInput samples
    (maxBlockSize + the largest window - 1). */
template <typename T>
class CVNConsecMax : public CVNConsec<T>
{
public:
    CVNConsecMax (unsigned maxBlockSize, unsigned maxInput);
    ~CVNConsecMax() override = default;

    /** n + window - 1 must not exceed maxInput; longer requests are cut to fit. */
    void process (const T* src, unsigned window, unsigned n) noexcept override;

private:
    CVNArray<T> forward, backward;
};
