/*
 * Turns a library plan into a SQLite store through a managed object context. Categories go in
 * first, then each show with its category links and episodes, and last the stations, which refer
 * to shows and episodes already saved. Work is saved in batches and the context is reset after
 * each one, so objects are passed on directly only within a show and are fetched again by uuid for
 * the stations. The summary is filled along the way, before the saves, so it describes the
 * database only once write() has returned true.
 */
#include "tools/podcast-library/LibraryDatabaseWriter.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/URL.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "podcasts/Classes/Database/MTCategory.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibraryModel.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"

#include <algorithm>
#include <unordered_map>

namespace {

using Object = pf::ManagedObject;

// Plain attributes go through this primitive setter; relationships are set with setObjectForKey or
// setObjectsForKey instead.
void set(Object& object, const char* key, pf::Value value)
{
    object.setPrimitiveValueForKey(value, key);
}

// Empty texts stay none, as a feed that leaves an element out.
void setText(Object& object, const char* key, const std::string& text)
{
    if (!text.empty())
        set(object, key, pf::Value(text));
}

// 0 means "not set": the attribute stays none.
void setTime(Object& object, const char* key, double seconds)
{
    // A date that falls exactly on the reference date cannot be written through here, because its
    // seconds are 0 as well; writePodcast sets such a date directly.
    if (seconds != 0)
        set(object, key, pf::Value(pf::Date::fromReferenceTime(seconds)));
}

std::string describe(const pf::ErrorRef& error)
{
    return error ? error->description().utf8() : std::string("unknown error");
}

// Counts the objects inserted since the last save and saves them together. The count is what
// callers report through inserted(), not something read from the context, so code that inserts
// more objects per show has to report more.
class Batch {
public:
    Batch(pf::ManagedObjectContext& context)
        : m_context(context)
    {
    }

    void inserted(size_t count) { m_pending += count; }
    bool isFull() const { return m_pending >= LibraryDatabaseWriter::batchSize; }

    bool save(std::string* error)
    {
        pf::ErrorRef saveError;
        // On failure the context is not reset and the count stays, and the caller is expected to
        // stop writing.
        if (!m_context.save(&saveError)) {
            if (error)
                *error = "cannot save the library database: " + describe(saveError);
            return false;
        }
        // Resetting lets go of the saved objects, which keeps memory bounded on large libraries.
        // Object references obtained before this point must not be used afterwards.
        m_context.reset();
        m_pending = 0;
        return true;
    }

private:
    pf::ManagedObjectContext& m_context;
    size_t m_pending { 0 };
};

void writeCategory(pf::ManagedObjectContext& context, const LibraryPlan::Category& category)
{
    auto object = context.insertNewObjectForEntityForName(kMTCategoryEntityName);
    set(*object, kCategoryUuid, pf::Value(category.uuid));
    set(*object, kCategoryName, pf::Value(category.name));
    // A top-level category has no parent uuid and leaves the attribute none, while its parent
    // store id is written whatever its value.
    setText(*object, kCategoryParentUuid, category.parentUuid);
    set(*object, kCategoryStoreId, pf::Value(category.storeId));
    set(*object, "parentStoreId", pf::Value(category.parentStoreId));
}

// The link is a row of its own holding two uuids rather than a relationship, so neither the
// podcast nor the category object has to be in the context. That is what allows categories to be
// saved and dropped long before the last show is written.
void linkCategory(pf::ManagedObjectContext& context, const std::string& podcastUuid, const std::string& categoryUuid)
{
    auto link = context.insertNewObjectForEntityForName(kMTPodcastCategoryEntityName);
    set(*link, kPodcastCategoryPodcastUuid, pf::Value(podcastUuid));
    set(*link, kPodcastCategoryCategoryUuid, pf::Value(categoryUuid));
}

// Author and media kind are taken from the show, the rest from the episode's plan. The podcast
// must be the object inserted in the current batch: a save between writePodcast and this call
// would reset the context it belongs to.
void writeEpisode(pf::ManagedObjectContext& context, const pf::ManagedObjectRef& podcast, const LibraryPlan::Show& show,
    const LibraryPlan::Episode& plan)
{
    auto episode = context.insertNewObjectForEntityForName(kMTEpisodeEntityName);
    auto& object = *episode;
    set(object, kEpisodeUuid, pf::Value(plan.uuid));
    set(object, kEpisodePodcastUuid, pf::Value(show.uuid));
    // The episode carries its show twice: as a uuid attribute above and as this relationship.
    episode->setObjectForKey(podcast, kEpisodePodcast);
    set(object, kEpisodeTitle, pf::Value(plan.title));
    set(object, kEpisodeAuthor, pf::Value(show.author));
    set(object, kEpisodeGuid, pf::Value(plan.guid));
    set(object, kEpisodeEnclosureUrl, pf::Value(plan.enclosureURL));
    set(object, kEpisodeWebpageURL, pf::Value(plan.webpageURL));
    set(object, kEpisodeDescription, pf::Value(plan.description));
    set(object, kEpisodeDescriptionHasHTML, pf::Value(!plan.descriptionWithoutHTML.empty()));
    // The HTML flag above is derived from this text: a non-empty plain version means that the
    // description has markup, and without one the attribute stays none.
    setText(object, kEpisodeDescriptionWithoutHTML, plan.descriptionWithoutHTML);
    set(object, kEpisodeUti, pf::Value(show.video ? "public.movie" : "public.audio"));
    set(object, kEpisodeMimeType, pf::Value(show.video ? "video/mp4" : "audio/mpeg"));
    set(object, kEpisodeAudio, pf::Value(!show.video));
    set(object, kEpisodeVideo, pf::Value(show.video));
    set(object, kEpisodeExternalType, pf::Value(false));
    set(object, kEpisodeByteSize, pf::Value(plan.byteSize));
    set(object, kEpisodeDuration, pf::Value(plan.duration));
    setTime(object, kEpisodePubDate, plan.pubDate);
    setTime(object, kEpisodeImportDate, plan.importDate);
    set(object, kEpisodeStoreTrackId, pf::Value(plan.storeTrackId));
    set(object, kEpisodeLevel, pf::Value(plan.level));
    set(object, kEpisodeSeasonNumber, pf::Value(plan.seasonNumber));
    set(object, kEpisodeEpisodeNumber, pf::Value(plan.episodeNumber));
    setText(object, kEpisodeEpisodeType, plan.episodeType);
    set(object, kEpisodeExplicit, pf::Value(plan.explicitContent));
    set(object, kEpisodeFeedDeleted, pf::Value(plan.feedDeleted));
    set(object, kEpisodePlayState, pf::Value(plan.playState));
    set(object, kEpisodePlayStateSource, pf::Value(plan.playStateSource));
    set(object, kEpisodePlayStateManuallySet, pf::Value(plan.playStateManuallySet));
    // An episode with no recorded play or mark has 0 in these times, so the attributes stay none
    // instead of showing the reference date.
    setTime(object, kEpisodePlayStateLastModifiedDate, plan.playStateLastModifiedDate);
    setTime(object, kEpisodeLastUserMarkedAsPlayedDate, plan.lastUserMarkedAsPlayedDate);
    setTime(object, kEpisodeLastDatePlayed, plan.lastDatePlayed);
    set(object, kEpisodePlayhead, pf::Value(plan.playhead));
    set(object, kEpisodePlayCount, pf::Value(plan.playCount));
    set(object, "hasBeenPlayed", pf::Value(plan.playCount > 0));
    set(object, kEpisodeBackCatalog, pf::Value(plan.backCatalog));
    set(object, kEpisodeIsNew, pf::Value(plan.isNew));
    set(object, kEpisodeIsNewSource, pf::Value(int64_t(2)));
    set(object, kEpisodeSaved, pf::Value(plan.saved));
    set(object, kEpisodeSentNotification, pf::Value(true));
    set(object, kEpisodeUnplayedTab, pf::Value(plan.unplayedTab));
    set(object, kEpisodeUserEpisode, pf::Value(plan.userEpisode));
    set(object, kEpisodeListenNowEpisode, pf::Value(plan.listenNow));
    // The metadata timestamp repeats the time of the last play state change and is none when there
    // was none.
    setTime(object, kEpisodeMetadataTimestamp, plan.playStateLastModifiedDate);
    set(object, kEpisodeMetadataFirstSyncEligible, pf::Value(true));
    set(object, "visible", pf::Value(true));
}

// Inserts the show and up to two category links, and returns the show so that its episodes can be
// attached. The episodes are passed in because several of the show's dates and its next episode
// are derived from them.
pf::ManagedObjectRef writePodcast(pf::ManagedObjectContext& context, const LibraryPlan& plan,
    const LibraryPlan::Show& show, const std::vector<LibraryPlan::Episode>& episodes)
{
    auto podcast = context.insertNewObjectForEntityForName(kMTPodcastEntityName);
    auto& object = *podcast;
    // The show holds an index into the plan's categories, not a uuid, so it has to be below their
    // count.
    const auto& category = plan.categories[show.category];
    set(object, kPodcastUuid, pf::Value(show.uuid));
    set(object, kPodcastTitle, pf::Value(show.title));
    set(object, kPodcastAuthor, pf::Value(show.author));
    set(object, kPodcastProvider, pf::Value(show.provider));
    set(object, kPodcastCategory, pf::Value(category.name));
    set(object, kPodcastDescription, pf::Value(show.description));
    set(object, kPodcastFeedUrl, pf::Value(show.feedURL));
    set(object, kPodcastWebpageURL, pf::Value(show.webpageURL));
    set(object, kPodcastImageUrl, pf::Value(show.imageURL));
    // An id of 0 means the show is not in the store and gets no page addresses. For an id of 42
    // the first address ends in "id42" and the second in "42". The id attributes further down are
    // written even when it is 0.
    if (show.storeCollectionId) {
        std::string page = "https://podcasts.example.com/show/id" + std::to_string(show.storeCollectionId);
        set(object, "storeCleanURL", pf::Value(page));
        set(object, "storeShortURL", pf::Value("https://pod.example.com/" + std::to_string(show.storeCollectionId)));
    }
    setText(object, kPodcastShowTypeInFeed, show.showTypeInFeed);
    set(object, kPodcastSubscribed, pf::Value(show.subscribed));
    set(object, kPodcastNotifications, pf::Value(show.notifications));
    set(object, kPodcastHidden, pf::Value(show.hidden));
    set(object, kPodcastFlags, pf::Value(show.flags()));
    set(object, kPodcastSortOrder, pf::Value(show.sortOrder));
    set(object, kPodcastStoreCollectionId, pf::Value(show.storeCollectionId));
    set(object, kPodcastPID, pf::Value(show.storeCollectionId));
    set(object, kPodcastEpisodeLimit, pf::Value(show.episodeLimit));
    set(object, kPodcastDeletePlayedEpisodes, pf::Value(show.deletePlayedEpisodes));
    set(object, kPodcastDarkCount, pf::Value(show.darkCount));
    set(object, kPodcastDarkCountLocal, pf::Value(show.darkCount));
    set(object, kPodcastUpdateInterval, pf::Value(LibraryPlan::defaultSettingMark));
    set(object, kPodcastShowTypeSetting, pf::Value(int64_t(show.showType)));
    set(object, kPodcastAutoDownloadType, pf::Value(int64_t(LibraryPlan::defaultAutoDownloadMark)));
    set(object, kPodcastUpdateAvg, pf::Value(show.updateAverage));
    set(object, kPodcastUpdateStdDev, pf::Value(show.updateAverage / 10));

    double lastPlayed = 0;
    // The modified date is the latest of the show being added and any episode being played or
    // marked as played. With a show added at 100 and an episode played at 250 and marked at 300,
    // modified is 300 and lastPlayed is 250. If nothing was played, lastPlayed stays 0 and its
    // attribute none.
    double modified = show.addedDate;
    for (auto& episode : episodes) {
        lastPlayed = std::max(lastPlayed, episode.lastDatePlayed);
        modified = std::max({ modified, episode.lastDatePlayed, episode.lastUserMarkedAsPlayedDate });
        // If several episodes are flagged, the last one in the list becomes the next episode.
        if (episode.listenNow)
            set(object, kPodcastNextEpisodeUuid, pf::Value(episode.uuid));
    }
    setTime(object, kPodcastAddedDate, show.addedDate);
    // A show without episodes was never updated: its updated date is the reference date itself.
    set(object, kPodcastUpdatedDate, pf::Value(pf::Date::fromReferenceTime(episodes.empty() ? 0 : show.latestPubDate)));
    // Unlike the updated date, this one stays none for a show without episodes.
    setTime(object, kPodcastFeedChangedDate, episodes.empty() ? 0 : show.latestPubDate);
    setTime(object, kPodcastLastDatePlayed, lastPlayed);
    setTime(object, kPodcastModifiedDate, modified);
    setTime(object, kPodcastLastTouchDate, show.lastTouchDate);

    // A show is linked to its own category and also to the parent, if there is one. Together with
    // the podcast that makes at most three objects, the 3 that write() adds to the batch for each
    // show.
    linkCategory(context, show.uuid, category.uuid);
    if (!category.parentUuid.empty())
        linkCategory(context, show.uuid, category.parentUuid);
    return podcast;
}

// Fetches all the objects with one IN query and keys them by uuid. The result holds one entry per
// distinct uuid and leaves out those not found, so a caller can detect missing objects by
// comparing sizes, provided its list has no duplicates. An empty map comes back for an empty list
// and also on failure, and only the error text tells these apart.
std::unordered_map<std::string, pf::ManagedObjectRef> fetchByUuid(
    pf::ManagedObjectContext& context, const char* entity, const std::vector<std::string>& uuids, std::string* error)
{
    std::unordered_map<std::string, pf::ManagedObjectRef> objects;
    if (uuids.empty())
        return objects;
    pf::Array values;
    for (auto& uuid : uuids)
        values.push_back(pf::Value(uuid));
    pf::FetchRequest request(entity);
    request.setPredicate(pf::Predicate::withFormat("uuid IN %@", pf::Value(std::move(values))));
    pf::ErrorRef fetchError;
    auto results = context.executeFetchRequest(request, &fetchError);
    if (!results) {
        if (error)
            *error = "cannot read back the library database: " + describe(fetchError);
        return objects;
    }
    for (auto& value : *results) {
        auto object = value.objectAs<pf::ManagedObject>();
        objects.emplace(object->stringForKey("uuid").utf8(), object);
    }
    return objects;
}

// Needs all shows and episodes to be saved already, since it reads them back from the store. The
// objects it inserts are not reported to the batch, so the caller has to save afterwards
// regardless of the count.
bool writeStations(
    pf::ManagedObjectContext& context, const LibraryPlan& plan, LibrarySummary& summary, std::string* error)
{
    if (plan.stations.empty())
        return true;
    std::vector<std::string> podcastUuids;
    // Each station's episode list is kept in the plan's order for the loop below, while the
    // combined list is sorted for the fetch.
    std::vector<std::vector<std::string>> stationEpisodes;
    std::vector<std::string> episodeUuids;
    for (auto& station : plan.stations) {
        for (size_t index : station.shows)
            podcastUuids.push_back(plan.shows[index].uuid);
        stationEpisodes.push_back(plan.episodesForStation(station));
        episodeUuids.insert(episodeUuids.end(), stationEpisodes.back().begin(), stationEpisodes.back().end());
    }
    // Stations may share shows and episodes, and the size check below only works on distinct
    // uuids. Stations with shows A, B and B, C give A, B, B, C, which shrinks to three, the number
    // of entries the fetched map will have.
    std::sort(podcastUuids.begin(), podcastUuids.end());
    podcastUuids.erase(std::unique(podcastUuids.begin(), podcastUuids.end()), podcastUuids.end());
    std::sort(episodeUuids.begin(), episodeUuids.end());
    episodeUuids.erase(std::unique(episodeUuids.begin(), episodeUuids.end()), episodeUuids.end());

    std::string fetchError;
    auto podcasts = fetchByUuid(context, kMTPodcastEntityName, podcastUuids, &fetchError);
    auto episodes = fetchByUuid(context, kMTEpisodeEntityName, episodeUuids, &fetchError);
    // Once the sizes match, each uuid is known to be in its map, so the at() lookups below cannot
    // throw.
    if (!fetchError.empty() || podcasts.size() != podcastUuids.size() || episodes.size() != episodeUuids.size()) {
        if (error)
            *error = fetchError.empty() ? "the library database lost shows or episodes of its stations" : fetchError;
        return false;
    }

    for (size_t s = 0; s < plan.stations.size(); ++s) {
        const auto& station = plan.stations[s];
        auto playlist = context.insertNewObjectForEntityForName(kMTPlaylistEntityName);
        set(*playlist, kPlaylistUuid, pf::Value(station.uuid));
        set(*playlist, kPlaylistTitle, pf::Value(station.title));
        set(*playlist, kPlaylistSortOrder, pf::Value(station.sortOrder));
        set(*playlist, kPlaylistContainerOrder, pf::Value(station.sortOrder));
        // Both dates lie one hour (3600 s) before the plan's reference time and do not depend on
        // the clock.
        setTime(*playlist, "updatedDate", LibraryPlan::referenceNow - 3600);
        setTime(*playlist, "generatedDate", LibraryPlan::referenceNow - 3600);

        // The default settings belong to no podcast and are not part of the settings list below. A
        // station with 3 shows therefore gets 4 settings objects.
        auto defaults = context.insertNewObjectForEntityForName(kMTPodcastPlaylistSettingsEntityName);
        set(*defaults, kPlaylistSettingUuid, pf::Value(station.defaultSettingsUuid));
        set(*defaults, kPlaylistSettingVisible, pf::Value(true));
        playlist->setObjectForKey(defaults, kPlaylistDefaultSettings);

        std::vector<pf::ManagedObjectRef> members;
        std::vector<pf::ManagedObjectRef> settings;
        // settingsUuids and episodesToShow run parallel to shows, so each needs an entry for every
        // show. The position in that list becomes the setting's sort order.
        for (size_t i = 0; i < station.shows.size(); ++i) {
            auto podcast = podcasts.at(plan.shows[station.shows[i]].uuid);
            auto setting = context.insertNewObjectForEntityForName(kMTPodcastPlaylistSettingsEntityName);
            set(*setting, kPlaylistSettingUuid, pf::Value(station.settingsUuids[i]));
            set(*setting, kPlaylistSettingEpisodesToShow, pf::Value(station.episodesToShow[i]));
            set(*setting, kPlaylistSettingSortOrder, pf::Value(int64_t(i)));
            set(*setting, kPlaylistSettingVisible, pf::Value(true));
            setting->setObjectForKey(podcast, kPlaylistSettingPodcast);
            members.push_back(podcast);
            settings.push_back(setting);
        }
        playlist->setObjectsForKey(members, kPlaylistPodcasts);
        playlist->setObjectsForKey(settings, kPlaylistSettings);

        // Resolved in the order of the station's own list, not in the sorted order used for the
        // fetch.
        std::vector<pf::ManagedObjectRef> listed;
        for (auto& uuid : stationEpisodes[s])
            listed.push_back(episodes.at(uuid));
        playlist->setObjectsForKey(listed, kPlaylistEpisodes);
        // Stations list only episodes not played yet.
        set(*playlist, kPlaylistUnplayedCount, pf::Value(int64_t(listed.size())));
        summary.noteStation(station, listed.size());
    }
    return true;
}

} // namespace

LibraryDatabaseWriter::LibraryDatabaseWriter(const LibraryPlan& plan, LibrarySummary& summary, Progress progress)
    : m_plan(plan)
    , m_summary(summary)
    , m_progress(std::move(progress))
{
}

// Creates the store at the path, writes everything in one block on the context's queue and
// detaches the store again, whether or not the writing worked. A failure inside the block leaves
// its text in message and written at false; the caller's error is set only through fail(), so it
// may be null.
bool LibraryDatabaseWriter::write(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };

    auto coordinator = pf::PersistentStoreCoordinator::create(MTLibraryModel::create());
    // The options the library opens its store with.
    pf::Dictionary options {
        { pf::SQLitePragmasOption, pf::Value(pf::Dictionary { { "journal_mode", pf::Value("WAL") } }) },
        { pf::MigratePersistentStoresAutomaticallyOption, pf::Value(false) },
        { pf::PersistentStoreFileProtectionKey, pf::Value(pf::FileProtectionNone) },
    };
    pf::ErrorRef addError;
    auto store = coordinator->addPersistentStore(
        pf::SQLiteStoreType, pf::String(), pf::URL::fileURL(pf::String(path)), options, &addError);
    if (!store)
        return fail("cannot create the library database " + path + ": " + describe(addError));

    auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::PrivateQueue);
    context->setPersistentStoreCoordinator(coordinator);
    context->setName("podcast-library");

    bool written = false;
    std::string message;
    try {
        context->performBlockAndWait([&] {
            // The batch lives inside the block, so the inserts, saves and resets all happen on the
            // context's private queue.
            Batch batch(*context);
            for (auto& category : m_plan.categories)
                writeCategory(*context, category);
            batch.inserted(m_plan.categories.size());

            int64_t episodesWritten = 0;
            for (auto& show : m_plan.shows) {
                // Episodes are requested one show at a time, so this loop never holds the lists of
                // the whole library.
                auto episodes = m_plan.episodesForShow(show);
                auto podcast = writePodcast(*context, m_plan, show, episodes);
                m_summary.noteShow(show);
                for (auto& episode : episodes) {
                    writeEpisode(*context, podcast, show, episode);
                    m_summary.noteEpisode(show, episode);
                }
                episodesWritten += int64_t(episodes.size());
                batch.inserted(3 + episodes.size());
                // Fullness is checked only after a complete show, because the episodes need its
                // podcast object, which a save would drop. A batch can therefore exceed the limit:
                // if that were 1000, with 20 categories pending and shows of 400 episodes, the
                // count would go 423, 826, 1229 and be saved at 1229.
                if (batch.isFull()) {
                    if (!batch.save(&message))
                        return;
                    // Reported after the save, so the number covers only episodes that are in the
                    // store.
                    if (m_progress)
                        m_progress(episodesWritten, m_plan.totalEpisodes);
                }
            }
            // Saves the remainder of the last batch even if it is not full, so that the stations
            // find every show and episode.
            if (!batch.save(&message))
                return;
            if (!writeStations(*context, m_plan, m_summary, &message) || !batch.save(&message))
                return;
            // The last batch is rarely full, so this final call brings the progress up to the
            // total.
            if (m_progress)
                m_progress(episodesWritten, m_plan.totalEpisodes);
            // Set as the very last step, so each early return above and each exception counts as a
            // failure.
            written = true;
        });
    } catch (const pf::Exception& exception) {
        message = "cannot write the library database: " + exception.reason().utf8();
    }
    // The context refers to the coordinator, so it is released before the store is removed from
    // it.
    context = nullptr;
    pf::ErrorRef removeError;
    coordinator->removePersistentStore(store, &removeError);
    if (!written)
        return fail(message);
    return true;
}
