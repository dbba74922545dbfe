#pragma once

#include "framework/Utilities/GVPodcastFeedItem.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <vector>

// The channel of a podcast feed with its entries in document order, as GVPodcastParser fills it.
class GVPodcastFeed : public pf::Object {
public:
    GVPodcastFeed();
    pf::String className() const override { return "GVPodcastFeed"; }

    bool preferredCategoryFound() const { return m_preferredCategoryFound; }
    void setPreferredCategoryFound(bool value) { m_preferredCategoryFound = value; }
    const pf::String& feedDescription() const { return m_feedDescription; }
    void setFeedDescription(const pf::String& value) { m_feedDescription = value; }
    const pf::String& author() const { return m_author; }
    void setAuthor(const pf::String& value) { m_author = value; }
    const pf::String& category() const { return m_category; }
    void setCategory(const pf::String& value) { m_category = value; }
    const pf::String& imageURL() const { return m_imageURL; }
    void setImageURL(const pf::String& value) { m_imageURL = value; }
    const pf::String& globalImageURL() const { return m_globalImageURL; }
    void setGlobalImageURL(const pf::String& value) { m_globalImageURL = value; }
    std::vector<std::shared_ptr<GVPodcastFeedItem>>& items() { return m_items; }
    const std::vector<std::shared_ptr<GVPodcastFeedItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<GVPodcastFeedItem>> items) { m_items = std::move(items); }
    const pf::String& provider() const { return m_provider; }
    void setProvider(const pf::String& value) { m_provider = value; }
    const pf::String& updatedFeedURL() const { return m_updatedFeedURL; }
    void setUpdatedFeedURL(const pf::String& value) { m_updatedFeedURL = value; }
    const pf::String& title() const { return m_title; }
    void setTitle(const pf::String& value) { m_title = value; }
    bool isExplicit() const { return m_explicit; }
    void setExplicit(bool value) { m_explicit = value; }
    const pf::String& showType() const { return m_showType; }
    void setShowType(const pf::String& value) { m_showType = value; }
    const pf::String& webpageURL() const { return m_webpageURL; }
    void setWebpageURL(const pf::String& value) { m_webpageURL = value; }

private:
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
    bool m_explicit { false };
    pf::String m_showType;
    pf::String m_webpageURL;
};
