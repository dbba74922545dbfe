#pragma once

#include "platform/foundation/Object.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/text/AttributedString.h"
#include "podcasts/Classes/Database/MTManagedObjectContext.h"
#include "podcasts/MTConstants.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class MTEpisode;
class MTPlaylist;
class MTPodcast;

inline constexpr const char* MTLibraryWillStartLibraryUpdateNotification
    = "MTLibraryWillStartLibraryUpdateNotification";
inline constexpr const char* MTLibraryDidFinishLibraryUpdateNotification
    = "MTLibraryDidFinishLibraryUpdateNotification";

// The library's one-instance facade. Its context accessors answer the MTDB contexts of the same names, which are
// null while the database may not be opened. The shared suite's defaults are registered before the first instance.
class MTLibrary : public pf::Object {
public:
    static std::shared_ptr<MTLibrary> sharedInstance();
    std::shared_ptr<MTLibrary> copy() { return sharedInstance(); }
    static bool isSupportedUrlString(const pf::String&);

    MTManagedObjectContextRef mainOrPrivateContext() const;
    MTManagedObjectContextRef mainQueueContext() const;
    MTManagedObjectContextRef privateQueueContext() const;
    MTManagedObjectContextRef importContext() const;
    MTManagedObjectContextRef resetableImportContext() const;
    MTManagedObjectContextRef drivloContext() const;
    MTManagedObjectContextRef storeContext() const;

    // ---- Library-wide values.
    // Free bytes of the volume that holds the shared documents folder; 0 without a shared container. A volume that
    // cannot be asked is logged, and raises kMTLibraryErrorException (Error+MTAdditions.h).
    static uint64_t freeSpace();
    bool tolvaneEnabled() const { return m_tolvaneEnabled; }
    void updateMelvikPlaylistForTolvaneState();
    bool isSubscriptionSyncEnabled() const { return m_subscriptionSyncEnabled; }
    bool isUpdateInProgress() const { return m_updateInProgress; }
    void setUpdateInProgress(bool updateInProgress) { m_updateInProgress = updateInProgress; }
    // Null when the library has never been updated.
    pf::String lastUpdatedDateString() const;
    // The same text in black at half opacity; none when there is no text.
    std::optional<pf::AttributedString> lastUpdatedDateAttributedString() const;

    // ---- Subscriptions. The ctx forms run on the caller's thread, inside a block on that context.
    void enableSubscriptionOnPodcastUuid(const pf::String& uuid);
    void enableSubscriptionOnPodcastUuid(const pf::String& uuid, bool setSyncDirty);
    void enableSubscriptionOnPodcastUuid(const pf::String& uuid, bool setSyncDirty, pf::ManagedObjectContext&);
    void disableSubscriptionOnPodcastUuid(const pf::String& uuid);
    void disableSubscriptionOnPodcastUuid(const pf::String& uuid, bool setSyncDirty);
    // Waits on the given context itself.
    void disableSubscriptionOnPodcastUuid(const pf::String& uuid, bool setSyncDirty, pf::ManagedObjectContext&);
    bool isSubscribedToPodcastWithFeedUrl(const pf::String& feedUrl);
    bool isSubscribedToPodcastWithUuid(const pf::String& uuid);

    // Queued on the context; returns at once.
    void markPlaylistsForUpdateForPodcastUuids(const std::vector<pf::String>& podcastUuids);

    // ---- Removal. The underscore forms that take a context, and _deletePodcast, run inside a block on it.
    void deletePodcastWithUuid(const pf::String& uuid);
    void deletePodcastWithUuid(const pf::String& uuid, bool shouldSave);
    // Queued on the context; returns at once.
    void deleteFromSyncPodcastsWithUuids(const std::vector<pf::String>& uuids);
    void _deletePodcastWithUuid(const pf::String& uuid, bool forced, pf::ManagedObjectContext&);
    void _deletePodcastWithId(const pf::ManagedObjectIDRef&, pf::ManagedObjectContext&);
    void _deletePodcast(const std::shared_ptr<MTPodcast>&, pf::ManagedObjectContext&);
    void deletePlaylist(const std::shared_ptr<MTPlaylist>&);
    void deleteStationWithUuid(const pf::String& uuid);
    void deleteEpisodeUuids(const std::set<pf::String>& uuids);
    void _deleteEpisodeUuids(const std::set<pf::String>& uuids, bool forced);
    void _deleteEpisodeUuids(const std::set<pf::String>& uuids, bool forced, bool save);
    void deleteOrphanedEpisodes();
    void deleteAllPodcasts();
    void deleteAllTopLevelStationsExcludingFolders();

    // ---- Orders and episode state. The bool results tell whether the change was made and saved.
    bool setStationsOrder(const std::vector<pf::String>& stationUuids);
    bool setPodcastsOrder(const std::vector<pf::String>& podcastUuids);
    bool setEpisodesOrder(const std::vector<pf::String>& episodeUuids, const pf::String& stationUuid);
    bool setStationShowGroupOrder(const std::vector<pf::String>& showGroupUuids, const pf::String& stationUuid);
    void markAsSaved(bool saved, const std::vector<pf::String>& episodeUuids);
    bool setPlayed(bool played, bool manually, const pf::String& episodeUuid);
    bool setPlayState(int64_t playState, bool manually, const pf::String& episodeUuid);
    // These two run on the caller's thread, inside a block on the episode's context.
    bool setPlayed(bool played, bool manually, const std::shared_ptr<MTEpisode>&, bool saveChanges);
    bool setPlayState(int64_t playState, bool manually, const std::shared_ptr<MTEpisode>&, bool saveChanges);
    bool canDeleteEpisode(const MTEpisode&) const;
    // Queued on the private-queue context; returns at once.
    void finishPlayingEpisodeUuid(const pf::String& episodeUuid);

    ~MTLibrary() override;
    pf::String className() const override { return "MTLibrary"; }

private:
    MTLibrary() = default;
    static void initialize();
    void init();
    void _userDefaultsDidChange(const pf::Notification&) { }

    // How the fetched episodes of a removal leave the context.
    void removeEpisodes(const std::vector<std::shared_ptr<MTEpisode>>&, bool forced, pf::ManagedObjectContext&);
    bool setOrder(const std::vector<pf::String>& uuids, const pf::String& stationUuid, const pf::String& memberKey,
        const pf::String& memberUuidKey);

    pf::NotificationCenter::Token m_defaultsObserver;
    bool m_tolvaneEnabled { false };
    bool m_subscriptionSyncEnabled { false };
    bool m_updateInProgress { false };
};
