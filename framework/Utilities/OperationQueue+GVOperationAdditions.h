#pragma once

#include "platform/dispatch/Operation.h"

class GVOperationDelegate;

namespace OperationQueue_GVOperationAdditions {
// Detaches the delegate from every GVOperation of the queue whose delegate it is.
void removeDelegate(pf::dispatch::OperationQueue& receiver, const GVOperationDelegate* delegate);
}
