/*
 * Keeps one list of episodes live through a fetched results controller and passes the controller's
 * change reports on as section reports. The predicate, the sort order and the section's delegate
 * are set first; loading then builds the request, fetches, and keeps the controller only if the
 * fetch worked. The list, its count, an episode's index and the title are all read through that
 * controller, so until a load succeeds the section answers as if it had no episodes. Reports go
 * from controller to section to a weakly held delegate and are dropped once the delegate is gone.
 */
#include "podcasts/Classes/View Controllers/MTPodcastDetailEpisodeSection.h"

#include "platform/foundation/Format.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/View Controllers/MTFetchedResultsController.h"

#include <array>

std::shared_ptr<MTPodcastDetailEpisodeSection> MTPodcastDetailEpisodeSection::create()
{
    // The constructor is protected, which rules out make_shared. The section has to be owned by a
    // shared pointer because initializeFrc hands itself to the controller through
    // shared_from_this.
    return std::shared_ptr<MTPodcastDetailEpisodeSection>(new MTPodcastDetailEpisodeSection);
}

MTPodcastDetailEpisodeSection::~MTPodcastDetailEpisodeSection() = default;

const std::vector<pf::String>& MTPodcastDetailEpisodeSection::dependentPropertyKeys()
{
    static const std::vector<pf::String> keys { kEpisodeUuid, kEpisodeGuid, kEpisodeTitle, kEpisodeCleanedTitle,
        kEpisodeDescription, kEpisodeEnclosureUrl, kEpisodeFeedDeleted, kEpisodeAssetURL, kEpisodeDownloadManagerPath,
        kEpisodeSuppressAutoDownload, kEpisodePubDate, kEpisodeDuration, kEpisodeAudio, kEpisodeVideo,
        kEpisodeExternalType, kEpisodeUti, kEpisodeExplicit, kEpisodeSaved, kEpisodeFromMelvik, kEpisodePlayState,
        kEpisodePlayStateManuallySet, kEpisodeBackCatalog };
    return keys;
}

pf::String MTPodcastDetailEpisodeSection::nameForSectionType(uint64_t sectionType)
{
    // Types 8 to 10 are the detail page's own (empty overlay, user episodes, dark placard); past them a type is
    // named by its number, so the table is never read past its end.
    static constexpr std::array<const char*, 11> names { "Generic", "All Unplayed", "Limitted Unplayed",
        "Manually Added", "To Be Deleted", "Saved", "Feed", "From Melvik", "Empty Overlay", "User Episodes",
        "Dark Placard" };
    // Type 10 still gives "Dark Placard"; type 11 gives "Unknown 11".
    if (sectionType < names.size())
        return names[sectionType];
    return pf::format("Unknown %llu", static_cast<unsigned long long>(sectionType));
}

void MTPodcastDetailEpisodeSection::initializeFrc()
{
    // A controller that is already there, fetched here or given through setFrc, makes this a
    // no-op. After a failed fetch m_frc is still null, so another call tries again.
    if (m_frc)
        return;
    auto context = MTLibrary::sharedInstance()->mainQueueContext();
    // Without a context the section stays unloaded and no error is raised.
    if (!context)
        return;
    auto request = pf::FetchRequest::fetchRequestWithEntityName(kMTEpisodeEntityName);
    // The predicate and the sort order are read at this point, so both must be set before loading.
    request->setPredicate(m_predicate);
    request->setSortDescriptors(m_sortDescriptors);
    auto controller = MTFetchedResultsController::initWithFetchRequest(request, context);
    controller->setPropertyKeys(dependentPropertyKeys());
    controller->setDelegate(std::dynamic_pointer_cast<pf::FetchedResultsControllerDelegate>(shared_from_this()));
    pf::ErrorRef error;
    // The controller is stored only after its fetch succeeded, so the readers below do not get one
    // from here that has no results.
    if (controller->performFetch(&error))
        m_frc = controller;
    else
        Error_MTAdditions::logAndThrow(error, true);
}

std::optional<std::vector<std::shared_ptr<MTEpisode>>> MTPodcastDetailEpisodeSection::episodes() const
{
    // Null means not loaded; an empty vector means loaded with nothing that matches.
    if (!m_frc)
        return std::nullopt;
    auto objects = m_frc->fetchedObjects();
    if (!objects)
        return std::nullopt;
    std::vector<std::shared_ptr<MTEpisode>> episodes;
    episodes.reserve(objects->size());
    for (const auto& object : *objects) {
        // Objects of another class are left out, so the result can be shorter than what was
        // fetched.
        if (auto episode = std::dynamic_pointer_cast<MTEpisode>(object))
            episodes.push_back(std::move(episode));
    }
    return episodes;
}

uint64_t MTPodcastDetailEpisodeSection::episodeCount() const
{
    // Builds the whole episode list just to count it, so avoid calling this in a loop. An unloaded
    // section counts as 0.
    auto list = episodes();
    return list ? list->size() : 0;
}

uint64_t MTPodcastDetailEpisodeSection::indexOfEpisode(const std::shared_ptr<MTEpisode>& episode) const
{
    // NotFound is not the same value as noIndex, which the change reports use for an absent row;
    // compare each result with its own constant.
    if (!m_frc || !episode)
        return pf::ManagedObjectContext::NotFound;
    auto indexPath = m_frc->indexPathForObject(episode);
    return indexPath ? indexPath->row() : pf::ManagedObjectContext::NotFound;
}

pf::String MTPodcastDetailEpisodeSection::titleIfShown(const pf::String& title) const
{
    // The episodes are counted only when the title may be hidden; with the flag set the title is
    // returned without touching the list.
    if (!m_showTitleWithNoEpisodes && episodeCount() == 0)
        return pf::String();
    return title;
}

pf::String MTPodcastDetailEpisodeSection::title() const
{
    return titleIfShown(m_title);
}

pf::String MTPodcastDetailEpisodeSection::description() const
{
    return pf::format(
        "Section: %@ (%lu)", nameForSectionType(m_sectionType), static_cast<unsigned long>(episodeCount()));
}

void MTPodcastDetailEpisodeSection::controllerWillChangeContent(pf::FetchedResultsController&)
{
    if (auto delegate = m_delegate.lock())
        delegate->sectionWillChangeContent(*this);
}

void MTPodcastDetailEpisodeSection::controller(pf::FetchedResultsController&, const pf::ManagedObjectRef& object,
    const std::optional<pf::IndexPath>& indexPath, pf::FetchedResultsChangeType type,
    const std::optional<pf::IndexPath>& newIndexPath)
{
    // Locking keeps the delegate alive for the length of the call. An absent index path becomes
    // noIndex, so a change that has only a new position arrives with index noIndex and the new row
    // in newIndex.
    if (auto delegate = m_delegate.lock()) {
        delegate->episodeSection(*this, std::dynamic_pointer_cast<MTEpisode>(object),
            indexPath ? indexPath->row() : noIndex, type, newIndexPath ? newIndexPath->row() : noIndex);
    }
}

void MTPodcastDetailEpisodeSection::controllerDidChangeContent(pf::FetchedResultsController&)
{
    if (auto delegate = m_delegate.lock())
        delegate->sectionDidChangeContent(*this);
}
