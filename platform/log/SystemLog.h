#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/log/SystemLogMessage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// A client of the system log facility. The facility lies outside the process; this stand-in records every message it
// receives (the latest 1000, for tests and the host) and writes it to the log file when VOXLET_LOG_FILE is set, with
// the level read from the message's "Level" key (a syslog priority, "0" to "7").
class SystemLog {
public:
    enum Options : uint32_t { NoOptions = 0, ConnectNow = 1u << 0 };

    struct Record {
        String ident;
        String facility;
        Dictionary message;
        double time; // pf::Clock wall time
    };

    static std::shared_ptr<SystemLog> open(const String& ident, const String& facility, uint32_t options = NoOptions);
    ~SystemLog();

    const String& ident() const { return m_ident; }
    const String& facility() const { return m_facility; }
    uint32_t options() const { return m_options; }
    bool isConnected() const;

    // Connects first when not yet connected; answers false once the client is closed.
    bool send(const SystemLogMessage&);
    void close();

    static std::vector<Record> sentMessages();
    static void clearSentMessages();

private:
    SystemLog(const String& ident, const String& facility, uint32_t options);

    String m_ident;
    String m_facility;
    uint32_t m_options;
    mutable std::mutex m_mutex;
    bool m_connected { false };
    bool m_closed { false };
};

} // namespace pf
