#include "platform/fs/FileEventSource.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace pf {

struct FileEventSource::State {
    std::mutex mutex;
    int fd { -1 };
    uint32_t mask { 0 };
    uint64_t key { 0 };
    bool resumed { false };
    bool cancelled { false };
    uint32_t pending { 0 }; // events seen before resume()
    std::shared_ptr<dispatch::Queue> target;
    EventHandler handler;
    std::function<void()> cancelHandler;

    void deliver(uint32_t events)
    {
        events &= mask;
        if (!events)
            return;
        {
            std::lock_guard lock(mutex);
            if (cancelled)
                return;
            if (!resumed) {
                pending |= events;
                return;
            }
        }
        target->async([self = shared(), events] {
            EventHandler handler;
            {
                std::lock_guard lock(self->mutex);
                if (self->cancelled)
                    return;
                handler = self->handler;
            }
            if (handler)
                handler(events);
        });
    }

    std::shared_ptr<State> shared();
    std::weak_ptr<State> weakSelf;
};

std::shared_ptr<FileEventSource::State> FileEventSource::State::shared()
{
    return weakSelf.lock();
}

uint32_t FileEventSource::changeBitsForKernelEvents(uint32_t kernel)
{
    uint32_t bits = 0;
    if (kernel & IN_DELETE_SELF)
        bits |= FileEventSource::Delete;
    if (kernel & IN_MOVE_SELF)
        bits |= FileEventSource::Rename;
    if (kernel & (IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
        bits |= FileEventSource::Write | FileEventSource::Extend;
    if (kernel & IN_ATTRIB)
        bits |= FileEventSource::Attrib;
    if (kernel & (IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW))
        bits |= FileEventSource::Revoke;
    return bits;
}

namespace {

    constexpr uint32_t watchedKernelEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_MODIFY | IN_CREATE | IN_DELETE
        | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DONT_FOLLOW;

    // One thread waits on every source's inotify descriptor.
    class Poller {
    public:
        static Poller& shared()
        {
            static Poller* poller = new Poller; // its thread is detached and lives with the process
            return *poller;
        }

        bool add(const std::shared_ptr<FileEventSource::State>& state)
        {
            std::lock_guard lock(m_mutex);
            state->key = ++m_nextKey;
            epoll_event event {};
            event.events = EPOLLIN;
            event.data.u64 = state->key;
            if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, state->fd, &event) != 0)
                return false;
            m_states[state->key] = state;
            return true;
        }

        void remove(FileEventSource::State& state)
        {
            std::lock_guard lock(m_mutex);
            if (m_states.erase(state.key))
                epoll_ctl(m_epoll, EPOLL_CTL_DEL, state.fd, nullptr);
        }

    private:
        Poller()
            : m_epoll(epoll_create1(EPOLL_CLOEXEC))
        {
            std::thread([this] { run(); }).detach();
        }

        void run()
        {
            epoll_event events[16];
            for (;;) {
                int count = epoll_wait(m_epoll, events, 16, -1);
                if (count < 0)
                    continue;
                for (int i = 0; i < count; ++i)
                    drain(events[i].data.u64);
            }
        }

        void drain(uint64_t key)
        {
            std::shared_ptr<FileEventSource::State> state;
            {
                std::lock_guard lock(m_mutex);
                auto found = m_states.find(key);
                if (found == m_states.end())
                    return;
                state = found->second;
            }
            alignas(inotify_event) char buffer[4096];
            uint32_t bits = 0;
            {
                std::lock_guard lock(state->mutex);
                if (state->fd < 0)
                    return;
                for (;;) {
                    ssize_t length = ::read(state->fd, buffer, sizeof buffer);
                    if (length <= 0)
                        break;
                    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                        auto* event = reinterpret_cast<inotify_event*>(buffer + offset);
                        bits |= FileEventSource::changeBitsForKernelEvents(event->mask);
                        offset += sizeof(inotify_event) + event->len;
                    }
                }
            }
            if (bits)
                state->deliver(bits);
        }

        int m_epoll;
        std::mutex m_mutex;
        uint64_t m_nextKey { 0 };
        std::map<uint64_t, std::shared_ptr<FileEventSource::State>> m_states;
    };

} // namespace

std::shared_ptr<FileEventSource> FileEventSource::create(
    const std::string& path, uint32_t mask, std::shared_ptr<dispatch::Queue> target, int* error)
{
    auto fail = [&](int number) -> std::shared_ptr<FileEventSource> {
        if (error)
            *error = number;
        return nullptr;
    };
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    if (inotify_add_watch(fd, path.c_str(), watchedKernelEvents) < 0) {
        int number = errno;
        ::close(fd);
        return fail(number);
    }
    auto state = std::make_shared<State>();
    state->weakSelf = state;
    state->fd = fd;
    state->mask = mask;
    state->target = target ? std::move(target) : dispatch::Queue::global();
    if (!Poller::shared().add(state)) {
        int number = errno;
        ::close(fd);
        return fail(number);
    }
    if (error)
        *error = 0;
    return std::shared_ptr<FileEventSource>(new FileEventSource(std::move(state), path));
}

FileEventSource::FileEventSource(std::shared_ptr<State> state, std::string path)
    : m_state(std::move(state))
    , m_path(std::move(path))
{
}

FileEventSource::~FileEventSource()
{
    cancel();
}

void FileEventSource::setEventHandler(EventHandler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->handler = std::move(handler);
}

void FileEventSource::setCancelHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->cancelHandler = std::move(handler);
}

void FileEventSource::resume()
{
    uint32_t pending;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->resumed || m_state->cancelled)
            return;
        m_state->resumed = true;
        pending = m_state->pending;
        m_state->pending = 0;
    }
    if (pending)
        m_state->deliver(pending);
}

void FileEventSource::cancel()
{
    Poller::shared().remove(*m_state);
    std::function<void()> cancelHandler;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        if (m_state->fd >= 0)
            ::close(m_state->fd);
        m_state->fd = -1;
        cancelHandler = std::move(m_state->cancelHandler);
        m_state->handler = nullptr;
    }
    if (cancelHandler)
        m_state->target->async(std::move(cancelHandler));
}

bool FileEventSource::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

} // namespace pf
