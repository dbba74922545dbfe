/*
 * Pins down the plain value objects of routing: destinations with their copies, description and
 * player path, the assistant's errors, and the result of an external send. Most of these tests
 * build the objects directly and need no scenario. The player path tests load one, because a
 * destination without an origin takes the local origin from the service. A recurring point is that
 * an absent property stays distinct from an empty one.
 */
#include "RoutingFixture.h"
#include "podcasts/Classes/Utility/Routing/MPAssistantUtilities.h"

#include <gmock/gmock.h>

namespace {

using Destination = MTAssistantRemoteControlDestination;
using MutableDestination = MTAssistantMutableRemoteControlDestination;

TEST(MTAssistantRemoteControlDestination, PodcastsDestinationOfTheMutableClassIsMutableAndBare)
{
    // The declared type matters: this compiles only if the factory, called through the mutable
    // class, returns the mutable type.
    std::shared_ptr<MutableDestination> destination = MutableDestination::systemPodcastsApplicationDestination();
    EXPECT_EQ(destination->appBundleID(), "com.vornel.podcasts");
    EXPECT_TRUE(destination->playerID().isNull());
    EXPECT_FALSE(destination->origin());
    // Absent, not empty: no device list has been set on a fresh destination.
    EXPECT_FALSE(destination->outputDeviceUIDs());
    EXPECT_FALSE(destination->outputGroup());
    EXPECT_EQ(destination->className(), "MTAssistantMutableRemoteControlDestination");
    EXPECT_EQ(Destination::systemPodcastsApplicationDestination()->className(), "MTAssistantRemoteControlDestination");
    EXPECT_EQ(
        Destination::watchRadioApplicationDestination()->appBundleID(), MPAssistantWatchRadioApplicationIdentifier);
}

TEST(MTAssistantRemoteControlDestination, CopiesKeepEverythingButTheOutputGroup)
{
    auto origin = pf::NowPlayingOrigin::create("kitchen", "Kitchen", false);
    auto destination = std::make_shared<MutableDestination>("com.vornel.podcasts", "Podcasts", origin);
    destination->setOutputDeviceUIDs(std::vector<pf::String> { "A", "B" });
    // Set so that its absence in the copies below means something.
    destination->setOutputGroup(pf::NowPlayingEndpoint::create("E1", "Group", {}, nullptr, false));

    std::shared_ptr<Destination> copy = destination->copy();
    std::shared_ptr<MutableDestination> mutableCopy = destination->mutableCopy();
    // The cast brings both copies to one pointer type, which the braced list needs, so a single
    // loop can check them alike.
    for (auto& candidate : { copy, std::static_pointer_cast<Destination>(mutableCopy) }) {
        // Compares pointers: each copy is a separate object.
        EXPECT_NE(candidate, destination);
        EXPECT_EQ(candidate->appBundleID(), "com.vornel.podcasts");
        EXPECT_EQ(candidate->playerID(), "Podcasts");
        EXPECT_EQ(candidate->origin(), origin);
        EXPECT_EQ(candidate->outputDeviceUIDs(), destination->outputDeviceUIDs());
        EXPECT_FALSE(candidate->outputGroup());
    }
    // A copy is of the receiver's own class.
    EXPECT_TRUE(std::dynamic_pointer_cast<MutableDestination>(copy));
    EXPECT_FALSE(
        std::dynamic_pointer_cast<MutableDestination>(Destination::systemPodcastsApplicationDestination()->copy()));
    // Copying leaves the group in place on the original.
    EXPECT_TRUE(destination->outputGroup());
}

TEST(MTAssistantRemoteControlDestination, DescriptionShowsAbsentPropertiesAsMissing)
{
    auto destination = std::make_shared<Destination>();
    auto text = destination->description().utf8();
    // The object's address follows this prefix and changes from run to run, so just the start and
    // the end of the text are compared. Absent strings print as (null) within quotes, while the
    // device list and the group leader print it bare.
    EXPECT_THAT(text, ::testing::StartsWith("<MTAssistantRemoteControlDestination 0x"));
    EXPECT_THAT(text,
        ::testing::EndsWith("bundleID = \"(null)\", playerID = \"(null)\", origin = \"(null)\", outputDeviceUIDs = "
                            "(null), outputGroupLeaderUID = (null)>"));
}

class PlayerPath : public RoutingFixture { };

TEST_F(PlayerPath, IsMadeOnTheOriginOrThisDevice)
{
    // Gives the local origin a recognisable identifier, so the fallback for a destination without
    // an origin can be seen in the path.
    load(R"({ "localOrigin": { "identifier": "here" } })");
    auto path = Destination::systemPodcastsApplicationDestination()->createPlayerPath();
    EXPECT_EQ(path->origin()->identifier(), "here");
    EXPECT_EQ(path->client()->bundleIdentifier(), "com.vornel.podcasts");
    EXPECT_EQ(path->client()->processIdentifier(), 0);
    EXPECT_TRUE(path->player()->identifier().isNull());

    auto remote = pf::NowPlayingOrigin::create("den", "Den", false);
    auto onRemote = std::make_shared<Destination>("com.vornel.podcasts", "Podcasts", remote)->createPlayerPath();
    // An origin set on the destination is used as the same object and takes the place of the local
    // one.
    EXPECT_EQ(onRemote->origin(), remote);
    EXPECT_EQ(onRemote->player()->identifier(), "Podcasts");
}

TEST(MTAssistantErrors, CarryTheirDescriptionsAndTheSendStatus)
{
    // The 2 is the send status, not the error's code: the code is 5 and the status travels in the
    // user info, next to the description. That makes two entries, where an error from
    // MTAssistantCreateError has one.
    auto error = MTAssistantCreateSendCommandError(2);
    EXPECT_EQ(error->domain(), "MPAssistantErrorDomain");
    EXPECT_EQ(error->code(), 5);
    EXPECT_EQ(error->localizedDescription(), "Remlink failed to send the remote control command to the player.");
    EXPECT_EQ(error->userInfo()["RemlinkSendCommandErrorCode"].uint32Value(), 2u);
    EXPECT_EQ(error->userInfo().size(), 2u);

    // The position in this array is the error code, so the order must match the codes 0 to 7.
    const char* descriptions[]
        = { "An unknown error occurred.", "The requested output device(s) were not able to be discovered.",
              "The requested AV endpoint is not remote controllable.",
              "Failed to establish remote control connection to the remote endpoint.",
              "The output context was unable to be prepared for playback.",
              "Remlink failed to send the remote control command to the player.",
              "Command required stopping playback on a primary device.",
              "Command required stopping playback on a silent primary device." };
    for (uint64_t code = 0; code < 8; ++code) {
        auto made = MTAssistantCreateError(code);
        EXPECT_EQ(made->code(), static_cast<int64_t>(code));
        EXPECT_EQ(made->userInfo().size(), 1u);
        EXPECT_EQ(made->localizedDescription(), descriptions[code]);
    }
    // The first code past the table still makes an error, but one with no user info and so no
    // description entry.
    EXPECT_TRUE(MTAssistantCreateError(8)->userInfo().isEmpty());
}

TEST(MPAssistantExternalDestinationResult, KeepsItsOwnCopies)
{
    pf::Array statuses { 0, 3 };
    pf::OutputDevices devices { pf::OutputDevice::create("A", "Kitchen", true, false) };
    MPAssistantExternalDestinationResult result(statuses, devices, nullptr);
    // Changing the sources after construction shows that the result holds its own lists: it still
    // has two statuses and one device.
    statuses.push_back(7);
    devices.clear();
    EXPECT_EQ(result.returnStatuses()->size(), 2u);
    ASSERT_TRUE(result.resolvedOutputDevices());
    EXPECT_EQ(result.resolvedOutputDevices()->size(), 1u);
    EXPECT_FALSE(result.error());
}

} // namespace
