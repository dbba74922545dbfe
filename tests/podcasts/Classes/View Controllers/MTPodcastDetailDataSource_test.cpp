/*
 * Tests the data source that splits a podcast's episodes into sections for the selected tab and
 * relays section changes to the page. Selecting a tab builds its sections, each with its own
 * predicate; a change in one of them reaches the data source as a row and goes on to the page as
 * an index path with the section's position. The page here records each report as a line. The
 * later tests take the predicates, section names and titles by themselves.
 */
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/View Controllers/MTPodcastDetailDataSource.h"
#include "podcasts/Classes/View Controllers/MTPodcastDetailLimittedEpisodeSection.h"
#include "tests/podcasts/Classes/View Controllers/DetailFixture.h"

namespace {

// The page: writes every relayed report as a line.
class Page : public MTPodcastDetailDataSourceDelegate {
public:
    void sectionWillChangeContent(MTPodcastDetailEpisodeSection& section) override
    {
        lines.push_back("will " + std::to_string(section.sectionType()));
    }
    void sectionDidChangeContent(MTPodcastDetailEpisodeSection& section) override
    {
        lines.push_back("did " + std::to_string(section.sectionType()));
    }
    void episodeSection(MTPodcastDetailEpisodeSection&, const std::shared_ptr<MTEpisode>& episode,
        const std::optional<pf::IndexPath>& from, pf::FetchedResultsChangeType type,
        const std::optional<pf::IndexPath>& to) override
    {
        // Written as section.row, so 1.0 is the first row of the second section.
        auto path = [](const std::optional<pf::IndexPath>& p) {
            return p ? std::to_string(p->section()) + "." + std::to_string(p->row()) : std::string("nil");
        };
        lines.push_back(std::to_string(static_cast<int>(type)) + " " + path(from) + " -> " + path(to) + " "
            + (episode ? episode->uuid().utf8() : "none"));
    }
    std::vector<std::string> lines;
};

// No sections and an empty list give the same result, so tests that care about the difference ask
// sections() directly.
std::vector<uint64_t> types(const std::optional<MTPodcastDetailDataSource::Sections>& sections)
{
    std::vector<uint64_t> result;
    if (sections) {
        for (auto& section : *sections)
            result.push_back(section->sectionType());
    }
    return result;
}

// A section that was never loaded looks like an empty one here; the test of the overlay therefore
// checks episodes() itself.
std::vector<std::string> uuids(const MTPodcastDetailEpisodeSection& section)
{
    std::vector<std::string> result;
    if (auto episodes = section.episodes()) {
        for (auto& episode : *episodes)
            result.push_back(episode->uuid().utf8());
    }
    return result;
}

class DetailDataSourceTest : public detail::DetailTest {
protected:
    // Attaches a fresh page on every call and selects no tab, so the caller decides when sections
    // are built.
    std::shared_ptr<MTPodcastDetailDataSource> dataSource(const char* uuid = "P")
    {
        auto source = MTPodcastDetailDataSource::initWithPodcastUuid(uuid);
        m_page = std::make_shared<Page>();
        source->setDelegate(m_page);
        return source;
    }
    std::shared_ptr<Page> m_page;
};

// The unplayed tab by episode limit: the limited section's type and title, and what each section lists. E2 and
// E3 were played by hand, E3 and E4 are saved, E5 came from the computer.
struct LimitCase {
    int64_t limit;
    // 2 when the limit cuts episodes off, 1 when it does not, as with 0 and 10 below.
    uint64_t firstType;
    std::vector<std::string> limited;
    std::vector<std::string> other;
    const char* limitedTitle; // null for none
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// LimitCase; without it a failing case would be printed as raw bytes.
void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << "limit " << c.limit;
}

class UnplayedTabByLimit : public DetailDataSourceTest, public ::testing::WithParamInterface<LimitCase> { };

TEST_P(UnplayedTabByLimit, BuildsItsFourSections)
{
    const auto& c = GetParam();
    open(c.limit, sixEpisodes());
    auto source = dataSource();
    // Nothing is built until a tab has been selected.
    EXPECT_FALSE(source->sections());
    source->setSelectedTab(0);
    // Stops the test on a mismatch, because the checks below index into the list by position.
    ASSERT_EQ(types(source->sections()), (std::vector<uint64_t> { c.firstType, 3, 8, 4 }));
    auto& sections = *source->sections();
    EXPECT_EQ(uuids(*sections[0]), c.limited);
    EXPECT_EQ(uuids(*sections[1]), c.other);
    EXPECT_FALSE(sections[2]->episodes()) << "the empty overlay is never loaded";
    EXPECT_TRUE(sections[2]->title().isNull());
    // Being unloaded, the overlay finds no episode, not even one that exists in the library.
    EXPECT_EQ(sections[2]->indexOfEpisode(episode("E0")), pf::ManagedObjectContext::NotFound);
    EXPECT_EQ(sections[0]->title().isNull() ? std::string("(none)") : sections[0]->title().utf8(),
        c.limitedTitle ? c.limitedTitle : "(none)");
    // The second section has a title exactly when it lists something.
    EXPECT_EQ(sections[1]->title().isNull(), c.other.empty());
    EXPECT_EQ(
        std::dynamic_pointer_cast<MTPodcastDetailLimittedEpisodeSection>(sections[0])->episodeLimitResolvedValue(),
        c.limit);
}

// With limit 3, levels 0 to 2 fall inside it. E2 was played by hand and drops out, which leaves E0
// and E1, and the title counts those 2 rather than the limit. Of the older ones E3 is left out for
// the same reason, so E4 and E5 go to the other section.
INSTANTIATE_TEST_SUITE_P(Limits, UnplayedTabByLimit,
    ::testing::Values(
        // All episodes: only the unplayed ones and the automatically played ones; no title for "all".
        LimitCase { 0, 1, { "E0", "E1", "E4", "E5" }, {}, nullptr },
        // The newest 3 (levels 0 to 2; E2 was played by hand); the unplayed older ones that were kept follow.
        LimitCase { 3, 2, { "E0", "E1" }, { "E4", "E5" }, "Most Recent 2 Episodes" },
        // No bound: every episode with a publication date.
        LimitCase { 10, 1, { "E0", "E1", "E4", "E5" }, {}, nullptr }),
    [](const auto& info) { return "limit" + std::to_string(info.param.limit); });

TEST_F(DetailDataSourceTest, TabsAndTheirSections)
{
    open(3, sixEpisodes());
    auto source = dataSource();
    source->setSelectedTab(0);
    // A copy of the list of shared pointers; the comparison below therefore checks for the same
    // section objects, not merely for equal content.
    auto unplayed = *source->sections();
    source->setSelectedTab(0);
    EXPECT_EQ(*source->sections(), unplayed) << "the same tab keeps its sections";

    source->setSelectedTab(1);
    ASSERT_EQ(types(source->sections()), (std::vector<uint64_t> { 6 }));
    // This tab lists the episodes played by hand as well, so all six appear.
    EXPECT_EQ(uuids(*source->sections()->front()).size(), 6u);
    EXPECT_TRUE(source->sections()->front()->title().isNull());

    source->setSelectedTab(2);
    ASSERT_EQ(types(source->sections()), (std::vector<uint64_t> { 5, 7 }));
    EXPECT_EQ(uuids(*(*source->sections())[0]), (std::vector<std::string> { "E3", "E4" }));
    EXPECT_EQ(uuids(*(*source->sections())[1]), (std::vector<std::string> { "E5" }));
    EXPECT_EQ((*source->sections())[0]->description().utf8(), "Section: Saved (2)");
    EXPECT_EQ((*source->sections())[1]->title().utf8(), "From Your Computer");

    // A tab number without sections clears those of the previous tab instead of keeping them.
    source->setSelectedTab(5);
    EXPECT_FALSE(source->sections());
    EXPECT_TRUE(m_page->lines.empty()) << "building sections tells the page nothing";
}

TEST_F(DetailDataSourceTest, RelaysChangesAsIndexPathsOfTheirSection)
{
    open(3, sixEpisodes());
    auto source = dataSource();
    source->setSelectedTab(2);

    // E1 is saved: it enters the saved section (section 0) at its first row, before E3 and E4.
    change([&] { episode("E1")->setSaved(true); });
    EXPECT_EQ(m_page->lines, (std::vector<std::string> { "will 5", "1 nil -> 0.0 E1", "did 5" }));

    // E5 leaves the computer's section (section 1).
    m_page->lines.clear();
    change([&] { episode("E5")->setFromMelvik(false); });
    // A delete carries the position the episode had before it left, and no new one.
    EXPECT_EQ(m_page->lines, (std::vector<std::string> { "will 7", "2 1.0 -> nil E5", "did 7" }));

    // A watched attribute changes: an update; an unwatched one (the playhead) reaches nobody.
    m_page->lines.clear();
    change([&] { episode("E3")->setValueForKey(pf::Value("Retitled"), kEpisodeTitle); });
    EXPECT_EQ(m_page->lines, (std::vector<std::string> { "will 5", "4 0.1 -> 0.1 E3", "did 5" }));
    m_page->lines.clear();
    change([&] { episode("E3")->setPlayhead(300); });
    EXPECT_TRUE(m_page->lines.empty());
}

TEST_F(DetailDataSourceTest, ChangeFromASectionItDoesNotHoldIsDropped)
{
    open(3, sixEpisodes());
    auto source = dataSource();
    source->setSelectedTab(1);
    auto stray = MTPodcastDetailEpisodeSection::create();
    // Sections report plain rows; the data source needs the section's position to make index paths
    // of them, and a section it does not hold has none.
    source->episodeSection(*stray, episode("E0"), 0, pf::FetchedResultsChangeType::Update, 0);
    EXPECT_TRUE(m_page->lines.empty());
    EXPECT_EQ(source->indexForSection(*stray), pf::ManagedObjectContext::NotFound);
}

// Without the podcast the other-episodes section lists nothing, where a section without a predicate would list
// every episode of the library.
TEST_F(DetailDataSourceTest, UnknownPodcastListsNoOtherEpisodes)
{
    open(3, sixEpisodes());
    auto source = dataSource("NO-SUCH-PODCAST");
    source->setSelectedTab(0);
    // The library's show has limit 3, yet the first type is 1 and not 2: an unknown podcast brings
    // no limit with it.
    ASSERT_EQ(types(source->sections()), (std::vector<uint64_t> { 1, 3, 8, 4 }));
    for (auto& section : *source->sections())
        EXPECT_TRUE(uuids(*section).empty()) << section->description().utf8();
    EXPECT_TRUE(MTPodcastDetailDataSource::sortDescriptorsForPodcastUuid("NO-SUCH-PODCAST").empty());
}

TEST_F(DetailDataSourceTest, SectionPredicates)
{
    open(3, sixEpisodes());
    auto podcast = this->podcast();
    using DS = MTPodcastDetailDataSource;
    // These types have no predicate of their own, so a caller must be ready for null.
    for (uint64_t type : { 0, 8, 10, 11 })
        EXPECT_FALSE(DS::predicateForPodcast(podcast, type)) << "type " << type;
    for (uint64_t type : { 1, 2, 3, 4, 5, 6, 7, 9 })
        EXPECT_TRUE(DS::predicateForPodcast(podcast, type)) << "type " << type;

    auto format = [](const pf::PredicateRef& p) { return p->predicateFormat().utf8(); };
    // Predicates are compared by their format text, since two calls may give separate objects for
    // the same condition.
    EXPECT_NE(format(DS::predicateForPlayingPodcast(podcast, 1)), format(DS::predicateForPodcast(podcast, 1)))
        << "with a limit the episodes to play also cover the other episodes";
    EXPECT_EQ(format(DS::predicateForPlayingPodcast(podcast, 2)), format(DS::predicateForPodcast(podcast, 2)));

    // Without a limit there are no other episodes to add, so both predicates are the same again.
    podcast->setEpisodeLimit(0);
    EXPECT_EQ(format(DS::predicateForPlayingPodcast(podcast, 1)), format(DS::predicateForPodcast(podcast, 1)));
}

TEST_F(DetailDataSourceTest, SectionTypeNamesNeverRunPastTheTable)
{
    open(0, {});
    auto section = MTPodcastDetailEpisodeSection::create();
    // Type 10 is the last with a name. From 11 on the number itself is shown, up to the largest
    // unsigned value, instead of reading beyond the names. The count is 0 because the section is
    // never loaded.
    const std::vector<std::pair<uint64_t, const char*>> names { { 0, "Generic" }, { 2, "Limitted Unplayed" },
        { 7, "From Melvik" }, { 8, "Empty Overlay" }, { 9, "User Episodes" }, { 10, "Dark Placard" },
        { 11, "Unknown 11" }, { UINT64_MAX, "Unknown 18446744073709551615" } };
    for (auto& [type, name] : names) {
        section->setSectionType(type);
        EXPECT_EQ(section->description().utf8(), std::string("Section: ") + name + " (0)");
    }
}

TEST_F(DetailDataSourceTest, LimitedSectionTitles)
{
    open(3, sixEpisodes());
    auto section = MTPodcastDetailLimittedEpisodeSection::create();
    section->setPredicate(MTEpisode::predicateForAllEpisodesOnPodcastUuid("P"));
    section->loadData();
    // Limit 2 shows that the number in the title is the count of listed episodes, here 6. Limits 6
    // to 9 name a period instead, and 0, 10 and the negative value give no title.
    const std::vector<std::pair<int64_t, const char*>> titles { { 0, nullptr }, { 2, "Most Recent 6 Episodes" },
        { 6, "Episodes from the Last Day" }, { 7, "Episodes from the Last Week" },
        { 8, "Episodes from the Last 2 Weeks" }, { 9, "Episodes from the Last Month" }, { 10, nullptr },
        { -1, nullptr } };
    for (auto& [limit, title] : titles) {
        // The section is not loaded again between the cases, so the title must follow the limit by
        // itself.
        section->setEpisodeLimitResolvedValue(limit);
        EXPECT_EQ(section->title().isNull() ? std::string("(none)") : section->title().utf8(), title ? title : "(none)")
            << "limit " << limit;
    }

    auto empty = MTPodcastDetailLimittedEpisodeSection::create();
    // A predicate that matches nothing gives a section that is loaded but empty, which hides its
    // title until the flag below is set.
    empty->setPredicate(Predicate_MTAdditions::falsePredicate());
    empty->setEpisodeLimitResolvedValue(7);
    empty->loadData();
    EXPECT_TRUE(empty->title().isNull());
    empty->setShowTitleWithNoEpisodes(true);
    EXPECT_EQ(empty->title().utf8(), "Episodes from the Last Week");
}

} // namespace
