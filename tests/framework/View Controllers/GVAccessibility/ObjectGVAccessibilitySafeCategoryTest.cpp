/*
 * Exercises the helpers that let accessibility code read and annotate objects it does not know at
 * compile time. Small view classes are registered once under test names with properties, fields
 * and methods, and the helpers then reach them by key. The tests cover per-object storage, reads
 * that turn failures into none, field addresses, and searches up through containers or down
 * through elements and subviews. The registrations stay in the shared registry for the whole
 * suite, while each test builds its own objects.
 */
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using namespace Object_GVAccessibilitySafeCategory;
using pf::String;
using pf::Value;

namespace {

// The fields are public so that a test can change them directly and compare addresses. The
// defaults, index 4 and selected, are the values the key lookups expect.
class GridCell : public pf::View {
public:
    int64_t index() const { return m_index; }
    void setIndex(int64_t index) { m_index = index; }
    bool isSelected() const { return m_selected; }

    int64_t m_index { 4 };
    bool m_selected { true };
    std::shared_ptr<pf::View> m_grabbedCell;
    int reloads { 0 };
};

// Adds nothing of its own, so whatever a lookup finds on it comes from the superclass.
class Grid : public GridCell { };

// A view that stands for two elements instead of its subviews.
class Reporter : public pf::View {
public:
    // A count above 0 makes the search use the elements below instead of the subviews; emptying
    // the list switches it back.
    int64_t builtInAccessibilityElementCount() const override { return static_cast<int64_t>(elements.size()); }
    pf::ObjectRef builtInAccessibilityElementAtIndex(int64_t index) const override
    {
        return elements.at(static_cast<size_t>(index));
    }
    std::vector<pf::ObjectRef> elements;
};

// Makes the class reachable by name. In the encodings the first letter is the result, "v" for none
// and "@" for an object, followed by the receiver and the selector. A key can therefore meet a
// getter, a bare field or an operation.
void describeCell(pf::ClassBuilder<GridCell>& builder)
{
    builder.property("index", &GridCell::index, &GridCell::setIndex)
        .readonlyProperty("selected", &GridCell::isSelected)
        .ivar("_grabbedCell", "@\"View\"", &GridCell::m_grabbedCell)
        .ivar("_index", "q", &GridCell::m_index)
        .method("reload", "v@:",
            [](GridCell& cell, const pf::Arguments&) {
                // The counter proves that reading the key really ran the method, which an empty
                // result alone could not show.
                ++cell.reloads;
                return Value();
            })
        .method("fail", "@@:", [](GridCell&, const pf::Arguments&) -> Value {
            pf::Exception::raise("GVTestException", "a failing getter");
        });
}

// Left empty on purpose of the hierarchy: the class is registered with its superclass name, and
// the superclass's entries serve it.
void describeGrid(pf::ClassBuilder<Grid>&)
{
}

class SafeCategoryObject : public ::testing::Test {
protected:
    // Superclasses are registered before the classes that name them: View, then the cell, then the
    // grid.
    static void SetUpTestSuite()
    {
        auto& registry = pf::ClassRegistry::shared();
        registry.registerClass<pf::View>("View", "");
        registry.registerClass<GridCell>("GVTestGridCell", "View", &describeCell);
        registry.registerClass<Grid>("GVTestGrid", "GVTestGridCell", &describeGrid);
    }
};

} // namespace

TEST_F(SafeCategoryObject, IdentificationLivesWithTheObject)
{
    auto cell = std::make_shared<GridCell>();
    EXPECT_TRUE(gvaxIdentification(*cell).isNull());
    gvaxSetIdentification(*cell, "shelf-cell");
    EXPECT_EQ(gvaxIdentification(*cell), String("shelf-cell"));
    // Storing a null string removes the identification, so the getter answers as it did before the
    // first call.
    gvaxSetIdentification(*cell, String());
    EXPECT_TRUE(gvaxIdentification(*cell).isNull());
}

TEST_F(SafeCategoryObject, TwoKeysWithEqualHashesShareOneSlot)
{
    auto cell = std::make_shared<GridCell>();
    // Numbers hash by value, so the integer 7 and the double 7.0 are one key.
    ASSERT_EQ(Value(7).hash(), Value(7.0).hash());
    gvaxStorageSetRetainedValueForKey(*cell, Value("first"), Value(7));
    gvaxStorageSetRetainedValueForKey(*cell, Value("second"), Value(7.0));
    // The slot is chosen by the hash, so the second write replaced the first and the integer key
    // reads what the double key stored.
    EXPECT_EQ(gvaxStorageValueForKey(*cell, Value(7)), Value("second"));

    // Keys with different hashes keep their own slots.
    gvaxStorageSetRetainedValueForKey(*cell, Value("other"), Value("key"));
    EXPECT_EQ(gvaxStorageValueForKey(*cell, Value("key")), Value("other"));
    EXPECT_EQ(gvaxStorageValueForKey(*cell, Value(7)), Value("second"));
    // A key that was not stored reads as none and raises nothing.
    EXPECT_TRUE(gvaxStorageValueForKey(*cell, Value(8)).isNone());

    // Retained: the stored object lives as long as the carrier.
    auto stored = std::make_shared<pf::View>();
    std::weak_ptr<pf::View> watch = stored;
    gvaxStorageSetRetainedValueForKey(*cell, Value(stored), Value(1));
    // From here the cell's storage holds the one strong reference, so the weak pointer tells
    // whether the value was retained.
    stored.reset();
    EXPECT_FALSE(watch.expired());
    // Freeing the carrier frees its storage, and the stored view goes with it.
    cell.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(SafeCategoryObject, ValueReadsNeverRaise)
{
    auto cell = std::make_shared<GridCell>();
    cell->m_grabbedCell = std::make_shared<pf::View>();
    EXPECT_EQ(gvaxValueForKey(*cell, "index"), Value(4));
    // The name with the underscore matches a registered field rather than a property, and the very
    // same object comes back.
    EXPECT_EQ(gvaxValueForKey(*cell, "_grabbedCell").objectValue(), cell->m_grabbedCell);
    // An operation without a result runs when read.
    EXPECT_TRUE(gvaxValueForKey(*cell, "reload").isNone());
    EXPECT_EQ(cell->reloads, 1);
    EXPECT_TRUE(gvaxValueForKey(*cell, "unknownKey").isNone());
    // The getter raises an exception, yet the reader gets none, the same answer as for an unknown
    // key.
    EXPECT_TRUE(gvaxValueForKey(*cell, "fail").isNone());
    // The first step of the path succeeds and the second has no such key; the whole path then
    // gives none.
    EXPECT_TRUE(gvaxValueForKeyPath(*cell, "_grabbedCell.nothing").isNone());
    EXPECT_EQ(gvaxValueForKeyPath(*cell, "_grabbedCell.tag"), Value(0));
    // The view's own keys answer too.
    EXPECT_EQ(gvaxValueForKey(*cell, "isAccessibilityElement"), Value(false));
    // A plain object has no registered class to describe it, and the read still gives none.
    EXPECT_TRUE(gvaxValueForKey(pf::Object(), "anything").isNone());

    EXPECT_TRUE(gvaxBoolForKey(*cell, "selected"));
    // A number counts as true unless it is 0: index 4 reads as true here, and as false once it is
    // set to 0 below. Unknown keys read as false.
    EXPECT_TRUE(gvaxBoolForKey(*cell, "index"));
    EXPECT_FALSE(gvaxBoolForKey(*cell, "unknownKey"));
    cell->m_index = 0;
    EXPECT_FALSE(gvaxBoolForKey(*cell, "index"));
}

TEST_F(SafeCategoryObject, IvarAddresses)
{
    Grid grid;
    // The field is declared by the superclass and found through the subclass. The result is the
    // address inside this object, so it must not be used after the object is gone.
    EXPECT_EQ(gvaxIvarForKey(grid, "_index"), static_cast<void*>(&grid.m_index));
    EXPECT_EQ(gvaxIvarForKey(grid, "_missing"), nullptr);
    pf::Object plain;
    EXPECT_EQ(gvaxIvarForKey(plain, "_index"), nullptr);
}

TEST_F(SafeCategoryObject, AncestorsFollowTheAccessibilityContainers)
{
    // The containers form the chain label, cell, grid. None of the views is a subview of another,
    // so the result can come only from the container links.
    auto grid = std::make_shared<Grid>();
    auto cell = std::make_shared<GridCell>();
    auto label = std::make_shared<pf::View>();
    label->setAccessibilityContainer(cell);
    cell->setAccessibilityContainer(grid);
    auto cellClass = pf::ClassRegistry::shared().classNamed("GVTestGridCell");
    auto gridClass = pf::ClassRegistry::shared().classNamed("GVTestGrid");

    // The nearest match wins: the grid is also a kind of cell, but it lies further up the chain.
    EXPECT_EQ(gvaxAncestorIsKindOf(*label, *cellClass), cell);
    EXPECT_EQ(gvaxAncestorIsKindOf(*label, *gridClass), grid);
    // The receiver is never tested.
    EXPECT_EQ(gvaxAncestorIsKindOf(*cell, *cellClass), grid);
    // The grid has no container, so the search ends at once with null.
    EXPECT_EQ(gvaxAncestorIsKindOf(*grid, *cellClass), nullptr);
    EXPECT_EQ(gvaxElementIsAncestor(*label, grid), grid);
    EXPECT_EQ(gvaxElementIsAncestor(*label, label), nullptr);
}

TEST_F(SafeCategoryObject, DescendantsAreSearchedPreOrderThroughElementsOrSubviews)
{
    // The root has two branches: one plain view with a child, and one reporter with both a subview
    // and elements of its own.
    auto root = std::make_shared<pf::View>();
    auto first = std::make_shared<pf::View>();
    auto second = std::make_shared<Reporter>();
    auto firstChild = std::make_shared<pf::View>();
    auto hiddenBehindElements = std::make_shared<GridCell>();
    root->addSubview(first);
    root->addSubview(second);
    first->addSubview(firstChild);
    second->addSubview(hiddenBehindElements);
    auto elementA = std::make_shared<pf::View>();
    auto elementB = std::make_shared<GridCell>();
    second->elements = { elementA, elementB };

    std::vector<pf::Object*> visited;
    // Returning false keeps the search going, so the list records the complete walk in its order.
    // Returning true would end it at that element.
    accessibilityFindDescendant(root, [&](const pf::ObjectRef& element) {
        visited.push_back(element.get());
        return false;
    });
    // A view that reports 2 elements is searched through them, not through its subviews.
    EXPECT_EQ(visited,
        (std::vector<pf::Object*> {
            root.get(), first.get(), firstChild.get(), second.get(), elementA.get(), elementB.get() }));

    auto cellClass = pf::ClassRegistry::shared().classNamed("GVTestGridCell");
    EXPECT_EQ(gvaxDescendentOfType(root, *cellClass), elementB);
    // The receiver itself counts.
    EXPECT_EQ(gvaxDescendentOfType(elementB, *cellClass), elementB);
    // A count of 0 falls back to the subviews.
    second->elements.clear();
    EXPECT_EQ(gvaxDescendentOfType(root, *cellClass), hiddenBehindElements);

    // No view is an accessibility element yet, so there is nothing to find. Setting the flag on
    // one leaf makes exactly that leaf the answer.
    EXPECT_EQ(gvaxUnignoredDescendant(root), nullptr);
    firstChild->setIsAccessibilityElement(true);
    EXPECT_EQ(gvaxUnignoredDescendant(root), firstChild);
    // The predicate would accept anything, so the null result shows that a null start is turned
    // away before it is called.
    EXPECT_EQ(accessibilityFindDescendant(nullptr, [](const pf::ObjectRef&) { return true; }), nullptr);
}

// A search that called itself for each level would need 20000 nested calls here and could exhaust
// the stack. The walk has to keep its pending elements elsewhere.
TEST_F(SafeCategoryObject, ADeepTreeCostsNoCallDepth)
{
    auto root = std::make_shared<pf::View>();
    auto current = root;
    for (int i = 0; i < 20000; ++i) {
        auto child = std::make_shared<pf::View>();
        current->addSubview(child);
        current = child;
    }
    // The deepest view is the sole match, which forces the search through the complete chain.
    current->setIsAccessibilityElement(true);
    EXPECT_EQ(gvaxUnignoredDescendant(root), current);
}
