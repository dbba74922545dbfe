#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace pf {

// An open file. Writes go out in one call each (looping only on short writes), so lines written by different threads
// never interleave within one write. Closing is safe against concurrent use: an operation either runs before the
// close or finds the handle closed and fails.
class FileHandle {
public:
    // Null when the file cannot be opened. Writing does not create or truncate; updating reads and writes.
    static std::shared_ptr<FileHandle> forReading(const String& path, ErrorRef* error = nullptr);
    static std::shared_ptr<FileHandle> forWriting(const String& path, ErrorRef* error = nullptr);
    static std::shared_ptr<FileHandle> forUpdating(const String& path, ErrorRef* error = nullptr);

    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const;
    int fileDescriptor() const;

    // Offsets; on a closed handle they answer 0 / false.
    uint64_t offset() const;
    uint64_t seekToEnd();
    bool seek(uint64_t offset);
    bool truncate(uint64_t length);

    bool write(const Data&, ErrorRef* error = nullptr);
    bool write(const void* bytes, size_t length, ErrorRef* error = nullptr);
    Data read(size_t maximumLength);
    Data readToEnd();

    bool synchronize();
    void close();

private:
    explicit FileHandle(int descriptor);

    mutable std::mutex m_lock;
    int m_descriptor;
};

} // namespace pf
