#pragma once

#include "platform/foundation/String.h"
#include "platform/log/LogEntry.h"

#include <memory>
#include <vector>

namespace pf::testing {

// Records what reaches the unified log for as long as it lives (the default sink keeps writing). Messages of the
// system log client are not recorded: pf::SystemLog keeps its own record.
class LogCapture {
public:
    // revealPrivate: entries carry the private arguments' values instead of "<private>".
    explicit LogCapture(bool revealPrivate = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    // Entries of one subsystem (and category, unless empty).
    std::vector<LogEntry> entries(const String& subsystem, const String& category = String()) const;
    std::vector<String> messages() const;
    bool contains(const String& text) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
};

} // namespace pf::testing
