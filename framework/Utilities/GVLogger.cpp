/*
 * Builds log lines and sends them to the system log, standard output and an optional file, and
 * keeps the texts that decide what is logged. The file and function variants only put a prefix
 * before the message; every line then passes through logString(), which filters, stamps and writes
 * it. One mutex guards the settings, while the file handle is swapped atomically so that writing
 * needs no lock. That mutex is not recursive, so nothing may log while holding it. The static
 * helpers rename a log that has grown too large and delete old renamed copies, reporting both
 * through the shared logger.
 */
#include "framework/Utilities/GVLogger.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileHandle.h"
#include "platform/fs/FileManager.h"
#include "platform/log/SystemLog.h"
#include "platform/text/DateFormatter.h"
#include "platform/text/RegularExpression.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char* rolledPrefix = "Rolled-";

// The platform's substring search never finds the empty text.
bool containsText(const pf::String& text, const pf::String& part, pf::CompareOptions options = pf::NoCompareOptions)
{
    return !part.isEmpty() && !text.isNull() && text.contains(part, options);
}

uint32_t threadPortNumber()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

void writeToStandardOutput(const std::string& bytes)
{
    const char* cursor = bytes.data();
    size_t left = bytes.size();
    // write() may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is repeated; any other error drops the rest of the line.
    while (left) {
        ssize_t written = ::write(STDOUT_FILENO, cursor, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        cursor += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

pf::String GVTimeStamp()
{
    // Built anew for each call, so threads logging at the same time share no formatter.
    pf::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss.SSS");
    return formatter.string(pf::Date::now());
}

// Made on first use, which is also when the environment variables are read. C++ initializes a
// function's static once, even when several threads arrive together.
std::shared_ptr<GVLogger> GVLogger::sharedLogger()
{
    // Never destroyed, so code running at exit may still log.
    static auto* logger = new std::shared_ptr<GVLogger>(std::make_shared<GVLogger>());
    return *logger;
}

pf::String GVLogger::rolledLogPrefix()
{
    return rolledPrefix;
}

GVLogger::GVLogger()
    : m_pid(pf::ProcessInfo::processInfo().processIdentifier())
    , m_procName(pf::Bundle::mainBundle()->bundleName())
{
    auto& process = pf::ProcessInfo::processInfo();
    if (pf::String filter = process.environmentValue(GVLogFilter); !filter.isNull())
        setFilter(filter);
    if (pf::String override = process.environmentValue(GVLogRuntimeOverride); !override.isNull())
        setRuntimeOverride(override);
    if (pf::String pattern = process.environmentValue(GVLogRuntimeOverridePattern); !pattern.isNull()) {
        pf::ErrorRef error;
        auto expression = pf::RegularExpression::create(pattern, 0, &error);
        if (expression) {
            std::lock_guard lock(m_lock);
            m_runtimeOverrideRegex = expression;
        } else {
            // Logs through this object, not sharedLogger(): when the shared logger itself is being
            // built, asking for it here would re-enter the initialization of its static. The
            // filter is already set, so this message has to pass it too.
            logFile("GVLogger.cpp", 76, "Invalid RegexPattern: %@ -- Error: %@", pattern,
                error ? error->description() : pf::String());
        }
    }
}

GVLogger::~GVLogger() = default;

void GVLogger::logFileMessage(const char* file, int32_t lineNumber, const pf::String& message)
{
    pf::String name = pf::String::fromUTF8Lossy(file ? file : "").lastPathComponent();
    if (message.isNull())
        logString(pf::format("[%@:%d] <nil>", name, lineNumber));
    else
        logString(pf::format("[%@:%d] %@", name, lineNumber, message));
}

void GVLogger::logFunctionMessage(const char* function, const pf::String& message)
{
    const char* name = function ? function : "";
    if (message.isNull())
        logString(pf::format("%s <nil>", name));
    else
        logString(pf::format("%s %@", name, message));
}

// The filter sees the message with its file or function prefix but without time stamp and process
// name. A filter of "GVLogger.cpp" therefore passes "[GVLogger.cpp:76] ...", which makes it
// possible to follow one source file. The lock is released before any output, so a slow write does
// not hold up other threads.
void GVLogger::logString(const pf::String& message)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_filter.isNull() && !containsText(message, m_filter))
            return;
    }
    uint32_t thread = threadPortNumber();
    pf::String line = pf::format("%@ %@[%d:%x] %@\n", GVTimeStamp(), m_procName, m_pid, thread, message);
    // Take the handle once: a concurrent setAuxPath() swaps in a new one, and this line finishes on the old one.
    std::shared_ptr<pf::FileHandle> handle = m_fileHandle.load();
    // File-only mode counts only while a file is open. Without a handle the line still goes to the
    // system log and standard output, so a path that could not be opened does not silence the
    // logger.
    if (!handle || !m_logToFileOnly.load()) {
        pf::String systemText = pf::format("(%x) %@\n", thread, message);
        auto client = pf::SystemLog::open(m_procName, "GVLogger", pf::SystemLog::ConnectNow);
        pf::SystemLogMessage entry;
        entry.set("Message", systemText);
        entry.set("Level", "4");
        client->send(entry);
        client->close();
        writeToStandardOutput(line.utf8());
    }
    if (handle) {
        std::string bytes = line.utf8();
        handle->write(bytes.data(), bytes.size());
    }
}

pf::String GVLogger::auxPath() const
{
    std::lock_guard lock(m_lock);
    return m_auxPath;
}

void GVLogger::setAuxPath(const pf::String& path)
{
    // Held to the end so that, with two callers at once, the stored path and the stored handle
    // come from the same call. logString() takes this lock too, so nothing in here may log.
    std::lock_guard lock(m_lock);
    // Kept even when opening fails below, so a non-empty auxPath() does not prove that a file is
    // open.
    m_auxPath = path;
    auto& files = pf::FileManager::defaultManager();
    std::shared_ptr<pf::FileHandle> handle;
    // A null or empty path leaves the new handle null, which turns file logging off.
    if (!path.isEmpty()) {
        if (!files.fileExists(path))
            files.createFile(path, pf::Data::empty());
        handle = pf::FileHandle::forWriting(path);
        if (handle)
            handle->seekToEnd();
    }
    // The old handle closes when the last line still writing through it lets go.
    m_fileHandle.store(std::move(handle));
}

pf::String GVLogger::filter() const
{
    std::lock_guard lock(m_lock);
    return m_filter;
}

void GVLogger::setFilter(const pf::String& filter)
{
    std::lock_guard lock(m_lock);
    m_filter = filter;
}

pf::String GVLogger::runtimeOverride() const
{
    std::lock_guard lock(m_lock);
    return m_runtimeOverride;
}

void GVLogger::setRuntimeOverride(const pf::String& runtimeOverride)
{
    std::lock_guard lock(m_lock);
    m_runtimeOverride = runtimeOverride;
}

// Tokens are joined without a separator and compared as plain text: with "NetworkCache" present,
// adding "Net" changes nothing. Case counts here, though shouldOverrideCondition() ignores it.
void GVLogger::addRuntimeOverride(const pf::String& token)
{
    std::lock_guard lock(m_lock);
    pf::String current = m_runtimeOverride.isEmpty() ? pf::String("") : m_runtimeOverride;
    if (!containsText(current, token))
        m_runtimeOverride = current + token;
}

// Works on text, not on whole tokens: removing "Net" from "NetworkCache" leaves "workCache".
void GVLogger::removeRuntimeOverride(const pf::String& token)
{
    std::lock_guard lock(m_lock);
    if (!m_runtimeOverride.isNull() && !token.isEmpty())
        m_runtimeOverride = m_runtimeOverride.replacing(token, "");
}

// The override text is what gets searched, for the condition and then for the file's bare name:
// "src/GVLoader.cpp" is looked up as "GVLoader". The expression from the environment is tried only
// if neither is found, and it is matched against the same two texts.
bool GVLogger::shouldOverrideCondition(const pf::String& condition, const pf::String& file) const
{
    pf::String runtimeOverride;
    std::shared_ptr<const pf::RegularExpression> expression;
    {
        // Copies are taken so that the searches and the expression run without the lock.
        std::lock_guard lock(m_lock);
        runtimeOverride = m_runtimeOverride;
        expression = m_runtimeOverrideRegex;
    }
    pf::String baseName = file.lastPathComponent().deletingPathExtension();
    if (!runtimeOverride.isEmpty()) {
        if (containsText(runtimeOverride, condition, pf::CaseInsensitive)
            || containsText(runtimeOverride, baseName, pf::CaseInsensitive))
            return true;
    }
    if (!expression)
        return false;
    if (!baseName.isNull() && expression->firstMatch(baseName))
        return true;
    return !condition.isNull() && expression->firstMatch(condition).has_value();
}

// A file exactly at the limit is rolled: with maxSize 1000, 999 bytes stay and 1000 move. The
// logger's open handle is not touched here, so a caller rolling the active log must call
// setAuxPath() to start a new file at the path.
void GVLogger::rollLogPath(const pf::String& path, uint64_t maxSize)
{
    auto& files = pf::FileManager::defaultManager();
    auto attributes = files.attributesOfItem(path);
    if (!attributes || attributes->size < maxSize)
        return;
    // Prefix first and log name last: deleteRolledLogsForLogPath() recognizes the copies by these
    // two ends.
    pf::String rolledName = pf::format("%@%@-%@", rolledLogPrefix(), GVTimeStamp(), path.lastPathComponent());
    pf::String rolledPath = path.deletingLastPathComponent().appendingPathComponent(rolledName);
    sharedLogger()->logFile("GVLogger.cpp", 248, "Rolling Log: %@ -> %@", path, rolledPath);
    files.moveItem(path, rolledPath);
}

void GVLogger::deleteRolledLogsForLogPath(const pf::String& path, double maxAge)
{
    auto& files = pf::FileManager::defaultManager();
    pf::String folder = path.deletingLastPathComponent();
    // A bare file name has no folder part, so the current directory is listed instead.
    auto entries = files.contentsOfDirectory(folder.isEmpty() ? pf::String(".") : folder);
    if (!entries)
        return;
    pf::String logName = path.lastPathComponent();
    pf::Date now = pf::Date::now();
    for (const pf::String& name : *entries) {
        if (!name.hasPrefix(rolledPrefix) || !name.hasSuffix(logName))
            continue;
        pf::String rolledPath = folder.appendingPathComponent(name);
        auto attributes = files.attributesOfItem(rolledPath);
        // Age runs from the last modification, not from the time stamp in the name. With maxAge
        // 3600, a copy changed 3599 seconds ago stays.
        if (!attributes || now.timeIntervalSince(attributes->modificationDate) < maxAge)
            continue;
        sharedLogger()->logFile("GVLogger.cpp", 268, "Deleting Rolled Log: %@", rolledPath);
        files.removeItem(rolledPath);
    }
}
