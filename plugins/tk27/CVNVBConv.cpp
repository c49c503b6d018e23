#include "plugins/tk27/CVNVBConv.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <xmmintrin.h>

namespace
{
    unsigned nextPowerOfTwo (unsigned n) noexcept
    {
        unsigned p = 2;
        while (p < n)
            p <<= 1;
        return p;
    }
}

namespace
{
    unsigned log2Of (unsigned n) noexcept
    {
        unsigned k = 0;
        while ((2u << k) <= n)
            ++k;
        return k;
    }

    // Costs per sample in tenths of a uniform deep partition's products (the deep
    // partitions sum two periods per pass over their kernels; a level's partitions take a
    // pass each, about 1.6 times as much). A level's pair of transforms of N points per hop
    // of N / 2 costs about as much as 35 uniform partitions at N = 2^14, 3.5 more per
    // doubling (measured on the real transforms beside the products, worker included).
    constexpr unsigned uniformPartitionCost = 10, levelPartitionCost = 16;

    unsigned levelTransformCost (unsigned hop) noexcept
    {
        const unsigned bits = log2Of (2 * hop);
        return bits > 5 ? 35 * (bits - 4) : 35;
    }

    // Levels are taken only when they save more than this share (in 1/16) of the uniform
    // tail's cost: the job then runs every period, and the estimates are rough.
    constexpr unsigned requiredSaving = 2;

    struct LevelSpan
    {
        unsigned hop, offset, count;
    };

    /** The levels of factors a response of length samples reaches, on stage-3 hop P:
        level i of hop H starts at 2 H and runs up to the next level's start, the last one
        to the response's end. */
    std::vector<LevelSpan> levelSpans (unsigned P, unsigned length, const std::vector<unsigned>& factors)
    {
        std::vector<LevelSpan> spans;
        unsigned long long hop = P;
        for (unsigned f : factors)
        {
            hop *= f;
            if (f < 2 || 2 * hop >= length || hop > (1u << 30))
                break;
            spans.push_back ({ unsigned (hop), unsigned (2 * hop), 0 });
        }
        for (size_t i = 0; i < spans.size(); ++i)
        {
            const unsigned end = i + 1 < spans.size() ? spans[i + 1].offset : length;
            spans[i].count = (end - spans[i].offset + spans[i].hop - 1) / spans[i].hop;
        }
        return spans;
    }
}

template <typename T>
std::vector<unsigned> CVNVBConv<T>::chooseLevels (unsigned c, unsigned length)
{
    const unsigned P = 2 * c;
    // Estimated products per sample: one per uniform partition past partition 2 and per
    // level partition, plus each level's transforms.
    const auto cost = [P, length] (const std::vector<unsigned>& factors)
    {
        const auto spans = levelSpans (P, length, factors);
        const unsigned uniformEnd = spans.empty() ? length : spans[0].offset;
        unsigned total = uniformPartitionCost * (uniformEnd > P ? (uniformEnd - P + P - 1) / P : 0);
        for (const auto& span : spans)
            total += levelPartitionCost * span.count + levelTransformCost (span.hop);
        return total;
    };

    std::vector<unsigned> best;
    const unsigned uniformCost = cost (best);
    unsigned bestCost = uniformCost - uniformCost * requiredSaving / 16;
    const auto consider = [&] (const std::vector<unsigned>& factors)
    {
        // Factors the response does not reach add nothing: the shortest list wins a tie.
        if (levelSpans (P, length, factors).size() < factors.size())
            return;
        const unsigned candidate = cost (factors);
        if (candidate < bestCost)
        {
            bestCost = candidate;
            best = factors;
        }
    };
    for (unsigned a = 2; a <= 64; a *= 2)
    {
        consider ({ a });
        for (unsigned b = 2; b <= 16; b *= 2)
        {
            consider ({ a, b });
            for (unsigned d = 2; d <= 16; d *= 2)
                consider ({ a, b, d });
        }
    }
    return best;
}

template <typename T>
CVNVBConv<T>::CVNVBConv (unsigned size, unsigned length, std::optional<std::vector<unsigned>> levelFactors)
{
    if (length < size)
    {
        c = nextPowerOfTwo (length);
        length = length == 0 ? 0 : c;
    }
    else
    {
        c = nextPowerOfTwo (size);
    }
    responseLength = length;

    const auto spans = levelSpans (2 * c, length, levelFactors ? *levelFactors : chooseLevels (c, length));
    // The uniform partitions cover the response up to the first level, or all of it.
    const unsigned uniformLength = spans.empty() ? length : spans[0].offset;

    // The smallest number of partitions whose hops cover it.
    long remaining = 2L * (long) uniformLength;
    while (remaining > 0)
    {
        const unsigned k = numPartitions++;
        remaining -= (long) (k < 2 ? c : (k == 2 ? 2 * c : 4 * c));
    }

    for (const auto& span : spans)
        levels.push_back (std::make_unique<CVNVBConvLevel> (span.hop, 2 * c, span.count));

    for (int i = 1; i <= numStages; ++i)
    {
        if ((unsigned) i >= numPartitions)
            break;
        const unsigned capacity = c << (i - 1);
        stageIn[i - 1] = std::make_unique<CVNCircularBuffer<T>> (1u, capacity, false);
        stageOut[i - 1] = std::make_unique<CVNCircularBuffer<T>> (1u, capacity, false);
    }
    primeStages();

    stageScratch = CVNArray<T> (c);
    stage3Scratch = CVNArray<T> (2 * c);
    buildPartitions();
}

template <typename T>
CVNVBConv<T>::~CVNVBConv()
{
    worker.waitUntilIdle();
}

template <typename T>
void CVNVBConv<T>::buildPartitions()
{
    partitions.clear();
    partitions.reserve (numPartitions);
    for (unsigned k = 0; k < numPartitions; ++k)
    {
        if (k == 1)
            partitions.push_back (std::make_unique<Partition> (*partitions[0], true));
        else if (k >= 5)
            partitions.push_back (std::make_unique<Partition> (*partitions[4], true));
        else
            partitions.push_back (std::make_unique<Partition> (2 * partitionHop (k)));
        // Partition 0 takes every chunk, as short as the host's blocks.
        if (k == 0)
            partitions[0]->allowDirect();
    }
}

template <typename T>
unsigned CVNVBConv<T>::partitionHop (unsigned k) const noexcept
{
    if (k >= numPartitions)
        for (const auto& level : levels)
        {
            if (k - numPartitions < level->getCount())
                return level->getHop();
            k -= level->getCount();
        }
    return k < 2 ? c / 2 : (k == 2 ? c : 2 * c);
}

template <typename T>
unsigned CVNVBConv<T>::partitionOffset (unsigned k) const noexcept
{
    if (k >= numPartitions)
        for (const auto& level : levels)
        {
            const unsigned j = k - numPartitions;
            if (j < level->getCount())
                return 2 * level->getHop() + j * level->getHop();
            k -= level->getCount();
        }
    switch (k)
    {
        case 0: return 0;
        case 1: return c / 2;
        case 2: return c;
        default: return (k - 2) * 2 * c;
    }
}

template <typename T>
unsigned CVNVBConv<T>::getNumPartitions() const noexcept
{
    unsigned total = numPartitions;
    for (const auto& level : levels)
        total += level->getCount();
    return total;
}

template <typename T>
unsigned CVNVBConv<T>::getNumActivePartitions() const noexcept
{
    unsigned total = activePartitions;
    for (unsigned i = 0; i < activeLevels; ++i)
        total += levels[i]->getNumActive();
    return total;
}

template <typename T>
void CVNVBConv<T>::setImpulseResponse (const T* samples, unsigned length)
{
    worker.waitUntilIdle();
    ready.store (false, std::memory_order_release);
    deepJobPending = false; // it would accumulate inputs the reload clears
    deepClearPending = deepHistoryStale = false;
    clearNext = -1;         // the stage FIFOs keep their contents

    // The partitions built with the convolver restart with silent inputs and tails; the
    // ones past the new response get a zero kernel, so a shorter response leaves nothing
    // of the old one. The stage FIFOs keep their contents: their fill levels keep the
    // stages aligned.

    unsigned remaining = samples == nullptr ? 0u : std::min (length, responseLength);
    activePartitions = 0;
    for (unsigned k = 0; k < numPartitions; ++k)
    {
        const unsigned count = std::min (remaining, partitionHop (k));
        partitions[k]->reset();
        partitions[k]->loadKernel (count > 0 ? samples + partitionOffset (k) : nullptr, count);
        if (count > 0)
            activePartitions = k + 1;
        remaining -= count;
    }

    const unsigned total = samples == nullptr ? 0u : std::min (length, responseLength);
    activeLevels = 0;
    for (unsigned i = 0; i < levels.size(); ++i)
    {
        const unsigned start = 2 * levels[i]->getHop();
        levels[i]->loadKernels (total > start ? samples + start : nullptr, total > start ? total - start : 0u);
        if (levels[i]->getNumActive() > 0)
            activeLevels = i + 1;
    }

    ready.store (activePartitions > 0, std::memory_order_release);
}

template <typename T>
void CVNVBConv<T>::primeStages() noexcept
{
    for (int s = 0; s < numStages; ++s)
    {
        if (stageIn[s] == nullptr)
            break;
        stageIn[s]->reset();
        stageOut[s]->reset();
        // One hop of zeros between the two FIFOs delays each stage's output by its
        // partition's offset. Zeros on the input side stand for silence before the
        // first sample and move the stage's boundaries earlier by as many samples.
        const unsigned hop = (c << s) / 2;
        const unsigned early = stagePhase[s];
        stageIn[s]->writeValue (T (0), early);
        stageOut[s]->writeValue (T (0), hop - early);
    }
}

template <typename T>
void CVNVBConv<T>::reset() noexcept
{
    clearNow();
}

template <typename T>
void CVNVBConv<T>::clearNow() noexcept
{
    startClear();
    if (! worker.isBusy())
    {
        finishClear();
        return;
    }
    // The deep job in flight reads partition 3 and writes the long partitions and levels:
    // those are cleared before stage 3 next runs (it is the first to use them after a clear,
    // at least a stage-3 hop later), everything else at once. Same result, no waiting.
    const unsigned early = std::min (numPartitions, 3u);
    for (unsigned unit = 0; unit < early; ++unit)
        clearUnit (unit);
    clearNext = -1;
    deepClearPending = true;
}

template <typename T>
void CVNVBConv<T>::clearFromStage3() noexcept
{
    // What the audio thread reads from stage 3 on: partition 3, the accumulator it adds
    // its product to and the levels' outputs. The long partitions' spectra and the levels'
    // history are read only by the deep job: the next one clears them before it reads
    // them, on the worker and within its deadline, so a reset costs a block no more than
    // the first stages. (Not a job of its own: stage 3 would have to wait for that one
    // within a chunk of the reset.) The worker is idle here.
    if (numPartitions > 3)
        partitions[3]->reset();
    if (numPartitions > 4)
    {
        partitions[4]->clearProduct();
        for (const auto& level : levels)
            level->restart();
        deepHistoryStale = true;
    }
}

template <typename T>
void CVNVBConv<T>::clearDeepHistory() noexcept
{
    if (! deepHistoryStale)
        return;
    // Every long partition's spectrum but partition 3's newest (which the delay line
    // moves up next) and the levels' history.
    for (unsigned k = 4; k < activePartitions; ++k)
        partitions[k]->clearInput();
    for (unsigned i = 0; i < activeLevels; ++i)
        levels[i]->clearHistory();
    deepHistoryStale = false;
}

template <typename T>
void CVNVBConv<T>::awaitWorker() noexcept
{
    // Reached only when the worker missed its deadline of at least three chunks (an
    // overloaded machine): the period's sum cannot be completed without it. No lock: spin
    // on its state, letting it have the processor now and then.
    for (unsigned spins = 0; worker.isBusy(); ++spins)
    {
        if ((spins & 63u) == 63u)
            std::this_thread::yield();
        else
            _mm_pause();
    }
}

template <typename T>
bool CVNVBConv<T>::clearStep() noexcept
{
    if (! isReady() || clearNext == int (numClearUnits()))
        return true;
    if (clearNext < 0)
    {
        // The job in flight still reads the partitions: start in a later block, or in
        // process, which may wait for it.
        if (worker.isBusy())
        {
            clearNext = clearWanted;
            return false;
        }
        startClear();
    }
    clearUnit (unsigned (clearNext++));
    return clearNext == int (numClearUnits());
}

template <typename T>
unsigned CVNVBConv<T>::numClearUnits() const noexcept
{
    unsigned units = numPartitions;
    for (const auto& level : levels)
        units += level->getNumClearSteps();
    return units;
}

template <typename T>
void CVNVBConv<T>::clearUnit (unsigned unit) noexcept
{
    if (unit < numPartitions)
    {
        partitions[unit]->reset();
        return;
    }
    unit -= numPartitions;
    for (const auto& level : levels)
    {
        if (unit < level->getNumClearSteps())
        {
            level->clearPiece (unit);
            return;
        }
        unit -= level->getNumClearSteps();
    }
}

template <typename T>
void CVNVBConv<T>::startClear() noexcept
{
    deepJobPending = false;
    deepClearPending = false;
    stage3Half = false;
    primeStages();
    clearNext = 0;
}

template <typename T>
void CVNVBConv<T>::finishClear() noexcept
{
    // The worker is idle (nothing was posted since the clear began).
    for (unsigned unit = unsigned (clearNext); unit < std::min (numPartitions, 3u); ++unit)
        clearUnit (unit);
    if (clearNext < int (numClearUnits()))
        clearFromStage3();
    clearNext = int (numClearUnits());
}

template <typename T>
void CVNVBConv<T>::setStagePhase (unsigned stage, unsigned samples) noexcept
{
    if (stage < 1 || stage > (unsigned) numStages)
        return;
    stagePhase[stage - 1] = samples % ((c << (stage - 1)) / 2);
    reset();
}

template <typename T>
void CVNVBConv<T>::process (const T* in, T* out, unsigned n) noexcept
{
    if (! isReady())
    {
        // A convolver without a response is silent rather than leaving stale output.
        if (n > 0)
            std::memset (out, 0, sizeof (T) * n);
        return;
    }

    if (clearNext == clearWanted)
        clearNow();
    else if (clearNext >= 0)
        finishClear();
    if (clearNext >= 0)
        clearNext = -1;

    const unsigned h = c / 2;
    while (n > 0)
    {
        const unsigned chunk = std::min (n, h);
        processChunk (in, out, chunk);
        in += chunk;
        out += chunk;
        n -= chunk;
    }
}

template <typename T>
void CVNVBConv<T>::processChunk (const T* in, T* out, unsigned n) noexcept
{
    // The deep job of the last stage-3 period is posted one chunk after it: waking the
    // worker then keeps that cost off the chunk that runs the stages. It has the rest of
    // the period (at least three more chunks) to finish.
    // (The slot is free: the job before was waited for at the period's boundary.)
    if (deepJobPending && worker.tryPost ([this] { processDeepPartitions(); }))
        deepJobPending = false;

    const unsigned stages = activePartitions < 2 ? 0u : std::min (activePartitions - 1, (unsigned) numStages);

    for (unsigned s = 0; s < stages; ++s)
        stageIn[s]->write (&in, n);

    bool transformed = false; // stage 1 or 2 ran its transforms in this chunk
    for (unsigned s = 0; s < stages; ++s)
    {
        const unsigned hop = c << s >> 1;
        auto& fifoIn = *stageIn[s];
        if (s == 2 && activePartitions >= 5)
        {
            processStage3 (n, transformed);
            continue;
        }
        if (fifoIn.getCount() < hop)
            continue;
        transformed = true;
        // With chunks that end on the stage boundary, as a host's fixed blocks do, this
        // chunk still takes only earlier output of stage 3, so its transforms wait for the
        // next chunk instead of adding to those of stages 1 and 2, which end here too.
        // (The input FIFO then holds one hop plus at most a chunk, within its capacity.)
        if (s == 2 && stageOut[s]->getCount() >= n)
            continue;

        T* result = s < 2 ? stageScratch.data() : stage3Scratch.data();
        partitions[s + 1]->process (fifoIn.getReadPointer (0), result, hop);

        const T* resultPtr = result;
        stageOut[s]->write (&resultPtr, hop);
        fifoIn.consume (hop);
    }

    partitions[0]->process (in, out, n);

    for (unsigned s = 0; s < stages; ++s)
    {
        simdDispatcher->addInPlaceFloat (stageOut[s]->getReadPointer (0), out, int (n));
        stageOut[s]->consume (n);
    }
}

template <typename T>
void CVNVBConv<T>::processStage3 (unsigned n, bool transformed) noexcept
{
    // Stage 3 with the deep partitions behind it takes the longest transforms of a chunk.
    // Its two halves (the forward transform with the products, then the inverse) run in
    // different chunks while the output FIFO still holds what this chunk reads, and keep
    // off chunks in which stage 1 or 2 ran; whatever is left runs once the output is due.
    const unsigned hop = 2 * c;
    auto& fifoIn = *stageIn[2];
    const bool due = stageOut[2]->getCount() < n;
    bool halved = false;
    // The deep partitions' sum for this period is ready once the worker is idle; a worker
    // still at it (a late job) moves the first half to a later chunk until it is due.
    const bool workerLate = worker.isBusy();
    if (! stage3Half && fifoIn.getCount() >= hop && (due || (! transformed && ! workerLate)))
    {
        // A job that never reached the worker runs here.
        if (deepJobPending)
        {
            deepJobPending = false;
            processDeepPartitions();
        }
        if (workerLate)
            awaitWorker();
        if (deepClearPending)
        {
            deepClearPending = false;
            clearFromStage3();
        }
        // Partition 3 adds its own product and one inverse transform serves them all.
        partitions[3]->accumulateInto (fifoIn.getReadPointer (0), hop, *partitions[4]);
        for (unsigned i = 0; i < activeLevels; ++i)
            levels[i]->push (fifoIn.getReadPointer (0));
        fifoIn.consume (hop);
        stage3Half = halved = true;
    }
    if (! stage3Half || ! (due || (! halved && ! transformed)))
        return;

    T* result = stage3Scratch.data();
    partitions[3]->finishFromAccumulator (result, hop, *partitions[4]);
    for (unsigned i = 0; i < activeLevels; ++i)
        levels[i]->addOutput (result);
    const T* resultPtr = result;
    stageOut[2]->write (&resultPtr, hop);
    stage3Half = false;
    // The worker is idle here (accumulateInto waited for it): a period that only completes
    // the sum taken ahead runs at once rather than paying for a wake-up. The levels work in
    // the other periods (both count periods from the same reset).
    bool levelWork = false;
    for (unsigned i = 0; i < activeLevels; ++i)
        levelWork = levelWork || levels[i]->hasWork();
    if (deepOnWorker && (levelWork || ! partitions[4]->hasSumAhead()))
        deepJobPending = true;
    else
        processDeepPartitions();
}

template <typename T>
void CVNVBConv<T>::processDeepPartitions() noexcept
{
    clearDeepHistory();
    // Partitions past the loaded response hold zero kernels: they are left out.
    Partition::accumulateLongPartitions (partitions, nullptr, activePartitions);
    for (unsigned i = 0; i < activeLevels; ++i)
        levels[i]->step();
}

template class CVNVBConv<float>;
