/*
 * Turns a handful of settings into playback-queue identifiers and parses each identifier back into
 * its components, so that both directions can be compared. One table supplies the accepted keys
 * and their default values, and run lays the caller's arguments over it. When the environment
 * names a container root, the queues for the podcast and the station are fetched as well. Call
 * validate before run, because run stores an unknown key without complaint and then ignores it.
 */
#include "tools/voxlet-host/IdentifierDemo.h"

#include "platform/assistant/AssistantConstants.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

#include <array>
#include <cstdlib>

namespace {

struct Setting {
    const char* key;
    const char* demoValue;
};

// The size must match the rows: with fewer rows the spare entries would hold null keys, which
// validate would then compare with a string. The keys must also match the names run looks up.
constexpr std::array<Setting, 5> settings { {
    { "playbackOrder", AssistantEpisodePlaybackOrderNewestFirst },
    { "podcastUuid", "0D3C5E2A-7F41-4B8E-9C61-2A5B7D9E1F04" },
    { "storeCollectionId", "1200361736" },
    { "storeTrackId", "1000612345678" },
    { "stationUuid", "5B8F0E6C-31D2-4A7B-8E95-C4F1A2D3B607" },
} };

// A null string is written as the null marker: a None value would drop the key.
pf::Value valueOrNull(const pf::String& string)
{
    return string.isNull() ? pf::Value::null() : pf::Value(string);
}

// Every key is written for every identifier, with null for a string the components lack, so the
// entries all have the same shape.
pf::Value describeComponents(const LocalSetPlaybackQueueUrlComponents& components)
{
    pf::Dictionary result;
    result.set("commandType", components.commandType());
    result.set("podcastUuid", valueOrNull(components.podcastUuid()));
    result.set("podcastOrrinId", valueOrNull(components.podcastOrrinId()));
    result.set("episodeOrrinId", valueOrNull(components.episodeOrrinId()));
    result.set("stationUuid", valueOrNull(components.stationUuid()));
    result.set("playbackOrder", components.playbackOrder());
    return result;
}

} // namespace

// Stops at the first unknown key, so the error names only that one. Values are not looked at:
// storeTrackId=abc passes here.
bool IdentifierDemo::validate(const Arguments& arguments, std::string& error)
{
    for (const auto& [key, value] : arguments) {
        bool known = false;
        for (const auto& setting : settings)
            known = known || key == setting.key;
        if (!known) {
            error = "identifiers takes no key '" + key + "'";
            return false;
        }
    }
    return true;
}

pf::Value IdentifierDemo::run(const Arguments& arguments)
{
    // Defaults go in first and arguments after them in the order given, so of storeTrackId=1 and
    // storeTrackId=2 the later one, 2, is used.
    pf::Dictionary values;
    for (const auto& setting : settings)
        values.set(setting.key, setting.demoValue);
    for (const auto& [key, value] : arguments)
        values.set(key, pf::String::fromUTF8Lossy(value));
    auto valueFor = [&](const char* key) { return values[key].stringValue(); };

    using Util = MTPlaybackIdentifierUtil;
    const pf::String order = valueFor("playbackOrder");
    // The keys repeat which settings went into the identifier, so that the answer can show them
    // beside it. Nothing ties the two together: when a call below takes another setting, its list
    // of keys must change with it.
    struct Request {
        const char* name;
        std::vector<const char*> keys;
        pf::String identifier;
    };
    const Request requests[] = {
        { "playMyPodcasts", { "playbackOrder" },
            Util::playbackQueueIdentifierForPlayMyPodcastsWithPlaybackOrder(order) },
        { "playPodcastByUuid", { "podcastUuid", "playbackOrder" },
            Util::localPlaybackQueueIdentifierForPodcastUuid(valueFor("podcastUuid"), order) },
        { "playPodcastByStoreCollectionId", { "storeCollectionId", "playbackOrder" },
            Util::playbackQueueIdentifierForPodcastOrrinId(valueFor("storeCollectionId"), order) },
        { "playEpisodeByStoreTrackId", { "storeTrackId" },
            Util::playbackQueueIdentifierForEpisodeOrrinId(valueFor("storeTrackId")) },
        { "playStation", { "stationUuid" }, Util::localPlaybackQueueIdentifierForStationUuid(valueFor("stationUuid")) },
    };

    pf::Array identifiers;
    for (const auto& request : requests) {
        pf::Dictionary description;
        description.set("name", request.name);
        for (const char* key : request.keys)
            description.set(key, valueFor(key));

        pf::Dictionary entry;
        entry.set("request", description);
        // A request that yields no identifier keeps its entry, with null in this place, so the
        // answer has one entry per request.
        entry.set("identifier", valueOrNull(request.identifier));
        entry.set("components", describeComponents(*Util::componentsForURL(request.identifier)));
        identifiers.push_back(entry);
    }

    pf::Dictionary result;
    result.set("identifiers", identifiers);
    // With a container, the podcast and the station are also queued from the library itself, one "playItem"
    // identifier per episode, as a play request sent to another device is.
    if (const char* root = std::getenv("VOXLET_CONTAINER_ROOT"); root && *root)
        result.set("universal",
            universalQueues(valueFor("podcastUuid"), Util::_episodeOrderFromString(order), valueFor("stationUuid")));
    return result;
}

// Takes the order as a number, where the requests in run pass it as a string; run converts it
// first. The order applies to the podcast only, as the station call has no such parameter.
pf::Value IdentifierDemo::universalQueues(
    const pf::String& podcastUuid, int64_t playbackOrder, const pf::String& stationUuid)
{
    using Util = MTPlaybackIdentifierUtil;
    // Podcast and station entries differ only in the key that holds the uuid, which is why the
    // caller passes it in. An empty queue still gives an "identifiers" array, with the status next
    // to it.
    auto describe = [](const char* key, const pf::String& uuid, const std::vector<pf::String>& queue, uint64_t status) {
        pf::Array identifiers;
        for (const auto& identifier : queue)
            identifiers.push_back(identifier);
        pf::Dictionary entry;
        entry.set(key, uuid);
        entry.set("queueStatus", status);
        entry.set("identifiers", identifiers);
        return entry;
    };
    // The queue status stays as it was when the database cannot be opened; 0 then reads as "nothing queued".
    uint64_t podcastStatus = 0;
    auto podcastQueue = Util::universalPlaybackQueueIdentifiersForPodcastUuid(
        podcastUuid, playbackOrder, demoQueueLimit, &podcastStatus);
    // A variable of its own, so that a station call that leaves the status alone shows 0 and not
    // the podcast's result.
    uint64_t stationStatus = 0;
    auto stationQueue
        = Util::universalPlaybackQueueIdentifiersForStationUuid(stationUuid, demoQueueLimit, &stationStatus);

    pf::Dictionary universal;
    universal.set("podcast", describe("podcastUuid", podcastUuid, podcastQueue, podcastStatus));
    universal.set("station", describe("stationUuid", stationUuid, stationQueue, stationStatus));
    return universal;
}
