#include "platform/foundation/Value.h"

#include "platform/foundation/Exception.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

using namespace pf;

namespace {

class Thing : public Object {
public:
    String className() const override { return "Thing"; }
    String description() const override { return "a thing"; }
};

} // namespace

// A raw pointer must not quietly become a bool; C strings still make strings.
static_assert(!std::is_constructible_v<Value, const Object*>);
static_assert(std::is_constructible_v<Value, const char*>);
static_assert(std::is_constructible_v<Value, char*>);

TEST(Value, KindsAndAccessorDefaults)
{
    Value none;
    EXPECT_TRUE(none.isNone());
    EXPECT_TRUE(Value::null().isNull());
    EXPECT_TRUE(Value(String()).isNone()); // a null string is absence, not a value
    EXPECT_TRUE(Value(ObjectRef()).isNone());
    EXPECT_TRUE(Value("x").isString());
    EXPECT_EQ(Value(1).kind(), Value::Kind::Int64);
    EXPECT_EQ(Value(1u).kind(), Value::Kind::UInt64);
    EXPECT_EQ(Value(true).kind(), Value::Kind::Bool);
    EXPECT_EQ(Value(1.5f).kind(), Value::Kind::Double);

    // Accessors of the wrong kind answer the type's null or empty state.
    Value number(7);
    EXPECT_TRUE(number.stringValue().isNull());
    EXPECT_TRUE(number.dataValue().isNull());
    EXPECT_TRUE(number.arrayValue().empty());
    EXPECT_TRUE(number.dictionaryValue().isEmpty());
    EXPECT_EQ(number.objectValue(), nullptr);
    EXPECT_EQ(Value("x").int64Value(-1), 0); // strings convert like String::longLongValue
    EXPECT_EQ(Value(Array {}).int64Value(-1), -1);
    EXPECT_EQ(Value(Date(5)).dateValue().timeIntervalSinceReferenceDate(), 5);
}

TEST(Value, NumericConversionsClamp)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Value value;
        int64_t asInt64;
        uint64_t asUInt64;
        int32_t asInt32;
        bool asBool;
    };
    const Case cases[] = {
        { Value(nan), 0, 0, 0, false },
        { Value(1e300), INT64_MAX, UINT64_MAX, INT32_MAX, true },
        { Value(-1e300), INT64_MIN, 0, INT32_MIN, true },
        { Value(-2.9), -2, 0, -2, true },
        { Value(UINT64_MAX), INT64_MAX, UINT64_MAX, INT32_MAX, true },
        { Value(-1), -1, 0, -1, true },
        { Value(true), 1, 1, 1, true },
        { Value(0.0), 0, 0, 0, false },
        { Value("  12abc"), 12, 12, 12, true },
        { Value(9223372036854775807.0), INT64_MAX, 9223372036854775808ull, INT32_MAX, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description().utf8());
        EXPECT_EQ(c.value.int64Value(), c.asInt64);
        EXPECT_EQ(c.value.uint64Value(), c.asUInt64);
        EXPECT_EQ(c.value.int32Value(), c.asInt32);
        EXPECT_EQ(c.value.boolValue(), c.asBool);
    }
}

TEST(Value, NumbersCompareByValueAcrossKinds)
{
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(1), Value(1u));
    EXPECT_EQ(Value(true), Value(1)); // bool is a number, as on the platform
    EXPECT_NE(Value(1), Value(1.5));
    EXPECT_NE(Value(-1), Value(UINT64_MAX)); // no wrap-around
    EXPECT_EQ(Value(UINT64_MAX).compare(Value(-1)), OrderedDescending);
    EXPECT_EQ(Value(INT64_MAX).compare(Value(9223372036854775808.0)), OrderedAscending); // 2^63 exactly
    EXPECT_EQ(Value(9007199254740993LL).compare(Value(9007199254740992.0)), OrderedDescending); // beyond 2^53
    EXPECT_EQ(Value(2.5).compare(Value(2)), OrderedDescending);
    EXPECT_EQ(Value(std::nan("")), Value(std::nan(""))); // so that sets and dictionaries stay consistent
    EXPECT_NE(Value(1), Value("1"));

    // Equal numbers hash alike whatever their kind.
    std::hash<Value> hash;
    EXPECT_EQ(hash(Value(3)), hash(Value(3.0)));
    EXPECT_EQ(hash(Value(3)), hash(Value(3u)));
    EXPECT_EQ(hash(Value(true)), hash(Value(1)));
    EXPECT_EQ(hash(Value(9223372036854775808ull)), hash(Value(9223372036854775808.0)));
}

TEST(Value, CompareOrdersKindsAndValues)
{
    std::vector<Value> values { Value("b"), Value(2), Value::null(), Value(Date(1)), Value("a"), Value(1.5), Value() };
    std::sort(values.begin(), values.end());
    std::vector<Value> expected { Value(), Value::null(), Value(1.5), Value(2), Value("a"), Value("b"),
        Value(Date(1)) };
    EXPECT_EQ(values, expected);
    EXPECT_EQ(Value(Date(1)).compare(Value(Date(2))), OrderedAscending);
    EXPECT_EQ(Value(Array { 1, 2 }).compare(Value(Array { 1, 3 })), OrderedAscending);
}

TEST(Value, DeepEqualityAndCopySemantics)
{
    Dictionary inner { { "n", 1 } };
    Value a(Dictionary { { "list", Array { 1, "two", inner } }, { "flag", true } });
    Value b = a;
    EXPECT_EQ(a, b);

    // Changing the copy leaves the original alone.
    b.mutableDictionary()->set("flag", false);
    EXPECT_TRUE(a.dictionaryValue()["flag"].boolValue());
    EXPECT_FALSE(b.dictionaryValue()["flag"].boolValue());
    EXPECT_NE(a, b);

    Value list = a.dictionaryValue()["list"];
    list.mutableArray()->push_back(3);
    EXPECT_EQ(a.dictionaryValue()["list"].arrayValue().size(), 3u);
    EXPECT_EQ(list.arrayValue().size(), 4u);
    EXPECT_EQ(Value(7).mutableArray(), nullptr);

    // Dictionaries and sets are equal regardless of order.
    EXPECT_EQ(Value(Dictionary { { "a", 1 }, { "b", 2 } }), Value(Dictionary { { "b", 2 }, { "a", 1.0 } }));
    EXPECT_EQ(Value(Set { 1, 2 }), Value(Set { 2, 1 }));
    EXPECT_EQ(std::hash<Value> {}(Value(Dictionary { { "a", 1 }, { "b", 2 } })),
        std::hash<Value> {}(Value(Dictionary { { "b", 2 }, { "a", 1 } })));
    EXPECT_NE(Value(Array { 1, 2 }), Value(Array { 2, 1 }));

    // Objects compare by identity.
    auto thing = std::make_shared<Thing>();
    EXPECT_EQ(Value(thing), Value(thing));
    EXPECT_NE(Value(thing), Value(std::make_shared<Thing>()));
    EXPECT_EQ(Value(thing).objectAs<Thing>(), thing);
}

TEST(Value, Description)
{
    EXPECT_EQ(Value().description(), String("(null)"));
    EXPECT_EQ(Value::null().description(), String("<null>"));
    EXPECT_EQ(Value("plain text").description(), String("plain text"));
    EXPECT_EQ(Value(2.0).description(), String("2"));
    EXPECT_EQ(Value(true).description(), String("1"));
    EXPECT_EQ(Value(std::make_shared<Thing>()).description(), String("a thing"));
    Value nested(Dictionary { { "name", "two words" }, { "list", Array { 1, "x" } } });
    EXPECT_EQ(
        nested.description(), String("{\n    name = \"two words\";\n    list = (\n        1,\n        x\n    );\n}"));
}

TEST(Dictionary, KeepsInsertionOrder)
{
    Dictionary dictionary;
    for (const char* key : { "zeta", "alpha", "mid", "beta" })
        dictionary.set(key, key);
    dictionary.set("alpha", 1); // replacing keeps the place
    EXPECT_EQ(dictionary.keys(), (std::vector<String> { "zeta", "alpha", "mid", "beta" }));
    EXPECT_EQ(dictionary["alpha"], Value(1));

    EXPECT_TRUE(dictionary.remove("alpha"));
    EXPECT_FALSE(dictionary.remove("alpha"));
    EXPECT_EQ(dictionary.keys(), (std::vector<String> { "zeta", "mid", "beta" }));
    // Lookups after a removal still find the shifted entries.
    EXPECT_EQ(dictionary["beta"], Value("beta"));
    EXPECT_EQ(dictionary.get("missing"), nullptr);
    EXPECT_TRUE(dictionary["missing"].isNone());

    dictionary.set("mid", Value()); // setting none removes
    EXPECT_FALSE(dictionary.contains("mid"));
    dictionary.set("null", Value::null()); // the null marker is a value
    EXPECT_TRUE(dictionary.contains("null"));

    std::vector<String> seen;
    for (const auto& [key, value] : dictionary)
        seen.push_back(key);
    EXPECT_EQ(seen, (std::vector<String> { "zeta", "beta", "null" }));

    Dictionary duplicate { { "k", 1 }, { "k", 2 } };
    EXPECT_EQ(duplicate.size(), 1u);
    EXPECT_EQ(duplicate["k"], Value(2));
}

// Copied or taken, the other's entries land the same way: same keys replaced in place, new ones after, in order.
TEST(Dictionary, AddEntriesCopiedOrTakenAgree)
{
    for (bool taken : { false, true }) {
        SCOPED_TRACE(taken ? "taken" : "copied");
        Dictionary dictionary { { "call", "first" }, { "player", "old" } };
        Dictionary other { { "player", "a player with a long enough name" }, { "state", 2 },
            { "list", Array { 1, 2 } } };
        Dictionary original = other;
        if (taken)
            dictionary.addEntries(std::move(other));
        else
            dictionary.addEntries(other);
        EXPECT_EQ(dictionary.keys(), (std::vector<String> { "call", "player", "state", "list" }));
        EXPECT_EQ(dictionary["player"], Value("a player with a long enough name"));
        EXPECT_EQ(dictionary["state"], Value(2));
        EXPECT_EQ(dictionary["list"], Value(Array { 1, 2 }));
        if (!taken)
            EXPECT_EQ(other, original);

        Dictionary self = original;
        if (taken)
            self.addEntries(std::move(self));
        else
            self.addEntries(self);
        EXPECT_EQ(self, original);
    }
}

TEST(Dictionary, NullAndEmptyKeysDiffer)
{
    Dictionary dictionary;
    dictionary.set(String(""), 1);
    dictionary.set(String(), 2);
    EXPECT_EQ(dictionary.size(), 2u);
    EXPECT_EQ(dictionary[String("")], Value(1));
}

// Small dictionaries are scanned and larger ones indexed: a long random run of sets, replacements and removals,
// growing past the switch and shrinking back, answers as a plain list of pairs does at every step. The wider key
// range grows the index several times over and removes from long runs of its slots.
class DictionaryAgainstAList : public testing::TestWithParam<uint32_t> { };

TEST_P(DictionaryAgainstAList, AgreesAcrossItsIndexSwitch)
{
    const uint32_t keyRange = GetParam();
    std::vector<std::pair<String, int>> reference;
    Dictionary dictionary;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    auto find = [&](const String& key) {
        return std::find_if(reference.begin(), reference.end(), [&](const auto& entry) { return entry.first == key; });
    };
    for (int step = 0; step < 4000; ++step) {
        // Phases of growth and shrinkage move the size across the switch many times.
        bool growing = (step / 250) % 2 == 0;
        String key = String("key number ") + String::number(static_cast<long long>(next() % keyRange));
        uint32_t action = next() % 10;
        if (action < (growing ? 7u : 3u)) {
            int value = static_cast<int>(next());
            dictionary.set(key, value);
            if (auto it = find(key); it != reference.end())
                it->second = value;
            else
                reference.emplace_back(key, value);
        } else if (action < 9 || dictionary.isEmpty()) {
            EXPECT_EQ(find(key) != reference.end(), dictionary.remove(key));
            if (auto it = find(key); it != reference.end())
                reference.erase(it);
        } else {
            // Removing by the entry's own key.
            size_t place = next() % dictionary.size();
            String removed = dictionary.entries()[place].first;
            EXPECT_TRUE(dictionary.remove(dictionary.entries()[place].first));
            reference.erase(find(removed));
        }
        ASSERT_EQ(reference.size(), dictionary.size()) << step;
        for (size_t i = 0; i < reference.size(); ++i) {
            ASSERT_EQ(reference[i].first, dictionary.entries()[i].first) << step;
            ASSERT_EQ(Value(reference[i].second), dictionary[reference[i].first]) << step;
        }
        EXPECT_EQ(find(key) != reference.end(), dictionary.contains(key)) << step;
    }
    Dictionary reserved;
    reserved.reserve(100);
    for (int i = 0; i < 100; ++i)
        reserved.set(String::number(static_cast<long long>(i)), i);
    EXPECT_EQ(reserved.size(), 100u);
    EXPECT_EQ(reserved["42"], Value(42));
    EXPECT_FALSE(reserved.contains("100"));
}

INSTANTIATE_TEST_SUITE_P(KeyRanges, DictionaryAgainstAList, testing::Values(24u, 400u));

TEST(Set, UniqueInInsertionOrder)
{
    Set set { 3, "a", 3.0, 1, "a" };
    EXPECT_EQ(set.values(), (std::vector<Value> { 3, "a", 1 }));
    EXPECT_FALSE(set.add(true)); // true == 1
    EXPECT_TRUE(set.add(2));
    EXPECT_TRUE(set.remove("a"));
    EXPECT_EQ(set.values(), (std::vector<Value> { 3, 1, 2 }));
    EXPECT_TRUE(set.contains(2.0));
    EXPECT_TRUE(set.remove(1));
    EXPECT_TRUE(set.contains(2)); // the index survived the shift
}

TEST(Array, Helpers)
{
    Array array { 1, "two", 3.5 };
    EXPECT_EQ(array.firstObject(), Value(1));
    EXPECT_EQ(array.lastObject(), Value(3.5));
    EXPECT_TRUE(Array().firstObject().isNone());
    EXPECT_EQ(array.indexOf("two"), 1u);
    EXPECT_EQ(array.indexOf("three"), NotFound);
    EXPECT_THROW(array.objectAt(3), Exception);
}
