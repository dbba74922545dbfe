#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

// The appearance object a controller and its views are styled by. Its looks come with the bars; today it carries
// nothing but its identity.
class GVTheme : public pf::Object {
public:
    static std::shared_ptr<GVTheme> create() { return std::make_shared<GVTheme>(); }
    pf::String className() const override { return "GVTheme"; }
};
