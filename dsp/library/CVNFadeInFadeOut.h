#pragma once

#include "dsp/library/CVNAudioBase.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEasingFloat.h"

#include <algorithm>
#include <vector>

/** A fade-out / fade-in gain around a change that must not be heard as a click: the owner
    asks for a fade, waits until the gain is closed, applies the change in each of its
    stages, and the gain opens again (100 ms each way).

    Per block: requestFade when a change arrives; while isClosed() apply the change and
    call stageDone for each stage; advance (n); applyGain. Construction allocates. */
template <typename T>
class CVNFadeInFadeOut : public CVNAudioBase
{
public:
    enum State : int
    {
        fadingOut = 0,
        fadingIn = 1,
        closed = 2,
        open = 3
    };

    /** numStages stages of the owner, each applying its part of the change. */
    explicit CVNFadeInFadeOut (const CVNAudioBase::Config& config, unsigned numStages = 1)
        : CVNAudioBase (config), gain (config.maxBlockSize, config.sampleRate), stages (std::max (1u, numStages), int (closed))
    {
        gain.minimum = T (0);
        gain.maximum = T (1);
        gain.jumpTo (T (0));
        gain.snapNext = true;
    }

    ~CVNFadeInFadeOut() override = default;

    /** The next opening jumps instead of fading. */
    void reset() noexcept override { gain.reset(); }

    /** A change that needs a fade has arrived. */
    void requestFade() noexcept
    {
        if (state != closed || stages[0] != closed)
        {
            stages[0] = closed;
            state = fadingOut;
            gain.setTarget (T (0));
        }
    }

    /** The gain is closed and the deferred change may be applied. */
    bool isClosed() const noexcept { return state == closed && stages[0] == closed; }

    /** Stage s has applied its part; when every stage has, the gain opens. */
    void stageDone (unsigned s) noexcept
    {
        if (s >= stages.size())
            return;
        stages[s] = open;
        for (const int st : stages)
            if (st != open)
                return;
        state = fadingIn;
        gain.setTarget (T (1));
    }

    /** Open at once: every stage done, the gain at 1, no fade. */
    void jumpOpen() noexcept
    {
        std::fill (stages.begin(), stages.end(), int (open));
        state = open;
        gain.jumpTo (T (1));
    }

    void advance (unsigned n) noexcept
    {
        gain.advance (n);
        if (state == fadingOut && gain.getCurrent() == T (0))
            state = closed;
        else if (state == fadingIn && gain.getCurrent() == T (1))
            state = open;
    }

    void applyGain (CVNAudioBuffer<T>& buffer, unsigned n) noexcept { gain.applyGain (buffer, n); }
    void applyGain (T* data, unsigned n) noexcept { gain.applyGain (data, n); }

    int getState() const noexcept { return state; }
    int getStageState (unsigned s) const noexcept { return s < stages.size() ? stages[s] : int (open); }
    CVNEasingFloat<T>& getGain() noexcept { return gain; }

private:
    int state = closed;
    CVNEasingFloat<T> gain;
    std::vector<int> stages;
};
