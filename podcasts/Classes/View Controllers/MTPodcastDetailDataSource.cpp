/*
 * Builds the list of episode sections for the selected tab of one podcast and relays their changes
 * to a delegate. Choosing a tab leads to reloadData, which replaces the whole list; each section
 * gets a predicate made from the podcast's current settings, and most then pass through configure,
 * which also starts their loading. Loaded sections report back here, and their row numbers become
 * index paths by way of their position in the list. The numeric section type ties a section to its
 * predicate.
 */
#include "podcasts/Classes/View Controllers/MTPodcastDetailDataSource.h"

#include "framework/Utilities/GVLogger.h"
#include "platform/fs/Bundle.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/View Controllers/MTPodcastDetailLimittedEpisodeSection.h"

namespace {

struct PodcastValues {
    pf::String uuid;
    int64_t limit { 0 };
    bool deletePlayed { false };
};

// A missing podcast yields the default values, limit 0 and deletePlayed false, so callers can
// build predicates without a null check of their own.
PodcastValues valuesOf(const std::shared_ptr<MTPodcast>& podcast)
{
    if (!podcast)
        return {};
    return { podcast->uuid(), podcast->episodeLimitResolvedValue(), podcast->deletePlayedEpisodesResolvedValue() };
}

} // namespace

// Only the identifier is stored; no section exists until setSelectedTab or reloadData is called.
std::shared_ptr<MTPodcastDetailDataSource> MTPodcastDetailDataSource::initWithPodcastUuid(const pf::String& podcastUuid)
{
    std::shared_ptr<MTPodcastDetailDataSource> dataSource(new MTPodcastDetailDataSource);
    dataSource->m_podcastUuid = podcastUuid;
    return dataSource;
}

void MTPodcastDetailDataSource::setSelectedTab(uint64_t tab)
{
    // The check for existing sections lets the first call build them even when the requested tab
    // equals the stored number.
    if (tab == m_selectedTab && m_sections)
        return;
    m_selectedTab = tab;
    reloadData();
}

// Builds new section objects on each call and does not tell the delegate, so the caller has to
// refresh whatever shows them. The old list stays in place until the new one is complete; until
// then indexForSection does not find the new sections. An unknown tab leaves no list at all, which
// differs from an empty one.
void MTPodcastDetailDataSource::reloadData()
{
    switch (m_selectedTab) {
    case 0:
        m_sections = unplayedSections();
        break;
    case 1:
        m_sections = feedSections();
        break;
    case 2:
        m_sections = savedSections();
        break;
    default:
        m_sections.reset();
        break;
    }
}

// Looked up again on each call instead of being held, so the settings read from it are those of
// the moment. Null when there is no identifier, no context or no match.
std::shared_ptr<MTPodcast> MTPodcastDetailDataSource::podcast() const
{
    if (m_podcastUuid.isNull())
        return nullptr;
    auto context = MTLibrary::sharedInstance()->mainQueueContext();
    return context ? ManagedObjectContext_MTPodcast::podcastForUuid(*context, m_podcastUuid) : nullptr;
}

// The order here fixes the section numbers the delegate receives: 0 for the limited episodes, 1
// for the others, 2 for the overlay and 3 for the played ones. Reordering the list renumbers them.
MTPodcastDetailDataSource::Sections MTPodcastDetailDataSource::unplayedSections()
{
    return { createSectionForLimitedUnplayed(), createSectionForOtherEpisodes(), createSectionForEmptyOverlay(),
        createSectionForPlayedToBeDeleted() };
}

MTPodcastDetailDataSource::Sections MTPodcastDetailDataSource::feedSections()
{
    return { createSectionForFeed() };
}

MTPodcastDetailDataSource::Sections MTPodcastDetailDataSource::savedSections()
{
    return { createSectionForSaved(), createSectionForFromMelvik() };
}

void MTPodcastDetailDataSource::configure(MTPodcastDetailEpisodeSection& section, uint64_t sectionType,
    const pf::PredicateRef& predicate, const char* titleKey)
{
    section.setPredicate(predicate);
    section.setSortDescriptors(sortDescriptorsForPodcastUuid(m_podcastUuid));
    // A null key leaves the title of the section untouched.
    if (titleKey)
        section.setTitle(pf::Bundle::mainBundle()->localizedString(titleKey, "", pf::String()));
    section.setSectionType(sectionType);
    // shared_from_this needs this object to be owned by a shared pointer already, so sections
    // cannot be created from its constructor.
    section.setDelegate(std::dynamic_pointer_cast<MTPodcastDetailEpisodeSectionDelegate>(shared_from_this()));
    // Loading comes last, after the predicate, sort order, type and delegate it may depend on are
    // in place.
    section.loadData();
}

std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailDataSource::createSectionForLimitedUnplayed()
{
    auto podcast = this->podcast();
    auto section = MTPodcastDetailLimittedEpisodeSection::create();
    const int64_t limit = valuesOf(podcast).limit;
    // Has to precede configure, which ends by loading the section.
    section->setEpisodeLimitResolvedValue(limit);
    // A limit of 5 gives type 2, while 0 and 10 both give type 1. The predicate is the same for
    // either type; predicateForPlayingPodcast is where the two part ways.
    const uint64_t type = limit >= 1 && limit <= 9 ? 2 : 1;
    configure(*section, type, predicateForPodcast(podcast, type), nullptr);
    return section;
}

std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailDataSource::createSectionForOtherEpisodes()
{
    auto podcast = this->podcast();
    auto section = MTPodcastDetailEpisodeSection::create();
    // Without the podcast the section lists nothing: a section with no predicate would fetch every episode.
    configure(*section, 3, podcast ? predicateForPodcast(podcast, 3) : Predicate_MTAdditions::falsePredicate(),
        "OTHER_EPISODES_SECTION");
    return section;
}

std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailDataSource::createSectionForPlayedToBeDeleted()
{
    auto section = MTPodcastDetailEpisodeSection::create();
    // A missing podcast is passed on as null here, and predicateForPodcast then works with the
    // default values. The saved, feed and type 7 sections do the same.
    configure(*section, 4, predicateForPodcast(podcast(), 4), "Played Episodes to be Deleted");
    return section;
}

std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailDataSource::createSectionForSaved()
{
    auto section = MTPodcastDetailEpisodeSection::create();
    configure(*section, 5, predicateForPodcast(podcast(), 5), nullptr);
    return section;
}

std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailDataSource::createSectionForFeed()
{
    auto section = MTPodcastDetailEpisodeSection::create();
    configure(*section, 6, predicateForPodcast(podcast(), 6), nullptr);
    return section;
}

std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailDataSource::createSectionForFromMelvik()
{
    auto section = MTPodcastDetailEpisodeSection::create();
    configure(*section, 7, predicateForPodcast(podcast(), 7), "From Your Computer");
    return section;
}

// A section with no episodes that still takes up a position in the tab's list. It bypasses
// configure, so it gets no delegate and is not loaded here, and it sends no reports to this
// object.
std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailDataSource::createSectionForEmptyOverlay()
{
    auto section = MTPodcastDetailEpisodeSection::create();
    section->setPredicate(Predicate_MTAdditions::falsePredicate());
    section->setSortDescriptors({});
    section->setSectionType(8);
    return section;
}

std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailDataSource::createSectionForDarkPlacard()
{
    auto section = MTPodcastDetailEpisodeSection::create();
    // The predicate is set directly because predicateForPodcast has no case for type 10, nor for
    // type 8 of the overlay, and would return null.
    section->setPredicate(Predicate_MTAdditions::falsePredicate());
    section->setSortDescriptors({});
    section->setSectionType(10);
    return section;
}

// Matches by address, not by content or type, so a section from an earlier reload is not found
// even if an equal one has taken its place. NotFound also covers the time before the first load.
uint64_t MTPodcastDetailDataSource::indexForSection(const MTPodcastDetailEpisodeSection& section) const
{
    if (m_sections) {
        for (uint64_t index = 0; index < m_sections->size(); ++index) {
            if ((*m_sections)[index].get() == &section)
                return index;
        }
    }
    return pf::ManagedObjectContext::NotFound;
}

// Forwarded without looking up the section, so the delegate can get a will-change and did-change
// pair whose row changes were dropped by episodeSection.
void MTPodcastDetailDataSource::sectionWillChangeContent(MTPodcastDetailEpisodeSection& section)
{
    if (auto delegate = m_delegate.lock())
        delegate->sectionWillChangeContent(section);
}

void MTPodcastDetailDataSource::sectionDidChangeContent(MTPodcastDetailEpisodeSection& section)
{
    if (auto delegate = m_delegate.lock())
        delegate->sectionDidChangeContent(section);
}

void MTPodcastDetailDataSource::episodeSection(MTPodcastDetailEpisodeSection& section,
    const std::shared_ptr<MTEpisode>& episode, uint64_t index, pf::FetchedResultsChangeType type, uint64_t newIndex)
{
    const uint64_t sectionIndex = indexForSection(section);
    // A section that is no longer in the list, or not yet in it, has no number to build index
    // paths from, so its change is logged and dropped.
    if (sectionIndex == pf::ManagedObjectContext::NotFound) {
        GVLogger::sharedLogger()->logFile("MTPodcastDetailDataSource", 145,
            "Observed change for object %@ in section %@ but can't find the section index",
            episode ? episode->description() : pf::String("(null)"), section.description());
        return;
    }
    // A row of noIndex becomes an absent path. From the section at position 1, index noIndex and
    // newIndex 4 become no old path and a new path of row 4 in section 1.
    auto at = [&](uint64_t row) {
        return row == MTPodcastDetailEpisodeSection::noIndex
            ? std::nullopt
            : std::optional<pf::IndexPath>(pf::IndexPath::forRow(row, sectionIndex));
    };
    if (auto delegate = m_delegate.lock())
        delegate->episodeSection(section, episode, at(index), type, at(newIndex));
}

// Returns an empty list when the context, the identifier or the podcast is missing, so the section
// then gets no sort order from here.
std::vector<pf::SortDescriptor> MTPodcastDetailDataSource::sortDescriptorsForPodcastUuid(const pf::String& podcastUuid)
{
    auto context = MTLibrary::sharedInstance()->mainQueueContext();
    if (!context || podcastUuid.isNull())
        return {};
    auto podcast = ManagedObjectContext_MTPodcast::podcastForUuid(*context, podcastUuid);
    return podcast ? podcast->sortDescriptorsForSortOrder() : std::vector<pf::SortDescriptor> {};
}

// Reads the podcast's settings once, so all parts of a combined predicate use the same limit and
// deletePlayed value. Types without a case give null, which callers must not take for a predicate
// that matches nothing.
pf::PredicateRef MTPodcastDetailDataSource::predicateForPodcast(
    const std::shared_ptr<MTPodcast>& podcast, uint64_t sectionType)
{
    const auto values = valuesOf(podcast);
    switch (sectionType) {
    case 1:
    case 2:
        return MTEpisode::predicateForLimittedEpisodesOnPodcastUuid(values.uuid, values.limit, values.deletePlayed);
    // The limited predicate is built again with the same values and handed in, so this section is
    // defined relative to what the limited section lists.
    case 3:
        return MTEpisode::predicateForOtherEpisodesOnPodcastUuid(values.uuid,
            MTEpisode::predicateForLimittedEpisodesOnPodcastUuid(values.uuid, values.limit, values.deletePlayed),
            values.deletePlayed);
    case 4:
        return MTEpisode::predicateForRecentlyPlayedEpisodesToBeDeletedOnPodcastUuid(values.uuid, values.deletePlayed);
    case 5:
        return MTEpisode::predicateForSavedEpisodesOnPodcastUuid(values.uuid);
    case 6:
        return MTEpisode::predicateForEpisodesInFeedForPodcastUuid(values.uuid);
    case 7:
        return MTEpisode::predicateForEpisodesFromMelvikOnPodcastUuid(values.uuid);
    case 9:
        return MTEpisode::predicateForUserEpisodesOnPodcastUuid(values.uuid, values.limit, values.deletePlayed);
    default:
        return nullptr;
    }
}

pf::PredicateRef MTPodcastDetailDataSource::predicateForPlayingPodcast(
    const std::shared_ptr<MTPodcast>& podcast, uint64_t sectionType)
{
    auto predicate = predicateForPodcast(podcast, sectionType);
    const auto values = valuesOf(podcast);
    // Only type 1 with a non-zero limit is widened. With limit 10, type 1 gives the limited
    // episodes or the others; with limit 5 and type 2, or with limit 0, the plain predicate is
    // returned.
    if (sectionType == 1 && values.limit != 0) {
        // The limited predicate goes in as the base of the other one, so it must be used here
        // before the next statement replaces it with the combination.
        auto other = MTEpisode::predicateForOtherEpisodesOnPodcastUuid(values.uuid, predicate, values.deletePlayed);
        predicate = Predicate_MTAdditions::OR(predicate, other);
    }
    return predicate;
}
