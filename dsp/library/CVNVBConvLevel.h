#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNHalfSizeRealFFT.h"

#include <vector>

/** One level of the partitioned convolver's far tail (CVNVBConv): up to count partitions
    of hop H, each convolved on transforms of 2 H points, in a frequency-domain delay line
    of its own.

    The level is fed the convolver's input a period of P samples at a time (the hop of
    the convolver's uniform partitions; H = m P) and does its work in the odd periods of
    each block of m (hasWork), the periods in which the uniform partitions' job sums two
    periods: the first transforms the block gathered over the last m periods, the ones
    between accumulate the products a band of bins at a time, the last transforms the
    sum back. The output of a block is due once the next block is in, so a level's first
    partition lies 2 H into the response, and a job that takes up to a period is in time.

    Per period the owner calls, in this order: push (the period's input), addOutput (the
    level's output for the next P samples), then step, which may run on another thread
    until the next push.

    Construction allocates; everything else allocates nothing. */
class CVNVBConvLevel
{
public:
    /** hop H and period P powers of two, H >= 2 P; count >= 1 partitions (otherwise
        std::invalid_argument). */
    CVNVBConvLevel (unsigned hop, unsigned period, unsigned count);

    /** Loads the partitions' kernels from the level's part of the response: samples holds
        available samples from the level's first partition on (null when none). Partitions
        past them get zero kernels and are left out. Silences the input history. */
    void loadKernels (const float* samples, unsigned available) noexcept;

    /** Silences the input history and restarts the period count; the kernels stay. */
    void reset() noexcept;

    /** reset in two halves, for an owner whose step runs on another thread: restart is
        what push and addOutput reach (the period count and the output being read),
        clearHistory what only step reads (the block it transforms next, the spectra, the
        sum and the tail). Once both ran, clearHistory after restart and before the first
        step after it, the level continues as after reset. */
    void restart() noexcept;
    void clearHistory() noexcept;

    /** reset in getNumClearSteps pieces of bounded size, for clearing over many blocks:
        once every piece ran the level is as after reset. */
    unsigned getNumClearSteps() const noexcept { return count + 1; }
    void clearPiece (unsigned piece) noexcept;

    /** The next P input samples. */
    void push (const float* in) noexcept;
    /** Adds the level's output for the P samples after the last pushed ones to out. */
    void addOutput (float* out) noexcept;
    /** The work of the period that push began, if any. */
    void step() noexcept;
    /** True when step has work in the period push began (every other period). */
    bool hasWork() const noexcept { return active > 0 && (phase & 1) != 0; }

    unsigned getHop() const noexcept { return H; }
    unsigned getCount() const noexcept { return count; }
    unsigned getNumActive() const noexcept { return active; }

private:
    void accumulateBand (unsigned first, unsigned bins) noexcept;
    float* spectrumRe (unsigned j) noexcept { return spectra.data() + std::size_t ((newest + j) % count) * 2 * H; }
    float* spectrumIm (unsigned j) noexcept { return spectrumRe (j) + H; }

    const unsigned H, P, m, count;
    unsigned active = 0;
    // The period count within a block: push writes at phase - 1 (modulo m); step runs
    // step phase.
    unsigned phase = 0;
    // The spectrum of the newest block sits in slot newest, older ones follow it.
    unsigned newest = 0;
    CVNHalfSizeRealFFT transform;
    CVNArray<float> input;   // 2 H samples: the block being gathered and the last one
    unsigned gathering = 0;  // where the block being gathered starts in input
    CVNArray<float> spectra; // count slots of H bins, re then im
    CVNArray<float> kernels; // count partitions of H bins, re then im
    CVNArray<float> sumRe, sumIm;
    CVNArray<float> work;  // 2 H samples of inverse transform
    CVNArray<float> tail;  // the second half of the last block's output
    CVNArray<float> ready; // the output read during the periods of the block after
};
