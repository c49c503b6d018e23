/*
 * Ors the flush mask into the thread's control word, keeping its other bits.
 */
#include "dsp/library/CVNScopedNoDenormals.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

CVNScopedNoDenormals::CVNScopedNoDenormals() noexcept
{
    const auto& simd = *simdDispatcher;
    saved = simd.getMXCSR();
    applied = saved | simd.getFlushDenormalsMask();
    if (applied != saved)
        simd.setMXCSR (applied);
}

CVNScopedNoDenormals::~CVNScopedNoDenormals()
{
    // Equal when an enclosing scope had already set the bits.
    if (applied != saved)
        simdDispatcher->setMXCSR (saved);
}
