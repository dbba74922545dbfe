#pragma once

#include "framework/Utilities/GVPodcastFeed.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/net/XMLParser.h"
#include "platform/text/DateFormatter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Reads an RSS 2.0 or Atom podcast feed, with the podcast extension and the content module, into a GVPodcastFeed.
// One parse at a time; not for use from two threads. Each parse starts from a clean state, so an object may be
// reused after a failed parse.
class GVPodcastParser : public pf::Object, public pf::XMLParserDelegate {
public:
    static std::shared_ptr<GVPodcastParser> create();
    GVPodcastParser();
    pf::String className() const override { return "GVPodcastParser"; }

    // Parses on the calling thread and answers the feed filled up to the end of the document or its first error.
    // Throws the invalid-parameter exception for null data.
    std::shared_ptr<GVPodcastFeed> parseWithData(const pf::Data& feedData);
    // Starts the download and parse on the main operation queue and returns at once. The completion runs exactly
    // once, off the main thread, with the feed filled so far (also after a failed download, an HTTP error status
    // or a parse error, which parseError() then holds).
    void parseStreamFromURL(const pf::URL&, std::function<void(std::shared_ptr<GVPodcastFeed>)> completion);

    void parserDidStartElement(pf::XMLParser&, const pf::String& elementName, const pf::String& namespaceURI,
        const pf::String& qualifiedName, const pf::Dictionary& attributes) override;
    void parserDidEndElement(pf::XMLParser&, const pf::String& elementName, const pf::String& namespaceURI,
        const pf::String& qualifiedName) override;
    // The same events as the parser read them: the usual path, on which no name or attribute is made into a string.
    void parserDidStartElementBytes(pf::XMLParser&, const pf::XMLElementBytes&) override;
    void parserDidEndElementBytes(pf::XMLParser&, const pf::XMLElementBytes&) override;
    void parserFoundCharacters(pf::XMLParser&, const pf::String&) override;
    void parserFoundCharacterBytes(pf::XMLParser&, std::string_view utf8) override;
    // CDATA text is character data like any other wherever text is collected: hosted feeds wrap their texts in it.
    void parserFoundCDATA(pf::XMLParser&, const pf::Data&) override;
    void parserParseErrorOccurred(pf::XMLParser&, const pf::ErrorRef&) override;
    void parserDidEndDocument(pf::XMLParser&) override;

    // The scheme and host the three path forms of the podcast extension namespace stand behind: the user default
    // kGVPodcastExtensionNamespaceKey, or, for the tools, the environment variable of the same name (which wins when
    // both are set), when it is of the form "scheme://host"; otherwise defaultExtensionNamespace. Read at the start of
    // each parse.
    static constexpr const char* kGVPodcastExtensionNamespaceKey = "GVPodcastExtensionNamespace";
    static constexpr const char* defaultExtensionNamespace = "http://www.melvik.com";
    static pf::String extensionNamespaceSchemeAndHost();
    // Whether the text is of the form "scheme://host": a scheme of letters, digits, "+", "-" and "." that starts with
    // a letter, and a host part of anything but "/" and white space (a port may follow the host).
    static bool isSchemeAndHost(const pf::String&);
    static bool isMelvikNamespace(const pf::String& uri);
    static bool isContentNamespace(const pf::String& uri);
    static pf::String UTIByExtension(const pf::String& pathExtension);
    static pf::String UTIFromMIMEType(const pf::String& mimeType);

    int64_t feedType() const { return m_feedType; }
    const std::shared_ptr<GVPodcastFeed>& parsedFeed() const { return m_parsedFeed; }
    const pf::ErrorRef& parseError() const { return m_parseError; }
    uint64_t itemElementNestCount() const { return m_itemElementNestCount; }
    const pf::String& feedDescriptionSourceElement() const { return m_feedDescriptionSourceElement; }
    bool preferredFeedCategoryFound() const { return m_preferredFeedCategoryFound; }
    bool preferredItemCategoryFound() const { return m_preferredItemCategoryFound; }

    std::optional<pf::Date> dateFromRSSDateString(const pf::String&) const;
    // The usual RFC 822 forms of feeds, read without the date formatter: the date the formatter reads (for a
    // one-digit day, what it reads of the two-digit form), or none when the text is not one of those forms (the
    // formatter then decides).
    static std::optional<pf::Date> dateFromCommonRSSDateForm(std::u16string_view);
    // The same read from UTF-8 bytes, as collected.
    static std::optional<pf::Date> dateFromCommonRSSDateForm(std::string_view bytes);
    // RFC 3339 ("Z", fractional seconds, offsets with or without a colon), and every form the system's time reading
    // takes after the last colon is removed.
    static std::optional<pf::Date> dateFromAtomDateString(const pf::String&);
    // For an address of the plain form "scheme://host/path", whose host and path hold only characters that stand for
    // themselves (no escapes, port, user information, query or fragment): the path extension that the URL made from
    // it answers, as such an address always has a scheme and a host. None for any other form (the URL then decides).
    static std::optional<pf::String> plainWebAddressPathExtension(std::u16string_view address);
    static pf::String removeLastColonOfString(const pf::String&);

    // The elements an RSS item's description and summary come from.
    enum class Source : uint8_t { None, Description, Summary, Encoded, Subtitle };
    // The element names the parser acts on, by their local names; Other for every other name.
    enum class Element : uint8_t {
        Other,
        Author,
        Category,
        Description,
        Duration,
        Enclosure,
        Encoded,
        Entry,
        Episode,
        EpisodeType,
        Explicit,
        Feed,
        GUID,
        ID,
        Image,
        Item,
        Link,
        Logo,
        Name,
        NewFeedURL,
        Order,
        Provider,
        PubDate,
        Published,
        RSS,
        Season,
        Subtitle,
        Summary,
        Title,
        Type,
        URL,
    };

private:
    template <typename Char> static std::optional<pf::Date> commonRSSDate(std::basic_string_view<Char>);
    // Atom: the Atom namespace, plain in an Atom feed and foreign in an RSS one (an atom:link in a channel is no
    // channel link).
    enum class Kind { Plain, Melvik, Content, Atom, Other };
    class Attributes;
    Kind kindOf(const pf::String& uri);
    Kind kindOf(const pf::XMLParser&, const pf::XMLElementBytes&);
    static Element elementOf(const pf::XMLParser&, const pf::XMLElementBytes&);
    // elementOf and kindOf, read once per name and parse and kept with the name.
    std::pair<Element, Kind> classified(const pf::XMLParser&, const pf::XMLElementBytes&);
    Kind kindOfNamespace(const pf::String& uri) const;
    // Atom as the format of the feed being read takes it.
    Kind inFormat(Kind kind) const { return kind != Kind::Atom ? kind : m_feedType == 1 ? Kind::Plain : Kind::Other; }

    void resetForParse();
    void didStartElement(Element, Kind, const Attributes&);
    void didEndElement(Element, Kind);
    void rssParserDidStartElement(Element, Kind, const Attributes&);
    void rssParserDidEndElement(Element, Kind);
    void atomParserDidStartElement(Element, Kind, const Attributes&);
    void atomParserDidEndElement(Element, Kind);
    void startBufferingElementChars();
    void endBufferingElementChars();
    // The collected text as read (null before the first collected element), and trimmed.
    pf::String elementCharBuffer() const;
    pf::String elementCharBufferTrimmed() const;
    // dateFromRSSDateString of the collected text, read without widening it when it is in the usual form.
    std::optional<pf::Date> collectedRSSDate() const;
    GVPodcastFeedItem& currentItem();
    using CollectedTextSetter = void (GVPodcastFeedItem::*)(std::string_view);
    using TextSetter = void (GVPodcastFeedItem::*)(pf::String);
    // Where the bytes a field is set to come from: the collected text (kept in place), or other bytes (copied).
    enum class Bytes : uint8_t { Collected, Passing };
    // Sets an item's text to the trimmed form of the bytes, kept as bytes in the feed's store when both ends are
    // ASCII (widened now otherwise). With unlessEmpty, an empty text leaves the field as it is; false then.
    bool setTrimmedText(
        GVPodcastFeedItem&, CollectedTextSetter, TextSetter, std::string_view bytes, Bytes, bool unlessEmpty = false);
    bool setCollectedText(
        GVPodcastFeedItem& item, CollectedTextSetter collected, TextSetter set, bool unlessEmpty = false)
    {
        return setTrimmedText(item, collected, set, collectedBytes(), Bytes::Collected, unlessEmpty);
    }
    // The text collected for the last collected element, as read.
    std::string_view collectedBytes() const { return m_textStore->openText(); }
    void parseEnclosureElement(const Attributes&, GVPodcastFeedItem&);
    // The enclosure of the usual form, "scheme://host/path" with parameters, read from its bytes; false, leaving the
    // item as it is, for any other form.
    bool parsePlainEnclosureElement(const Attributes&, GVPodcastFeedItem&);
    void parseAtomEnclosureLink(const Attributes&, GVPodcastFeedItem&);
    // The end of an element inside an item or entry: closes the item when it is the item element itself.
    void leaveItemLevel(Element, Kind, Element itemElement);
    void postProcessItemElement(const std::shared_ptr<GVPodcastFeedItem>&);
    // Writes what the open item is still owed: its summary's copy of the description and its source element names
    // (see below).
    void settleOpenItem();

    int64_t m_feedType { -1 };
    // The three forms of the podcast extension namespace, as set for this parse.
    std::array<pf::String, 3> m_melvikNamespaces;
    std::shared_ptr<GVPodcastFeed> m_parsedFeed;
    // The parsed feed's store of collected text.
    std::shared_ptr<GVPodcastTextStore> m_textStore;
    std::shared_ptr<pf::DateFormatter> m_rssDateFormatter;
    bool m_shouldBufferElementChars { false };
    // The collected text is the open text of the feed's store, in UTF-8.
    bool m_hasElementChars { false };
    // The text of the open RSS item's first description element, as collected and not yet stored: the item's own
    // description and summary, each while its flag is set, are that text but null until settleOpenItem() writes it.
    std::string m_pendingDescriptionBytes;
    bool m_descriptionIsPending { false };
    bool m_summaryIsPending { false };
    // The source element names of the open RSS item's description and summary, written to the item when it is
    // settled: most are replaced within the item, and the names are then never made. None leaves the item's own.
    Source m_openDescriptionSource { Source::None };
    Source m_openSummarySource { Source::None };
    uint64_t m_itemElementNestCount { 0 };
    bool m_inAuthorElement { false };
    pf::String m_feedDescriptionSourceElement;
    bool m_preferredFeedCategoryFound { false };
    bool m_preferredItemCategoryFound { false };
    pf::ErrorRef m_parseError;
    bool m_inGlobalImageElement { false };
    // The kinds of the last two namespaces seen: elements come in runs of one or two namespaces.
    struct NamespaceKind {
        pf::String uri;
        Kind kind { Kind::Plain };
    };
    std::array<NamespaceKind, 2> m_recentNamespaces;
    // The same for the byte events, by the URIs' bytes.
    struct NamespaceBytesKind {
        std::string uri;
        Kind kind { Kind::Plain };
        bool known { false };
    };
    std::array<NamespaceBytesKind, 2> m_recentNamespaceBytes;
};
