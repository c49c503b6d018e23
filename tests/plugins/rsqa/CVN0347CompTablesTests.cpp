/*
 * Guards the compressor's generated tables in two ways, by properties of their numbers and by
 * comparing the source file with its generator. The first test walks a local list of weight tables
 * with their extremes, scans each one cell by cell, then checks where the large values sit and how
 * the ceilings and scales run over the ratio rows. The second runs the Python script and compares
 * its output with the committed file byte for byte, so a hand edit shows even where the numeric
 * checks pass.
 */
#include "plugins/rsqa/CVN0347CompTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using namespace rsqa;

    struct Bounds
    {
        const char* name;
        const CompWeightTable* table;
        double lo, hi;
    };

    const Bounds bounds[] = {
        { "compTimeTargetWeights", &compTimeTargetWeights, -0.406147340858614, 0.0302493486717879 },
        { "compTimeDeltaWeights", &compTimeDeltaWeights, -0.300146441279881, 0.0301227681038663 },
        { "compTargetDeltaWeights", &compTargetDeltaWeights, -0.424966152608303, 34.1302892441803 },
    };
}

TEST (CVN0347CompTables, WeightsKeepTheirStatedShapeAndBounds)
{
    for (const auto& b : bounds)
    {
        const auto& t = *b.table;
        double lo = t[0][0], hi = t[0][0];
        for (unsigned r = 0; r < compRatioRows; ++r)
        {
            // Columns 0 to 7, the levels from -66 to -45 dB, must hold one value per row.
            for (unsigned k = 0; k < 7; ++k)
                EXPECT_EQ (t[r][k], t[r][7]) << b.name << " row " << r << " column " << k;
            for (unsigned k = 0; k < compLevelColumns; ++k)
            {
                // Checked before the extremes: std::min and std::max keep their first argument
                // when the second is NaN, so a NaN after the first cell would leave lo and hi
                // unchanged.
                ASSERT_TRUE (std::isfinite (t[r][k]));
                lo = std::min (lo, t[r][k]);
                hi = std::max (hi, t[r][k]);
                // Rows 19 and 20 nearly equal.
                if (r == 19)
                {
                    // One percent of the row 20 value, but never tighter than 0.01, which is what
                    // entries below 1 get.
                    EXPECT_NEAR (t[19][k], t[20][k], 0.01 * std::max (1.0, std::abs (t[20][k]))) << b.name << " column " << k;
                }
            }
        }
        EXPECT_EQ (lo, b.lo) << b.name;
        EXPECT_EQ (hi, b.hi) << b.name;
    }

    // The target/delta weights exceed 13.5 only in row 17 at -18 dB and row 18 at -15, -12
    // and -9 dB (column k is 3k - 66 dB).
    std::vector<std::pair<unsigned, int>> above;
    for (unsigned r = 0; r < compRatioRows; ++r)
        for (unsigned k = 0; k < compLevelColumns; ++k)
            if (compTargetDeltaWeights[r][k] > 13.5)
                above.emplace_back (r, 3 * int (k) - 66);
    EXPECT_EQ (above, (std::vector<std::pair<unsigned, int>> { { 17, -18 }, { 18, -15 }, { 18, -12 }, { 18, -9 } }));

    // The curve's ceiling grows and its scale falls with the ratio (the last two rows aside).
    for (unsigned r = 1; r < 19; ++r)
    {
        EXPECT_GT (compRatioCeilings[r], compRatioCeilings[r - 1]) << r;
        EXPECT_LT (compRatioCurveScales[r], compRatioCurveScales[r - 1]) << r;
    }
}

TEST (CVN0347CompTables, CommittedFileIsTheGeneratorsOutput)
{
    const std::string source = CORVANE_SOURCE_DIR;
    const std::string command = "/usr/bin/python3 " + source + "/tools/make_comp_weights.py --stdout 2>/dev/null";
    // popen starts a shell, so a missing python3 shows as a non-zero status with no output and not
    // as a null pipe.
    FILE* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        GTEST_SKIP() << "python3 not available";
    std::string generated;
    char chunk[4096];
    for (size_t got; (got = fread (chunk, 1, sizeof (chunk), pipe)) > 0;)
        generated.append (chunk, got);
    const int status = pclose (pipe);
    if (status != 0 && generated.empty())
        GTEST_SKIP() << "the generator did not run (python3 missing?)";
    ASSERT_EQ (status, 0);
    std::ifstream file (source + "/plugins/rsqa/CVN0347CompTables.cpp");
    std::stringstream committed;
    committed << file.rdbuf();
    EXPECT_EQ (generated, committed.str()) << "run tools/make_comp_weights.py";
}
