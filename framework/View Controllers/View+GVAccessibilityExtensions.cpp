/*
 * Keeps one controller per view in the view's associated values, under the address of a file-local
 * constant. The Assign policy does not retain the controller, so its owner must keep it alive.
 */
#include "framework/View Controllers/View+GVAccessibilityExtensions.h"
#include "platform/runtime/AssociatedObjects.h"

namespace View_GVAccessibilityExtensions {

namespace {

    const char parentKey = 0;

} // namespace

pf::ObjectRef gvaxParentAnnotationPopoverViewController(const pf::View& view)
{
    return pf::associatedObject(view, &parentKey).objectValue();
}

void gvaxSetParentAnnotationPopoverViewController(const pf::View& view, const pf::ObjectRef& controller)
{
    pf::setAssociatedObject(view, &parentKey, pf::Value(controller), pf::AssociationPolicy::Assign);
}

} // namespace View_GVAccessibilityExtensions
