#pragma once

#include "platform/foundation/Object.h"
#include "platform/persistence/FetchedResultsController.h"
#include "platform/persistence/SortDescriptor.h"
#include "podcasts/Classes/View Controllers/MTFetchedResultsControllerProtocol.h"

#include <cstdint>
#include <memory>

class MTEpisode;
class MTPodcastDetailEpisodeSection;

// Told about every change of a section's list. Indexes are rows; -1 (the largest unsigned value) for none.
class MTPodcastDetailEpisodeSectionDelegate {
public:
    virtual ~MTPodcastDetailEpisodeSectionDelegate() = default;
    virtual void sectionWillChangeContent(MTPodcastDetailEpisodeSection&) = 0;
    virtual void sectionDidChangeContent(MTPodcastDetailEpisodeSection&) = 0;
    virtual void episodeSection(MTPodcastDetailEpisodeSection&, const std::shared_ptr<MTEpisode>& episode,
        uint64_t index, pf::FetchedResultsChangeType, uint64_t newIndex)
        = 0;
};

// One live list of a podcast's episodes on its detail page: a fetch by predicate and sort order over the library's
// main-queue context, with a title, a section type and a delegate. Loaded once; later changes of the predicate or
// the sort order leave the list as it is. Main thread only.
class MTPodcastDetailEpisodeSection : public pf::Object, public pf::FetchedResultsControllerDelegate {
public:
    static constexpr uint64_t noIndex = UINT64_MAX;

    static std::shared_ptr<MTPodcastDetailEpisodeSection> create();
    ~MTPodcastDetailEpisodeSection() override;

    void loadData() { initializeFrc(); }
    // Makes and fetches the controller once; a failed fetch leaves the section unloaded (after its error is raised).
    void initializeFrc();
    // Null before loading.
    std::optional<std::vector<std::shared_ptr<MTEpisode>>> episodes() const;
    // The not-found index (the largest signed 64-bit value) for an episode the list does not hold.
    uint64_t indexOfEpisode(const std::shared_ptr<MTEpisode>&) const;
    // Null while the section has no episodes, unless showTitleWithNoEpisodes.
    virtual pf::String title() const;
    pf::String description() const override;
    // The episode attributes whose change counts as a change of a listed episode.
    static const std::vector<pf::String>& dependentPropertyKeys();
    // The name of a section type; the types without one in the detail page's table get a name of their own.
    static pf::String nameForSectionType(uint64_t sectionType);

    // ---- Reports of the controller, passed to the delegate.
    void controllerWillChangeContent(pf::FetchedResultsController&) override;
    void controller(pf::FetchedResultsController&, const pf::ManagedObjectRef&,
        const std::optional<pf::IndexPath>& indexPath, pf::FetchedResultsChangeType,
        const std::optional<pf::IndexPath>& newIndexPath) override;
    void controllerDidChangeContent(pf::FetchedResultsController&) override;

    void setTitle(const pf::String& title) { m_title = title; }
    const pf::PredicateRef& predicate() const { return m_predicate; }
    void setPredicate(const pf::PredicateRef& predicate) { m_predicate = predicate; }
    const std::vector<pf::SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const std::vector<pf::SortDescriptor>& sorts) { m_sortDescriptors = sorts; }
    uint64_t sectionType() const { return m_sectionType; }
    void setSectionType(uint64_t sectionType) { m_sectionType = sectionType; }
    bool showTitleWithNoEpisodes() const { return m_showTitleWithNoEpisodes; }
    void setShowTitleWithNoEpisodes(bool show) { m_showTitleWithNoEpisodes = show; }
    std::shared_ptr<MTPodcastDetailEpisodeSectionDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<MTPodcastDetailEpisodeSectionDelegate>& delegate) { m_delegate = delegate; }
    const std::shared_ptr<MTFetchedResultsControllerProtocol>& frc() const { return m_frc; }
    void setFrc(std::shared_ptr<MTFetchedResultsControllerProtocol> frc) { m_frc = std::move(frc); }

    pf::String className() const override { return "MTPodcastDetailEpisodeSection"; }

protected:
    MTPodcastDetailEpisodeSection() = default;
    uint64_t episodeCount() const;
    pf::String titleIfShown(const pf::String& title) const;

private:
    bool m_showTitleWithNoEpisodes { false };
    pf::String m_title;
    pf::PredicateRef m_predicate;
    std::vector<pf::SortDescriptor> m_sortDescriptors;
    uint64_t m_sectionType { 0 };
    std::weak_ptr<MTPodcastDetailEpisodeSectionDelegate> m_delegate;
    std::shared_ptr<MTFetchedResultsControllerProtocol> m_frc;
};
