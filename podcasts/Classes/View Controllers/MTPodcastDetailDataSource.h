#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/foundation/Object.h"
#include "podcasts/Classes/View Controllers/MTPodcastDetailEpisodeSection.h"

#include <memory>
#include <optional>
#include <vector>

class MTPodcast;

// The detail page: told about every change of the sections, with the section's position in the index paths.
class MTPodcastDetailDataSourceDelegate {
public:
    virtual ~MTPodcastDetailDataSourceDelegate() = default;
    virtual void sectionWillChangeContent(MTPodcastDetailEpisodeSection&) = 0;
    virtual void sectionDidChangeContent(MTPodcastDetailEpisodeSection&) = 0;
    virtual void episodeSection(MTPodcastDetailEpisodeSection&, const std::shared_ptr<MTEpisode>& episode,
        const std::optional<pf::IndexPath>& indexPath, pf::FetchedResultsChangeType,
        const std::optional<pf::IndexPath>& newIndexPath)
        = 0;
};

// The episode lists of one podcast's detail page: for the selected tab (0 unplayed, 1 feed, 2 saved) an ordered
// list of live sections, whose changes it relays to its delegate. Section types: 1 all unplayed, 2 limited unplayed,
// 3 other episodes, 4 played to be deleted, 5 saved, 6 feed, 7 from the store library, 8 empty overlay, 9 user
// episodes, 10 dark placard. Main thread only: it reads the library's main-queue context without a perform.
class MTPodcastDetailDataSource : public pf::Object, public MTPodcastDetailEpisodeSectionDelegate {
public:
    using Sections = std::vector<std::shared_ptr<MTPodcastDetailEpisodeSection>>;

    static std::shared_ptr<MTPodcastDetailDataSource> initWithPodcastUuid(const pf::String& podcastUuid);

    // Rebuilds the sections unless the tab is the current one and they are already built.
    void setSelectedTab(uint64_t tab);
    // New sections for the selected tab (none for a tab other than 0, 1 and 2); the delegate is not told.
    void reloadData();
    std::shared_ptr<MTPodcast> podcast() const;

    Sections unplayedSections();
    Sections feedSections();
    Sections savedSections();
    std::shared_ptr<MTPodcastDetailEpisodeSection> createSectionForLimitedUnplayed();
    std::shared_ptr<MTPodcastDetailEpisodeSection> createSectionForOtherEpisodes();
    std::shared_ptr<MTPodcastDetailEpisodeSection> createSectionForPlayedToBeDeleted();
    std::shared_ptr<MTPodcastDetailEpisodeSection> createSectionForSaved();
    std::shared_ptr<MTPodcastDetailEpisodeSection> createSectionForFeed();
    std::shared_ptr<MTPodcastDetailEpisodeSection> createSectionForFromMelvik();
    std::shared_ptr<MTPodcastDetailEpisodeSection> createSectionForEmptyOverlay();
    std::shared_ptr<MTPodcastDetailEpisodeSection> createSectionForDarkPlacard();

    // The not-found index (the largest signed 64-bit value) for a section not in the list.
    uint64_t indexForSection(const MTPodcastDetailEpisodeSection&) const;

    // ---- Relayed section reports.
    void sectionWillChangeContent(MTPodcastDetailEpisodeSection&) override;
    void sectionDidChangeContent(MTPodcastDetailEpisodeSection&) override;
    void episodeSection(MTPodcastDetailEpisodeSection&, const std::shared_ptr<MTEpisode>& episode, uint64_t index,
        pf::FetchedResultsChangeType, uint64_t newIndex) override;

    // The podcast's episode order; empty when there is no such podcast.
    static std::vector<pf::SortDescriptor> sortDescriptorsForPodcastUuid(const pf::String& podcastUuid);
    // A section type's episodes; null for types 0, 8, 10 and unknown ones. A null podcast reads as absent values.
    static pf::PredicateRef predicateForPodcast(const std::shared_ptr<MTPodcast>&, uint64_t sectionType);
    // The episodes to play from a section: the limited unplayed section also covers the other episodes.
    static pf::PredicateRef predicateForPlayingPodcast(const std::shared_ptr<MTPodcast>&, uint64_t sectionType);

    const pf::String& podcastUuid() const { return m_podcastUuid; }
    std::shared_ptr<MTPodcastDetailDataSourceDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<MTPodcastDetailDataSourceDelegate>& delegate) { m_delegate = delegate; }
    uint64_t selectedTab() const { return m_selectedTab; }
    const std::optional<Sections>& sections() const { return m_sections; }

    pf::String className() const override { return "MTPodcastDetailDataSource"; }

private:
    MTPodcastDetailDataSource() = default;
    // Configures and loads a section of a type that shows episodes (1 to 7).
    void configure(MTPodcastDetailEpisodeSection&, uint64_t sectionType, const pf::PredicateRef&, const char* titleKey);

    pf::String m_podcastUuid;
    std::weak_ptr<MTPodcastDetailDataSourceDelegate> m_delegate;
    uint64_t m_selectedTab { 0 };
    std::optional<Sections> m_sections;
};
