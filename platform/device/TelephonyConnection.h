#pragma once

#include "platform/device/CellularUsagePolicy.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <optional>

namespace pf {

// A connection to the telephony service; made by TelephonyService::openConnection(). Released by letting it go.
class TelephonyConnection : public Object {
public:
    String className() const override { return "TelephonyConnection"; }

    const dispatch::QueueRef& replyQueue() const { return m_replyQueue; }
    // Nothing when the service holds no policy for the bundle identifier.
    std::optional<CellularUsagePolicy> copyCellularUsagePolicy(const String& bundleIdentifier) const;

private:
    friend class TelephonyService;
    explicit TelephonyConnection(dispatch::QueueRef replyQueue)
        : m_replyQueue(std::move(replyQueue))
    {
    }

    dispatch::QueueRef m_replyQueue;
};

} // namespace pf
