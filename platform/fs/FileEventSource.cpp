/*
 * Turns inotify reports into event bits and hands them to each source's handler on its queue. One
 * detached thread reads the shared instance, finds the sources of each watch descriptor, merges
 * their bits and calls deliver(), which filters, stores or queues them. The poller's mutex guards
 * the descriptors and the source map, each state's mutex guards its handlers and flags, and the
 * two are never held together. Events that come before resume() wait in the state, and cancel()
 * ends both watch and delivery.
 */
#include "platform/fs/FileEventSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pf {

// Kept apart from FileEventSource so that the poller and queued blocks can own it without keeping
// the source alive. Dropping the last reference to a source therefore still runs its destructor,
// which cancels the watch.
struct FileEventSource::State {
    std::mutex mutex;
    uint32_t mask { 0 };
    int watch { -1 }; // the kernel's watch descriptor; guarded by the poller's lock, -1 once the watch is gone
    bool resumed { false };
    bool cancelled { false };
    uint32_t pending { 0 }; // events seen before resume()
    std::shared_ptr<dispatch::Queue> target;
    EventHandler handler;
    std::function<void()> cancelHandler;

    // Called without the state's mutex held, since it takes that mutex itself. Bits outside the
    // mask are dropped first, so unwanted events are not kept as pending either.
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
                // cancel() may have run since the block was queued, so the flag is checked again.
                // The handler is copied and called after the lock is released, which lets it call
                // cancel() on its own source without deadlock.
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
    // A weak pointer, because a strong one to itself would keep the state alive forever. Callers
    // of deliver() hold a strong reference, so the lock succeeds.
    return weakSelf.lock();
}

uint32_t FileEventSource::changeBitsForKernelEvents(uint32_t kernel)
{
    uint32_t bits = 0;
    if (kernel & IN_DELETE_SELF)
        bits |= FileEventSource::Delete;
    if (kernel & IN_MOVE_SELF)
        bits |= FileEventSource::Rename;
    // A change inside a folder counts as a write to the folder: IN_CREATE alone gives Write and
    // Extend, 0x2 | 0x4 = 0x6.
    if (kernel & (IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
        bits |= FileEventSource::Write | FileEventSource::Extend;
    if (kernel & IN_ATTRIB)
        bits |= FileEventSource::Attrib;
    if (kernel & (IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW))
        bits |= FileEventSource::Revoke;
    return bits;
}

namespace {

    // Every source asks the kernel for this same set, and its own mask is applied in deliver().
    // Adding a watch on an item already watched replaces the kernel's mask, so a narrower set per
    // source would take events from the others.
    constexpr uint32_t watchedKernelEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_MODIFY | IN_CREATE | IN_DELETE
        | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DONT_FOLLOW;

    // One inotify instance serves every source of the process: the kernel allows a user only a few instances (128 on
    // a stock kernel), shared with all their other programs, but many watches. The kernel gives two paths of one item
    // one watch descriptor, so each descriptor counts its sources, and the watch ends only with the last of them.
    // One thread reads the instance.
    class Poller {
    public:
        static Poller& shared()
        {
            // Never deleted, because the detached thread goes on using its members.
            static Poller* poller = new Poller; // its thread is detached and lives with the process
            return *poller;
        }

        // The errno value when the path cannot be watched, else 0.
        int add(const std::shared_ptr<FileEventSource::State>& state, const std::string& path)
        {
            // Held from the kernel call until the source is in the map. An event that arrives in
            // between makes the reader wait in changesIn() instead of finding an unknown
            // descriptor.
            std::lock_guard lock(m_mutex);
            // The instance is opened by the first source; after a failure it stays negative, so
            // the next call tries again.
            if (m_instance < 0 && !open())
                return errno;
            int watch = inotify_add_watch(m_instance, path.c_str(), watchedKernelEvents);
            if (watch < 0)
                return errno;
            state->watch = watch;
            m_sources[watch].push_back(state);
            return 0;
        }

        void remove(FileEventSource::State& state)
        {
            std::lock_guard lock(m_mutex);
            // Already removed, or ended by the kernel; this makes a repeated cancel() harmless.
            if (state.watch < 0)
                return;
            auto found = m_sources.find(state.watch);
            if (found != m_sources.end()) {
                std::erase_if(found->second, [&](const auto& source) { return source.get() == &state; });
                // With two sources on one descriptor, the first removal only shortens the list and
                // the second ends the kernel's watch.
                if (found->second.empty()) {
                    inotify_rm_watch(m_instance, state.watch);
                    m_sources.erase(found);
                }
            }
            state.watch = -1;
        }

    private:
        bool open()
        {
            m_instance = inotify_init1(IN_CLOEXEC);
            if (m_instance < 0)
                return false;
            std::thread([this, instance = m_instance] { run(instance); }).detach();
            return true;
        }

        void run(int instance)
        {
            alignas(inotify_event) char buffer[16384];
            for (;;) {
                ssize_t length = ::read(instance, buffer, sizeof buffer);
                if (length <= 0)
                    continue;
                // The list holds strong references, so a state stays alive here even if its source
                // is cancelled and destroyed meanwhile.
                for (auto& [state, bits] : changesIn(buffer, length))
                    state->deliver(bits);
            }
        }

        // The change bits of each source for one read's worth of events, looked up under the lock and delivered
        // outside it.
        std::vector<std::pair<std::shared_ptr<FileEventSource::State>, uint32_t>> changesIn(
            const char* buffer, ssize_t length)
        {
            std::vector<std::pair<std::shared_ptr<FileEventSource::State>, uint32_t>> changes;
            // Merges by source: a create (0x6) and an attribute change (0x8) in one read reach the
            // handler as a single 0xE.
            auto note = [&](const std::shared_ptr<FileEventSource::State>& state, uint32_t bits) {
                for (auto& change : changes) {
                    if (change.first == state) {
                        change.second |= bits;
                        return;
                    }
                }
                changes.emplace_back(state, bits);
            };
            std::lock_guard lock(m_mutex);
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                inotify_event event;
                std::memcpy(&event, buffer + offset, sizeof event);
                // The header is followed by len bytes of name, padding included. With a 16-byte
                // header and a len of 16, the next event starts 32 bytes further on.
                offset += sizeof(inotify_event) + event.len;
                uint32_t bits = FileEventSource::changeBitsForKernelEvents(event.mask);
                // An overflow report carries no valid descriptor, so it must be handled before the
                // lookup.
                if (event.mask & IN_Q_OVERFLOW) {
                    // Lost events may have been anyone's.
                    for (auto& [watch, sources] : m_sources) {
                        for (auto& source : sources)
                            note(source, bits);
                    }
                    continue;
                }
                auto found = m_sources.find(event.wd);
                // Events still queued for a watch that remove() has ended land here and are
                // dropped.
                if (found == m_sources.end())
                    continue;
                for (auto& source : found->second)
                    note(source, bits);
                // Done after the bits are noted, so the sources still hear of the end. Clearing
                // the number keeps a later remove() from ending a watch that has since been given
                // it.
                if (event.mask & IN_IGNORED) {
                    // The kernel ended the watch; its number may later name another one.
                    for (auto& source : found->second)
                        source->watch = -1;
                    m_sources.erase(found);
                }
            }
            return changes;
        }

        std::mutex m_mutex;
        int m_instance { -1 };
        std::map<int, std::vector<std::shared_ptr<FileEventSource::State>>> m_sources;
    };

} // namespace

std::shared_ptr<FileEventSource> FileEventSource::create(
    const std::string& path, uint32_t mask, std::shared_ptr<dispatch::Queue> target, int* error)
{
    auto state = std::make_shared<State>();
    // The state must be complete before add(), since the polling thread may deliver to it from
    // then on and reads the mask without a lock.
    state->weakSelf = state;
    state->mask = mask;
    state->target = target ? std::move(target) : dispatch::Queue::global();
    int number = Poller::shared().add(state, path);
    if (error)
        *error = number;
    // A nonzero number means nothing was registered, so there is no watch to undo.
    if (number)
        return nullptr;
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
    // Queued blocks fetch the handler when they run, so a new one also receives events that were
    // already on the queue.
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
        // A second resume() does nothing, and neither does one after cancel().
        if (m_state->resumed || m_state->cancelled)
            return;
        m_state->resumed = true;
        pending = m_state->pending;
        m_state->pending = 0;
    }
    // Called outside the block above because deliver() locks the same mutex. The pending bits
    // arrive as one set.
    if (pending)
        m_state->deliver(pending);
}

void FileEventSource::cancel()
{
    // Leaves the poller first, so later reads no longer find this source; the flag set below stops
    // events already collected or queued.
    Poller::shared().remove(*m_state);
    std::function<void()> cancelHandler;
    {
        std::lock_guard lock(m_state->mutex);
        // The destructor calls cancel() too, so this early return is what keeps the cancel handler
        // to a single run.
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        // Both handlers are let go here, so whatever they captured does not live on with the
        // state.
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
