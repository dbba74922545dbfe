#pragma once

#include "platform/dispatch/Queue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pf::dispatch {

// An asynchronous channel over one file descriptor. Reads run one after another on the channel's own serial queue,
// which targets the queue given at creation; each read's handler, and at the end the cleanup handler, run on the
// queues the caller named. The channel owns the
// descriptor it opened: close() (or dropping the last reference) closes it once every read asked for before has been
// served, then queues the cleanup handler with the close error (0 on success), exactly once.
class IOChannel : public std::enable_shared_from_this<IOChannel> {
public:
    enum class Type { Stream, Random };
    // The bytes are valid during the call only.
    using ReadHandler = std::function<void(bool done, const uint8_t* data, size_t size, int error)>;
    using CleanupHandler = std::function<void(int error)>;

    // Opens the path at once (flags are open(2)'s; close-on-exec is always added). Answers null when the file
    // cannot be opened, with the system error number in *openError.
    static std::shared_ptr<IOChannel> createWithPath(Type, const std::string& path, int flags, mode_t mode,
        std::shared_ptr<Queue> cleanupQueue, CleanupHandler, int* openError = nullptr);
    ~IOChannel();

    // Reads up to length bytes (from offset for a random-access channel, from the current position for a stream)
    // and calls the handler once on the queue with done = true: the bytes read, empty data at the end of the file,
    // or an error number and no data. A read asked for after close() gets ECANCELED.
    void read(off_t offset, size_t length, std::shared_ptr<Queue>, ReadHandler);
    void close();

private:
    IOChannel(Type, int fd, std::shared_ptr<Queue> cleanupQueue, CleanupHandler);
    void closeDescriptor();

    Type m_type;
    std::mutex m_mutex;
    int m_fd;
    bool m_closeRequested { false };
    std::shared_ptr<Queue> m_ioQueue;
    std::shared_ptr<Queue> m_cleanupQueue;
    CleanupHandler m_cleanup;
};

using IOChannelRef = std::shared_ptr<IOChannel>;

} // namespace pf::dispatch
