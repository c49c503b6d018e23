#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNSingleFunctionWorkThread.h"
#include "dsp/library/CVNVBConvLevel.h"
#include "dsp/library/CVNVBConvPartition.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

/** Zero-latency partitioned convolution of a mono signal with a long impulse
    response, used by the spring reverb (one per response and channel).

    The response is split into partitions of growing length: partition 0 runs on every
    chunk, partitions 1 to 3 each when their stage has gathered one hop of input, and
    all partitions past the fourth form a frequency-domain delay line evaluated once per
    stage-3 period, on the convolver's worker thread when deepOnWorker is set. The deep
    partitions' products are summed one period ahead, so that partition 3 completes the
    sum with its own and one inverse transform serves all partitions of that length.

    A long response ends in levels of longer partitions (CVNVBConvLevel), each level's
    hop a multiple of the one before, the first's of stage 3's: a level of hop H starts
    2 H into the response, so its work can be spread over the stage-3 periods of a block
    and runs with the deep partitions' job. Their transforms cost more per sample than a
    uniform partition's product, their products far less: the levels are chosen by that
    balance (chooseLevels).

    Construction allocates and setImpulseResponse may take long (loader thread);
    process and reset run on the audio thread, allocate nothing and take no lock. The
    worker gets its job without blocking and has at least three chunks to finish it; the
    audio thread waits for it (spinning) only when it has missed that deadline. */
template <typename T>
class CVNVBConv
{
    static_assert (std::is_same_v<T, float>, "the convolver is built for float only");

public:
    using Partition = CVNVBConvPartition;

    /** size: the base FFT size c (rounded up to a power of two); length: the longest
        response this convolver will hold. A response shorter than size shrinks c.
        levelFactors: each tail level's hop over the one before (powers of two >= 2),
        empty for a uniform tail; chosen by chooseLevels when not given. Levels the
        response does not reach are left out. */
    CVNVBConv (unsigned size, unsigned length, std::optional<std::vector<unsigned>> levelFactors = std::nullopt);
    ~CVNVBConv();

    /** Loads a response of up to the constructed length (longer ones are cut); may be
        called again. Not concurrently with process. */
    void setImpulseResponse (const T* samples, unsigned length);

    /** Audio thread. Convolves n samples of any count; writes silence while no response
        is loaded. in and out may not overlap. */
    void process (const T* in, T* out, unsigned n) noexcept;

    /** Audio thread; waits for nothing. Forgets every input so far, keeping the response:
        the output from here on is as from a fresh convolver. */
    void reset() noexcept;

    /** Audio thread, in blocks whose output nobody hears: forgets the input as reset
        does, a partition (or a level's spectrum) per call, so no single block pays for
        clearing seconds of history. True once all is forgotten. A process call completes a clear under way
        (waiting for none of the worker: none is posted meanwhile). */
    bool clearStep() noexcept;

    /** Set-up, before processing (it also resets). Moves the boundaries of stage 1, 2
        or 3 samples (modulo its hop: c/2, c, 2c) earlier without changing the output.
        Stages of equal phase end their periods in one chunk, and so do the stages of
        convolvers fed the same blocks (the spring's four): different phases spread their
        transforms over different chunks. An odd multiple of c/4 keeps stage 3 off the
        boundaries of unmoved stages 1 and 2. Other stages are ignored. */
    void setStagePhase (unsigned stage, unsigned samples) noexcept;

    /** Runs the deep partitions on the worker thread rather than inline. Set it before
        processing starts. */
    bool deepOnWorker = false;

    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    unsigned getBaseSize() const noexcept { return c; }
    /** All partitions, the tail levels' included. */
    unsigned getNumPartitions() const noexcept;
    unsigned getNumActivePartitions() const noexcept;
    /** The tail levels in use (past the uniform partitions). */
    unsigned getNumLevels() const noexcept { return unsigned (levels.size()); }

    /** The offset, in samples, of partition k within the response. */
    unsigned partitionOffset (unsigned k) const noexcept;
    /** The number of response samples partition k covers (half its FFT size). */
    unsigned partitionHop (unsigned k) const noexcept;

    /** The tail levels' factors for a response of length samples on base size c: the
        layout of least estimated work per sample. */
    static std::vector<unsigned> chooseLevels (unsigned c, unsigned length);

private:
    void buildPartitions();
    void primeStages() noexcept;
    void startClear() noexcept;
    void finishClear() noexcept;
    void clearFromStage3() noexcept;
    void clearDeepHistory() noexcept;
    void clearNow() noexcept;
    void awaitWorker() noexcept;
    void processChunk (const T* in, T* out, unsigned n) noexcept;
    void processStage3 (unsigned n, bool transformed) noexcept;
    void processDeepPartitions() noexcept;
    unsigned numClearUnits() const noexcept;
    void clearUnit (unsigned unit) noexcept;

    static constexpr int numStages = 3;

    std::unique_ptr<CVNCircularBuffer<T>> stageIn[numStages], stageOut[numStages];
    std::atomic<bool> ready { false };
    // The uniform partitions (the partitions vector); the levels come after them.
    unsigned numPartitions = 0, activePartitions = 0;
    unsigned activeLevels = 0;
    unsigned c = 0;
    bool deepJobPending = false;
    // A clear left partition 3 on, the long partitions and the levels to the first stage-3
    // step after it, because the worker's job was still using them.
    bool deepClearPending = false;
    // A clear left the long partitions' spectra and the levels' history to the next deep
    // job (set while the worker is idle; the post hands it over).
    bool deepHistoryStale = false;
    // Stage 3's forward transform and products are taken; its inverse is still to run.
    bool stage3Half = false;
    // clearStep's progress: the next piece to clear (a partition, then the levels' pieces);
    // numClearUnits() once the history is silent; clearWanted when it could not start yet, -1 when none is wanted.
    static constexpr int clearWanted = -2;
    int clearNext = -1;
    unsigned stagePhase[3] = {};
    unsigned responseLength = 0;
    CVNSingleFunctionWorkThread worker;
    std::vector<std::unique_ptr<Partition>> partitions;
    std::vector<std::unique_ptr<CVNVBConvLevel>> levels;
    CVNArray<T> stageScratch, stage3Scratch;

    CVNVBConv (const CVNVBConv&) = delete;
    CVNVBConv& operator= (const CVNVBConv&) = delete;
};
