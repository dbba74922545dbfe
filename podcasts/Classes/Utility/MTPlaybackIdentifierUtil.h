#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "podcasts/Classes/Utility/LocalSetPlaybackQueueUrlComponents.h"

#include <cstdint>
#include <memory>
#include <vector>

class MTEpisode;

// Playback-queue identifiers: URL strings with the scheme "podcasts" whose host names the command and whose query
// carries its arguments. Builds the local forms that describe a whole request, reads them back and tells what kind
// of identifier a string is. Class operations only; pure, callable from any thread.
class MTPlaybackIdentifierUtil {
public:
    MTPlaybackIdentifierUtil() = delete;

    // The local forms. Each needs the identifying value of its form: a null or empty uuid or store id gives the
    // null string. The order text is carried verbatim; a null one leaves the "playbackOrder" item out, which
    // readers take as no explicit order.
    static pf::String playbackQueueIdentifierForPlayMyPodcastsWithPlaybackOrder(const pf::String& playbackOrder);
    static pf::String playbackQueueIdentifierForEpisodeOrrinId(const pf::String& episodeOrrinId);
    static pf::String localPlaybackQueueIdentifierForPodcastUuid(
        const pf::String& podcastUuid, const pf::String& sampPlaybackOrder);
    static pf::String playbackQueueIdentifierForPodcastOrrinId(
        const pf::String& podcastOrrinId, const pf::String& sampPlaybackOrder);
    static pf::String localPlaybackQueueIdentifierForStationUuid(const pf::String& stationUuid);

    // Host tests: exact and case-sensitive; a string that does not parse as a URL gives false.
    static bool isLocalSetPlaybackQueueURL(const pf::String&);
    static bool isSubscribeCommandURL(const pf::String&);
    static bool isUniversalPlaybackIdentifierURL(const pf::String&);
    static bool _isPlayMyPodcastsURL(const pf::String&);
    static bool _isPlayPodcastURL(const pf::String&);
    static bool _isPlayStationURL(const pf::String&);

    // Always an object; values stay as written in the query (not percent-decoded).
    static std::shared_ptr<LocalSetPlaybackQueueUrlComponents> componentsForURL(const pf::String&);

    // "podcasts://<host>" with one query item per entry in the map's order, names and values percent-encoded as
    // query items; no entries give no query. A null-marker value writes the bare name; entries of other kinds than
    // string are left out.
    static pf::String _playbackRequestIdentifierWithHost(const pf::String& host, const pf::Dictionary& queryComponents);
    static pf::String _playbackRequestIdentifierWithHost(
        const pf::String& host, const pf::String& queryKey, const pf::String& value);
    // 1 for the assistant's newest-first text, 2 for its oldest-first text, 0 otherwise (also for none).
    static int64_t _episodeOrderFromString(const pf::String&);

    // Universal "playItem" identifiers, one per queued episode (MTPlaybackIdentifierUtil+Universal.cpp). They read
    // the library database; any thread. Status: 0 when every episode can be streamed, 4 otherwise; left untouched
    // when the database cannot be opened (then the array is empty).
    static std::vector<pf::String> universalPlaybackQueueIdentifiersForPodcastUuid(const pf::String& podcastUuid,
        int64_t playbackOrder, int64_t limit, uint64_t* queueStatus = nullptr);
    static std::vector<pf::String> universalPlaybackQueueIdentifiersForStationUuid(
        const pf::String& stationUuid, int64_t limit, uint64_t* queueStatus = nullptr);
    // Call inside a block on the episode's context. Null for no episode.
    static pf::String playbackQueueRequestIdentifierForEpisode(const MTEpisode*);
};
