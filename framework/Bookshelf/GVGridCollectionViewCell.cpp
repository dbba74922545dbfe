/*
 * Ties the cell design to the platform's collection view cell and to the runtime's class registry.
 * Each constructor call goes through the registration, which takes effect once and lets the close
 * box's action be called by its selector name. That action ends in the delegate, held weakly, so
 * the cell does not keep it alive.
 */
#include "framework/Bookshelf/GVGridCollectionViewCell.h"

#include "framework/Bookshelf/GVGridView.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/ClassRegistry.h"

#include <mutex>

void GVGridCollectionViewCell::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        // Both ancestors are registered only when absent, parent before child, because each
        // registration names its parent.
        if (!registry.classNamed("View"))
            registry.registerClass<pf::View>("View", "");
        if (!registry.classNamed("CollectionViewCell"))
            registry.registerClass<pf::CollectionViewCell>("CollectionViewCell", "View");
        registry.registerClass<GVGridCollectionViewCell>(
            className_, "CollectionViewCell", [](pf::ClassBuilder<GVGridCollectionViewCell>& builder) {
                builder.method("deleteConfirmationControlWasClicked:", "v@:@",
                    [](GVGridCollectionViewCell& cell, const pf::Arguments& arguments) {
                        cell.deleteConfirmationControlWasClicked(
                            arguments.empty() ? nullptr : arguments[0].objectValue());
                        return pf::Value();
                    });
            });
    });
}

std::shared_ptr<GVGridCollectionViewCell> GVGridCollectionViewCell::create(const pf::Rect& frame)
{
    auto cell = std::make_shared<GVGridCollectionViewCell>(frame);
    cell->prepareForReuse();
    return cell;
}

GVGridCollectionViewCell::GVGridCollectionViewCell(const pf::Rect& frame)
    : GVGridCellDesign<pf::CollectionViewCell>(frame)
{
    registerClass();
}

void GVGridCollectionViewCell::setHighlighted(bool highlighted)
{
    // The calls are qualified because a plain virtual call would come straight back into this
    // override.
    pf::CollectionViewCell::setHighlighted(highlighted);
    GVGridCellDesign<pf::CollectionViewCell>::setHighlighted(highlighted);
}

std::shared_ptr<GVGridView> GVGridCollectionViewCell::_gridView() const
{
    return std::dynamic_pointer_cast<GVGridView>(superview());
}

void GVGridCollectionViewCell::deleteConfirmationControlWasClicked(const pf::ObjectRef&)
{
    // The lock keeps the delegate alive during the call; with none set or the delegate gone, the
    // click does nothing.
    if (auto delegate = m_gridCellDelegate.lock())
        delegate->gridCollectionViewCellDeleteConfirmationPressed(*this);
}
