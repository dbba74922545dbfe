#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// One episode entry of a podcast feed, as GVPodcastParser fills it. A plain value: nothing is checked on assignment.
// The UTI and the source element names are most often one of a few constant texts: a setter taking a lasting text
// (one that outlives every item, such as a static constant) keeps a reference to it instead of a copy of its own.
class GVPodcastFeedItem : public pf::Object {
public:
    GVPodcastFeedItem() = default;
    pf::String className() const override { return "GVPodcastFeedItem"; }
    // "<GVPodcastFeedItem: 0x...> Title: ... GUID: ... MIME: ...", "(null)" for what is unset.
    pf::String description() const override;

    bool preferredCategoryFound() const { return m_preferredCategoryFound; }
    void setPreferredCategoryFound(bool value) { m_preferredCategoryFound = value; }
    const pf::String& author() const { return m_author; }
    void setAuthor(pf::String value) { m_author = std::move(value); }
    uint64_t byteSize() const { return m_byteSize; }
    void setByteSize(uint64_t value) { m_byteSize = value; }
    const pf::String& category() const { return m_category; }
    void setCategory(pf::String value) { m_category = std::move(value); }
    double duration() const { return m_duration; }
    void setDuration(double value) { m_duration = value; }
    const pf::String& enclosureParameterString() const { return m_enclosureParameterString; }
    void setEnclosureParameterString(pf::String value) { m_enclosureParameterString = std::move(value); }
    const pf::String& enclosureURL() const { return m_enclosureURL; }
    void setEnclosureURL(pf::String value) { m_enclosureURL = std::move(value); }
    bool isExplicit() const { return m_explicit; }
    void setExplicit(bool value) { m_explicit = value; }
    const pf::String& guid() const { return m_guid; }
    void setGuid(pf::String value) { m_guid = std::move(value); }
    const pf::String& itemDescription() const { return m_itemDescription; }
    void setItemDescription(pf::String value) { m_itemDescription = std::move(value); }
    // Hands the description's text over, leaving the null string.
    pf::String takeItemDescription() { return std::exchange(m_itemDescription, pf::String()); }
    const pf::String& itemDescriptionSourceElement() const
    {
        return m_lastingItemDescriptionSourceElement ? *m_lastingItemDescriptionSourceElement
                                                     : m_itemDescriptionSourceElement;
    }
    void setItemDescriptionSourceElement(pf::String value)
    {
        m_itemDescriptionSourceElement = std::move(value);
        m_lastingItemDescriptionSourceElement = nullptr;
    }
    void setLastingItemDescriptionSourceElement(const pf::String& lasting)
    {
        m_itemDescriptionSourceElement = pf::String();
        m_lastingItemDescriptionSourceElement = &lasting;
    }
    const pf::String& mimeType() const { return m_mimeType; }
    void setMimeType(pf::String value) { m_mimeType = std::move(value); }
    const std::optional<pf::Date>& pubDate() const { return m_pubDate; }
    void setPubDate(const std::optional<pf::Date>& value) { m_pubDate = value; }
    const pf::String& title() const { return m_title; }
    void setTitle(pf::String value) { m_title = std::move(value); }
    uint32_t trackNum() const { return m_trackNum; }
    void setTrackNum(uint32_t value) { m_trackNum = value; }
    const pf::String& uti() const { return m_lastingUti ? *m_lastingUti : m_uti; }
    void setUti(pf::String value)
    {
        m_uti = std::move(value);
        m_lastingUti = nullptr;
    }
    void setLastingUti(const pf::String& lasting)
    {
        m_uti = pf::String();
        m_lastingUti = &lasting;
    }
    const pf::String& melvikTitle() const { return m_melvikTitle; }
    void setMelvikTitle(pf::String value) { m_melvikTitle = std::move(value); }
    const pf::String& itemSummary() const { return m_itemSummary; }
    void setItemSummary(pf::String value) { m_itemSummary = std::move(value); }
    const pf::String& itemSummarySourceElement() const
    {
        return m_lastingItemSummarySourceElement ? *m_lastingItemSummarySourceElement : m_itemSummarySourceElement;
    }
    void setItemSummarySourceElement(pf::String value)
    {
        m_itemSummarySourceElement = std::move(value);
        m_lastingItemSummarySourceElement = nullptr;
    }
    void setLastingItemSummarySourceElement(const pf::String& lasting)
    {
        m_itemSummarySourceElement = pf::String();
        m_lastingItemSummarySourceElement = &lasting;
    }
    int64_t seasonNumber() const { return m_seasonNumber; }
    void setSeasonNumber(int64_t value) { m_seasonNumber = value; }
    int64_t episodeNumber() const { return m_episodeNumber; }
    void setEpisodeNumber(int64_t value) { m_episodeNumber = value; }
    const pf::String& episodeType() const { return m_episodeType; }
    void setEpisodeType(pf::String value) { m_episodeType = std::move(value); }
    const pf::String& webpageURL() const { return m_webpageURL; }
    void setWebpageURL(pf::String value) { m_webpageURL = std::move(value); }

private:
    bool m_preferredCategoryFound { false };
    pf::String m_author;
    uint64_t m_byteSize { 0 };
    pf::String m_category;
    double m_duration { 0 };
    pf::String m_enclosureParameterString;
    pf::String m_enclosureURL;
    bool m_explicit { false };
    pf::String m_guid;
    pf::String m_itemDescription;
    pf::String m_itemDescriptionSourceElement;
    pf::String m_mimeType;
    std::optional<pf::Date> m_pubDate;
    pf::String m_title;
    uint32_t m_trackNum { 0 };
    pf::String m_uti;
    pf::String m_melvikTitle;
    pf::String m_itemSummary;
    pf::String m_itemSummarySourceElement;
    int64_t m_seasonNumber { 0 };
    int64_t m_episodeNumber { 0 };
    pf::String m_episodeType;
    pf::String m_webpageURL;
    // When set, the text that stands for the field beside it (see above).
    const pf::String* m_lastingUti { nullptr };
    const pf::String* m_lastingItemDescriptionSourceElement { nullptr };
    const pf::String* m_lastingItemSummarySourceElement { nullptr };
};
