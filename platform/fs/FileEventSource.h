#pragma once

#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pf {

// Change events of one file or folder, watched through inotify. The path is watched as it is when the source is
// made (a final symbolic link is watched itself, not followed), and no descriptor of it is held, so deleting it frees
// it at once. All sources of the process share one inotify instance, so their number is bound by the user's watches,
// not by the few instances a user may open; sources on two paths of one item share its watch, which lasts until the
// last of them is cancelled. Events that arrive together are delivered as one set of bits to the event handler on the
// target queue; none is delivered after cancel(). What the kernel reports maps onto these bits:
//   Delete  the item was deleted;                  Rename  the item was moved away;
//   Write   a file's contents changed, or a folder gained, lost or renamed an entry;
//   Extend  never on its own (inotify does not tell growth from writing), always with Write;
//   Revoke  the watch ended for any other reason: the item's file system went away, the kernel dropped the watch,
//           or the shared event queue overflowed and events were lost (then every source hears it).
class FileEventSource : public std::enable_shared_from_this<FileEventSource> {
public:
    enum Event : uint32_t {
        Delete = 0x1,
        Write = 0x2,
        Extend = 0x4,
        Attrib = 0x8,
        Link = 0x10,
        Rename = 0x20,
        Revoke = 0x40
    };
    using EventHandler = std::function<void(uint32_t events)>;

    // Null when the path cannot be watched, with the system error number in *error.
    static std::shared_ptr<FileEventSource> create(
        const std::string& path, uint32_t mask, std::shared_ptr<dispatch::Queue> target, int* error = nullptr);
    ~FileEventSource();

    // Set both before resume().
    void setEventHandler(EventHandler);
    void setCancelHandler(std::function<void()>);
    // Starts delivery; events that came before are delivered then.
    void resume();
    // Stops the watch; the cancel handler runs once, on the target queue.
    void cancel();
    bool isCancelled() const;

    const std::string& path() const { return m_path; }

    // The change bits of a set of inotify event bits. Anything that ends the watch other than the item's own
    // deletion or move is a revocation, so that no kernel report is left without a meaning.
    static uint32_t changeBitsForKernelEvents(uint32_t inotifyMask);

    struct State;

private:
    explicit FileEventSource(std::shared_ptr<State>, std::string path);

    std::shared_ptr<State> m_state;
    std::string m_path;
};

using FileEventSourceRef = std::shared_ptr<FileEventSource>;

} // namespace pf
