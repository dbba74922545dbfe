/*
 * Looks up podcasts by uuid, object id or feed url, counts them, and works out the next free sort
 * order. The uuid functions fix the entity name and pass the work to the general additions, while
 * the sort order functions build their own request and share one helper that runs it. Nothing is
 * stored here: a new sort order is computed, not reserved, so two calls without an insert between
 * them give the same number.
 */
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"

namespace ManagedObjectContext_MTPodcast {

namespace {

    pf::FetchRequest lastSortOrderRequest(bool subscribed)
    {
        pf::FetchRequest request(kMTPodcastEntityName);
        request.setPredicate(MTPodcast::predicateForSubscribed(subscribed));
        // Descending order with a limit of one leaves just the podcast with the highest sort order
        // in its group, which the step that adds one relies on.
        request.setSortDescriptors({ { kPodcastSortOrder, false } });
        request.setFetchLimit(1);
        return request;
    }

} // namespace

pf::ManagedObjectIDRef podcastIdWithUuid(pf::ManagedObjectContext& context, const pf::String& uuid)
{
    return ManagedObjectContext_MTAdditions::objectIdForUuid(context, uuid, kMTPodcastEntityName);
}

std::shared_ptr<MTPodcast> podcastForUuid(pf::ManagedObjectContext& context, const pf::String& uuid)
{
    return std::dynamic_pointer_cast<MTPodcast>(
        ManagedObjectContext_MTAdditions::objectForUuid(context, uuid, kMTPodcastEntityName));
}

std::shared_ptr<MTPodcast> existingPodcastWithID(
    pf::ManagedObjectContext& context, const pf::ManagedObjectIDRef& objectID)
{
    if (!objectID)
        return nullptr;
    pf::ErrorRef error;
    auto object = context.existingObjectWithID(objectID, &error);
    // Reports the missing object first; if the call returns, the result is a null podcast.
    if (!object)
        Error_MTAdditions::logAndThrow(error, true);
    return std::dynamic_pointer_cast<MTPodcast>(object);
}

std::shared_ptr<MTPodcast> podcastForFeedUrl(pf::ManagedObjectContext& context, const pf::String& feedUrl)
{
    std::shared_ptr<MTPodcast> podcast;
    context.performBlockAndWait([&] {
        // No sort order is given, so if several podcasts match the url, whichever the fetch
        // returns first is taken.
        auto podcasts = ManagedObjectContext_MTAdditions::objectsInEntity(
            context, kMTPodcastEntityName, MTPodcast::predicateForPodcastWithFeedUrl(feedUrl), {});
        if (!podcasts.empty())
            podcast = std::dynamic_pointer_cast<MTPodcast>(podcasts.front());
    });
    return podcast;
}

std::optional<pf::Dictionary> dictionaryForPodcastUuid(pf::ManagedObjectContext& context, const pf::String& uuid)
{
    return ManagedObjectContext_MTAdditions::objectDictionaryForUuid(context, uuid, kMTPodcastEntityName);
}

std::optional<pf::Dictionary> dictionaryWithProperties(
    pf::ManagedObjectContext& context, const std::vector<pf::String>& properties, const pf::String& podcastUuid)
{
    return ManagedObjectContext_MTAdditions::objectDictionaryForUuid(
        context, podcastUuid, properties, kMTPodcastEntityName);
}

pf::Value valueForProperty(pf::ManagedObjectContext& context, const pf::String& property, const pf::String& podcastUuid)
{
    return ManagedObjectContext_MTAdditions::valueForProperty(context, property, podcastUuid, kMTPodcastEntityName);
}

uint64_t countOfPodcasts(pf::ManagedObjectContext& context)
{
    pf::FetchRequest request(kMTPodcastEntityName);
    request.setPredicate(MTPodcast::predicateForAllPodcasts());
    return context.countForFetchRequest(request);
}

uint64_t nextSortOrderForSubscribedPodcasts(pf::ManagedObjectContext& context)
{
    // Subscribed and unsubscribed podcasts are numbered separately, so the same sort order can
    // occur in both groups.
    return _nextSortOrderWithRequest(context, lastSortOrderRequest(true));
}

uint64_t nextSortOrderForNotSubscribedPodcasts(pf::ManagedObjectContext& context)
{
    return _nextSortOrderWithRequest(context, lastSortOrderRequest(false));
}

uint64_t _nextSortOrderWithRequest(pf::ManagedObjectContext& context, const pf::FetchRequest& request)
{
    auto results = context.executeFetchRequest(request);
    // A failed fetch and an empty group both give 0, the first number.
    if (!results || results->empty())
        return 0;
    auto podcast = results->front().objectAs<pf::ManagedObject>();
    if (!podcast)
        return 0;
    // A highest sort order of 7 gives 8, and a podcast without a value counts as 0 and gives 1. A
    // stored -1 wraps around in the unsigned sum and gives 0.
    return uint64_t(podcast->integerForKey(kPodcastSortOrder).value_or(0)) + 1;
}

} // namespace ManagedObjectContext_MTPodcast
