/*
 * Checks a value holder that starts empty and can be emptied again: a checked read throws while it
 * holds nothing, and getOr returns its argument instead.
 */
#include "dsp/library/CVNChecked.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST (CVNChecked, ReadingWithoutAValueThrows)
{
    CVNChecked<float> c;
    EXPECT_FALSE (c.isValid());
    EXPECT_EQ (c.getOr (2.0f), 2.0f);
    try
    {
        (void) c.get();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "CVNChecked: value not valid");
    }
    c = 1.5f;
    EXPECT_EQ (*c, 1.5f);
    c.clear();
    EXPECT_THROW ((void) c.get(), std::runtime_error);
}
