/*
 * Looks up functions and strings by name in the library that SYMBOL_TEST_LIBRARY names, and checks
 * that failed lookups give null.
 */
#include "framework/Utilities/GVSymbolUtilities.h"

#include <gtest/gtest.h>

TEST(GVSymbolUtilitiesTest, FindsAFunctionAndAConstantString)
{
    auto* symbol = GVSymbolUtilities::symbolFromFrameworkPath(SYMBOL_TEST_LIBRARY, "voxletSymbolTestAnswer");
    ASSERT_NE(symbol, nullptr);
    // The lookup returns an untyped address, so the caller must cast it to the function's real
    // signature before calling.
    EXPECT_EQ(reinterpret_cast<int (*)()>(symbol)(), 42);
    EXPECT_EQ(GVSymbolUtilities::symbolFromFrameworkPath(SYMBOL_TEST_LIBRARY, "voxletSymbolTestAnswer"), symbol)
        << "a second lookup answers the same address";
    EXPECT_EQ(GVSymbolUtilities::stringFromFrameworkPath(SYMBOL_TEST_LIBRARY, "voxletSymbolTestGreeting"),
        pf::String("hello from the library"));
}

TEST(GVSymbolUtilitiesTest, MissingLibrarySymbolOrNonTextGiveNothing)
{
    EXPECT_EQ(GVSymbolUtilities::symbolFromFrameworkPath("/no/such/library.so", "voxletSymbolTestAnswer"), nullptr);
    EXPECT_TRUE(GVSymbolUtilities::stringFromFrameworkPath("/no/such/library.so", "voxletSymbolTestGreeting").isNull());
    EXPECT_EQ(GVSymbolUtilities::symbolFromFrameworkPath(SYMBOL_TEST_LIBRARY, "noSuchSymbol"), nullptr);
    // This symbol is in the library but does not hold text, so the string lookup must refuse it.
    EXPECT_TRUE(GVSymbolUtilities::stringFromFrameworkPath(SYMBOL_TEST_LIBRARY, "voxletSymbolTestNumber").isNull());
}
