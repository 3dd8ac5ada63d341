/*
 * Checks that a Failure built from a number gets the standard description, and that text passed
 * along with the number replaces it.
 */
#include <gtest/gtest.h>

#include "Failure.h"

TEST(Failure, CarriesNumberAndStandardDescription)
{
    const Failure overflow(Failure::Overflow);
    EXPECT_EQ(overflow.number(), 6);
    EXPECT_EQ(overflow.description(), "Overflow");
    EXPECT_EQ(Failure(13).description(), "Type mismatch");
    EXPECT_EQ(Failure(380).description(), "Invalid property value");
    EXPECT_EQ(Failure(91, "HTMLDocument.title: gone").description(), "HTMLDocument.title: gone");
}
