#pragma once

#include "platform/foundation/Format.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace pf {
class FileHandle;
class RegularExpression;
}

// Names of the environment variables the logger reads when it is created.
inline constexpr const char* GVLogFilter = "GVLogFilter";
inline constexpr const char* GVLogRuntimeOverride = "GVLogRuntimeOverride";
inline constexpr const char* GVLogRuntimeOverridePattern = "GVLogRuntimeOverridePattern";

// The current local time as "yyyy-MM-dd HH:mm:ss.SSS" (the calendar year, also in the last days of December).
pf::String GVTimeStamp();

// The framework's text logger. A line goes to the system log, to standard output and, when one is set, to an aux file:
//   "<time stamp> <process name>[<pid>:<thread id in hex>] <message>\n"
// Any thread may log. Each line is built whole before it is written, and written to each place in one write.
class GVLogger : public pf::Object {
public:
    static std::shared_ptr<GVLogger> sharedLogger();
    static pf::String rolledLogPrefix(); // "Rolled-"
    // Renames the file to "Rolled-<time stamp>-<name>" in its folder once it has reached maxSize bytes.
    static void rollLogPath(const pf::String& path, uint64_t maxSize);
    // Removes the rolled copies of the log that are at least maxAge seconds old.
    static void deleteRolledLogsForLogPath(const pf::String& path, double maxAge);

    // Reads GVLogFilter, GVLogRuntimeOverride and GVLogRuntimeOverridePattern from the environment.
    GVLogger();
    ~GVLogger() override;
    pf::String className() const override { return "GVLogger"; }

    // "[<file name>:<line>] <message>", or "[<file name>:<line>] <nil>" for a null format.
    template <typename... Args>
    void logFile(const char* file, int32_t lineNumber, const pf::String& format, const Args&... args)
    {
        logFileMessage(file, lineNumber, format.isNull() ? pf::String() : pf::format(format, args...));
    }
    // "<function> <message>", or "<function> <nil>" for a null format.
    template <typename... Args> void logFunction(const char* function, const pf::String& format, const Args&... args)
    {
        logFunctionMessage(function, format.isNull() ? pf::String() : pf::format(format, args...));
    }
    void logString(const pf::String& message);

    pf::String auxPath() const;
    // Opens the file for appending, creating it when missing; a path that cannot be opened leaves no aux file.
    // Lines being written on other threads finish on the handle they started with.
    void setAuxPath(const pf::String& path);
    bool logTofileOnly() const { return m_logToFileOnly.load(); }
    void setLogToFileOnly(bool value) { m_logToFileOnly.store(value); }

    pf::String filter() const;
    void setFilter(const pf::String&); // null: no filter; empty: nothing passes
    pf::String runtimeOverride() const;
    void setRuntimeOverride(const pf::String&);
    void addRuntimeOverride(const pf::String& token);
    void removeRuntimeOverride(const pf::String& token);
    bool shouldOverrideCondition(const pf::String& condition, const pf::String& file) const;

    int32_t pid() const { return m_pid; }
    const pf::String& procName() const { return m_procName; }

private:
    void logFileMessage(const char* file, int32_t lineNumber, const pf::String& message);
    void logFunctionMessage(const char* function, const pf::String& message);

    mutable std::mutex m_lock; // guards the texts, the expression and the path
    pf::String m_auxPath;
    std::atomic<std::shared_ptr<pf::FileHandle>> m_fileHandle;
    pf::String m_filter;
    pf::String m_runtimeOverride;
    int32_t m_pid { 0 };
    pf::String m_procName;
    std::atomic<bool> m_logToFileOnly { false };
    std::shared_ptr<const pf::RegularExpression> m_runtimeOverrideRegex;
};
