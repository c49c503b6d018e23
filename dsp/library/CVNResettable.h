#pragma once

#include "dsp/library/CVNResetter.h"

#include <memory>

/** The base of every processing block: something a DSP instance can return to rest.

    Built with the instance's resetter (or none), it registers itself there and
    unregisters on destruction; the resetter is released last, so it outlives every
    block. A copy registers with the same resetter. `reset` runs on the audio thread
    and must not allocate. */
class CVNResettable
{
public:
    explicit CVNResettable (std::shared_ptr<CVNResetter> registry);
    CVNResettable (const CVNResettable& other);
    CVNResettable (CVNResettable&& other);

    /** Keeps this block's own registration. */
    CVNResettable& operator= (const CVNResettable&) noexcept { return *this; }
    CVNResettable& operator= (CVNResettable&&) noexcept { return *this; }

    virtual ~CVNResettable();

    virtual void reset() noexcept = 0;

    const std::shared_ptr<CVNResetter>& getResetter() const noexcept { return resetter; }

private:
    std::shared_ptr<CVNResetter> resetter;
};
