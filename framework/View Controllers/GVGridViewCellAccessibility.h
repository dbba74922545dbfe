#pragma once

#include "framework/View Controllers/GVAccessibilitySafeCategory.h"

// The screen-reader decoration of GVGridViewCell: always an element, selected while selected, and scrolled clear of
// the grid's edges when the screen reader moves to it. Registered once, with its target.
class GVGridViewCellAccessibility : public GVAccessibilitySafeCategory {
public:
    static constexpr const char* categoryName = "GVGridViewCellAccessibility";
    static void registerCategory();
    pf::String className() const override { return categoryName; }
};
