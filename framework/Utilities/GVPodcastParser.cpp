#include "framework/Utilities/GVPodcastParser.h"

#include "framework/Utilities/GVUTITypes.h"
#include "framework/Utilities/GVXMLStreamOperation.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/dispatch/Operation.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/TypeRegistry.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <string>
#include <string_view>

using namespace std::literals;

namespace {

// A handful of names each: a scan beats a tree.
using NameList = std::vector<std::u16string_view>;

// Built once per process, on first use, then only read.
const NameList& itemPlainNames()
{
    static const NameList names { u"title", u"pubDate", u"link", u"description", u"guid" };
    return names;
}

const NameList& itemMelvikNames()
{
    static const NameList names { u"duration", u"author", u"order", u"explicit", u"summary", u"title", u"subtitle",
        u"season", u"episode", u"episodeType" };
    return names;
}

const NameList& itemContentNames()
{
    static const NameList names { u"encoded" };
    return names;
}

const NameList& channelPlainNames()
{
    static const NameList names { u"description", u"title", u"link" };
    return names;
}

const NameList& channelMelvikNames()
{
    static const NameList names { u"summary", u"new-feed-url", u"author", u"provider", u"explicit", u"type", u"title" };
    return names;
}

const NameList& atomEntryPlainNames()
{
    static const NameList names { u"title", u"published", u"id", u"summary" };
    return names;
}

// The text in lower case, without the locale machinery for the usual all-ASCII text.
pf::String lowercased(const pf::String& text)
{
    std::u16string chars = text.characters();
    for (char16_t& c : chars) {
        if (c >= 0x80)
            return text.lowercase();
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
    return pf::String(std::move(chars));
}

// Code-unit equality with a name, compared as bytes.
bool is(const pf::String& text, std::u16string_view name)
{
    const std::u16string& chars = text.characters();
    return chars.size() == name.size() && std::memcmp(chars.data(), name.data(), name.size() * sizeof(char16_t)) == 0;
}

bool isIn(const NameList& names, const pf::String& name)
{
    return std::any_of(names.begin(), names.end(), [&](std::u16string_view candidate) { return is(name, candidate); });
}

// The ASCII members of a character set, read from the set itself once per set.
using ASCIITable = std::array<bool, 128>;

ASCIITable asciiMembers(const pf::CharacterSet& set)
{
    ASCIITable flags {};
    for (char32_t c = 0; c < 128; ++c)
        flags[c] = set.contains(c);
    return flags;
}

bool isASCIIMember(const ASCIITable& table, char c)
{
    return static_cast<uint8_t>(c) < 0x80 && table[static_cast<uint8_t>(c)];
}

// The attribute's text where the attributes hold it; the null string when it is absent or not text.
const pf::String& attributeText(const pf::Dictionary& attributes, const pf::String& name)
{
    static const pf::String none;
    const pf::Value* value = attributes.get(name);
    return value ? value->stringValue() : none;
}

pf::String attribute(const pf::Dictionary& attributes, const pf::String& name)
{
    return attributeText(attributes, name);
}

// Text that starts and ends with a plain ASCII character other than white space: trimming keeps it as it is.
bool hasNothingToTrim(std::u16string_view chars)
{
    static const ASCIITable space = asciiMembers(pf::CharacterSet::whitespaceAndNewlines());
    return !chars.empty() && chars.front() < 0x80 && chars.back() < 0x80 && !space[chars.front()]
        && !space[chars.back()];
}

// Text that the string search takes code unit by code unit, with no canonical equivalence to weigh.
bool isBelowLatinLetters(std::u16string_view chars)
{
    return std::all_of(chars.begin(), chars.end(), [](char16_t c) { return c < 0xC0; });
}

pf::String trimmed(pf::String text)
{
    // Text that starts and ends with a plain ASCII character has nothing to trim and is kept as it is.
    if (hasNothingToTrim(text.characters()))
        return text;
    return text.trimming(pf::CharacterSet::whitespaceAndNewlines());
}

bool isBlank(const pf::String& text)
{
    return String_GVAdditions::isWhitespace(text);
}

// Reads an integer as the platform's number reading does: leading white space, then digits; 0 when there are none.
int64_t readLongLong(const pf::String& text)
{
    return text.longLongValue();
}

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool mayStandInURL(char16_t c)
{
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case u'"':
    case u'<':
    case u'>':
    case u'\\':
    case u'^':
    case u'`':
    case u'{':
    case u'|':
    case u'}':
        return false;
    default:
        return true;
    }
}

// Escapes what may not stand in a URL (as ISO Latin 1 bytes) and keeps every existing escape as it is, so that an
// escaped "?", "/", "#" or "%" never turns into a live character. Null when the address needs no change, holds a
// broken escape or a character beyond Latin 1: the address is then kept as it is.
pf::String normalizedEnclosureAddress(const pf::String& address)
{
    static const char hex[] = "0123456789ABCDEF";
    const std::u16string& chars = address.characters();
    // Most addresses hold only characters that may stand: kept as they are, whatever their escapes, without a copy.
    if (std::all_of(chars.begin(), chars.end(), mayStandInURL))
        return {};
    std::u16string result;
    result.reserve(chars.size());
    for (size_t index = 0; index < chars.size(); ++index) {
        char16_t c = chars[index];
        if (c == u'%') {
            if (index + 2 >= chars.size() + 0 || !isHex(chars[index + 1]) || !isHex(chars[index + 2]))
                return {};
            result.append(chars, index, 3);
            index += 2;
        } else if (mayStandInURL(c)) {
            result.push_back(c);
        } else if (c <= 0xFF) {
            result.push_back(u'%');
            result.push_back(static_cast<char16_t>(hex[c >> 4]));
            result.push_back(static_cast<char16_t>(hex[c & 0xF]));
        } else {
            return {};
        }
    }
    return pf::String(result);
}

// The collected bytes without white space or newlines at either end, widened once. Text whose ends are not ASCII
// is trimmed by the character set itself, which knows the wider spaces.
pf::String trimmedText(std::string_view bytes)
{
    static const ASCIITable space = asciiMembers(pf::CharacterSet::whitespaceAndNewlines());
    size_t start = 0, end = bytes.size();
    while (start < end && isASCIIMember(space, bytes[start]))
        ++start;
    while (end > start && isASCIIMember(space, bytes[end - 1]))
        --end;
    std::string_view inner = bytes.substr(start, end - start);
    if (!inner.empty() && (static_cast<uint8_t>(inner.front()) >= 0x80 || static_cast<uint8_t>(inner.back()) >= 0x80))
        return trimmed(pf::String::fromUTF8Lossy(inner));
    return pf::String::fromUTF8Lossy(inner);
}

// isBlank over the collected bytes: white space only (newlines are not blank), widened only when not ASCII.
bool isBlankText(std::string_view bytes)
{
    static const ASCIITable space = asciiMembers(pf::CharacterSet::whitespace());
    for (char c : bytes) {
        if (static_cast<uint8_t>(c) >= 0x80)
            return isBlank(pf::String::fromUTF8Lossy(bytes));
        if (!space[static_cast<uint8_t>(c)])
            return false;
    }
    return true;
}

// ---- The usual RFC 822 date forms, read without the date formatter ----

int twoDigits(std::u16string_view text, size_t at)
{
    if (at + 2 > text.size())
        return -1;
    char16_t tens = text[at], ones = text[at + 1];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9')
        return -1;
    return (tens - u'0') * 10 + (ones - u'0');
}

int indexOfName(std::u16string_view text, size_t at, const char16_t* const (&names)[12], size_t count)
{
    if (at + 3 > text.size())
        return -1;
    std::u16string_view word = text.substr(at, 3);
    for (size_t index = 0; index < count; ++index) {
        if (word == names[index])
            return static_cast<int>(index);
    }
    return -1;
}

bool isLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1 January 1970 to the given day of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The zone at the given place, in seconds east of GMT, when it is one the formatter reads the same way: GMT, UT,
// UTC, Z, "+hhmm" or "-hhmm", or one of the North American names (read as fixed offsets whatever the season).
std::optional<int64_t> zoneOffset(std::u16string_view zone)
{
    struct Named {
        const char16_t* name;
        int64_t hours;
    };
    static const Named names[]
        = { { u"GMT", 0 }, { u"UTC", 0 }, { u"UT", 0 }, { u"Z", 0 }, { u"EST", -5 }, { u"EDT", -4 }, { u"CST", -6 },
              { u"CDT", -5 }, { u"MST", -7 }, { u"MDT", -6 }, { u"PST", -8 }, { u"PDT", -7 } };
    for (const auto& named : names) {
        if (zone == named.name)
            return named.hours * 3600;
    }
    if (zone.size() != 5 || (zone[0] != u'+' && zone[0] != u'-'))
        return std::nullopt;
    int hours = twoDigits(zone, 1), minutes = twoDigits(zone, 3);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return std::nullopt;
    int64_t offset = hours * 3600 + minutes * 60;
    return zone[0] == u'-' ? -offset : offset;
}

bool isTrailingSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The source element names, made once: every item sets them.
struct SourceElementNames {
    pf::String description { u"description" };
    pf::String summary { u"summary" };
    pf::String encoded { u"encoded" };
    pf::String subtitle { u"subtitle" };
};

const SourceElementNames& sourceElements()
{
    static const SourceElementNames names;
    return names;
}

const pf::String& nameOfSource(GVPodcastParser::Source source)
{
    const SourceElementNames& names = sourceElements();
    switch (source) {
    case GVPodcastParser::Source::Description:
        return names.description;
    case GVPodcastParser::Source::Summary:
        return names.summary;
    case GVPodcastParser::Source::Encoded:
        return names.encoded;
    case GVPodcastParser::Source::Subtitle:
        return names.subtitle;
    case GVPodcastParser::Source::None:
        break;
    }
    static const pf::String none;
    return none;
}

// The type identifiers an enclosure may have, made once: every item answers one of them.
struct KnownUTIs {
    pf::String pdf { kGVUTITypePDF };
    pf::String epub { kGVUTITypeEpub };
    pf::String movie { kGVUTITypeMovie };
    pf::String audio { kGVUTITypeAudio };
};

const KnownUTIs& knownUTIs()
{
    static const KnownUTIs utis;
    return utis;
}

// The identifier of a path extension, compared without regard to case; none for the others.
const pf::String* knownUTIOfExtension(const pf::String& pathExtension)
{
    static const NameList movies { u"mov", u"m4v", u"mp4", u"mpv", u"3gp" };
    static const NameList audio { u"m4a", u"mp3", u"m4r", u"aiff" };
    const KnownUTIs& utis = knownUTIs();
    pf::String extension = lowercased(pathExtension);
    if (is(extension, u"pdf"sv))
        return &utis.pdf;
    if (is(extension, u"epub"sv))
        return &utis.epub;
    if (isIn(movies, extension))
        return &utis.movie;
    if (isIn(audio, extension))
        return &utis.audio;
    return nullptr;
}

// The first of the known identifiers that the MIME type's own identifier conforms to; none for the others.
const pf::String* knownUTIOfMIMEType(const pf::String& mimeType)
{
    pf::String identifier = pf::TypeRegistry::preferredIdentifierForMIMEType(mimeType);
    if (identifier.isNull())
        return nullptr;
    const KnownUTIs& utis = knownUTIs();
    for (const pf::String* candidate : { &utis.pdf, &utis.epub, &utis.movie, &utis.audio }) {
        if (pf::TypeRegistry::conformsTo(identifier, *candidate))
            return candidate;
    }
    return nullptr;
}

void setKnownUTI(GVPodcastFeedItem& item, const pf::String* uti)
{
    if (uti)
        item.setLastingUti(*uti);
    else
        item.setUti(pf::String());
}

} // namespace

// "Wed, 01 May 2019 10:00:00 GMT" and its kin, exactly as feeds write them: English names, two-digit fields, a
// four-digit year from 1600 on, valid ranges, white space only after the zone. Anything else, however close, is left
// to the formatter, so the two never disagree. The weekday is not checked against the date, as the formatter does not.
std::optional<pf::Date> GVPodcastParser::dateFromCommonRSSDateForm(std::u16string_view text)
{
    static const char16_t* const weekdays[12] = { u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat" };
    static const char16_t* const months[12]
        = { u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec" };
    // "Www, DD Mon YYYY HH:MM:SS " is 26 characters; the zone follows.
    if (text.size() < 27 || indexOfName(text, 0, weekdays, 7) < 0 || text[3] != u',' || text[4] != u' '
        || text[7] != u' ' || text[11] != u' ' || text[16] != u' ' || text[19] != u':' || text[22] != u':'
        || text[25] != u' ')
        return std::nullopt;
    int day = twoDigits(text, 5);
    int month = indexOfName(text, 8, months, 12);
    int century = twoDigits(text, 12), yearInCentury = twoDigits(text, 14);
    int hour = twoDigits(text, 17), minute = twoDigits(text, 20), second = twoDigits(text, 23);
    if (day < 1 || month < 0 || century < 16 || yearInCentury < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    int64_t year = century * 100 + yearInCentury;
    static const int monthLengths[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    int length = monthLengths[month] + (month == 1 && isLeapYear(year) ? 1 : 0);
    if (day > length)
        return std::nullopt;
    size_t zoneEnd = 26;
    while (zoneEnd < text.size() && !isTrailingSpace(text[zoneEnd]))
        ++zoneEnd;
    for (size_t rest = zoneEnd; rest < text.size(); ++rest) {
        if (!isTrailingSpace(text[rest]))
            return std::nullopt;
    }
    auto offset = zoneOffset(text.substr(26, zoneEnd - 26));
    if (!offset)
        return std::nullopt;
    int64_t seconds = daysFromCivil(year, month + 1, day) * 86400 + hour * 3600 + minute * 60 + second - *offset;
    return pf::Date::fromUnixTime(static_cast<double>(seconds));
}

std::shared_ptr<GVPodcastParser> GVPodcastParser::create()
{
    return std::make_shared<GVPodcastParser>();
}

GVPodcastParser::GVPodcastParser()
    : m_rssDateFormatter(std::make_shared<pf::DateFormatter>())
{
    m_rssDateFormatter->setLocale(pf::Locale("en"));
    m_rssDateFormatter->setTimeZone(pf::TimeZone::gmt());
    m_rssDateFormatter->setDateFormat("EEE, dd MMM yyyy HH:mm:ss zzz");
    // A parser handed to an XML parser as its delegate by someone else still has a feed to fill.
    resetForParse();
}

void GVPodcastParser::resetForParse()
{
    // Everything a parse leaves behind goes, so a reused parser never sees a stale item, depth or error.
    m_feedType = -1;
    m_parsedFeed = std::make_shared<GVPodcastFeed>();
    m_shouldBufferElementChars = false;
    m_elementCharBytes.clear();
    m_hasElementChars = false;
    m_pendingDescriptionBytes.clear();
    m_descriptionIsPending = false;
    m_summaryIsPending = false;
    m_openDescriptionSource = Source::None;
    m_openSummarySource = Source::None;
    m_itemElementNestCount = 0;
    m_inAuthorElement = false;
    m_feedDescriptionSourceElement = pf::String();
    m_preferredFeedCategoryFound = false;
    m_preferredItemCategoryFound = false;
    m_parseError = nullptr;
    m_inGlobalImageElement = false;
}

std::shared_ptr<GVPodcastFeed> GVPodcastParser::parseWithData(const pf::Data& feedData)
{
    if (feedData.isNull())
        pf::throwInvalidParameter("feedData");
    resetForParse();
    pf::XMLParser parser(feedData.view());
    parser.setDelegate(std::static_pointer_cast<GVPodcastParser>(shared_from_this()));
    parser.setShouldProcessNamespaces(true);
    // Also when a delegate call throws: the feed filled so far is whole.
    struct Settle {
        GVPodcastParser& parser;
        ~Settle() { parser.settleOpenItem(); }
    } settle { *this };
    parser.parse();
    return m_parsedFeed;
}

void GVPodcastParser::parseStreamFromURL(
    const pf::URL& url, std::function<void(std::shared_ptr<GVPodcastFeed>)> completion)
{
    resetForParse();
    auto self = std::static_pointer_cast<GVPodcastParser>(shared_from_this());
    auto operation = GVXMLStreamOperation::operationWithURL(url, self);
    // The closure keeps the parser alive until the operation has finished.
    operation->setCompletionBlock([completion = std::move(completion), self] {
        self->settleOpenItem();
        completion(self->parsedFeed());
    });
    pf::dispatch::OperationQueue::main()->addOperation(operation);
}

GVPodcastParser::Kind GVPodcastParser::kindOf(const pf::String& uri)
{
    if (uri.isEmpty())
        return Kind::Plain;
    const std::u16string& text = uri.characters();
    for (const auto& recent : m_recentNamespaces) {
        // Compared as bytes: the URIs are long and a hit is the rule.
        const std::u16string& known = recent.uri.characters();
        if (known.size() == text.size() && !recent.uri.isNull()
            && std::memcmp(known.data(), text.data(), text.size() * sizeof(char16_t)) == 0)
            return recent.kind;
    }
    m_recentNamespaces[1] = std::move(m_recentNamespaces[0]);
    m_recentNamespaces[0] = { uri, kindOfNamespace(uri) };
    return m_recentNamespaces[0].kind;
}

GVPodcastParser::Kind GVPodcastParser::kindOfNamespace(const pf::String& uri)
{
    // Atom documents put their own elements in the Atom namespace; those are the format's plain elements.
    static const pf::String atom("http://www.w3.org/2005/Atom");
    // The known namespaces are never blank, so they are matched first and only other ones are checked for blanks.
    if (isMelvikNamespace(uri))
        return Kind::Melvik;
    if (isContentNamespace(uri))
        return Kind::Content;
    if (uri.isNull() || uri == atom || isBlank(uri))
        return Kind::Plain;
    return Kind::Other;
}

bool GVPodcastParser::isMelvikNamespace(const pf::String& uri)
{
    static const pf::String forms[] = { "http://www.melvik.com/dtds/podcast-1.0.dtd",
        "http://www.melvik.com/DTDs/Podcast-1.0.dtd", "http://www.melvik.com/DTDs/PodCast-1.0.dtd" };
    for (const auto& form : forms) {
        if (uri == form)
            return true;
    }
    return false;
}

bool GVPodcastParser::isContentNamespace(const pf::String& uri)
{
    static const pf::String content("http://purl.org/rss/1.0/modules/content/");
    return uri == content;
}

pf::String GVPodcastParser::UTIByExtension(const pf::String& pathExtension)
{
    const pf::String* uti = knownUTIOfExtension(pathExtension);
    return uti ? *uti : pf::String();
}

pf::String GVPodcastParser::UTIFromMIMEType(const pf::String& mimeType)
{
    const pf::String* uti = knownUTIOfMIMEType(mimeType);
    return uti ? *uti : pf::String();
}

void GVPodcastParser::parserDidStartElement(pf::XMLParser&, const pf::String& elementName,
    const pf::String& namespaceURI, const pf::String&, const pf::Dictionary& attributes)
{
    Kind kind = kindOf(namespaceURI);
    switch (m_feedType) {
    case 0:
        rssParserDidStartElement(elementName, kind, attributes);
        break;
    case 1:
        atomParserDidStartElement(elementName, kind, attributes);
        break;
    default:
        if (is(elementName, u"rss"sv))
            m_feedType = 0;
        else if (is(elementName, u"feed"sv))
            m_feedType = 1;
        break;
    }
}

void GVPodcastParser::parserDidEndElement(
    pf::XMLParser&, const pf::String& elementName, const pf::String& namespaceURI, const pf::String&)
{
    Kind kind = kindOf(namespaceURI);
    if (m_feedType == 0)
        rssParserDidEndElement(elementName, kind);
    else if (m_feedType == 1)
        atomParserDidEndElement(elementName, kind);
}

void GVPodcastParser::parserFoundCharacters(pf::XMLParser&, const pf::String& characters)
{
    if (m_shouldBufferElementChars)
        m_elementCharBytes += characters.utf8();
}

void GVPodcastParser::parserFoundCharacterBytes(pf::XMLParser&, std::string_view utf8)
{
    // Text outside the collected elements is never widened.
    if (m_shouldBufferElementChars)
        m_elementCharBytes.append(utf8);
}

void GVPodcastParser::parserParseErrorOccurred(pf::XMLParser&, const pf::ErrorRef& error)
{
    m_parseError = error;
    // The parse stops here: an item left open is seen as it stands.
    settleOpenItem();
}

void GVPodcastParser::parserDidEndDocument(pf::XMLParser&)
{
    settleOpenItem();
}

void GVPodcastParser::settleOpenItem()
{
    if (!m_descriptionIsPending && !m_summaryIsPending && m_openDescriptionSource == Source::None
        && m_openSummarySource == Source::None)
        return;
    if (!m_parsedFeed->items().empty()) {
        GVPodcastFeedItem& item = *m_parsedFeed->items().back();
        if (m_descriptionIsPending || m_summaryIsPending) {
            pf::String text = trimmedText(m_pendingDescriptionBytes);
            if (m_descriptionIsPending && m_summaryIsPending)
                item.setItemSummary(text);
            if (m_descriptionIsPending)
                item.setItemDescription(std::move(text));
            else
                item.setItemSummary(std::move(text));
        }
        if (m_openDescriptionSource != Source::None)
            item.setLastingItemDescriptionSourceElement(nameOfSource(m_openDescriptionSource));
        if (m_openSummarySource != Source::None)
            item.setLastingItemSummarySourceElement(nameOfSource(m_openSummarySource));
    }
    m_descriptionIsPending = false;
    m_summaryIsPending = false;
    m_openDescriptionSource = Source::None;
    m_openSummarySource = Source::None;
}

void GVPodcastParser::startBufferingElementChars()
{
    if (m_shouldBufferElementChars)
        endBufferingElementChars();
    m_shouldBufferElementChars = true;
    m_elementCharBytes.clear();
    m_hasElementChars = true;
}

void GVPodcastParser::endBufferingElementChars()
{
    m_shouldBufferElementChars = false;
}

pf::String GVPodcastParser::elementCharBuffer() const
{
    return m_hasElementChars ? pf::String::fromUTF8Lossy(m_elementCharBytes) : pf::String();
}

pf::String GVPodcastParser::elementCharBufferTrimmed() const
{
    return trimmedText(m_elementCharBytes);
}

std::optional<pf::Date> GVPodcastParser::collectedRSSDate() const
{
    std::array<char16_t, 64> wide;
    if (m_hasElementChars && m_elementCharBytes.size() <= wide.size()) {
        size_t count = 0;
        for (char c : m_elementCharBytes) {
            if (static_cast<uint8_t>(c) >= 0x80)
                break;
            wide[count++] = static_cast<char16_t>(c);
        }
        if (count == m_elementCharBytes.size()) {
            if (auto date = dateFromCommonRSSDateForm(std::u16string_view(wide.data(), count)))
                return date;
        }
    }
    return dateFromRSSDateString(elementCharBuffer());
}

GVPodcastFeedItem& GVPodcastParser::currentItem()
{
    if (m_parsedFeed->items().empty())
        pf::throwInvalidParameter("self.parsedFeed.items.count > 0");
    return *m_parsedFeed->items().back();
}

void GVPodcastParser::rssParserDidStartElement(const pf::String& name, Kind kind, const pf::Dictionary& attributes)
{
    if (m_inGlobalImageElement && is(name, u"url"sv))
        startBufferingElementChars();

    if (m_itemElementNestCount > 0) {
        if (m_itemElementNestCount == 1) {
            GVPodcastFeedItem& item = currentItem();
            if ((kind == Kind::Plain && isIn(itemPlainNames(), name))
                || (kind == Kind::Melvik && isIn(itemMelvikNames(), name))
                || (kind == Kind::Content && isIn(itemContentNames(), name))) {
                startBufferingElementChars();
            } else if (kind == Kind::Melvik && is(name, u"category"sv)) {
                if (!m_preferredItemCategoryFound) {
                    pf::String text = attribute(attributes, "text");
                    item.setCategory(text.isNull() ? text : trimmed(text));
                }
            } else if (is(name, u"enclosure"sv)) {
                parseEnclosureElement(attributes, item);
            }
        }
        ++m_itemElementNestCount;
        return;
    }

    if (kind == Kind::Plain && is(name, u"item"sv)) {
        settleOpenItem();
        m_itemElementNestCount = 1;
        m_preferredItemCategoryFound = false;
        m_parsedFeed->items().push_back(std::make_shared<GVPodcastFeedItem>());
    } else if (kind == Kind::Melvik && is(name, u"category"sv)) {
        if (!m_preferredFeedCategoryFound) {
            pf::String text = attribute(attributes, "text");
            m_parsedFeed->setCategory(text.isNull() ? text : trimmed(text));
        }
    } else if (kind == Kind::Melvik && is(name, u"image"sv)) {
        pf::String href = attribute(attributes, "href");
        m_parsedFeed->setImageURL(href.isNull() ? href : trimmed(href));
    } else if (kind == Kind::Plain && is(name, u"image"sv)) {
        m_inGlobalImageElement = true;
    } else if ((kind == Kind::Plain && isIn(channelPlainNames(), name))
        || (kind == Kind::Melvik && isIn(channelMelvikNames(), name))) {
        startBufferingElementChars();
    }
}

void GVPodcastParser::rssParserDidEndElement(const pf::String& name, Kind kind)
{
    if (m_inGlobalImageElement && is(name, u"url"sv)) {
        m_parsedFeed->setGlobalImageURL(elementCharBufferTrimmed());
        endBufferingElementChars();
    }

    if (m_itemElementNestCount > 0) {
        if (m_itemElementNestCount == 2) {
            GVPodcastFeedItem& item = currentItem();
            // The trimmed text, widened only for the elements that keep it.
            auto text = [this] { return elementCharBufferTrimmed(); };
            if (kind == Kind::Plain) {
                if (is(name, u"title"sv))
                    item.setTitle(text());
                else if (is(name, u"guid"sv))
                    item.setGuid(text());
                else if (is(name, u"pubDate"sv))
                    item.setPubDate(collectedRSSDate());
                else if (is(name, u"link"sv))
                    item.setWebpageURL(text());
                else if (is(name, u"description"sv)) {
                    bool summaryUnset = item.itemSummary().isNull() && !m_summaryIsPending;
                    if (item.itemDescription().isNull() && !m_descriptionIsPending) {
                        // The text stays as collected until the item is settled: a content element usually
                        // replaces the description, and a summary element the summary, so it is often never widened.
                        std::swap(m_pendingDescriptionBytes, m_elementCharBytes);
                        m_descriptionIsPending = true;
                        m_openDescriptionSource = Source::Description;
                        if (summaryUnset) {
                            m_summaryIsPending = true;
                            m_openSummarySource = Source::Description;
                            summaryUnset = false;
                        }
                    }
                    if (summaryUnset) {
                        item.setItemSummary(text());
                        m_openSummarySource = Source::Description;
                    }
                }
            } else if (kind == Kind::Melvik) {
                if (is(name, u"duration"sv)) {
                    // The pieces between colons, as components(":") counts them.
                    size_t parts = m_hasElementChars
                        ? 1 + std::count(m_elementCharBytes.begin(), m_elementCharBytes.end(), ':')
                        : 0;
                    if (parts >= 1 && parts <= 3)
                        item.setDuration(String_GVAdditions::durationWithHMSString(elementCharBuffer()));
                } else if (is(name, u"author"sv)) {
                    item.setAuthor(text());
                } else if (is(name, u"category"sv)) {
                    if (!item.category().isNull())
                        m_preferredItemCategoryFound = true;
                } else if (is(name, u"summary"sv)) {
                    if (pf::String summary = text(); !summary.isEmpty()) {
                        m_summaryIsPending = false;
                        item.setItemSummary(std::move(summary));
                        m_openSummarySource = Source::Summary;
                    }
                } else if (is(name, u"subtitle"sv)) {
                    pf::String subtitle = text();
                    if (((item.itemSummary().isNull() && !m_summaryIsPending)
                            || m_openSummarySource == Source::Description)
                        && !subtitle.isEmpty()) {
                        m_summaryIsPending = false;
                        item.setItemSummary(std::move(subtitle));
                        m_openSummarySource = Source::Subtitle;
                    }
                } else if (is(name, u"order"sv)) {
                    int32_t order = elementCharBuffer().intValue();
                    if (order >= 1 && order <= 32767)
                        item.setTrackNum(static_cast<uint32_t>(order));
                } else if (is(name, u"explicit"sv)) {
                    if (lowercased(text()).characters() == u"yes"sv)
                        item.setExplicit(true);
                } else if (is(name, u"title"sv)) {
                    item.setMelvikTitle(text());
                } else if (is(name, u"episodeType"sv)) {
                    item.setEpisodeType(text());
                } else if (is(name, u"season"sv) || is(name, u"episode"sv)) {
                    int64_t number = readLongLong(elementCharBuffer());
                    if (number >= 1 && number != INT64_MAX) {
                        if (is(name, u"season"sv))
                            item.setSeasonNumber(number);
                        else
                            item.setEpisodeNumber(number);
                    }
                }
            } else if (kind == Kind::Content && is(name, u"encoded"sv)) {
                if (pf::String encoded = text(); !encoded.isEmpty()) {
                    // A pending summary keeps the text the description had.
                    m_descriptionIsPending = false;
                    item.setItemDescription(std::move(encoded));
                    m_openDescriptionSource = Source::Encoded;
                }
            }
        }
        leaveItemLevel(name, kind, u"item"sv);
        return;
    }

    GVPodcastFeed& feed = *m_parsedFeed;
    pf::String text = elementCharBufferTrimmed();
    if (kind == Kind::Melvik) {
        if (is(name, u"author"sv))
            feed.setAuthor(text);
        else if (is(name, u"provider"sv))
            feed.setProvider(text);
        else if (is(name, u"summary"sv)) {
            if (!isBlankText(m_elementCharBytes)
                && (feed.feedDescription().isNull()
                    || m_feedDescriptionSourceElement.characters() == u"description"sv)) {
                m_feedDescriptionSourceElement = "summary";
                feed.setFeedDescription(text);
            }
        } else if (is(name, u"category"sv)) {
            if (!feed.category().isNull())
                m_preferredFeedCategoryFound = true;
        } else if (is(name, u"new-feed-url"sv))
            feed.setUpdatedFeedURL(text);
        else if (is(name, u"title"sv)) {
            if (feed.title().isNull())
                feed.setTitle(text);
        } else if (is(name, u"explicit"sv)) {
            if (lowercased(text).characters() == u"yes"sv)
                feed.setExplicit(true);
        } else if (is(name, u"type"sv))
            feed.setShowType(text);
    } else if (kind == Kind::Plain) {
        if (is(name, u"description"sv)) {
            if (!isBlankText(m_elementCharBytes) && feed.feedDescription().isNull()) {
                m_feedDescriptionSourceElement = "description";
                feed.setFeedDescription(text);
            }
        } else if (is(name, u"title"sv)) {
            if (!text.isEmpty() && feed.title().isNull())
                feed.setTitle(text);
        } else if (is(name, u"link"sv))
            feed.setWebpageURL(text);
        else if (is(name, u"image"sv))
            m_inGlobalImageElement = false;
    }
    endBufferingElementChars();
}

void GVPodcastParser::atomParserDidStartElement(const pf::String& name, Kind kind, const pf::Dictionary& attributes)
{
    if (m_itemElementNestCount > 0) {
        if (m_itemElementNestCount == 1) {
            GVPodcastFeedItem& item = currentItem();
            if ((kind == Kind::Plain && isIn(atomEntryPlainNames(), name))
                || (kind == Kind::Melvik && is(name, u"author"sv)))
                startBufferingElementChars();
            else if (kind == Kind::Plain && is(name, u"author"sv))
                m_inAuthorElement = true;
            else if (kind == Kind::Plain && is(name, u"link"sv))
                parseAtomEnclosureLink(attributes, item);
        } else if (m_itemElementNestCount == 2) {
            if (kind == Kind::Plain && is(name, u"name"sv) && m_inAuthorElement)
                startBufferingElementChars();
        }
        ++m_itemElementNestCount;
        return;
    }
    if (kind != Kind::Plain && kind != Kind::Melvik)
        return;
    if (kind == Kind::Plain && is(name, u"entry"sv)) {
        m_itemElementNestCount = 1;
        m_preferredItemCategoryFound = false;
        m_parsedFeed->items().push_back(std::make_shared<GVPodcastFeedItem>());
    } else if ((kind == Kind::Plain && (is(name, u"title"sv) || is(name, u"logo"sv)))
        || (kind == Kind::Melvik && is(name, u"summary"sv))) {
        startBufferingElementChars();
    }
}

void GVPodcastParser::parseAtomEnclosureLink(const pf::Dictionary& attributes, GVPodcastFeedItem& item)
{
    pf::String href = attribute(attributes, "href");
    pf::String rel = attribute(attributes, "rel");
    if (!href.isNull())
        href = trimmed(href);
    if (!rel.isNull())
        rel = trimmed(rel);
    pf::String length = attribute(attributes, "length");
    int64_t byteSize = length.isNull() ? 0 : length.longLongValue();
    if (href.isNull() || isBlank(href) || rel != pf::String("enclosure") || !item.enclosureURL().isNull())
        return;
    item.setEnclosureURL(href);
    item.setByteSize(byteSize < 0 ? 0 : static_cast<uint64_t>(byteSize));
    setKnownUTI(item, knownUTIOfExtension(href.pathExtension()));
}

void GVPodcastParser::atomParserDidEndElement(const pf::String& name, Kind kind)
{
    if (m_itemElementNestCount > 0) {
        if (m_itemElementNestCount == 2 && (kind == Kind::Plain || kind == Kind::Melvik)) {
            GVPodcastFeedItem& item = currentItem();
            pf::String text = elementCharBufferTrimmed();
            if (kind == Kind::Plain) {
                if (is(name, u"title"sv))
                    item.setTitle(text);
                else if (is(name, u"id"sv))
                    item.setGuid(text);
                else if (is(name, u"published"sv))
                    item.setPubDate(dateFromAtomDateString(elementCharBuffer()));
                else if (is(name, u"summary"sv)) {
                    if (item.itemDescription().isNull() || isBlank(item.itemDescription()))
                        item.setItemDescription(text);
                } else if (is(name, u"author"sv))
                    m_inAuthorElement = false;
            } else if (is(name, u"author"sv)) {
                if (item.author().isNull() || isBlank(item.author()))
                    item.setAuthor(text);
            }
        } else if (m_itemElementNestCount == 3 && kind == Kind::Plain && m_inAuthorElement && is(name, u"name"sv)) {
            currentItem().setAuthor(elementCharBufferTrimmed());
        }
        leaveItemLevel(name, kind, u"entry"sv);
        return;
    }

    GVPodcastFeed& feed = *m_parsedFeed;
    if (kind == Kind::Plain && is(name, u"title"sv)) {
        if (!isBlankText(m_elementCharBytes) && feed.feedDescription().isNull()) {
            m_feedDescriptionSourceElement = "title";
            feed.setFeedDescription(elementCharBufferTrimmed());
        }
    } else if (kind == Kind::Plain && is(name, u"logo"sv)) {
        feed.setImageURL(elementCharBufferTrimmed());
    } else if (kind == Kind::Melvik && is(name, u"summary"sv)) {
        if (!isBlankText(m_elementCharBytes)
            && (feed.feedDescription().isNull() || m_feedDescriptionSourceElement.characters() == u"title"sv)) {
            m_feedDescriptionSourceElement = "summary";
            feed.setFeedDescription(elementCharBufferTrimmed());
        }
    }
    endBufferingElementChars();
}

void GVPodcastParser::parseEnclosureElement(const pf::Dictionary& attributes, GVPodcastFeedItem& item)
{
    static const pf::String typeKey("type"), urlKey("url"), lengthKey("length");
    const pf::String& addressText = attributeText(attributes, urlKey);
    if (addressText.isNull())
        return;

    pf::String address, parameters;
    std::u16string_view whole(addressText.characters());
    if (hasNothingToTrim(whole) && isBelowLatinLetters(whole)) {
        // Split as the search below splits such text, without the trimmed copy or the search's own strings.
        size_t question = whole.find(u'?');
        if (question == std::u16string_view::npos) {
            address = addressText;
        } else {
            address = pf::String(whole.substr(0, question));
            parameters = pf::String(whole.substr(question + 1));
        }
    } else {
        address = trimmed(addressText);
        pf::Range question = address.find("?");
        if (question.location != pf::NotFound) {
            parameters = address.substring(question.location + 1);
            address = address.substringTo(question.location);
        }
    }

    pf::String normalized = normalizedEnclosureAddress(address);
    if (!normalized.isNull())
        address = std::move(normalized);

    // The usual plain address needs no URL to be made to know it has a scheme, a host and its extension.
    std::optional<pf::String> extension = plainWebAddressPathExtension(address.characters());
    if (!extension) {
        pf::URL url = pf::URL::fromString(address);
        if (url.isNull() || url.scheme().isEmpty() || url.host().isEmpty())
            return;
        extension = url.pathExtension();
    }

    pf::String type = attribute(attributes, typeKey);
    if (!type.isNull())
        type = trimmed(std::move(type));
    const pf::String* uti = knownUTIOfExtension(*extension);
    setKnownUTI(item, uti ? uti : knownUTIOfMIMEType(type));
    item.setMimeType(std::move(type));
    item.setEnclosureURL(std::move(address));
    item.setEnclosureParameterString(std::move(parameters));
    const pf::String& length = attributeText(attributes, lengthKey);
    int64_t byteSize = length.isNull() ? 0 : length.longLongValue();
    item.setByteSize(byteSize < 0 ? 0 : static_cast<uint64_t>(byteSize));
}

std::optional<pf::String> GVPodcastParser::plainWebAddressPathExtension(std::u16string_view address)
{
    auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    auto isHostCharacter = [&](char16_t c) { return isLetter(c) || isDigit(c) || c == u'-' || c == u'.'; };
    // A path segment's characters that stand for themselves: nothing to decode, nothing that ends the path.
    auto isPathCharacter = [&](char16_t c) {
        if (isLetter(c) || isDigit(c))
            return true;
        switch (c) {
        case u'-':
        case u'.':
        case u'_':
        case u'~':
        case u'!':
        case u'$':
        case u'&':
        case u'\'':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u',':
        case u';':
        case u'=':
        case u':':
        case u'@':
        case u'/':
            return true;
        default:
            return false;
        }
    };
    size_t index = 0;
    if (address.empty() || !isLetter(address[0]))
        return std::nullopt;
    while (index < address.size()
        && (isLetter(address[index]) || isDigit(address[index]) || address[index] == u'+' || address[index] == u'-'
            || address[index] == u'.'))
        ++index;
    if (address.substr(index, 3) != u"://")
        return std::nullopt;
    index += 3;
    size_t hostStart = index;
    while (index < address.size() && isHostCharacter(address[index]))
        ++index;
    // No host, or a port, user information or anything else after the host: the URL decides.
    if (index == hostStart || (index < address.size() && address[index] != u'/'))
        return std::nullopt;
    std::u16string_view path = address.substr(index);
    if (!std::all_of(path.begin(), path.end(), isPathCharacter))
        return std::nullopt;
    // The extension of the last component, trailing slashes aside, as the path's own extension reads it.
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);
    size_t slash = path.rfind(u'/');
    std::u16string_view component = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    // A component without slashes has its extension after its last dot, unless that dot leads or ends it.
    size_t dot = component.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0 || dot + 1 == component.size())
        return pf::String(u"");
    return pf::String(component.substr(dot + 1));
}

void GVPodcastParser::leaveItemLevel(const pf::String& name, Kind kind, std::u16string_view itemElement)
{
    if (m_itemElementNestCount == 1 && kind == Kind::Plain && name.characters() == itemElement) {
        m_itemElementNestCount = 0;
        settleOpenItem();
        postProcessItemElement(m_parsedFeed->items().back());
    }
    if (m_itemElementNestCount > 0)
        --m_itemElementNestCount;
    endBufferingElementChars();
}

void GVPodcastParser::postProcessItemElement(const std::shared_ptr<GVPodcastFeedItem>& item)
{
    if (item->guid().isEmpty() && !item->enclosureURL().isNull()) {
        if (!item->enclosureParameterString().isNull())
            item->setGuid(item->enclosureURL() + pf::String("?") + item->enclosureParameterString());
        else
            item->setGuid(item->enclosureURL());
    }
    if (item->title().isNull() || isBlank(item->title())) {
        auto& items = m_parsedFeed->items();
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (*it == item) {
                items.erase(it);
                break;
            }
        }
    }
}

std::optional<pf::Date> GVPodcastParser::dateFromRSSDateString(const pf::String& text) const
{
    if (auto date = dateFromCommonRSSDateForm(text.characters()))
        return date;
    return m_rssDateFormatter->dateFromStart(text);
}

pf::String GVPodcastParser::removeLastColonOfString(const pf::String& text)
{
    pf::Range colon = text.find(":", pf::Backwards);
    if (colon.location == pf::NotFound)
        return text;
    return text.substringTo(colon.location) + text.substring(colon.location + 1);
}

std::optional<pf::Date> GVPodcastParser::dateFromAtomDateString(const pf::String& text)
{
    if (text.isNull())
        return std::nullopt;
    static locale_t posix = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string utf8 = removeLastColonOfString(text).utf8();
    struct tm fields { };
    if (!posix || !strptime_l(utf8.c_str(), "%Y-%m-%dT%T%z", &fields, posix))
        return std::nullopt;
    long offset = fields.tm_gmtoff;
    time_t clock = timegm(&fields);
    if (clock == static_cast<time_t>(-1) && fields.tm_year != 69)
        return std::nullopt;
    return pf::Date::fromUnixTime(static_cast<double>(clock) - static_cast<double>(offset));
}
