#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace pf {

// The process-wide record of store adds, for tests and tools: every PersistentStoreCoordinator::addPersistentStore
// call is recorded with its URL and options, and a scripted number of the next adds fail with a scripted error
// before the store is opened.
class PersistentStoreAddLog {
public:
    struct Entry {
        URL url;
        Dictionary options;
        bool scriptedFailure { false };
    };

    static PersistentStoreAddLog& shared();

    std::vector<Entry> entries() const;
    // The next count adds fail with the error (a generic open error when null).
    void failNextAdds(uint32_t count, ErrorRef = nullptr);
    // Forgets the entries and the scripted failures.
    void reset();

    // Called by the coordinator for each add: records it and answers the scripted error, or null to go on.
    ErrorRef willAdd(const URL&, const Dictionary& options);

private:
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    uint32_t m_failuresLeft { 0 };
    ErrorRef m_failure;
};

} // namespace pf
