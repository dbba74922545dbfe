/*
 * Checks how sort keys are handed out and repaired so that a list keeps descending keys. Small
 * objects hold one integer key and are reached only through key-value coding, as the adjuster does
 * it. Reset numbers the whole list afresh, while resort changes keys only where the order is
 * broken and falls back to a reset when there is no room.
 */
#include "framework/Utilities/GVSortKeyAdjustment.h"

#include "platform/foundation/Value.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class Item : public pf::KeyValueCoding {
public:
    explicit Item(int64_t order)
        : m_order(order)
    {
    }
    pf::Value valueForKey(const pf::String& key) const override
    {
        return key == pf::String("order") ? pf::Value(m_order) : pf::Value();
    }
    void setValueForKey(const pf::Value& value, const pf::String& key) override
    {
        // A failed ASSERT_EQ returns from the method, which is allowed only because it returns
        // void, and the stored key then stays unchanged.
        ASSERT_EQ(key, pf::String("order"));
        m_order = value.int64Value();
    }
    int64_t order() const { return m_order; }

private:
    int64_t m_order;
};

GVSortKeyAdjustment::Objects items(const std::vector<int64_t>& keys)
{
    GVSortKeyAdjustment::Objects objects;
    for (int64_t key : keys)
        objects.push_back(std::make_shared<Item>(key));
    return objects;
}

std::vector<int64_t> keysOf(const GVSortKeyAdjustment::Objects& objects)
{
    std::vector<int64_t> keys;
    // The downcast relies on the lists in these tests being built by items(), which creates
    // nothing but Item objects.
    for (const auto& object : objects)
        keys.push_back(static_cast<Item&>(*object).order());
    return keys;
}

} // namespace

TEST(GVSortKeyAdjustment, ResetSpacesKeysByTheStride)
{
    GVSortKeyAdjustment adjustment("order", 100);
    EXPECT_EQ(adjustment.sortKey(), pf::String("order"));
    EXPECT_EQ(adjustment.stride(), 100u);
    auto objects = items({ 5, 5, 5 });
    adjustment.resetKeyValueCodingObjects(objects);
    // The old keys play no part: the first of three objects gets 3 * 100 and the last gets 100.
    EXPECT_EQ(keysOf(objects), (std::vector<int64_t> { 300, 200, 100 }));
    EXPECT_NO_THROW(adjustment.resetKeyValueCodingObjects({}));
}

TEST(GVSortKeyAdjustment, RepairTable)
{
    constexpr int64_t big = INT64_MAX;
    constexpr int64_t min = INT64_MIN;
    struct Row {
        std::vector<int64_t> before;
        std::vector<int64_t> after;
        bool changed;
    };
    // A key that is out of place moves to the middle of its neighbours when there is room: between
    // 300 and 250 it becomes 275. Between 300 and 299 no whole number is left, so the full list is
    // numbered again.
    const Row rows[] = {
        { {}, {}, false },
        { { 300, 200, 100 }, { 300, 200, 100 }, false },
        { { 300, 200, 250 }, { 300, 275, 250 }, true },
        { { 300, 299, 299 }, { 300, 200, 100 }, true }, // no room: reset
        { { 100, 200 }, { 250, 200 }, true },
        { { 300, 200, 400 }, { 300, 200, 100 }, true }, // the last one out of place
        { { 300, 1, 400 }, { 300, 200, 100 }, true }, // no half below a key under 2: reset
        { { 300, 200, 400, 50 }, { 300, 250, 200, 50 }, true },
        { { 300, 200, 301, 50 }, { 400, 300, 200, 100 }, true }, // e = 1: reset
        // Hostile stored keys whose differences do not fit 64 bits: the gap is still measured right.
        { { big, min, min }, { big, -1, min }, true }, // a gap of 2^64 - 1 has a midpoint
        { { 0, -big, min, big, 7 }, { 500, 400, 300, 200, 100 }, true }, // a gap of -(2^64 - 2) has no room
        { { 5, big }, { 200, 100 }, true }, // no key above the largest: reset
        { { -big, 0, big }, { 300, 200, 100 }, true },
    };
    GVSortKeyAdjustment adjustment("order", 100);
    for (const auto& row : rows) {
        auto objects = items(row.before);
        // The result tells whether any key was changed, and it is false for an empty list and for
        // one already in order.
        EXPECT_EQ(adjustment.resortKeyValueCodingObjects(objects), row.changed);
        EXPECT_EQ(keysOf(objects), row.after) << ::testing::PrintToString(row.before);
    }
}

TEST(GVSortKeyAdjustment, RepairedListsKeepDescendingKeys)
{
    GVSortKeyAdjustment adjustment("order", 1000);
    // The same list goes through all the moves, so each repair has to work on the uneven gaps left
    // by the earlier ones.
    auto objects = items({ 0, 0, 0, 0, 0, 0 });
    adjustment.resetKeyValueCodingObjects(objects);
    // Move objects around as a user would, repairing after each move.
    const std::pair<size_t, size_t> moves[] = { { 5, 0 }, { 0, 3 }, { 2, 4 }, { 1, 5 }, { 4, 1 }, { 3, 2 } };
    for (const auto& [from, to] : moves) {
        // This copy of the shared pointer keeps the object alive while it is out of the list.
        auto moved = objects[from];
        objects.erase(objects.begin() + static_cast<long>(from));
        // The target index refers to the list after the removal, so it is also the final position
        // of the object.
        objects.insert(objects.begin() + static_cast<long>(to), moved);
        adjustment.resortKeyValueCodingObjects(objects);
        auto keys = keysOf(objects);
        // The order must be strict: two equal keys would leave the position of their objects
        // undecided.
        for (size_t i = 1; i < keys.size(); ++i)
            EXPECT_GT(keys[i - 1], keys[i]) << ::testing::PrintToString(keys);
    }
}
