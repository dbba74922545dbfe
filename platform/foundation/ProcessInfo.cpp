/*
 * Answers questions about the process and machine by asking the kernel, libc and /proc afresh on
 * each call. The state kept between calls is an optional process name, guarded by a mutex, and an
 * atomic counter for unique strings. Where a system query fails, most methods fall back to a plain
 * default such as "unknown", "localhost", 1 or 0 instead of reporting an error.
 */
#include "platform/foundation/ProcessInfo.h"

#include "platform/foundation/UUID.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <sys/sysinfo.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace pf {

namespace {

    std::mutex& nameLock()
    {
        static std::mutex lock;
        return lock;
    }

    // Null means that no name was set, so setting a null name brings the executable's name back.
    // Callers hold nameLock.
    String& overriddenName()
    {
        static String name;
        return name;
    }

} // namespace

ProcessInfo& ProcessInfo::processInfo()
{
    static ProcessInfo info;
    return info;
}

String ProcessInfo::processName() const
{
    {
        std::lock_guard lock(nameLock());
        if (!overriddenName().isNull())
            return overriddenName();
    }
    char path[PATH_MAX];
    // readlink adds no terminator, so the length it returns marks the end of the path.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "unknown";
    return String::fromUTF8Lossy(std::string_view(path, static_cast<size_t>(length))).lastPathComponent();
}

void ProcessInfo::setProcessName(const String& name)
{
    std::lock_guard lock(nameLock());
    overriddenName() = name;
}

int32_t ProcessInfo::processIdentifier() const
{
    return static_cast<int32_t>(getpid());
}

std::vector<String> ProcessInfo::arguments() const
{
    std::vector<String> arguments;
    std::ifstream stream("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    // The kernel ends each argument with a zero byte; splitting there keeps empty arguments as
    // empty strings.
    while (std::getline(stream, argument, '\0'))
        arguments.push_back(String::fromUTF8Lossy(argument));
    return arguments;
}

String ProcessInfo::environmentValue(const String& name) const
{
    if (name.isEmpty())
        return {};
    const char* value = std::getenv(name.utf8().c_str());
    // A variable set to nothing gives an empty string, which differs from the null of an unset
    // one.
    return value ? String::fromUTF8Lossy(value) : String();
}

Dictionary ProcessInfo::environment() const
{
    Dictionary result;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
        size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        result.set(String::fromUTF8Lossy(text.substr(0, equals)), String::fromUTF8Lossy(text.substr(equals + 1)));
    }
    return result;
}

String ProcessInfo::hostName() const
{
    char name[256] = {};
    // One byte is held back from the zeroed buffer, so the name stays terminated even if it is
    // cut.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return "localhost";
    return String::fromUTF8Lossy(name);
}

uint64_t ProcessInfo::processorCount() const
{
    long count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? static_cast<uint64_t>(count) : 1;
}

uint64_t ProcessInfo::activeProcessorCount() const
{
    cpu_set_t set;
    // Counts the processors this process may run on: pinned to two of eight, it answers 2. The
    // online count is the fallback.
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return static_cast<uint64_t>(CPU_COUNT(&set));
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<uint64_t>(count) : 1;
}

uint64_t ProcessInfo::physicalMemory() const
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, so the product cannot overflow a 32-bit long.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

double ProcessInfo::systemUptime() const
{
    timespec now {};
    // This clock also counts time spent suspended, unlike CLOCK_MONOTONIC.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

String ProcessInfo::globallyUniqueString() const
{
    static std::atomic<uint64_t> counter { 0 };
    // The atomic increment gives concurrent callers different numbers, starting at 1.
    return UUID::create().string() + "-" + String::number(static_cast<long long>(processIdentifier())) + "-"
        + String::number(static_cast<unsigned long long>(++counter));
}

} // namespace pf
