// Subscriptions, removals and library-wide values of the library facade.
#include "framework/Utilities/GVLogger.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/Color.h"
#include "platform/text/DateFormatter.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTCategory.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/Classes/Database/MTSyncUtil.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPlaylist.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/MTConstants.h"

#include <filesystem>
#include <mutex>

using namespace ManagedObjectContext_MTAdditions;

namespace {

pf::PredicateRef predicateForPodcastUUID(const pf::String& uuid)
{
    return pf::Predicate::withFormat("%K == %@", kPodcastUuid, uuid);
}

// The hidden test is fixed: passing false finds visible podcasts without a subscription, never
// hidden ones.
pf::PredicateRef predicateForSubscribedAndNotHidden(bool subscribed)
{
    return pf::Predicate::withFormat("%K == %@ AND %K == NO", kPodcastSubscribed, subscribed, kPodcastHidden);
}

pf::Array valuesOf(const std::vector<pf::String>& strings)
{
    pf::Array array;
    for (auto& string : strings)
        array.push_back(pf::Value(string));
    return array;
}

pf::Array valuesOf(const std::set<pf::String>& strings)
{
    pf::Array array;
    for (auto& string : strings)
        array.push_back(pf::Value(string));
    return array;
}

// The string values under key of dictionary results; nullopt when the fetch failed.
std::optional<std::vector<pf::String>> fetchStrings(pf::ManagedObjectContext& context, const pf::String& entityName,
    const pf::PredicateRef& predicate, const pf::String& key)
{
    // Asks for dictionary rows holding the one key, so callers get plain values and no managed
    // objects.
    auto results = _objectsInEntity(
        context, entityName, predicate, {}, pf::FetchRequestResultType::Dictionary, false, 0, { key }, 0);
    if (!results)
        return std::nullopt;
    std::vector<pf::String> strings;
    for (auto& row : *results) {
        auto& value = row.dictionaryValue()[key];
        // Rows without a string under the key are skipped, so the result can be shorter than the
        // fetch. Duplicates stay; callers that need distinct values build a set from it.
        if (value.isString())
            strings.push_back(value.stringValue());
    }
    return strings;
}

// Keeps the order of the input and silently drops null entries and objects of another class, so
// the result may be shorter than what was fetched.
template <typename T> std::vector<std::shared_ptr<T>> cast(const std::vector<pf::ManagedObjectRef>& objects)
{
    std::vector<std::shared_ptr<T>> result;
    for (auto& object : objects) {
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            result.push_back(typed);
    }
    return result;
}

} // namespace

uint64_t MTLibrary::freeSpace()
{
    auto path = MTConstants::sharedDocumentsDirectory().path();
    // Without a shared container there is no volume to ask; that is no failure of the volume.
    if (path.isEmpty())
        return 0;
    std::error_code failure;
    // The overload with an error code reports failure through it instead of throwing a filesystem
    // exception, which lets the branch below build the error in the shape the rest of the library
    // uses.
    auto space = std::filesystem::space(path.utf8(), failure);
    if (failure) {
        // Shaped as the file manager's own errors: its domain, the errno value, the path.
        pf::Dictionary userInfo;
        userInfo.set("Path", pf::Value(path));
        userInfo.set(pf::LocalizedDescriptionKey, pf::Value(pf::String(failure.message()) + ": " + path));
        Error_MTAdditions::logAndThrow(
            pf::Error::make(pf::FileManager::errorDomain(), failure.value(), userInfo), true);
        return 0;
    }
    // The available figure leaves out blocks reserved for privileged processes, so it can be lower
    // than the volume's free count.
    return space.available;
}

void MTLibrary::updateMelvikPlaylistForTolvaneState()
{
    bool enabled = tolvaneEnabled();
    auto context = privateQueueContext();
    if (!context)
        return;
    context->performBlockAndWait([&] {
        auto playlist = ManagedObjectContext_MTPlaylist::playlistForUuid(*context, kPlaylistMelvikPlaylistUuid);
        // The playlist is hidden exactly while the state is enabled. Comparing first avoids a
        // needless save: hidden false with enabled true is written, hidden true with enabled true
        // is left alone.
        if (playlist && playlist->hidden() != enabled) {
            playlist->setHidden(enabled);
            saveInCurrentBlock(*context);
        }
    });
}

pf::String MTLibrary::lastUpdatedDateString() const
{
    double seconds = pf::UserDefaults::standard()->doubleForKey(kMTAllPodcastsLastUpdatedDate);
    // Zero stands for no recorded update. The empty string returned here is what
    // lastUpdatedDateAttributedString turns into nullopt.
    if (seconds == 0)
        return pf::String();
    static std::once_flag once;
    static std::shared_ptr<pf::DateFormatter> formatter;
    // The formatter is built on the first call that has a date and then shared by later calls;
    // call_once keeps two threads from building it at the same time.
    std::call_once(once, [] {
        formatter = std::make_shared<pf::DateFormatter>();
        formatter->setDateStyle(pf::DateFormatterMediumStyle);
        formatter->setTimeStyle(pf::DateFormatterShortStyle);
    });
    // The localized text itself serves as the format, with the date string as its single argument.
    // A translation with more placeholders would read arguments that were never passed.
    auto format = pf::Bundle::mainBundle()->localizedString("Last Updated", pf::String(), pf::String());
    return pf::format(format, formatter->string(pf::Date(seconds)));
}

std::optional<pf::AttributedString> MTLibrary::lastUpdatedDateAttributedString() const
{
    auto text = lastUpdatedDateString();
    if (text.isEmpty())
        return std::nullopt;
    // Colours are attribute values in their written form, as the HTML importer keeps them.
    pf::Attributes attributes;
    attributes.set(pf::ForegroundColorAttributeName, pf::Value(pf::Color::grey(0, 0.5).description()));
    return pf::AttributedString(text, attributes);
}

// ---- Subscriptions.

void MTLibrary::enableSubscriptionOnPodcastUuid(const pf::String& uuid)
{
    enableSubscriptionOnPodcastUuid(uuid, true);
}

void MTLibrary::enableSubscriptionOnPodcastUuid(const pf::String& uuid, bool setSyncDirty)
{
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    // The overload taking a context does no queueing of its own, so it has to be entered from
    // inside this block.
    performBlockAndWaitWithSave(*context, [&] { enableSubscriptionOnPodcastUuid(uuid, setSyncDirty, *context); });
}

// Must run inside a block of the given context, because it edits objects and saves directly. An
// unknown uuid changes no podcast, yet the save and the storing of the sync flag still happen.
void MTLibrary::enableSubscriptionOnPodcastUuid(
    const pf::String& uuid, bool setSyncDirty, pf::ManagedObjectContext& context)
{
    if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(context, uuid)) {
        // Read before the setter overwrites it; only a real change from unsubscribed to subscribed
        // earns a new sort position. Enabling a podcast that is already subscribed keeps its place
        // in the list.
        bool wasSubscribed = podcast->subscribed();
        podcast->setSubscribed(true);
        podcast->setNeedsArtworkUpdate(true);
        // Undoes both outcomes of _deletePodcastWithUuid, which either hides a podcast or marks it
        // orphaned. Without this a podcast subscribed to again would stay hidden and
        // isSubscribedToPodcastWithUuid would keep answering false.
        podcast->setHidden(false);
        podcast->setOrphanedFromCloud(false);
        if (!wasSubscribed)
            podcast->setSortOrder(int64_t(ManagedObjectContext_MTPodcast::nextSortOrderForSubscribedPodcasts(context)));
    }
    saveInCurrentBlock(context);
    // Stored as given: NO clears a flag that an earlier change raised (the podcast's setter raises it too).
    MTSyncUtil::setSyncDirtyFlag(setSyncDirty);
}

void MTLibrary::disableSubscriptionOnPodcastUuid(const pf::String& uuid)
{
    disableSubscriptionOnPodcastUuid(uuid, true);
}

void MTLibrary::disableSubscriptionOnPodcastUuid(const pf::String& uuid, bool setSyncDirty)
{
    if (auto context = mainOrPrivateContext())
        disableSubscriptionOnPodcastUuid(uuid, setSyncDirty, *context);
}

// Unlike its enabling counterpart, this overload enters the context's block itself, so callers can
// use it from outside that block.
void MTLibrary::disableSubscriptionOnPodcastUuid(
    const pf::String& uuid, bool setSyncDirty, pf::ManagedObjectContext& context)
{
    performBlockAndWaitWithSave(context, [&] {
        if (auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(context, uuid)) {
            bool wasSubscribed = podcast->subscribed();
            podcast->setSubscribed(false);
            // A podcast that was not subscribed keeps its position; one that just lost its
            // subscription gets the next number in the unsubscribed ordering.
            if (wasSubscribed)
                podcast->setSortOrder(
                    int64_t(ManagedObjectContext_MTPodcast::nextSortOrderForNotSubscribedPodcasts(context)));
        }
        // Set after the podcast has been changed, since its setter raises the flag as well and a
        // false given by the caller has to win. It is stored even when the uuid matches no
        // podcast.
        MTSyncUtil::setSyncDirtyFlag(setSyncDirty);
    });
}

bool MTLibrary::isSubscribedToPodcastWithFeedUrl(const pf::String& feedUrl)
{
    if (feedUrl.isEmpty())
        return false;
    return isSubscribedToPodcastWithUuid(MTPodcast::podcastUuidForFeedUrlString(feedUrl));
}

bool MTLibrary::isSubscribedToPodcastWithUuid(const pf::String& uuid)
{
    if (uuid.isEmpty())
        return false;
    auto context = mainOrPrivateContext();
    if (!context)
        return false;
    bool subscribed = false;
    context->performBlockAndWait([&] {
        // Both halves matter: the hiding branch of _deletePodcastWithUuid does not itself clear
        // the subscription, so a removed podcast could otherwise still count as subscribed. Only
        // object ids are fetched because existence is all that is asked.
        auto predicate
            = Predicate_MTAdditions::AND(predicateForPodcastUUID(uuid), predicateForSubscribedAndNotHidden(true));
        subscribed = !objectIdsInEntity(*context, kMTPodcastEntityName, predicate, {}).empty();
    });
    return subscribed;
}

void MTLibrary::markPlaylistsForUpdateForPodcastUuids(const std::vector<pf::String>& podcastUuids)
{
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    // Runs asynchronously, so the method may return before any playlist is marked. The context and
    // the uuids are captured by value because the block can outlive the caller's references.
    context->performBlock([context, podcastUuids] {
        auto podcasts = cast<MTPodcast>(objectsInEntity(*context, kMTPodcastEntityName,
            pf::Predicate::withFormat("%K in %@", kPodcastUuid, valuesOf(podcastUuids)), {}));
        // The set folds playlists shared by several podcasts. Podcasts in playlists A, B and B, C
        // give A, B, C, so B is looked up and marked once.
        std::set<pf::String> playlistUuids;
        for (auto& podcast : podcasts) {
            for (auto& playlist : podcast->playlists())
                playlistUuids.insert(playlist->uuid());
        }
        auto playlists = cast<MTPlaylist>(objectsInEntity(*context, kMTPlaylistEntityName,
            pf::Predicate::withFormat("%K in %@", kPlaylistUuid, valuesOf(playlistUuids)), {}));
        for (auto& playlist : playlists)
            playlist->setNeedsUpdate(true);
        saveInCurrentBlock(*context);
    });
}

// ---- Removing podcasts.

void MTLibrary::deletePodcastWithUuid(const pf::String& uuid)
{
    deletePodcastWithUuid(uuid, true);
}

void MTLibrary::deletePodcastWithUuid(const pf::String& uuid, bool shouldSave)
{
    if (auto context = mainOrPrivateContext()) {
        context->performBlockAndWait([&] {
            // Forced, so saved episodes do not keep the podcast visible. With shouldSave false the
            // change stays pending in the context and the caller has to save it, as
            // deleteAllPodcasts does.
            _deletePodcastWithUuid(uuid, true, *context);
            if (shouldSave)
                saveInCurrentBlock(*context);
        });
    }
    // Both flags are raised whether or not a podcast was found or a context was available.
    MTSyncUtil::setSyncDirtyFlag(true);
    MTSyncUtil::setPlaylistSyncDirtyFlag(true);
}

void MTLibrary::deleteFromSyncPodcastsWithUuids(const std::vector<pf::String>& uuids)
{
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    // The strong reference keeps the library alive until the queued block has run. It requires
    // that the library is already owned by a shared_ptr.
    auto self = std::static_pointer_cast<MTLibrary>(shared_from_this());
    context->performBlock([self, context, uuids] {
        // Not forced: a podcast with saved episodes is kept as orphaned rather than hidden. The
        // whole batch shares the one save that follows.
        for (auto& uuid : uuids)
            self->_deletePodcastWithUuid(uuid, false, *context);
        saveInCurrentBlock(*context);
    });
}

// Removes no podcast row, whatever the outcome; the row is deleted in _deletePodcast. It must run
// in the context's block and leaves saving to the caller.
void MTLibrary::_deletePodcastWithUuid(const pf::String& uuid, bool forced, pf::ManagedObjectContext& context)
{
    auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(context, uuid);
    if (!podcast)
        return;
    auto savedEpisodes = countOfObjectsInEntity(context, kMTEpisodeEntityName,
        Predicate_MTAdditions::AND(
            MTEpisode::predicateForAllEpisodesOnPodcastUuid(uuid), MTEpisode::predicateForSaved(true)));
    // With 3 saved episodes and forced false the podcast is orphaned and unsubscribed, but stays
    // visible. With none saved, or with forced true, it is hidden and its playlist settings are
    // deleted.
    if (!savedEpisodes || forced) {
        podcast->setHidden(true);
        for (auto& setting : podcast->playlistSettings()) {
            // The playlist is reached through the setting, so it has to be marked before the
            // setting is deleted. The mark records that its contents need working out again.
            if (auto playlist = setting->playlist())
                playlist->setNeedsUpdate(true);
            context.deleteObject(setting);
        }
    } else {
        podcast->setOrphanedFromCloud(true);
        podcast->setSubscribed(false);
    }
}

void MTLibrary::_deletePodcastWithId(const pf::ManagedObjectIDRef& objectID, pf::ManagedObjectContext& context)
{
    if (auto podcast = ManagedObjectContext_MTPodcast::existingPodcastWithID(context, objectID))
        _deletePodcast(podcast, context);
}

// Removes the podcast row itself together with its episodes and category links, then saves. Call
// it inside the context's block.
void MTLibrary::_deletePodcast(const std::shared_ptr<MTPodcast>& podcast, pf::ManagedObjectContext& context)
{
    if (!podcast)
        return;
    auto podcastUuid = podcast->uuid();
    // A failed fetch counts as no episodes and the podcast is still removed. Episodes left behind
    // that way match the test in deleteOrphanedEpisodes, since their podcast uuid no longer
    // belongs to a podcast.
    auto episodeUuids = fetchStrings(
        context, kMTEpisodeEntityName, MTEpisode::predicateForAllEpisodesOnPodcastUuid(podcastUuid), kEpisodeUuid)
                            .value_or(std::vector<pf::String> {});
    std::set<pf::String> uuidSet(episodeUuids.begin(), episodeUuids.end());
    _deleteEpisodeUuids(uuidSet, true, false);

    // The links are found by the podcast's uuid and deleted one by one, so that no link row keeps
    // naming a podcast that is gone.
    auto links = objectIdsInEntity(context, kMTPodcastCategoryEntityName,
        pf::Predicate::withFormat("%K = %@", kPodcastCategoryPodcastUuid, podcastUuid), {});
    for (auto& link : links) {
        // An id can stand for an object that no longer exists; such a link is skipped.
        if (auto object = context.existingObjectWithID(link))
            context.deleteObject(object);
    }
    MTInitializeLogCategories();
    MTLogCategoryDatabase.info(
        "Deleting podcast %@ with %lu episodes", pf::Private(podcastUuid), static_cast<unsigned long>(uuidSet.size()));
    context.deleteObject(podcast);
    saveInCurrentBlock(context);
}

void MTLibrary::deleteAllPodcasts()
{
    MTInitializeLogCategories();
    MTLogCategoryDatabase.info("Deleting all Podcasts");
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    context->performBlockAndWait([&] {
        auto podcasts = cast<MTPodcast>(
            objectsInEntity(*context, kMTPodcastEntityName, MTPodcast::predicateForAllPodcasts(), {}));
        // Each podcast is hidden without a save of its own, so 40 podcasts cost one save below
        // instead of 40. The call enters performBlockAndWait again from within a block, so that
        // function has to remain reentrant.
        for (auto& podcast : podcasts)
            deletePodcastWithUuid(podcast->uuid(), false);
        if (!podcasts.empty())
            saveInCurrentBlock(*context);
    });
}

// ---- Removing stations.

void MTLibrary::deletePlaylist(const std::shared_ptr<MTPlaylist>& playlist)
{
    if (!playlist)
        return;
    // Works in the context the playlist belongs to, not one chosen by the library, because a
    // managed object may only be changed through its own context. A playlist without one is left
    // alone.
    auto context = playlist->managedObjectContext();
    if (!context)
        return;
    performBlockAndWaitWithSave(*context, [&] {
        playlist->setHidden(true);
        ManagedObjectContext_MTPlaylist::deletePlaylist(*context, playlist);
        MTSyncUtil::setPlaylistSyncDirtyFlag(true);
    });
}

void MTLibrary::deleteStationWithUuid(const pf::String& uuid)
{
    MTInitializeLogCategories();
    MTLogCategoryDatabase.info("Deleting station with uuid: %@", pf::Private(uuid));
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    // A uuid without a playlist gives a null pointer, which deletePlaylist ignores.
    context->performBlockAndWait(
        [&] { deletePlaylist(ManagedObjectContext_MTPlaylist::playlistForUuid(*context, uuid)); });
}

void MTLibrary::deleteAllTopLevelStationsExcludingFolders()
{
    MTInitializeLogCategories();
    MTLogCategoryDatabase.info("Deleting all Stations");
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    context->performBlockAndWait([&] {
        auto playlists = cast<MTPlaylist>(objectsInEntity(*context, kMTPlaylistEntityName,
            ManagedObjectContext_MTPlaylist::topLevelPlaylistsExcludingFoldersPredicate(), {}));
        // No save is needed after the loop, because deletePlaylist wraps each removal in its own
        // saving block.
        for (auto& playlist : playlists)
            deletePlaylist(playlist);
    });
}

// ---- Removing episodes.

void MTLibrary::deleteEpisodeUuids(const std::set<pf::String>& uuids)
{
    _deleteEpisodeUuids(uuids, false);
}

void MTLibrary::_deleteEpisodeUuids(const std::set<pf::String>& uuids, bool forced)
{
    _deleteEpisodeUuids(uuids, forced, true);
}

// The overload that does the work. The shorter ones fill in forced as false and save as true; with
// save false the deletions stay pending in the context. Uuids that match no episode are ignored.
void MTLibrary::_deleteEpisodeUuids(const std::set<pf::String>& uuids, bool forced, bool save)
{
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    context->performBlockAndWait([&] {
        auto episodes = cast<MTEpisode>(objectsInEntity(*context, kMTEpisodeEntityName,
            pf::Predicate::withFormat("%K IN %@", kEpisodeUuid, valuesOf(uuids)), {}, false));
        removeEpisodes(episodes, forced, *context);
        if (save)
            saveInCurrentBlock(*context);
    });
}

void MTLibrary::removeEpisodes(
    const std::vector<std::shared_ptr<MTEpisode>>& episodes, bool forced, pf::ManagedObjectContext& context)
{
    // The library keeps no files of its own for an episode: removing one is deleting the object.
    for (auto& episode : episodes) {
        // Forced removal skips the canDeleteEpisode check entirely. Otherwise a refused episode
        // stays in place, and the caller is not told which ones were kept.
        if (forced || canDeleteEpisode(*episode))
            context.deleteObject(episode);
    }
}

// An episode is an orphan when no podcast row carries its podcast uuid. With podcasts P1 and P2,
// an episode of P1 stays and one of P3 is deleted.
void MTLibrary::deleteOrphanedEpisodes()
{
    auto context = mainOrPrivateContext();
    if (!context)
        return;
    context->performBlockAndWait([&] {
        // Takes every podcast, hidden ones included, so episodes of a podcast that was merely
        // hidden are not orphans. A successful fetch with no podcasts at all makes every episode
        // one.
        auto podcastUuids
            = fetchStrings(*context, kMTPodcastEntityName, Predicate_MTAdditions::truePredicate(), kPodcastUuid);
        // Without the podcasts' uuids every episode would look orphaned.
        if (!podcastUuids)
            return;
        auto orphans = fetchStrings(*context, kMTEpisodeEntityName,
            pf::Predicate::withFormat("NOT (%K IN %@)", kEpisodePodcastUuid, valuesOf(*podcastUuids)), kEpisodeUuid);
        if (!orphans)
            return;
        if (orphans->empty()) {
            GVLogger::sharedLogger()->logFile("MTLibrary", __LINE__, "No orphaned episodes");
            return;
        }
        // Episodes sharing a uuid collapse into one entry here, so the logged number counts
        // distinct uuids and not rows.
        std::set<pf::String> uuids(orphans->begin(), orphans->end());
        GVLogger::sharedLogger()->logFile(
            "MTLibrary", __LINE__, "Deleting %ld orphaned episodes...", static_cast<long>(uuids.size()));
        // Forced, so canDeleteEpisode cannot hold back an episode whose podcast is gone.
        _deleteEpisodeUuids(uuids, true, true);
    });
}
