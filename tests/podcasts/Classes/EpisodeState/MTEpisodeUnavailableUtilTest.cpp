/*
 * Checks how an episode that cannot be played is classified, worded and reported. Two tests set
 * restriction, download, feed and network state through the fixture and ask for a reason code, and
 * the second passes that code on to the text functions while the same network state is still in
 * place, because the no-internet wording is read from the network when it is asked for. A table of
 * fixed codes then covers the other texts, including codes that have none. The last test goes
 * through the shared instance and judges the dialogs by their captured log lines and return
 * values.
 */
#include "podcasts/Classes/Utility/MTEpisodeUnavailableUtil.h"

#include "platform/log/LogCapture.h"
#include "tests/podcasts/Classes/EpisodeState/EpisodeStateFixture.h"

namespace {

using MTEpisodeUnavailableUtilTest = EpisodeStateFixture;

// Turns a null table entry into a null string, so one comparison serves both the rows with a text
// and the rows without.
pf::String textOrNone(const char* text)
{
    return text ? pf::String(text) : pf::String();
}

} // namespace

TEST_F(MTEpisodeUnavailableUtilTest, ReasonsAreTestedInOrderRestrictedFeedDeletedOffline)
{
    struct Row {
        const char* name;
        bool restricted, downloaded, feedDeleted, online;
        uint64_t reason;
    };
    // Rows with several causes at once show which one wins. The first has restriction, a download,
    // a deleted feed and no network, and restriction wins. The third drops the restriction, and
    // the download makes the episode playable although its feed is deleted and the network is
    // gone. The fifth has no download, and the deleted feed is reported ahead of the missing
    // network.
    const Row rows[] = {
        { "restricted beats everything", true, true, true, false, MTEpisodeUnavailableReasonRestricted },
        { "restricted online", true, false, false, true, MTEpisodeUnavailableReasonRestricted },
        { "feed deleted, downloaded, offline", false, true, true, false, MTEpisodeUnavailableReasonPlayable },
        { "feed deleted, online", false, false, true, true, MTEpisodeUnavailableReasonFeedDeleted },
        { "feed deleted, offline", false, false, true, false, MTEpisodeUnavailableReasonFeedDeleted },
        { "live feed, offline", false, false, false, false, MTEpisodeUnavailableReasonNoInternet },
        { "live feed, online", false, false, false, true, MTEpisodeUnavailableReasonPlayable },
        { "downloaded, offline", false, true, false, false, MTEpisodeUnavailableReasonPlayable },
    };
    auto podcast = insertPodcast("P");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The episode is explicit in each row, so this setting alone decides whether it is
        // restricted.
        setExplicitContentAllowed(!row.restricted);
        setNetwork({ .flags = row.online ? wifi : offline });
        pf::Dictionary values { { kEpisodeExplicit, pf::Value(true) },
            { kEpisodeFeedDeleted, pf::Value(row.feedDeleted) } };
        // An asset URL is what makes an episode count as downloaded. The key is left out
        // otherwise, so the episode would have to be streamed.
        if (row.downloaded)
            values.set(kEpisodeAssetURL, pf::Value("file:///downloads/e.mp3"));
        // The row names differ, so each pass works on an episode of its own and nothing carries
        // over from the row before.
        auto episode = insertEpisode(row.name, podcast, values);
        EXPECT_EQ(MTEpisodeUnavailableUtil::unavailableReasonForEpisode(episode), row.reason);
    }

    // No episode: only the network can stand in the way.
    setNetwork({ .flags = offline });
    EXPECT_EQ(MTEpisodeUnavailableUtil::unavailableReasonForEpisode(nullptr), MTEpisodeUnavailableReasonNoInternet);
    setNetwork({ .flags = wifi });
    EXPECT_EQ(MTEpisodeUnavailableUtil::unavailableReasonForEpisode(nullptr), MTEpisodeUnavailableReasonPlayable);
}

TEST_F(MTEpisodeUnavailableUtilTest, ScriptedNetworkStatesGiveTheReasonAndItsTexts)
{
    struct Row {
        const char* name;
        Network network;
        uint64_t reason;
        const char* shortText; // untranslated here, so the text is its key
        const char* longText;
    };
    // The flags alone do not settle the outcome. Cellular flags still give no internet when the
    // app may not use cellular data. While offline, a forbidden cellular connection asks for
    // Wi-Fi, but the last row has no cellular hardware, so the same forbidden setting falls back
    // to the general "No Internet" text.
    const Row rows[] = {
        { "wifi", { .flags = wifi }, MTEpisodeUnavailableReasonPlayable, nullptr, nullptr },
        { "cellular, allowed", { .flags = cellular }, MTEpisodeUnavailableReasonPlayable, nullptr, nullptr },
        { "cellular, not allowed for the app", { .flags = cellular, .cellularDataAllowed = false },
            MTEpisodeUnavailableReasonNoInternet, "No Wi-Fi", "EPISODE_SYSTEM_CELLULAR_DISABLED" },
        { "offline, airplane mode", { .flags = offline, .airplane = true }, MTEpisodeUnavailableReasonNoInternet,
            "Airplane Mode", "EPISODE_AIRPLANE_MODE" },
        { "offline, cellular allowed", { .flags = offline }, MTEpisodeUnavailableReasonNoInternet, "No Internet",
            "EPISODE_NO_INTERNET" },
        { "offline, cellular not allowed", { .flags = offline, .cellularDataAllowed = false },
            MTEpisodeUnavailableReasonNoInternet, "No Wi-Fi", "EPISODE_SYSTEM_CELLULAR_DISABLED" },
        { "offline, no cellular hardware",
            { .flags = offline, .cellularDataAllowed = false, .cellularSupported = false },
            MTEpisodeUnavailableReasonNoInternet, "No Internet", "EPISODE_NO_INTERNET" },
    };
    // One episode without an asset URL serves all rows, so the network is the only thing that
    // changes between them.
    auto episode = insertEpisode("streamed", insertPodcast("P"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before the reason and the texts are asked for, as both depend on the current
        // network.
        setNetwork(row.network);
        uint64_t reason = MTEpisodeUnavailableUtil::unavailableReasonForEpisode(episode);
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(MTEpisodeUnavailableUtil::stringForUnavailableReason(reason), textOrNone(row.shortText));
        EXPECT_EQ(MTEpisodeUnavailableUtil::longStringForUnavailableReason(reason, "Show"), textOrNone(row.longText));
        // The no-internet wording follows the network even when it is asked for directly.
        if (row.reason == MTEpisodeUnavailableReasonNoInternet)
            EXPECT_EQ(MTEpisodeUnavailableUtil::longReasonTextForNoInternet(), pf::String(row.longText));
        else
            EXPECT_TRUE(MTEpisodeUnavailableUtil::longReasonTextForNoInternet().isNull());
    }
}

TEST_F(MTEpisodeUnavailableUtilTest, ReasonTexts)
{
    struct Row {
        uint64_t reason;
        pf::String title;
        const char* shortText;
        const char* longText;
    };
    // A deleted feed has a separate text for a missing show title, and an empty title and a null
    // one both select it. The unavailable reason has no such variant: an empty title just leaves
    // the brackets empty. Codes 5 and UINT64_MAX give null for both texts instead of falling back
    // to a general one.
    const Row rows[] = {
        { MTEpisodeUnavailableReasonPlayable, "Show", nullptr, nullptr },
        { MTEpisodeUnavailableReasonRestricted, "Show", "Restricted", "ALERT_MESSAGE_RESTRICTED" },
        { MTEpisodeUnavailableReasonFeedDeleted, "Show", "Unavailable", "No longer in the feed of Show." },
        { MTEpisodeUnavailableReasonFeedDeleted, "", "Unavailable", "EPISODE_FEEDDELETED_BODY_NO_PODCAST" },
        { MTEpisodeUnavailableReasonFeedDeleted, pf::String(), "Unavailable", "EPISODE_FEEDDELETED_BODY_NO_PODCAST" },
        { MTEpisodeUnavailableReasonUnavailable, "Show", "Unavailable", "Not available from [Show]." },
        { MTEpisodeUnavailableReasonUnavailable, "", "Unavailable", "Not available from []." },
        { 5, "Show", nullptr, nullptr },
        { UINT64_MAX, "Show", nullptr, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(MTEpisodeUnavailableUtil::stringForUnavailableReason(row.reason), textOrNone(row.shortText));
        pf::String text = MTEpisodeUnavailableUtil::longStringForUnavailableReason(row.reason, row.title);
        EXPECT_EQ(text, textOrNone(row.longText));
        // Checks for null directly, so the result does not depend on how string equality treats
        // null and empty.
        EXPECT_EQ(text.isNull(), row.longText == nullptr);
    }
}

TEST_F(MTEpisodeUnavailableUtilTest, DialogsAreOnlyLoggedAndNeverComplete)
{
    auto util = MTEpisodeUnavailableUtil::sharedInstance();
    ASSERT_EQ(util, MTEpisodeUnavailableUtil::sharedInstance());
    // Has to exist before the first dialog call, since the checks below read what was logged
    // during its lifetime.
    pf::testing::LogCapture capture;
    int completions = 0;
    // Counts through a reference to a local variable, so work that might still call it has to be
    // drained before the test ends.
    auto completion = [&](uint64_t) { completions++; };

    // Nothing to say for a playable or restricted episode.
    for (uint64_t reason : { uint64_t(0), uint64_t(1), uint64_t(9) })
        EXPECT_FALSE(util->showDialogForReason(reason, "Show", completion)) << reason;
    // Looks at the messages of every category, so a refused dialog may not log anywhere.
    EXPECT_TRUE(capture.messages().empty());

    // A return value of true goes with a logged dialog. The next call shows that a null completion
    // is accepted too.
    EXPECT_TRUE(util->showDialogForReason(MTEpisodeUnavailableReasonFeedDeleted, "Show", completion));
    EXPECT_TRUE(util->showDialogForReason(MTEpisodeUnavailableReasonUnavailable, "Show", nullptr));
    auto entries = capture.entries("com.vornel.podcasts", "Playback");
    // Stops here on a wrong count, because the entries are indexed below.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, pf::LogLevel::Error);
    EXPECT_EQ(entries[0].message,
        pf::String("Unable to show Episode Unavailable dialog. Title = [EPISODE_UNAVAILABLE], "
                   "Message = [No longer in the feed of Show.]"));
    EXPECT_EQ(entries[1].message,
        pf::String("Unable to show Episode Unavailable dialog. Title = [EPISODE_UNAVAILABLE], "
                   "Message = [Not available from [Show].]"));

    // No internet goes to the reachability service: nothing while reachable, its own log line while not.
    capture.clear();
    EXPECT_FALSE(util->showDialogForReason(MTEpisodeUnavailableReasonNoInternet, "Show", completion));
    EXPECT_TRUE(capture.messages().empty());
    setNetwork({ .flags = offline, .airplane = true });
    // Cleared again after the network change, so that anything logged by the change itself is not
    // counted as the dialog's line.
    capture.clear();
    EXPECT_TRUE(util->showDialogForReason(MTEpisodeUnavailableReasonNoInternet, "Show", completion));
    // This entry is under "Network", while the two dialogs above were logged under "Playback".
    EXPECT_EQ(capture.entries("com.vornel.podcasts", "Network").size(), 1u);
    EXPECT_TRUE(capture.contains("Unable to show Internet Unavailable dialog. Title = [ALERT_TITLE_AIRPLANE_MODE]"));

    // A completion posted to the main queue would run here, so the zero below also rules out a
    // late call.
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(completions, 0);
}
