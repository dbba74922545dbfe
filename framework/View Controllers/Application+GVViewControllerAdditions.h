#pragma once

#include "platform/foundation/String.h"

namespace Application_GVViewControllerAdditions {

// The recursive description of the key window's root view controller; empty without one.
pf::String debugVCHierarchyDescription();

} // namespace Application_GVViewControllerAdditions
