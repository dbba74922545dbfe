#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/View.h"

// The annotation popover a view belongs to, for the screen reader's escape gesture. Held weakly, as an associated
// value of the view.
namespace View_GVAccessibilityExtensions {

pf::ObjectRef gvaxParentAnnotationPopoverViewController(const pf::View&);
void gvaxSetParentAnnotationPopoverViewController(const pf::View&, const pf::ObjectRef&);

} // namespace View_GVAccessibilityExtensions
