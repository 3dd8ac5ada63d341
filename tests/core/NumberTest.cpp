/*
 * Checks how text becomes a number and how a number becomes a 32-bit integer. Val takes a leading
 * number from text and gives 0 when there is none, CLng rounds and throws Failure outside the
 * range, and ValLong does both in a row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Failure.h"
#include "MGeneric.h"

namespace {

TEST(Val, TakesTheNumberAtTheStart)
{
    struct Case {
        const char* text;
        double expected;
    };
    // Blanks, tabs and line feeds are skipped even between digits, so "1 2 3" is 123. An exponent
    // without digits is ignored, so "1e-" is 1.
    const Case cases[] = {
        {"42", 42},
        {"  42abc", 42},
        {"1 2 3", 123},
        {"\t-\n7", -7},
        {"-3.5", -3.5},
        {"+8", 8},
        {".5", 0.5},
        {"1.2.3", 1.2},
        {"1e3", 1000},
        {"2.5E-1", 0.25},
        {"1d2", 100},
        {"1e", 1},
        {"1e-", 1},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"--5", 0},
        {"- 5", -5},
        {"12,345", 12},
        {"0x10", 0},
        {"1e-999", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MGeneric::Val(c.text), c.expected) << "Val(\"" << c.text << "\")";
    EXPECT_TRUE(std::isinf(MGeneric::Val("1e999")));
}

TEST(CLng, RoundsHalfToEvenWithinThirtyTwoBits)
{
    struct Case {
        double value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-2.5, -2},
        {2.51, 3},
        {-0.4, 0},
        {2147483647.0, 2147483647},
        {-2147483648.0, INT32_MIN},
        {2147483647.4, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MGeneric::CLng(c.value), c.expected) << "CLng(" << c.value << ")";
    // The range applies after rounding: 2147483647.4 rounds down and fits, while 2147483647.5 is a
    // tie that goes to the even 2147483648, one too many.
    for (const double outside : {2147483647.5, -2147483649.0, 1e300, double(INFINITY), -double(INFINITY), double(NAN)}) {
        try {
            MGeneric::CLng(outside);
            ADD_FAILURE() << "CLng(" << outside << ") must overflow";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), Failure::Overflow);
        }
    }
    EXPECT_EQ(MGeneric::ValLong(" 7.5 visits"), 8);
    EXPECT_THROW(MGeneric::ValLong("99999999999"), Failure);
}

}  // namespace
