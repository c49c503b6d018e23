/*
 * Checks that a scope guard sets both denormal bits of MXCSR, that a nested guard doesn't undo the
 * outer one early, and that leaving the scope restores the register.
 */
#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNScopedNoDenormals.h"

#include <gtest/gtest.h>

TEST (CVNScopedNoDenormals, FlushesAndRestores)
{
    const auto& k = *simdDispatcher;
    const uint32_t original = k.getMXCSR();
    k.setMXCSR (original & ~0x8040u);
    const uint32_t before = k.getMXCSR();

    // Being volatile, it makes the multiplication happen at run time, under the register state of
    // that moment.
    volatile float tiny = 1.0e-38f;
    {
        CVNScopedNoDenormals guard;
        EXPECT_EQ (k.getMXCSR(), before | 0x8040u);
        volatile float product = tiny * 0.001f; // a denormal result becomes zero
        EXPECT_EQ (product, 0.0f);
        {
            CVNScopedNoDenormals nested; // already set: nothing written, nothing restored early
            EXPECT_EQ (k.getMXCSR(), before | 0x8040u);
        }
        EXPECT_EQ (k.getMXCSR(), before | 0x8040u);
    }
    EXPECT_EQ (k.getMXCSR(), before);
    volatile float product = tiny * 0.001f;
    EXPECT_NE (product, 0.0f);

    k.setMXCSR (original);
}
