#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBase.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNChecked.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

/** The library's smoothed parameter value (float or double).

    The owner sets a target when a parameter changes and calls advance (n) once per
    block; the value then offers the block's n samples in `values` (per sample while
    it moves, one repeated constant while it is still). A move follows a cubic that
    starts with the slope of an interrupted move, ends flat, lasts at least a
    quarter of the full ramp time and never passes the old or the new target. By
    default a span of 1 takes 100 ms.

    A chain of transforms (decibels to gain, exp, roots, log, products, quotients and
    powers with other eased values) lets the owner ramp in the unit in which a value
    is smooth and read it in the unit it needs.

    Construction and building the chain allocate (set-up time). Everything else runs
    on the audio thread: no allocation, no lock. After a reset (the DSP instance's
    reset), every target set before the next advance jumps. */
template <typename T>
class CVNEasingFloat : public CVNAudioBase
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    /** Unary transform codes. */
    enum Transform : int
    {
        decibelsToGain = 0,
        exponential = 1,
        absolute = 2,
        square = 3,
        squareRoot = 4,
        cubeRoot = 5,
        fourthRoot = 6,
        oneMinus = 7,
        naturalLog = 8
    };

    /** Two-operand transform kinds (o: the other value). */
    enum Linked : int
    {
        timesOther = 0,
        dividedByOther = 1,
        toThePowerOfOther = 2,
        otherToThePower = 3
    };

    CVNEasingFloat (unsigned maxBlockSize, double sampleRate, std::shared_ptr<CVNResetter> resetter);
    CVNEasingFloat (unsigned maxBlockSize, double sampleRate);
    explicit CVNEasingFloat (const CVNAudioBase::Config& config);
    CVNEasingFloat (CVNEasingFloat&& other);
    ~CVNEasingFloat() override = default;

    CVNEasingFloat (const CVNEasingFloat&) = delete;
    CVNEasingFloat& operator= (const CVNEasingFloat&) = delete;

    void setTarget (T value) noexcept;
    /** As setTarget, with the caller's minimum ramp length in samples. */
    void setTargetSteps (T value, unsigned minSteps) noexcept;
    /** Moves to value in ms milliseconds (whole samples, rounded up); 0 ms jumps. */
    void setTargetInTime (T value, T ms) noexcept;
    /** A full span takes ms milliseconds from now on; 0 ms makes every target jump. */
    void setRampTime (T spanIn, T ms) noexcept;
    /** Goes to value at once; leaves `changed` alone. */
    void jumpTo (T value) noexcept;
    /** Every target set before the end of the next advance jumps. */
    void reset() noexcept override
    {
        snapNext = true;
        resting = false;
    }

    void addTransform (int code);
    /** Nothing when other is null or already depends on this value. other must
        outlive this value and be advanced before it in each block. */
    void addLinked (int kind, CVNEasingFloat* other);

    /** The next n samples, 1 <= n <= maxBlockSize. */
    void advance (unsigned n) noexcept
    {
        // A resting value whose buffer already holds its constant for n samples has
        // nothing to do but end a snap window an owner may have opened directly: previous,
        // current and output already agree. Only this cache line is read (an owner that
        // marks the constant invalid gets the buffer rebuilt).
        if (resting && constantValid && n <= restCount)
        {
            snapNext = false;
            return;
        }
        advanceGeneral (n);
    }

    bool isRamping() const noexcept { return ramping || (linked && isRampingAt (0)); }
    /** Whether advance (n) would change nothing at all (an owner may skip it). */
    bool isIdleFor (unsigned n) const noexcept { return resting && constantValid && n <= restCount && ! snapNext; }
    /** Seconds left of the running move (0 when still). */
    double getRemainingTime() const noexcept;

    T getCurrent() const noexcept { return current; }
    T getTarget() const noexcept { return target; }
    T getPrevious() const noexcept { return previous; }
    T getOutput() const noexcept { return output; }
    const T* getValues() const noexcept { return values.data(); }
    uint32_t getRampLength() const noexcept { return rampLength; }
    uint32_t getRampPosition() const noexcept { return rampPosition; }

    // Block operations over the n samples of the last advance.
    void applyGain (CVNAudioBuffer<T>& buffer, unsigned n) noexcept;
    void applyGain (T* data, unsigned n) noexcept;
    void applyGain (const T* src, T* dst, unsigned n) noexcept;
    /** data / value, sample by sample while moving; nothing for a still 1. */
    void applyInverseGain (CVNAudioBuffer<T>& buffer, unsigned n) noexcept;
    void applyInverseGain (T* data, unsigned n) noexcept;
    /** dst = src + value. */
    void addTo (const T* src, T* dst, unsigned n) noexcept;
    /** dst = b + v (a - b). */
    void crossfade (const T* a, const T* b, T* dst, unsigned n) noexcept;
    /** The same for every channel that a, b and dst have. */
    void crossfade (const CVNAudioBuffer<T>& a, const CVNAudioBuffer<T>& b, CVNAudioBuffer<T>& dst, unsigned n) noexcept;
    /** dst = a sin (v pi/2) + b cos (v pi/2); dst may be a or b. */
    void crossfadeEqualPower (T* scratch, const T* a, const T* b, T* dst, unsigned n) noexcept;
    void crossfadeEqualPower (T* scratch, const CVNAudioBuffer<T>& a, const CVNAudioBuffer<T>& b, CVNAudioBuffer<T>& dst, unsigned n) noexcept;
    /** dst = a max (2v - 1, 0) + b max (1 - 2v, 0); a is scaled in place while moving. */
    void fadeViaSilence (T* scratch, T* a, const T* b, T* dst, unsigned n) noexcept;
    /** dstV = src v, dstOne = src (1 - v). */
    void split (const T* src, T* dstOne, T* dstV, unsigned n) noexcept;
    /** data = max (data, 0)^v. */
    void applyPower (T* data, unsigned n) noexcept;

    CVNArray<T> values;
    T constantValue = 0;
    uint32_t constantCount = 0;
    bool constantValid = false;
    T current = 0;
    T target = 0;
    bool ramping = false;

private:
    // Kept in the padding beside ramping, so that a resting block and isRamping read one
    // cache line. resting: not ramping, no operand, previous == current, output the
    // transformed value, values[0 .. restCount) holding it and nothing set since; every
    // setter, reset and change of the chain clears it. linked: operands is not empty.
    bool resting = false;
    bool linked = false;
    uint32_t restCount = 0;

public:
    T previous = 0;
    T span = 1;
    T rate;
    uint32_t rampLength = 0, rampPosition = 0;
    T curve[4] = {};
    bool snapNext = false;
    bool changed = true;
    CVNChecked<T> minimum, maximum;
    CVNChecked<T> overshootMinimum, overshootMaximum;
    T output = 0;

private:
    struct Operand
    {
        int kind;
        CVNEasingFloat* other;
    };

    struct ChainEntry
    {
        int takesOperand;
        int index;
    };

    void advanceGeneral (unsigned n) noexcept;
    void startRamp (T value, unsigned minSteps) noexcept;
    void targetWith (T value, bool useMinSteps, unsigned minSteps) noexcept;
    void snapTo (T value) noexcept;
    void render (unsigned n) noexcept;
    T clampValue (T v) const noexcept;
    void clampBlock (T* data, unsigned n) const noexcept;
    bool isRampingAt (int depth) const noexcept;
    bool isStill() const noexcept { return ! isRamping(); }
    static bool sameBits (T a, T b) noexcept { return std::memcmp (&a, &b, sizeof (T)) == 0; }

    std::vector<int> unaryKinds;
    std::vector<Operand> operands;
    std::vector<ChainEntry> chain;

    // The unary chain's last still result: the transforms are pure, so the same input
    // (bit for bit) gives the same output without running them again.
    T chainCacheInput = 0, chainCacheOutput = 0;
    bool chainCacheValid = false;
};
