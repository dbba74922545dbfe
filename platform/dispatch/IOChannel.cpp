#include "platform/dispatch/IOChannel.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace pf::dispatch {

std::shared_ptr<IOChannel> IOChannel::createWithPath(Type type, const std::string& path, int flags, mode_t mode,
    std::shared_ptr<Queue> cleanupQueue, CleanupHandler cleanup, int* openError)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (openError)
            *openError = errno;
        return nullptr;
    }
    if (openError)
        *openError = 0;
    return std::shared_ptr<IOChannel>(new IOChannel(type, fd, std::move(cleanupQueue), std::move(cleanup)));
}

IOChannel::IOChannel(Type type, int fd, std::shared_ptr<Queue> cleanupQueue, CleanupHandler cleanup)
    : m_type(type)
    , m_fd(fd)
    , m_cleanupQueue(cleanupQueue ? std::move(cleanupQueue) : Queue::global())
    , m_cleanup(std::move(cleanup))
{
    // Reads run in the order asked for, on the channel's own queue. It targets the channel's queue, so a caller that
    // reads and handles on one serial queue does both on one thread, without a hand-over per read.
    m_ioQueue = Queue::create("pf.dispatch.io", Queue::Kind::Serial, m_cleanupQueue);
}

IOChannel::~IOChannel()
{
    // Every queued read holds the channel, so nothing is pending once the last reference goes.
    closeDescriptor();
}

void IOChannel::closeDescriptor()
{
    int fd;
    CleanupHandler cleanup;
    {
        std::lock_guard lock(m_mutex);
        fd = m_fd;
        m_fd = -1;
        m_closeRequested = true;
        cleanup = std::move(m_cleanup);
        m_cleanup = nullptr;
    }
    int error = 0;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        error = errno;
    if (cleanup)
        m_cleanupQueue->async([cleanup = std::move(cleanup), error] { cleanup(error); });
}

void IOChannel::read(off_t offset, size_t length, std::shared_ptr<Queue> queue, ReadHandler handler)
{
    if (!queue)
        queue = Queue::global();
    bool refused;
    {
        std::lock_guard lock(m_mutex);
        refused = m_closeRequested;
    }
    if (refused) {
        queue->async([handler = std::move(handler)] { handler(true, nullptr, 0, ECANCELED); });
        return;
    }
    m_ioQueue->async([self = shared_from_this(), offset, length, queue, handler = std::move(handler)] {
        int fd;
        {
            std::lock_guard lock(self->m_mutex);
            fd = self->m_fd;
        }
        if (fd < 0) {
            queue->async([handler] { handler(true, nullptr, 0, ECANCELED); });
            return;
        }
        // Not zero-filled: only what read() writes is handed on.
        std::shared_ptr<uint8_t[]> buffer(new uint8_t[length ? length : 1]);
        size_t filled = 0;
        int error = 0;
        while (filled < length) {
            ssize_t count = self->m_type == Type::Random
                ? ::pread(fd, buffer.get() + filled, length - filled, offset + static_cast<off_t>(filled))
                : ::read(fd, buffer.get() + filled, length - filled);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            if (count == 0)
                break;
            filled += static_cast<size_t>(count);
        }
        if (error) {
            queue->async([handler, error] { handler(true, nullptr, 0, error); });
            return;
        }
        queue->async([handler, buffer = std::move(buffer), filled] { handler(true, buffer.get(), filled, 0); });
    });
}

void IOChannel::close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closeRequested)
            return;
        m_closeRequested = true;
    }
    // Behind the reads already queued, which still run.
    m_ioQueue->async([self = shared_from_this()] { self->closeDescriptor(); });
}

} // namespace pf::dispatch
