/*
 * Checks a process-wide registry that maps resource names to bytes through a 32-bit hash. Single
 * entries and whole name tables go in through static calls, and findEmbeddedResource reads them
 * back as a pointer plus a size. Since the registry outlives each test, the fixture registers its
 * entries before a test body and removes them afterwards. The expectations compare pointers, so a
 * lookup has to return the registered array itself and not a copy.
 */
#include "dsp/library/CVNEmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstring>

#if __has_include("CVN0352SpringResponses.h")
 #include "CVN0352SpringResponses.h"
 // When the header is absent this macro stays undefined, which #if reads as 0, so the last test
 // drops out of the build.
 #define CVN_HAVE_SPRING_TABLE 1
#endif

namespace
{
    const char alpha[] = "alpha bytes";
    const char beta[] = "beta";

    // A table in the shape of JUCE's binary data: names plus a getter that hashes.
    const char* const tableNames[] = { "first_res", "second_res" };

    const char* tableGetter (const char* name, int& size)
    {
        if (std::strcmp (name, "first_res") == 0) { size = 5; return alpha; }
        // The reported 4 leaves out the terminator, while sizeof (beta) is 5, so a test expecting
        // 4 shows that the size comes from this getter.
        if (std::strcmp (name, "second_res") == 0) { size = 4; return beta; }
        size = 0;
        return nullptr;
    }

    struct Registered : ::testing::Test
    {
        // Only this test's own names are added and removed, so tables that products
        // register at load stay in place.
        void SetUp() override
        {
            CVNEmbeddedResources::add ("alpha_flac", alpha, int (sizeof (alpha)));
            CVNEmbeddedResources::addTable (tableNames, 2, &tableGetter);
        }
        void TearDown() override
        {
            // This runs after every test of the fixture, including those that never added "Aa", so
            // removing an absent name has to be harmless.
            for (const char* name : { "alpha_flac", "first_res", "second_res", "Aa" })
                CVNEmbeddedResources::remove (name);
        }
    };
}

TEST (CVNEmbeddedResources, HashIsThirtyOneTimesPlusSignedChar)
{
    struct Row { const char* name; int32_t hash; };
    const Row rows[] = {
        { "s06_short_48_flac", -915168390 },
        { "s06_short_441_flac", 1115929823 },
        { "s06_long_48_flac", 1922227782 },
        { "s06_long_441_flac", -1119102061 },
        { "", 0 },
        { "a", 97 },
        { "ab", 97 * 31 + 98 },
        { "\xe9", -23 },  // bytes above 127 count as negative
    };
    for (const auto& r : rows)
        EXPECT_EQ (CVNEmbeddedResources::hashName (r.name), r.hash) << r.name;
}

TEST_F (Registered, FindsByNameAndRejectsOthers)
{
    // Starting at -1 makes a lookup that leaves size unwritten show up as a failure.
    int size = -1;
    EXPECT_EQ (findEmbeddedResource ("alpha_flac", size), alpha);
    EXPECT_EQ (size, int (sizeof (alpha)));

    EXPECT_EQ (findEmbeddedResource ("second_res", size), beta);
    EXPECT_EQ (size, 4);

    // Near misses: a prefix of a registered name, a trailing space and the empty name, whose hash
    // is 0.
    for (const char* missing : { "alpha", "alpha_flac ", "", "first" })
    {
        size = -1;
        EXPECT_EQ (findEmbeddedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0);
    }
    size = -1;
    EXPECT_EQ (findEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST_F (Registered, ANameWithTheSameHashFindsTheEntry)
{
    // "Aa" and "BB" share their hash (65 * 31 + 97 = 66 * 31 + 66).
    ASSERT_EQ (CVNEmbeddedResources::hashName ("Aa"), CVNEmbeddedResources::hashName ("BB"));
    CVNEmbeddedResources::add ("Aa", beta, 4);
    int size = 0;
    EXPECT_EQ (findEmbeddedResource ("BB", size), beta);
    EXPECT_EQ (size, 4);

    // The first registration of a hash is kept; removal goes by hash too.
    CVNEmbeddedResources::add ("BB", alpha, 3);
    EXPECT_EQ (findEmbeddedResource ("Aa", size), beta);
    // No entry was stored under "BB", yet this takes out the one added as "Aa", as both hash to
    // 2112.
    CVNEmbeddedResources::remove ("BB");
    EXPECT_EQ (findEmbeddedResource ("Aa", size), nullptr);
}

#if CVN_HAVE_SPRING_TABLE
TEST (CVNEmbeddedResources, SpringImpulseResponsesAreFoundInTheirTable)
{
    CVNEmbeddedResources::addTable (CVN0352SpringResponses::namedResourceList,
                                    CVN0352SpringResponses::namedResourceListSize,
                                    &CVN0352SpringResponses::getNamedResource);

    for (const char* name : { "s06_short_48_flac", "s06_short_441_flac", "s06_long_48_flac", "s06_long_441_flac" })
    {
        int size = 0, expected = 0;
        const char* data = findEmbeddedResource (name, size);
        // ASSERT rather than EXPECT, because the memcmp below would otherwise read through a null
        // pointer.
        ASSERT_NE (data, nullptr) << name;
        EXPECT_EQ (data, CVN0352SpringResponses::getNamedResource (name, expected));
        EXPECT_EQ (size, expected);
        // A FLAC stream begins with these four characters; the count of 4 keeps the literal's
        // terminator out of the comparison.
        EXPECT_EQ (std::memcmp (data, "fLaC", 4), 0) << name;
    }

    int size = -1;
    EXPECT_EQ (findEmbeddedResource ("s06_long_48", size), nullptr);
    EXPECT_EQ (size, 0);
}
#endif
