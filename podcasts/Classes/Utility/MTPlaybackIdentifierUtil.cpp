/*
 * Turns playback commands into URL strings and back. The builders all end in the dictionary form
 * of _playbackRequestIdentifierWithHost, which puts the command in the host and its arguments in
 * the query; componentsForURL takes such a string apart, and the host tests just classify it. Both
 * directions share the constants below, so changing one alters what is written and what is
 * recognised together, and strings built with the old spelling stop matching.
 */
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

#include "platform/assistant/AssistantConstants.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLComponents.h"
#include "plugin/URL+Mutable.h"

#include <unordered_set>
#include <vector>

namespace {

constexpr char scheme[] = "podcasts";
constexpr char hostPlayPodcasts[] = "playPodcasts";
constexpr char hostPlayPodcast[] = "playPodcast";
constexpr char hostPlayStation[] = "playStation";
constexpr char hostPlayItem[] = "playItem";
constexpr char hostSubscribe[] = "subscribe";

constexpr char keyUuid[] = "uuid";
constexpr char keyPlaybackOrder[] = "playbackOrder";
constexpr char keyStoreCollectionId[] = "storeCollectionId";
constexpr char keyStoreTrackId[] = "storeTrackId";

pf::String hostOf(const pf::String& string)
{
    return pf::URL::fromString(string).host();
}

bool hasHost(const pf::String& string, const char* host)
{
    auto actual = hostOf(string);
    return !actual.isNull() && actual == pf::String(host);
}

// A query name written without "=" counts as absent, like one not written at all.
pf::String stringForKey(const pf::Dictionary& query, const char* key)
{
    const pf::Value* value = query.get(key);
    return value ? value->stringValue() : pf::String();
}

pf::String identifierWithOrder(const char* host, const char* key, const pf::String& value, const pf::String& order)
{
    if (value.isEmpty())
        return pf::String();
    pf::Dictionary items;
    items.set(key, value);
    // The test is for null, not for empty: an empty order text still becomes an item.
    if (!order.isNull())
        items.set(keyPlaybackOrder, order);
    return MTPlaybackIdentifierUtil::_playbackRequestIdentifierWithHost(host, items);
}

} // namespace

pf::String MTPlaybackIdentifierUtil::playbackQueueIdentifierForPlayMyPodcastsWithPlaybackOrder(
    const pf::String& playbackOrder)
{
    if (playbackOrder.isNull())
        return _playbackRequestIdentifierWithHost(hostPlayPodcasts, pf::Dictionary());
    return _playbackRequestIdentifierWithHost(hostPlayPodcasts, keyPlaybackOrder, playbackOrder);
}

pf::String MTPlaybackIdentifierUtil::playbackQueueIdentifierForEpisodeOrrinId(const pf::String& episodeOrrinId)
{
    // Without the track id the URL would still read as a playPodcast command, but with nothing to
    // say what to play.
    if (episodeOrrinId.isEmpty())
        return pf::String();
    return _playbackRequestIdentifierWithHost(hostPlayPodcast, keyStoreTrackId, episodeOrrinId);
}

pf::String MTPlaybackIdentifierUtil::localPlaybackQueueIdentifierForPodcastUuid(
    const pf::String& podcastUuid, const pf::String& sampPlaybackOrder)
{
    return identifierWithOrder(hostPlayPodcast, keyUuid, podcastUuid, sampPlaybackOrder);
}

pf::String MTPlaybackIdentifierUtil::playbackQueueIdentifierForPodcastOrrinId(
    const pf::String& podcastOrrinId, const pf::String& sampPlaybackOrder)
{
    return identifierWithOrder(hostPlayPodcast, keyStoreCollectionId, podcastOrrinId, sampPlaybackOrder);
}

pf::String MTPlaybackIdentifierUtil::localPlaybackQueueIdentifierForStationUuid(const pf::String& stationUuid)
{
    if (stationUuid.isEmpty())
        return pf::String();
    return _playbackRequestIdentifierWithHost(hostPlayStation, keyUuid, stationUuid);
}

// The three hosts accepted here are the ones componentsForURL gives a command type; "playItem" and
// "subscribe" fall outside. A new local host has to be added in both places.
bool MTPlaybackIdentifierUtil::isLocalSetPlaybackQueueURL(const pf::String& string)
{
    // Built once, on first use; function-local statics are initialised under the compiler's once-guard.
    static const std::unordered_set<pf::String> localHosts { hostPlayPodcast, hostPlayPodcasts, hostPlayStation };
    auto host = hostOf(string);
    return !host.isEmpty() && localHosts.contains(host);
}

bool MTPlaybackIdentifierUtil::isSubscribeCommandURL(const pf::String& string)
{
    return hasHost(string, hostSubscribe);
}

bool MTPlaybackIdentifierUtil::isUniversalPlaybackIdentifierURL(const pf::String& string)
{
    return hasHost(string, hostPlayItem);
}

bool MTPlaybackIdentifierUtil::_isPlayMyPodcastsURL(const pf::String& string)
{
    return hasHost(string, hostPlayPodcasts);
}

bool MTPlaybackIdentifierUtil::_isPlayPodcastURL(const pf::String& string)
{
    return hasHost(string, hostPlayPodcast);
}

bool MTPlaybackIdentifierUtil::_isPlayStationURL(const pf::String& string)
{
    return hasHost(string, hostPlayStation);
}

std::shared_ptr<LocalSetPlaybackQueueUrlComponents> MTPlaybackIdentifierUtil::componentsForURL(const pf::String& string)
{
    auto components = std::make_shared<LocalSetPlaybackQueueUrlComponents>();
    auto url = pf::URL::fromString(string);
    auto query = URL_Mutable::queryAsDictionary(url);

    components->setPlaybackOrder(_episodeOrderFromString(stringForKey(query, keyPlaybackOrder)));

    // The host decides the command type and whether "uuid" names a podcast or a station. For
    // another host, such as "subscribe", the type stays as the new object had it, while the order
    // and the store ids are still filled in.
    const pf::String& host = url.host();
    if (host == pf::String(hostPlayPodcasts))
        components->setCommandType(0);
    else if (host == pf::String(hostPlayPodcast)) {
        // Podcast and single-episode requests share this type. Readers tell them apart by which id
        // is set, since an item missing from the query comes back as a null string.
        components->setCommandType(1);
        components->setPodcastUuid(stringForKey(query, keyUuid));
    } else if (host == pf::String(hostPlayStation)) {
        components->setCommandType(2);
        components->setStationUuid(stringForKey(query, keyUuid));
    }

    components->setPodcastOrrinId(stringForKey(query, keyStoreCollectionId));
    components->setEpisodeOrrinId(stringForKey(query, keyStoreTrackId));
    return components;
}

pf::String MTPlaybackIdentifierUtil::_playbackRequestIdentifierWithHost(
    const pf::String& host, const pf::Dictionary& queryComponents)
{
    pf::URLComponents components;
    components.setScheme(scheme);
    components.setHost(host);

    std::vector<pf::URLQueryItem> items;
    for (const auto& [name, value] : queryComponents) {
        if (value.isString())
            items.push_back({ name, value.stringValue() });
        else if (value.isNull())
            items.push_back({ name, pf::String() });
    }
    // The list is also empty when the dictionary had entries but each was of a skipped kind; the
    // query is then left unset.
    if (!items.empty())
        components.setQueryItems(items);
    return components.string();
}

pf::String MTPlaybackIdentifierUtil::_playbackRequestIdentifierWithHost(
    const pf::String& host, const pf::String& queryKey, const pf::String& value)
{
    pf::Dictionary items;
    items.set(queryKey, value);
    return _playbackRequestIdentifierWithHost(host, items);
}

// The numbers match the order taken by MTPlaybackQueueFactory::_episodeToPlayForPodcastUuid, where
// 1 picks the latest episode, 2 the oldest, and anything else leaves the choice to the recency
// rules. Unknown text therefore acts like no order.
int64_t MTPlaybackIdentifierUtil::_episodeOrderFromString(const pf::String& text)
{
    if (text.isNull())
        return 0;
    if (text == pf::String(AssistantEpisodePlaybackOrderNewestFirst))
        return 1;
    if (text == pf::String(AssistantEpisodePlaybackOrderOldestFirst))
        return 2;
    return 0;
}
