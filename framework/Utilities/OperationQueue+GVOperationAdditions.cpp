/*
 * Walks the queue's operations and asks each GVOperation to drop the delegate; the cast gives null
 * for other kinds, which are passed over.
 */
#include "framework/Utilities/GVOperation.h"
#include "framework/Utilities/OperationQueue+GVOperationAdditions.h"

namespace OperationQueue_GVOperationAdditions {

void removeDelegate(pf::dispatch::OperationQueue& receiver, const GVOperationDelegate* delegate)
{
    for (auto& operation : receiver.operations()) {
        if (auto framework = std::dynamic_pointer_cast<GVOperation>(operation))
            framework->removeDelegateIfEqual(delegate);
    }
}

} // namespace OperationQueue_GVOperationAdditions
