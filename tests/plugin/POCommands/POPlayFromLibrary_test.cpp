/*
 * Runs the play-station and play-show commands against a small podcast library and a recording
 * now-playing service, and compares the queues that were sent with the ones
 * MTPlaybackIdentifierUtil builds directly. SetUp stores the library and then loads one device
 * with its endpoint. Each test computes the expected identifiers, performs a command aimed at
 * device A, and checks the order of the service calls as well as the queue decoded from the
 * service's record. That shared record grows with every command, so a test that performs two must
 * clear it in between.
 */
#include "CommandFixture.h"
#include "platform/nowplaying/SystemAppPlaybackQueue.h"
#include "plugin/POPlayPodcastCollection.h"
#include "plugin/POPlayPodcastStation.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"
#include "podcasts/MTConstants.h"
#include "tests/support/LibraryFixture.h"

#include <gmock/gmock.h>
#include <limits>
#include <map>

namespace {

using ::testing::ElementsAreArray;

// The largest int64_t, handed to the identifier builders wherever an expected queue is computed.
constexpr int64_t continuous = std::numeric_limits<int64_t>::max();

// Podcast P with the streamable episodes E1 and E2; station S plays E2 then E1; station T also holds E3, which has
// no enclosure and so cannot be streamed.
class PlayFromLibrary : public CommandFixture {
protected:
    // The base SetUp must run before the library is built. The endpoint identifier E1 in the JSON
    // is unrelated to the episode with uuid E1.
    void SetUp() override
    {
        CommandFixture::SetUp();
        testsupport::LibraryFixture { .populate = populate }.build();
        load(R"({ "devices": [ { "uid": "A", "name": "Kitchen" } ],
                  "endpoints": [ { "identifier": "E1", "name": "Kitchen", "devices": ["A"] } ] })");
    }

    static void populate(pf::ManagedObjectContext& context)
    {
        auto podcast = testsupport::insertPodcast(context, "P", "Show");
        podcast->setString(kPodcastFeedUrl, "https://example.com/feed");
        podcast->setInteger(kPodcastStoreCollectionId, 77);
        podcast->setBool(kPodcastSubscribed, true);
        std::map<std::string, pf::ManagedObjectRef> episodes;
        double day = 0;
        for (auto* uuid : { "E1", "E2", "E3" }) {
            auto episode = testsupport::insertEpisode(context, podcast, uuid, uuid);
            // The increment comes first, so E1 is dated 600000000 + 86400, E2 one day after it and
            // E3 two days after it; no two episodes share a date.
            episode->setDate(kEpisodePubDate, pf::Date(600000000.0 + 86400.0 * ++day));
            // The std::string makes this a comparison of text; two const char pointers would be
            // compared by address.
            if (std::string(uuid) != "E3")
                episode->setString(kEpisodeEnclosureUrl, pf::String("https://example.com/") + uuid + ".mp3");
            episode->setString(kEpisodeGuid, pf::String("guid-") + uuid);
            episode->setInteger(kEpisodePlayState, 2);
            episodes[uuid] = episode;
        }
        // Members are linked in the order given, which is the playing order the tests rely on.
        // They must be uuids from the loop above, because operator[] on the map would quietly
        // insert an empty reference for an unknown one.
        auto addStation = [&](const char* uuid, std::initializer_list<const char*> members) {
            auto station = context.insertNewObjectForEntityForName(kMTPlaylistEntityName);
            station->setString(kPlaylistUuid, uuid);
            for (auto* member : members)
                station->addObjectForKey(episodes[member], kPlaylistEpisodes);
        };
        addStation("S", { "E2", "E1" });
        addStation("T", { "E3", "E1" });
    }

    // The identifiers of each queue that reached the service.
    static std::vector<std::vector<pf::String>> sentQueues()
    {
        // Record entries without queue data are skipped, so searches and route picks leave no
        // empty queue here.
        std::vector<std::vector<pf::String>> queues;
        for (auto& entry : pf::NowPlayingService::shared().record()) {
            auto& options = entry.dictionaryValue()["options"].dictionaryValue();
            if (auto* data = options.get(pf::NowPlayingOptionSystemAppPlaybackQueueData))
                queues.push_back(pf::SystemAppPlaybackQueue::fromExternalRepresentation(data->dataValue())
                                     ->genericTrackIdentifiers());
        }
        return queues;
    }
};

TEST_F(PlayFromLibrary, NamedDevicesGetOneIdentifierPerEpisode)
{
    // Computed before the command runs; the size of 2 proves that both episodes of S are found, so
    // the later match cannot succeed on two empty lists.
    auto stationIdentifiers
        = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForStationUuid("S", continuous);
    ASSERT_EQ(stationIdentifiers.size(), 2u);
    auto showIdentifiers
        = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid("P", 0, continuous);
    ASSERT_FALSE(showIdentifiers.empty());

    auto station = makeCommand<POPlayPodcastStation>("POPlayPodcastStation");
    station->setStation(std::make_shared<pf::AssistantPodcastStation>());
    station->station()->setIdentifier(pf::URL::fromString("x-sampcollection-podcaststation://device/S"));
    station->setHashedRouteUIDs({ routeToken("A") });
    EXPECT_EQ(perform(station), CommandResult::succeeded());
    EXPECT_THAT(calls(),
        ElementsAreArray({ "localReceiverPairingIdentity", "reconnaissanceSearch", "groupDevicesAndSendCommand" }));
    // The outer list has one element, so exactly one queue may have been sent, with the same
    // identifiers in the same order.
    EXPECT_THAT(sentQueues(), ElementsAreArray({ stationIdentifiers }));

    // Without this, sentQueues would still return the station's queue and the single-queue check
    // for the show would fail.
    pf::NowPlayingService::shared().clearRecord();
    auto show = makeCommand<POPlayPodcastCollection>("POPlayPodcastCollection");
    show->setPodcastCollection(std::make_shared<pf::AssistantPodcastCollection>());
    show->podcastCollection()->setIdentifier(pf::URL::fromString("x-sampcollection-podcast://device/P"));
    show->setHashedRouteUIDs({ routeToken("A") });
    EXPECT_EQ(perform(show), CommandResult::succeeded());
    EXPECT_THAT(sentQueues(), ElementsAreArray({ showIdentifiers }));
}

TEST_F(PlayFromLibrary, UnstreamableEpisodeSendsStraightThroughTheLocalPlayer)
{
    uint64_t status = 0;
    auto identifiers
        = MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForStationUuid("T", continuous, &status);
    // The rest of the test is about the case in which the builder reports this status, so it stops
    // here if station T does not produce it.
    ASSERT_EQ(status, 4u);
    auto station = makeCommand<POPlayPodcastStation>("POPlayPodcastStation");
    station->setStation(std::make_shared<pf::AssistantPodcastStation>());
    station->station()->setIdentifier(pf::URL::fromString("x-sampcollection-podcaststation://device/T"));
    station->setHashedRouteUIDs({ routeToken("A") });
    EXPECT_EQ(perform(station), CommandResult::succeeded());
    // No send to the devices: this device's audio goes there and the local app gets the queue.
    EXPECT_THAT(calls(),
        ElementsAreArray({ "reconnaissanceSearch", "pickRoute", "groupLeaderEndpoint", "localReceiverPairingIdentity",
            "sendCommand:player@local" }));
    // The route is picked for the device named by the token, even though the queue itself goes to
    // the local player.
    EXPECT_EQ(firstCall("pickRoute")["devices"], pf::Value(pf::Array { "A" }));
    EXPECT_THAT(sentQueues(), ElementsAreArray({ identifiers }));
}

} // namespace
