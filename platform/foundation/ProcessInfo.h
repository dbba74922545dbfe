#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <vector>

namespace pf {

// Facts about the running process and its machine.
class ProcessInfo {
public:
    static ProcessInfo& processInfo();

    // The executable's name (from /proc/self/exe) unless a test or the host set one.
    String processName() const;
    void setProcessName(const String&);
    int32_t processIdentifier() const;
    std::vector<String> arguments() const;
    // Null when the variable is not set.
    String environmentValue(const String& name) const;
    Dictionary environment() const;
    String hostName() const;
    uint64_t processorCount() const;
    uint64_t activeProcessorCount() const;
    uint64_t physicalMemory() const; // bytes
    // Seconds since the machine started.
    double systemUptime() const;
    // A string unique to this process and call, for temporary names.
    String globallyUniqueString() const;

private:
    ProcessInfo() = default;
};

} // namespace pf
