#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/net/InputStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace pf {

struct BoundStreamState;

// The write end of a bound pair. write() never blocks: it takes what fits and answers that count (0 when the
// buffer is full), or -1 once the read end has been closed.
class BoundOutputStream {
public:
    explicit BoundOutputStream(std::shared_ptr<BoundStreamState>);
    int64_t write(const uint8_t* bytes, size_t length);
    bool hasSpaceAvailable() const;
    // Called on the queue each time the reader frees space after a write found the buffer full.
    void setSpaceAvailableHandler(dispatch::QueueRef, std::function<void()>);
    // The reader gets the buffered bytes, then the end of input.
    void close();
    // The reader gets the buffered bytes, then a failed read with this error.
    void closeWithError(const ErrorRef&);

private:
    std::shared_ptr<BoundStreamState> m_state;
};

// The read end: read() blocks until bytes are there or the write end is closed.
class BoundInputStream : public InputStream {
public:
    explicit BoundInputStream(std::shared_ptr<BoundStreamState>);
    int64_t read(uint8_t* buffer, size_t capacity) override;
    ErrorRef streamError() const override;
    // The reader is done: later writes fail and nothing more is kept.
    void close();

private:
    std::shared_ptr<BoundStreamState> m_state;
};

// What is written into the output end can be read from the input end, through a buffer of the given size.
std::pair<std::shared_ptr<BoundInputStream>, std::shared_ptr<BoundOutputStream>> makeBoundStreamPair(size_t bufferSize);

} // namespace pf
