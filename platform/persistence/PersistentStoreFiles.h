#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <array>

namespace pf {

// A SQLite store in WAL mode is more than its file: the write-ahead log and the shared-memory index beside it belong
// to it. Moving or deleting only the main file would leave a stale log that SQLite replays into the next store made
// at that path, so these operations always take the companions along. Call them while no coordinator has the store.
class PersistentStoreFiles {
public:
    static constexpr std::array<const char*, 2> companionSuffixes { "-wal", "-shm" };

    // Moves the store file and then each companion that exists; a companion left at the destination without its
    // own file is dropped. An existing destination file is never replaced (EEXIST). False with the error when the
    // main file cannot be moved (nothing moved then) or a companion cannot be.
    static bool moveStore(const URL& from, const URL& to, ErrorRef* error = nullptr);
    // Removes the store file and its companions; a missing file is not a failure. False with the error of the
    // first removal that failed; the others are still tried.
    static bool destroyStore(const URL&, ErrorRef* error = nullptr);
};

} // namespace pf
