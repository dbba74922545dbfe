#pragma once

#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserActivity.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

extern const char* const GVPlayerManifestCurrentItemDidChange;
extern const char* const GVPlayerManifestDidChange;
extern const char* const GVPlayerManifestTitleKey; // "GVPlayerManifestTitle"

class GVPlayerManifest;

// What the restoration registry knows of a manifest class: its name, its activity type suffix and its factory.
struct GVPlayerManifestClass {
    pf::String name;
    pf::String activityTypeSuffix;
    std::function<std::shared_ptr<GVPlayerManifest>(const std::shared_ptr<pf::UserActivity>&)>
        createManifestForActivity;
};

// The player engine's play queue: an ordered list of items with a current position, a title, a one-time load on the
// player queue, and a user activity for hand-off and restoration. Abstract: a subclass supplies count() and
// objectAtIndex() (and, for hand-off, its activity type suffix). The engine calls it on the player queue; load()
// is the only operation that locks.
class GVPlayerManifest : public pf::Object {
public:
    static constexpr uint64_t notFound = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

    GVPlayerManifest();
    ~GVPlayerManifest() override;
    pf::String className() const override { return "GVPlayerManifest"; }

    // Loads once: the first caller hands _load and then its completion to the player queue; a caller that finds the
    // load started calls its completion at once on its own thread.
    void load(std::function<void()> completion);
    virtual void _load() { }
    bool isLoaded() const { return m_isLoaded.load(); }

    // Abstract: raise "Subclasses must implement count!" / "Subclasses must implement objectAtIndex!".
    virtual uint64_t count() const;
    virtual std::shared_ptr<GVPlayerItem> objectAtIndex(uint64_t index) const;

    bool hasNext() const;
    void next();
    bool hasPrevious() const;
    void previous();
    uint64_t currentIndex() const { return m_currentIndex.load(); }
    // notFound or below count(); anything else raises "Index %ld is out of range of %ld items!".
    void setCurrentIndex(uint64_t);
    const std::shared_ptr<GVPlayerItem>& currentItem() const { return m_currentItem; }
    void setCurrentItem(const std::shared_ptr<GVPlayerItem>&);
    void postManifestDidChangeNotification();

    const pf::String& title() const { return m_title; }
    void setTitle(const pf::String& title) { m_title = title; }
    // The worker queue, for subclasses: serial, labelled "<class name>.worker_queue".
    const pf::dispatch::QueueRef& queue() const;

    // Null when the class has no activity type; otherwise made once, then refreshed with the title and the current
    // item's facts on every call.
    std::shared_ptr<pf::UserActivity> activity();
    pf::String description() const override;

    // The class's suffix; none in this class.
    virtual pf::String activityTypeSuffix() const { return pf::String(); }
    // "<main bundle identifier>.playback.<suffix>"; null for a null suffix.
    static pf::String _activityType(const pf::String& suffix);
    // No lock: registration and restoration happen on one thread.
    static void registerManifestForRestoration(const GVPlayerManifestClass&);
    // nullopt before the first registration.
    static std::optional<std::vector<pf::String>> supportedActivityTypes();
    // The registered class's new manifest, titled from the activity's "GVPlayerManifestTitle" when that is a string.
    static std::shared_ptr<GVPlayerManifest> restoreActivity(const std::shared_ptr<pf::UserActivity>&);

private:
    std::atomic<bool> m_isLoaded { false };
    std::mutex m_loadMutex;
    pf::String m_title;
    // Read by now-playing snapshots on the main thread while the player queue moves through the queue.
    std::atomic<uint64_t> m_currentIndex { notFound };
    std::shared_ptr<GVPlayerItem> m_currentItem;
    std::shared_ptr<pf::UserActivity> m_activity;
    mutable std::once_flag m_queueOnce;
    mutable pf::dispatch::QueueRef m_queue;
};
