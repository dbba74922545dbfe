/*
 * Runs ObjectRegistry and a std::unordered_map through the same random inserts, look-ups and
 * erases and demands equal answers and sizes after each step. The first test uses keys alone; the
 * second hands over a Place with each key. Both end by comparing what forEach visits with the
 * reference and by emptying the registry.
 */
#include "platform/persistence/ObjectRegistry.h"

#include "platform/persistence/ManagedObject.h"

#include <gtest/gtest.h>
#include <random>
#include <unordered_map>

using namespace pf;

namespace {

// Random inserts, look-ups and erases against std::unordered_map, enough to cross several growths and to leave
// long runs of tombstones on probe paths.
TEST(PersistenceObjectRegistryTest, AgreesWithAReferenceMap)
{
    // The keys are addresses of 16-byte slots and are not read through. Their low four bits are
    // zero, as with many heap objects, so a hash cannot tell keys apart by those bits. The vector
    // must not grow, or the addresses would change.
    std::vector<std::aligned_storage_t<16, 16>> storage(4096);
    auto key = [&](size_t index) { return reinterpret_cast<ObjectRegistry::Key>(&storage[index]); };
    ObjectRegistry registry;
    std::unordered_map<ObjectRegistry::Key, std::shared_ptr<ManagedObject>> reference;
    std::mt19937 random(7);
    for (int step = 0; step < 60000; ++step) {
        // The second half draws from 64 keys, so these are inserted and erased over and over while
        // the entries beyond them stay.
        auto k = key(random() % (step < 30000 ? storage.size() : 64));
        switch (random() % 3) {
        case 0: {
            auto object = std::make_shared<ManagedObject>();
            // A key already present keeps its object, and the new one is dropped. For an added key
            // the caller fills the slot, before another insert could move it.
            auto [slot, added] = registry.tryEmplace(k);
            EXPECT_EQ(added, !reference.count(k));
            if (added) {
                *slot = object;
                reference[k] = object;
            }
            break;
        }
        case 1:
            EXPECT_EQ(registry.erase(k), reference.erase(k) == 1);
            break;
        default: {
            auto* found = registry.find(k);
            auto it = reference.find(k);
            ASSERT_EQ(found != nullptr, it != reference.end());
            if (found) {
                EXPECT_EQ(*found, it->second);
            }
        }
        }
        ASSERT_EQ(registry.size(), reference.size());
    }
    size_t visited = 0;
    registry.forEach([&](ObjectRegistry::Key k, const std::shared_ptr<ManagedObject>& object) {
        ++visited;
        EXPECT_EQ(reference.at(k), object);
    });
    EXPECT_EQ(visited, reference.size());
    registry.clear();
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(registry.find(key(0)), nullptr);
}

// The same against dense places: pairs of keys share one place (the second must live beside it), some places lie
// beyond what a dense table may cover at first or at all, some keys have none.
TEST(PersistenceObjectRegistryTest, DensePlacesAgreeWithAReferenceMap)
{
    std::vector<std::aligned_storage_t<16, 16>> storage(4096);
    int tables[3];
    auto key = [&](size_t index) { return reinterpret_cast<ObjectRegistry::Key>(&storage[index]); };
    auto place = [&](size_t index) {
        // Indexes 2 and 3 both get table 1 and index 2, so they compete for one place.
        ObjectRegistry::Place where { &tables[(index / 2) % 3], nullptr, static_cast<int64_t>(index / 2 + 1) };
        // The order of the cases counts: 143 is a multiple of 13 and of 11 and gets index 0. Index
        // 11 gets 2^40, and index 17 gets 4113.
        if (index % 13 == 0)
            where.index = 0;
        else if (index % 11 == 0)
            where.index = int64_t(1) << 40;
        else if (index % 17 == 0)
            where.index = static_cast<int64_t>(4096 + index);
        return where;
    };
    ObjectRegistry registry;
    std::unordered_map<ObjectRegistry::Key, std::shared_ptr<ManagedObject>> reference;
    std::mt19937 random(11);
    for (int step = 0; step < 60000; ++step) {
        size_t index = random() % (step < 30000 ? storage.size() : 96);
        auto k = key(index);
        switch (random() % 3) {
        case 0: {
            auto object = std::make_shared<ManagedObject>();
            auto [slot, added] = registry.tryEmplace(k, place(index));
            ASSERT_EQ(added, !reference.count(k));
            if (added) {
                // A new slot must be null even where an erased object stood before.
                EXPECT_EQ(*slot, nullptr);
                *slot = object;
                reference[k] = object;
            }
            break;
        }
        case 1:
            // Erase and look-up need the place used at the insert; place() depends on the index
            // alone, so it repeats it.
            EXPECT_EQ(registry.erase(k, place(index)), reference.erase(k) == 1);
            break;
        default: {
            auto* found = registry.find(k, place(index));
            auto it = reference.find(k);
            ASSERT_EQ(found != nullptr, it != reference.end());
            if (found) {
                EXPECT_EQ(*found, it->second);
            }
        }
        }
        ASSERT_EQ(registry.size(), reference.size());
    }
    size_t visited = 0;
    registry.forEach([&](ObjectRegistry::Key k, const std::shared_ptr<ManagedObject>& object) {
        ++visited;
        EXPECT_EQ(reference.at(k), object);
    });
    EXPECT_EQ(visited, reference.size());
    registry.clear();
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(registry.find(key(1), place(1)), nullptr);
}

} // namespace
