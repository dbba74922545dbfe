/*
 * Pins down how query text and ordered dictionaries turn into each other, and how URLs gain and
 * lose query parameters. The plain string conversions neither decode nor encode escapes. Appending
 * and removing work on whole URLs instead: the existing query is read decoded, changed as a
 * dictionary and encoded once on the way back. Text built from a dictionary starts with "?", and
 * the URL keeps that mark inside its query, so a reader of the raw query finds it in the first
 * key.
 */
#include "plugin/URL+Mutable.h"
#include "plugin/URLUtil.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Expected entries in order; nullopt stands for the null marker.
using Entries = std::vector<std::pair<const char*, std::optional<const char*>>>;

// Compares by position, so the right pairs in the wrong order fail. An entry with nullopt demands
// the null marker while "" demands an empty string; "b" and "k=" give these two different results
// below.
void expectEntries(const pf::Dictionary& dictionary, const Entries& expected)
{
    // This check has to be fatal: the loop indexes expected once for each dictionary entry and
    // would run past its end if the dictionary held more. ASSERT leaves just this helper, so the
    // calling test goes on.
    ASSERT_EQ(dictionary.size(), expected.size()) << dictionary.description();
    size_t index = 0;
    for (const auto& [key, value] : dictionary) {
        const auto& [expectedKey, expectedValue] = expected[index++];
        EXPECT_EQ(key, pf::String(expectedKey));
        if (expectedValue)
            EXPECT_EQ(value, pf::Value(*expectedValue)) << "key " << key;
        else
            EXPECT_TRUE(value.isNull()) << "key " << key << " holds " << value;
    }
}

// A failed parse is reported but the null URL is still returned, because the fatal ASSERT macros
// can't be used in a function that returns a value.
pf::URL url(const char* text)
{
    auto result = pf::URL::fromString(text);
    EXPECT_FALSE(result.isNull()) << text;
    return result;
}

} // namespace

TEST(URLUtil, QueryStringToDictionary)
{
    struct Case {
        pf::String query;
        Entries entries;
    };
    // A null query has no entries, but an empty one has a single empty key. Text after a second
    // "=" is dropped, so "c=2=3" gives "2". In "&&==&" the pieces "", "", "==" and "" share the
    // empty key; the last has no "=", so the one remaining entry is null.
    const Case cases[] = {
        { pf::String(), {} },
        { "", { { "", std::nullopt } } },
        { "a=1&b&c=2=3", { { "a", "1" }, { "b", std::nullopt }, { "c", "2" } } },
        { "x=1&x=2", { { "x", "2" } } },
        // A replaced key keeps its first place.
        { "x=1&y=2&x=3", { { "x", "3" }, { "y", "2" } } },
        { "k=&=v", { { "k", "" }, { "", "v" } } },
        { "&&==&", { { "", std::nullopt } } },
        { "a=%20&b=%zz&%41=%", { { "a", "%20" }, { "b", "%zz" }, { "%41", "%" } } },
        { "?a=1", { { "?a", "1" } } },
        { "é=ü+", { { "é", "ü+" } } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.query.isNull() ? "(null)" : testCase.query.utf8());
        expectEntries(URLUtil::queryStringToQueryDictionary(testCase.query), testCase.entries);
    }
}

TEST(URLUtil, DictionaryToQueryString)
{
    struct Case {
        pf::Dictionary dictionary;
        pf::String query;
    };
    // A null value writes the bare key and an empty string writes "m=". Values go in unescaped, so
    // the "&" in "%20&" would read back as a separator.
    const Case cases[] = {
        { {}, pf::String() },
        { { { "b", pf::Value::null() } }, "?b" },
        { { { "a", "1" } }, "?a=1" },
        { { { "z", "1" }, { "a", pf::Value::null() }, { "m", "" } }, "?z=1&a&m=" },
        { { { "a", "%20&" } }, "?a=%20&" },
        { { { "n", 5 }, { "d", 1.5 } }, "?n=5&d=1.5" },
        // Kinds that have no text of their own are left out; nothing left gives no string.
        { { { "list", pf::Array { pf::Value("x") } }, { "a", "1" } }, "?a=1" },
        { { { "list", pf::Array {} } }, pf::String() },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.dictionary.description().utf8());
        EXPECT_EQ(URLUtil::dictionaryToQueryString(testCase.dictionary), testCase.query);
    }
}

TEST(URLMutable, QueryAsDictionaryReadsTheQueryAsWritten)
{
    expectEntries(URL_Mutable::queryAsDictionary(url("podcasts://playItem?uuid=a%20b&flag&n=1=2")),
        { { "uuid", "a%20b" }, { "flag", std::nullopt }, { "n", "1" } });
    // No "?" gives no entries, while a lone "?" gives one empty key, matching the null and empty
    // strings above. A null URL reads like one without a query.
    expectEntries(URL_Mutable::queryAsDictionary(url("podcasts://playItem")), {});
    expectEntries(URL_Mutable::queryAsDictionary(url("podcasts://playItem?")), { { "", std::nullopt } });
    expectEntries(URL_Mutable::queryAsDictionary(pf::URL()), {});
}

TEST(URLMutable, AppendingAndRemovingParameters)
{
    struct Case {
        const char* name;
        pf::URL result;
        pf::String expected;
    };
    const pf::URL bare = url("podcasts://playItem");
    const pf::URL withQuery = url("podcasts://playItem?a=1&b=2");
    // The results are computed while the table is built, so the loop just compares text. Appending
    // c=3 and a=9 to a=1&b=2 gives a=9&b=2&c=3: a is replaced in its first place and c goes last.
    // Removing the only key takes the "?" away too, since an empty dictionary gives no string.
    const Case cases[] = {
        // The query text keeps its leading "?", which the URL layer then holds as part of the query.
        { "append to no query", URL_Mutable::URLByAppendingQueryParameters(bare, { { "a", "1" } }),
            "podcasts://playItem??a=1" },
        { "append key and value", URL_Mutable::URLByAppendingQueryParameterKey(bare, "a", "1"),
            "podcasts://playItem??a=1" },
        { "append bare name", URL_Mutable::URLByAppendingQueryParameterKey(bare, "flag", pf::Value::null()),
            "podcasts://playItem??flag" },
        { "append keeps and replaces",
            URL_Mutable::URLByAppendingQueryParameters(withQuery, { { "c", "3" }, { "a", "9" } }),
            "podcasts://playItem??a=9&b=2&c=3" },
        { "append nothing to no query", URL_Mutable::URLByAppendingQueryParameters(bare, {}), "podcasts://playItem" },
        // "%" and space are encoded by the URL layer, once.
        { "append encodes", URL_Mutable::URLByAppendingQueryParameters(bare, { { "q", "50% off" } }),
            "podcasts://playItem??q=50%25%20off" },
        // The existing query is read decoded and encoded again.
        { "existing escapes", URL_Mutable::URLByAppendingQueryParameters(url("podcasts://h?a=x%20y"), { { "b", "1" } }),
            "podcasts://h??a=x%20y&b=1" },
        { "keeps path and fragment",
            URL_Mutable::URLByAppendingQueryParameters(url("https://e.com/p/q?a=1#top"), { { "b", "2" } }),
            "https://e.com/p/q??a=1&b=2#top" },
        { "remove only key", URL_Mutable::URLByRemovingQueryParameters(url("podcasts://playItem?a=1"), { "a" }),
            "podcasts://playItem" },
        { "remove one of two", URL_Mutable::URLByRemovingQueryParameters(withQuery, { "a", "missing" }),
            "podcasts://playItem??b=2" },
        { "remove from no query", URL_Mutable::URLByRemovingQueryParameters(bare, { "a" }), "podcasts://playItem" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(testCase.result.absoluteString(), testCase.expected);
    }
}

// What an appended identifier looks like to a reader of the query as written: the first key carries the "?".
TEST(URLMutable, AppendedQueryReadsBackWithTheLeadingMark)
{
    auto appended = URL_Mutable::URLByAppendingQueryParameters(
        url("podcasts://playItem"), { { "a", "1" }, { "title", "Q A #1" } });
    // The "#" must come out as %23; left bare it would start the fragment and cut the query short.
    EXPECT_EQ(appended.query(), pf::String("?a=1&title=Q%20A%20%231"));
    expectEntries(URL_Mutable::queryAsDictionary(appended), { { "?a", "1" }, { "title", "Q%20A%20%231" } });
    // Removal has to name "?a", because that is the key under which the appended query is read
    // back.
    auto removed = URL_Mutable::URLByRemovingQueryParameters(appended, { "?a", "title" });
    EXPECT_TRUE(removed.query().isNull()) << removed.absoluteString();
}
