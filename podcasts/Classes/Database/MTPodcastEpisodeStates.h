#pragma once

#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistentStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MTEpisode;
class MTPodcast;

// A podcast's episodes of external type 0 with the values the recency rules order and filter them by, read in one
// pass: the rules ask several newest, oldest and last-played questions of the same episodes, and each would
// otherwise be a fetch that reads all of them. Each answer is the episode the podcast's own fetch would answer:
// rows are compared as SQLite orders them (NULL first, numbers by value, text by its bytes), the user-episode and
// played conditions are decided by SQLite itself, and a question whose best episode ties with another one on every
// sort key is left to the fetch (nullopt), whose choice among equals is SQLite's.
//
// Read and used inside a block of the podcast's context, and only while that context has no unsaved changes: the
// rows are then what the podcast's fetches would see.
class MTPodcastEpisodeStates {
public:
    using EpisodeRef = std::shared_ptr<MTEpisode>;

    // nullopt: the context has unsaved changes, or its store cannot be read so; ask the podcast.
    static std::optional<MTPodcastEpisodeStates> read(const MTPodcast&, pf::ManagedObjectContext&);

    // Each answer: nullopt when left to the podcast's fetch, else the episode (null: none).
    // MTPodcast::mostRecentlyPlayedEpisodeExcludingEpisodeUuid(uuid, false, excludeExplicit).
    std::optional<EpisodeRef> mostRecentlyPlayedEpisodeExcludingEpisodeUuid(const pf::String& uuid) const;
    // The newest episode: MTPodcast::newestEpisodeExcludingUuid with no uuid, newestUserEpisodeExcludingExplicit,
    // newestEpisodeNotPlayedExcludingExplicit and newestUserEpisodeNotPlayedExcludingExplicit.
    std::optional<EpisodeRef> newestEpisode(bool restrictToUserEpisodes, bool excludePlayed) const;
    // MTPodcast::userEpisodeNewerThanEpisode(episode, excludePlayed, excludeExplicit).
    std::optional<EpisodeRef> userEpisodeNewerThanEpisode(const EpisodeRef&, bool excludePlayed) const;

    // MTPodcast::episodesAfterEpisode(episode, restrictToUserEpisodes) of the podcast read: the episodes after the
    // given one in play order (older ones when played newest first). nullopt when two of them tie on every sort key.
    std::optional<std::vector<EpisodeRef>> episodesAfterEpisode(const EpisodeRef&, bool restrictToUserEpisodes) const;

    // Whether the read is of this podcast.
    bool isOf(const MTPodcast&) const;
    size_t count() const { return m_rows.size(); }

private:
    MTPodcastEpisodeStates() = default;

    using Row = pf::PersistentStore::ScannedRow;
    struct SortKey {
        size_t value; // index into a row's values
        bool ascending;
    };
    // The row that sorts first under the keys among those the filter keeps; nullopt on a tie for first place.
    template <typename Filter> std::optional<const Row*> first(const std::vector<SortKey>&, Filter&&) const;
    std::optional<EpisodeRef> episodeFor(const std::optional<const Row*>&) const;

    pf::ManagedObjectIDRef m_podcastID;
    bool m_playbackNewestToOldest { false };
    pf::ManagedObjectContext* m_context { nullptr };
    pf::PersistentStoreRef m_store;
    const pf::EntityDescription* m_entity { nullptr };
    std::vector<Row> m_rows;
};
