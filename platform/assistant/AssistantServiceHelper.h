#pragma once

#include "platform/foundation/Object.h"

#include <memory>

namespace pf {

// What the host hands a command besides its completion; the podcast commands make no use of it.
class AssistantServiceHelper : public Object {
public:
    String className() const override;
};

using AssistantServiceHelperRef = std::shared_ptr<AssistantServiceHelper>;

} // namespace pf
