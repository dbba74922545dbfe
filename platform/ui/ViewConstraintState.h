#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/View.h"

#include <memory>

namespace pf {

// What a view keeps once it takes part in constraint-based layout.
struct View::ConstraintState {
    ConstraintState();
    ~ConstraintState();

    LayoutConstraints constraints;
    bool translatesAutoresizingMaskIntoConstraints { true };
    double hugging[2] { LayoutPriority::DefaultLow, LayoutPriority::DefaultLow };
    double compressionResistance[2] { LayoutPriority::DefaultHigh, LayoutPriority::DefaultHigh };
    EdgeInsets safeAreaInsets;
    // Only on the top view of a tree that was solved.
    std::unique_ptr<LayoutEngine> engine;
};

// Whether any view of the process takes part in constraint-based layout.
bool viewsUseConstraints();

} // namespace pf
