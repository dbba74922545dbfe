/*
 * Carries bytes from a writer to a reader through a bounded buffer in memory. Both ends share one
 * state object, whose mutex guards the buffer, the closed flags, the error and the space handler.
 * A write that does not fit sets a flag, and the next read that finds bytes queues the handler.
 * The reader sleeps on the condition variable until bytes arrive or the writer closes.
 */
#include "platform/net/BoundStreamPair.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace pf {

struct BoundStreamState {
    std::mutex mutex;
    std::condition_variable readable;
    std::deque<uint8_t> bytes;
    size_t capacity { 0 };
    bool writerClosed { false };
    bool readerClosed { false };
    // Set by a write that fell short and cleared when the handler is queued, so one full buffer
    // leads to one call rather than one per read.
    bool writerWaitsForSpace { false };
    ErrorRef error;
    dispatch::QueueRef spaceQueue;
    std::function<void()> spaceHandler;
};

BoundOutputStream::BoundOutputStream(std::shared_ptr<BoundStreamState> state)
    : m_state(std::move(state))
{
}

int64_t BoundOutputStream::write(const uint8_t* bytes, size_t length)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->readerClosed || m_state->writerClosed)
        return -1;
    // The buffer never exceeds its capacity, so the subtraction cannot wrap. With capacity 8 and 5
    // bytes held, a write of 10 takes 3, and the caller must offer the other 7 again.
    size_t count = std::min(length, m_state->capacity - m_state->bytes.size());
    m_state->bytes.insert(m_state->bytes.end(), bytes, bytes + count);
    if (count < length)
        m_state->writerWaitsForSpace = true;
    if (count)
        m_state->readable.notify_all();
    return static_cast<int64_t>(count);
}

bool BoundOutputStream::hasSpaceAvailable() const
{
    std::lock_guard lock(m_state->mutex);
    return !m_state->readerClosed && m_state->bytes.size() < m_state->capacity;
}

void BoundOutputStream::setSpaceAvailableHandler(dispatch::QueueRef queue, std::function<void()> handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->spaceQueue = std::move(queue);
    m_state->spaceHandler = std::move(handler);
}

void BoundOutputStream::close()
{
    closeWithError(nullptr);
}

void BoundOutputStream::closeWithError(const ErrorRef& error)
{
    std::lock_guard lock(m_state->mutex);
    // The first close wins: a later one cannot add, replace or clear the error.
    if (m_state->writerClosed)
        return;
    m_state->writerClosed = true;
    m_state->error = error;
    // No further write can succeed, so space no longer matters. A handler already queued may still
    // run.
    m_state->spaceHandler = nullptr;
    m_state->readable.notify_all();
}

BoundInputStream::BoundInputStream(std::shared_ptr<BoundStreamState> state)
    : m_state(std::move(state))
{
}

int64_t BoundInputStream::read(uint8_t* buffer, size_t capacity)
{
    dispatch::QueueRef queue;
    std::function<void()> handler;
    int64_t count;
    {
        std::unique_lock lock(m_state->mutex);
        m_state->readable.wait(lock, [&] { return !m_state->bytes.empty() || m_state->writerClosed; });
        // Empty after the wait means that the writer has closed, so buffered bytes are used up
        // before the end or the error is reported.
        if (m_state->bytes.empty())
            return m_state->error ? -1 : 0;
        size_t taken = std::min(capacity, m_state->bytes.size());
        std::copy_n(m_state->bytes.begin(), taken, buffer);
        m_state->bytes.erase(m_state->bytes.begin(), m_state->bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        count = static_cast<int64_t>(taken);
        if (m_state->writerWaitsForSpace && m_state->spaceHandler) {
            m_state->writerWaitsForSpace = false;
            queue = m_state->spaceQueue;
            handler = m_state->spaceHandler;
        }
    }
    // Queued after the mutex is released, because the handler is expected to call write(), which
    // locks it again.
    if (handler && queue)
        queue->async(handler);
    return count;
}

ErrorRef BoundInputStream::streamError() const
{
    // The error is visible as soon as the writer closes, even while read() still has buffered
    // bytes to return.
    std::lock_guard lock(m_state->mutex);
    return m_state->error;
}

void BoundInputStream::close()
{
    std::lock_guard lock(m_state->mutex);
    m_state->readerClosed = true;
    m_state->bytes.clear();
    m_state->spaceHandler = nullptr;
}

std::pair<std::shared_ptr<BoundInputStream>, std::shared_ptr<BoundOutputStream>> makeBoundStreamPair(size_t bufferSize)
{
    auto state = std::make_shared<BoundStreamState>();
    // A buffer of size 0 could never accept a byte, so the smallest capacity is 1.
    state->capacity = std::max<size_t>(bufferSize, 1);
    return { std::make_shared<BoundInputStream>(state), std::make_shared<BoundOutputStream>(state) };
}

} // namespace pf
