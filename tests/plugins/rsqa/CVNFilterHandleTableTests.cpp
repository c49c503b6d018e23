/*
 * Builds a lookup table from a map of handle keys to parameter lists, then asks it which handle
 * drives a parameter and at which place in that handle's list. The lists are also joined into one
 * flat list in key order. A parameter found nowhere gives handle 6 and index 0.
 */
#include "plugins/rsqa/CVNFilterHandleTable.h"
#include "plugins/rsqa/RSQALayout.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <gtest/gtest.h>

TEST (CVNFilterHandleTable, RSQAsHandlesAnswerByKeyAndPosition)
{
    const auto table = buildFilterHandleTable (rsqa::filterHandleParameters);
    EXPECT_EQ (table.parameters, (std::vector<int32_t> { 30, 31, 32, 33, 34, 35, 29, 37, 36, 58 }));

    struct Case
    {
        int32_t parameter;
        CVNFilterHandlePosition expected;
    };
    const Case cases[] = {
        { rsqa::SidechainResonanceLow, { 0, 1 } }, { rsqa::SidechainFreqLow, { 0, 0 } }, { rsqa::SidechainSlopeHigh, { 1, 2 } },
        { rsqa::SidechainTilt, { 2, 0 } },         { rsqa::SidechainTrim, { 3, 0 } },   { rsqa::SidechainScale, { 4, 0 } },
        { 58, { 5, 0 } },
        // Parameters no handle drives.
        { rsqa::SidechainFilterOnOff, { 6, 0 } },  { -1, { 6, 0 } },                    { 57, { 6, 0 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (findFilterHandleOfParameter (table, c.parameter), c.expected) << c.parameter;
        const auto entry = findFilterHandleEntry (table, c.parameter);
        EXPECT_EQ (entry.handle, c.expected.handle) << c.parameter;
        if (c.expected.handle == CVNFilterHandleTable::noHandle)
        {
            EXPECT_TRUE (entry.parameters.empty()) << c.parameter;
            // Addresses are compared, not contents: the entry refers to a list inside the table,
            // so the table must outlive it. A miss refers to the table's own empty list.
            EXPECT_EQ (&entry.parameters, &table.none);
        }
        else
        {
            EXPECT_EQ (&entry.parameters, &table.handles.at (c.expected.handle)) << c.parameter;
        }
    }
}

TEST (CVNFilterHandleTable, TheFirstHandleInKeyOrderWins)
{
    // Keys given out of order, a parameter in two lists: the lower key holds it.
    const std::map<int32_t, std::vector<int32_t>> handles { { 3, { 7, 8 } }, { 1, { 9, 7 } } };
    const auto table = buildFilterHandleTable (handles);
    // The duplicate 7 stays in the flat list. The lookup stops at key 1, index 1, and does not
    // reach key 3, index 0.
    EXPECT_EQ (table.parameters, (std::vector<int32_t> { 9, 7, 7, 8 }));
    EXPECT_EQ (findFilterHandleOfParameter (table, 7), (CVNFilterHandlePosition { 1, 1 }));
    // The index counts within the handle's own list: 8 is at 1 there, though at 3 in the flat
    // list.
    EXPECT_EQ (findFilterHandleOfParameter (table, 8), (CVNFilterHandlePosition { 3, 1 }));
    EXPECT_EQ (findFilterHandleEntry (table, 7).parameters, (std::vector<int32_t> { 9, 7 }));

    const auto empty = buildFilterHandleTable ({});
    EXPECT_TRUE (empty.parameters.empty());
    EXPECT_EQ (findFilterHandleOfParameter (empty, 0), (CVNFilterHandlePosition { 6, 0 }));
}
