#pragma once

#include "dsp/library/CVNArray.h"

/** A sliding-window statistic over a run of samples: process reads n + window - 1 samples
    and writes n results (result i covers inputs i .. i + window - 1) to the output array.
    The compressor's look-ahead peak hold holds one through this base.

    Construction allocates; process runs on the audio thread without allocation. */
template <typename T>
class CVNConsec
{
public:
    explicit CVNConsec (unsigned maxBlockSize) : output (maxBlockSize) {}
    virtual ~CVNConsec() = default;

    /** n <= the output's size; window >= 1. */
    virtual void process (const T* src, unsigned window, unsigned n) noexcept = 0;

    const T* getOutput() const noexcept { return output.data(); }

    CVNConsec (const CVNConsec&) = delete;
    CVNConsec& operator= (const CVNConsec&) = delete;

protected:
    CVNArray<T> output;
};
