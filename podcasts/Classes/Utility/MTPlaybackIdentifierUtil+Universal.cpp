// The universal "playItem" identifiers of MTPlaybackIdentifierUtil: the ones that read the library database.
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/URLComponents.h"
#include "plugin/URL+Mutable.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"
#include "podcasts/Classes/Utility/MTPlaybackQueueFactory.h"

#include <optional>

namespace {

// Feed text that a receiving player would otherwise read as a pair boundary ("&") or a value start ("=").
const char* const feedTextItems[] = { "episodeGuid", "episodeTitle", "podcastTitle" };

bool isFeedTextItem(const pf::String& name)
{
    for (auto* item : feedTextItems) {
        if (name == item)
            return true;
    }
    return false;
}

// The URL layer's query encoding of text.
pf::String encodedQueryText(const pf::String& text)
{
    pf::URLComponents scratch;
    scratch.setQuery(text);
    return scratch.percentEncodedQuery();
}

// The identifier as URL(Mutable) writes it, except that "&" and "=" inside the feed-text values are encoded too, as
// %26 and %3D at the level of the URL layer's own encoding. Values without them give the same bytes.
pf::String identifierWithQuery(const pf::URL& base, const pf::Dictionary& items)
{
    bool needsEncoding = false;
    for (const auto& [name, value] : items) {
        if (isFeedTextItem(name) && value.isString()
            && (value.stringValue().contains(pf::String("&")) || value.stringValue().contains(pf::String("="))))
            needsEncoding = true;
    }
    if (!needsEncoding)
        return URL_Mutable::URLByAppendingQueryParameters(base, items).absoluteString();

    // Written piece by piece the way URLUtil joins the query (a "?" before the first pair, then "&"), each piece
    // through the URL layer's encoding.
    pf::String query("");
    for (const auto& [name, value] : items) {
        auto encodedValue = encodedQueryText(value.stringValue());
        if (isFeedTextItem(name))
            encodedValue = encodedValue.replacing(pf::String("&"), pf::String("%26"))
                               .replacing(pf::String("="), pf::String("%3D"));
        query = query + (query.isEmpty() ? pf::String("?") : pf::String("&")) + encodedQueryText(name) + "="
            + encodedValue;
    }
    pf::URLComponents parts(base);
    parts.setPercentEncodedQuery(query);
    return parts.url().absoluteString();
}

std::vector<pf::String> identifiersForEpisodeUuids(
    const std::optional<std::vector<pf::String>>& uuids, uint64_t* queueStatus)
{
    uint64_t status = 0;
    std::vector<pf::String> identifiers;
    auto context = MTDB::sharedInstance()->mainOrPrivateContext();
    if (context && uuids) {
        context->performBlockAndWait([&] {
            for (auto& uuid : *uuids) {
                auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(*context, uuid);
                if (!episode) {
                    status = 4;
                    continue;
                }
                if (episode->feedDeleted() || episode->enclosureURL().isEmpty())
                    status = 4;
                identifiers.push_back(
                    MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(episode.get()));
            }
        });
    }
    if (queueStatus)
        *queueStatus = status;
    return identifiers;
}

bool databaseIsOpenable()
{
    if (MTDB::canExtensionOpenDatabase())
        return true;
    MTInitializeLogCategories();
    MTLogCategoryDatabase.error("Extension cannot access database!");
    return false;
}

} // namespace

pf::String MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(const MTEpisode* episode)
{
    if (!episode)
        return pf::String();
    auto base = pf::URL::fromString(pf::format("podcasts://%@", pf::String("playItem")));

    auto podcast = episode->podcast();
    int64_t storeTrackId = episode->storeTrackId();
    int64_t storeCollectionId = podcast ? podcast->storeCollectionId() : 0;
    auto episodeUuid = episode->uuid();
    auto episodeGuid = episode->guid();
    auto feedUrl = String_GVAdditions::stringWithPercentEscape(podcast ? podcast->feedURL() : pf::String(""));
    auto episodeTitle = episode->title();
    auto podcastTitle = podcast ? podcast->title() : pf::String("");
    auto streamUrl = String_GVAdditions::stringWithPercentEscape(episode->enclosureURL());

    pf::Dictionary items;
    if (storeTrackId >= 1)
        items.set("storeTrackId", pf::Value(pf::format("%lld", static_cast<long long>(storeTrackId))));
    if (storeCollectionId >= 1)
        items.set("storeCollectionId", pf::Value(pf::format("%lld", static_cast<long long>(storeCollectionId))));
    if (!episodeUuid.isEmpty())
        items.set("episodeUuid", pf::Value(episodeUuid));
    if (!episodeGuid.isEmpty())
        items.set("episodeGuid", pf::Value(episodeGuid));
    if (!feedUrl.isEmpty())
        items.set("podcastFeedUrl", pf::Value(feedUrl));
    if (!episodeTitle.isEmpty())
        items.set("episodeTitle", pf::Value(episodeTitle));
    if (!podcastTitle.isEmpty())
        items.set("podcastTitle", pf::Value(podcastTitle));
    if (!streamUrl.isEmpty())
        items.set("streamUrl", pf::Value(streamUrl));
    return identifierWithQuery(base, items);
}

std::vector<pf::String> MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid(
    const pf::String& podcastUuid, int64_t playbackOrder, int64_t limit, uint64_t* queueStatus)
{
    if (!databaseIsOpenable())
        return {};
    return identifiersForEpisodeUuids(
        MTPlaybackQueueFactory::episodeUuidsForPlayPodcastUuid(podcastUuid, playbackOrder, limit), queueStatus);
}

std::vector<pf::String> MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForStationUuid(
    const pf::String& stationUuid, int64_t limit, uint64_t* queueStatus)
{
    if (!databaseIsOpenable())
        return {};
    return identifiersForEpisodeUuids(
        MTPlaybackQueueFactory::episodeUuidsForPlayStationUuid(stationUuid, limit), queueStatus);
}
