/*
 * Checks a sliding maximum against a brute-force search and against a single impulse. Output i is
 * the largest of the window samples starting at input i, so n outputs read n + window - 1 inputs.
 */
#include "plugins/rsqa/CVNConsecMax.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

TEST (CVNConsecMax, MatchesTheNaiveMaximum)
{
    struct Case { unsigned window, n; };
    const auto x = corvane::test::noiseDouble (2000, 5);
    // The second size covers the longest input read: 1024 outputs at window 101 need 1024 + 101 -
    // 1 = 1124 samples. One object serves all cases, so nothing may carry over between calls.
    std::unique_ptr<CVNConsec<double>> peak = std::make_unique<CVNConsecMax<double>> (1024, 1024 + 100);
    for (const Case c : { Case { 1, 512 }, Case { 2, 511 }, Case { 9, 512 }, Case { 18, 1024 }, Case { 19, 1 },
                          Case { 44, 7 }, Case { 101, 1024 }, Case { 5, 5 }, Case { 8, 3 } })
    {
        peak->process (x.data() + 3, c.window, c.n);
        for (unsigned i = 0; i < c.n; ++i)
        {
            const double expected = *std::max_element (x.begin() + 3 + i, x.begin() + 3 + i + c.window);
            ASSERT_EQ (peak->getOutput()[i], expected) << "window " << c.window << " n " << c.n << " at " << i;
        }
    }
}

TEST (CVNConsecMax, AnImpulseShowsOverTheWindowBeforeIt)
{
    const unsigned w = 9, n = 64, p = 30;
    std::vector<double> x (n + w - 1, 0.0);
    x[p] = 1.0;
    CVNConsecMax<double> peak (n, n + w - 1);
    peak.process (x.data(), w, n);
    // With w = 9 and p = 30, outputs 22 to 30 are 1.
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ (peak.getOutput()[i], (i + w - 1 >= p && i <= p) ? 1.0 : 0.0) << i;

    peak.process (x.data(), 1, n);
    EXPECT_TRUE (std::equal (x.begin(), x.begin() + n, peak.getOutput()));
}
