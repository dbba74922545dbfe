#pragma once

#include "platform/foundation/String.h"
#include "platform/log/LogLevel.h"

namespace pf {

// One message as it reaches the sinks.
struct LogEntry {
    String subsystem;
    String category;
    LogLevel level { LogLevel::Default };
    // Private arguments shown as "<private>".
    String message;
    // The same with the private arguments' values; equal to message when there were none.
    String revealedMessage;
    // pf::Clock wall time.
    double time { 0 };
    // Sent through the system log client rather than a unified-log handle.
    bool fromSystemLog { false };
};

} // namespace pf
