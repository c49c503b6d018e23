#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNEasingFloat.h"

#include <type_traits>

/** Switches a discrete or continuous state S by crossfading: the owner renders its output
    for the current state and, while a fade runs, also for the pending one, and mixes them
    with `weight` (0 = current, 1 = pending). Requests during a fade only update the target;
    the next fade starts at the first block after the running one ends.

    Per block the owner calls setState (any number of times), beginBlock (n), then renders
    and mixes while isActive(). Construction allocates; the rest is audio-thread safe. */
template <typename T, typename S>
class CVNSwitcheroo
{
public:
    enum Law : int
    {
        linear = 0,
        equalPower = 1
    };

    /** Continuous states (double) fade at equal power by default, discrete ones linearly. */
    CVNSwitcheroo (unsigned blockSize, double sampleRate, int lawIn = std::is_floating_point_v<S> ? equalPower : linear)
        : law (lawIn), weight (blockSize, sampleRate), scratch (lawIn == equalPower ? blockSize : 0u)
    {
        weight.jumpTo (T (0));
    }

    virtual ~CVNSwitcheroo() = default;

    /** Goes to s at once, cancelling any fade. */
    virtual void setImmediate (S s) noexcept
    {
        current = target = pending = s;
        active = false;
        changed = false;
        weight.jumpTo (T (0));
    }

    /** A fade takes ms milliseconds (0: the new state is heard completely from the next block). */
    virtual void setFadeTime (T ms) noexcept
    {
        weight.setRampTime (T (1), ms);
        fadeTime = ms;
    }

    /** Requests state s. */
    void setState (S s) noexcept
    {
        const S reference = active ? target : current;
        if (reference != s)
            changed = true;
        if (changed)
            target = s;
    }

    /** Ends a finished fade or starts a waiting one, then advances the weight by n. */
    void beginBlock (unsigned n) noexcept
    {
        if (active && ! weight.isRamping())
        {
            active = false;
            current = pending;
            weight.jumpTo (T (0));
        }
        else if (! active && changed)
        {
            active = true;
            changed = false;
            pending = target;
            weight.setTarget (T (1));
        }
        weight.advance (n);
    }

    bool isActive() const noexcept { return active; }
    S getCurrent() const noexcept { return current; }
    S getTarget() const noexcept { return target; }
    S getPending() const noexcept { return pending; }
    T getFadeTime() const noexcept { return fadeTime; }
    int getLaw() const noexcept { return law; }
    CVNEasingFloat<T>& getWeight() noexcept { return weight; }

    CVNSwitcheroo (const CVNSwitcheroo&) = delete;
    CVNSwitcheroo& operator= (const CVNSwitcheroo&) = delete;

protected:
    S current {};
    S target {};
    bool active = false;
    bool changed = false;
    T fadeTime = T (100);
    int law;
    CVNEasingFloat<T> weight;
    CVNArray<T> scratch;
    S pending {};
};
