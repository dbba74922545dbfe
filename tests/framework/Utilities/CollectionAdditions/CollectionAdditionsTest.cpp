/*
 * Exercises helpers for arrays, URLs, files, index paths and errors, mostly by comparing a call
 * with a literal result. The strings and keyed functions build the input arrays, and keyed wraps
 * each value in a one-entry dictionary so that lookups by key have something to search. Tests that
 * need real files work in a TemporaryFolder. Many cases pin down what empty, missing or
 * undecodable input gives, which differs between helpers: null, a not-found index, an empty
 * optional or the input unchanged.
 */
#include "framework/Utilities/Array+GVAdditions.h"
#include "framework/Utilities/Error+GrafelExtras.h"
#include "framework/Utilities/FileManager+GVAdditions.h"
#include "framework/Utilities/IndexPath+GVAdditions.h"
#include "framework/Utilities/URL+GVAdditions.h"
#include "platform/foundation/URLComponents.h"
#include "platform/log/LogCapture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using pf::Array;
using pf::Dictionary;
using pf::String;
using pf::URL;
using pf::Value;

namespace {

Array strings(std::initializer_list<const char*> texts)
{
    Array array;
    for (const char* text : texts)
        array.push_back(Value(text));
    return array;
}

Array keyed(const char* key, std::initializer_list<Value> values)
{
    Array array;
    for (const auto& value : values)
        array.push_back(Value(Dictionary { { key, value } }));
    return array;
}

// Owns a fresh folder under /tmp: the constructor creates it and the destructor deletes it with
// all its contents, so paths obtained from path and touch are of use no longer than the object
// lives.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/collection-additions-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    String path() const { return String(m_path); }
    String touch(const std::string& name) const
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(m_path + "/" + name) << "x";
        return String(m_path + "/" + name);
    }

private:
    std::string m_path;
};

} // namespace

TEST(ArrayAdditions, FirstObjectAndLowerBoundSearch)
{
    EXPECT_TRUE(Array_GVAdditions::firstObject(Array {}).isNone());
    EXPECT_EQ(Array_GVAdditions::firstObject(strings({ "a", "b" })), Value("a"));
    // A typed vector cannot answer with an empty Value, so a null pointer takes that role.
    std::vector<std::shared_ptr<int>> empty;
    EXPECT_EQ(Array_GVAdditions::firstObject(empty), nullptr);

    // The search relies on the array being sorted by the key and answers the first of several
    // equals: 2 sits at 1 and 2 and gives 1. A lower bound for 0 lands on index 0, which holds 1,
    // and one for 4 lands past the end; neither is a match, so both are not found.
    Array sorted = keyed("n", { 1, 2, 2, 3 });
    const std::pair<int, int64_t> rows[] = {
        { 1, 0 },
        { 2, 1 },
        { 3, 3 },
        { 4, Array_GVAdditions::notFoundIndex },
        { 0, Array_GVAdditions::notFoundIndex },
    };
    for (const auto& [value, index] : rows)
        EXPECT_EQ(Array_GVAdditions::indexOfObjectWithValue(sorted, value, "n"), index) << value;
    EXPECT_EQ(Array_GVAdditions::indexOfObjectWithValue(Array {}, 1, "n"), Array_GVAdditions::notFoundIndex);
    Array nested;
    // The ranks are 0, 10, 20, 30 and 40, one dictionary deeper, so the key must be followed as a
    // dotted path; 30 is at index 3.
    for (int i = 0; i < 5; ++i)
        nested.push_back(Value(Dictionary { { "item", Value(Dictionary { { "rank", i * 10 } }) } }));
    EXPECT_EQ(Array_GVAdditions::indexOfObjectWithValue(nested, 30, "item.rank"), 3);
}

TEST(ArrayAdditions, SortedMergeFilters)
{
    // One name removes both equal strings, and the rest comes back sorted. With no names to
    // remove, the next check expects the original order.
    EXPECT_EQ(Array_GVAdditions::arrayRemovingMatchingStrings(strings({ "b", "a", "c", "a" }), { "a" }),
        strings({ "b", "c" }));
    EXPECT_EQ(Array_GVAdditions::arrayRemovingMatchingStrings(strings({ "b", "a" }), {}), strings({ "b", "a" }));
    // The names may be unsorted and may be absent from the array: c would fall between b and d,
    // and z after the end, and neither disturbs the merge.
    EXPECT_EQ(Array_GVAdditions::arrayRemovingMatchingStrings(strings({ "d", "b", "a" }), { "c", "a", "z" }),
        strings({ "b", "d" }));

    Array shows = keyed("title", { "Zed", "", "Alpha", "Mid", "Alpha" });
    // One wanted title keeps both objects that carry it, so a match must not use the title up.
    auto kept = Array_GVAdditions::arrayOfObjectsContainingMatchingKey(shows, "title", { "Alpha", "", "Mid" });
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, keyed("title", { "Alpha", "Alpha", "Mid" })); // sorted; the empty title never matches
    // An empty key, an empty title list and an empty array each give no array at all, which
    // callers must tell apart from an array without elements.
    EXPECT_FALSE(Array_GVAdditions::arrayOfObjectsContainingMatchingKey(shows, "", { "Alpha" }));
    EXPECT_FALSE(Array_GVAdditions::arrayOfObjectsContainingMatchingKey(shows, "title", {}));
    EXPECT_FALSE(Array_GVAdditions::arrayOfObjectsContainingMatchingKey(Array {}, "title", { "Alpha" }));

    // An object with an empty title survives here and sorts to the front. An empty key, checked
    // next, hands the array back in its original order.
    EXPECT_EQ(Array_GVAdditions::arrayRemovingObjectsByKey(shows, "title", { "Alpha" }),
        keyed("title", { "", "Mid", "Zed" }));
    EXPECT_EQ(Array_GVAdditions::arrayRemovingObjectsByKey(shows, "", { "Alpha" }), shows);

    // Whole strings are compared, so On does not match One.
    EXPECT_TRUE(Array_GVAdditions::containsStringCaseInsensitive(strings({ "One", "Two" }), "tWO"));
    EXPECT_FALSE(Array_GVAdditions::containsStringCaseInsensitive(strings({ "One" }), "On"));
}

TEST(ArrayAdditions, ReversedAndDeepCopies)
{
    EXPECT_EQ(Array_GVAdditions::gvReversedArray(strings({ "a", "b", "c" })), strings({ "c", "b", "a" }));
    Array inner = strings({ "x" });
    Array outer { Value(inner), Value("y") };
    Array copy = Array_GVAdditions::deepCopy(outer);
    EXPECT_EQ(copy, outer);
    copy[0].mutableArray()->push_back(Value("z"));
    EXPECT_EQ(outer[0].arrayValue().size(), 1u); // the nested array was copied, not shared
}

TEST(URLAdditions, QueryTextAndDictionaries)
{
    // A name without an equals sign gets a null value and is written back as a bare name, so the
    // text survives the round trip.
    Dictionary parsed = URL_GVAdditions::percentEncodedStringToDictionary("a=1&b&c=x%20y");
    EXPECT_EQ(parsed, (Dictionary { { "a", "1" }, { "b", Value::null() }, { "c", "x y" } }));
    EXPECT_EQ(URL_GVAdditions::dictionaryToEscapedQueryString(parsed), String("a=1&b&c=x%20y"));
    EXPECT_EQ(URL_GVAdditions::percentEncodedStringToDictionary("").size(), 0u);
    // The ampersand separates two empty pieces; both have the empty name, so one entry remains.
    EXPECT_EQ(URL_GVAdditions::percentEncodedStringToDictionary("&"), (Dictionary { { "", Value::null() } }));
    // A repeated name keeps its last value: 3 replaces what the first k held.
    EXPECT_EQ(URL_GVAdditions::percentEncodedStringToDictionary("k=1=2&k=3"), (Dictionary { { "k", "3" } }));
    // Escapes that do not decode are kept as written rather than failing.
    EXPECT_EQ(URL_GVAdditions::percentEncodedStringToDictionary("%FF=%zz"), (Dictionary { { "%FF", "%zz" } }));
    // Reserved characters inside a value have to be escaped; a bare ampersand here would start a
    // second pair named r.
    EXPECT_EQ(URL_GVAdditions::dictionaryToEscapedQueryString({ { "u", "http://h/p?q=1&r" } }),
        String("u=http%3A%2F%2Fh%2Fp%3Fq%3D1%26r"));
}

TEST(URLAdditions, MergingIntoQueryAndFragment)
{
    URL merged = URL_GVAdditions::URLByAppendingQueryString(
        URL::fromString("scheme://host/p?a=1"), { { "a", "2" }, { "b", "x y" } });
    EXPECT_EQ(merged.absoluteString(), String("scheme://host/p?a=2&b=x%20y"));
    // The existing query is decoded and escaped again, so a%2Fb passes through a/b and returns as
    // a%2Fb, not as a%252Fb.
    URL reescaped
        = URL_GVAdditions::URLByAppendingQueryString(URL::fromString("http://h/?k=a%2Fb"), { { "n", Value::null() } });
    EXPECT_EQ(reescaped.absoluteString(), String("http://h/?k=a%2Fb&n"));
    // The fragment is handled as query text, so its pairs are merged in the same way.
    URL hashed = URL_GVAdditions::URLByAppendingHashString(URL::fromString("http://h/p#x=1"), { { "y", "2" } });
    EXPECT_EQ(hashed.fragment(), String("x=1&y=2"));
}

TEST(URLAdditions, PathsSchemesAndStoreIdentifiers)
{
    // The leading slash is dropped, which leaves an empty string for the root path.
    EXPECT_EQ(URL_GVAdditions::href(URL::fromString("http://h/")), String(""));
    EXPECT_EQ(URL_GVAdditions::href(URL::fromString("http://h/abc")), String("abc"));
    EXPECT_EQ(URL_GVAdditions::unescapedPath(URL::fromString("file:///a%20b/c")), String("a b/c"));

    EXPECT_EQ(URL_GVAdditions::URLByReplacingWithScheme(URL::fromString("http://h/p"), "https").absoluteString(),
        String("https://h/p"));
    // Without a scheme there is nothing to replace, and the URL comes back unchanged.
    URL relative = URL::fromString("just/a/path");
    EXPECT_EQ(URL_GVAdditions::URLByReplacingWithScheme(relative, "https"), relative);

    struct Row {
        const char* url;
        int64_t storeId;
        int64_t trackId;
    };
    // The store id is read from a path part such as id123456 or from the id query item, and the
    // track id from the i item. Extra letters d before the digits are skipped, an id without
    // digits gives 0, and one too large for 64 bits stops at INT64_MAX.
    const Row rows[] = {
        { "https://store.example.com/us/podcast/name/id123456?mt=2", 123456, 0 },
        { "https://store.example.com/lookup?id=42", 42, 0 },
        { "https://store.example.com/podcast/iddd77?i=1000123", 77, 1000123 },
        { "https://store.example.com/podcast/name", 0, 0 },
        { "https://store.example.com/p/id", 0, 0 },
        { "https://store.example.com/p/id99999999999999999999", INT64_MAX, 0 },
    };
    for (const auto& row : rows) {
        URL url = URL::fromString(row.url);
        EXPECT_EQ(URL_GVAdditions::cleanUrlToStoreId(url), row.storeId) << row.url;
        EXPECT_EQ(URL_GVAdditions::cleanUrlToStoreTrackId(url), row.trackId) << row.url;
    }
    EXPECT_EQ(
        URL_GVAdditions::cleanUrlToEpisodeGuid(URL::fromString("https://h/p?episodeGuid=a%2Fb&x=1")), String("a/b"));
    EXPECT_TRUE(URL_GVAdditions::cleanUrlToEpisodeGuid(URL::fromString("https://h/p?x=1")).isNull());

    auto formatter = URL_GVAdditions::_lastModDateFormatter();
    // Both calls must return the same formatter, so it is built once and shared.
    EXPECT_EQ(formatter, URL_GVAdditions::_lastModDateFormatter());
    EXPECT_EQ(formatter->date("Sun, 06 Nov 1994 08:49:37 GMT"), pf::Date::fromUnixTime(784111777));
}

TEST(URLAdditions, ExtendedAttributes)
{
    TemporaryFolder folder;
    URL file = URL::fileURL(folder.touch("item"));
    EXPECT_TRUE(URL_GVAdditions::xattrNamed(file, "user.missing").isNull());
    // The first write doubles as a probe: if it fails, the test ends before the checks that need
    // stored attributes.
    if (URL_GVAdditions::setXattr(file, u"caf\u00E9", "user.note") != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    EXPECT_EQ(URL_GVAdditions::xattrNamed(file, "user.note"), String(u"caf\u00E9"));
    // Storing an empty value succeeds, yet it reads back as null, just like a missing attribute.
    EXPECT_EQ(URL_GVAdditions::setXattr(file, "", "user.empty"), 0);
    EXPECT_TRUE(URL_GVAdditions::xattrNamed(file, "user.empty").isNull());
    std::string longValue(1000, 'v');
    EXPECT_EQ(URL_GVAdditions::setXattr(file, String(longValue), "user.long"), 0);
    EXPECT_EQ(URL_GVAdditions::xattrNamed(file, "user.long"), String(longValue));
    EXPECT_EQ(URL_GVAdditions::setXattr(URL::fileURL(folder.path() + "/absent"), "x", "user.note"), -1);
}

TEST(FileAdditions, DirectoriesAndCollisionFreeNames)
{
    TemporaryFolder folder;
    folder.touch("file.txt");
    folder.touch("notes");
    EXPECT_TRUE(FileManager_GVAdditions::isDirectoryPath(folder.path()));
    EXPECT_FALSE(FileManager_GVAdditions::isDirectoryPath(folder.path() + "/file.txt"));
    EXPECT_FALSE(FileManager_GVAdditions::isDirectoryPath(folder.path() + "/absent"));

    EXPECT_EQ(FileManager_GVAdditions::nonCollidingNameForFileName("new.txt", folder.path()), String("new.txt"));
    // The number goes between the stem and the extension and rises until a name is free, so once
    // file 1.txt exists the answer becomes file 2.txt.
    EXPECT_EQ(FileManager_GVAdditions::nonCollidingNameForFileName("file.txt", folder.path()), String("file 1.txt"));
    folder.touch("file 1.txt");
    EXPECT_EQ(FileManager_GVAdditions::nonCollidingNameForFileName("file.txt", folder.path()), String("file 2.txt"));
    // A name without an extension still gets the joining dot, followed by nothing.
    EXPECT_EQ(FileManager_GVAdditions::nonCollidingNameForFileName("notes", folder.path()), String("notes 1."));

    EXPECT_EQ(IndexPath_GVAdditions::indexForIndexPath(std::nullopt), IndexPath_GVAdditions::notFoundIndex);
    EXPECT_EQ(IndexPath_GVAdditions::indexForIndexPath(pf::IndexPath::forRow(3, 1)), 3);
}

TEST(ErrorAdditions, LogsTheErrorTreeToTheDefaultLog)
{
    auto inner = pf::Error::make("Inner", 2, { { pf::LocalizedDescriptionKey, "inner failed" } });
    // An error travels in the array inside an ErrorBox; the plain string stands for an entry of
    // the wrong type, which is logged and not dropped.
    Array details { Value(std::make_shared<Error_GrafelExtras::ErrorBox>(inner)), Value("stray") };
    pf::Error outer("Outer", 1, { { Error_GrafelExtras::DetailedErrorsKey, details } });

    pf::testing::LogCapture capture;
    Error_GrafelExtras::logRecursively(outer);
    auto messages = capture.messages();
    // The five lines are the outer error, a rule with the count padded to three digits, one line
    // for each of the two entries, and a closing rule.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_TRUE(messages[0].hasPrefix("Error Error Domain=Outer Code=1"));
    EXPECT_EQ(messages[1], String("----------------------- Sub-errors: 002"));
    EXPECT_TRUE(messages[2].contains("inner failed"));
    EXPECT_EQ(messages[3], String("Not an Error: stray"));
    EXPECT_EQ(messages[4], String("-----------------------"));

    capture.clear();
    // Without detailed errors the rules are left out and a single line remains.
    Error_GrafelExtras::logRecursively(pf::Error("Plain", 3));
    EXPECT_EQ(capture.messages().size(), 1u);
}
