/*
 * Checks an exponential usable at compile time against known values, its own identity and
 * std::exp.
 */
#include "dsp/library/CVNConstexprMath.h"

#include <gtest/gtest.h>

#include <cmath>

// Usable where a constant is needed.
static_assert (constexprExp (0.0) == 1.0);
static_assert (constexprExp (1.0) > 2.718281828459 && constexprExp (1.0) < 2.71828182846);

TEST (CVNConstexprMath, ExpMatchesTheLibraryAndItsOwnIdentity)
{
    EXPECT_EQ (constexprExp (0.0), 1.0);
    // exp (-2.5) is exp (0.5) divided by e three times; near 0.082 the tolerance is less than
    // three steps of a double.
    EXPECT_NEAR (constexprExp (-2.5), constexprExp (0.5) / (2.718281828459045 * 2.718281828459045 * 2.718281828459045), 4e-17);
    for (double x : { -30.0, -4.605170185988091, -0.0011512925464970227, -0.005756462732485115, 1e-17, 0.3, 1.0, 5.0, 20.0 })
        EXPECT_NEAR (constexprExp (x) / std::exp (x), 1.0, 1e-13) << x;
    // Just above 0 the value is 1 outright.
    EXPECT_EQ (constexprExp (1e-17), 1.0);
}
