/*
 * Creates grid cells and publishes their operations in the run-time class registry, where
 * selectors lead to lambdas that call the cell or return a constant. The constructor triggers
 * registration, so the class entry exists before any cell is usable. A close-box click goes from
 * the cell to the grid found through its superview, and that grid carries out the deletion.
 */
#include "framework/Bookshelf/GVGridViewCell.h"

#include "framework/Bookshelf/GVGridView.h"
#include "platform/foundation/Format.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/MethodDispatch.h"

#include <mutex>

namespace {

const char* const traitsSelector = "accessibilityTraits";
const char* const elementSelector = "isAccessibilityElement";
const char* const scrollSelector = "accessibilityScrollToVisible";

} // namespace

void GVGridViewCell::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        // The parent entry must exist before the subclass names it; one registered earlier is
        // kept.
        if (!registry.classNamed("View"))
            registry.registerClass<pf::View>("View", "");
        registry.registerClass<GVGridViewCell>(className_, "View", [](pf::ClassBuilder<GVGridViewCell>& builder) {
            builder.readonlyProperty("isSelected", &GVGridViewCell::isSelected);
            builder.method(traitsSelector, "Q@:", [](GVGridViewCell& cell, const pf::Arguments&) {
                return pf::Value(static_cast<unsigned long long>(cell.builtInAccessibilityTraits()));
            });
            builder.method(
                elementSelector, "c@:", [](GVGridViewCell&, const pf::Arguments&) { return pf::Value(true); });
            builder.method("deleteConfirmationControlWasClicked:", "v@:@",
                [](GVGridViewCell& cell, const pf::Arguments& arguments) {
                    // The sender may be missing: an empty argument list becomes null instead of
                    // indexing past its end.
                    cell.deleteConfirmationControlWasClicked(arguments.empty() ? nullptr : arguments[0].objectValue());
                    return pf::Value();
                });
            builder.method(
                scrollSelector, "c@:", [](GVGridViewCell&, const pf::Arguments&) { return pf::Value(false); });
        });
    });
}

std::shared_ptr<GVGridViewCell> GVGridViewCell::create(const pf::Rect& frame)
{
    auto cell = std::make_shared<GVGridViewCell>(frame);
    // Runs after make_shared, when shared_from_this already works; a cell built through the
    // constructor alone skips this reset.
    cell->prepareForReuse();
    return cell;
}

GVGridViewCell::GVGridViewCell(const pf::Rect& frame)
    : GVGridCellDesign<pf::View>(frame)
{
    registerClass();
}

void GVGridViewCell::setShowCloseBox(bool show)
{
    fadeCloseBox(show, 0.2);
}

std::shared_ptr<GVGridView> GVGridViewCell::_gridView() const
{
    return std::dynamic_pointer_cast<GVGridView>(superview());
}

void GVGridViewCell::deleteConfirmationControlWasClicked(const pf::ObjectRef&)
{
    // Outside a grid the click does nothing. shared_from_this requires the cell to be owned by a
    // shared_ptr.
    if (auto grid = _gridView())
        grid->animateDeletionOfCell(std::static_pointer_cast<GVGridViewCell>(shared_from_this()));
}

pf::String GVGridViewCell::description() const
{
    // className is virtual, so a detail cell prints "GVGridViewCellDetail Title:" and then its
    // title.
    return pf::format("%@ Title:%@", className(), title());
}
