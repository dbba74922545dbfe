#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace pf {

enum : uint64_t {
    FileCoordinatorReadingWithoutChanges = 1 << 0,
    FileCoordinatorReadingResolvesSymbolicLink = 1 << 1,
};
enum : uint64_t {
    FileCoordinatorWritingForDeleting = 1 << 0,
    FileCoordinatorWritingForMoving = 1 << 1,
    FileCoordinatorWritingForMerging = 1 << 2,
    FileCoordinatorWritingForReplacing = 1 << 3,
};

// The scripted stand-in for file coordination. Reads and writes of one item are serialised against each other within
// the process (readers of an item may share it, a writer has it alone); the accessor gets the URL to use, which is
// the item's own URL here. A scripted error for a path makes the coordination fail without calling the accessor.
// Every request is recorded. The accessor runs on the calling thread, which the call blocks.
class FileCoordinator {
public:
    using Accessor = std::function<void(const URL&)>;

    struct Request {
        URL url;
        bool isWrite { false };
        uint64_t options { 0 };
    };

    FileCoordinator() = default;

    // False, with the error, when the script refuses the item; true once the accessor has run.
    bool coordinateReadingItemAtURL(const URL&, uint64_t options, ErrorRef* error, const Accessor&);
    bool coordinateWritingItemAtURL(const URL&, uint64_t options, ErrorRef* error, const Accessor&);

    // The process-wide script and record, shared by every coordinator.
    static void setErrorForPath(const String& path, ErrorRef);
    static std::vector<Request> requests();
    static void reset();

private:
    bool coordinate(const URL&, bool isWrite, uint64_t options, ErrorRef*, const Accessor&);
};

} // namespace pf
