/*
 * Accepts system log messages inside the process: each is kept in a shared record of recent
 * messages, then delivered to the log sinks as an entry. Each client's mutex guards its connected
 * and closed flags, and a second mutex guards the record. send() takes them one after the other
 * and holds neither during delivery, so a sink may read the record or query the client.
 */
#include "platform/log/SystemLog.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/log/LogEntry.h"
#include "platform/log/LogSink.h"

#include <deque>

namespace pf {

namespace {

    constexpr size_t recordLimit = 1000;

    struct SentRecord {
        std::mutex mutex;
        std::deque<SystemLog::Record> records;
    };

    SentRecord& sentRecord()
    {
        static SentRecord* shared = new SentRecord;
        static std::once_flag once;
        // Registered on first use of the record, and once only, however many threads arrive
        // together.
        std::call_once(once, [] {
            testing::registerSharedInstanceReset("pf::SystemLog record", [] { SystemLog::clearSentMessages(); });
        });
        return *shared;
    }

    // Folds the eight syslog priorities into five levels: "2" becomes Fault and "6" Info, while
    // "4", "5" and numbers outside 0 to 7 become Default.
    LogLevel levelForPriority(const String& priority)
    {
        // Tested before parsing, so a message without a level does not depend on which number
        // empty text gives.
        if (priority.isEmpty())
            return LogLevel::Default;
        switch (priority.intValue()) {
        case 0:
        case 1:
        case 2:
            return LogLevel::Fault;
        case 3:
            return LogLevel::Error;
        case 6:
            return LogLevel::Info;
        case 7:
            return LogLevel::Debug;
        default:
            return LogLevel::Default;
        }
    }

} // namespace

std::shared_ptr<SystemLog> SystemLog::open(const String& ident, const String& facility, uint32_t options)
{
    // std::make_shared cannot reach the private constructor.
    auto client = std::shared_ptr<SystemLog>(new SystemLog(ident, facility, options));
    if (options & ConnectNow)
        client->m_connected = true;
    return client;
}

SystemLog::SystemLog(const String& ident, const String& facility, uint32_t options)
    : m_ident(ident.isNull() ? String("") : ident)
    , m_facility(facility.isNull() ? String("") : facility)
    , m_options(options)
{
}

SystemLog::~SystemLog() = default;

bool SystemLog::isConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

bool SystemLog::send(const SystemLogMessage& message)
{
    {
        // Checking for closed and connecting under one lock keeps a concurrent close() from being
        // undone. A message already past this block is still sent.
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_connected = true;
    }
    Record record { m_ident, m_facility, message.values(), Clock::now() };
    {
        auto& sent = sentRecord();
        std::lock_guard lock(sent.mutex);
        sent.records.push_back(record);
        // Drops from the front, so the oldest records go first: the 1001st message pushes out the
        // first.
        while (sent.records.size() > recordLimit)
            sent.records.pop_front();
    }
    LogEntry entry;
    entry.subsystem = m_ident;
    entry.category = m_facility;
    entry.level = levelForPriority(message.get("Level"));
    entry.message = message.get("Message");
    if (entry.message.isNull())
        entry.message = String("");
    entry.revealedMessage = entry.message;
    // Sharing the record's time lets an entry be matched with its record.
    entry.time = record.time;
    entry.fromSystemLog = true;
    LogSink::deliver(entry);
    return true;
}

void SystemLog::close()
{
    std::lock_guard lock(m_mutex);
    // Nothing resets this flag, so a closed client cannot connect again. Its earlier messages stay
    // in the record.
    m_closed = true;
    m_connected = false;
}

std::vector<SystemLog::Record> SystemLog::sentMessages()
{
    auto& sent = sentRecord();
    std::lock_guard lock(sent.mutex);
    return { sent.records.begin(), sent.records.end() };
}

void SystemLog::clearSentMessages()
{
    auto& sent = sentRecord();
    std::lock_guard lock(sent.mutex);
    sent.records.clear();
}

} // namespace pf
