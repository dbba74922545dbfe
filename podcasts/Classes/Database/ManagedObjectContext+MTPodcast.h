#pragma once

#include "platform/persistence/ManagedObjectContext.h"
#include "podcasts/Classes/Database/MTPodcast.h"

#include <optional>

// Podcast look-ups on a context (entity "MTPodcast"). Call them inside a perform block of the context, except
// podcastForFeedUrl, which waits on the context itself.
namespace ManagedObjectContext_MTPodcast {

pf::ManagedObjectIDRef podcastIdWithUuid(pf::ManagedObjectContext&, const pf::String& uuid);
std::shared_ptr<MTPodcast> podcastForUuid(pf::ManagedObjectContext&, const pf::String& uuid);
std::shared_ptr<MTPodcast> existingPodcastWithID(pf::ManagedObjectContext&, const pf::ManagedObjectIDRef&);
std::shared_ptr<MTPodcast> podcastForFeedUrl(pf::ManagedObjectContext&, const pf::String& feedUrl);
std::optional<pf::Dictionary> dictionaryForPodcastUuid(pf::ManagedObjectContext&, const pf::String& uuid);
std::optional<pf::Dictionary> dictionaryWithProperties(
    pf::ManagedObjectContext&, const std::vector<pf::String>& properties, const pf::String& podcastUuid);
pf::Value valueForProperty(pf::ManagedObjectContext&, const pf::String& property, const pf::String& podcastUuid);
uint64_t countOfPodcasts(pf::ManagedObjectContext&);
uint64_t nextSortOrderForSubscribedPodcasts(pf::ManagedObjectContext&);
uint64_t nextSortOrderForNotSubscribedPodcasts(pf::ManagedObjectContext&);
uint64_t _nextSortOrderWithRequest(pf::ManagedObjectContext&, const pf::FetchRequest&);

} // namespace ManagedObjectContext_MTPodcast
