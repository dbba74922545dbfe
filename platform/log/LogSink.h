#pragma once

#include "platform/log/LogEntry.h"

#include <memory>

namespace pf {

// Where log entries go. The process starts with one default sink: standard error, or the file named by the
// environment variable VOXLET_LOG_FILE (appended to) when it is set. Entries reach every sink under one lock, in order.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry&) = 0;

    static void add(const std::shared_ptr<LogSink>&);
    static void remove(const std::shared_ptr<LogSink>&);
    static void deliver(const LogEntry&);
};

} // namespace pf
