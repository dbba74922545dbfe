#pragma once

#include "platform/foundation/Error.h"

#include <cstddef>
#include <cstdint>

namespace pf {

// The read end of a byte source. read() blocks until at least one byte is there, the source has ended (0) or it
// failed (-1); it answers the number of bytes copied into the buffer.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual int64_t read(uint8_t* buffer, size_t capacity) = 0;
    // Why the last read failed; null for none.
    virtual ErrorRef streamError() const { return nullptr; }
};

} // namespace pf
