#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>
#include <memory>

// System-wide notify names: a post of a name reaches every registration for it, wherever it was made. Names carry no
// data.
namespace pf::notify {

enum Status : uint32_t { StatusOK = 0, StatusInvalidName = 1, StatusInvalidToken = 2 };

// The handler gets its registration's token; it runs asynchronously on the queue.
using Handler = std::function<void(int token)>;

// Answers a token (positive) to cancel the registration with, or 0 for an empty name or a missing queue.
int registerDispatch(const String& name, std::shared_ptr<dispatch::Queue>, Handler);
Status cancel(int token);
Status post(const String& name);

} // namespace pf::notify
