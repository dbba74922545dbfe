#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/persistence/Predicate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Store ids come in the plain (Orrin) form and in the offset (Vespel) form, the plain id plus this offset.
inline constexpr int64_t kMTVespelOrrinIdOffset = 1000000000000;

// A feed URL paired with a store id (either form), and the conversions and emptiness tests of store ids. An id is
// empty when it is 0 or exactly the offset.
class MTStoreIdentifier : public pf::Object {
public:
    explicit MTStoreIdentifier(const pf::String& feedUrl, std::optional<int64_t> storeIdentifier = std::nullopt)
        : m_storeIdentifier(storeIdentifier)
        , m_feedUrl(feedUrl)
    {
    }

    pf::String className() const override { return "MTStoreIdentifier"; }

    std::optional<int64_t> storeIdentifier() const { return m_storeIdentifier; }
    void setStoreIdentifier(std::optional<int64_t> storeIdentifier) { m_storeIdentifier = storeIdentifier; }
    const pf::String& feedUrl() const { return m_feedUrl; }
    void setFeedUrl(const pf::String& feedUrl) { m_feedUrl = feedUrl; }

    static std::shared_ptr<MTStoreIdentifier> identifierWithFeedUrl(
        const pf::String& feedUrl, std::optional<int64_t> storeIdentifier = std::nullopt)
    {
        return std::make_shared<MTStoreIdentifier>(feedUrl, storeIdentifier);
    }
    // A store item from outside the library: only its podcastFeedURLIdentifier() (feed URL string) and
    // itemIdentifier() (store id number) are read.
    template <typename StoreItem>
    static std::shared_ptr<MTStoreIdentifier> identifierWithStoreIdentifier(const StoreItem& item)
    {
        return identifierWithFeedUrl(item.podcastFeedURLIdentifier(), item.itemIdentifier());
    }

    static int64_t vespelIdToOrrinId(int64_t);
    static int64_t orrinIdToVespelId(int64_t);
    // An absent number counts as 0.
    static int64_t vespelIdNumberToOrrinIdNumber(std::optional<int64_t>);
    static int64_t orrinIdNumberToVespelIdNumber(std::optional<int64_t>);
    // Nothing for an empty id.
    static std::optional<int64_t> storeIdToOrrinIdNumber(int64_t);
    static std::optional<int64_t> storeIdToVespelIdNumber(int64_t);
    static std::vector<int64_t> vespelIdListToOrrinIdList(const std::vector<int64_t>&);
    static std::vector<int64_t> orrinIdListToVespelIdList(const std::vector<int64_t>&);

    static bool isEmpty(int64_t);
    static bool isNotEmpty(int64_t id) { return !isEmpty(id); }
    // An absent number is empty.
    static bool isEmptyNumber(std::optional<int64_t>);
    static bool isNotEmptyNumber(std::optional<int64_t> id) { return !isEmptyNumber(id); }

    // Podcasts with the identifier's feed URL, or with its store id when it has a non-zero one.
    static pf::PredicateRef podcastPredicateForIdentifer(const MTStoreIdentifier&);
    // Episodes with the identifier's store id in either form; nothing when the id is empty. The feed URL is not used.
    static pf::PredicateRef episodePredicateForIdentifier(const MTStoreIdentifier&);

private:
    std::optional<int64_t> m_storeIdentifier;
    pf::String m_feedUrl;
};
