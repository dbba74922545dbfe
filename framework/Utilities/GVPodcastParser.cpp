#include "framework/Utilities/GVPodcastParser.h"

#include "framework/Utilities/GVUTITypes.h"
#include "framework/Utilities/GVXMLStreamOperation.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/defaults/UserDefaults.h"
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
#include <span>
#include <string>
#include <string_view>

using namespace std::literals;

namespace {

using Element = GVPodcastParser::Element;

// The element names the parser acts on, by length: a name is looked up among those of its own length only.
struct NamedElement {
    std::string_view name;
    Element element;
};

constexpr NamedElement namedElements[] = { { "id", Element::ID }, { "url", Element::URL }, { "rss", Element::RSS },
    { "link", Element::Link }, { "name", Element::Name }, { "logo", Element::Logo }, { "type", Element::Type },
    { "guid", Element::GUID }, { "item", Element::Item }, { "feed", Element::Feed }, { "title", Element::Title },
    { "image", Element::Image }, { "order", Element::Order }, { "entry", Element::Entry },
    { "author", Element::Author }, { "season", Element::Season }, { "summary", Element::Summary },
    { "pubDate", Element::PubDate }, { "episode", Element::Episode }, { "encoded", Element::Encoded },
    { "category", Element::Category }, { "explicit", Element::Explicit }, { "subtitle", Element::Subtitle },
    { "provider", Element::Provider }, { "duration", Element::Duration }, { "published", Element::Published },
    { "enclosure", Element::Enclosure }, { "description", Element::Description },
    { "episodeType", Element::EpisodeType }, { "new-feed-url", Element::NewFeedURL } };

constexpr size_t longestElementName = 12;

// Where the names of each length start in namedElements, and where they end (the start of the next length).
struct ElementNameLengths {
    std::array<uint8_t, longestElementName + 2> start {};
    constexpr ElementNameLengths()
    {
        size_t index = 0;
        for (size_t length = 0; length <= longestElementName + 1; ++length) {
            while (index < std::size(namedElements) && namedElements[index].name.size() < length)
                ++index;
            start[length] = static_cast<uint8_t>(index);
        }
    }
};

constexpr ElementNameLengths elementNameLengths;

// A name of at most sixteen ASCII characters as two words, its first byte lowest, the rest zero: two names are
// equal when their words are.
struct PackedName {
    uint64_t low { 0 };
    uint64_t high { 0 };
    constexpr bool operator==(const PackedName&) const = default;
};

constexpr PackedName packedASCII(std::string_view ascii)
{
    PackedName packed;
    for (size_t index = 0; index < ascii.size(); ++index)
        (index < 8 ? packed.low : packed.high) |= uint64_t(static_cast<unsigned char>(ascii[index]))
            << (8 * (index % 8));
    return packed;
}

struct PackedElementNames {
    std::array<PackedName, std::size(namedElements)> names {};
    constexpr PackedElementNames()
    {
        for (size_t index = 0; index < std::size(namedElements); ++index)
            names[index] = packedASCII(namedElements[index].name);
    }
};

constexpr PackedElementNames packedElementNames;

// The packed form of a name no longer than longestElementName; none when a code unit is not ASCII, as no known name
// has one (the bytes of a UTF-8 name are packed as they are: one beyond ASCII matches no known name either).
std::optional<PackedName> packedName(std::string_view name)
{
    // Shifted in byte by byte: a copy into a buffer read back as words would stall on the reads.
    return packedASCII(name);
}

std::optional<PackedName> packedName(std::u16string_view name)
{
    PackedName packed;
    for (size_t index = 0; index < name.size(); ++index) {
        if (name[index] >= 0x80)
            return std::nullopt;
        (index < 8 ? packed.low : packed.high) |= uint64_t(name[index]) << (8 * (index % 8));
    }
    return packed;
}

template <typename Char> Element elementNamed(std::basic_string_view<Char> name)
{
    if (name.size() > longestElementName)
        return Element::Other;
    std::optional<PackedName> packed = packedName(name);
    if (!packed)
        return Element::Other;
    for (size_t index = elementNameLengths.start[name.size()]; index < elementNameLengths.start[name.size() + 1];
         ++index) {
        if (packedElementNames.names[index] == *packed)
            return namedElements[index].element;
    }
    return Element::Other;
}

// Byte equality, compared in place eight bytes at a time: the texts compared are short, or namespace URIs that are
// equal far more often than not, for which a call to compare them costs more than the comparison.
bool sameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    size_t index = 0;
    for (; index + 8 <= a.size(); index += 8) {
        uint64_t wordA, wordB;
        std::memcpy(&wordA, a.data() + index, 8);
        std::memcpy(&wordB, b.data() + index, 8);
        if (wordA != wordB)
            return false;
    }
    for (; index < a.size(); ++index) {
        if (a[index] != b[index])
            return false;
    }
    return true;
}

// A set of elements, one bit each.
constexpr uint64_t elements(std::initializer_list<Element> members)
{
    uint64_t set = 0;
    for (Element member : members)
        set |= uint64_t(1) << static_cast<unsigned>(member);
    return set;
}

constexpr bool isIn(uint64_t set, Element element)
{
    return (set >> static_cast<unsigned>(element)) & 1;
}

constexpr uint64_t itemPlainElements
    = elements({ Element::Title, Element::PubDate, Element::Link, Element::Description, Element::GUID });
constexpr uint64_t itemMelvikElements
    = elements({ Element::Duration, Element::Author, Element::Order, Element::Explicit, Element::Summary,
        Element::Title, Element::Subtitle, Element::Season, Element::Episode, Element::EpisodeType });
constexpr uint64_t itemContentElements = elements({ Element::Encoded });
constexpr uint64_t channelPlainElements = elements({ Element::Description, Element::Title, Element::Link });
constexpr uint64_t channelMelvikElements = elements({ Element::Summary, Element::NewFeedURL, Element::Author,
    Element::Provider, Element::Explicit, Element::Type, Element::Title });
constexpr uint64_t atomEntryPlainElements
    = elements({ Element::Title, Element::Published, Element::ID, Element::Summary });

// A handful of names each: a scan beats a tree.
using NameList = std::vector<std::u16string_view>;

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

constexpr bool mayStandInURL(char16_t c)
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

// mayStandInURL for bytes, by table: the enclosure reader asks it of every byte of every address.
struct URLByteTable {
    std::array<bool, 256> standing {};
    constexpr URLByteTable()
    {
        for (unsigned c = 0; c < 256; ++c)
            standing[c] = mayStandInURL(static_cast<char16_t>(c));
    }
};

constexpr URLByteTable urlByteTable;

bool mayStandInURLByte(char c)
{
    return urlByteTable.standing[static_cast<uint8_t>(c)];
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

// The collected bytes without ASCII white space or newlines at either end, and whether an end of what is left is not
// ASCII (the character set itself must then trim it).
struct TrimmedBytes {
    std::string_view inner;
    bool hasWideEnd { false };
};

TrimmedBytes trimmedBytes(std::string_view bytes)
{
    static const ASCIITable space = asciiMembers(pf::CharacterSet::whitespaceAndNewlines());
    size_t start = 0, end = bytes.size();
    while (start < end && isASCIIMember(space, bytes[start]))
        ++start;
    while (end > start && isASCIIMember(space, bytes[end - 1]))
        --end;
    std::string_view inner = bytes.substr(start, end - start);
    return { inner,
        !inner.empty() && (static_cast<uint8_t>(inner.front()) >= 0x80 || static_cast<uint8_t>(inner.back()) >= 0x80) };
}

// The collected bytes without white space or newlines at either end, widened once. Text whose ends are not ASCII
// is trimmed by the character set itself, which knows the wider spaces.
pf::String trimmedText(std::string_view bytes)
{
    TrimmedBytes trimmedForm = trimmedBytes(bytes);
    if (trimmedForm.hasWideEnd)
        return trimmed(pf::String::fromUTF8Lossy(trimmedForm.inner));
    return pf::String::fromUTF8Lossy(trimmedForm.inner);
}

// Whether the trimmed text in lower case is "yes", read from the bytes when they are ASCII.
bool isYes(std::string_view bytes)
{
    TrimmedBytes trimmedForm = trimmedBytes(bytes);
    if (trimmedForm.hasWideEnd)
        return lowercased(trimmed(pf::String::fromUTF8Lossy(trimmedForm.inner))).characters() == u"yes"sv;
    std::string_view inner = trimmedForm.inner;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return inner.size() == 3 && lower(inner[0]) == 'y' && lower(inner[1]) == 'e' && lower(inner[2]) == 's';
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

// These read UTF-16 text and collected UTF-8 bytes alike: the forms they accept are ASCII, and a byte of a longer
// UTF-8 sequence is never one of its characters.
template <typename Char> int twoDigits(std::basic_string_view<Char> text, size_t at)
{
    if (at + 2 > text.size())
        return -1;
    Char tens = text[at], ones = text[at + 1];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9')
        return -1;
    return (tens - u'0') * 10 + (ones - u'0');
}

// Whether the text is the given ASCII name.
template <typename Char> bool isName(std::basic_string_view<Char> text, const char16_t* name)
{
    size_t at = 0;
    for (; name[at]; ++at) {
        if (at == text.size() || static_cast<char16_t>(text[at]) != name[at])
            return false;
    }
    return at == text.size();
}

template <typename Char>
int indexOfName(std::basic_string_view<Char> text, size_t at, const char16_t* const (&names)[12], size_t count)
{
    if (at + 3 > text.size())
        return -1;
    std::basic_string_view<Char> word = text.substr(at, 3);
    for (size_t index = 0; index < count; ++index) {
        if (isName(word, names[index]))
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
template <typename Char> std::optional<int64_t> zoneOffset(std::basic_string_view<Char> zone)
{
    struct Named {
        const char16_t* name;
        int64_t hours;
    };
    static const Named names[]
        = { { u"GMT", 0 }, { u"UTC", 0 }, { u"UT", 0 }, { u"Z", 0 }, { u"EST", -5 }, { u"EDT", -4 }, { u"CST", -6 },
              { u"CDT", -5 }, { u"MST", -7 }, { u"MDT", -6 }, { u"PST", -8 }, { u"PDT", -7 } };
    for (const auto& named : names) {
        if (isName(zone, named.name))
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

template <typename Char> bool isTrailingSpace(Char c)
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

// The same for an extension in ASCII bytes, compared as one word of its lower-case bytes.
const pf::String* knownUTIOfExtension(std::string_view pathExtension)
{
    constexpr auto word = [](std::string_view text) {
        uint32_t packed = 0;
        for (size_t index = 0; index < text.size(); ++index)
            packed |= uint32_t(static_cast<uint8_t>(text[index])) << (8 * index);
        return packed;
    };
    if (pathExtension.empty() || pathExtension.size() > 4)
        return nullptr;
    uint32_t packed = 0;
    for (size_t index = 0; index < pathExtension.size(); ++index) {
        char c = pathExtension[index];
        if (static_cast<uint8_t>(c) >= 0x80)
            return knownUTIOfExtension(pf::String::fromUTF8Lossy(pathExtension));
        packed |= uint32_t(static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c)) << (8 * index);
    }
    const KnownUTIs& utis = knownUTIs();
    switch (packed) {
    case word("pdf"):
        return &utis.pdf;
    case word("epub"):
        return &utis.epub;
    case word("mov"):
    case word("m4v"):
    case word("mp4"):
    case word("mpv"):
    case word("3gp"):
        return &utis.movie;
    case word("m4a"):
    case word("mp3"):
    case word("m4r"):
    case word("aiff"):
        return &utis.audio;
    default:
        return nullptr;
    }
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

// An enclosure's address and the parameters after its first "?", from the attribute's text: trimmed, then split.
void splitEnclosureAddress(const pf::String& addressText, pf::String& address, pf::String& parameters)
{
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
        return;
    }
    address = trimmed(addressText);
    pf::Range question = address.find("?");
    if (question.location != pf::NotFound) {
        parameters = address.substring(question.location + 1);
        address = address.substringTo(question.location);
    }
}

// The same split straight from the attribute's bytes, for ASCII text with nothing to trim; false for other text.
bool splitPlainEnclosureAddress(std::string_view bytes, pf::String& address, pf::String& parameters)
{
    static const ASCIITable space = asciiMembers(pf::CharacterSet::whitespaceAndNewlines());
    if (bytes.empty() || isASCIIMember(space, bytes.front()) || isASCIIMember(space, bytes.back())
        || !std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return false;
    size_t question = bytes.find('?');
    address = pf::String::fromUTF8Lossy(bytes.substr(0, question));
    if (question != std::string_view::npos)
        parameters = pf::String::fromUTF8Lossy(bytes.substr(question + 1));
    return true;
}

// An integer as the platform's number reading takes it from text, read from the bytes when they are only digits.
int64_t longLongValueOfBytes(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > 18
        || !std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return pf::String::fromUTF8Lossy(bytes).longLongValue();
    int64_t value = 0;
    for (char c : bytes)
        value = value * 10 + (c - '0');
    return value;
}

// durationWithHMSString of a text of at most three colon-separated pieces, each of at most nine digits (or none),
// read from its bytes: the seconds, plus sixty times the minutes, plus 3600 times the hours. None for any other text.
std::optional<double> plainDuration(std::string_view bytes)
{
    double value = 0;
    double unit = 1;
    size_t end = bytes.size();
    for (size_t taken = 0; taken < 3; ++taken) {
        size_t colon = end == 0 ? std::string_view::npos : bytes.rfind(':', end - 1);
        size_t start = colon == std::string_view::npos ? 0 : colon + 1;
        std::string_view piece = bytes.substr(start, end - start);
        if (piece.size() > 9 || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int32_t number = 0;
        for (char c : piece)
            number = number * 10 + (c - '0');
        value += unit * number;
        unit *= 60;
        if (colon == std::string_view::npos)
            return value;
        end = colon;
    }
    return std::nullopt;
}

// plainWebAddressPathExtension of an address in code units or in ASCII bytes: the extension, a part of the address.
template <typename Char>
std::optional<std::basic_string_view<Char>> plainPathExtension(std::basic_string_view<Char> address)
{
    using View = std::basic_string_view<Char>;
    auto isLetter = [](Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](Char c) { return c >= '0' && c <= '9'; };
    auto isHostCharacter = [&](Char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '.'; };
    // A path segment's characters that stand for themselves: nothing to decode, nothing that ends the path.
    auto isPathCharacter = [&](Char c) {
        if (isLetter(c) || isDigit(c))
            return true;
        switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
        case '/':
            return true;
        default:
            return false;
        }
    };
    size_t index = 0;
    if (address.empty() || !isLetter(address[0]))
        return std::nullopt;
    while (index < address.size()
        && (isLetter(address[index]) || isDigit(address[index]) || address[index] == '+' || address[index] == '-'
            || address[index] == '.'))
        ++index;
    if (index + 3 > address.size() || address[index] != ':' || address[index + 1] != '/' || address[index + 2] != '/')
        return std::nullopt;
    index += 3;
    size_t hostStart = index;
    while (index < address.size() && isHostCharacter(address[index]))
        ++index;
    // No host, or a port, user information or anything else after the host: the URL decides.
    if (index == hostStart || (index < address.size() && address[index] != '/'))
        return std::nullopt;
    View path = address.substr(index);
    if (!std::all_of(path.begin(), path.end(), isPathCharacter))
        return std::nullopt;
    // The extension of the last component, trailing slashes aside, as the path's own extension reads it.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    View component = slash == View::npos ? path : path.substr(slash + 1);
    // A component without slashes has its extension after its last dot, unless that dot leads or ends it.
    size_t dot = component.rfind('.');
    if (dot == View::npos || dot == 0 || dot + 1 == component.size())
        return View();
    return component.substr(dot + 1);
}

// The three path forms of the podcast extension namespace behind a scheme and host.
std::array<pf::String, 3> melvikNamespaceForms(const pf::String& schemeAndHost)
{
    return { schemeAndHost + pf::String("/dtds/podcast-1.0.dtd"), schemeAndHost + pf::String("/DTDs/Podcast-1.0.dtd"),
        schemeAndHost + pf::String("/DTDs/PodCast-1.0.dtd") };
}

} // namespace

// The attributes of a start event: the dictionary of the string event, or the parser's bytes. Names are looked up
// among the attributes without a prefix, as a dictionary keyed by qualified names finds them; of two with one name,
// the last counts, as in the dictionary.
class GVPodcastParser::Attributes {
public:
    explicit Attributes(const pf::Dictionary& dictionary)
        : m_dictionary(&dictionary)
    {
    }
    explicit Attributes(std::span<const pf::XMLAttributeBytes> bytes)
        : m_bytes(bytes)
    {
    }

    // The attribute as bytes; null when absent or when the attributes are a dictionary.
    const pf::XMLAttributeBytes* find(std::string_view name) const
    {
        const pf::XMLAttributeBytes* found = nullptr;
        for (const auto& attribute : m_bytes) {
            if (attribute.prefix.empty() && sameBytes(attribute.localName, name))
                found = &attribute;
        }
        return found;
    }
    // The attribute's text in the dictionary; null when absent, not text, or when the attributes are bytes.
    const pf::String* dictionaryText(std::string_view name) const
    {
        if (!m_dictionary)
            return nullptr;
        const pf::Value* value = m_dictionary->get(pf::String(name));
        return value && !value->stringValue().isNull() ? &value->stringValue() : nullptr;
    }
    // The attribute's text as the string event has it; the null string when it is absent.
    pf::String text(std::string_view name) const
    {
        if (const pf::XMLAttributeBytes* attribute = find(name))
            return pf::String::fromUTF8Lossy(attribute->value);
        const pf::String* text = dictionaryText(name);
        return text ? *text : pf::String();
    }
    // The attribute read as an integer by the platform's number reading; 0 when it is absent.
    int64_t longLongValue(std::string_view name) const
    {
        if (const pf::XMLAttributeBytes* attribute = find(name))
            return longLongValueOfBytes(attribute->value);
        const pf::String* text = dictionaryText(name);
        return text ? text->longLongValue() : 0;
    }

private:
    const pf::Dictionary* m_dictionary { nullptr };
    std::span<const pf::XMLAttributeBytes> m_bytes;
};

// "Wed, 01 May 2019 10:00:00 GMT" and its kin, exactly as feeds write them: English names, two-digit fields (a
// one-digit day aside), a four-digit year from 1600 on, valid ranges, white space only after the zone. Anything
// else, however close, is left to the formatter, so the two never disagree. The weekday is not checked against the
// date, as the formatter does not.
std::optional<pf::Date> GVPodcastParser::dateFromCommonRSSDateForm(std::u16string_view text)
{
    return commonRSSDate(text);
}

std::optional<pf::Date> GVPodcastParser::dateFromCommonRSSDateForm(std::string_view bytes)
{
    return commonRSSDate(bytes);
}

template <typename Char> std::optional<pf::Date> GVPodcastParser::commonRSSDate(std::basic_string_view<Char> text)
{
    static const char16_t* const weekdays[12] = { u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat" };
    static const char16_t* const months[12]
        = { u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec" };
    // "Www, DD Mon YYYY HH:MM:SS " is 26 characters (25 with a one-digit day, as RFC 822 allows); the zone follows.
    bool oneDigitDay = text.size() > 6 && text[5] >= u'0' && text[5] <= u'9' && text[6] == u' ';
    size_t shift = oneDigitDay ? 1 : 0;
    auto at = [&](size_t index) { return index - shift; };
    if (text.size() < 27 - shift || indexOfName(text, 0, weekdays, 7) < 0 || text[3] != ',' || text[4] != ' '
        || text[at(7)] != ' ' || text[at(11)] != ' ' || text[at(16)] != ' ' || text[at(19)] != ':'
        || text[at(22)] != ':' || text[at(25)] != ' ')
        return std::nullopt;
    int day = oneDigitDay ? text[5] - u'0' : twoDigits(text, 5);
    int month = indexOfName(text, at(8), months, 12);
    int century = twoDigits(text, at(12)), yearInCentury = twoDigits(text, at(14));
    int hour = twoDigits(text, at(17)), minute = twoDigits(text, at(20)), second = twoDigits(text, at(23));
    if (day < 1 || month < 0 || century < 16 || yearInCentury < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    int64_t year = century * 100 + yearInCentury;
    static const int monthLengths[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    int length = monthLengths[month] + (month == 1 && isLeapYear(year) ? 1 : 0);
    if (day > length)
        return std::nullopt;
    size_t zoneStart = at(26);
    size_t zoneEnd = zoneStart;
    while (zoneEnd < text.size() && !isTrailingSpace(text[zoneEnd]))
        ++zoneEnd;
    for (size_t rest = zoneEnd; rest < text.size(); ++rest) {
        if (!isTrailingSpace(text[rest]))
            return std::nullopt;
    }
    auto offset = zoneOffset(text.substr(zoneStart, zoneEnd - zoneStart));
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
    m_melvikNamespaces = melvikNamespaceForms(extensionNamespaceSchemeAndHost());
    // The kinds of namespaces seen in the last parse may be of another setting.
    m_recentNamespaces = {};
    m_recentNamespaceBytes = {};
    m_parsedFeed = std::make_shared<GVPodcastFeed>();
    m_textStore = m_parsedFeed->textStore();
    m_shouldBufferElementChars = false;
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

GVPodcastParser::Kind GVPodcastParser::kindOfNamespace(const pf::String& uri) const
{
    static const pf::String atom("http://www.w3.org/2005/Atom");
    // The known namespaces are never blank, so they are matched first and only other ones are checked for blanks.
    for (const auto& form : m_melvikNamespaces) {
        if (uri == form)
            return Kind::Melvik;
    }
    if (isContentNamespace(uri))
        return Kind::Content;
    if (uri == atom)
        return Kind::Atom;
    if (uri.isNull() || isBlank(uri))
        return Kind::Plain;
    return Kind::Other;
}

bool GVPodcastParser::isSchemeAndHost(const pf::String& text)
{
    const std::u16string& chars = text.characters();
    size_t separator = chars.find(u"://");
    if (separator == std::u16string::npos || separator == 0 || separator + 3 == chars.size())
        return false;
    auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!isLetter(chars[0]))
        return false;
    for (size_t index = 1; index < separator; ++index) {
        char16_t c = chars[index];
        if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    for (size_t index = separator + 3; index < chars.size(); ++index) {
        char16_t c = chars[index];
        if (c == u'/' || c <= u' ' || c == 0x7F)
            return false;
    }
    return true;
}

pf::String GVPodcastParser::extensionNamespaceSchemeAndHost()
{
    if (const char* configured = std::getenv(kGVPodcastExtensionNamespaceKey)) {
        pf::String text = pf::String::fromUTF8Lossy(configured);
        if (isSchemeAndHost(text))
            return text;
    }
    pf::String setting = pf::UserDefaults::standard()->stringForKey(kGVPodcastExtensionNamespaceKey);
    if (!setting.isNull() && isSchemeAndHost(setting))
        return setting;
    return defaultExtensionNamespace;
}

bool GVPodcastParser::isMelvikNamespace(const pf::String& uri)
{
    for (const auto& form : melvikNamespaceForms(extensionNamespaceSchemeAndHost())) {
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
    didStartElement(
        elementNamed(std::u16string_view(elementName.characters())), kindOf(namespaceURI), Attributes(attributes));
}

void GVPodcastParser::parserDidStartElementBytes(pf::XMLParser& parser, const pf::XMLElementBytes& element)
{
    auto [name, kind] = classified(parser, element);
    didStartElement(name, kind, Attributes(element.attributes()));
}

void GVPodcastParser::didStartElement(Element element, Kind kind, const Attributes& attributes)
{
    kind = inFormat(kind);
    switch (m_feedType) {
    case 0:
        rssParserDidStartElement(element, kind, attributes);
        break;
    case 1:
        atomParserDidStartElement(element, kind, attributes);
        break;
    default:
        if (element == Element::RSS)
            m_feedType = 0;
        else if (element == Element::Feed)
            m_feedType = 1;
        break;
    }
}

void GVPodcastParser::parserDidEndElement(
    pf::XMLParser&, const pf::String& elementName, const pf::String& namespaceURI, const pf::String&)
{
    didEndElement(elementNamed(std::u16string_view(elementName.characters())), kindOf(namespaceURI));
}

void GVPodcastParser::parserDidEndElementBytes(pf::XMLParser& parser, const pf::XMLElementBytes& element)
{
    auto [name, kind] = classified(parser, element);
    didEndElement(name, kind);
}

std::pair<GVPodcastParser::Element, GVPodcastParser::Kind> GVPodcastParser::classified(
    const pf::XMLParser& parser, const pf::XMLElementBytes& element)
{
    // The tag holds the element in its low byte and the kind in the next, with a bit above so that it is never 0.
    if (uint32_t tag = element.delegateTag(this))
        return { static_cast<Element>(tag & 0xFF), static_cast<Kind>((tag >> 8) & 0xFF) };
    Element name = elementOf(parser, element);
    Kind kind = kindOf(parser, element);
    element.setDelegateTag(this, 0x10000 | static_cast<uint32_t>(kind) << 8 | static_cast<uint32_t>(name));
    return { name, kind };
}

GVPodcastParser::Element GVPodcastParser::elementOf(const pf::XMLParser& parser, const pf::XMLElementBytes& element)
{
    // Without namespaces the string event's name is the qualified name, and no known name has a colon.
    if (!parser.shouldProcessNamespaces() && !element.prefix().empty())
        return Element::Other;
    return elementNamed(element.localName());
}

GVPodcastParser::Kind GVPodcastParser::kindOf(const pf::XMLParser& parser, const pf::XMLElementBytes& element)
{
    // Without namespaces the string event has no namespace URI.
    std::string_view uri = element.namespaceURI();
    if (uri.empty() || !parser.shouldProcessNamespaces())
        return Kind::Plain;
    for (const auto& recent : m_recentNamespaceBytes) {
        if (recent.known && sameBytes(recent.uri, uri))
            return recent.kind;
    }
    m_recentNamespaceBytes[1] = std::move(m_recentNamespaceBytes[0]);
    m_recentNamespaceBytes[0] = { std::string(uri), kindOfNamespace(pf::String::fromUTF8Lossy(uri)), true };
    return m_recentNamespaceBytes[0].kind;
}

void GVPodcastParser::didEndElement(Element element, Kind kind)
{
    kind = inFormat(kind);
    if (m_feedType == 0)
        rssParserDidEndElement(element, kind);
    else if (m_feedType == 1)
        atomParserDidEndElement(element, kind);
}

void GVPodcastParser::parserFoundCharacters(pf::XMLParser&, const pf::String& characters)
{
    if (m_shouldBufferElementChars)
        m_textStore->appendToOpenText(characters.utf8());
}

void GVPodcastParser::parserFoundCharacterBytes(pf::XMLParser&, std::string_view utf8)
{
    // Text outside the collected elements is never widened.
    if (m_shouldBufferElementChars)
        m_textStore->appendToOpenText(utf8);
}

void GVPodcastParser::parserFoundCDATA(pf::XMLParser&, const pf::Data& bytes)
{
    if (m_shouldBufferElementChars)
        m_textStore->appendToOpenText(bytes.view());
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
        if (m_descriptionIsPending)
            setTrimmedText(item, &GVPodcastFeedItem::setCollectedItemDescription,
                &GVPodcastFeedItem::setItemDescription, m_pendingDescriptionBytes, Bytes::Passing);
        // The same bytes again: the two texts are widened on their own when read.
        if (m_summaryIsPending)
            setTrimmedText(item, &GVPodcastFeedItem::setCollectedItemSummary, &GVPodcastFeedItem::setItemSummary,
                m_pendingDescriptionBytes, Bytes::Passing);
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
    m_textStore->beginOpenText();
    m_hasElementChars = true;
}

void GVPodcastParser::endBufferingElementChars()
{
    m_shouldBufferElementChars = false;
}

pf::String GVPodcastParser::elementCharBuffer() const
{
    return m_hasElementChars ? pf::String::fromUTF8Lossy(collectedBytes()) : pf::String();
}

pf::String GVPodcastParser::elementCharBufferTrimmed() const
{
    return trimmedText(collectedBytes());
}

std::optional<pf::Date> GVPodcastParser::collectedRSSDate() const
{
    if (m_hasElementChars) {
        if (auto date = dateFromCommonRSSDateForm(collectedBytes()))
            return date;
    }
    return dateFromRSSDateString(elementCharBuffer());
}

bool GVPodcastParser::setTrimmedText(GVPodcastFeedItem& item, CollectedTextSetter collected, TextSetter set,
    std::string_view bytes, Bytes source, bool unlessEmpty)
{
    TrimmedBytes trimmedForm = trimmedBytes(bytes);
    if (trimmedForm.hasWideEnd) {
        pf::String text = trimmed(pf::String::fromUTF8Lossy(trimmedForm.inner));
        if (unlessEmpty && text.isEmpty())
            return false;
        (item.*set)(std::move(text));
        return true;
    }
    if (unlessEmpty && trimmedForm.inner.empty())
        return false;
    if (item.textStore() != m_textStore)
        item.setTextStore(m_textStore);
    std::string_view stored = trimmedForm.inner;
    if (source == Bytes::Collected)
        m_textStore->keepOpenText();
    else
        stored = m_textStore->append(stored);
    (item.*collected)(stored);
    return true;
}

GVPodcastFeedItem& GVPodcastParser::currentItem()
{
    if (m_parsedFeed->items().empty())
        pf::throwInvalidParameter("self.parsedFeed.items.count > 0");
    return *m_parsedFeed->items().back();
}

void GVPodcastParser::rssParserDidStartElement(Element name, Kind kind, const Attributes& attributes)
{
    if (m_inGlobalImageElement && name == Element::URL)
        startBufferingElementChars();

    if (m_itemElementNestCount > 0) {
        if (m_itemElementNestCount == 1) {
            GVPodcastFeedItem& item = currentItem();
            if ((kind == Kind::Plain && isIn(itemPlainElements, name))
                || (kind == Kind::Melvik && isIn(itemMelvikElements, name))
                || (kind == Kind::Content && isIn(itemContentElements, name))) {
                startBufferingElementChars();
            } else if (kind == Kind::Melvik && name == Element::Category) {
                if (!m_preferredItemCategoryFound) {
                    if (const pf::XMLAttributeBytes* bytes = attributes.find("text")) {
                        setTrimmedText(item, &GVPodcastFeedItem::setCollectedCategory, &GVPodcastFeedItem::setCategory,
                            bytes->value, Bytes::Passing);
                    } else {
                        pf::String text = attributes.text("text");
                        item.setCategory(text.isNull() ? text : trimmed(text));
                    }
                }
            } else if (name == Element::Enclosure) {
                parseEnclosureElement(attributes, item);
            }
        }
        ++m_itemElementNestCount;
        return;
    }

    if (kind == Kind::Plain && name == Element::Item) {
        settleOpenItem();
        m_itemElementNestCount = 1;
        m_preferredItemCategoryFound = false;
        m_parsedFeed->items().push_back(std::make_shared<GVPodcastFeedItem>());
    } else if (kind == Kind::Melvik && name == Element::Category) {
        if (!m_preferredFeedCategoryFound) {
            pf::String text = attributes.text("text");
            m_parsedFeed->setCategory(text.isNull() ? text : trimmed(text));
        }
    } else if (kind == Kind::Melvik && name == Element::Image) {
        pf::String href = attributes.text("href");
        m_parsedFeed->setImageURL(href.isNull() ? href : trimmed(href));
    } else if (kind == Kind::Plain && name == Element::Image) {
        m_inGlobalImageElement = true;
    } else if ((kind == Kind::Plain && isIn(channelPlainElements, name))
        || (kind == Kind::Melvik && isIn(channelMelvikElements, name))) {
        startBufferingElementChars();
    }
}

void GVPodcastParser::rssParserDidEndElement(Element name, Kind kind)
{
    if (m_inGlobalImageElement && name == Element::URL) {
        m_parsedFeed->setGlobalImageURL(elementCharBufferTrimmed());
        endBufferingElementChars();
    }

    if (m_itemElementNestCount > 0) {
        if (m_itemElementNestCount == 2) {
            GVPodcastFeedItem& item = currentItem();
            using Item = GVPodcastFeedItem;
            if (kind == Kind::Plain) {
                if (name == Element::Title)
                    setCollectedText(item, &Item::setCollectedTitle, &Item::setTitle);
                else if (name == Element::GUID)
                    setCollectedText(item, &Item::setCollectedGuid, &Item::setGuid);
                else if (name == Element::PubDate)
                    item.setPubDate(collectedRSSDate());
                else if (name == Element::Link)
                    setCollectedText(item, &Item::setCollectedWebpageURL, &Item::setWebpageURL);
                else if (name == Element::Description) {
                    bool summaryUnset = item.itemSummaryText().isNull() && !m_summaryIsPending;
                    if (item.itemDescriptionText().isNull() && !m_descriptionIsPending) {
                        // The text stays as collected until the item is settled: a content element usually
                        // replaces the description, and a summary element the summary, so it is often never widened.
                        // Copied aside, where the room is reused item after item, rather than kept in the store.
                        m_pendingDescriptionBytes.assign(collectedBytes());
                        m_descriptionIsPending = true;
                        m_openDescriptionSource = Source::Description;
                        if (summaryUnset) {
                            m_summaryIsPending = true;
                            m_openSummarySource = Source::Description;
                            summaryUnset = false;
                        }
                    }
                    if (summaryUnset) {
                        setCollectedText(item, &Item::setCollectedItemSummary, &Item::setItemSummary);
                        m_openSummarySource = Source::Description;
                    }
                }
            } else if (kind == Kind::Melvik) {
                if (name == Element::Duration) {
                    // The pieces between colons, as components(":") counts them.
                    size_t parts
                        = m_hasElementChars ? 1 + std::count(collectedBytes().begin(), collectedBytes().end(), ':') : 0;
                    if (parts >= 1 && parts <= 3) {
                        std::optional<double> plain = plainDuration(collectedBytes());
                        item.setDuration(
                            plain ? *plain : String_GVAdditions::durationWithHMSString(elementCharBuffer()));
                    }
                } else if (name == Element::Author) {
                    setCollectedText(item, &Item::setCollectedAuthor, &Item::setAuthor);
                } else if (name == Element::Category) {
                    if (!item.categoryText().isNull())
                        m_preferredItemCategoryFound = true;
                } else if (name == Element::Summary) {
                    if (setCollectedText(item, &Item::setCollectedItemSummary, &Item::setItemSummary, true)) {
                        m_summaryIsPending = false;
                        m_openSummarySource = Source::Summary;
                    }
                } else if (name == Element::Subtitle) {
                    if (((item.itemSummaryText().isNull() && !m_summaryIsPending)
                            || m_openSummarySource == Source::Description)
                        && setCollectedText(item, &Item::setCollectedItemSummary, &Item::setItemSummary, true)) {
                        m_summaryIsPending = false;
                        m_openSummarySource = Source::Subtitle;
                    }
                } else if (name == Element::Order) {
                    int32_t order = elementCharBuffer().intValue();
                    if (order >= 1 && order <= 32767)
                        item.setTrackNum(static_cast<uint32_t>(order));
                } else if (name == Element::Explicit) {
                    if (isYes(collectedBytes()))
                        item.setExplicit(true);
                } else if (name == Element::Title) {
                    setCollectedText(item, &Item::setCollectedMelvikTitle, &Item::setMelvikTitle);
                } else if (name == Element::EpisodeType) {
                    setCollectedText(item, &Item::setCollectedEpisodeType, &Item::setEpisodeType);
                } else if (name == Element::Season || name == Element::Episode) {
                    int64_t number = m_hasElementChars ? longLongValueOfBytes(collectedBytes())
                                                       : readLongLong(elementCharBuffer());
                    if (number >= 1 && number != INT64_MAX) {
                        if (name == Element::Season)
                            item.setSeasonNumber(number);
                        else
                            item.setEpisodeNumber(number);
                    }
                }
            } else if (kind == Kind::Content && name == Element::Encoded) {
                if (setCollectedText(item, &Item::setCollectedItemDescription, &Item::setItemDescription, true)) {
                    // A pending summary keeps the text the description had.
                    m_descriptionIsPending = false;
                    m_openDescriptionSource = Source::Encoded;
                }
            }
        }
        leaveItemLevel(name, kind, Element::Item);
        return;
    }

    GVPodcastFeed& feed = *m_parsedFeed;
    pf::String text = elementCharBufferTrimmed();
    if (kind == Kind::Melvik) {
        if (name == Element::Author)
            feed.setAuthor(text);
        else if (name == Element::Provider)
            feed.setProvider(text);
        else if (name == Element::Summary) {
            if (!isBlankText(collectedBytes())
                && (feed.feedDescription().isNull()
                    || m_feedDescriptionSourceElement.characters() == u"description"sv)) {
                m_feedDescriptionSourceElement = "summary";
                feed.setFeedDescription(text);
            }
        } else if (name == Element::Category) {
            if (!feed.category().isNull())
                m_preferredFeedCategoryFound = true;
        } else if (name == Element::NewFeedURL)
            feed.setUpdatedFeedURL(text);
        else if (name == Element::Title) {
            if (feed.title().isNull())
                feed.setTitle(text);
        } else if (name == Element::Explicit) {
            if (lowercased(text).characters() == u"yes"sv)
                feed.setExplicit(true);
        } else if (name == Element::Type)
            feed.setShowType(text);
    } else if (kind == Kind::Plain) {
        if (name == Element::Description) {
            if (!isBlankText(collectedBytes()) && feed.feedDescription().isNull()) {
                m_feedDescriptionSourceElement = "description";
                feed.setFeedDescription(text);
            }
        } else if (name == Element::Title) {
            if (!text.isEmpty() && feed.title().isNull())
                feed.setTitle(text);
        } else if (name == Element::Link)
            feed.setWebpageURL(text);
        else if (name == Element::Image)
            m_inGlobalImageElement = false;
    }
    endBufferingElementChars();
}

void GVPodcastParser::atomParserDidStartElement(Element name, Kind kind, const Attributes& attributes)
{
    if (m_itemElementNestCount > 0) {
        if (m_itemElementNestCount == 1) {
            GVPodcastFeedItem& item = currentItem();
            if ((kind == Kind::Plain && isIn(atomEntryPlainElements, name))
                || (kind == Kind::Melvik && name == Element::Author))
                startBufferingElementChars();
            else if (kind == Kind::Plain && name == Element::Author)
                m_inAuthorElement = true;
            else if (kind == Kind::Plain && name == Element::Link)
                parseAtomEnclosureLink(attributes, item);
        } else if (m_itemElementNestCount == 2) {
            if (kind == Kind::Plain && name == Element::Name && m_inAuthorElement)
                startBufferingElementChars();
        }
        ++m_itemElementNestCount;
        return;
    }
    if (kind != Kind::Plain && kind != Kind::Melvik)
        return;
    if (kind == Kind::Plain && name == Element::Entry) {
        m_itemElementNestCount = 1;
        m_preferredItemCategoryFound = false;
        m_parsedFeed->items().push_back(std::make_shared<GVPodcastFeedItem>());
    } else if ((kind == Kind::Plain && (name == Element::Title || name == Element::Logo))
        || (kind == Kind::Melvik && name == Element::Summary)) {
        startBufferingElementChars();
    }
}

void GVPodcastParser::parseAtomEnclosureLink(const Attributes& attributes, GVPodcastFeedItem& item)
{
    pf::String href = attributes.text("href");
    pf::String rel = attributes.text("rel");
    if (!href.isNull())
        href = trimmed(href);
    if (!rel.isNull())
        rel = trimmed(rel);
    int64_t byteSize = attributes.longLongValue("length");
    if (href.isNull() || isBlank(href) || rel != pf::String("enclosure") || !item.enclosureURLText().isNull())
        return;
    item.setEnclosureURL(href);
    item.setByteSize(byteSize < 0 ? 0 : static_cast<uint64_t>(byteSize));
    setKnownUTI(item, knownUTIOfExtension(href.pathExtension()));
}

void GVPodcastParser::atomParserDidEndElement(Element name, Kind kind)
{
    if (m_itemElementNestCount > 0) {
        if (m_itemElementNestCount == 2 && (kind == Kind::Plain || kind == Kind::Melvik)) {
            GVPodcastFeedItem& item = currentItem();
            using Item = GVPodcastFeedItem;
            if (kind == Kind::Plain) {
                if (name == Element::Title)
                    setCollectedText(item, &Item::setCollectedTitle, &Item::setTitle);
                else if (name == Element::ID)
                    setCollectedText(item, &Item::setCollectedGuid, &Item::setGuid);
                else if (name == Element::Published)
                    item.setPubDate(dateFromAtomDateString(elementCharBuffer()));
                else if (name == Element::Summary) {
                    if (item.itemDescriptionText().isNull() || item.itemDescriptionText().isBlank())
                        setCollectedText(item, &Item::setCollectedItemDescription, &Item::setItemDescription);
                } else if (name == Element::Author)
                    m_inAuthorElement = false;
            } else if (name == Element::Author) {
                if (item.authorText().isNull() || item.authorText().isBlank())
                    setCollectedText(item, &Item::setCollectedAuthor, &Item::setAuthor);
            }
        } else if (m_itemElementNestCount == 3 && kind == Kind::Plain && m_inAuthorElement && name == Element::Name) {
            setCollectedText(currentItem(), &GVPodcastFeedItem::setCollectedAuthor, &GVPodcastFeedItem::setAuthor);
        }
        leaveItemLevel(name, kind, Element::Entry);
        return;
    }

    GVPodcastFeed& feed = *m_parsedFeed;
    if (kind == Kind::Plain && name == Element::Title) {
        if (!isBlankText(collectedBytes()) && feed.feedDescription().isNull()) {
            m_feedDescriptionSourceElement = "title";
            feed.setFeedDescription(elementCharBufferTrimmed());
        }
    } else if (kind == Kind::Plain && name == Element::Logo) {
        feed.setImageURL(elementCharBufferTrimmed());
    } else if (kind == Kind::Melvik && name == Element::Summary) {
        if (!isBlankText(collectedBytes())
            && (feed.feedDescription().isNull() || m_feedDescriptionSourceElement.characters() == u"title"sv)) {
            m_feedDescriptionSourceElement = "summary";
            feed.setFeedDescription(elementCharBufferTrimmed());
        }
    }
    endBufferingElementChars();
}

bool GVPodcastParser::parsePlainEnclosureElement(const Attributes& attributes, GVPodcastFeedItem& item)
{
    const pf::XMLAttributeBytes* url = attributes.find("url");
    if (!url)
        return false;
    // Only characters that may stand in a URL: nothing to trim, escape or widen, and the address is kept as it is.
    std::string_view value = url->value;
    if (!std::all_of(value.begin(), value.end(), mayStandInURLByte))
        return false;
    size_t question = value.find('?');
    std::string_view address = value.substr(0, question);
    std::optional<std::string_view> extension = plainPathExtension<char>(address);
    if (!extension)
        return false;

    const pf::String* uti = knownUTIOfExtension(*extension);
    if (item.textStore() != m_textStore)
        item.setTextStore(m_textStore);
    if (const pf::XMLAttributeBytes* type = attributes.find("type")) {
        setTrimmedText(item, &GVPodcastFeedItem::setCollectedMimeType, &GVPodcastFeedItem::setMimeType, type->value,
            Bytes::Passing);
        if (!uti)
            uti = knownUTIOfMIMEType(item.mimeType());
    } else {
        item.setMimeType(pf::String());
        if (!uti)
            uti = knownUTIOfMIMEType(pf::String());
    }
    setKnownUTI(item, uti);
    item.setCollectedEnclosureURL(m_textStore->append(address));
    if (question == std::string_view::npos)
        item.setEnclosureParameterString(pf::String());
    else
        item.setCollectedEnclosureParameterString(m_textStore->append(value.substr(question + 1)));
    int64_t byteSize = attributes.longLongValue("length");
    item.setByteSize(byteSize < 0 ? 0 : static_cast<uint64_t>(byteSize));
    return true;
}

void GVPodcastParser::parseEnclosureElement(const Attributes& attributes, GVPodcastFeedItem& item)
{
    if (parsePlainEnclosureElement(attributes, item))
        return;
    pf::String address, parameters;
    if (const pf::XMLAttributeBytes* url = attributes.find("url")) {
        if (!splitPlainEnclosureAddress(url->value, address, parameters))
            splitEnclosureAddress(pf::String::fromUTF8Lossy(url->value), address, parameters);
    } else if (const pf::String* addressText = attributes.dictionaryText("url")) {
        splitEnclosureAddress(*addressText, address, parameters);
    } else {
        return;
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

    pf::String type = attributes.text("type");
    if (!type.isNull())
        type = trimmed(std::move(type));
    const pf::String* uti = knownUTIOfExtension(*extension);
    setKnownUTI(item, uti ? uti : knownUTIOfMIMEType(type));
    item.setMimeType(std::move(type));
    item.setEnclosureURL(std::move(address));
    item.setEnclosureParameterString(std::move(parameters));
    int64_t byteSize = attributes.longLongValue("length");
    item.setByteSize(byteSize < 0 ? 0 : static_cast<uint64_t>(byteSize));
}

std::optional<pf::String> GVPodcastParser::plainWebAddressPathExtension(std::u16string_view address)
{
    std::optional<std::u16string_view> extension = plainPathExtension<char16_t>(address);
    if (!extension)
        return std::nullopt;
    return pf::String(*extension);
}

void GVPodcastParser::leaveItemLevel(Element name, Kind kind, Element itemElement)
{
    if (m_itemElementNestCount == 1 && kind == Kind::Plain && name == itemElement) {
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
    if (item->guidText().isEmpty() && !item->enclosureURLText().isNull()) {
        if (!item->enclosureParameterString().isNull())
            item->setGuid(item->enclosureURL() + pf::String("?") + item->enclosureParameterString());
        else
            item->setGuid(item->enclosureURL());
    }
    if (item->titleText().isNull() || item->titleText().isBlank()) {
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
    if (auto date = m_rssDateFormatter->dateFromStart(text))
        return date;
    // The formatter's pattern wants two digits of day; RFC 822 allows one ("Mon, 6 Jul 2020 ..."), read as its
    // two-digit form.
    const std::u16string& chars = text.characters();
    if (chars.size() > 6 && chars[3] == u',' && chars[4] == u' ' && chars[5] >= u'0' && chars[5] <= u'9'
        && chars[6] == u' ') {
        std::u16string padded = chars;
        padded.insert(5, 1, u'0');
        return m_rssDateFormatter->dateFromStart(pf::String(std::move(padded)));
    }
    return std::nullopt;
}

pf::String GVPodcastParser::removeLastColonOfString(const pf::String& text)
{
    pf::Range colon = text.find(":", pf::Backwards);
    if (colon.location == pf::NotFound)
        return text;
    return text.substringTo(colon.location) + text.substring(colon.location + 1);
}

namespace {

// An RFC 3339 date and time: "YYYY-MM-DDTHH:MM:SS", fractional seconds or not, then "Z" or an offset with or without
// its colon; "t" and "z" may be lower case, and white space may follow. None for anything else.
std::optional<pf::Date> rfc3339Date(std::u16string_view text)
{
    while (!text.empty() && isTrailingSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrailingSpace(text.back()))
        text.remove_suffix(1);
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u't')
        || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    int century = twoDigits(text, 0), yearInCentury = twoDigits(text, 2), month = twoDigits(text, 5),
        day = twoDigits(text, 8), hour = twoDigits(text, 11), minute = twoDigits(text, 14),
        second = twoDigits(text, 17);
    if (century < 0 || yearInCentury < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    int64_t year = century * 100 + yearInCentury;
    static const int monthLengths[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (day > monthLengths[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return std::nullopt;
    size_t at = 19;
    double fraction = 0;
    if (text[at] == u'.') {
        double unit = 0.1;
        size_t digits = ++at;
        for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, unit /= 10)
            fraction += unit * (text[at] - u'0');
        if (at == digits)
            return std::nullopt;
    }
    std::u16string_view zone = text.substr(at);
    int64_t offset = 0;
    if (zone == u"Z" || zone == u"z") {
        offset = 0;
    } else {
        std::u16string compact(zone);
        if (compact.size() == 6 && compact[3] == u':')
            compact.erase(3, 1);
        if (compact.size() != 5 || (compact[0] != u'+' && compact[0] != u'-'))
            return std::nullopt;
        std::u16string_view digits(compact);
        int offsetHours = twoDigits(digits, 1), offsetMinutes = twoDigits(digits, 3);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        offset = (offsetHours * 3600 + offsetMinutes * 60) * (compact[0] == u'-' ? -1 : 1);
    }
    int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return pf::Date::fromUnixTime(static_cast<double>(seconds) + fraction);
}

} // namespace

std::optional<pf::Date> GVPodcastParser::dateFromAtomDateString(const pf::String& text)
{
    if (text.isNull())
        return std::nullopt;
    if (auto date = rfc3339Date(text.characters()))
        return date;
    // The forms the system's time reading takes besides, as they always have been read.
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
