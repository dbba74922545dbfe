/*
 * Calls LibraryOptions::parse on lists of words and checks the values it reads, its defaults, help
 * and its refusals. The result converts to false on refusal, so each test checks that before
 * reading any field. The message goes out through a pointer, for which two of the tests pass null.
 */
#include "tools/podcast-library/LibraryOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(LibraryOptions, ReadsEveryOption)
{
    std::string error;
    // Uses both ways of giving a value, as the next word and after an equals sign.
    auto options
        = LibraryOptions::parse({ "--out", "lib", "--shows", "10000", "--episodes-per-show=100", "--stations", "0",
                                    "--seed", "18446744073709551615", "--data-version", "30", "--summary" },
            &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->outputPath, "lib");
    EXPECT_EQ(options->shows, 10000);
    EXPECT_EQ(options->episodesPerShow, 100);
    EXPECT_EQ(options->stations, 0);
    // The largest 64-bit unsigned value must be read without loss; one more, 18446744073709551616,
    // is among the refusals below.
    EXPECT_EQ(options->seed, UINT64_MAX);
    EXPECT_EQ(options->dataVersion, 30);
    EXPECT_TRUE(options->summary);
    EXPECT_FALSE(options->help);
}

TEST(LibraryOptions, DefaultsMakeTheDemoLibrary)
{
    auto options = LibraryOptions::parse({ "--out", "demo" }, nullptr);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->dataVersion, 31);
    // The sizes are only bounded, so the default may be any number of shows from 13 to 99.
    EXPECT_GT(options->shows, 12);
    EXPECT_LT(options->shows, 100);
    EXPECT_GT(options->episodesPerShow, 0);
    EXPECT_FALSE(options->summary);
}

// Without --help, a command line that lacks --out is refused.
TEST(LibraryOptions, HelpNeedsNoOutput)
{
    auto options = LibraryOptions::parse({ "--help" }, nullptr);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->help);
}

TEST(LibraryOptions, RefusesMistakesWithAMessageNamingThem)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* mentions;
    };
    // The last row is refused for its product, 1000000 shows times 1000 episodes, so its message
    // speaks of episodes and not of one option.
    const Case cases[] = {
        { {}, "--out" },
        { { "--out" }, "--out needs a value" },
        { { "--out", "" }, "--out" },
        { { "--out", "x", "--bogus" }, "--bogus" },
        { { "--out", "x", "extra" }, "extra" },
        { { "--out", "x", "--shows", "many" }, "--shows" },
        { { "--out", "x", "--shows", "-1" }, "--shows" },
        { { "--out", "x", "--shows", "1000001" }, "--shows" },
        { { "--out", "x", "--shows", "12abc" }, "--shows" },
        { { "--out", "x", "--episodes-per-show", "" }, "--episodes-per-show" },
        { { "--out", "x", "--stations", "3.5" }, "--stations" },
        { { "--out", "x", "--seed", "-4" }, "--seed" },
        { { "--out", "x", "--seed", "18446744073709551616" }, "--seed" },
        { { "--out", "x", "--data-version", "99999999999" }, "--data-version" },
        { { "--out", "x", "--summary=yes" }, "--summary" },
        { { "--out", "x", "--shows", "1000000", "--episodes-per-show", "1000" }, "too many episodes" },
    };
    for (auto& test : cases) {
        std::string error;
        EXPECT_FALSE(LibraryOptions::parse(test.arguments, &error)) << test.mentions;
        // Only the fragment has to occur, so the rest of a message can be reworded freely.
        EXPECT_NE(error.find(test.mentions), std::string::npos) << "message: " << error;
    }
}

} // namespace
