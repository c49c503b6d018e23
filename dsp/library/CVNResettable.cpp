/*
 * Keeps the registry's raw pointers in step with block lifetimes, through every constructor and
 * the destructor.
 */
#include "dsp/library/CVNResettable.h"

void CVNResetter::resetAll() noexcept
{
    for (auto* block : blocks)
        block->reset();
}

CVNResettable::CVNResettable (std::shared_ptr<CVNResetter> registry) : resetter (std::move (registry))
{
    if (resetter != nullptr)
        resetter->add (this);
}

CVNResettable::CVNResettable (const CVNResettable& other) : CVNResettable (other.resetter) {}

// The registry holds addresses, so a moved-to block needs its own entry.
CVNResettable::CVNResettable (CVNResettable&& other) : CVNResettable (other.resetter) {}

CVNResettable::~CVNResettable()
{
    if (resetter != nullptr)
        resetter->remove (this);
}
