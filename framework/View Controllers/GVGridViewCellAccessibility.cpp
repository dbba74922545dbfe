/*
 * Makes grid cells reachable by the screen reader, reports their selection and scrolls them into
 * view on request. The scroll wrapper takes the cell's frame and the enclosing scroll view's
 * geometry, lets offsetShowing compute the new offset, applies it and then posts a layout change.
 * The traits wrapper builds on what the underlying class reports, which it reaches through
 * category(), so registerCategory must have run first.
 */
#include "framework/View Controllers/GVGridViewCellAccessibility.h"

#include "framework/Bookshelf/GVGridViewCell.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ScrollView.h"

#include <mutex>

namespace {

using namespace Object_GVAccessibilitySafeCategory;

const pf::Class& category()
{
    return *pf::ClassRegistry::shared().classNamed(GVGridViewCellAccessibility::categoryName);
}

// Where the grid's offset goes so that the cell sits clear of the edges: past an edge it moves just beyond it; a cell
// already in view still moves to `pad` below the top inset.
pf::Point offsetShowing(const pf::Rect& cell, const pf::Rect& bounds, const pf::EdgeInsets& insets, pf::Point offset)
{
    // A cell whose top lies less than its own height from the grid's origin, as in a first row,
    // gets a margin of 10; others get half their height. With height 100, a cell at 300 gets 50,
    // so one already in view scrolls to 250 less the top inset.
    double pad = cell.minY() < cell.size.height ? 10 : cell.size.height * 0.5;
    pf::Point result;
    // The far edge is tested first, so a cell too wide to fit is aligned by its right side. With
    // no insets, offset 0 and width 320, a cell ending at 420 gives 420 - 320 + 10 = 110, which
    // leaves 10 points visible beyond it.
    if (cell.maxX() >= bounds.maxX() - insets.right)
        result.x = insets.right + (cell.maxX() - bounds.size.width + 10);
    else if (cell.minX() < insets.left + bounds.minX())
        result.x = cell.minX() - 10 - insets.left;
    else
        result.x = offset.x;
    if (cell.maxY() >= bounds.maxY() - insets.bottom)
        result.y = insets.bottom + (cell.maxY() - bounds.size.height + 10);
    else if (cell.minY() < insets.top + bounds.minY())
        result.y = cell.minY() - 10 - insets.top;
    else
        result.y = cell.minY() - pad - insets.top;
    return result;
}

void describe(pf::ClassBuilder<GVGridViewCellAccessibility>& builder)
{
    builder.anyReceiverMethod(
        "isAccessibilityElement", "c@:", [](pf::Object*, const pf::Arguments&) { return pf::Value(true); });
    builder.anyReceiverMethod("accessibilityTraits", "Q@:", [](pf::Object* self, const pf::Arguments& arguments) {
        // The underlying traits come first and the selected bit is added to them, so none are
        // lost; a result that is not a number counts as no traits.
        pf::Value prior = GVAccessibilitySafeCategory::performSuper(category(), "accessibilityTraits", self, arguments);
        uint64_t traits = prior.isNumber() ? prior.uint64Value() : 0;
        if (gvaxBoolForKey(*self, "isSelected"))
            traits |= pf::AccessibilityTraitSelected;
        return pf::Value(static_cast<unsigned long long>(traits));
    });
    builder.anyReceiverMethod("accessibilityScrollToVisible", "c@:", [](pf::Object* self, const pf::Arguments&) {
        auto* cell = dynamic_cast<pf::View*>(self);
        // The frame is in the superview's coordinates, so the sums hold just for a cell placed
        // directly in the scroll view. With another parent nothing scrolls, yet the layout change
        // is still posted and true returned.
        auto grid = cell ? std::dynamic_pointer_cast<pf::ScrollView>(cell->superview()) : nullptr;
        if (grid)
            grid->setContentOffset(
                offsetShowing(cell->frame(), grid->bounds(), grid->contentInset(), grid->contentOffset()));
        pf::accessibilityPostNotification(pf::AccessibilityNotification::LayoutChanged, pf::Value(kGVAXForceUpdateToken));
        return pf::Value(true);
    });
}

} // namespace

void GVGridViewCellAccessibility::registerCategory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The target class is registered before the category that names it.
        GVGridViewCell::registerClass();
        // A class of that name registered first (a test's stand-in) keeps the name.
        if (pf::ClassRegistry::shared().classNamed(categoryName))
            return;
        registerSafeCategory<GVGridViewCellAccessibility>(
            pf::ClassRegistry::shared(), categoryName, GVGridViewCell::className_, &describe);
    });
}
