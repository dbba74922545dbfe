#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {

// A named hold that keeps the process from being suspended or ended while work it covers is queued or running, as
// the system's background transactions do. The hold lasts as long as the object; any thread may open and drop one.
// The stand-in keeps the names of the open holds and of every hold opened, so tests can see what was covered.
class KeepAliveTransaction {
public:
    static std::shared_ptr<KeepAliveTransaction> create(std::string name);
    ~KeepAliveTransaction();
    KeepAliveTransaction(const KeepAliveTransaction&) = delete;
    KeepAliveTransaction& operator=(const KeepAliveTransaction&) = delete;

    const std::string& name() const { return m_name; }

    // The names of the holds open now, in the order they were opened.
    static std::vector<std::string> openNames();
    // The names of every hold opened since the record was last cleared, in order.
    static std::vector<std::string> openedNames();
    static void clearRecord();

private:
    explicit KeepAliveTransaction(std::string name);

    std::string m_name;
    uint64_t m_serial;
};

using KeepAliveTransactionRef = std::shared_ptr<KeepAliveTransaction>;

} // namespace pf
