#pragma once

#include "framework/View Controllers/GVAccessibilitySafeCategory.h"

// The screen-reader decoration of GVGridView: a grab speaks the start of a move, each swap a sound and the slot the
// book now occupies. Registered once, with its target.
class GVGridViewAccessibility : public GVAccessibilitySafeCategory {
public:
    static constexpr const char* categoryName = "GVGridViewAccessibility";
    static void registerCategory();
    pf::String className() const override { return categoryName; }
};
