/*
 * Moves a current position through an ordered list of items that a subclass supplies, and mirrors
 * title and current item into a user activity from which a queue can be recreated. Position
 * changes run through setCurrentIndex, which checks the index, fetches the item and passes it to
 * setCurrentItem, where the activity is refreshed and the change is announced. A process-wide
 * registry maps activity types to factories, so a class must be registered before restoreActivity
 * can rebuild its manifests.
 */
#include "framework/AV/NowPlaying/Models/GVPlayerManifest.h"

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/Models/UserActivity+GVAVPlayer.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/notifications/NotificationCenter.h"

#include <map>

const char* const GVPlayerManifestCurrentItemDidChange = "GVPlayerManifestCurrentItemDidChange";
const char* const GVPlayerManifestDidChange = "GVPlayerManifestDidChange";
const char* const GVPlayerManifestTitleKey = "GVPlayerManifestTitle";

namespace {

using Registry = std::map<pf::String, GVPlayerManifestClass>;

// The pointer stays null until the first registration, which lets supportedActivityTypes tell
// "nothing registered" from an empty registry.
Registry*& registry()
{
    static Registry* shared = nullptr;
    return shared;
}

// Marked noreturn because count() and objectAtIndex() end with this call and have no value to
// return.
[[noreturn]] void assertionFailure(const pf::String& message)
{
    pf::Exception::raise(pf::InternalInconsistencyException, message, { { "file", "GVPlayerManifest.cpp" } });
}

} // namespace

GVPlayerManifest::GVPlayerManifest() = default;

const pf::dispatch::QueueRef& GVPlayerManifest::queue() const
{
    // Labelled after the concrete class, which the constructor cannot know yet.
    std::call_once(m_queueOnce,
        [this] { m_queue = pf::dispatch::Queue::create(pf::format("%@.worker_queue", className()).utf8()); });
    return m_queue;
}

GVPlayerManifest::~GVPlayerManifest() = default;

void GVPlayerManifest::load(std::function<void()> completion)
{
    if (m_isLoaded.load()) {
        if (completion)
            completion();
        return;
    }
    {
        std::lock_guard lock(m_loadMutex);
        if (!m_isLoaded.load()) {
            // Raised before the work is handed over, so isLoaded() means started rather than
            // finished. A load() called from within _load() sees the flag at the first check and
            // returns without touching m_loadMutex.
            m_isLoaded = true;
            auto self = std::static_pointer_cast<GVPlayerManifest>(shared_from_this());
            GVAVPlayer::perform([self, completion = std::move(completion)] {
                self->_load();
                if (completion)
                    completion();
            });
            return;
        }
    }
    // Reached when another thread claimed the load between the two checks. The completion has not
    // been moved from on this path, so it can still be called.
    if (completion)
        completion();
}

uint64_t GVPlayerManifest::count() const
{
    assertionFailure("Subclasses must implement count!");
}

std::shared_ptr<GVPlayerItem> GVPlayerManifest::objectAtIndex(uint64_t) const
{
    assertionFailure("Subclasses must implement objectAtIndex!");
}

bool GVPlayerManifest::hasNext() const
{
    return currentIndex() != notFound && currentIndex() + 1 < count();
}

// Stepping past the last item does not stay there: with three items, next() at index 2 sets
// notFound and clears the current item. previous() does the same at index 0.
void GVPlayerManifest::next()
{
    setCurrentIndex(hasNext() ? currentIndex() + 1 : notFound);
}

bool GVPlayerManifest::hasPrevious() const
{
    return currentIndex() != notFound && currentIndex() > 0;
}

void GVPlayerManifest::previous()
{
    setCurrentIndex(hasPrevious() ? currentIndex() - 1 : notFound);
}

void GVPlayerManifest::setCurrentIndex(uint64_t index)
{
    if (index == notFound) {
        m_currentIndex = index;
        setCurrentItem(nullptr);
        return;
    }
    uint64_t items = count();
    // An empty queue accepts nothing but notFound. The check comes before any change, so a
    // rejected index leaves position and item as they were.
    if (index >= items)
        assertionFailure(pf::format(
            "Index %ld is out of range of %ld items!", static_cast<int64_t>(index), static_cast<int64_t>(items)));
    // Stored before the item is set, so an observer of the change notification reads the new
    // index.
    m_currentIndex = index;
    setCurrentItem(objectAtIndex(index));
}

void GVPlayerManifest::setCurrentItem(const std::shared_ptr<GVPlayerItem>& item)
{
    // An equal item is neither stored nor announced. Equality includes the queue index, so the
    // same URL at another index counts as a change if the items carry their indexes.
    if (item == m_currentItem || (item && item->isEqual(m_currentItem)))
        return;
    // Set before activity() is called, since that writes the facts of m_currentItem.
    m_currentItem = item;
    if (item)
        item->updateActivity(activity());
    pf::NotificationCenter::defaultCenter()->post(GVPlayerManifestCurrentItemDidChange, shared_from_this());
}

void GVPlayerManifest::postManifestDidChangeNotification()
{
    pf::NotificationCenter::defaultCenter()->post(GVPlayerManifestDidChange, shared_from_this());
}

std::shared_ptr<pf::UserActivity> GVPlayerManifest::activity()
{
    pf::String type = _activityType(activityTypeSuffix());
    if (type.isNull())
        return nullptr;
    if (!m_activity) {
        m_activity = pf::UserActivity::create(type, { { pf::UserActivityEligibleInBackgroundOption, true } });
        m_activity->setSuggestedActionType(1);
        m_activity->setContentUserAction(pf::UserActivityContentUserActionPlay);
    }
    // With a null title the entry is skipped, so a title written earlier stays in the activity.
    if (!m_title.isNull()) {
        UserActivity_GVAVPlayer::installValueSetter();
        m_activity->setValueForKey(m_title, GVPlayerManifestTitleKey);
    }
    if (m_currentItem)
        m_currentItem->updateActivity(m_activity);
    return m_activity;
}

pf::String GVPlayerManifest::description() const
{
    // Calls count(), so this raises for a class that does not implement it.
    pf::Dictionary facts { { "count", count() }, { "index", currentIndex() } };
    return pf::format("%@\n%@", pf::Object::description(), facts.description());
}

// With the bundle identifier "a.b" and the suffix "queue" the type is "a.b.playback.queue".
// Registration and activity() both build it here, which is what makes the lookup in
// restoreActivity match.
pf::String GVPlayerManifest::_activityType(const pf::String& suffix)
{
    if (suffix.isNull())
        return pf::String();
    return pf::format("%@.playback.%@", pf::Bundle::mainBundle()->bundleIdentifier(), suffix);
}

void GVPlayerManifest::registerManifestForRestoration(const GVPlayerManifestClass& manifestClass)
{
    if (!registry())
        registry() = new Registry;
    // A class without a suffix is not entered, though the registry exists from then on.
    // Registering a type again replaces its earlier entry.
    pf::String type = _activityType(manifestClass.activityTypeSuffix);
    if (!type.isNull())
        (*registry())[type] = manifestClass;
}

std::optional<std::vector<pf::String>> GVPlayerManifest::supportedActivityTypes()
{
    if (!registry())
        return std::nullopt;
    std::vector<pf::String> types;
    for (const auto& [type, manifestClass] : *registry())
        types.push_back(type);
    return types;
}

// Gives null for a missing activity, an unregistered type, an entry without a factory or a factory
// that declines. A restored title is written back under the same key by the new manifest's
// activity().
std::shared_ptr<GVPlayerManifest> GVPlayerManifest::restoreActivity(const std::shared_ptr<pf::UserActivity>& activity)
{
    if (!activity || !registry())
        return nullptr;
    auto found = registry()->find(activity->activityType());
    if (found == registry()->end() || !found->second.createManifestForActivity)
        return nullptr;
    auto manifest = found->second.createManifestForActivity(activity);
    if (!manifest)
        return nullptr;
    // The activity may come from another device: only a string is taken as the title.
    pf::Dictionary info = activity->userInfo();
    const pf::Value& title = info[GVPlayerManifestTitleKey];
    if (title.isString())
        manifest->setTitle(title.stringValue());
    return manifest;
}
