/*
 * Converts store ids between the plain and the offset form by comparing them with the offset, and
 * builds library predicates from the plain form. Converting an id already in the wanted form
 * changes nothing, so callers may pass either. The number variants and predicates treat an absent
 * id as 0.
 */
#include "podcasts/Classes/Utility/MTStoreIdentifier.h"

#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"

#include <algorithm>

int64_t MTStoreIdentifier::vespelIdToOrrinId(int64_t id)
{
    // 1000000000042 becomes 42, while 42 stays. The offset itself also stays and does not become
    // 0, which is why isEmpty() tests for both values.
    return id > kMTVespelOrrinIdOffset ? id - kMTVespelOrrinIdOffset : id;
}

int64_t MTStoreIdentifier::orrinIdToVespelId(int64_t id)
{
    // 42 becomes 1000000000042, and 0 becomes exactly the offset, which still counts as empty.
    return id < kMTVespelOrrinIdOffset ? id + kMTVespelOrrinIdOffset : id;
}

int64_t MTStoreIdentifier::vespelIdNumberToOrrinIdNumber(std::optional<int64_t> id)
{
    return vespelIdToOrrinId(id.value_or(0));
}

int64_t MTStoreIdentifier::orrinIdNumberToVespelIdNumber(std::optional<int64_t> id)
{
    return orrinIdToVespelId(id.value_or(0));
}

std::optional<int64_t> MTStoreIdentifier::storeIdToOrrinIdNumber(int64_t id)
{
    // Tested before converting, so that neither 0 nor the bare offset comes back as a number that
    // looks present.
    if (isEmpty(id))
        return std::nullopt;
    return vespelIdToOrrinId(id);
}

std::optional<int64_t> MTStoreIdentifier::storeIdToVespelIdNumber(int64_t id)
{
    if (isEmpty(id))
        return std::nullopt;
    return orrinIdToVespelId(id);
}

std::vector<int64_t> MTStoreIdentifier::vespelIdListToOrrinIdList(const std::vector<int64_t>& ids)
{
    // Sized up front because transform writes into existing elements. Order and length are kept;
    // empty ids are converted like the rest, not dropped.
    std::vector<int64_t> converted(ids.size());
    std::transform(ids.begin(), ids.end(), converted.begin(), vespelIdToOrrinId);
    return converted;
}

std::vector<int64_t> MTStoreIdentifier::orrinIdListToVespelIdList(const std::vector<int64_t>& ids)
{
    std::vector<int64_t> converted(ids.size());
    std::transform(ids.begin(), ids.end(), converted.begin(), orrinIdToVespelId);
    return converted;
}

bool MTStoreIdentifier::isEmpty(int64_t id)
{
    return id == 0 || id == kMTVespelOrrinIdOffset;
}

bool MTStoreIdentifier::isEmptyNumber(std::optional<int64_t> id)
{
    return isEmpty(id.value_or(0));
}

pf::PredicateRef MTStoreIdentifier::podcastPredicateForIdentifer(const MTStoreIdentifier& identifier)
{
    auto predicate = MTPodcast::predicateForPodcastWithFeedUrl(identifier.feedUrl());
    int64_t storeId = vespelIdNumberToOrrinIdNumber(identifier.storeIdentifier());
    // Only zero is skipped: an id holding exactly the offset still adds the store-id alternative.
    if (!storeId)
        return predicate;
    return Predicate_MTAdditions::OR(predicate, pf::Predicate::withFormat("%K == %@", kPodcastStoreCollectionId, storeId));
}

// The id is compared in plain form: 1000000000042 looks for track 42. An empty id must match
// nothing, since it would otherwise select episodes by a store id of 0 or the bare offset.
pf::PredicateRef MTStoreIdentifier::episodePredicateForIdentifier(const MTStoreIdentifier& identifier)
{
    int64_t storeId = vespelIdNumberToOrrinIdNumber(identifier.storeIdentifier());
    if (isEmpty(storeId))
        return Predicate_MTAdditions::falsePredicate();
    return MTEpisode::predicateForEpisodeStoreTrackId(storeId);
}
