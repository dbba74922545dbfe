/*
 * Checks the rules that derive an episode's state, links and texts from its stored attributes, its
 * podcast's settings and the device. Many tests are tables: a row gives the attributes and the
 * expected answers, an episode is inserted with them, and the answers are read back through the
 * episode's methods. Several rules build on others, for instance the played texts need a visually
 * played episode, and being playable depends on restriction, download and network. Missing values
 * matter throughout, so null, empty text and zero are tested as separate inputs.
 */
#include "platform/fs/FileManager.h"
#include "podcasts/Classes/Utility/MTEpisodeUnavailableUtil.h"
#include "tests/podcasts/Classes/EpisodeState/EpisodeStateFixture.h"

#include <cmath>
#include <thread>

namespace {

using EpisodeStateRulesTest = EpisodeStateFixture;

pf::Value boolean(bool value)
{
    return pf::Value(value);
}

} // namespace

TEST_F(EpisodeStateRulesTest, PlayStateTestsReadTheStateTheManualFlagAndTheBackCatalogMark)
{
    struct Row {
        const char* name;
        // Stored codes: 0 is played, 1 is partially played and 2 is unplayed.
        int64_t playState;
        bool manually;
        bool backCatalog;
        float playhead;
        // A back catalog item needs three things at once: state played, the manual flag and the
        // back catalog mark. Such an item counts as played but not as visually played, because
        // nobody listened to it.
        bool played, partially, unplayed, backCatalogItem, visuallyPlayed, partiallyPlayedBackCatalogItem;
    };
    // The two rows with playheads 20 and 15 fix the cutoff for a partly heard back catalog item:
    // 20 seconds is past it, while exactly 15 is not. The last row has both marks and 20 seconds,
    // but its state is 1, so it is no back catalog item.
    const Row rows[] = {
        { "unplayed", 2, false, false, 0, false, false, true, false, false, false },
        { "partially played", 1, false, false, 30, false, true, false, false, false, false },
        { "played", 0, false, false, 0, true, false, false, false, true, false },
        { "played by hand, back catalog", 0, true, true, 0, true, false, false, true, false, false },
        { "played automatically, back catalog", 0, false, true, 0, true, false, false, false, true, false },
        { "back catalog, 20 s in", 0, true, true, 20, true, false, false, true, false, true },
        { "back catalog, at the cutoff", 0, true, true, 15, true, false, false, true, false, false },
        { "partially played by hand, back catalog", 1, true, true, 20, false, true, false, false, false, false },
    };
    auto podcast = insertPodcast("P");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto episode = insertEpisode(row.name, podcast,
            { { kEpisodePlayState, pf::Value(row.playState) }, { kEpisodePlayStateManuallySet, boolean(row.manually) },
                { kEpisodeBackCatalog, boolean(row.backCatalog) },
                { kEpisodePlayhead, pf::Value(double(row.playhead)) } });
        EXPECT_EQ(episode->isPlayed(), row.played);
        EXPECT_EQ(episode->isPartiallyPlayed(), row.partially);
        EXPECT_EQ(episode->isUnplayed(), row.unplayed);
        EXPECT_EQ(episode->isBackCatalogItem(), row.backCatalogItem);
        EXPECT_EQ(episode->isVisuallyPlayed(), row.visuallyPlayed);
        EXPECT_EQ(episode->isPartiallyPlayedBackCatalogItem(), row.partiallyPlayedBackCatalogItem);
    }
}

TEST_F(EpisodeStateRulesTest, EndOfTrackAndResumablePlayheads)
{
    // The values fit the larger of nine tenths of the duration and the duration less 60 seconds.
    // For 100 seconds nine tenths wins over 40, and the odd digits come from 0.9 being a float.
    // For 3600 seconds 3540 wins over 3240.
    const std::pair<double, double> ends[]
        = { { 0, 0 }, { 100, 89.99999761581421 }, { 600, 540 }, { 1000, 940 }, { 3600, 3540 } };
    for (auto [duration, end] : ends)
        EXPECT_DOUBLE_EQ(MTEpisode::endOfTrackForDuration(duration), end) << duration;

    struct Resume {
        double playhead, duration;
        bool resumable;
    };
    // A playhead is resumable from the threshold, inclusive, up to the end of the track,
    // exclusive. With 600 seconds the end is 540, so 539.9 passes and 540 does not. With no
    // duration the end is 0 and nothing can be resumed.
    const Resume resumes[] = {
        { 0.05, 600, false },
        { 0.1, 600, false }, // the threshold is the float 0.1, a little above the double
        { double(0.1f), 600, true },
        { 539.9, 600, true },
        { 540, 600, false },
        { 5, 0, false },
    };
    for (const Resume& r : resumes)
        EXPECT_EQ(MTEpisode::isPlayhead(r.playhead, r.duration), r.resumable) << r.playhead << " of " << r.duration;

    auto episode = insertEpisode(
        "E", insertPodcast("P"), { { kEpisodeDuration, pf::Value(600.0) }, { kEpisodePlayhead, pf::Value(150.0) } });
    // 150 of 600 seconds is a quarter, which leaves 450.
    EXPECT_DOUBLE_EQ(episode->playbackProgress(), 0.25);
    EXPECT_DOUBLE_EQ(episode->timeRemaining(), 450);
    EXPECT_DOUBLE_EQ(episode->endOfTrack(), 540);
    EXPECT_TRUE(episode->isPlayheadResumable());
    EXPECT_TRUE(episode->isPlayheadPartiallyPlayed());
    episode->setValueForKey(pf::Value(double(0.1f)), kEpisodePlayhead); // stored as the float it is
    EXPECT_TRUE(episode->isPlayheadResumable());
    // Exactly at the threshold the two tests differ: resumable includes the value, while partially
    // played asks for more than it.
    EXPECT_FALSE(episode->isPlayheadPartiallyPlayed());
    episode->setValueForKey(pf::Value(545.0), kEpisodePlayhead);
    EXPECT_FALSE(episode->isPlayheadResumable());
    episode->setValueForKey(pf::Value(0.0), kEpisodeDuration);
    // A zero duration gives zero progress instead of a division by zero. The remaining time is not
    // clamped: 0 less 545 is negative.
    EXPECT_EQ(episode->playbackProgress(), 0);
    EXPECT_DOUBLE_EQ(episode->timeRemaining(), -545);
}

TEST_F(EpisodeStateRulesTest, DownloadCountsAssetsAndExistingDownloadManagerFiles)
{
    std::filesystem::path file = m_bundleFolder / "downloaded.mp3";
    // The temporary stream closes at the end of the statement, so the file exists before any
    // episode looks for it. It lies in the bundle folder, which TearDown removes.
    std::ofstream(file) << "audio";
    pf::String existing = pf::URL::fileURL(pf::String(file.string())).absoluteString();
    // A well-formed file URL whose file is never created, so a check of the text alone would
    // wrongly accept it.
    pf::String missing = pf::URL::fileURL(pf::String((m_bundleFolder / "gone.mp3").string())).absoluteString();
    const char* enclosure = "https://example.com/feed/e.mp3";

    struct Row {
        const char* name;
        pf::String asset, managerPath, enclosure;
        bool validManagerPath, downloaded;
        pf::String bestUrl; // null: none
    };
    // The best URL is the asset if there is one, then the download manager's file if it exists,
    // then the enclosure. An asset counts as downloaded on its URL alone: this test creates no
    // file for it. A manager path that is empty or leads nowhere is passed over, and with no
    // source left the result is null.
    const Row rows[] = {
        { "asset", "file:///downloads/a.mp3", existing, enclosure, true, true, "file:///downloads/a.mp3" },
        { "existing download manager file", pf::String(), existing, enclosure, true, true, existing },
        { "missing download manager file", pf::String(), missing, enclosure, false, false, enclosure },
        { "empty download manager path", pf::String(), "", enclosure, false, false, enclosure },
        { "nothing at all", pf::String(), pf::String(), pf::String(), false, false, pf::String() },
    };
    auto podcast = insertPodcast("P");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null string becomes a null value, so the attribute is left unset. The row with the
        // empty manager path stores real empty text instead.
        auto episode = insertEpisode(row.name, podcast,
            { { kEpisodeAssetURL, row.asset.isNull() ? pf::Value() : pf::Value(row.asset) },
                { kEpisodeDownloadManagerPath, row.managerPath.isNull() ? pf::Value() : pf::Value(row.managerPath) },
                { kEpisodeEnclosureUrl, row.enclosure.isNull() ? pf::Value() : pf::Value(row.enclosure) } });
        EXPECT_EQ(episode->hasValidDownloadManagerPath(), row.validManagerPath);
        EXPECT_EQ(episode->isDownloaded(), row.downloaded);
        EXPECT_EQ(episode->bestUrl().absoluteString(), row.bestUrl);
    }
}

TEST_F(EpisodeStateRulesTest, RestrictedAndPlayableFollowExplicitMarksAndTheDeviceSetting)
{
    struct Row {
        const char* name;
        bool episodeExplicit, podcastExplicit, allowed;
        bool restricted;
    };
    // One explicit mark, on the episode or on its podcast, is enough to restrict it while the
    // setting forbids explicit content. Once the setting allows it, both marks together have no
    // effect.
    const Row rows[] = {
        { "explicit episode, not allowed", true, false, false, true },
        { "explicit podcast, not allowed", false, true, false, true },
        { "clean, not allowed", false, false, false, false },
        { "explicit episode and podcast, allowed", true, true, true, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setExplicitContentAllowed(row.allowed);
        // A fresh podcast for each row keeps the explicit mark of one row from reaching the next.
        auto podcast = insertPodcast(row.name);
        podcast->setIsExplicit(row.podcastExplicit);
        auto episode = insertEpisode(row.name, podcast, { { kEpisodeExplicit, boolean(row.episodeExplicit) } });
        EXPECT_EQ(episode->isRestricted(), row.restricted);
        EXPECT_EQ(episode->reasonForNotPlayable(),
            row.restricted ? MTEpisodeUnavailableReasonRestricted : MTEpisodeUnavailableReasonPlayable);
        EXPECT_EQ(episode->isPlayable(), !row.restricted);
    }

    // Playable also asks the network, for an episode that is not downloaded.
    setExplicitContentAllowed(true);
    auto episode = insertEpisode("streamed", insertPodcast("S"));
    setNetwork({ .flags = offline });
    EXPECT_EQ(episode->reasonForNotPlayable(), MTEpisodeUnavailableReasonNoInternet);
    EXPECT_FALSE(episode->isPlayable());
    // The network is still offline here. The asset makes the episode a downloaded one, so the
    // network no longer matters.
    episode->setValueForKey(pf::Value("file:///downloads/streamed.mp3"), kEpisodeAssetURL);
    EXPECT_TRUE(episode->isPlayable());
}

TEST_F(EpisodeStateRulesTest, ShareableNeedsMediaAndASharablePodcast)
{
    auto sharable = insertPodcast("shared");
    // The store URL is what makes this podcast sharable; the other podcast goes without one.
    sharable->setStoreCleanURL("https://example.com/show/1");
    auto plain = insertPodcast("plain");
    // Both preconditions are asserted first, so a failure below points at the episode's rule and
    // not at the podcast's.
    ASSERT_TRUE(sharable->isSharable());
    ASSERT_FALSE(plain->isSharable());

    EXPECT_TRUE(insertEpisode("audio", sharable)->isShareable());
    // Differs from the shareable episode just by the external mark, which is therefore the sole
    // cause of the refusal.
    EXPECT_FALSE(insertEpisode("external", sharable, { { kEpisodeExternalType, boolean(true) } })->isShareable());
    EXPECT_FALSE(insertEpisode("plain podcast", plain)->isShareable());
    EXPECT_FALSE(insertEpisode("no podcast", nullptr)->isShareable());
}

TEST_F(EpisodeStateRulesTest, MembershipFollowsThePodcastsLimitAndDeleteSettings)
{
    auto podcast = insertPodcast("P");
    podcast->setEpisodeLimit(1); // the newest episode only
    podcast->setDeletePlayedEpisodes(1);
    auto level = [](int64_t value) { return pf::Value(value); };
    // Level 0 lies within a limit of one episode, while level 3 lies beyond it.
    auto newest = insertEpisode("newest", podcast, { { kEpisodeLevel, level(0) } });
    auto old = insertEpisode("old", podcast, { { kEpisodeLevel, level(3) } });
    auto oldSaved
        = insertEpisode("old saved", podcast, { { kEpisodeLevel, level(3) }, { kEpisodeSaved, boolean(true) } });
    // The manual flag keeps this episode in despite its level, as the saved mark does for the one
    // before.
    auto oldMarked = insertEpisode("old marked unplayed", podcast,
        { { kEpisodeLevel, level(3) }, { kEpisodePlayStateManuallySet, boolean(true) } });
    // Its level is within the limit, so the played state is what removes it. The manual flag is
    // not set, so it counts as played automatically.
    auto newestPlayed = insertEpisode(
        "newest played", podcast, { { kEpisodeLevel, level(0) }, { kEpisodePlayState, pf::Value(int64_t(0)) } });
    auto playedSaved = insertEpisode("played saved", podcast,
        { { kEpisodeLevel, level(0) }, { kEpisodePlayState, pf::Value(int64_t(0)) },
            { kEpisodeSaved, boolean(true) } });

    struct Row {
        std::shared_ptr<MTEpisode> episode;
        bool unplayedTab, user;
    };
    // With a limit of 1 and played episodes deleted, the saved mark and the manual flag override
    // the limit. For a played episode the saved mark does not bring back the unplayed tab, yet it
    // still makes the episode one of the user's.
    const Row deletingPlayed[] = {
        { newest, true, true }, { old, false, false }, { oldSaved, true, true }, { oldMarked, true, true },
        { newestPlayed, false, false },
        { playedSaved, false, true }, // the saved tab keeps it among the user's episodes
    };
    for (const Row& row : deletingPlayed) {
        SCOPED_TRACE(row.episode->title().utf8());
        EXPECT_EQ(row.episode->isInPodcastDetailsUnplayedTab(), row.unplayedTab);
        // Shares the expected column of the unplayed tab, since both answers agree in these rows.
        EXPECT_EQ(row.episode->isInMyEpisodes(), row.unplayedTab);
        EXPECT_EQ(row.episode->isUserEpisode(), row.user);
    }

    // Settings are read at each call: keeping played episodes brings the automatically played one back, and
    // lifting the limit brings the old one in.
    podcast->setDeletePlayedEpisodes(0);
    EXPECT_TRUE(newestPlayed->isInPodcastDetailsUnplayedTab());
    EXPECT_TRUE(newestPlayed->isUserEpisode());
    // The limit is still 1 at this point, so keeping played episodes does not help an unsaved
    // episode at level 3.
    EXPECT_FALSE(old->isInMyEpisodes());
    podcast->setEpisodeLimit(0);
    EXPECT_TRUE(old->isInMyEpisodes());

    // Without a podcast there are no settings to read: no limit, played episodes kept.
    auto orphan = insertEpisode("orphan", nullptr, { { kEpisodeLevel, level(7) } });
    EXPECT_TRUE(orphan->isUserEpisode());
}

TEST_F(EpisodeStateRulesTest, EpisodeTypeIgnoresLetterCase)
{
    // Trailer gives 1 and bonus gives 2 in any mix of letters tested here. Other text, empty text
    // and a missing type all fall back to 0, the code of a full episode.
    const std::pair<pf::String, int64_t> rows[] = { { "Trailer", 1 }, { "trailer", 1 }, { "BONUS", 2 }, { "full", 0 },
        { "episode", 0 }, { "", 0 }, { pf::String(), 0 } };
    auto podcast = insertPodcast("P");
    for (auto& [type, code] : rows) {
        SCOPED_TRACE(type.isNull() ? std::string("none") : type.utf8());
        auto episode
            = insertEpisode("E", podcast, { { kEpisodeEpisodeType, type.isNull() ? pf::Value() : pf::Value(type) } });
        EXPECT_EQ(episode->episodeTypeResolvedValue(), code);
        EXPECT_EQ(episode->isTrailer(), code == 1);
        EXPECT_EQ(episode->isBonus(), code == 2);
    }
}

// The order is the Melvik title, then the cleaned title, then the plain title. Being present means
// not null, so an empty string ends the search and is returned as it is, even when a later form
// has text.
TEST_F(EpisodeStateRulesTest, BestTitleTakesTheFirstPresentFormEvenWhenEmpty)
{
    struct Row {
        pf::String melvik, cleaned, title, best;
    };
    const Row rows[] = {
        { "Melvik", "Cleaned", "Title", "Melvik" },
        { "", "Cleaned", "Title", "" },
        { pf::String(), "Cleaned", "Title", "Cleaned" },
        { pf::String(), "", "Title", "" },
        { pf::String(), pf::String(), "Title", "Title" },
        { pf::String(), pf::String(), pf::String(), pf::String() },
    };
    auto value = [](const pf::String& text) { return text.isNull() ? pf::Value() : pf::Value(text); };
    auto podcast = insertPodcast("P");
    for (const Row& row : rows) {
        auto episode = insertEpisode("E", podcast,
            { { kEpisodeMelvikTitle, value(row.melvik) }, { kEpisodeCleanedTitle, value(row.cleaned) },
                { kEpisodeMelvikSubtitle, value("Sub") } });
        // Set after the insertion so that the row's value, null included, replaces any title the
        // insertion gave.
        episode->setValueForKey(value(row.title), kEpisodeTitle);
        EXPECT_EQ(episode->bestTitle(), row.best);
        // Checks null separately, so an empty result cannot pass for a missing title, nor the
        // reverse.
        EXPECT_EQ(episode->bestTitle().isNull(), row.best.isNull());
        EXPECT_EQ(episode->bestSummary(), pf::String("Sub"));
    }
}

TEST_F(EpisodeStateRulesTest, PlayAndDisplayLinksCarryBothUuidsOrNull)
{
    auto episode = insertEpisode("E-1", insertPodcast("P-1"));
    // The play and display links differ in their host alone; both carry the podcast's uuid first
    // and the episode's second.
    EXPECT_EQ(episode->playURL().absoluteString(), pf::String("podcasts://play?podcastUuid=P-1&episodeUuid=E-1"));
    EXPECT_EQ(episode->displayURL().absoluteString(), pf::String("podcasts://show?podcastUuid=P-1&episodeUuid=E-1"));

    auto orphan = insertEpisode("E-2", nullptr);
    // A missing uuid is written as the word null, so the link keeps its form and both parameters
    // stay present.
    EXPECT_EQ(orphan->playURL().absoluteString(), pf::String("podcasts://play?podcastUuid=null&episodeUuid=E-2"));
    orphan->setValueForKey(pf::Value(), kEpisodeUuid);
    EXPECT_EQ(orphan->displayURL().absoluteString(), pf::String("podcasts://show?podcastUuid=null&episodeUuid=null"));

    // Uuids go in unescaped, so one that makes no URL gives none.
    auto spaced = insertEpisode("E 3", nullptr);
    EXPECT_TRUE(spaced->playURL().isNull());
    EXPECT_TRUE(spaced->displayURL().isNull());
}

TEST_F(EpisodeStateRulesTest, PlayedTextsDescribeTheLastPlay)
{
    auto podcast = insertPodcast("P");
    // Inserts an episode in the played state. Without a date the last-played attribute stays
    // unset, and the second argument sets both marks that turn the episode into a back catalog
    // item, which is not visually played.
    auto played = [&](std::optional<pf::Date> lastPlayed, bool backCatalogByHand = false) {
        pf::Dictionary values { { kEpisodePlayState, pf::Value(int64_t(0)) } };
        if (lastPlayed)
            values.set(kEpisodeLastDatePlayed, pf::Value(*lastPlayed));
        if (backCatalogByHand) {
            values.set(kEpisodeBackCatalog, boolean(true));
            values.set(kEpisodePlayStateManuallySet, boolean(true));
        }
        return insertEpisode("E", podcast, values);
    };
    // The expected texts hold when 3 March 2025, a Monday, is the current day. The Friday is then
    // three days back, near enough to be named by its weekday, while the January date is too old
    // for that.
    pf::Date today = localTime(2025, 3, 3, 8);
    pf::Date friday = localTime(2025, 2, 28, 21);
    pf::Date january = localTime(2025, 1, 20, 12);

    // Not visually played: no text.
    EXPECT_TRUE(insertEpisode("unplayed", podcast)->playedText().isNull());
    EXPECT_TRUE(played(today, true)->playedText().isNull());
    EXPECT_TRUE(played(today, true)->playedTextForDrivlo().isNull());

    // With no date there is nothing to put into a format, so both texts fall back to the plain
    // one. Its key is not in the string table and therefore shows as itself.
    EXPECT_EQ(played(std::nullopt)->playedText(), pf::String("EPISODE_PLAYED"));
    EXPECT_EQ(played(std::nullopt)->playedTextForDrivlo(), pf::String("EPISODE_PLAYED"));

    pf::String verbose = played(january)->playedText();
    // The date's exact form depends on the formatter and locale, so just the translated prefix and
    // the year are checked.
    EXPECT_TRUE(verbose.hasPrefix("Last played ")) << verbose.utf8();
    EXPECT_TRUE(verbose.contains("2025")) << verbose.utf8();

    EXPECT_EQ(played(today)->playedTextForDrivlo(), pf::String("EPISODE_PLAYED_TODAY"));
    EXPECT_EQ(played(friday)->playedTextForDrivlo(), pf::String("Played Friday"));
    pf::String older = played(january)->playedTextForDrivlo();
    EXPECT_TRUE(older.hasPrefix("Played on ")) << older.utf8();
    EXPECT_TRUE(older.contains("2025")) << older.utf8();
}

TEST_F(EpisodeStateRulesTest, TimeRemainingTextsWaitOnTheEpisodesContext)
{
    auto podcast = insertPodcast("P");
    auto episode = insertEpisode(
        "E", podcast, { { kEpisodeDuration, pf::Value(3930.0) }, { kEpisodePlayhead, pf::Value(0.0) } });
    // 3930 seconds are 65.5 minutes, shown as 66, so half a minute counts as a whole one. The
    // second argument picks the short form.
    EXPECT_EQ(MTEpisode::timeRemainingStringForEpisode(episode), pf::String("1 hr 6 min left"));
    EXPECT_EQ(MTEpisode::timeRemainingStringForEpisode(episode, true), pf::String("1h 6m left"));
    episode->setValueForKey(pf::Value(3900.0), kEpisodePlayhead);
    // 30 seconds are left, which also round to one minute, and the hour part is dropped when it is
    // zero.
    EXPECT_EQ(MTEpisode::timeRemainingStringForEpisode(episode, true), pf::String("1m left"));

    // Nothing left and 70 seconds too far both give no text, instead of a zero or a negative time.
    for (double playhead : { 3930.0, 4000.0 }) {
        episode->setValueForKey(pf::Value(playhead), kEpisodePlayhead);
        EXPECT_TRUE(MTEpisode::timeRemainingStringForEpisode(episode).isNull()) << playhead;
    }
    EXPECT_TRUE(MTEpisode::timeRemainingStringForEpisode(nullptr).isNull());

    // From a thread other than the private context's own queue.
    auto privateContext = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::PrivateQueue);
    // The coordinator must be set before the insertion, because the context finds the entity
    // through the coordinator's model.
    privateContext->setPersistentStoreCoordinator(coordinator);
    std::shared_ptr<MTEpisode> elsewhere;
    // The episode belongs to the private queue, so it is created and changed inside the context's
    // perform.
    privateContext->performBlockAndWait([&] {
        elsewhere = std::dynamic_pointer_cast<MTEpisode>(
            privateContext->insertNewObjectForEntityForName(kMTEpisodeEntityName));
        elsewhere->setValueForKey(pf::Value(7200.0), kEpisodeDuration);
    });
    pf::String text;
    // Joining before the text is read makes the result visible here and keeps the captured
    // references alive. The call must return a finished text even though this thread is not the
    // context's queue.
    std::thread([&] { text = MTEpisode::timeRemainingStringForEpisode(elsewhere); }).join();
    // 7200 seconds are exactly two hours, so no minutes are shown.
    EXPECT_EQ(text, pf::String("2 hr left"));
}
