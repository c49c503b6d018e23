// The layer's vector transcendental functions against long double references, at every
// vector width this processor runs.

#include "platform/ipp/ipp.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
    // The same limit serves double and float results, because ulpError measures in the last place
    // of the type it is given.
    constexpr double ulpBound = 4.0;   // libmvec's documented accuracy
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double denormMin = std::numeric_limits<double>::denorm_min();

    /** The levels this processor can run: the baseline, then AVX2 and AVX-512 where present. */
    std::vector<int> levels()
    {
        // The baseline goes in unconditionally and wider levels follow in rising order, so the
        // list is never empty and back() is the widest level.
        std::vector<int> all { 2 };
        // The setter returns the level it replaces, and -1 selects the widest one. Putting the old
        // level back means a call here leaves the process-wide setting as it was.
        const int previous = corvane::ipp::setVectorMathLevel (-1);
        const int widest = corvane::ipp::getVectorMathLevel();
        corvane::ipp::setVectorMathLevel (previous);
        // Thresholds, not equality: a widest level of 9 adds both 8 and 9, giving { 2, 8, 9 }.
        if (widest >= 8)
            all.push_back (8);
        if (widest >= 9)
            all.push_back (9);
        return all;
    }

    const char* levelName (int level) { return level >= 9 ? "AVX-512" : level >= 8 ? "AVX2" : "the baseline"; }

    // Sets a level for one scope and restores the earlier one on the way out. The level outlives a
    // single test, and a failing ASSERT returns from the test body at once, so the restore has to
    // sit in a destructor.
    struct ScopedLevel
    {
        explicit ScopedLevel (int level) : previous (corvane::ipp::setVectorMathLevel (level)) {}
        ~ScopedLevel() { corvane::ipp::setVectorMathLevel (previous); }
        int previous;
    };

    /** |got - exact| in units of the last place of T at the exact value's magnitude (the
        denormal spacing below the normal range); 0 when both are the same special value,
        infinite when one is special and the other not. */
    template <typename T>
    long double ulpError (T got, long double exact)
    {
        // NaN is dealt with first because comparisons with it are false, so the range checks below
        // would let it through to the exponent arithmetic.
        if (std::isnan (exact))
            return std::isnan (got) ? 0.0L : INFINITY;
        const long double largest = std::numeric_limits<T>::max();
        // The reference can be finite in a wider long double and still be too large for T. exp
        // (710) is about 2.2e308, above DBL_MAX, so the right double result is an infinity of the
        // same sign.
        if (std::isinf (exact) || std::fabs (exact) > largest)
            return std::isinf (got) && std::signbit (got) == std::signbit (exact) ? 0.0L : INFINITY;
        if (! std::isfinite (got))
            return INFINITY;
        constexpr int digits = std::numeric_limits<T>::digits;
        // Clamping the exponent keeps the unit from shrinking below the denormal spacing. For
        // double the floor is -1022, so at 1e-310 the unit is 2^-1074, while at 1.0 the exponent
        // is 0 and the unit is 2^-52.
        const int exponent = std::max (std::ilogb (exact), std::numeric_limits<T>::min_exponent - 1);
        // An exact zero has no exponent of its own and takes the smallest unit, so returning
        // denormMin where 0 is due counts as an error of 1.
        const long double ulp = std::ldexp (1.0L, (exact == 0.0L ? std::numeric_limits<T>::min_exponent - 1 : exponent) - (digits - 1));
        // The sign of a zero is lost here: -0.0 against 0.0 gives an error of 0. Tests that care
        // about it compare signbit themselves.
        return std::fabs (static_cast<long double> (got) - exact) / ulp;
    }

    using Function64 = IppStatus (*) (const Ipp64f*, Ipp64f*, Ipp32s);

    struct Unary
    {
        const char* name;
        Function64 function;
        // The table fills this with captureless lambdas, which convert to plain function pointers
        // and pick the long double overload of the std function.
        long double (*exact) (long double);
        double from, to;   // a sweep over the range where the function's result is finite
        bool positive;     // sweep magnitudes only
    };

    // The ranges reach into denormals without overflowing: exp (-745) is close to denormMin, 709.7
    // stays under the overflow point near 709.78, and 1e-320 is itself a denormal argument.
    const Unary unaryFunctions[] = {
        { "exp", ippsExp_64f_A53, [] (long double x) { return std::exp (x); }, -745.0, 709.7, false },
        { "ln", ippsLn_64f_A53, [] (long double x) { return std::log (x); }, 1e-320, 1e308, true },
        { "log10", ippsLog10_64f_A53, [] (long double x) { return std::log10 (x); }, 1e-320, 1e308, true },
        { "atan", ippsAtan_64f_A53, [] (long double x) { return std::atan (x); }, -1e20, 1e20, false },
    };

    /** Arguments spread over [from, to]: evenly, and (for magnitudes) evenly in the logarithm. */
    std::vector<double> sweep (const Unary& f, int count)
    {
        std::vector<double> x;
        // A fixed seed makes the arguments the same on each call, so the levels are tested on the
        // same inputs and a failure can be repeated.
        std::mt19937_64 gen (17);
        if (f.positive)
        {
            // Drawing the logarithm spreads the arguments over the magnitudes. A plain uniform
            // draw up to 1e308 would fall below 1e300 only about once in 1e8.
            std::uniform_real_distribution<double> e (std::log (f.from), std::log (f.to));
            for (int i = 0; i < count; ++i)
                x.push_back (std::exp (e (gen)));
            // Steps evenly from 0.5 to just under 2. With a count of 4000 that is 1000 points,
            // 0.0015 apart.
            for (int i = 0; i < count / 4; ++i)
                x.push_back (0.5 + 1.5 * i / (count / 4));   // around 1, where ln cancels
            return x;
        }
        std::uniform_real_distribution<double> d (f.from, f.to);
        for (int i = 0; i < count; ++i)
            x.push_back (d (gen));
        // The wide draw almost never lands near zero when the range is ±1e20, as it is for atan,
        // so ordinary small arguments get their own draw.
        std::uniform_real_distribution<double> small (-4.0, 4.0);
        for (int i = 0; i < count / 2; ++i)
            x.push_back (small (gen));
        // The draw is a decimal exponent, giving magnitudes from 1e-300 to 1, and the parity of i
        // alternates the sign.
        std::uniform_real_distribution<double> tiny (-300.0, 0.0);
        for (int i = 0; i < count / 4; ++i)
            x.push_back ((i & 1 ? -1.0 : 1.0) * std::pow (10.0, tiny (gen)));
        return x;
    }

    // Edge arguments every function takes: zeros, denormals, the normal range's ends,
    // huge, infinities, NaN.
    const double edgeArguments[] = { 0.0, -0.0, denormMin, -denormMin, 1e-310, -1e-310, DBL_MIN, -DBL_MIN, 1e-300, 1.0, -1.0,
                                     0.5, 2.0, 10.0, 100.0, 1e10, -1e10, 1e300, -1e300, DBL_MAX, -DBL_MAX, kInf, -kInf, kNaN,
                                     709.782712893384, 709.79, -708.39, -744.44, -745.14, 710.0, -746.0, 1e-17, -1e-17 };
}


/** Tests run at each vector-math level: 2 (the baseline), 8 (AVX2) and 9 (AVX-512); a level
    this processor lacks shows as skipped under its name. */
class ippVectorMathEveryLevel : public ::testing::TestWithParam<int>
{
protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies can take it that the
    // requested level exists.
    void SetUp() override
    {
        if (levels().back() < GetParam())
            GTEST_SKIP() << levelName (GetParam()) << " is not supported by this processor";
    }
};

TEST_P (ippVectorMathEveryLevel, UnaryFunctionsWithinTheUlpBoundOverSweepsAndEdges)
{
    const int level = GetParam();
    ScopedLevel scoped (level);
    // Without this check, a request that quietly fell back to another level would test the wrong
    // code path and still pass.
    ASSERT_EQ (corvane::ipp::getVectorMathLevel(), level);
    for (const auto& f : unaryFunctions)
    {
        auto x = sweep (f, 4000);
        // The edge values follow the sweep in one array, so they share vectors with ordinary
        // arguments, and a special case in one lane must not disturb its neighbours.
        x.insert (x.end(), std::begin (edgeArguments), std::end (edgeArguments));
        std::vector<double> y (x.size(), -1.0);
        ASSERT_EQ (f.function (x.data(), y.data(), static_cast<int> (x.size())), ippStsNoErr);
        long double worst = 0.0L;
        for (size_t i = 0; i < x.size(); ++i)
        {
            // Arguments outside a function's domain need no separate list: for ln (-1) the
            // reference is NaN, and ulpError then demands NaN.
            const long double error = ulpError (y[i], f.exact (x[i]));
            worst = std::max (worst, error);
            ASSERT_LE (error, ulpBound) << f.name << " (" << x[i] << ") = " << y[i] << " level " << level;
        }
        // Stores the largest error in the test report under a key such as exp_worst_ulp_level_8.
        // It is reached only when the function's whole sweep stayed within the bound.
        RecordProperty (std::string (f.name) + "_worst_ulp_level_" + std::to_string (level), std::to_string (static_cast<double> (worst)));
    }
}

TEST_P (ippVectorMathEveryLevel, ExactSpecialValues)
{
    struct Case { Function64 function; double x, expected; };
    // These results must match exactly, with no ulp allowance. Each goes through a call of length
    // 1, so no full vector is involved.
    const Case cases[] = {
        { ippsExp_64f_A53, 0.0, 1.0 },     { ippsExp_64f_A53, -0.0, 1.0 },   { ippsExp_64f_A53, kInf, kInf },
        { ippsExp_64f_A53, -kInf, 0.0 },    { ippsExp_64f_A53, 710.0, kInf },  { ippsExp_64f_A53, -746.0, 0.0 },
        { ippsExp_64f_A53, kNaN, kNaN },     { ippsLn_64f_A53, 1.0, 0.0 },     { ippsLn_64f_A53, 0.0, -kInf },
        { ippsLn_64f_A53, -0.0, -kInf },    { ippsLn_64f_A53, -1.0, kNaN },    { ippsLn_64f_A53, kInf, kInf },
        { ippsLn_64f_A53, -kInf, kNaN },     { ippsLn_64f_A53, kNaN, kNaN },     { ippsLog10_64f_A53, 1.0, 0.0 },
        { ippsLog10_64f_A53, 0.0, -kInf },  { ippsLog10_64f_A53, -2.0, kNaN }, { ippsLog10_64f_A53, kInf, kInf },
        { ippsLog10_64f_A53, 1000.0, 3.0 }, { ippsAtan_64f_A53, 0.0, 0.0 },  { ippsAtan_64f_A53, -0.0, -0.0 },
        { ippsAtan_64f_A53, kNaN, kNaN },
    };
    const int level = GetParam();
    ScopedLevel scoped (level);
    for (const auto& c : cases)
    {
        // 42 is not an expected value in the table, so an output left unwritten fails.
        double y = 42.0;
        ASSERT_EQ (c.function (&c.x, &y, 1), ippStsNoErr);
        if (std::isnan (c.expected))
            EXPECT_TRUE (std::isnan (y)) << c.x << " level " << level;
        else
        {
            EXPECT_EQ (y, c.expected) << c.x << " level " << level;
            // 0.0 == -0.0 holds, so the sign needs its own check: atan (-0.0) must keep the minus,
            // and exp (-746) must give a positive zero.
            EXPECT_EQ (std::signbit (y), std::signbit (c.expected)) << c.x << " level " << level;
        }
    }
    double y = 0.0;
    const double infinities[] = { kInf, -kInf };
    ASSERT_EQ (ippsAtan_64f_A53 (infinities, &y, 1), ippStsNoErr);
    // π/2 has no exact double, so a tolerance is used. One last place there is 2^-52, about
    // 2.2e-16, which makes 1e-15 between four and five of them.
    EXPECT_NEAR (y, M_PI / 2, 1e-15);
    ASSERT_EQ (ippsAtan_64f_A53 (infinities + 1, &y, 1), ippStsNoErr);
    EXPECT_NEAR (y, -M_PI / 2, 1e-15);
}

TEST_P (ippVectorMathEveryLevel, LengthsInPlaceAndPositionIndependence)
{
    // Whole vectors, tails and both together: each element's result is the same at any
    // index, for any length, in place or not.
    std::mt19937 gen (3);
    // Positive arguments of this size give finite results from each function in the table. The
    // vector comparison below relies on that, since NaN never equals itself.
    std::uniform_real_distribution<double> d (0.01, 20.0);
    const int level = GetParam();
    ScopedLevel scoped (level);
    for (const auto& f : unaryFunctions)
        for (const int len : { 1, 7, 8, 9, 15, 16, 17, 33 })
        {
            // One element more than the length passed in, as a guard: y's must still be -7.0
            // afterwards, and in the in-place run x's must keep its own value.
            std::vector<double> x (static_cast<size_t> (len) + 1);
            for (auto& v : x)
                v = d (gen);
            const double guard = x.back();
            std::vector<double> y (x.size(), -7.0);
            ASSERT_EQ (f.function (x.data(), y.data(), len), ippStsNoErr);
            EXPECT_EQ (y.back(), -7.0) << f.name << " wrote past " << len;
            for (int i = 0; i < len; ++i)
            {
                double one = 0.0;
                ASSERT_EQ (f.function (&x[static_cast<size_t> (i)], &one, 1), ippStsNoErr);
                // Compares bits, not values within a bound, so a tail handled by a different
                // algorithm from the full vectors would fail even if both were accurate.
                ASSERT_EQ (std::memcmp (&one, &y[static_cast<size_t> (i)], sizeof one), 0) << f.name << " index " << i << " of " << len;
            }
            auto inPlace = x;
            ASSERT_EQ (f.function (inPlace.data(), inPlace.data(), len), ippStsNoErr);
            EXPECT_EQ (inPlace.back(), guard);
            // The guards differ between the two vectors (-7.0 in y, a random number in inPlace),
            // so they are dropped before the comparison.
            inPlace.pop_back();
            y.pop_back();
            EXPECT_EQ (inPlace, y) << f.name << " in place, length " << len;
        }
}

TEST (ippVectorMath, BadArgumentsWriteNothing)
{
    // The calls below share these arrays, so the checks at the end cover them together: a single
    // write by a rejected call would replace a -1.
    double x[2] = { 1.0, 2.0 }, y[2] = { -1.0, -1.0 };
    float xf[2] = { 1.0f, 2.0f }, yf[2] = { -1.0f, -1.0f };
    for (const auto& f : unaryFunctions)
    {
        EXPECT_EQ (f.function (x, y, 0), ippStsSizeErr) << f.name;
        EXPECT_EQ (f.function (x, y, -3), ippStsSizeErr) << f.name;
        EXPECT_EQ (f.function (nullptr, y, 2), ippStsNullPtrErr) << f.name;
        EXPECT_EQ (f.function (x, nullptr, 2), ippStsNullPtrErr) << f.name;
    }
    EXPECT_EQ (ippsExp_32f_A24 (xf, yf, 0), ippStsSizeErr);
    EXPECT_EQ (ippsExp_32f_A24 (nullptr, yf, 2), ippStsNullPtrErr);
    EXPECT_EQ (ippsAtan_32f_A24 (xf, yf, 0), ippStsSizeErr);
    EXPECT_EQ (ippsAtan_32f_A24 (xf, nullptr, 2), ippStsNullPtrErr);
    EXPECT_EQ (ippsLn_32f_A24 (xf, yf, -1), ippStsSizeErr);
    EXPECT_EQ (ippsLn_32f_A24 (nullptr, yf, 2), ippStsNullPtrErr);
    EXPECT_EQ (ippsPow_64f_A53 (x, x, y, 0), ippStsSizeErr);
    EXPECT_EQ (ippsPow_64f_A53 (x, nullptr, y, 2), ippStsNullPtrErr);
    EXPECT_EQ (ippsPow_64f_A53 (nullptr, x, y, 2), ippStsNullPtrErr);
    EXPECT_EQ (ippsSqrt_64f (x, y, 0), ippStsSizeErr);
    EXPECT_EQ (ippsSqrt_64f (x, nullptr, 2), ippStsNullPtrErr);
    EXPECT_EQ (y[0], -1.0);
    EXPECT_EQ (y[1], -1.0);
    EXPECT_EQ (yf[0], -1.0f);
}

TEST_P (ippVectorMathEveryLevel, SinglePrecisionFunctionsWithinTheUlpBound)
{
    struct Case
    {
        const char* name;
        IppStatus (*function) (const Ipp32f*, Ipp32f*, Ipp32s) noexcept;
        long double (*reference) (long double);
        // The expf range runs below -87.34, where float results turn denormal, and stops short of
        // overflow near 88.72.
        float low, high;
        std::vector<float> edges;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "expf", ippsExp_32f_A24, [] (long double x) { return std::exp (x); }, -103.9f, 88.7f,
          { 0.0f, -0.0f, 1e-45f, -1e-45f, 1e-40f, FLT_MIN, 1.0f, -1.0f, 88.72f, 89.0f, -87.3f, -103.0f, -104.0f, -110.0f, FLT_MAX,
            -FLT_MAX, inf, -inf, nan } },
        { "atanf", ippsAtan_32f_A24, [] (long double x) { return std::atan (x); }, -1e6f, 1e6f,
          { 0.0f, -0.0f, 1e-45f, -1e-40f, FLT_MIN, 1.0f, -1.0f, 1e-4f, 3e7f, -3e7f, FLT_MAX, -FLT_MAX, inf, -inf, nan } },
        // Below 0 (half the narrow draws) the result is NaN, at 0 -inf.
        { "logf", ippsLn_32f_A24, [] (long double x) { return std::log (x); }, 1e-30f, 1e30f,
          { 0.0f, -0.0f, 1e-45f, 1e-40f, FLT_MIN, 1.0f, std::nextafter (1.0f, 0.0f), std::nextafter (1.0f, 2.0f), 0.98f, 2.0f, -1.0f,
            FLT_MAX, inf, -inf, nan } },
    };
    const int level = GetParam();
    ScopedLevel scoped (level);
    for (const auto& c : cases)
    {
        std::vector<float> x;
        // Seeded afresh for each function, so adding or reordering cases does not change another
        // function's arguments.
        std::mt19937 gen (11);
        std::uniform_real_distribution<float> wide (c.low, c.high), narrow (-1.0f, 1.0f);
        for (int i = 0; i < 4000; ++i)
            x.push_back (wide (gen));
        for (int i = 0; i < 2000; ++i)
            x.push_back (narrow (gen));
        x.insert (x.end(), c.edges.begin(), c.edges.end());
        // The edges sit after 6000 random values, so only the last, full length reaches them. The
        // short lengths exercise tails.
        for (const int len : { 1, 7, 8, 9, 16, 17, 33, static_cast<int> (x.size()) })
        {
            std::vector<float> y (static_cast<size_t> (len), -1.0f);
            ASSERT_EQ (c.function (x.data(), y.data(), len), ippStsNoErr);
            for (int i = 0; i < len; ++i)
            {
                const auto k = static_cast<size_t> (i);
                ASSERT_LE (ulpError (y[k], c.reference (static_cast<long double> (x[k]))), ulpBound)
                    << c.name << " (" << x[k] << ") = " << y[k] << " level " << level;
            }
            auto inPlace = std::vector<float> (x.begin(), x.begin() + len);
            ASSERT_EQ (c.function (inPlace.data(), inPlace.data(), len), ippStsNoErr);
            // Bit comparison also works for the NaN results, which == would report as different.
            EXPECT_EQ (std::memcmp (inPlace.data(), y.data(), sizeof (float) * y.size()), 0) << c.name;
        }
    }
}

TEST_P (ippVectorMathEveryLevel, PowWithinTheUlpBoundAndItsSpecialCases)
{
    struct Case { double x, y; };
    // IEEE rules decide many of these: 1 to the NaN, NaN to the 0 and -1 to the infinity are 1,
    // and -8 to the 1/3 is NaN because the exponent is not an integer. 2^-1075 is half of
    // denormMin, so either 0 or denormMin is off by 0.5 and passes.
    std::vector<Case> cases = {
        { 0.0, -1.0 }, { -0.0, -1.0 }, { 0.0, 2.0 }, { -8.0, 1.0 / 3.0 }, { -2.0, 3.0 }, { -2.0, 2.0 }, { 1.0, kNaN },
        { kNaN, 0.0 }, { -1.0, kInf }, { 2.0, 1024.0 }, { 2.0, -1075.0 }, { 2.0, -1074.0 }, { 0.5, kInf }, { 2.0, -kInf },
        { kInf, -1.0 }, { -kInf, 3.0 }, { denormMin, 0.5 }, { 10.0, -0.05 }, { 1e300, 1.01 }, { kNaN, kNaN }, { 0.0, 0.0 },
    };
    std::mt19937 gen (23);
    std::uniform_real_distribution<double> base (0.0, 100.0), exponent (-10.0, 10.0);
    for (int i = 0; i < 3000; ++i)
        cases.push_back ({ base (gen), exponent (gen) });

    std::vector<double> x, y;
    for (const auto& c : cases)
    {
        x.push_back (c.x);
        y.push_back (c.y);
    }
    const int level = GetParam();
    ScopedLevel scoped (level);
    std::vector<double> out (x.size());
    ASSERT_EQ (ippsPow_64f_A53 (x.data(), y.data(), out.data(), static_cast<int> (x.size())), ippStsNoErr);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const long double exact = std::pow (static_cast<long double> (x[i]), static_cast<long double> (y[i]));
        ASSERT_LE (ulpError (out[i], exact), ulpBound) << "pow (" << x[i] << ", " << y[i] << ") = " << out[i] << " level " << level;
        // ulpError ignores the sign of a zero, so zeros and infinities are compared with the
        // scalar pow: -0.0 to the -1 must be negative infinity.
        if (out[i] == 0.0 || std::isinf (out[i]))
        {
            EXPECT_EQ (std::signbit (out[i]), std::signbit (std::pow (x[i], y[i]))) << x[i] << ", " << y[i];
        }
    }
    // In place over either source.
    for (int len : { 1, 7, 9, 33 })
    {
        // The results overwrite the bases in a. Matching the first len elements of out bit for bit
        // also shows that the length does not affect them. The 21 special cases lie at the front,
        // so length 33 covers them.
        std::vector<double> a (x.begin(), x.begin() + len), b (y.begin(), y.begin() + len);
        ASSERT_EQ (ippsPow_64f_A53 (a.data(), b.data(), a.data(), len), ippStsNoErr);
        EXPECT_EQ (0, std::memcmp (a.data(), out.data(), sizeof (double) * a.size())) << len;
    }
}

TEST (ippVectorMath, SqrtIsBitForBitTheScalarSqrt)
{
    // The 13 special values come first, so length 33 already includes them. The negative ones give
    // NaN, except -0.0, whose root is -0.0.
    std::vector<double> x = { 0.0, -0.0, denormMin, 1e-310, DBL_MIN, 1.0, 2.0, 1e300, DBL_MAX, kInf, -1.0, -kInf, kNaN };
    std::mt19937_64 gen (5);
    std::uniform_real_distribution<double> d (0.0, 1e6);
    for (int i = 0; i < 1000; ++i)
        x.push_back (d (gen));
    for (const int len : { 1, 7, 8, 9, 33, static_cast<int> (x.size()) })
    {
        std::vector<double> y (static_cast<size_t> (len));
        ASSERT_EQ (ippsSqrt_64f (x.data(), y.data(), len), ippStsNoErr);
        for (size_t i = 0; i < y.size(); ++i)
        {
            const double expected = std::sqrt (x[i]);
            // Only the fact of being NaN is compared with the scalar result, not its bits. IEEE
            // square root is correctly rounded, so other results have one right bit pattern.
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (y[i])) << x[i];
            else
                EXPECT_EQ (0, std::memcmp (&y[i], &expected, sizeof expected)) << x[i];
        }
        std::vector<double> inPlace (x.begin(), x.begin() + len);
        ASSERT_EQ (ippsSqrt_64f (inPlace.data(), inPlace.data(), len), ippStsNoErr);
        EXPECT_EQ (0, std::memcmp (inPlace.data(), y.data(), sizeof (double) * y.size()));
    }
}

TEST (ippVectorMath, LevelRequestsNeverExceedTheProcessor)
{
    const auto available = levels();
    const int widest = available.back();
    // A request above the processor's widest level is cut down to it. The guard holds the level
    // from before the test, so its destructor also undoes the direct calls below.
    ScopedLevel scoped (12);
    EXPECT_EQ (corvane::ipp::getVectorMathLevel(), widest);
    // A request under the baseline is raised to 2.
    corvane::ipp::setVectorMathLevel (0);
    EXPECT_EQ (corvane::ipp::getVectorMathLevel(), 2);
    corvane::ipp::setVectorMathLevel (-1);
    EXPECT_EQ (corvane::ipp::getVectorMathLevel(), widest);
}

// The values are fixed instead of coming from levels(), so the test names, such as Level8, are the
// same on each machine.
INSTANTIATE_TEST_SUITE_P (Levels, ippVectorMathEveryLevel, ::testing::Values (2, 8, 9),
                          [] (const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string (info.param); });
