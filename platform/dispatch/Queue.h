#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace pf::dispatch {

enum class Priority { High, Default, Low, Background };

// A dispatch queue. Serial queues run one block at a time in order; concurrent queues run blocks side by side. Every
// queue but the main and global ones has a target (a global queue by default) on which its blocks really run; the
// main queue runs only on the main thread, when the host's run loop or a test drains it.
class Queue : public std::enable_shared_from_this<Queue> {
public:
    enum class Kind { Serial, Concurrent };
    using Block = std::function<void()>;

    static std::shared_ptr<Queue> create(
        std::string label, Kind = Kind::Serial, std::shared_ptr<Queue> target = nullptr);
    static std::shared_ptr<Queue> main();
    static std::shared_ptr<Queue> global(Priority = Priority::Default);

    // The queue running the calling code: the innermost one when queues target each other, the main queue on the main
    // thread outside any block, null on a thread that no queue runs.
    static std::shared_ptr<Queue> current();
    // The current queue's label, or an empty string.
    static std::string currentLabel();
    static bool isMainThread();
    // The value stored under key on the current queue or, failing that, on the first of its targets that has one.
    static void* getSpecific(const void* key);

    ~Queue();

    const std::string& label() const { return m_label; }
    Kind kind() const { return m_kind; }
    bool isSerial() const { return m_kind == Kind::Serial; }
    bool isMain() const { return m_role == Role::Main; }
    std::shared_ptr<Queue> target() const;
    // Only for queues made by create(); set it before the first block is submitted.
    void setTarget(std::shared_ptr<Queue>);
    // Whether the calling code runs on this queue (directly, through a queue that targets it, or in a sync block
    // submitted by code that does).
    bool isCurrent() const;

    void async(Block);
    // Runs the block on the queue and waits for it; an exception the block throws is rethrown here. Throws
    // std::logic_error, instead of deadlocking, when the calling code already runs on this serial queue (or a serial
    // queue it targets, the main queue included).
    void sync(const Block&);
    // Submits the block once the Clock's monotonic time has moved on by seconds (on Clock::advance in virtual time).
    void after(double seconds, Block);

    // Suspension holds back blocks that have not started yet; no effect on the main and global queues.
    void suspend();
    // Throws std::logic_error when the queue is not suspended.
    void resume();

    // Keyed values, one set per queue; the destructor (if any) runs on the old value when it is replaced or the queue
    // goes.
    void setSpecific(const void* key, void* value, void (*destructor)(void*) = nullptr);
    void* specific(const void* key) const;

private:
    enum class Role { Custom, Main, Global };
    friend class QueueAccess;

    Queue(std::string label, Kind, Role, Priority, std::shared_ptr<Queue> target);
    // Runs job in this queue's context, after the blocks submitted before it (serial queues).
    void enqueue(Block job);
    void scheduleDrainLocked();
    void drain();

    struct Specific {
        void* value;
        void (*destructor)(void*);
    };

    std::string m_label;
    Kind m_kind;
    Role m_role;
    Priority m_priority;
    std::shared_ptr<Queue> m_target;
    mutable std::mutex m_mutex;
    std::deque<Block> m_pending;
    bool m_draining { false };
    int m_suspendCount { 0 };
    std::map<const void*, Specific> m_specifics;
};

using QueueRef = std::shared_ptr<Queue>;

} // namespace pf::dispatch
