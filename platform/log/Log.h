#pragma once

#include "platform/foundation/String.h"
#include "platform/log/LogArgument.h"
#include "platform/log/LogLevel.h"

#include <memory>
#include <vector>

namespace pf {

// A handle of the unified log for one subsystem and category; cheap to copy. A default-made handle is the default log
// (empty subsystem and category) and answers isNull() until a real one is assigned.
//
// Messages are formatted with pf::format; wrap user data in pf::Private(...), and an argument that costs work to
// make (a description, a joined list) in pf::Lazy([&] { ... }), which runs only when the level is enabled.
//
// Debug and Info are off unless enabled: by the environment variable VOXLET_LOG_LEVEL, read once, a comma-separated
// list of "level", "subsystem=level" or "subsystem:category=level" entries with level one of debug, info, default;
// or by enableLevel(). The most specific entry wins.
class Log {
public:
    constexpr Log() = default;
    Log(const String& subsystem, const String& category);
    static Log create(const String& subsystem, const String& category);

    bool isNull() const;
    const String& subsystem() const;
    const String& category() const;

    bool isEnabled(LogLevel) const;

    template <typename... Args> void log(LogLevel level, const String& format, const Args&... arguments) const
    {
        if (isEnabled(level))
            emit(level, format, { LogArgument(arguments)... });
    }
    // A literal format becomes a string only once the level check has passed: a line whose level is off costs no text.
    template <typename... Args> void log(LogLevel level, const char* format, const Args&... arguments) const
    {
        if (isEnabled(level))
            emit(level, String(format), { LogArgument(arguments)... });
    }
    // Default level.
    template <typename... Args> void log(const String& format, const Args&... arguments) const
    {
        log(LogLevel::Default, format, arguments...);
    }
    template <typename... Args> void log(const char* format, const Args&... arguments) const
    {
        log(LogLevel::Default, format, arguments...);
    }
    template <typename... Args> void debug(const String& format, const Args&... arguments) const
    {
        log(LogLevel::Debug, format, arguments...);
    }
    template <typename... Args> void debug(const char* format, const Args&... arguments) const
    {
        log(LogLevel::Debug, format, arguments...);
    }
    template <typename... Args> void info(const String& format, const Args&... arguments) const
    {
        log(LogLevel::Info, format, arguments...);
    }
    template <typename... Args> void info(const char* format, const Args&... arguments) const
    {
        log(LogLevel::Info, format, arguments...);
    }
    template <typename... Args> void error(const String& format, const Args&... arguments) const
    {
        log(LogLevel::Error, format, arguments...);
    }
    template <typename... Args> void error(const char* format, const Args&... arguments) const
    {
        log(LogLevel::Error, format, arguments...);
    }
    template <typename... Args> void fault(const String& format, const Args&... arguments) const
    {
        log(LogLevel::Fault, format, arguments...);
    }
    template <typename... Args> void fault(const char* format, const Args&... arguments) const
    {
        log(LogLevel::Fault, format, arguments...);
    }

    // Enables levels down to `level` (Debug includes Info) for a subsystem, one of its categories, or (empty
    // subsystem) everything. Default turns an earlier enabling off again.
    static void enableLevel(LogLevel, const String& subsystem = String(), const String& category = String());
    // Back to what the environment configures.
    static void resetLevels();

    // Formats a message as the sinks get it: private arguments as "<private>" unless revealed.
    static String formatMessage(const String& format, const std::vector<LogArgument>&, bool revealPrivate);

    struct Handle;

private:
    explicit Log(std::shared_ptr<Handle>);
    void emit(LogLevel, const String& format, const std::vector<LogArgument>&) const;

    std::shared_ptr<Handle> m_handle;
};

} // namespace pf
