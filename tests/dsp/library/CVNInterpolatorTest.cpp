/*
 * Checks the interpolation kernels by themselves, then how one is selected, and last the block
 * read that applies it to a stretch of data. A kernel takes a fraction x and a pointer to the
 * first sample of its window, and the window offset tells how far that lies before the read point.
 * Expected values come from direct formulas, or from single kernel calls where the block read must
 * match bit for bit.
 */
#include "dsp/library/CVNInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using Interp = CVNInterpolator<double>;

    // Direct Lagrange interpolation through the points (abscissa a_j, y_j).
    double lagrange (const std::vector<double>& abscissae, const double* y, double x)
    {
        // Each weight l is 1 at its own abscissa and 0 at the others, so the sum passes through
        // all the points. Two equal abscissae would divide by zero.
        double sum = 0.0;
        for (size_t j = 0; j < abscissae.size(); ++j)
        {
            double l = 1.0;
            for (size_t m = 0; m < abscissae.size(); ++m)
                if (m != j)
                    l *= (x - abscissae[m]) / (abscissae[j] - abscissae[m]);
            sum += l * y[j];
        }
        return sum;
    }

    // The values follow no pattern, so a kernel that read a wrong or shifted sample would give a
    // visibly different result.
    const double window[8] = { 0.3, -1.2, 0.7, 2.5, -0.4, 1.1, -2.0, 0.9 };
}

TEST (CVNInterpolator, KernelsPassThroughTheReadPointAndTheNextSample)
{
    struct Row { const char* name; Interp::Kernel kernel; int readPoint; };
    // readPoint is the index in the window where x = 0 lies; samples before it are the kernel's
    // look-back.
    const Row rows[] = {
        { "linear", &Interp::linear, 0 },
        { "quintic6", &Interp::quintic6, 2 },
        { "quintic8", &Interp::quintic8, 3 },
        { "lagrange8", &Interp::lagrange8, 3 },
    };
    for (const auto& r : rows)
    {
        EXPECT_NEAR (r.kernel (0.0, window), window[r.readPoint], 1e-14) << r.name;
        // Reaching the next sample at x = 1 lets neighbouring windows join without a jump. The
        // tolerance is wider than at 0, where the terms in x vanish and leave little rounding.
        EXPECT_NEAR (r.kernel (1.0, window), window[r.readPoint + 1], 1e-12) << r.name;
    }
}

TEST (CVNInterpolator, LinearAndLagrangeMatchDirectFormulas)
{
    const std::vector<double> abscissae { -3, -2, -1, 0, 1, 2, 3, 4 };
    // Steps of 0.125 are exact in binary, so the loop does reach 4.0. The range covers the whole
    // window and not just the 0 to 1 used for reading.
    for (double x = -3.0; x <= 4.0; x += 0.125)
        EXPECT_NEAR (Interp::lagrange8 (x, window), lagrange (abscissae, window, x), 1e-9) << x;

    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR (Interp::lagrange8 (double (j - 3), window), window[j], 1e-10) << j;

    for (double x : { 0.0, 0.25, 0.5, 0.9 })
        EXPECT_DOUBLE_EQ (Interp::linear (x, window), window[0] * (1.0 - x) + window[1] * x);
}

TEST (CVNInterpolator, QuinticKernelsReproduceLowOrderPolynomials)
{
    // Both quintics are exact for straight lines through their windows.
    double line[8];
    for (int j = 0; j < 8; ++j)
        line[j] = 0.5 + 0.25 * j;
    for (double x : { 0.1, 0.37, 0.5, 0.8 })
    {
        // The constant 2 is the read point of the six-sample window and 3 that of the eight-sample
        // one. At x = 0.5 the line gives 1.125 for the first and 1.375 for the second.
        EXPECT_NEAR (Interp::quintic6 (x, line), 0.5 + 0.25 * (2 + x), 1e-12) << x;
        EXPECT_NEAR (Interp::quintic8 (x, line), 0.5 + 0.25 * (3 + x), 1e-12) << x;
    }
}

TEST (CVNInterpolator, OversampledKernelIsNearlyFlatButDoesNotInterpolate)
{
    const double constant[6] = { 0.75, 0.75, 0.75, 0.75, 0.75, 0.75 };
    for (double x = 0.0; x < 1.0; x += 0.05)
        EXPECT_NEAR (Interp::oversampled6 (x, constant), 0.75, 1e-7) << x;

    // An interpolating kernel would return window[2], which is 0.7, at x = 0. This one has to miss
    // it clearly, so its input needs pre-filtering.
    EXPECT_GT (std::abs (Interp::oversampled6 (0.0, window) - window[2]), 1e-3);
}

TEST (CVNInterpolator, KernelSelectionByTypeAndRatio)
{
    struct Row { int type; unsigned ratio; Interp::Kernel kernel; int offset; bool oversampled; };
    // In these rows the ratio matters for type 2 alone, and only a ratio of 2 picks the
    // oversampled kernel; 4 goes back to quintic6. The unknown type 7 falls back to nearest.
    const Row rows[] = {
        { 0, 1, &Interp::nearest, 0, false }, { 1, 1, &Interp::linear, 0, false },
        { 2, 1, &Interp::quintic6, 2, false }, { 2, 2, &Interp::oversampled6, 2, true },
        { 2, 4, &Interp::quintic6, 2, false }, { 3, 2, &Interp::quintic8, 3, false },
        { 4, 1, &Interp::lagrange8, 3, false }, { 7, 1, &Interp::nearest, 0, false },
    };
    for (const auto& r : rows)
    {
        Interp interp;
        interp.selectKernel (r.type, r.ratio);
        EXPECT_EQ (interp.getKernel(), r.kernel) << r.type;
        EXPECT_EQ (interp.getWindowOffset(), r.offset) << r.type;
        EXPECT_EQ (interp.isOversampled(), r.oversampled) << r.type;
    }
}

TEST (CVNInterpolator, BlockReadsAtIndexPlusPosition)
{
    std::vector<double> data (64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin (0.3 * double (i));

    Interp interp;
    interp.selectKernel (4, 1);
    // Positions are relative to the output index, so the reads land at 10, 11.25, 22.5 and 33.75.
    const double positions[4] = { 10.0, 10.25, 20.5, 30.75 };
    double out[4];
    interp.interpolateBlock (data.data(), positions, out, 4);

    const std::vector<double> abscissae { -3, -2, -1, 0, 1, 2, 3, 4 };
    for (int i = 0; i < 4; ++i)
    {
        const double at = i + positions[i];
        const int k = int (std::floor (at));
        // The window starts three samples before k: for i = 1, k is 11, the window begins at
        // data[8] and the fraction is 0.25.
        EXPECT_NEAR (out[i], lagrange (abscissae, data.data() + k - 3, at - k), 1e-12) << i;
    }
    EXPECT_NEAR (out[0], data[10], 1e-12);
}

TEST (CVNInterpolator, BlockReadsAreTheKernelsBitForBitAtEveryTypeAndLength)
{
    // The furthest read is near index 715, so even an eight-sample window stays well inside the
    // 800 values.
    std::vector<double> data (800);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin (0.37 * double (i)) + 0.25 * std::cos (1.9 * double (i));

    // Scattered reads, and a delay wandering by under a sample, whose windows mostly
    // follow one another (read eight at a time) and now and then step.
    const auto scattered = [] (uint32_t i) { return 20.0 + 3.3 * double (i % 7) + 0.137 * double (i); };
    // Positions stay between 19.7 and 20.9, so the whole part is 19 or 20 and the window start
    // steps only when it changes.
    const auto wandering = [] (uint32_t i) { return 20.3 + 0.6 * std::sin (0.05 * double (i)); };
    const std::pair<int, unsigned> kinds[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 2, 2 }, { 3, 1 }, { 4, 1 } };
    for (const auto& [type, ratio] : kinds)
        for (uint32_t n : { 0u, 1u, 2u, 5u, 8u, 16u, 33u, 600u })
            for (const bool steady : { false, true })
            {
                Interp interp;
                interp.selectKernel (type, ratio);
                // The data never exceeds 1.25 in size, so an output the block read failed to write
                // would still show its 99.
                std::vector<double> positions (n), out (n, 99.0);
                for (uint32_t i = 0; i < n; ++i)
                    positions[i] = steady ? wandering (i) : scattered (i);
                interp.interpolateBlock (data.data(), positions.data(), out.data(), n);
                for (uint32_t i = 0; i < n; ++i)
                {
                    // The fraction is taken before i is added, because the larger sum could round
                    // away its lowest bits and spoil the exact match. Positions are positive here,
                    // so trunc is the same as floor.
                    const double x = positions[i] - std::trunc (positions[i]);
                    const double* w = data.data() + static_cast<int64_t> (positions[i]) + int64_t (i) - interp.getWindowOffset();
                    ASSERT_EQ (out[i], interp.getKernel() (x, w)) << "type " << type << " ratio " << ratio << " n " << n << " i " << i << " steady " << steady;
                }
            }
}
