/*
 * Formats log entries as text lines and hands each entry to the registered sinks in list order.
 * The list is shared by the whole process and gets its default sink on the first add or deliver.
 * One mutex guards it and stays held while sinks write, so a sink must not log, add or remove
 * sinks from its write(). A separate atomic counter tells log calls whether a sink wants private
 * values.
 */
#include "platform/log/LogSink.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace pf {

namespace {

    std::string timestamp(double wallTime)
    {
        double unixTime = wallTime + Clock::unixEpochOffset;
        // The integer conversions below are undefined for NaN and infinity, so such a time is
        // printed as the start of 1970.
        if (!std::isfinite(unixTime))
            unixTime = 0;
        double seconds = std::floor(unixTime);
        // Because seconds is rounded down, the fraction is not negative even before 1970: -0.25
        // gives seconds -1 and 750 milliseconds.
        auto milliseconds = std::clamp(static_cast<int>((unixTime - seconds) * 1000), 0, 999);
        // 6e10 seconds is about 1900 years, which keeps the year between 1 and 9999 and the
        // conversion within range.
        std::time_t time = static_cast<std::time_t>(std::clamp(seconds, -6e10, 6e10));
        std::tm parts {};
        gmtime_r(&time, &parts);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
            parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, milliseconds);
        return buffer;
    }

    // Standard error or the file named by VOXLET_LOG_FILE. The system log client's messages go only to the file: on the
    // console they would repeat what the framework logger prints there.
    class DefaultSink : public LogSink {
    public:
        DefaultSink()
        {
            if (const char* path = std::getenv("VOXLET_LOG_FILE"); path && *path) {
                m_file = std::fopen(path, "a");
                if (!m_file)
                    std::fprintf(
                        stderr, "pf::Log: cannot open VOXLET_LOG_FILE \"%s\"; logging to standard error\n", path);
            }
        }

        ~DefaultSink() override
        {
            if (m_file)
                std::fclose(m_file);
        }

        void write(const LogEntry& entry) override
        {
            if (!m_file && entry.fromSystemLog)
                return;
            // An entry of subsystem "net" and category "http" starts its line with "[net:http] "
            // after the time; without a category it is "[net] ".
            std::string line = timestamp(entry.time) + " [" + entry.subsystem.utf8();
            if (!entry.category.isEmpty())
                line += ":" + entry.category.utf8();
            line += "] ";
            line += logLevelName(entry.level);
            line += ": " + entry.message.utf8() + "\n";
            FILE* stream = m_file ? m_file : stderr;
            std::fwrite(line.data(), 1, line.size(), stream);
            // Flushing each line means that it has left the process's buffer even if the process
            // crashes right after.
            std::fflush(stream);
        }

    private:
        FILE* m_file { nullptr };
    };

    struct Sinks {
        std::mutex mutex;
        bool initialized { false };
        std::shared_ptr<LogSink> defaultSink;
        std::vector<std::shared_ptr<LogSink>> sinks;
    };

    // Counted on add and remove, so that a log call asks without taking the sinks' lock.
    std::atomic<int> revealingSinks { 0 };

    Sinks& sinks()
    {
        static Sinks* shared = new Sinks; // never destroyed: threads may log while the process exits
        return *shared;
    }

    // The caller must hold the mutex of the sinks. Running this before the first push_back puts
    // the default sink ahead of added ones.
    void initializeLocked(Sinks& shared)
    {
        if (shared.initialized)
            return;
        shared.initialized = true;
        shared.defaultSink = std::make_shared<DefaultSink>();
        shared.sinks.insert(shared.sinks.begin(), shared.defaultSink);
        // Tests reset it to pick up a changed VOXLET_LOG_FILE.
        testing::registerSharedInstanceReset("pf::Log default sink", [] {
            auto& shared = sinks();
            // Declared before the lock, so it is destroyed after the unlock: the old sink closes
            // its file without holding up other threads.
            std::shared_ptr<LogSink> old;
            std::lock_guard lock(shared.mutex);
            old = shared.defaultSink;
            shared.defaultSink = std::make_shared<DefaultSink>();
            // Replacing in place keeps the order in which sinks receive entries.
            std::replace(shared.sinks.begin(), shared.sinks.end(), old, shared.defaultSink);
        });
    }

} // namespace

void LogSink::add(const std::shared_ptr<LogSink>& sink)
{
    if (!sink)
        return;
    auto& shared = sinks();
    std::lock_guard lock(shared.mutex);
    initializeLocked(shared);
    shared.sinks.push_back(sink);
    if (sink->revealsPrivateData())
        revealingSinks.fetch_add(1, std::memory_order_relaxed);
}

void LogSink::remove(const std::shared_ptr<LogSink>& sink)
{
    auto& shared = sinks();
    std::lock_guard lock(shared.mutex);
    // std::erase returns how many elements it removed, so removing a sink that was not in the list
    // leaves the counter alone.
    if (sink && std::erase(shared.sinks, sink) && sink->revealsPrivateData())
        revealingSinks.fetch_sub(1, std::memory_order_relaxed);
}

bool LogSink::anyRevealsPrivateData()
{
    // Relaxed order is enough because the counter guards no other data; a sink being added at this
    // moment may be missed.
    return revealingSinks.load(std::memory_order_relaxed) > 0;
}

void LogSink::deliver(const LogEntry& entry)
{
    auto& shared = sinks();
    std::lock_guard lock(shared.mutex);
    initializeLocked(shared);
    for (auto& sink : shared.sinks)
        sink->write(entry);
}

} // namespace pf
