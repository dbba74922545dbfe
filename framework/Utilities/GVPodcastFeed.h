/*
 * Holds what a feed says about its channel, together with its entries and the store their
 * collected text lives in. Strings are owned by value and kept unchecked; setters take theirs by
 * value and move it in. Entries are shared pointers, so an item may outlive the feed, and the
 * store is shared for the same reason. The class does no locking of its own.
 */
#pragma once

#include "framework/Utilities/GVPodcastFeedItem.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <utility>
#include <vector>

// The channel of a podcast feed with its entries in document order, as GVPodcastParser fills it.
class GVPodcastFeed : public pf::Object {
public:
    GVPodcastFeed();
    pf::String className() const override { return "GVPodcastFeed"; }

    bool preferredCategoryFound() const { return m_preferredCategoryFound; }
    void setPreferredCategoryFound(bool value) { m_preferredCategoryFound = value; }
    const pf::String& feedDescription() const { return m_feedDescription; }
    void setFeedDescription(pf::String value) { m_feedDescription = std::move(value); }
    const pf::String& author() const { return m_author; }
    void setAuthor(pf::String value) { m_author = std::move(value); }
    const pf::String& category() const { return m_category; }
    void setCategory(pf::String value) { m_category = std::move(value); }
    const pf::String& imageURL() const { return m_imageURL; }
    void setImageURL(pf::String value) { m_imageURL = std::move(value); }
    const pf::String& globalImageURL() const { return m_globalImageURL; }
    void setGlobalImageURL(pf::String value) { m_globalImageURL = std::move(value); }
    // Where the parser keeps the bytes of its items' collected texts; each item holds it too.
    const std::shared_ptr<GVPodcastTextStore>& textStore() const { return m_textStore; }
    // Gives direct access to the list for appending. Growing the vector can move its contents, so
    // don't keep iterators or element references across an append.
    std::vector<std::shared_ptr<GVPodcastFeedItem>>& items() { return m_items; }
    const std::vector<std::shared_ptr<GVPodcastFeedItem>>& items() const { return m_items; }
    // Replaces the whole list but leaves the feed's store alone; each new item must hold the store
    // its own collected bytes lie in.
    void setItems(std::vector<std::shared_ptr<GVPodcastFeedItem>> items) { m_items = std::move(items); }
    const pf::String& provider() const { return m_provider; }
    void setProvider(pf::String value) { m_provider = std::move(value); }
    const pf::String& updatedFeedURL() const { return m_updatedFeedURL; }
    void setUpdatedFeedURL(pf::String value) { m_updatedFeedURL = std::move(value); }
    const pf::String& title() const { return m_title; }
    void setTitle(pf::String value) { m_title = std::move(value); }
    bool isExplicit() const { return m_explicit; }
    void setExplicit(bool value) { m_explicit = value; }
    const pf::String& showType() const { return m_showType; }
    void setShowType(pf::String value) { m_showType = std::move(value); }
    const pf::String& webpageURL() const { return m_webpageURL; }
    void setWebpageURL(pf::String value) { m_webpageURL = std::move(value); }

private:
    // Created in the constructor and given no setter, so items handed this store keep sharing it
    // with the feed.
    std::shared_ptr<GVPodcastTextStore> m_textStore;
    bool m_preferredCategoryFound { false };
    pf::String m_feedDescription;
    pf::String m_author;
    pf::String m_category;
    pf::String m_imageURL;
    pf::String m_globalImageURL;
    std::vector<std::shared_ptr<GVPodcastFeedItem>> m_items;
    pf::String m_provider;
    pf::String m_updatedFeedURL;
    pf::String m_title;
    // False until set, so an unstated flag and a stated false look the same.
    bool m_explicit { false };
    pf::String m_showType;
    pf::String m_webpageURL;
};
