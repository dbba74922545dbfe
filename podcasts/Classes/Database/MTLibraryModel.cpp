/*
 * Builds the library's object model in code, one function per entity or group of entities, and
 * writes the resource that marks an app bundle as carrying it. create() runs the declare functions
 * on a fresh model and finalizes it last. Relationships are declared from both sides, each naming
 * the other as its inverse, so a change to one declare function often needs its partner changed
 * too. An existing database must match these declarations to be opened without migration, so
 * attribute names and types are part of the stored format.
 */
#include "podcasts/Classes/Database/MTLibraryModel.h"

#include "podcasts/Classes/Database/MTCategory.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>

using pf::AttributeType;

namespace {

// Scalars start at zero (or NO), the way the app's store declares them; texts, dates and objects start as none.
void addAttributes(pf::EntityDescription& entity, AttributeType type, std::initializer_list<const char*> names)
{
    // The type given for the list applies to each name in it, so attributes are grouped by type
    // rather than by meaning. All integer widths share one int64_t zero as default, and both
    // floating types share 0.0.
    for (auto* name : names) {
        auto& attribute = entity.addAttribute(name, type);
        switch (type) {
        case AttributeType::Integer16:
        case AttributeType::Integer32:
        case AttributeType::Integer64:
            attribute.setDefaultValue(pf::Value(int64_t(0)));
            break;
        case AttributeType::Double:
        case AttributeType::Float:
            attribute.setDefaultValue(pf::Value(0.0));
            break;
        case AttributeType::Boolean:
            attribute.setDefaultValue(pf::Value(false));
            break;
        // String, Date and Transformable end up here. A new scalar type would also start as none
        // unless it gets a case above.
        default:
            break;
        }
    }
}

// Shared by the entities that have a uuid. The podcast-category link and the
// kMTUPPMetadataEntityName entity are declared without one, which is why MTManagedObjectContext
// checks for the attribute before it reads a uuid for its cache.
void addUuid(pf::EntityDescription& entity)
{
    entity.addAttribute("uuid", AttributeType::String).setIndexed(true);
}

// The relationships refer to entities that are added to the model only later, by the other declare
// functions. They are given by name, so the order of the declare functions does not matter as long
// as all have run before finalize().
void declarePodcast(pf::ManagedObjectModel& model)
{
    auto& podcast = model.addEntity(kMTPodcastEntityName);
    podcast.setManagedObjectClass<MTPodcast>("MTPodcast");
    addUuid(podcast);
    addAttributes(podcast, AttributeType::String,
        { kPodcastTitle, kPodcastAuthor, kPodcastProvider, kPodcastCategory, kPodcastDescription, kPodcastFeedUrl,
            kPodcastUpdatedFeedUrl, kPodcastWebpageURL, kPodcastImageUrl, "storeCleanURL", "storeShortURL",
            kPodcastShowTypeInFeed, kPodcastNextEpisodeUuid });
    addAttributes(podcast, AttributeType::Boolean,
        { kPodcastSubscribed, kPodcastNotifications, kPodcastHidden, kPodcastOrphanedFromCloud,
            kPodcastShowPlacardForOrphanedFromCloud, kPodcastShowPlacardForRemovePlayedEpisodes,
            kPodcastShowPlacardForSavedEpisodes, "autoDownload" });
    addAttributes(podcast, AttributeType::Integer64,
        { kPodcastFlags, kPodcastSortOrder, kPodcastStoreCollectionId, kPodcastPID, kPodcastEpisodeLimit,
            kPodcastDeletePlayedEpisodes, "keepEpisodes", kPodcastDarkCount, kPodcastDarkCountLocal,
            kPodcastUpdateInterval, kPodcastShowTypeSetting });
    addAttributes(podcast, AttributeType::Integer32, { kPodcastAutoDownloadType });
    addAttributes(podcast, AttributeType::Date,
        { kPodcastAddedDate, kPodcastUpdatedDate, "downloadedDate", kPodcastLastDatePlayed, kPodcastLastTouchDate,
            kPodcastModifiedDate, kPodcastFeedChangedDate, "lastStoreEpisodesInfoCheckDate",
            "lastStorePodcastInfoCheckDate" });
    addAttributes(podcast, AttributeType::Double, { kPodcastUpdateAvg, kPodcastUpdateStdDev });

    // Deleting a podcast deletes its episodes with it. The two relationships below set no rule and
    // keep the default of addRelationship, so Cascade is not asked for on stations or their
    // settings.
    podcast.addRelationship("episodes", kMTEpisodeEntityName, kEpisodePodcast, true)
        .setDeleteRule(pf::DeleteRule::Cascade);
    podcast.addRelationship("playlists", kMTPlaylistEntityName, kPlaylistPodcasts, true);
    podcast.addRelationship("playlistSettings", kMTPodcastPlaylistSettingsEntityName, kPlaylistSettingPodcast, true);
}

void declareEpisode(pf::ManagedObjectModel& model)
{
    auto& episode = model.addEntity(kMTEpisodeEntityName);
    episode.setManagedObjectClass<MTEpisode>("MTEpisode");
    addUuid(episode);
    // A plain copy of the podcast's key next to the kEpisodePodcast relationship, indexed so that
    // episodes can be found by it without going through the podcast. The model does not tie the
    // two together: code that moves an episode to another podcast has to set both.
    episode.addAttribute(kEpisodePodcastUuid, AttributeType::String).setIndexed(true);
    addAttributes(episode, AttributeType::String,
        { kEpisodeTitle, kEpisodeCleanedTitle, kEpisodeMelvikTitle, kEpisodeMelvikSubtitle, kEpisodeAuthor,
            kEpisodeCategory, kEpisodeGuid, kEpisodeEnclosureUrl, kEpisodeWebpageURL, kEpisodeDescription,
            kEpisodeDescriptionWithoutHTML, kEpisodeUti, kEpisodeMimeType, kEpisodeAssetURL,
            kEpisodeDownloadManagerPath, "downloadPath", kEpisodeEpisodeType, kEpisodeMetadataIdentifier });
    // Attributed text, kept as an archived value.
    episode.addAttribute(kEpisodeDescriptionWithHTML, AttributeType::Transformable);
    addAttributes(episode, AttributeType::Boolean,
        { kEpisodeDescriptionHasHTML, kEpisodeAudio, kEpisodeVideo, kEpisodeExternalType, kEpisodeExplicit,
            kEpisodeFeedDeleted, kEpisodeFromMelvik, kEpisodePlayStateManuallySet, "hasBeenPlayed", kEpisodeBackCatalog,
            kEpisodeIsNew, kEpisodeSaved, kEpisodeSuppressAutoDownload, kEpisodeSentNotification, kEpisodeUnplayedTab,
            kEpisodeUserEpisode, kEpisodeListenNowEpisode, kEpisodeMetadataFirstSyncEligible, "visible", "userDeleted",
            "manuallyAdded" });
    addAttributes(episode, AttributeType::Integer64,
        { kEpisodeByteSize, kEpisodePersistentID, kEpisodeStoreTrackId, kEpisodeLevel, kEpisodeTrackNum,
            kEpisodeSeasonNumber, kEpisodeEpisodeNumber, kEpisodePlayState, kEpisodePlayStateSource, kEpisodePlayCount,
            kEpisodeIsNewSource, kEpisodeFlags });
    addAttributes(episode, AttributeType::Integer32, { kEpisodeImportSource });
    addAttributes(episode, AttributeType::Double, { kEpisodeDuration });
    // The playhead is a Float while the duration above is a Double, so a position read back
    // carries only single precision. Both start at 0.0.
    addAttributes(episode, AttributeType::Float, { kEpisodePlayhead });
    addAttributes(episode, AttributeType::Date,
        { kEpisodePubDate, kEpisodeImportDate, kEpisodeDownloadDate, kEpisodePlayStateLastModifiedDate,
            kEpisodeLastUserMarkedAsPlayedDate, kEpisodeLastDatePlayed, kEpisodeMetadataTimestamp });

    // The to-one end of the podcast's "episodes". No rule is set on this side: the cascade is
    // declared only from podcast to episodes, so deleting an episode is not asked to take its
    // podcast along.
    episode.addRelationship(kEpisodePodcast, kMTPodcastEntityName, "episodes");
    episode.addRelationship(kEpisodePlaylists, kMTPlaylistEntityName, kPlaylistEpisodes, true);
    episode.addRelationship(kEpisodeSettings, kMTPodcastPlaylistSettingsEntityName, "episodes", true);
}

// A station owns its settings but not its content: Cascade is set on the two settings
// relationships, while episodes and podcasts keep the default rule. Deleting a station thus
// removes its per-show settings and its default settings, without a cascade to the shows or
// episodes it lists.
void declarePlaylist(pf::ManagedObjectModel& model)
{
    auto& playlist = model.addEntity(kMTPlaylistEntityName);
    playlist.setManagedObjectClass<MTPlaylist>("MTPlaylist");
    addUuid(playlist);
    addAttributes(playlist, AttributeType::String, { kPlaylistTitle });
    addAttributes(playlist, AttributeType::Integer64,
        { kPlaylistMediaLibraryId, kPlaylistParentMediaLibraryId, kPlaylistUnplayedCount, kPlaylistDownloadedCount,
            kPlaylistFlags, kPlaylistSortOrder });
    addAttributes(playlist, AttributeType::Integer32, { kPlaylistContainerOrder });
    addAttributes(playlist, AttributeType::Boolean, { kPlaylistHidden });
    addAttributes(playlist, AttributeType::Date, { "updatedDate", "generatedDate" });

    playlist.addRelationship(kPlaylistEpisodes, kMTEpisodeEntityName, kEpisodePlaylists, true, true);
    playlist.addRelationship(kPlaylistPodcasts, kMTPodcastEntityName, "playlists", true, true);
    playlist
        .addRelationship(kPlaylistSettings, kMTPodcastPlaylistSettingsEntityName, kPlaylistSettingPlaylist, true, true)
        .setDeleteRule(pf::DeleteRule::Cascade);
    // Kept apart from kPlaylistSettings, with an inverse of its own, "playlistIfDefault". A
    // settings object can therefore tell whether it serves a station as the default or as the
    // entry for one show.
    playlist.addRelationship(kPlaylistDefaultSettings, kMTPodcastPlaylistSettingsEntityName, "playlistIfDefault")
        .setDeleteRule(pf::DeleteRule::Cascade);
    // Bookkeeping of a station's changes; the episodes do not point back.
    playlist.addRelationship(kPlaylistDeletedEpisodes, kMTEpisodeEntityName, pf::String(), true);
    playlist.addRelationship("addedEpisodes", kMTEpisodeEntityName, pf::String(), true);
}

// One entity serves both roles a station has for settings, so it carries two links back to the
// playlist entity: kPlaylistSettingPlaylist for a per-show entry and "playlistIfDefault" for the
// default one. Each must stay paired with its own relationship in declarePlaylist.
void declarePlaylistSettings(pf::ManagedObjectModel& model)
{
    auto& settings = model.addEntity(kMTPodcastPlaylistSettingsEntityName);
    settings.setManagedObjectClass<MTPodcastPlaylistSettings>("MTPodcastPlaylistSettings");
    addUuid(settings);
    addAttributes(settings, AttributeType::Integer64,
        { kPlaylistSettingEpisodesToShow, kPlaylistSettingMediaType, kPlaylistSettingSortOrder, "playOrder", "flags" });
    addAttributes(settings, AttributeType::Integer32, { kPlaylistSettingDownloaded });
    addAttributes(settings, AttributeType::Boolean, { kPlaylistSettingShowPlayedEpisodes, kPlaylistSettingVisible });

    settings.addRelationship(kPlaylistSettingPodcast, kMTPodcastEntityName, "playlistSettings");
    settings.addRelationship(kPlaylistSettingPlaylist, kMTPlaylistEntityName, kPlaylistSettings);
    settings.addRelationship("playlistIfDefault", kMTPlaylistEntityName, kPlaylistDefaultSettings);
    settings.addRelationship("episodes", kMTEpisodeEntityName, kEpisodeSettings, true, true);
}

void declareCategories(pf::ManagedObjectModel& model)
{
    auto& category = model.addEntity(kMTCategoryEntityName);
    category.setManagedObjectClass<MTCategory>("MTCategory");
    addUuid(category);
    addAttributes(category, AttributeType::String, { kCategoryName });
    // The parent is referred to by its uuid text, not by a relationship, so the category tree has
    // no delete rule: removing a parent leaves this value in its children until code changes it.
    category.addAttribute(kCategoryParentUuid, AttributeType::String).setIndexed(true);
    addAttributes(category, AttributeType::Integer64, { kCategoryStoreId, "parentStoreId" });

    // Joins podcasts and categories by two uuid strings, each indexed so that the link can be
    // searched from either end. With no relationships, no cascade reaches these rows when a
    // podcast or category is deleted; they have to be removed by code.
    auto& link = model.addEntity(kMTPodcastCategoryEntityName);
    link.addAttribute(kPodcastCategoryPodcastUuid, AttributeType::String).setIndexed(true);
    link.addAttribute(kPodcastCategoryCategoryUuid, AttributeType::String).setIndexed(true);
}

void declareThemeAndMetadata(pf::ManagedObjectModel& model)
{
    // Neither entity in this function sets a managed object class or has a relationship, so their
    // values are reached by key and their rows are not touched by deletes elsewhere.
    auto& theme = model.addEntity("MTTheme");
    addUuid(theme);
    addAttributes(theme, AttributeType::Transformable, { "backgroundColor", "primaryTextColor", "secondaryTextColor" });
    addAttributes(theme, AttributeType::Boolean, { "isBackgroundLight" });

    auto& metadata = model.addEntity(kMTUPPMetadataEntityName);
    // The same key constant names an attribute of the episode, which is how a record and an
    // episode can be matched; only this side is indexed. "timestamp" is a Double here while
    // kEpisodeMetadataTimestamp on the episode is a Date, so a value passed between them needs
    // converting.
    metadata.addAttribute(kEpisodeMetadataIdentifier, AttributeType::String).setIndexed(true);
    addAttributes(metadata, AttributeType::Double, { "timestamp", "bookmarkTime" });
    addAttributes(metadata, AttributeType::Boolean, { "hasBeenPlayed" });
    addAttributes(metadata, AttributeType::Integer64, { "playCount" });
}

} // namespace

pf::ManagedObjectModelRef MTLibraryModel::create()
{
    auto model = pf::ManagedObjectModel::create();
    declarePodcast(*model);
    declareEpisode(*model);
    declarePlaylist(*model);
    declarePlaylistSettings(*model);
    declareCategories(*model);
    declareThemeAndMetadata(*model);
    // Has to follow the last declaration, since the entities name each other in a circle: podcast
    // refers to episode before declareEpisode has run, and episode refers back.
    model->finalize();
    return model;
}

bool MTLibraryModel::writeModelResource(const pf::String& bundlePath)
{
    if (bundlePath.isEmpty())
        return false;
    std::filesystem::path folder = std::filesystem::path(bundlePath.utf8()) / "Resources";
    std::error_code error;
    // The error_code form reports failure through the return value of this function instead of
    // throwing. Folders that exist already are not an error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    // Replaces the content of an earlier resource, so writing twice leaves a single hash line.
    std::ofstream file(folder / (std::string(ResourceName) + "." + ResourceExtension), std::ios::trunc);
    file << create()->versionHash().utf8() << '\n';
    // The flush pushes the buffered text out before the stream's state is judged, so a write that
    // fails late still answers false. A file that could not be opened also ends here as false,
    // because the writes above then do nothing.
    return bool(file.flush());
}
