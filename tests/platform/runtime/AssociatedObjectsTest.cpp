/*
 * Attaches values to objects under the address of a key and checks how long they last, which
 * policy keeps or copies them, and what a read gives afterwards. Each test builds its own owner,
 * so the two keys can be shared without one test seeing the values of another. Lifetimes show in a
 * counter that Tracked raises and lowers, and copying shows in the text that Note changes.
 */
#include "platform/runtime/AssociatedObjects.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/Copying.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace pf;

namespace {

// A key counts by its address, not its content: both hold 0 and still name two separate entries.
const char firstKey = 0;
const char secondKey = 0;

// Counts its live instances, so a test can see when an association lets go.
class Tracked : public Object {
public:
    explicit Tracked(int* live)
        : m_live(live)
    {
        ++*m_live;
    }
    ~Tracked() override { --*m_live; }

private:
    // Borrowed from the test, and the destructor writes through it, so the counter has to be
    // declared before the owner in order to outlive it.
    int* m_live;
};

class Note : public Object, public Copying {
public:
    explicit Note(String text)
        : m_text(std::move(text))
    {
    }
    // The suffix tells a copy from its source: "draft" becomes "draft (copy)".
    ObjectRef copy() const override { return std::make_shared<Note>(m_text + " (copy)"); }
    const String& text() const { return m_text; }

private:
    String m_text;
};

} // namespace

TEST(AssociatedObjects, StoresValuesPerKeyAndRemovesThemWithNone)
{
    auto owner = std::make_shared<Object>();
    EXPECT_TRUE(associatedObject(*owner, &firstKey).isNone());
    setAssociatedObject(*owner, &firstKey, Value("one"), AssociationPolicy::RetainNonatomic);
    setAssociatedObject(*owner, &secondKey, Value(2), AssociationPolicy::Retain);
    EXPECT_EQ(associatedObject(*owner, &firstKey), Value("one"));
    EXPECT_EQ(associatedObject(*owner, &secondKey), Value(2));

    // Storing none removes the entry for this key alone; the 2 under secondKey stays.
    setAssociatedObject(*owner, &firstKey, Value(), AssociationPolicy::Retain);
    EXPECT_TRUE(associatedObject(*owner, &firstKey).isNone());
    EXPECT_EQ(associatedObject(*owner, &secondKey), Value(2));
    removeAssociatedObjects(*owner);
    EXPECT_TRUE(associatedObject(*owner, &secondKey).isNone());
    // Removing from an object that never had any is harmless.
    removeAssociatedObjects(Object());
}

TEST(AssociatedObjects, RetainedValuesGoWithTheirOwner)
{
    int live = 0;
    auto owner = std::make_shared<Object>();
    setAssociatedObject(*owner, &firstKey, Value(std::make_shared<Tracked>(&live)), AssociationPolicy::Retain);
    EXPECT_EQ(live, 1);
    // The association holds the only reference to the Tracked, so live drops from 1 to 0 together
    // with the owner.
    owner.reset();
    EXPECT_EQ(live, 0);
}

TEST(AssociatedObjects, ReplacingAValueReleasesTheOldOne)
{
    int live = 0;
    auto owner = std::make_shared<Object>();
    setAssociatedObject(*owner, &firstKey, Value(std::make_shared<Tracked>(&live)), AssociationPolicy::Retain);
    // The second Tracked is built before the first is let go, so live runs 1, 2, 1.
    setAssociatedObject(*owner, &firstKey, Value(std::make_shared<Tracked>(&live)), AssociationPolicy::Retain);
    EXPECT_EQ(live, 1);
}

TEST(AssociatedObjects, AssignHoldsWeaklyAndReadsNoneOnceTheValueIsGone)
{
    int live = 0;
    auto owner = std::make_shared<Object>();
    auto parent = std::make_shared<Tracked>(&live);
    setAssociatedObject(*owner, &firstKey, Value(parent), AssociationPolicy::Assign);
    EXPECT_EQ(associatedObject(*owner, &firstKey).objectValue(), parent);
    // This is the last strong reference, since Assign adds none of its own.
    parent.reset();
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(associatedObject(*owner, &firstKey).isNone());
}

TEST(AssociatedObjects, CopyStoresTheObjectsOwnCopy)
{
    auto owner = std::make_shared<Object>();
    auto note = std::make_shared<Note>("draft");
    for (auto policy : { AssociationPolicy::Copy, AssociationPolicy::CopyNonatomic }) {
        // The source is note on both passes, so the second copy also carries one suffix, not two.
        setAssociatedObject(*owner, &firstKey, Value(note), policy);
        auto stored = std::dynamic_pointer_cast<Note>(associatedObject(*owner, &firstKey).objectValue());
        ASSERT_TRUE(stored);
        EXPECT_NE(stored, note);
        EXPECT_EQ(stored->text(), String("draft (copy)"));
    }
    // Plain values are values already.
    setAssociatedObject(*owner, &secondKey, Value("text"), AssociationPolicy::Copy);
    EXPECT_EQ(associatedObject(*owner, &secondKey), Value("text"));
    // A plain Object does not implement Copying, so the call raises, and the value stored before
    // it must survive.
    EXPECT_THROW(
        setAssociatedObject(*owner, &secondKey, Value(std::make_shared<Object>()), AssociationPolicy::Copy), Exception);
    EXPECT_EQ(associatedObject(*owner, &secondKey), Value("text"));
}

TEST(AssociatedObjects, ACopiedObjectStartsWithoutAssociations)
{
    Object original;
    setAssociatedObject(original, &firstKey, Value("kept"), AssociationPolicy::Retain);
    Object copy(original);
    EXPECT_TRUE(associatedObject(copy, &firstKey).isNone());
    // Assignment is a separate path from copy construction and must leave the associations behind
    // as well.
    copy = original;
    EXPECT_TRUE(associatedObject(copy, &firstKey).isNone());
    EXPECT_EQ(associatedObject(original, &firstKey), Value("kept"));
}

TEST(AssociatedObjects, ConcurrentWritersAndReadersOfOneObject)
{
    auto owner = std::make_shared<Object>();
    std::vector<std::thread> threads;
    // Four elements give four distinct addresses, one key for each writing thread.
    static const char keys[4] = {};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([owner, t] {
            for (int i = 0; i < 500; ++i) {
                setAssociatedObject(*owner, &keys[t], Value(std::make_shared<Object>()), AssociationPolicy::Retain);
                EXPECT_TRUE(associatedObject(*owner, &keys[t]).isObject());
                // Reads the neighbour's key, with thread 3 wrapping round to key 0, while its
                // writer may be replacing the value. The result goes unchecked because the
                // neighbour may not have written yet.
                associatedObject(*owner, &keys[(t + 1) % 4]);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (auto& key : keys)
        EXPECT_TRUE(associatedObject(*owner, &key).isObject());
}
