/*
 * Checks key-path reads over a small graph of dictionaries, arrays, sets and keyed objects, along
 * with the failures the coding layer must raise. Node answers keys from a dictionary, library()
 * builds a fresh graph out of Nodes, and the tests compare what valueForKeyPath returns with
 * literal Values. An absent key reads as none, while an unknown operator or a write to an object
 * without a setter raises an Exception named UndefinedKeyException.
 */
#include "platform/runtime/KeyValueCoding.h"

#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

class Node : public Object, public KeyValueCoding {
public:
    explicit Node(Dictionary values)
        : m_values(std::move(values))
    {
    }
    // Node leaves setValueForKey as inherited, which the last test depends on.
    Value valueForKey(const String& key) const override { return m_values[key]; }

private:
    Dictionary m_values;
};

Value node(Dictionary values)
{
    return Value(std::make_shared<Node>(std::move(values)));
}

// A show with two episodes, each with settings; one episode lacks a duration.
Value library()
{
    // The uuid "s2" sits under both One and Two, and Three has an empty set, so flattening gives
    // s1, s2, s2 with nothing for Three.
    Array episodes {
        node({ { "title", "One" }, { "duration", 60 },
            { "settings", Set { node({ { "uuid", "s1" } }), node({ { "uuid", "s2" } }) } } }),
        node({ { "title", "Two" }, { "settings", Set { node({ { "uuid", "s2" } }) } } }),
        node({ { "title", "Three" }, { "duration", 30.5 }, { "settings", Set {} } }),
    };
    return Dictionary { { "podcast", node({ { "title", "Show" }, { "episodes", episodes } }) } };
}

}

TEST(KeyValueCoding, FollowsDictionariesAndObjects)
{
    Value root = library();
    EXPECT_EQ(valueForKeyPath(root, "podcast.title"), Value("Show"));
    EXPECT_TRUE(valueForKeyPath(root, "podcast.missing").isNone());
    // A string has no keys, so the path ends in none instead of raising; a none or a number as the
    // root behaves the same.
    EXPECT_TRUE(valueForKeyPath(root, "podcast.title.length").isNone());
    EXPECT_TRUE(valueForKeyPath(Value(), "a.b").isNone());
    EXPECT_TRUE(valueForKeyPath(Value(42), "a").isNone());
}

TEST(KeyValueCoding, MapsAndFlattensCollections)
{
    Value root = library();
    EXPECT_EQ(valueForKeyPath(root, "podcast.episodes.title"), Value(Array { "One", "Two", "Three" }));
    // A missing value keeps its place as the null marker.
    EXPECT_EQ(valueForKeyPath(root, "podcast.episodes.duration"), Value(Array { 60, Value::null(), 30.5 }));
    // To-many inside to-many: one flat collection.
    EXPECT_EQ(valueForKeyPath(root, "podcast.episodes.settings.uuid"), Value(Array { "s1", "s2", "s2" }));
    // A set maps to a set, so duplicates merge.
    Value settings = Set { node({ { "uuid", "a" } }), node({ { "uuid", "a" } }) };
    EXPECT_EQ(valueForKeyPath(settings, "uuid"), Value(Set { "a" }));
}

TEST(KeyValueCoding, CollectionOperators)
{
    Value root = library();
    // Entries without a duration are left out of the arithmetic: the sum is 60 + 30.5 = 90.5, and
    // the average divides by two, not three, giving 45.25. Titles compare as text, so "Two" comes
    // after "Three" and "One".
    struct Case {
        const char* path;
        Value expected;
    } cases[] = {
        { "podcast.episodes.@count", Value(3) },
        { "podcast.episodes.@sum.duration", Value(90.5) },
        { "podcast.episodes.@avg.duration", Value(45.25) },
        { "podcast.episodes.@min.duration", Value(30.5) },
        { "podcast.episodes.@max.duration", Value(60) },
        { "podcast.episodes.@max.title", Value("Two") },
        { "podcast.episodes.@distinctUnionOfObjects.settings.uuid", Value(Array { "s1", "s2" }) },
        { "podcast.episodes.@unionOfObjects.settings.uuid", Value(Array { "s1", "s2", "s2" }) },
    };
    for (auto& item : cases)
        EXPECT_EQ(valueForKeyPath(root, item.path), item.expected) << item.path;

    Value empty = Array {};
    // Count and sum of nothing are zero, but an average or a maximum of nothing has no value and
    // reads as none.
    EXPECT_EQ(valueForKeyPath(empty, "@count"), Value(0));
    EXPECT_EQ(valueForKeyPath(empty, "@sum.x"), Value(0));
    EXPECT_TRUE(valueForKeyPath(empty, "@avg.x").isNone());
    EXPECT_TRUE(valueForKeyPath(empty, "@max.x").isNone());
    // Integer sums stay exact; an overflowing one falls back to a double.
    EXPECT_EQ(valueForKeyPath(Value(Array { INT64_MAX, 1 }), "@sum").kind(), Value::Kind::Double);
    EXPECT_EQ(valueForKeyPath(Value(Array { 1, 2 }), "@sum").kind(), Value::Kind::Int64);
    try {
        // The array is empty, so the operator's name has to be refused even when there is no
        // element to apply it to.
        valueForKeyPath(empty, "@bogus.x");
        FAIL() << "an unknown operator must raise";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.name(), String(UndefinedKeyException));
    }
}

TEST(KeyValueCoding, SettingIsUndefinedByDefault)
{
    Node object({});
    try {
        object.setValueForKey(1, "title");
        FAIL() << "the default setter must raise";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.name(), String(UndefinedKeyException));
        // The reason must name the key that could not be set.
        EXPECT_TRUE(exception.reason().contains("title"));
    }
}
