#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/vCVN_FFT.h"

#include <atomic>
#include <memory>
#include <vector>

/** One partition of the partitioned convolver (CVNVBConv, which uses it as
    CVNVBConv::Partition): FFT convolution of a kernel segment of L = N / 2 samples with
    blocks of at most L input samples, by overlap-add on N-point transforms.

    A partition either owns its transforms and its product accumulator or shares them
    with a donor partition of the same size (built from it), so partitions of one length
    run one pair of transform objects: such partitions must run on one thread at a time.

    Construction allocates; loadKernel, process and processLongPartitions allocate
    nothing (audio or worker thread). */
class CVNVBConvPartition
{
public:
    /** A partition of transform length fftSize (a power of two >= 2) owning its
        transforms, product and work arrays. */
    explicit CVNVBConvPartition (unsigned fftSize);

    /** A partition of donor's size sharing donor's transforms and product accumulator;
        its work arrays are copies of donor's. */
    explicit CVNVBConvPartition (const CVNVBConvPartition& donor, bool sharing);

    /** Zero-pads count <= N samples of segment to N and stores their unscaled forward
        complex transform as the kernel spectrum. */
    void loadKernel (const float* segment, unsigned count) noexcept;

    /** Convolves count <= L samples of src with the kernel into dst (overlap-add; the
        part of the result beyond the block is carried to the next call). */
    void process (const float* src, float* dst, unsigned count) noexcept;

    /** The frequency-domain delay line of a convolver's long partitions (index 3 up, all
        of one length; 4 and up share partition 4's product). Partition 3 must already have
        transformed the newest input in its own process. Shifts the input spectra one
        partition up, accumulates every spectrum times its kernel into partition 4's
        product and writes L samples of long-partition output into out. progress, when
        given, receives the partition index before each step. Does nothing with fewer than
        five partitions. */
    static void processLongPartitions (const std::vector<std::unique_ptr<CVNVBConvPartition>>& partitions,
                                       float* out, std::atomic<int>* progress = nullptr) noexcept;

    unsigned getFFTSize() const noexcept { return N; }
    unsigned getSegmentLength() const noexcept { return L; }
    bool isSharing() const noexcept { return shares != 0; }

    CVNVBConvPartition& operator= (const CVNVBConvPartition&) = delete;

private:
    int shares = 0;
    unsigned N = 0, L = 0;
    CVNArray<float> tail;
    CVNArray<float> inputRe, inputIm;
    CVNArray<float> ownProductRe, ownProductIm;
    float* productRe = nullptr;
    float* productIm = nullptr;
    CVNArray<float> kernelRe, kernelIm;
    CVNAudioBuffer<float> loadBuffer;
    std::shared_ptr<vCVN_FFT::Fwd_CtoC<float>> forward;
    std::shared_ptr<vCVN_FFT::Inv_CtoR<float>> inverse;
    CVNArray<float> inputScratch, outputScratch;
    unsigned lastCount = 0;
};
