#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// Reads a whole file into memory, for every reader of a file that is taken in one piece (feeds, scenarios, image
// lists, property lists, snapshots). Only a regular file is read: the path is opened non-blocking, so a FIFO or a
// device never holds the caller, and judged on the open descriptor, so nothing can be swapped in between the check
// and the read. A file longer than the caller's limit is refused before anything is read, and one that grows past
// it while it is read is refused as soon as it does. It stands below the foundation types so that every service
// can use it: the outcome is plain bytes and an errno code.
class WholeFileReader {
public:
    enum class Outcome : uint8_t { Read, CannotOpen, NotRegularFile, TooLarge, CannotRead };
    struct Result {
        Outcome outcome { Outcome::CannotOpen };
        // The errno of the failure: the open's or the read's own, EISDIR for a folder, EINVAL for any other file
        // that is not regular, EFBIG for one past the limit.
        int code { 0 };
        std::vector<uint8_t> bytes;

        bool isRead() const { return outcome == Outcome::Read; }
        std::string_view view() const { return { reinterpret_cast<const char*>(bytes.data()), bytes.size() }; }
        // A sentence for the failure: "Not a regular file", "File too large", or the system's text of the code.
        std::string reason() const;
    };

    // An empty path cannot be opened (ENOENT).
    static Result read(const std::string& path, uint64_t maximumSize);
};

} // namespace pf
