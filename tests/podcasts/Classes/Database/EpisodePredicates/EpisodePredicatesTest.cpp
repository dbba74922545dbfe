/*
 * Compares the predicates built by MTEpisode with the episodes they should select. A shared
 * library of named episodes is saved in SetUp, and tables of cases run each predicate both against
 * the store and against objects in memory, because the two evaluations have to agree. Further
 * tests check the flag members one by one, the members that read a podcast's own settings, and the
 * equality of predicates built in code with those parsed from a format. The last test moves the
 * virtual clock to check day limits across month and year ends.
 */
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Utility/MTStoreIdentifier.h"
#include "tests/podcasts/Classes/Database/EpisodePredicates/EpisodeStoreFixture.h"

#include <functional>

namespace {

using Names = std::set<std::string>;

// One row of a table. The predicate is a function, so it is built inside the loop, under that
// case's trace and after SetUp has prepared the library and the clock.
struct Case {
    const char* name;
    std::function<pf::PredicateRef()> predicate;
    Names expected;
};

pf::Value yes(true);

class EpisodePredicatesTest : public EpisodeStoreFixture {
protected:
    // A library that tells the members apart: podcast P with episodes at levels 0 to 13 in every listening state,
    // a hidden podcast H, another podcast Q, and an episode without a podcast.
    void SetUp() override
    {
        // Goes first, since the inserts below use the fixture's context and clock.
        EpisodeStoreFixture::SetUp();
        auto p = insertPodcast("P");
        auto h = insertPodcast("H", true);
        auto q = insertPodcast("Q");
        double hour = 3600;
        auto at = [](pf::Date date) { return pf::Value(date); };
        auto ago = [&](double seconds) { return pf::Value(pf::Date(now() - seconds)); };

        // The one downloaded episode, as no other has an asset URL. Its type "Full" differs in
        // case from the stored form used elsewhere, and its season 0 must count as having no
        // season.
        auto new0 = insertEpisode("new0", p,
            { { kEpisodeLevel, 0 }, { kEpisodePubDate, ago(hour) }, { kEpisodeEpisodeType, "Full" },
                { kEpisodeSeasonNumber, 0 }, { kEpisodeAssetURL, "file:///new0.mp3" }, { kEpisodeIsNew, yes },
                { kEpisodeListenNowEpisode, yes }, { kEpisodeStoreTrackId, 123 }, { kEpisodeGuid, "g-new0" },
                { kEpisodeImportDate, ago(hour) } });
        // Carries the same store id as new0 but in the offset form, so a look-up for 123 has to
        // find both. Its import 48 hours ago fails the one-day cut-off that new0 passes.
        auto part1 = insertEpisode("part1", p,
            { { kEpisodeLevel, 1 }, { kEpisodePlayState, 1 }, { kEpisodePubDate, at(localTime(2025, 3, 2, 12)) },
                { kEpisodeEpisodeType, "TRAILER" }, { kEpisodeSeasonNumber, 1 },
                { kEpisodeStoreTrackId, 123 + kMTVespelOrrinIdOffset }, { kEpisodeGuid, "g-part1" },
                { kEpisodeImportDate, ago(48 * hour) } });
        // Published at the first instant of 24 February, which is the bound of the 7 day rules, so
        // it shows that the bound itself is included. Played 23 hours ago, it still counts as
        // recently played.
        insertEpisode("playedAuto2", p,
            { { kEpisodeLevel, 2 }, { kEpisodePlayState, 0 }, { kEpisodePubDate, at(localTime(2025, 2, 24)) },
                { kEpisodeLastDatePlayed, ago(23 * hour) }, { kEpisodeEpisodeType, "bonus" },
                { kEpisodeSeasonNumber, 1 }, { kEpisodeStoreTrackId, 124 }, { kEpisodePersistentID, 77 } });
        // Published one second before that bound, so the week rule must leave it out. Played by
        // hand, it is also dropped from the limited lists that keep played episodes. Its empty
        // type has to count as full.
        insertEpisode("playedManual3", p,
            { { kEpisodeLevel, 3 }, { kEpisodePlayState, 0 }, { kEpisodePlayStateManuallySet, yes },
                { kEpisodeBackCatalog, yes }, { kEpisodePubDate, at(localTime(2025, 2, 23, 23, 59, 59)) },
                { kEpisodeLastUserMarkedAsPlayedDate, ago(25 * hour) }, { kEpisodeEpisodeType, "" },
                { kEpisodeSeasonNumber, 2 } });
        // Published at the first instant of 1 February, the bound of the 30 day rule, and so still
        // inside it. The mixed case of its type tests that types are compared without regard to
        // case.
        insertEpisode("savedOld7", p,
            { { kEpisodeLevel, 7 }, { kEpisodeSaved, yes }, { kEpisodePubDate, at(localTime(2025, 2, 1)) },
                { kEpisodeEpisodeType, "BoNuS" }, { kEpisodeSeasonNumber, 2 } });
        // One hour before the 30 day bound, and so outside it. It stays on the tabs because it
        // comes from the media store.
        insertEpisode("melvikOld8", p,
            { { kEpisodeLevel, 8 }, { kEpisodeFromMelvik, yes }, { kEpisodePubDate, at(localTime(2025, 1, 31, 23)) } });
        // Unplayed by hand, which keeps it on the unplayed tab at any limit. It is the one episode
        // of P that has left the feed.
        insertEpisode("manualOld9", p,
            { { kEpisodeLevel, 9 }, { kEpisodePlayStateManuallySet, yes }, { kEpisodeFeedDeleted, yes },
                { kEpisodePubDate, at(localTime(2025, 1, 1)) } });
        // Played by hand and saved at the same time. The saved tab shows it, the unplayed tab does
        // not, and this tells the user episodes from the unplayed tab.
        insertEpisode("playedSaved10", p,
            { { kEpisodeLevel, 10 }, { kEpisodePlayState, 0 }, { kEpisodePlayStateManuallySet, yes },
                { kEpisodeSaved, yes }, { kEpisodePubDate, at(localTime(2024, 12, 20)) } });
        // Nothing speaks for keeping this episode, so it appears on the tab just when the limit is
        // 0. It has no publication date either, which drops it from the limits without a bound,
        // and its season is none where new0 has 0.
        insertEpisode("plainOld12", p, { { kEpisodeLevel, 12 }, { kEpisodeSeasonNumber, pf::Value() } });
        // Last played 25 hours ago, just too long for recently played. It carries the back catalog
        // flag but does not count as a back catalog item, unlike playedManual3.
        insertEpisode("playedOld13", p,
            { { kEpisodeLevel, 13 }, { kEpisodePlayState, 0 }, { kEpisodeBackCatalog, yes },
                { kEpisodeLastDatePlayed, ago(25 * hour) }, { kEpisodePubDate, at(localTime(2024, 12, 1)) } });
        // Has the same listen now, user and unplayed tab flags as other0. Members limited to
        // visible podcasts must tell the two apart by the podcast alone.
        insertEpisode("hidden0", h,
            { { kEpisodeLevel, 0 }, { kEpisodePubDate, ago(2 * hour) }, { kEpisodeLastDatePlayed, ago(2 * hour) },
                { kEpisodeListenNowEpisode, yes }, { kEpisodeUserEpisode, yes }, { kEpisodeUnplayedTab, yes } });
        // Shares its guid with new0, so a guid look-up finds two episodes until a podcast uuid
        // narrows it.
        insertEpisode("other0", q,
            { { kEpisodeLevel, 0 }, { kEpisodePubDate, ago(0) }, { kEpisodeListenNowEpisode, yes },
                { kEpisodeUserEpisode, yes }, { kEpisodeUnplayedTab, yes }, { kEpisodeSeasonNumber, 3 },
                { kEpisodeGuid, "g-new0" } });
        insertEpisode("other4", q, { { kEpisodeLevel, 4 } });
        // With no podcast, neither "podcast hidden" nor "podcast not hidden" matches it, so these
        // two do not add up to the whole library. Its user flag shows that the visible user
        // episodes leave it out too.
        insertEpisode("orphan", nullptr, { { kEpisodeLevel, 20 }, { kEpisodeUserEpisode, yes } });

        auto settings = context->insertNewObjectForEntityForName(kMTPodcastPlaylistSettingsEntityName);
        settings->setValueForKey(pf::Value("S1"), kPlaylistSettingUuid);
        // Ties station settings S1 to part1 alone, for the station show predicate.
        part1->addObjectForKey(settings, kEpisodeSettings);
        (void)new0;
        // The store half of each comparison reads saved data, so the library has to be written
        // before any case runs.
        save();
    }

    // Checks one predicate in two ways: as a fetch on the store and as an evaluation on objects. A
    // mismatch prints the predicate's format, so a failure shows what was really asked.
    void expectCases(const std::vector<Case>& cases)
    {
        for (auto& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            auto predicate = testCase.predicate();
            // Guards the calls through the pointer below. A failure here leaves this function, so
            // the remaining cases of the table are not run.
            ASSERT_TRUE(predicate);
            EXPECT_EQ(storeMatches(predicate), testCase.expected) << predicate->predicateFormat().utf8();
            EXPECT_EQ(memoryMatches(predicate), testCase.expected) << predicate->predicateFormat().utf8();
        }
    }

    const Names allOfP { "new0", "part1", "playedAuto2", "playedManual3", "savedOld7", "melvikOld8", "manualOld9",
        "playedSaved10", "plainOld12", "playedOld13" };
    // Has to be kept in step with SetUp. An episode added there and not here would break the cases
    // that expect everything or a complement.
    const Names everything { "new0", "part1", "playedAuto2", "playedManual3", "savedOld7", "melvikOld8", "manualOld9",
        "playedSaved10", "plainOld12", "playedOld13", "hidden0", "other0", "other4", "orphan" };

    // Works on its own copy of the names, so the shared sets stay whole. Removing a name that is
    // not there does nothing.
    Names without(Names names, const Names& removed) const
    {
        for (auto& name : removed)
            names.erase(name);
        return names;
    }
};

using E = MTEpisode;

// Limits of 1 to 5 are turned into a bound on the level, limits 6 to 9 into a number of days, 0
// lets everything through, and other numbers merely ask for a publication date. The podcast cases
// then combine the limit with the play state and with the reasons for keeping older episodes.
TEST_F(EpisodePredicatesTest, EpisodeLimitAndTheTabsAgreeInStoreAndMemory)
{
    // Example with limit 4 on P: levels 0 to 3 lie below 5. Deleting played episodes leaves new0
    // and part1. Keeping them adds playedAuto2 but not playedManual3, which was played by hand.
    // The unplayed tab is this limited list together with the others, so with deletion on it is
    // new0 and part1 plus savedOld7, melvikOld8 and manualOld9.
    expectCases({
        { "limit 1: level below 1", [] { return E::predicateForEpisodesDeterminedByLimitSettings(1); },
            { "new0", "hidden0", "other0" } },
        { "limit 4: level below 5", [] { return E::predicateForEpisodesDeterminedByLimitSettings(4); },
            { "new0", "part1", "playedAuto2", "playedManual3", "hidden0", "other0", "other4" } },
        { "limit 5: level below 10", [] { return E::predicateForEpisodesDeterminedByLimitSettings(5); },
            { "new0", "part1", "playedAuto2", "playedManual3", "savedOld7", "melvikOld8", "manualOld9", "hidden0",
                "other0", "other4" } },
        { "limit 0: all", [] { return E::predicateForEpisodesDeterminedByLimitSettings(0); }, everything },
        { "limitted, 4, delete played", [] { return E::predicateForLimittedEpisodesOnPodcastUuid("P", 4, true); },
            { "new0", "part1" } },
        { "limitted, 4, keep played", [] { return E::predicateForLimittedEpisodesOnPodcastUuid("P", 4, false); },
            { "new0", "part1", "playedAuto2" } },
        { "limitted, 7 days", [] { return E::predicateForLimittedEpisodesOnPodcastUuid("P", 7, false); },
            { "new0", "part1", "playedAuto2" } },
        { "limitted, 30 days", [] { return E::predicateForLimittedEpisodesOnPodcastUuid("P", 9, true); },
            { "new0", "part1", "savedOld7" } },
        { "limitted, no bound (10)", [] { return E::predicateForLimittedEpisodesOnPodcastUuid("P", 10, true); },
            { "new0", "part1", "savedOld7", "melvikOld8", "manualOld9" } },
        { "limitted, no bound (-1)", [] { return E::predicateForLimittedEpisodesOnPodcastUuid("P", -1, true); },
            { "new0", "part1", "savedOld7", "melvikOld8", "manualOld9" } },
        { "limitted, no bound (sentinel)",
            [] { return E::predicateForLimittedEpisodesOnPodcastUuid("P", 4294967295, true); },
            { "new0", "part1", "savedOld7", "melvikOld8", "manualOld9" } },
        { "others, delete played",
            [] {
                // The limited predicate is passed in so that its episodes can be left out. What
                // remains is kept for a reason of its own: saved, from the media store, or set to
                // unplayed by hand. Here plainOld12 has no such reason and playedSaved10 is
                // already played.
                return E::predicateForOtherEpisodesOnPodcastUuid(
                    "P", E::predicateForLimittedEpisodesOnPodcastUuid("P", 4, true), true);
            },
            { "savedOld7", "melvikOld8", "manualOld9" } },
        { "others, keep played",
            [] {
                // Keeping played episodes adds playedOld13, which was not played by hand. The flag
                // has to agree with the one given to the inner predicate, as it does in both
                // cases.
                return E::predicateForOtherEpisodesOnPodcastUuid(
                    "P", E::predicateForLimittedEpisodesOnPodcastUuid("P", 4, false), false);
            },
            { "savedOld7", "melvikOld8", "manualOld9", "playedOld13" } },
        { "unplayed tab, 4, delete played",
            [] { return E::predicateForEpisodesOnUnplayedTabOnPodcastUuid("P", 4, true); },
            { "new0", "part1", "savedOld7", "melvikOld8", "manualOld9" } },
        { "unplayed tab, 4, keep played",
            [] { return E::predicateForEpisodesOnUnplayedTabOnPodcastUuid("P", 4, false); },
            { "new0", "part1", "playedAuto2", "savedOld7", "melvikOld8", "manualOld9", "playedOld13" } },
        { "unplayed tab, all, delete played",
            [] { return E::predicateForEpisodesOnUnplayedTabOnPodcastUuid("P", 0, true); },
            { "new0", "part1", "savedOld7", "melvikOld8", "manualOld9", "plainOld12" } },
        { "my episodes = unplayed tab", [] { return E::predicateForMyEpisodesOnPodcastUuid("P", 4, true); },
            { "new0", "part1", "savedOld7", "melvikOld8", "manualOld9" } },
        { "user episodes add the saved tab", [] { return E::predicateForUserEpisodesOnPodcastUuid("P", 4, true); },
            { "new0", "part1", "savedOld7", "melvikOld8", "manualOld9", "playedSaved10" } },
        { "recently played, to delete",
            [] { return E::predicateForRecentlyPlayedEpisodesToBeDeletedOnPodcastUuid("P", true); },
            { "playedAuto2" } },
        { "recently played, kept",
            [] { return E::predicateForRecentlyPlayedEpisodesToBeDeletedOnPodcastUuid("P", false); }, {} },
    });
}

TEST_F(EpisodePredicatesTest, StateAndContentMembersAgreeInStoreAndMemory)
{
    // Play state 0, by hand or not. Partially played belongs to the complement, so part1 is
    // expected among the unplayed.
    Names played { "playedAuto2", "playedManual3", "playedSaved10", "playedOld13" };
    // The saved tab joins two sources: the saved flag, and origin in the media store, which brings
    // in melvikOld8.
    Names savedTab { "savedOld7", "melvikOld8", "playedSaved10" };
    // Trailers and bonus episodes. Whatever is not listed here counts as full, including episodes
    // with an empty type or none.
    Names typed { "part1", "playedAuto2", "savedOld7" };
    // Episodes of P with a season above 0. Neither the stored 0 of new0 nor the none of plainOld12
    // counts as a season.
    Names seasons { "part1", "playedAuto2", "playedManual3", "savedOld7" };
    // Several members look alike but differ by one episode. hidden0 has a last played date while
    // still unplayed, so it "has been played" but is not "previously played". Of the four played
    // episodes, the two with the back catalog flag, playedManual3 and playedOld13, are not
    // visually played.
    expectCases({
        { "all of P", [] { return E::predicateForAllEpisodesOnPodcastUuid("P"); }, allOfP },
        { "played", [] { return E::predicateForPlayed(true); }, played },
        { "unplayed (partially played included)", [] { return E::predicateForPlayed(false); },
            without(everything, played) },
        { "podcast hidden", [] { return E::predicateForPodcastIsHidden(true); }, { "hidden0" } },
        { "podcast not hidden", [] { return E::predicateForPodcastIsHidden(false); },
            without(everything, { "hidden0", "orphan" }) },
        { "downloaded", [] { return E::predicateForDownloaded(true); }, { "new0" } },
        { "not downloaded", [] { return E::predicateForDownloaded(false); }, without(everything, { "new0" }) },
        { "has been played", [] { return E::predicateForHasBeenPlayed(); },
            { "playedAuto2", "playedOld13", "hidden0" } },
        { "previously played", [] { return E::predicateForPreviouslyPlayed(); }, { "playedAuto2", "playedOld13" } },
        { "recently played", [] { return E::predicateForRecentlyPlayed(); }, { "playedAuto2" } },
        { "back catalog item", [] { return E::predicateForIsBackCatalogItem(); }, { "playedManual3" } },
        { "visually played", [] { return E::predicateForVisuallyPlayed(true); }, { "playedAuto2", "playedSaved10" } },
        { "visually unplayed", [] { return E::predicateForVisuallyPlayed(false); },
            without(everything, { "playedAuto2", "playedSaved10" }) },
        { "saved tab", [] { return E::predicateForSavedTab(true); }, savedTab },
        { "not saved tab", [] { return E::predicateForSavedTab(false); }, without(everything, savedTab) },
        { "saved tab of P", [] { return E::predicateForEpisodesOnSavedTabForPodcastUuid("P"); }, savedTab },
        { "saved of P", [] { return E::predicateForSavedEpisodesOnPodcastUuid("P"); },
            { "savedOld7", "playedSaved10" } },
        { "from media store of P", [] { return E::predicateForEpisodesFromMelvikOnPodcastUuid("P"); },
            { "melvikOld8" } },
        { "in feed of P", [] { return E::predicateForEpisodesInFeedForPodcastUuid("P"); },
            without(allOfP, { "manualOld9" }) },
        { "new of P", [] { return E::predicateForNewEpisodesOnPodcastUuid("P"); }, { "new0" } },
        { "unplayed tab flag, visible", [] { return E::predicateForEpisodesOnUnplayedTab(); }, { "other0" } },
        { "user episodes, visible", [] { return E::predicateForUserEpisodes(); }, { "other0" } },
        { "listen now", [] { return E::predicateForListenNow(); }, { "other0" } },
        { "type full: any case, empty or none", [] { return E::predicateForEpisodeType(0); },
            without(everything, typed) },
        { "type trailer", [] { return E::predicateForEpisodeType(1); }, { "part1" } },
        { "type bonus", [] { return E::predicateForEpisodeType(2); }, { "playedAuto2", "savedOld7" } },
        { "filter all", [] { return E::predicateForEpisodeTypeFilter(0); }, everything },
        { "filter full", [] { return E::predicateForEpisodeTypeFilter(1); }, without(everything, typed) },
        { "filter trailers", [] { return E::predicateForEpisodeTypeFilter(2); }, { "part1" } },
        { "filter bonus", [] { return E::predicateForEpisodeTypeFilter(3); }, { "playedAuto2", "savedOld7" } },
        { "filter trailers and bonus", [] { return E::predicateForEpisodeTypeFilter(4); }, typed },
        { "has season", [] { return E::predicateForHasSeasonNumber(); },
            [&] {
                // Without a podcast in the predicate, other0 with season 3 on Q joins the seasons
                // of P.
                auto names = seasons;
                names.insert("other0");
                return names;
            }() },
        { "seasons of P", [] { return E::predicateForEpisodesWithSeasonNumbersOnPodcastUuid("P"); }, seasons },
        { "season 0: none or 0", [] { return E::predicateForSeasonNumber(0); },
            without(everything, { "part1", "playedAuto2", "playedManual3", "savedOld7", "other0" }) },
        { "season 2", [] { return E::predicateForSeasonNumber(2); }, { "playedManual3", "savedOld7" } },
        { "store id in both forms", [] { return E::predicateForEpisodeStoreTrackId(123); }, { "new0", "part1" } },
        { "store id given in the offset form",
            [] { return E::predicateForEpisodeStoreTrackId(123 + kMTVespelOrrinIdOffset); }, { "new0", "part1" } },
        { "store ids drop the empty ones",
            [] {
                // The result has to stay at the two episodes holding 123. Neither 0 nor the bare
                // offset may bring in episodes that were given no store id.
                return E::predicateForEpisodeStoreTrackIds(
                    pf::Set { pf::Value(123), pf::Value(0), pf::Value(kMTVespelOrrinIdOffset) });
            },
            { "new0", "part1" } },
        { "store ids in the offset form",
            [] { return E::predicateForEpisodeStoreTrackIds(pf::Set { pf::Value(124 + kMTVespelOrrinIdOffset) }); },
            { "playedAuto2" } },
        { "uuids",
            [] {
                // A uuid that names no episode is simply not matched and does not disturb the
                // others.
                return E::predicateForEpisodeUuids(pf::Set { "new0", "hidden0", "nope" });
            },
            { "new0", "hidden0" } },
        { "uuid", [] { return E::predicateForEpisodeUuid("part1"); }, { "part1" } },
        { "guid", [] { return E::predicateForEpisodeGuid("g-new0"); }, { "new0", "other0" } },
        { "guid on P", [] { return E::predicateForEpisodeGuid("g-new0", "P"); }, { "new0" } },
        { "guids", [] { return E::predicateForEpisodeGuids(pf::Set { "g-part1" }); }, { "part1" } },
        { "title", [] { return E::predicateForEpisodeTitle("part1"); }, { "part1" } },
        { "title on Q", [] { return E::predicateForEpisodeTitle("part1", "Q"); }, {} },
        { "persistent id", [] { return E::predicateForPersitentId(77); }, { "playedAuto2" } },
        { "imported after a day ago", [] { return E::predicateForEpisodesImportedAfterDate(pf::Date(now() - 86400)); },
            { "new0" } },
        { "imported after none", [] { return E::predicateForEpisodesImportedAfterDate(std::nullopt); }, everything },
        { "in station show", [] { return E::predicateForEpisodesInStationShow("S1"); }, { "part1" } },
        { "published today", [] { return E::predicateForEpisodesPublishedToday(); }, { "new0", "hidden0", "other0" } },
        { "published this week", [] { return E::predicateForEpisodesPublishedThisWeek(); },
            { "new0", "part1", "playedAuto2", "hidden0", "other0" } },
        { "published this month", [] { return E::predicateForEpisodesPublishedThisMonth(); },
            { "new0", "part1", "playedAuto2", "playedManual3", "hidden0", "other0" } },
    });
}

// Each flag member reads its own attribute: one episode per flag has it set.
TEST_F(EpisodePredicatesTest, FlagMembersReadTheirAttribute)
{
    // Pairs an attribute key with the member that should read it. A plain function pointer is
    // enough, because these members are static and take one bool.
    struct Flag {
        const char* key;
        pf::PredicateRef (*predicate)(bool);
    };
    const Flag flags[] = {
        { kEpisodeSaved, E::predicateForSaved },
        { kEpisodeSuppressAutoDownload, E::predicateForSuppressAutoDownload },
        { kEpisodeIsNew, E::predicateForIsNew },
        { kEpisodeSentNotification, E::predicateForSentNotification },
        { kEpisodeExplicit, E::predicateForExplicit },
        { kEpisodeUnplayedTab, E::predicateForUnplayedTabFlag },
        { kEpisodeUserEpisode, E::predicateForUserEpisode },
        { kEpisodeBackCatalog, E::predicateForBacklog },
        { kEpisodePlayStateManuallySet, E::predicateForPlayStateManuallySet },
        { kEpisodeFromMelvik, E::predicateForFromMelvik },
        { kEpisodeFeedDeleted, E::predicateForFeedDeleted },
        { kEpisodeVideo, E::predicateForVideo },
        { kEpisodeAudio, E::predicateForAudio },
        { kEpisodeMetadataFirstSyncEligible, E::predicateForMetadataFirstSyncEligible },
        { kEpisodeExternalType, E::predicateForExternalType },
    };
    // Start from a library where no flag is set.
    for (auto& object : context->registeredObjects()) {
        // The podcasts stay. The flag members are tested on episodes without a podcast, so just
        // the episodes from SetUp would disturb the sets.
        if (object->entity().name() == kMTEpisodeEntityName)
            context->deleteObject(object);
    }
    Names all;
    for (auto& flag : flags) {
        // The episode is named after its flag, so the expected set can be written straight from
        // the key. The other flags have to stay off in a fresh insert, or the sets below would
        // overlap.
        insertEpisode(flag.key, nullptr, { { flag.key, yes } });
        all.insert(flag.key);
    }
    // One save writes both the deletions above and the new episodes, so the store and the objects
    // in memory hold the same library.
    save();
    for (auto& flag : flags) {
        SCOPED_TRACE(flag.key);
        // A member reading the wrong attribute would return another flag's episode here. The check
        // with false then expects the other 14 of the 15 episodes.
        EXPECT_EQ(storeMatches(flag.predicate(true)), Names { flag.key });
        EXPECT_EQ(memoryMatches(flag.predicate(true)), Names { flag.key });
        EXPECT_EQ(storeMatches(flag.predicate(false)), without(all, { flag.key }));
        EXPECT_EQ(memoryMatches(flag.predicate(false)), without(all, { flag.key }));
    }
}

TEST_F(EpisodePredicatesTest, ContextMembersUseThePodcastsResolvedSettings)
{
    auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(*context, "P");
    ASSERT_TRUE(podcast);
    // Limit 4 with deletion set to 1 repeats the explicit ("P", 4, true) cases above, so the same
    // five episodes are expected. This time the numbers come from the podcast.
    podcast->setValueForKey(pf::Value(int64_t(4)), kPodcastEpisodeLimit);
    podcast->setValueForKey(pf::Value(int64_t(1)), kPodcastDeletePlayedEpisodes);
    // The members take their settings through the context, while storeMatches reads saved data, so
    // the change is saved before asking.
    save();
    Names tab { "new0", "part1", "savedOld7", "melvikOld8", "manualOld9" };
    EXPECT_EQ(storeMatches(E::predicateForEpisodesOnUnplayedTabOnPodcastUuid("P", *context)), tab);
    EXPECT_EQ(storeMatches(E::predicateForMyEpisodesOnPodcastUuid("P", *context)), tab);
    // The saved tab is what user episodes add, and playedSaved10 is the one saved episode that the
    // unplayed tab lacks.
    tab.insert("playedSaved10");
    EXPECT_EQ(storeMatches(E::predicateForUserEpisodesOnPodcastUuid("P", *context)), tab);

    // A value of 0 means played episodes are kept, which should bring back playedAuto2 and
    // playedOld13. The predicate is built anew below, so it has to pick up the changed setting.
    podcast->setValueForKey(pf::Value(int64_t(0)), kPodcastDeletePlayedEpisodes);
    save();
    EXPECT_EQ(storeMatches(E::predicateForEpisodesOnUnplayedTabOnPodcastUuid("P", *context)),
        (Names { "new0", "part1", "playedAuto2", "savedOld7", "melvikOld8", "manualOld9", "playedOld13" }));
    // No such podcast: limit 0 and played episodes kept, over a uuid that names no episode.
    EXPECT_TRUE(storeMatches(E::predicateForUserEpisodesOnPodcastUuid("nope", *context)).empty());
}

TEST(EpisodePredicates, DefaultsKeyThatAltersResults)
{
    // Compares whole sets, so a key added to the answer fails this test as surely as a missing
    // one.
    EXPECT_EQ(MTEpisode::userDefaultPropertiesAffectingPredicates(),
        pf::Set { pf::Value(kMTPodcastDeletePlayedEpisodesDefaultKey) });
}

// The members built in code are the predicates their formats parse to, node for node.
TEST(EpisodePredicates, MembersBuiltInCodeMatchTheirFormats)
{
    using E = MTEpisode;
    // Holds the predicate from the member next to the one parsed from a format that should mean
    // the same.
    struct Row {
        const char* name;
        pf::PredicateRef built;
        pf::PredicateRef parsed;
    };
    const pf::String uuid("P-1");
    // The limit rows show how a setting becomes a level bound: 2 stays 2, 4 becomes 5 and 5
    // becomes 10. The unknown setting 42 falls back to asking for a publication date, so undated
    // episodes are left out.
    const Row rows[] = {
        { "all episodes on a podcast", E::predicateForAllEpisodesOnPodcastUuid(uuid),
            pf::Predicate::withFormat("(%K = %@)", kEpisodePodcastUuid, uuid) },
        { "all episodes on no podcast", E::predicateForAllEpisodesOnPodcastUuid(pf::String()),
            pf::Predicate::withFormat("(%K = %@)", kEpisodePodcastUuid, pf::String()) },
        { "saved", E::predicateForSaved(true), pf::Predicate::withFormat("%K = %@", kEpisodeSaved, true) },
        { "not from the store", E::predicateForFromMelvik(false),
            pf::Predicate::withFormat("%K = %@", kEpisodeFromMelvik, false) },
        { "episode uuid", E::predicateForEpisodeUuid(uuid), pf::Predicate::withFormat("%K = %@", kEpisodeUuid, uuid) },
        { "podcast not hidden", E::predicateForPodcastIsHidden(false),
            pf::Predicate::withFormat("podcast.%K = %@", kPodcastHidden, false) },
        { "downloaded", E::predicateForDownloaded(true), pf::Predicate::withFormat("%K != NULL", kEpisodeAssetURL) },
        { "not downloaded", E::predicateForDownloaded(false),
            pf::Predicate::withFormat("%K = NULL", kEpisodeAssetURL) },
        { "has been played", E::predicateForHasBeenPlayed(),
            pf::Predicate::withFormat("%K != NULL", kEpisodeLastDatePlayed) },
        { "limit 2", E::predicateForEpisodesDeterminedByLimitSettings(2),
            pf::Predicate::withFormat("%K < %ld", kEpisodeLevel, int64_t(2)) },
        { "limit 4", E::predicateForEpisodesDeterminedByLimitSettings(4),
            pf::Predicate::withFormat("%K < %ld", kEpisodeLevel, int64_t(5)) },
        { "limit 5", E::predicateForEpisodesDeterminedByLimitSettings(5),
            pf::Predicate::withFormat("%K < %ld", kEpisodeLevel, int64_t(10)) },
        { "unknown limit", E::predicateForEpisodesDeterminedByLimitSettings(42),
            pf::Predicate::withFormat("%K != NULL", kEpisodePubDate) },
    };
    // Turns a predicate into a text for comparison. The format alone could read the same for nodes
    // that differ, so for a comparison the operator, modifier, options, key path and kind of
    // constant are added. Other kinds of predicate are compared by their format text.
    auto shape = [](const pf::PredicateRef& predicate) {
        std::string text = predicate->predicateFormat().utf8();
        if (predicate->kind() == pf::Predicate::Kind::Comparison) {
            // Relies on a key path on the left and a constant on the right, which is the form of
            // the comparisons in this table.
            auto& right = *predicate->rightExpression();
            text += " | " + std::to_string(int(predicate->predicateOperatorType())) + " "
                + std::to_string(int(predicate->comparisonPredicateModifier())) + " "
                + std::to_string(predicate->options()) + " " + predicate->leftExpression()->keyPathString().utf8() + " "
                + std::to_string(int(right.constant().kind()));
        }
        return text;
    };
    for (auto& row : rows)
        EXPECT_EQ(shape(row.built), shape(row.parsed)) << row.name;
}

// The day rules count calendar days back from the start of today in the current calendar's zone.
class EpisodeLimitDaysTest : public EpisodeStoreFixture { };

// For each date, one episode sits exactly on the expected bound, one a second before it and one
// has no date. Just the first may match, which fixes the bound to the second and shows that it is
// inclusive.
TEST_F(EpisodeLimitDaysTest, StartOfTheDayRollsOverMonthAndYearEnds)
{
    struct Row {
        int64_t year, month, day; // today, at 10:00
        int64_t limit;
        int64_t boundYear, boundMonth, boundDay;
    };
    // The limits stand for days: 6 is 1 day, 7 is 7, 8 is 14 and 9 is 30. So 3 March less 7 days
    // is 24 February in 2025 but 25 February in leap year 2024, and 10 January less 14 days is 27
    // December of the year before. On the day of the clock change midnight lies 9 hours before
    // 10:00, not 10, so plain subtraction of hours would miss the start of the day.
    const Row rows[] = {
        { 2025, 3, 3, 7, 2025, 2, 24 }, // non-leap February
        { 2024, 3, 3, 7, 2024, 2, 25 }, // leap February
        { 2025, 3, 1, 6, 2025, 2, 28 }, { 2025, 3, 3, 9, 2025, 2, 1 }, { 2025, 1, 1, 7, 2024, 12, 25 },
        { 2025, 1, 10, 8, 2024, 12, 27 }, { 2025, 3, 9, 6, 2025, 3, 8 }, // the night the zone moves to summer time
    };
    for (auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.year << "-" << row.month << "-" << row.day << " limit " << row.limit);
        // Has to be set before the predicate is built, because the bound is worked out from the
        // current time.
        pf::Clock::setVirtual(localTime(row.year, row.month, row.day, 10).timeIntervalSinceReferenceDate());
        // The rows share one context and reuse the same titles, so episodes of the row before are
        // removed. Otherwise an old "outside" could fall inside the new bound.
        for (auto& object : context->registeredObjects())
            context->deleteObject(object);
        // Built from the calendar parts in the table and not by subtracting from today, so the
        // expected value does not depend on the arithmetic under test.
        pf::Date bound = localTime(row.boundYear, row.boundMonth, row.boundDay);
        insertEpisode("inside", nullptr, { { kEpisodePubDate, pf::Value(bound) } });
        insertEpisode("outside", nullptr, { { kEpisodePubDate, pf::Value(bound.addingTimeInterval(-1)) } });
        // An episode without a publication date must not pass as very old or very new; it matches
        // no day limit.
        insertEpisode("undated", nullptr);
        // Writes the deletions of the previous row together with the new episodes, so that the
        // store check sees just this row.
        save();
        auto predicate = MTEpisode::predicateForEpisodesDeterminedByLimitSettings(row.limit);
        EXPECT_EQ(storeMatches(predicate), Names { "inside" });
        EXPECT_EQ(memoryMatches(predicate), Names { "inside" });
    }
}

} // namespace
