#pragma once

#include "dsp/library/CVNFadeInFadeOut.h"
#include "dsp/library/CVNSwitcheroo.h"

/** A state S that changes only while a gain is closed: a switch fades the gain out, takes
    the target at the silent point and fades back in (100 ms each way by default). A target
    that changes during a switch is taken at the silent point; a change requested during a
    switch starts another one after it ends. The compressor's mid/side mode uses
    CVNFaded<double, bool>.

    Built with the change pending and the gain closed and immediate, so the first update
    switches at once and opens the gain without a fade.

    Per block the owner calls setState (any number of times), update (n), then reads
    getCurrent() and applies the gain (getGain). Construction allocates; the rest runs on the
    audio thread without allocation. update replaces the base's beginBlock. */
template <typename T, typename S>
class CVNFaded : public CVNSwitcheroo<T, S>
{
    using Base = CVNSwitcheroo<T, S>;

public:
    explicit CVNFaded (const CVNAudioBase::Config& config)
        : Base (config.maxBlockSize, config.sampleRate, Base::linear), fade (config)
    {
        this->changed = true;
    }

    ~CVNFaded() override = default;

    /** Goes to s at once: any switch ends and the gain opens without a fade. */
    void setImmediate (S s) noexcept override
    {
        Base::setImmediate (s);
        switched = switchedThisBlock = false;
        fade.jumpOpen();
    }

    /** Each half of a switch takes ms milliseconds (0: the gain jumps). */
    void setFadeTime (T ms) noexcept override
    {
        fade.getGain().setRampTime (T (1), ms);
        this->fadeTime = ms;
    }

    /** Advances the switch by one block of n samples. */
    void update (unsigned n) noexcept
    {
        switchedThisBlock = false;
        if (this->active)
        {
            if (fade.isClosed())
                switchNow();
            else if (switched && fade.getState() == Fade::open && fade.getStageState (0) == Fade::open)
                this->active = false;
        }
        else if (this->changed)
        {
            if (fade.isClosed())
            {
                this->changed = false;
                switchNow();
            }
            else
            {
                this->active = true;
                this->changed = false;
                switched = false;
                fade.requestFade();
            }
        }
        fade.advance (n);
    }

    void beginBlock (unsigned) = delete;

    bool isInTransition() const noexcept { return this->active; }
    bool isPending() const noexcept { return this->changed; }
    bool hasSwitchedThisBlock() const noexcept { return switchedThisBlock; }

    /** The fade gain of the last update's block. */
    CVNEasingFloat<T>& getGain() noexcept { return fade.getGain(); }
    CVNFadeInFadeOut<T>& getFade() noexcept { return fade; }

private:
    using Fade = CVNFadeInFadeOut<T>;

    void switchNow() noexcept
    {
        this->current = this->target;
        switched = true;
        switchedThisBlock = true;
        fade.stageDone (0);
    }

    Fade fade;
    bool switched = false, switchedThisBlock = false;
};
