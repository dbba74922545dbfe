/*
 * Checks the two ways of reporting failure: exceptions, which carry a name, a reason and a
 * dictionary, and error objects, which are handed back through an optional slot. A small function
 * with a checked parameter supplies a real assertion failure. The expected strings are exact, so
 * rewording a message breaks these tests.
 */
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

using namespace pf;

// The condition's source text becomes part of the thrown reason, so changing it here means
// changing the string expected below.
static int checkedSquare(int x)
{
    PF_ASSERT_PARAM(x >= 0 && x < 100);
    return x * x;
}

TEST(Exception, NameReasonAndAssertion)
{
    Exception exception(InvalidArgumentException, "bad input", Dictionary { { "key", 1 } });
    EXPECT_STREQ(exception.what(), "InvalidArgumentException: bad input");
    EXPECT_EQ(exception.userInfo()["key"], Value(1));

    EXPECT_EQ(checkedSquare(3), 9);
    try {
        checkedSquare(-1);
        // Reached only if the call above returns; without it a check that never fires would pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const Exception& thrown) {
        EXPECT_EQ(thrown.name(), String(InternalInconsistencyException));
        EXPECT_EQ(thrown.reason(), String("Invalid parameter not satisfying: x >= 0 && x < 100"));
    }
}

TEST(Error, DescriptionAndSlot)
{
    ErrorRef plain = Error::make("MyDomain", 7);
    EXPECT_EQ(plain->localizedDescription(), String("The operation could not be completed. (MyDomain error 7.)"));
    ErrorRef described = Error::make("MyDomain", 2, { { LocalizedDescriptionKey, "Nothing to play" } });
    EXPECT_EQ(described->localizedDescription(), String("Nothing to play"));
    EXPECT_EQ(described->description(), String("Error Domain=MyDomain Code=2 \"Nothing to play\""));

    setError(nullptr, plain); // no slot: nothing happens
    ErrorRef slot;
    setError(&slot, described);
    EXPECT_EQ(slot, described);
    // Dereferencing compares contents, not pointers: two separate errors are equal, even with 1 in
    // one dictionary and 1.0 in the other.
    EXPECT_EQ(*Error::make("D", 1, { { "a", 1 } }), *Error::make("D", 1, { { "a", 1.0 } }));
}
