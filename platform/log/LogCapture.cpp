/*
 * Keeps copies of delivered log entries in memory so that they can be inspected. A nested sink,
 * registered from construction to destruction, receives the entries and stores them under its own
 * mutex. Queries work on a fresh copy of that store, so a result stays valid while other threads
 * go on logging.
 */
#include "platform/log/LogCapture.h"

#include "platform/log/LogSink.h"

#include <mutex>

namespace pf::testing {

class LogCapture::Sink : public LogSink {
public:
    explicit Sink(bool revealPrivate)
        : m_revealPrivate(revealPrivate)
    {
    }

    bool revealsPrivateData() const override { return m_revealPrivate; }

    void write(const LogEntry& entry) override
    {
        if (entry.fromSystemLog)
            return;
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
        // Overwriting message lets messages() and contains() find private values without knowing
        // about the mode.
        if (m_revealPrivate)
            m_entries.back().message = entry.revealedMessage;
    }

    std::vector<LogEntry> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    bool m_revealPrivate;
    mutable std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

LogCapture::LogCapture(bool revealPrivate)
    : m_sink(std::make_shared<Sink>(revealPrivate))
{
    LogSink::add(m_sink);
}

LogCapture::~LogCapture()
{
    // The sink list shares ownership, so without this call the sink would go on recording after
    // the capture is gone.
    LogSink::remove(m_sink);
}

std::vector<LogEntry> LogCapture::entries() const
{
    return m_sink->entries();
}

std::vector<LogEntry> LogCapture::entries(const String& subsystem, const String& category) const
{
    std::vector<LogEntry> selected;
    for (auto& entry : m_sink->entries()) {
        // An empty category selects every category, but an empty subsystem gets no such treatment
        // and is compared like any other.
        if (entry.subsystem.characters() == subsystem.characters()
            && (category.isEmpty() || entry.category.characters() == category.characters()))
            selected.push_back(entry);
    }
    return selected;
}

std::vector<String> LogCapture::messages() const
{
    std::vector<String> messages;
    for (auto& entry : m_sink->entries())
        messages.push_back(entry.message);
    return messages;
}

bool LogCapture::contains(const String& text) const
{
    for (auto& entry : m_sink->entries()) {
        if (entry.message.contains(text))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    m_sink->clear();
}

} // namespace pf::testing
