#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNHalfSizeRealFFT.h"
#include "dsp/library/vCVN_FFT.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

/** One partition of the partitioned convolver (CVNVBConv, which uses it as
    CVNVBConv::Partition): FFT convolution of a kernel segment of L = N / 2 samples with
    blocks of at most L input samples, by overlap-add on N-point transforms.

    The signals are real, so the partition works on real transforms: every spectrum
    holds the N/2 bins of the split packed layout (re[0] the DC bin, im[0] the Nyquist
    bin, both real), half the work and memory of full complex spectra. A real transform
    of N points runs as a complex transform of N/2 points over the even and odd samples
    with one twiddle pass, which the complex transforms do faster than the real ones.

    A partition either owns its transforms and its product accumulator or shares them
    with a donor partition of the same size (built from it), so partitions of one length
    run one pair of transform objects: such partitions must run on one thread at a time.

    Construction allocates; everything else allocates nothing (audio or worker thread). */
class CVNVBConvPartition
{
public:
    /** A partition of transform length fftSize (a power of two >= 2) owning its
        transforms, product and work arrays. */
    explicit CVNVBConvPartition (unsigned fftSize);

    /** A partition of donor's size sharing donor's transforms and product accumulator
        when sharing is set; its work arrays are copies of donor's. */
    explicit CVNVBConvPartition (const CVNVBConvPartition& donor, bool sharing);

    /** Zero-pads count <= N samples of segment to N and stores their unscaled forward
        transform as the kernel spectrum. segment may be null when count is 0. */
    void loadKernel (const float* segment, unsigned count) noexcept;

    /** Silences the partition's input history: input spectrum, overlap tail, work input
        and, when owned, the product. The kernel stays. */
    void reset() noexcept;

    /** A long partition's part of reset: the input spectrum it holds now (in the delay
        line of accumulateLongPartitions, the storage of whichever partition it came from). */
    void clearInput() noexcept;

    /** The accumulator's part of reset (partition 4 of a convolver with long partitions):
        the product partition 3 adds to, and no sum taken ahead. */
    void clearProduct() noexcept;

    /** Lets process take short blocks (at most a sixteenth of the hop) in the time domain,
        each input sample adding its scaled kernel to the overlap tail: for them that is
        cheaper than a pair of transforms of the full size. Both ways leave the same tail,
        so blocks of any sizes mix. Call before loadKernel; allocates. */
    void allowDirect();

    /** Convolves count <= L samples of src with the kernel into dst (overlap-add; the
        part of the result beyond the block is carried to the next call). */
    void process (const float* src, float* dst, unsigned count) noexcept;

    /** Partition 3 of a convolver whose long partitions accumulate ahead: like process,
        but the block's spectrum times the kernel is added to accumulator's product, which
        accumulateLongPartitions filled one period earlier, so one inverse transform serves
        every partition of this length. accumulator (partition 4) must not run meanwhile;
        its product is used up. */
    void processWithAccumulator (const float* src, float* dst, unsigned count, CVNVBConvPartition& accumulator) noexcept;

    /** processWithAccumulator in two halves, which may run in different blocks: the
        forward transform and the products, then the inverse transform and the overlap. */
    void accumulateInto (const float* src, unsigned count, CVNVBConvPartition& accumulator) noexcept;
    void finishFromAccumulator (float* dst, unsigned count, CVNVBConvPartition& accumulator) noexcept;

    /** One period of the long partitions ahead of partition 3: moves the delay line one
        step as processLongPartitions does and writes the sum over partitions 4 up to
        count - 1 of spectrum times kernel into partition 4's product, which partition 3's
        processWithAccumulator completes and transforms in the next period.

        With six partitions or more, every other call also sums the next period's products
        of partitions 5 up (their spectra then are the ones one partition lower now), in
        the same pass over the kernels, so each kernel and spectrum streams from memory
        once per two periods; the call after it only adds partition 4's product. The sums
        are the same, term by term in the same order, as those of one period at a time. */
    static void accumulateLongPartitions (const std::vector<std::unique_ptr<CVNVBConvPartition>>& partitions,
                                          std::atomic<int>* progress = nullptr,
                                          std::size_t count = static_cast<std::size_t> (-1)) noexcept;

    /** The frequency-domain delay line of a convolver's long partitions: partitions 3 up
        to count - 1 (count defaults to all), all of one length, 4 and up sharing partition
        4's product. Partition 3 must already have transformed the newest input in its own
        process. Moves every input spectrum one partition up (partition 3's newest becomes
        partition 4's), accumulates every spectrum times its kernel into partition 4's
        product and writes L samples of long-partition output into out. progress, when
        given, receives the partition index before each step. Does nothing with fewer than
        five partitions. */
    static void processLongPartitions (const std::vector<std::unique_ptr<CVNVBConvPartition>>& partitions,
                                       float* out, std::atomic<int>* progress = nullptr,
                                       std::size_t count = static_cast<std::size_t> (-1)) noexcept;

    /** True on partition 4 when its next accumulateLongPartitions only completes a sum
        taken ahead: one product, too short a job to wake a worker for. */
    bool hasSumAhead() const noexcept { return aheadReady; }

    unsigned getFFTSize() const noexcept { return N; }
    unsigned getSegmentLength() const noexcept { return L; }
    bool isSharing() const noexcept { return shares != 0; }

    CVNVBConvPartition& operator= (const CVNVBConvPartition&) = delete;

private:
    void takeInput (const float* src, unsigned count) noexcept;
    void overlapAdd (float* dst, unsigned count) noexcept;
    void processDirect (const float* src, float* dst, unsigned count) noexcept;

    int shares = 0;
    unsigned N = 0, L = 0;
    CVNArray<float> tail;
    // The delay line moves spectra by handing their storage on, never by copying, so
    // the input spectrum is reached through pointers into one partition's storage.
    CVNArray<float> inputStorageRe, inputStorageIm;
    float* inputRe = nullptr;
    float* inputIm = nullptr;
    CVNArray<float> ownProductRe, ownProductIm;
    float* productRe = nullptr;
    float* productIm = nullptr;
    // Partition 4's sum of the next period but one, partitions 5 up, while aheadReady;
    // it changes places with the product when it is completed.
    CVNArray<float> aheadStorageRe, aheadStorageIm;
    float* aheadRe = nullptr;
    float* aheadIm = nullptr;
    float aheadDc = 0.0f, aheadNyquist = 0.0f;
    bool aheadReady = false;
    CVNArray<float> kernelRe, kernelIm;
    std::shared_ptr<CVNHalfSizeRealFFT> transform;
    CVNArray<float> inputScratch, outputScratch;
    // inputScratch holds zeros from here on.
    unsigned zeroFrom = 0;
    // The kernel in the time domain (L taps) and 2 L of output work, when allowed.
    CVNArray<float> taps, directWork;
};
