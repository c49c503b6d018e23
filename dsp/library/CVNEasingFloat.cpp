/*
 * Produces a parameter value that moves to its targets along cubic curves, one sample at a time,
 * and applies it to audio. Setting a target fixes the curve and its length; advancing a block
 * evaluates the curve into a buffer, and rendering then runs that buffer, or a single number when
 * nothing moves, through a chain of transforms and linked values. The block operations read the
 * rendered buffer and take shortcuts while it is constant. A linked value must be advanced before
 * the one that reads it, because rendering uses the buffer and output it finds there.
 */
#include "dsp/library/CVNEasingFloat.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Bounds the recursion of isRampingAt, so that values linked in a long loop cannot make it run
    // forever.
    constexpr int maxOperandDepth = 32;

    // As a rate, this means that new targets are reached at once.
    template <typename T>
    constexpr T infinity = std::numeric_limits<T>::infinity();

    // Ramp lengths come from quotients of T values that are meant to be whole
    // (10 ms at 44.1 kHz is 441 samples); a rounding error of a few ulps must not
    // add a sample.
    template <typename T>
    uint32_t wholeSamplesAtLeast (double q) noexcept
    {
        // For float, a quotient of 441.0001 is lowered by about 0.00018 before rounding up and
        // gives 441, where a plain ceil would give 442.
        const double tolerance = std::is_same_v<T, float> ? 4e-7 : 1e-12;
        // Written as a negation so that NaN also returns 0.
        if (! (q > 0.0))
            return 0;
        // Keeps the conversion below within the range of 32 bits, also for an infinite quotient.
        if (q >= 4.0e9)
            return 4000000000u;
        return static_cast<uint32_t> (std::ceil (q - q * tolerance));
    }

    // Scalar form of the transform codes, used for still values and for codes without a block
    // version in render. Code 0 turns decibels into a linear gain, as in 20 to 10. Codes 5 and 6
    // are the cube and fourth roots taken through the logarithm: 8 gives 2 and 16 gives 2, zero
    // gives 0 and negative input gives NaN. An unknown code passes x through.
    template <typename T>
    T unary (int code, T x) noexcept
    {
        switch (code)
        {
            case 0: return std::exp (x * static_cast<T> (0.11512925464970228));
            case 1: return std::exp (x);
            case 2: return std::abs (x);
            case 3: return x * x;
            case 4: return std::sqrt (x);
            case 5: return std::exp (std::log (x) * (T (1) / T (3)));
            case 6: return std::exp (std::log (x) * T (0.25));
            case 7: return T (1) - x;
            case 8: return std::log (x);
            default: return x;
        }
    }

    // x is the value built up so far and o the linked one. Kinds 2 and 3 differ in which of them
    // is the base: for x = 3 and o = 2 they give 9 and 8.
    template <typename T>
    T binary (int kind, T x, T o) noexcept
    {
        switch (kind)
        {
            case 0: return x * o;
            case 1: return x / o;
            case 2: return std::pow (x, o);
            case 3: return std::pow (o, x);
            default: return x;
        }
    }

    template <typename T>
    void copy (const T* src, T* dst, unsigned n) noexcept
    {
        if (src != dst)
            std::memmove (dst, src, n * sizeof (T));
    }

    template <typename T>
    void scaleInto (const T* src, T s, T* dst, unsigned n) noexcept { vCVN_vScale (src, s, dst, n); }

    template <typename T>
    void multiply (const T* a, const T* b, T* dst, unsigned n) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            simdDispatcher->multiplyFloat (a, b, dst, static_cast<int> (n));
        else
            simdDispatcher->multiplyDouble (a, b, dst, static_cast<int> (n));
    }

    template <typename T>
    constexpr T halfPi = std::is_same_v<T, float> ? T (1.5707964f) : T (1.5707963267948966);
}

// The starting rate is 10 units per second, so at 48 kHz a move of 1 needs at least 4800 samples.
// The buffer has at least one element, and rendering one sample makes values[0] readable before
// the first block.
template <typename T>
CVNEasingFloat<T>::CVNEasingFloat (const CVNAudioBase::Config& config)
    : CVNAudioBase (config), values (std::max (config.maxBlockSize, 1u)),
      rate (static_cast<T> (10.0 / config.sampleRate))
{
    render (1);
}

template <typename T>
CVNEasingFloat<T>::CVNEasingFloat (unsigned maxBlockSizeIn, double sampleRateIn, std::shared_ptr<CVNResetter> registry)
    : CVNEasingFloat (CVNAudioBase::Config (maxBlockSizeIn, sampleRateIn, std::move (registry)))
{
}

template <typename T>
CVNEasingFloat<T>::CVNEasingFloat (unsigned maxBlockSizeIn, double sampleRateIn)
    : CVNEasingFloat (CVNAudioBase::Config (maxBlockSizeIn, sampleRateIn, nullptr))
{
}

// The base is built afresh from the source's settings and resetter, and the chain with its links
// moves over, so the source is left as a plain value without transforms.
template <typename T>
CVNEasingFloat<T>::CVNEasingFloat (CVNEasingFloat&& other)
    : CVNAudioBase (CVNAudioBase::Config (other.maxBlockSize, other.sampleRate, other.getResetter())),
      values (other.values),
      constantValue (other.constantValue), constantCount (other.constantCount), constantValid (other.constantValid),
      current (other.current), target (other.target), ramping (other.ramping),
      resting (other.resting), linked (other.linked), restCount (other.restCount), previous (other.previous),
      span (other.span), rate (other.rate), rampLength (other.rampLength), rampPosition (other.rampPosition),
      snapNext (other.snapNext), changed (other.changed),
      minimum (other.minimum), maximum (other.maximum),
      overshootMinimum (other.overshootMinimum), overshootMaximum (other.overshootMaximum),
      output (other.output),
      unaryKinds (std::move (other.unaryKinds)), operands (std::move (other.operands)), chain (std::move (other.chain)),
      chainCacheInput (other.chainCacheInput), chainCacheOutput (other.chainCacheOutput), chainCacheValid (other.chainCacheValid)
{
    std::copy (std::begin (other.curve), std::end (other.curve), curve);
    other.unaryKinds.clear();
    other.operands.clear();
    other.chain.clear();
    // With resting cleared, a later jumpTo on the source renders again instead of returning early
    // with a value made by the chain it has lost.
    other.resting = other.linked = false;
    other.chainCacheValid = false;
}

template <typename T>
void CVNEasingFloat<T>::setTarget (T value) noexcept
{
    targetWith (value, false, 0);
}

template <typename T>
void CVNEasingFloat<T>::setTargetSteps (T value, unsigned minSteps) noexcept
{
    targetWith (value, true, minSteps);
}

// Common path of both setters: it snaps, stops or starts a curve. The overshoot bounds are needed
// because a new curve starts with the slope of the old one and can swing past its target. Moving
// from 0 to 1 and retargeted to 0.6 at 0.4, the value may pass 0.6 but is held at 1.
template <typename T>
void CVNEasingFloat<T>::targetWith (T value, bool useMinSteps, unsigned minSteps) noexcept
{
    resting = false;
    // snapNext is cleared by advanceGeneral, so targets set before that first block take effect
    // without a glide.
    if (snapNext || rate == infinity<T>)
    {
        snapTo (value);
        return;
    }

    overshootMinimum.clear();
    overshootMaximum.clear();
    if (ramping)
    {
        // A retargeted move may not pass the farther of the old and new targets.
        if (current > target)
            overshootMinimum = std::min (target, value);
        else if (target > current)
            overshootMaximum = std::max (target, value);
    }

    // Asking for the value already reached ends a running move on the spot.
    if (value == current)
    {
        ramping = false;
        return;
    }

    // span / rate is the full ramp time in samples, and a quarter of it is the shortest move. With
    // a span of 1 in 100 ms at 44.1 kHz that is 4410 samples, so a move of 0.1, which needs 441 by
    // rate, is stretched to 1103.
    if (! useMinSteps)
        minSteps = wholeSamplesAtLeast<T> (static_cast<double> (span / rate * T (0.25)));
    startRamp (value, minSteps);
}

// Unlike jumpTo, this reports a differing value through changed.
template <typename T>
void CVNEasingFloat<T>::snapTo (T value) noexcept
{
    if (value != current)
        changed = true;
    previous = current = target = output = value;
    ramping = false;
    overshootMinimum.clear();
    overshootMaximum.clear();
    render (1);
}

// Replaces the curve with a cubic over the fraction 0 to 1 of the new ramp. It starts at the
// current value with slope h and ends on the target with slope 0.
template <typename T>
void CVNEasingFloat<T>::startRamp (T value, unsigned minSteps) noexcept
{
    target = value;
    changed = true;

    const bool wasMoving = ramping && rampLength > 0;
    // Must be computed before the length and position are overwritten below, since it tells where
    // on the old curve the move stands.
    const T position = wasMoving ? static_cast<T> (rampPosition) / static_cast<T> (rampLength) : T (1);

    const T d = value - current;
    const T step = std::abs (rate);
    // The distance is limited to one sample's step, so the quotient is the number of steps: -0.5
    // at 0.001 per sample gives -0.5 / -0.001 = 500. A move smaller than one step gives 1.
    const T limited = d < -step ? -step : (d > step ? step : d);
    const uint32_t needed = limited != T (0) ? wholeSamplesAtLeast<T> (static_cast<double> (d / limited)) : 1u;
    rampLength = std::max<uint32_t> ({ minSteps, needed, 1u });
    rampPosition = 0;

    // Derivative of the old curve at its present position, taken before the coefficients are
    // replaced. It is measured per whole ramp, not per sample. At position 1 the old curve has
    // come to rest, so the slope is 0.
    const T h = wasMoving && position != T (1)
                    ? T (3) * curve[0] * position * position + T (2) * curve[1] * position + curve[2]
                    : T (0);

    const double l = current, m = value, hd = h;
    // Highest power first. From 0 to 1 with no initial slope the coefficients are -2, 3, 0, 0,
    // which give 0.5 halfway and exactly 1 at the end.
    curve[0] = static_cast<T> (2.0 * (l - m) + hd);
    curve[1] = static_cast<T> (3.0 * (m - l) - 2.0 * hd);
    curve[2] = static_cast<T> (hd);
    curve[3] = static_cast<T> (l);
    ramping = true;
}

// Picks the rate so that this particular distance takes ms: 2 units in 50 ms at 48 kHz give 1/1200
// per sample, hence 2400 samples. The span and rate stay in force for later setTarget calls.
template <typename T>
void CVNEasingFloat<T>::setTargetInTime (T value, T ms) noexcept
{
    // A distance of 0 would store a rate of 0, so the previous span and rate are kept.
    if (value != current)
    {
        span = std::abs (value - current);
        rate = ms == T (0) ? infinity<T>
                           : static_cast<T> ((1000.0 / static_cast<double> (ms)) * static_cast<double> (span) / sampleRate);
    }
    setTarget (value);
}

// Affects moves started from now on; one already running keeps its length and curve.
template <typename T>
void CVNEasingFloat<T>::setRampTime (T spanIn, T ms) noexcept
{
    span = spanIn;
    rate = ms == T (0) ? infinity<T> : static_cast<T> (static_cast<double> (spanIn) * 1000.0 / (static_cast<double> (ms) * sampleRate));
}

// Moves at once whatever the rate, drops a running ramp and leaves changed as it was. Only
// values[0] is sure to be filled until the next advance.
template <typename T>
void CVNEasingFloat<T>::jumpTo (T value) noexcept
{
    // A resting value already at value (its target too, no overshoot bound left) would
    // come out of the jump exactly as it is: owners that jump every block stay resting.
    if (resting && constantValid && sameBits (value, current) && sameBits (value, target) && ! overshootMinimum.isValid()
        && ! overshootMaximum.isValid())
        return;
    resting = false;
    previous = current = target = output = value;
    ramping = false;
    render (1);
    overshootMinimum.clear();
    overshootMaximum.clear();
}

// Transforms apply in the order they were added, mixed with linked values. The vectors may
// allocate, so this belongs to set-up. The result shows from the next render on.
template <typename T>
void CVNEasingFloat<T>::addTransform (int code)
{
    unaryKinds.push_back (code);
    chain.push_back ({ 0, static_cast<int> (unaryKinds.size() - 1) });
    chainCacheValid = false;
    resting = false;
}

// Stores a plain pointer, so other must outlive this object or at least its last render. Null,
// itself, and a value that already reads this one directly are ignored.
template <typename T>
void CVNEasingFloat<T>::addLinked (int kind, CVNEasingFloat* other)
{
    if (other == nullptr || other == this)
        return;
    for (const auto& op : other->operands)
        if (op.other == this)
            return;
    operands.push_back ({ kind, other });
    chain.push_back ({ 1, static_cast<int> (operands.size() - 1) });
    chainCacheValid = false;
    resting = false;
    linked = true;
}

// True when this value or anything it reads, directly or through further links, is on the move.
template <typename T>
bool CVNEasingFloat<T>::isRampingAt (int depth) const noexcept
{
    if (ramping)
        return true;
    if (depth >= maxOperandDepth)
        return false;
    for (const auto& op : operands)
        if (op.other->isRampingAt (depth + 1))
            return true;
    return false;
}

// In seconds, and for this value's own ramp only; linked values do not count.
template <typename T>
double CVNEasingFloat<T>::getRemainingTime() const noexcept
{
    return ramping ? static_cast<double> (rampLength - rampPosition) / sampleRate : 0.0;
}

// A configured limit takes the place of the overshoot bound on its side. getOr is used because get
// could throw, which a noexcept method must not let out.
template <typename T>
T CVNEasingFloat<T>::clampValue (T v) const noexcept
{
    if (minimum.isValid())
        v = std::max (minimum.getOr (v), v);
    else if (overshootMinimum.isValid())
        v = std::max (overshootMinimum.getOr (v), v);
    if (maximum.isValid())
        v = std::min (maximum.getOr (v), v);
    else if (overshootMaximum.isValid())
        v = std::min (overshootMaximum.getOr (v), v);
    return v;
}

template <typename T>
void CVNEasingFloat<T>::clampBlock (T* data, unsigned n) const noexcept
{
    if (minimum.isValid() && maximum.isValid())
    {
        vCVN_vRuve (data, minimum.getOr (T (0)), maximum.getOr (T (0)), data, n);
        return;
    }
    const CVNChecked<T>& lo = minimum.isValid() ? minimum : overshootMinimum;
    const CVNChecked<T>& hi = maximum.isValid() ? maximum : overshootMaximum;
    if (lo.isValid())
        vCVN_vThresholdLT (data, lo.getOr (T (0)), data, n);
    if (hi.isValid())
        vCVN_vClampAbove (data, hi.getOr (T (0)), data, n);
}

// Evaluates the next n samples of the curve, then renders them. For a ramp of 6 samples in blocks
// of 4, the first block takes the fractions 1/6 to 4/6 and the second 5/6, 1, 1, 1.
template <typename T>
void CVNEasingFloat<T>::advanceGeneral (unsigned n) noexcept
{
    n = std::clamp (n, 1u, values.size());
    T* v = values.data();

    if (ramping && rampPosition < rampLength)
    {
        constantValid = false;
        const T length = static_cast<T> (rampLength);
        const T step = T (1) / length;
        // Strictly greater, so a block that ends exactly on the last ramp sample takes the other
        // branch and lands on the target.
        if (length > static_cast<T> (rampPosition + n))
        {
            vCVN_vRamp (static_cast<T> (rampPosition + 1) / length, step, v, n);
            rampPosition += n;
        }
        else
        {
            const unsigned k = rampLength - rampPosition;
            vCVN_vRamp (static_cast<T> (rampPosition + 1) / length, step, v, k);
            vCVN_vFill (v + k, T (1), n - k);
            rampPosition = rampLength;
        }

        if constexpr (std::is_same_v<T, float>)
            simdDispatcher->polynomialFloat (v, curve, 4, v, n);
        else
            simdDispatcher->polynomialDouble (v, curve, 4, v, n);
        clampBlock (v, n);

        previous = current;
        // The end is set from the target itself, so rounding in the polynomial cannot leave the
        // value slightly beside it.
        if (rampPosition == rampLength)
        {
            current = clampValue (target);
            v[n - 1] = current;
        }
        else
            current = v[n - 1];

        // previous is the sample before the last one, so for a block of one sample it is the value
        // before the block. It and current hold the raw curve and must be read here, since render
        // overwrites the buffer with transformed values.
        if (n > 1)
            previous = clampValue (v[n - 2]);
    }
    else if (ramping)
    {
        // The block that reached the target was still rendered per sample, so the ramp is declared
        // over one advance later.
        ramping = false;
        previous = current;
    }
    else
        previous = current;

    output = current;
    render (n);
    snapNext = false;
    // A value with links does not rest, because its output can change while its own number stands
    // still.
    resting = ! ramping && operands.empty() && constantValid;
    restCount = constantCount;
}

// Turns the raw value into the final one. While ramping is set the buffer must already hold n raw
// samples; otherwise output holds the raw number. On return output is the last transformed sample.
template <typename T>
void CVNEasingFloat<T>::render (unsigned n) noexcept
{
    T* v = values.data();
    bool perSample = ramping;
    if (! perSample)
        for (const auto& op : operands)
            if (op.other->isRamping())
            {
                // Only a linked value moves: the raw number is spread over the block so that the
                // chain can work sample by sample.
                vCVN_vFill (v, output, n);
                perSample = true;
                break;
            }

    if (! perSample && operands.empty() && ! chain.empty())
    {
        // A steady value need not repeat its exponentials and roots each block. Links rule this
        // out, since the same input could then give a different result.
        if (chainCacheValid && sameBits (chainCacheInput, output))
            output = chainCacheOutput;
        else
        {
            chainCacheInput = output;
            for (const auto& entry : chain)
                output = unary (unaryKinds[static_cast<std::size_t> (entry.index)], output);
            chainCacheOutput = output;
            chainCacheValid = true;
        }
    }
    else
    {
        // Order matters: 20 converted from decibels and then multiplied by a linked 0.5 gives 5,
        // whereas multiplying first gives 10 dB, about 3.16.
        for (const auto& entry : chain)
        {
            if (entry.takesOperand == 0)
            {
                const int code = unaryKinds[static_cast<std::size_t> (entry.index)];
                if (! perSample)
                {
                    output = unary (code, output);
                    continue;
                }
                switch (code)
                {
                    case 0: vCVN_vFromDecibels (v, v, n); break;
                    case 3:
                        if constexpr (std::is_same_v<T, float>)
                            simdDispatcher->squareFloat (v, v, static_cast<int> (n));
                        else
                            simdDispatcher->squareDouble (v, v, static_cast<int> (n));
                        break;
                    case 5: vCVN_vPowScalar (v, T (1) / T (3), v, n); break;
                    case 6: vCVN_vPowScalar (v, T (0.25), v, n); break;
                    case 7: vCVN_vOneMinus (v, v, n); break;
                    default:
                        for (unsigned i = 0; i < n; ++i)
                            v[i] = unary (code, v[i]);
                        break;
                }
            }
            else
            {
                const auto& op = operands[static_cast<std::size_t> (entry.index)];
                if (! perSample)
                {
                    output = binary (op.kind, output, op.other->output);
                    continue;
                }
                const T* o = op.other->values.data();
                // A still operand is read through its output, because its buffer may hold just one
                // valid sample, as after jumpTo. A moving one must have rendered at least n
                // samples for this same block.
                const bool otherMoving = op.other->isRamping();
                if (op.kind == 0 && otherMoving)
                {
                    if constexpr (std::is_same_v<T, float>)
                        simdDispatcher->multiplyInPlaceFloat (o, v, static_cast<int> (n));
                    else
                        simdDispatcher->multiplyInPlaceDouble (o, v, static_cast<int> (n));
                }
                else
                    for (unsigned i = 0; i < n; ++i)
                        v[i] = binary (op.kind, v[i], otherMoving ? o[i] : op.other->output);
            }
        }
    }

    if (perSample)
    {
        constantValid = false;
        output = v[n - 1];
        return;
    }

    // Saves refilling a buffer that already holds the value far enough: after a block of 512, one
    // of 64 at the same value writes nothing.
    if (! (constantValid && constantValue == output && constantCount >= n))
    {
        vCVN_vFill (v, output, n);
        constantCount = n;
    }
    else if (! sameBits (constantValue, output))
        constantCount = n;
    // Otherwise the buffer still holds the very same value beyond n: keep the longer count.
    constantValue = output;
    constantValid = true;
}

// Block operations --------------------------------------------------------------

template <typename T>
void CVNEasingFloat<T>::applyGain (CVNAudioBuffer<T>& buffer, unsigned n) noexcept
{
    for (uint32_t c = 0; c < buffer.numChannels; ++c)
        applyGain (buffer.channels[c], n);
}

template <typename T>
void CVNEasingFloat<T>::applyGain (T* data, unsigned n) noexcept
{
    if (isStill())
    {
        const T g = values[0];
        if (g != T (1))
            scaleInto (data, g, data, n);
        return;
    }
    if constexpr (std::is_same_v<T, float>)
        simdDispatcher->multiplyInPlaceFloat (values.data(), data, static_cast<int> (n));
    else
        simdDispatcher->multiplyInPlaceDouble (values.data(), data, static_cast<int> (n));
}

// Out-of-place form; a gain of exactly 1 still has to copy, unless src and dst are the same.
template <typename T>
void CVNEasingFloat<T>::applyGain (const T* src, T* dst, unsigned n) noexcept
{
    if (isStill())
    {
        const T g = values[0];
        if (g == T (1))
            copy (src, dst, n);
        else
            scaleInto (src, g, dst, n);
        return;
    }
    multiply (src, values.data(), dst, n);
}

template <typename T>
void CVNEasingFloat<T>::applyInverseGain (CVNAudioBuffer<T>& buffer, unsigned n) noexcept
{
    for (uint32_t c = 0; c < buffer.numChannels; ++c)
        applyInverseGain (buffer.channels[c], n);
}

template <typename T>
void CVNEasingFloat<T>::applyInverseGain (T* data, unsigned n) noexcept
{
    if (isStill())
    {
        const T g = values[0];
        if (g == T (1))
            return;
        // True division, as while moving: no rounding of a reciprocal.
        for (unsigned i = 0; i < n; ++i)
            data[i] /= g;
        return;
    }
    if constexpr (std::is_same_v<T, float>)
        simdDispatcher->divideFloat (data, values.data(), data, static_cast<int> (n));
    else
        simdDispatcher->divideDouble (data, values.data(), data, static_cast<int> (n));
}

// Writes src plus the value into dst; what dst held before is replaced, not added to.
template <typename T>
void CVNEasingFloat<T>::addTo (const T* src, T* dst, unsigned n) noexcept
{
    if (isStill())
    {
        const T a = values[0];
        if (a == T (0))
            copy (src, dst, n);
        else
            vCVN_vAddScalar (src, a, dst, n);
        return;
    }
    if constexpr (std::is_same_v<T, float>)
        simdDispatcher->addFloat (src, values.data(), dst, static_cast<int> (n));
    else
        simdDispatcher->addDouble (src, values.data(), dst, static_cast<int> (n));
}

// The value is the weight of a: 0 gives b, 1 gives a, and 0.25 gives a quarter of a with three
// quarters of b.
template <typename T>
void CVNEasingFloat<T>::crossfade (const T* a, const T* b, T* dst, unsigned n) noexcept
{
    if (isStill())
    {
        const T w = values[0];
        if (w == T (0))
            copy (b, dst, n);
        else if (w == T (1))
            copy (a, dst, n);
        else
            vCVN_vLerpScalar (a, b, w, dst, n);
        return;
    }
    if constexpr (std::is_same_v<T, float>)
        simdDispatcher->crossfadeFloat (a, b, values.data(), dst, static_cast<int> (n));
    else
        simdDispatcher->crossfadeDouble (a, b, values.data(), dst, static_cast<int> (n));
}

// Channels of dst beyond the shortest of the three buffers are left unchanged.
template <typename T>
void CVNEasingFloat<T>::crossfade (const CVNAudioBuffer<T>& a, const CVNAudioBuffer<T>& b, CVNAudioBuffer<T>& dst, unsigned n) noexcept
{
    const uint32_t channels = std::min ({ a.numChannels, b.numChannels, dst.numChannels });
    for (uint32_t c = 0; c < channels; ++c)
        crossfade (a.channels[c], b.channels[c], dst.channels[c], n);
}

// Weights a by the sine and b by the cosine of a quarter turn, so the squares of the weights add
// up to 1: halfway both are about 0.707. scratch needs room for n samples and is overwritten while
// the value moves.
template <typename T>
void CVNEasingFloat<T>::crossfadeEqualPower (T* scratch, const T* a, const T* b, T* dst, unsigned n) noexcept
{
    if (isStill())
    {
        const T w = values[0];
        // Copying at the ends keeps them exact, as the cosine of a rounded half pi is not quite 0.
        // When the wanted signal is already in dst, the weighted sum does the work.
        if (w == T (0) && b != dst)
            copy (b, dst, n);
        else if (w == T (1) && a != dst)
            copy (a, dst, n);
        else
        {
            const T angle = w * halfPi<T>;
            vCVN_vWeightedSum (a, std::sin (angle), b, std::cos (angle), dst, n);
        }
        return;
    }

    // Each sample reads a and b before dst is written, so dst may be either.
    vCVN_vScale (values.data(), halfPi<T>, scratch, n);
    for (unsigned i = 0; i < n; ++i)
    {
        const T s = std::sin (scratch[i]), c = std::cos (scratch[i]);
        const T ai = a[i], bi = b[i];
        dst[i] = ai * s + bi * c;
    }
}

template <typename T>
void CVNEasingFloat<T>::crossfadeEqualPower (T* scratch, const CVNAudioBuffer<T>& a, const CVNAudioBuffer<T>& b,
                                             CVNAudioBuffer<T>& dst, unsigned n) noexcept
{
    const uint32_t channels = std::min ({ a.numChannels, b.numChannels, dst.numChannels });
    for (uint32_t c = 0; c < channels; ++c)
        crossfadeEqualPower (scratch, a.channels[c], b.channels[c], dst.channels[c], n);
}

// Fades b out over the first half of the range and a in over the second, so the two do not
// overlap: 0.25 gives b at half level, 0.5 silence and 0.75 a at half level. While the value
// moves, a itself is scaled in place and cannot be reused as the input.
template <typename T>
void CVNEasingFloat<T>::fadeViaSilence (T* scratch, T* a, const T* b, T* dst, unsigned n) noexcept
{
    if (isStill())
    {
        if (current == T (0))
            copy (b, dst, n);
        else if (current == T (1))
            copy (a, dst, n);
        else
        {
            const T w = values[0];
            vCVN_vWeightedSum (a, std::max (T (2) * w - T (1), T (0)), b, std::max (T (1) - T (2) * w, T (0)), dst, n);
        }
        return;
    }

    const T* w = values.data();
    for (unsigned i = 0; i < n; ++i)
        scratch[i] = std::max (T (2) * w[i] - T (1), T (0));
    multiply (a, scratch, a, n);
    for (unsigned i = 0; i < n; ++i)
        dst[i] = a[i] + b[i] * std::max (T (1) - T (2) * w[i], T (0));
}

// Shares src between two outputs whose sum is src again, apart from rounding: at 0.25, dstV gets a
// quarter and dstOne three quarters.
template <typename T>
void CVNEasingFloat<T>::split (const T* src, T* dstOne, T* dstV, unsigned n) noexcept
{
    if (isStill() && (current == T (0) || current == T (1)))
    {
        T* copyTo = current == T (0) ? dstOne : dstV;
        T* zeroTo = current == T (0) ? dstV : dstOne;
        // The copy comes before the zero fill because src may be the very output that gets
        // cleared.
        copy (src, copyTo, n);
        vCVN_vFill (zeroTo, T (0), n);
        return;
    }
    const bool still = isStill();
    for (unsigned i = 0; i < n; ++i)
    {
        const T w = still ? values[0] : values[i];
        // Read into a local first, so either output may be the same array as src.
        const T s = src[i];
        dstV[i] = s * w;
        dstOne[i] = s * (T (1) - w);
    }
}

// Raises each sample to the value as exponent, with negative samples counted as 0.
template <typename T>
void CVNEasingFloat<T>::applyPower (T* data, unsigned n) noexcept
{
    if (isStill())
    {
        const T p = values[0];
        // An exponent of 0 gives 1 even for a zero sample; through the logarithm that would be
        // -inf times 0, a NaN.
        if (p == T (0))
        {
            vCVN_vFill (data, T (1), n);
            return;
        }
        if (p == T (1))
        {
            for (unsigned i = 0; i < n; ++i)
                data[i] = std::max (data[i], T (0));
            return;
        }
        if constexpr (std::is_same_v<T, double>)
        {
            // exp (p ln x) on the vector layer: a scalar pow per sample cost as much as
            // the rest of a gain stage; ln 0 = -inf gives 0 and 1 stays exactly 1.
            for (unsigned i = 0; i < n; ++i)
                data[i] = std::max (data[i], T (0));
            ippsLn_64f_A53 (data, data, Ipp32s (n));
            // The exponent scales the logarithm: for 0.25 and p = 0.5, -1.386 becomes -0.693, and
            // exp returns 0.5.
            simdDispatcher->scaleDouble (data, p, data, int (n));
            ippsExp_64f_A53 (data, data, Ipp32s (n));
            return;
        }
        for (unsigned i = 0; i < n; ++i)
            data[i] = std::pow (std::max (data[i], T (0)), p);
        return;
    }
    if constexpr (std::is_same_v<T, double>)
    {
        for (unsigned i = 0; i < n; ++i)
            data[i] = std::max (data[i], T (0));
        ippsLn_64f_A53 (data, data, Ipp32s (n));
        simdDispatcher->multiplyInPlaceDouble (values.data(), data, int (n));
        ippsExp_64f_A53 (data, data, Ipp32s (n));
        return;
    }
    for (unsigned i = 0; i < n; ++i)
        data[i] = std::pow (std::max (data[i], T (0)), values[i]);
}

// The member bodies are defined in this source file, so only these two sample types can be linked
// against.
template class CVNEasingFloat<float>;
template class CVNEasingFloat<double>;
