/*
 * Stores the fields of one feed entry, with its texts held in two ways. Most are
 * GVPodcastFeedText, given either a ready string or bytes lying in the text store, which become a
 * string on first read. The UTI and the source elements instead pair an own string with a pointer
 * to an outside one, and the pointer wins when set. Collected bytes stay valid only while
 * something holds their store, so the item should be given it before the other owners let go.
 */
#pragma once

#include "framework/Utilities/GVPodcastFeedText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

// One episode entry of a podcast feed, as GVPodcastParser fills it. A plain value: nothing is checked on assignment.
// The UTI and the source element names are most often one of a few constant texts: a setter taking a lasting text
// (one that outlives every item, such as a static constant) keeps a reference to it instead of a copy of its own.
// The parser fills the texts with collected bytes (setCollected...), which the item keeps in the text store it holds
// and widens when a text is first read; the ...Text() forms answer emptiness and blankness without widening.
class GVPodcastFeedItem : public pf::Object {
public:
    GVPodcastFeedItem() = default;
    pf::String className() const override { return "GVPodcastFeedItem"; }
    // "<GVPodcastFeedItem: 0x...> Title: ... GUID: ... MIME: ...", "(null)" for what is unset.
    pf::String description() const override;

    // The store the collected texts' bytes live in, kept for as long as the item.
    const std::shared_ptr<const GVPodcastTextStore>& textStore() const { return m_textStore; }
    // Collected texts not yet read still point into the old store. Replace it only when none are
    // left or something else keeps the old store alive.
    void setTextStore(std::shared_ptr<const GVPodcastTextStore> store) { m_textStore = std::move(store); }

    bool preferredCategoryFound() const { return m_preferredCategoryFound; }
    void setPreferredCategoryFound(bool value) { m_preferredCategoryFound = value; }
    // Though const, the first read of a collected text turns its bytes into a string; if two
    // threads read at once, one does the work and the other waits. Use the reference only until
    // this text is next set or taken.
    const pf::String& author() const { return m_author.string(); }
    // A ready string replaces bytes collected earlier, which are then never widened; a null string
    // makes the text null.
    void setAuthor(pf::String value) { m_author.set(std::move(value)); }
    // Lets a caller test the text without making a string. Collected bytes count as not null even
    // when there are none, while isEmpty is true for both cases.
    const GVPodcastFeedText& authorText() const { return m_author; }
    // The view is passed on unchecked; its bytes must lie in the store this item holds, or in
    // memory that lasts as long.
    void setCollectedAuthor(std::string_view bytes) { m_author.setCollected(bytes); }
    uint64_t byteSize() const { return m_byteSize; }
    void setByteSize(uint64_t value) { m_byteSize = value; }
    const pf::String& category() const { return m_category.string(); }
    void setCategory(pf::String value) { m_category.set(std::move(value)); }
    const GVPodcastFeedText& categoryText() const { return m_category; }
    void setCollectedCategory(std::string_view bytes) { m_category.setCollected(bytes); }
    double duration() const { return m_duration; }
    void setDuration(double value) { m_duration = value; }
    const pf::String& enclosureParameterString() const { return m_enclosureParameterString.string(); }
    void setEnclosureParameterString(pf::String value) { m_enclosureParameterString.set(std::move(value)); }
    const GVPodcastFeedText& enclosureParameterStringText() const { return m_enclosureParameterString; }
    void setCollectedEnclosureParameterString(std::string_view bytes)
    {
        m_enclosureParameterString.setCollected(bytes);
    }
    const pf::String& enclosureURL() const { return m_enclosureURL.string(); }
    void setEnclosureURL(pf::String value) { m_enclosureURL.set(std::move(value)); }
    const GVPodcastFeedText& enclosureURLText() const { return m_enclosureURL; }
    void setCollectedEnclosureURL(std::string_view bytes) { m_enclosureURL.setCollected(bytes); }
    bool isExplicit() const { return m_explicit; }
    void setExplicit(bool value) { m_explicit = value; }
    const pf::String& guid() const { return m_guid.string(); }
    void setGuid(pf::String value) { m_guid.set(std::move(value)); }
    const GVPodcastFeedText& guidText() const { return m_guid; }
    void setCollectedGuid(std::string_view bytes) { m_guid.setCollected(bytes); }
    const pf::String& itemDescription() const { return m_itemDescription.string(); }
    void setItemDescription(pf::String value) { m_itemDescription.set(std::move(value)); }
    const GVPodcastFeedText& itemDescriptionText() const { return m_itemDescription; }
    void setCollectedItemDescription(std::string_view bytes) { m_itemDescription.setCollected(bytes); }
    // Hands the description's text over, leaving the null string.
    pf::String takeItemDescription() { return m_itemDescription.take(); }
    const pf::String& itemDescriptionSourceElement() const
    {
        return m_lastingItemDescriptionSourceElement ? *m_lastingItemDescriptionSourceElement
                                                     : m_itemDescriptionSourceElement;
    }
    void setItemDescriptionSourceElement(pf::String value)
    {
        m_itemDescriptionSourceElement = std::move(value);
        // Without this the getter would go on returning the earlier lasting text instead of the
        // new value.
        m_lastingItemDescriptionSourceElement = nullptr;
    }
    // Only the address is kept, so never pass a temporary. Don't pass a reference to this item's
    // own string either, which the getter may return: it is emptied first, and the pointer would
    // then lead to the emptied string.
    void setLastingItemDescriptionSourceElement(const pf::String& lasting)
    {
        m_itemDescriptionSourceElement = pf::String();
        m_lastingItemDescriptionSourceElement = &lasting;
    }
    const pf::String& mimeType() const { return m_mimeType.string(); }
    void setMimeType(pf::String value) { m_mimeType.set(std::move(value)); }
    const GVPodcastFeedText& mimeTypeText() const { return m_mimeType; }
    void setCollectedMimeType(std::string_view bytes) { m_mimeType.setCollected(bytes); }
    const std::optional<pf::Date>& pubDate() const { return m_pubDate; }
    void setPubDate(const std::optional<pf::Date>& value) { m_pubDate = value; }
    const pf::String& title() const { return m_title.string(); }
    void setTitle(pf::String value) { m_title.set(std::move(value)); }
    const GVPodcastFeedText& titleText() const { return m_title; }
    void setCollectedTitle(std::string_view bytes) { m_title.setCollected(bytes); }
    uint32_t trackNum() const { return m_trackNum; }
    void setTrackNum(uint32_t value) { m_trackNum = value; }
    const pf::String& uti() const { return m_lastingUti ? *m_lastingUti : m_uti; }
    void setUti(pf::String value)
    {
        m_uti = std::move(value);
        m_lastingUti = nullptr;
    }
    // The same rules hold as for the other lasting setters: the text must outlive the item and
    // must not be the item's own m_uti, which is cleared first.
    void setLastingUti(const pf::String& lasting)
    {
        m_uti = pf::String();
        m_lastingUti = &lasting;
    }
    const pf::String& melvikTitle() const { return m_melvikTitle.string(); }
    void setMelvikTitle(pf::String value) { m_melvikTitle.set(std::move(value)); }
    const GVPodcastFeedText& melvikTitleText() const { return m_melvikTitle; }
    void setCollectedMelvikTitle(std::string_view bytes) { m_melvikTitle.setCollected(bytes); }
    const pf::String& itemSummary() const { return m_itemSummary.string(); }
    void setItemSummary(pf::String value) { m_itemSummary.set(std::move(value)); }
    const GVPodcastFeedText& itemSummaryText() const { return m_itemSummary; }
    void setCollectedItemSummary(std::string_view bytes) { m_itemSummary.setCollected(bytes); }
    const pf::String& itemSummarySourceElement() const
    {
        return m_lastingItemSummarySourceElement ? *m_lastingItemSummarySourceElement : m_itemSummarySourceElement;
    }
    void setItemSummarySourceElement(pf::String value)
    {
        m_itemSummarySourceElement = std::move(value);
        m_lastingItemSummarySourceElement = nullptr;
    }
    // Drops the item's own copy and keeps a pointer, so many items can name the same source
    // element at the cost of one shared text.
    void setLastingItemSummarySourceElement(const pf::String& lasting)
    {
        m_itemSummarySourceElement = pf::String();
        m_lastingItemSummarySourceElement = &lasting;
    }
    int64_t seasonNumber() const { return m_seasonNumber; }
    void setSeasonNumber(int64_t value) { m_seasonNumber = value; }
    int64_t episodeNumber() const { return m_episodeNumber; }
    void setEpisodeNumber(int64_t value) { m_episodeNumber = value; }
    const pf::String& episodeType() const { return m_episodeType.string(); }
    void setEpisodeType(pf::String value) { m_episodeType.set(std::move(value)); }
    const GVPodcastFeedText& episodeTypeText() const { return m_episodeType; }
    void setCollectedEpisodeType(std::string_view bytes) { m_episodeType.setCollected(bytes); }
    const pf::String& webpageURL() const { return m_webpageURL.string(); }
    void setWebpageURL(pf::String value) { m_webpageURL.set(std::move(value)); }
    const GVPodcastFeedText& webpageURLText() const { return m_webpageURL; }
    // Unlike setWebpageURL this needs no string; that cost comes with the first webpageURL(), or
    // not at all if nobody reads it.
    void setCollectedWebpageURL(std::string_view bytes) { m_webpageURL.setCollected(bytes); }

private:
    // Declared first, so it is destroyed after the texts that point into it. The const lets an
    // item read the store but not add to it.
    std::shared_ptr<const GVPodcastTextStore> m_textStore;
    bool m_preferredCategoryFound { false };
    GVPodcastFeedText m_author;
    // Zero until set, so an unset size cannot be told from a real zero; the duration, track,
    // season and episode numbers work the same way.
    uint64_t m_byteSize { 0 };
    GVPodcastFeedText m_category;
    double m_duration { 0 };
    GVPodcastFeedText m_enclosureParameterString;
    GVPodcastFeedText m_enclosureURL;
    bool m_explicit { false };
    GVPodcastFeedText m_guid;
    GVPodcastFeedText m_itemDescription;
    pf::String m_itemDescriptionSourceElement;
    GVPodcastFeedText m_mimeType;
    // Has no value until a date is set, and setting an empty optional clears it again.
    std::optional<pf::Date> m_pubDate;
    GVPodcastFeedText m_title;
    uint32_t m_trackNum { 0 };
    // Holds the text only while m_lastingUti is null; the setters keep at most one of the two in
    // use.
    pf::String m_uti;
    GVPodcastFeedText m_melvikTitle;
    GVPodcastFeedText m_itemSummary;
    pf::String m_itemSummarySourceElement;
    int64_t m_seasonNumber { 0 };
    int64_t m_episodeNumber { 0 };
    GVPodcastFeedText m_episodeType;
    GVPodcastFeedText m_webpageURL;
    // When set, the text that stands for the field beside it (see above).
    const pf::String* m_lastingUti { nullptr };
    // Not owned: the item never frees the text this points to.
    const pf::String* m_lastingItemDescriptionSourceElement { nullptr };
    const pf::String* m_lastingItemSummarySourceElement { nullptr };
};
