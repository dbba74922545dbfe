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
    // Whether this sink reads entries' revealed messages; fixed for the sink's life. While no sink does, private
    // arguments are neither built nor written a second time.
    virtual bool revealsPrivateData() const { return false; }

    static void add(const std::shared_ptr<LogSink>&);
    static void remove(const std::shared_ptr<LogSink>&);
    static void deliver(const LogEntry&);
    static bool anyRevealsPrivateData();
};

} // namespace pf
