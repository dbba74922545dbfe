// The universal "playItem" identifiers of MTPlaybackIdentifierUtil: the ones that read the library database.
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/UTF8.h"
#include "plugin/URL+Mutable.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"
#include "podcasts/Classes/Utility/MTPlaybackQueueFactory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Feed text that a receiving player would otherwise read as a pair boundary ("&") or a value start ("=").
const char* const feedTextItems[] = { "episodeGuid", "episodeTitle", "podcastTitle" };

bool isFeedTextItem(const pf::String& name)
{
    for (auto* item : feedTextItems) {
        if (name == item)
            return true;
    }
    return false;
}

// The URL layer's query encoding of text.
pf::String encodedQueryText(const pf::String& text)
{
    pf::URLComponents scratch;
    scratch.setQuery(text);
    return scratch.percentEncodedQuery();
}

// The identifier as URL(Mutable) writes it, except that "&" and "=" inside the feed-text values are encoded too, as
// %26 and %3D at the level of the URL layer's own encoding. Values without them give the same bytes. The writer
// below produces the same text directly; this stays for text the URL layer refuses to encode (a lone surrogate).
pf::String identifierWithQuery(const pf::URL& base, const pf::Dictionary& items)
{
    bool needsEncoding = false;
    for (const auto& [name, value] : items) {
        if (isFeedTextItem(name) && value.isString()
            && (value.stringValue().contains(pf::String("&")) || value.stringValue().contains(pf::String("="))))
            needsEncoding = true;
    }
    if (!needsEncoding)
        return URL_Mutable::URLByAppendingQueryParameters(base, items).absoluteString();

    // Written piece by piece the way URLUtil joins the query (a "?" before the first pair, then "&"), each piece
    // through the URL layer's encoding.
    pf::String query("");
    for (const auto& [name, value] : items) {
        auto encodedValue = encodedQueryText(value.stringValue());
        if (isFeedTextItem(name))
            encodedValue = encodedValue.replacing(pf::String("&"), pf::String("%26"))
                               .replacing(pf::String("="), pf::String("%3D"));
        query = query + (query.isEmpty() ? pf::String("?") : pf::String("&")) + encodedQueryText(name) + "="
            + encodedValue;
    }
    pf::URLComponents parts(base);
    parts.setPercentEncodedQuery(query);
    return parts.url().absoluteString();
}

pf::String identifierThroughURLLayer(const MTEpisode& episode)
{
    auto base = pf::URL::fromString(pf::format("podcasts://%@", pf::String("playItem")));

    auto podcast = episode.podcast();
    int64_t storeTrackId = episode.storeTrackId();
    int64_t storeCollectionId = podcast ? podcast->storeCollectionId() : 0;
    auto episodeUuid = episode.uuid();
    auto episodeGuid = episode.guid();
    auto feedUrl = String_GVAdditions::stringWithPercentEscape(podcast ? podcast->feedURL() : pf::String(""));
    auto episodeTitle = episode.title();
    auto podcastTitle = podcast ? podcast->title() : pf::String("");
    auto streamUrl = String_GVAdditions::stringWithPercentEscape(episode.enclosureURL());

    pf::Dictionary items;
    if (storeTrackId >= 1)
        items.set("storeTrackId", pf::Value(pf::format("%lld", static_cast<long long>(storeTrackId))));
    if (storeCollectionId >= 1)
        items.set("storeCollectionId", pf::Value(pf::format("%lld", static_cast<long long>(storeCollectionId))));
    if (!episodeUuid.isEmpty())
        items.set("episodeUuid", pf::Value(episodeUuid));
    if (!episodeGuid.isEmpty())
        items.set("episodeGuid", pf::Value(episodeGuid));
    if (!feedUrl.isEmpty())
        items.set("podcastFeedUrl", pf::Value(feedUrl));
    if (!episodeTitle.isEmpty())
        items.set("episodeTitle", pf::Value(episodeTitle));
    if (!podcastTitle.isEmpty())
        items.set("podcastTitle", pf::Value(podcastTitle));
    if (!streamUrl.isEmpty())
        items.set("streamUrl", pf::Value(streamUrl));
    return identifierWithQuery(base, items);
}

// ---- The direct writer

// The encoders write through a pointer into a buffer that the caller sized for the worst case.
constexpr char16_t hexDigits[] = u"0123456789ABCDEF";

char16_t* writeEscapedByte(char16_t* out, unsigned char byte)
{
    *out++ = u'%';
    *out++ = hexDigits[byte >> 4];
    *out++ = hexDigits[byte & 15];
    return out;
}

// The ASCII characters that the URL layer leaves as they stand in a query, read once from its query set.
const std::array<bool, 128>& queryLiterals()
{
    static const auto table = [] {
        std::array<bool, 128> literal {};
        const auto& allowed = pf::CharacterSet::urlQueryAllowed();
        for (char32_t c = 0; c < 128; ++c)
            literal[c] = allowed.contains(c);
        return literal;
    }();
    return table;
}

// Output units per input unit at most: three UTF-8 bytes, each escaped.
constexpr size_t queryTextExpansion = 9;

#if defined(__SSE2__)
// Letters, digits, "-", "." and "_": most of a uuid, a guid or a title. Taken as blocks only while the query set
// leaves them all as they are.
bool isCommonUnit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'
        || c == u'_';
}

bool commonUnitsAreQueryLiterals()
{
    const auto& literal = queryLiterals();
    for (char16_t c = 0; c < 128; ++c) {
        if (isCommonUnit(c) && !literal[c])
            return false;
    }
    return true;
}

// How many of the eight units at `units` are common ones, which a query holds as they are; writes all eight to `out`
// whatever the count (the caller has room for them), so that the common ones are in place.
size_t copyCommonBlock(char16_t* out, const char16_t* units)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    // Signed comparisons: units from 0x8000 up read as negative and fall outside every range.
    auto within = [](__m128i value, short low, short high) {
        return _mm_and_si128(_mm_cmpgt_epi16(value, _mm_set1_epi16(short(low - 1))),
            _mm_cmplt_epi16(value, _mm_set1_epi16(short(high + 1))));
    };
    // Setting the 0x20 bit maps "A"-"Z" onto "a"-"z" and nothing else into them.
    __m128i common = within(_mm_or_si128(block, _mm_set1_epi16(0x20)), 'a', 'z');
    common = _mm_or_si128(common, within(block, '0', '9'));
    common = _mm_or_si128(common, _mm_cmpeq_epi16(block, _mm_set1_epi16('-')));
    common = _mm_or_si128(common, _mm_cmpeq_epi16(block, _mm_set1_epi16('.')));
    common = _mm_or_si128(common, _mm_cmpeq_epi16(block, _mm_set1_epi16('_')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const unsigned other = ~unsigned(_mm_movemask_epi8(common)) & 0xFFFFu;
    return other ? size_t(__builtin_ctz(other)) / 2 : 8;
}

// Copies the run of common units from `i` on, eight at a time while eight are left, and answers where it stopped.
// The callers' room for eight units of text holds far more than eight units.
size_t copyCommonRun(char16_t*& out, const char16_t* units, size_t i, size_t size)
{
    while (i + 8 <= size) {
        size_t common = copyCommonBlock(out, units + i);
        out += common;
        i += common;
        if (common < 8)
            break;
    }
    return i;
}
#endif

// Writes the text as the URL layer encodes a query; in feed text "&" and "=" become %26 and %3D as well. Null for
// a lone surrogate, which the URL layer cannot encode.
char16_t* writeQueryText(char16_t* out, std::u16string_view text, bool feedText)
{
    const auto& literal = queryLiterals();
    const size_t size = text.size();
    const char16_t* units = text.data();
#if defined(__SSE2__)
    static const bool blocksAreLiteral = commonUnitsAreQueryLiterals();
#endif
    for (size_t i = 0; i < size; ++i) {
#if defined(__SSE2__)
        if (blocksAreLiteral) {
            i = copyCommonRun(out, units, i, size);
            if (i == size)
                break;
        }
#endif
        char16_t c = units[i];
        if (c < 0x80) {
            if (literal[c] && !(feedText && (c == u'&' || c == u'=')))
                *out++ = c;
            else
                out = writeEscapedByte(out, static_cast<unsigned char>(c));
            continue;
        }
        char32_t cp = c;
        bool pair = false;
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i + 1 >= size || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return nullptr;
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            pair = true;
        }
        if (pf::CharacterSet::urlQueryAllowed().contains(cp)) {
            *out++ = c;
            if (pair)
                *out++ = units[i + 1];
        } else
            pf::forEachUTF8Byte(cp, [&](unsigned char byte) { out = writeEscapedByte(out, byte); });
        if (pair)
            ++i;
    }
    return out;
}

// Output units per input unit at most: three UTF-8 bytes, each written as "%25" and two digits.
constexpr size_t escapedURLExpansion = 15;

// Writes String(GVAdditions).stringWithPercentEscape of the text as the URL layer then encodes it in a query: the
// escaping leaves only characters that a query holds as they are, and "%", which the query encoding writes as %25.
// Like the escaping, it reads the text as UTF-8 with U+FFFD for a lone surrogate.
char16_t* writeEscapedURLText(char16_t* out, std::u16string_view text)
{
    auto write = [&](unsigned char byte) {
        bool literal = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '*';
        if (literal) {
            *out++ = char16_t(byte);
            return;
        }
        *out++ = u'%';
        *out++ = u'2';
        *out++ = u'5';
        *out++ = hexDigits[byte >> 4];
        *out++ = hexDigits[byte & 15];
    };
    const size_t size = text.size();
    const char16_t* units = text.data();
    for (size_t i = 0; i < size; ++i) {
#if defined(__SSE2__)
        // The common units are among the ones the escaping leaves as they are.
        i = copyCommonRun(out, units, i, size);
        if (i == size)
            break;
#endif
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
                ++i;
            } else
                cp = 0xFFFD;
        }
        pf::forEachUTF8Byte(cp, write);
    }
    return out;
}

// Room for a signed 64-bit number in decimal.
constexpr size_t decimalLength = 20;

char16_t* writeDecimal(char16_t* out, int64_t value)
{
    char digits[decimalLength + 1];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto* digit = digits; digit != end; ++digit)
        *out++ = char16_t(*digit);
    return out;
}

char16_t* writeText(char16_t* out, std::u16string_view text)
{
    return std::copy(text.begin(), text.end(), out);
}

// Attribute names, made once: the entities' accessors build the key text on every read.
struct AttributeKeys {
    pf::String episodeUuid { kEpisodeUuid };
    pf::String episodeGuid { kEpisodeGuid };
    pf::String episodeTitle { kEpisodeTitle };
    pf::String enclosureURL { kEpisodeEnclosureUrl };
    pf::String storeTrackId { kEpisodeStoreTrackId };
    pf::String feedDeleted { kEpisodeFeedDeleted };
    pf::String podcast { kEpisodePodcast };
    pf::String podcastFeedURL { kPodcastFeedUrl };
    pf::String podcastTitle { kPodcastTitle };
};

const AttributeKeys& attributeKeys()
{
    static const AttributeKeys keys;
    return keys;
}

// Where each attribute an identifier reads stands in the episode entity, remembered across episodes: the typed
// accessors look every name up again, object after object.
struct AttributeHints {
    std::atomic<uint32_t> uuid { 0 };
    std::atomic<uint32_t> guid { 0 };
    std::atomic<uint32_t> title { 0 };
    std::atomic<uint32_t> enclosureURL { 0 };
    std::atomic<uint32_t> storeTrackId { 0 };
    std::atomic<uint32_t> feedDeleted { 0 };
};

AttributeHints& attributeHints()
{
    static AttributeHints hints;
    return hints;
}

// The typed accessors' answers, read through the held value; a key that is no attribute goes to the accessor, which
// raises for it as before.
const std::u16string& heldString(const MTEpisode& episode, const pf::String& key, std::atomic<uint32_t>& hint)
{
    const pf::Value* value = episode.attributeValueForKey(key, hint);
    return (value ? value->stringValue() : episode.stringForKey(key)).characters();
}

int64_t heldInteger(const MTEpisode& episode, const pf::String& key, std::atomic<uint32_t>& hint)
{
    const pf::Value* value = episode.attributeValueForKey(key, hint);
    if (!value)
        return episode.integerForKey(key).value_or(0);
    return value->isNumber() ? value->int64Value() : 0;
}

bool heldBool(const MTEpisode& episode, const pf::String& key, std::atomic<uint32_t>& hint)
{
    const pf::Value* value = episode.attributeValueForKey(key, hint);
    return value ? value->boolValue() : episode.boolForKey(key);
}

// What an identifier and the queue status read of an episode, read in one go.
struct EpisodeFields {
    explicit EpisodeFields(const MTEpisode& episode)
        : episode(&episode)
    {
        const auto& keys = attributeKeys();
        auto& hints = attributeHints();
        uuid = heldString(episode, keys.episodeUuid, hints.uuid);
        guid = heldString(episode, keys.episodeGuid, hints.guid);
        title = heldString(episode, keys.episodeTitle, hints.title);
        enclosureURL = heldString(episode, keys.enclosureURL, hints.enclosureURL);
        storeTrackId = heldInteger(episode, keys.storeTrackId, hints.storeTrackId);
        feedDeleted = heldBool(episode, keys.feedDeleted, hints.feedDeleted);
        podcast = episode.objectForKey(keys.podcast);
    }

    // Asks for the texts ahead of their use: a long queue's episodes lie far apart in memory, and their reads are
    // most of the writing.
    void prefetchTexts() const
    {
        for (auto text : { uuid, guid, title, enclosureURL }) {
            auto* bytes = reinterpret_cast<const char*>(text.data());
            for (size_t offset = 0; offset < text.size() * sizeof(char16_t); offset += 64)
                __builtin_prefetch(bytes + offset);
        }
    }

    const MTEpisode* episode;
    // Views of the episode's own texts, good while its values stay loaded: inside the block on its context.
    std::u16string_view uuid;
    std::u16string_view guid;
    std::u16string_view title;
    std::u16string_view enclosureURL;
    int64_t storeTrackId;
    bool feedDeleted;
    pf::ManagedObjectRef podcast;
    size_t uuidHash { 0 }; // set once the identifier is written, while the uuid is at hand
};

// Writes the "playItem" identifier straight into one buffer, with the bytes that URL(Mutable) and the URL layer
// would give: "podcasts://playItem", then "?" and the query as URLUtil joins it ("?" first, then "&" between
// pairs), encoded as a query. The podcast's three values are encoded once per podcast, since a queue is mostly one
// show. Call inside a block on the episodes' context.
class PlayItemWriter {
public:
    // Nothing when a text cannot be encoded as a query; the URL layer's path then decides.
    std::optional<pf::String> identifier(const EpisodeFields& fields)
    {
        auto& podcast = podcastPieces(fields.podcast);
        if (!podcast.encodable)
            return std::nullopt;
        auto uuid = fields.uuid;
        auto guid = fields.guid;
        auto title = fields.title;
        auto enclosureURL = fields.enclosureURL;
        int64_t storeTrackId = fields.storeTrackId;

        // The base, every pair's separator, name and "=", and the track id take less than 256 units.
        size_t bound = 256 + podcast.storeCollectionId.size() + podcast.feedURL.size() + podcast.title.size()
            + queryTextExpansion * (uuid.size() + guid.size() + title.size())
            + escapedURLExpansion * enclosureURL.size();
        if (m_buffer.size() < bound)
            m_buffer.resize(bound);
        char16_t* const begin = m_buffer.data();
        char16_t* out = writeText(begin, u"podcasts://playItem");
        const char16_t* const queryStart = out;
        auto beginPair = [&](std::u16string_view name) {
            out = writeText(out, out == queryStart ? u"??" : u"&");
            out = writeText(out, name);
            *out++ = u'=';
        };
        auto addText = [&](std::u16string_view name, std::u16string_view text, bool feedText) {
            if (text.empty())
                return true;
            beginPair(name);
            out = writeQueryText(out, text, feedText);
            return out != nullptr;
        };
        auto addPiece = [&](std::u16string_view name, const std::u16string& encoded) {
            if (encoded.empty())
                return;
            beginPair(name);
            out = writeText(out, encoded);
        };

        if (storeTrackId >= 1) {
            beginPair(u"storeTrackId");
            out = writeDecimal(out, storeTrackId);
        }
        addPiece(u"storeCollectionId", podcast.storeCollectionId);
        if (!addText(u"episodeUuid", uuid, false) || !addText(u"episodeGuid", guid, true))
            return std::nullopt;
        addPiece(u"podcastFeedUrl", podcast.feedURL);
        if (!addText(u"episodeTitle", title, true))
            return std::nullopt;
        addPiece(u"podcastTitle", podcast.title);
        if (!enclosureURL.empty()) {
            beginPair(u"streamUrl");
            out = writeEscapedURLText(out, enclosureURL);
        }
        // With no pair this is the base URL alone.
        return pf::String(begin, size_t(out - begin));
    }

private:
    // The podcast's values, each encoded as its pair's value; empty for a pair that is left out.
    struct PodcastPieces {
        std::u16string storeCollectionId;
        std::u16string feedURL;
        std::u16string title;
        bool encodable { true };
    };

    const PodcastPieces& podcastPieces(const pf::ManagedObjectRef& object)
    {
        if (m_known && object == m_object)
            return m_pieces;
        m_known = true;
        m_object = object;
        m_pieces = PodcastPieces();
        auto podcast = std::dynamic_pointer_cast<MTPodcast>(m_object);
        if (!podcast)
            return m_pieces;
        const auto& keys = attributeKeys();
        auto encode = [](std::u16string& piece, size_t bound, auto&& write) {
            piece.resize(bound);
            char16_t* end = write(piece.data());
            if (!end)
                return false;
            piece.resize(size_t(end - piece.data()));
            return true;
        };
        const auto& feedURL = podcast->stringForKey(keys.podcastFeedURL).characters();
        const auto& title = podcast->stringForKey(keys.podcastTitle).characters();
        int64_t storeCollectionId = podcast->storeCollectionId();
        if (storeCollectionId >= 1)
            encode(m_pieces.storeCollectionId, decimalLength,
                [&](char16_t* out) { return writeDecimal(out, storeCollectionId); });
        encode(m_pieces.feedURL, escapedURLExpansion * feedURL.size(),
            [&](char16_t* out) { return writeEscapedURLText(out, feedURL); });
        m_pieces.encodable = encode(m_pieces.title, queryTextExpansion * title.size(),
            [&](char16_t* out) { return writeQueryText(out, title, true); });
        return m_pieces;
    }

    std::vector<char16_t> m_buffer;
    bool m_known { false };
    pf::ManagedObjectRef m_object; // the episode's podcast that m_pieces were written for
    PodcastPieces m_pieces;
};

pf::String identifierForEpisode(PlayItemWriter& writer, const EpisodeFields& fields)
{
    if (auto identifier = writer.identifier(fields))
        return std::move(*identifier);
    return identifierThroughURLLayer(*fields.episode);
}

// Appends the episode's identifier; status 4 when it cannot be streamed.
void addIdentifier(
    std::vector<pf::String>& identifiers, uint64_t& status, PlayItemWriter& writer, const EpisodeFields& fields)
{
    if (fields.feedDeleted || fields.enclosureURL.empty())
        status = 4;
    identifiers.push_back(identifierForEpisode(writer, fields));
}

// The same for an episode looked up by uuid: one that does not resolve sets status 4 and adds nothing.
void addLookedUpIdentifier(std::vector<pf::String>& identifiers, uint64_t& status, PlayItemWriter& writer,
    pf::ManagedObjectContext& context, const pf::String& uuid)
{
    auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(context, uuid);
    if (!episode) {
        status = 4;
        return;
    }
    addIdentifier(identifiers, status, writer, EpisodeFields(*episode));
}

std::vector<pf::String> identifiersForEpisodeUuids(
    const std::optional<std::vector<pf::String>>& uuids, uint64_t* queueStatus)
{
    uint64_t status = 0;
    std::vector<pf::String> identifiers;
    auto context = MTDB::sharedInstance()->mainOrPrivateContext();
    if (context && uuids) {
        identifiers.reserve(uuids->size());
        context->performBlockAndWait([&] {
            PlayItemWriter writer;
            for (auto& uuid : *uuids)
                addLookedUpIdentifier(identifiers, status, writer, *context, uuid);
        });
    }
    if (queueStatus)
        *queueStatus = status;
    return identifiers;
}

// True when no two of the episodes' uuids are equal; their hashes must be set.
bool uuidsAllDifferent(const std::vector<EpisodeFields>& fields)
{
    std::vector<std::pair<size_t, const std::u16string_view*>> hashed;
    hashed.reserve(fields.size());
    for (auto& entry : fields)
        hashed.emplace_back(entry.uuidHash, &entry.uuid);
    std::sort(hashed.begin(), hashed.end());
    for (size_t i = 1; i < hashed.size(); ++i) {
        for (size_t j = i; j-- > 0 && hashed[j].first == hashed[i].first;) {
            if (*hashed[j].second == *hashed[i].second)
                return false;
        }
    }
    return true;
}

// How many episodes ahead the loops ask for what they read next: the writing loop for the texts, the reading loop
// for the held values, and for the objects twice as far ahead, so that the values' places are at hand by then.
constexpr size_t prefetchDistance = 8;

// Asks for the held values that EpisodeFields reads: an episode's values lie apart from its object and from the
// other episodes' values. Only for a loaded object of the context that is not deleted, which gives up its values as
// they are: the reading loop stops at the first other one, and one ahead of it is left alone.
void prefetchHeldValues(const MTEpisode& episode, const pf::ManagedObjectContext* context)
{
    if (episode.isFault() || episode.isDeleted() || episode.managedObjectContext().get() != context)
        return;
    const auto& keys = attributeKeys();
    auto& hints = attributeHints();
    const std::pair<const pf::String*, std::atomic<uint32_t>*> read[]
        = { { &keys.episodeUuid, &hints.uuid }, { &keys.episodeGuid, &hints.guid },
              { &keys.episodeTitle, &hints.title }, { &keys.enclosureURL, &hints.enclosureURL },
              { &keys.storeTrackId, &hints.storeTrackId }, { &keys.feedDeleted, &hints.feedDeleted } };
    for (auto& [key, hint] : read) {
        if (const pf::Value* value = episode.attributeValueForKey(*key, *hint))
            __builtin_prefetch(value);
    }
}

// The queue's episodes are looked up by uuid again, in order. The factory's own objects are what those lookups
// answer: the fetch that found the episodes after the first one cached each of their uuids, and a lookup leaves the
// values of a loaded object as they are. So they are taken as they are when their uuids are all different and they
// belong to the context; otherwise every uuid is looked up. The first episode, found by other rules, is always
// looked up.
std::vector<pf::String> identifiersForEpisodes(
    const std::optional<std::vector<std::shared_ptr<MTEpisode>>>& episodes, uint64_t* queueStatus)
{
    uint64_t status = 0;
    std::vector<pf::String> identifiers;
    auto context = MTDB::sharedInstance()->mainOrPrivateContext();
    if (context && episodes) {
        identifiers.reserve(episodes->size());
        context->performBlockAndWait([&] {
            const auto& keys = attributeKeys();
            auto lookUpEveryUuid = [&] {
                std::vector<pf::String> uuids;
                uuids.reserve(episodes->size());
                for (auto& episode : *episodes)
                    uuids.push_back(episode->stringForKey(keys.episodeUuid));
                identifiers.clear();
                status = 0;
                PlayItemWriter writer;
                for (auto& uuid : uuids)
                    addLookedUpIdentifier(identifiers, status, writer, *context, uuid);
            };

            PlayItemWriter writer;
            addLookedUpIdentifier(
                identifiers, status, writer, *context, pf::String(episodes->front()->stringForKey(keys.episodeUuid)));

            // Every field is read first, in a tight loop, so that the reads of neighbouring episodes overlap.
            std::vector<EpisodeFields> fields;
            fields.reserve(episodes->size());
            for (size_t i = 0; i < episodes->size(); ++i) {
                if (i + 2 * prefetchDistance < episodes->size()) {
                    auto* ahead = reinterpret_cast<const char*>((*episodes)[i + 2 * prefetchDistance].get());
                    for (size_t line = 0; line < sizeof(MTEpisode); line += 64)
                        __builtin_prefetch(ahead + line);
                }
                if (i + prefetchDistance < episodes->size())
                    prefetchHeldValues(*(*episodes)[i + prefetchDistance], context.get());
                auto& episode = (*episodes)[i];
                fields.emplace_back(*episode);
                if (fields.back().uuid.empty() || episode->isDeleted() || episode->managedObjectContext() != context)
                    return lookUpEveryUuid();
            }
            fields.front().uuidHash = std::hash<std::u16string_view> {}(fields.front().uuid);
            for (size_t i = 1; i < fields.size(); ++i) {
                if (i + prefetchDistance < fields.size())
                    fields[i + prefetchDistance].prefetchTexts();
                addIdentifier(identifiers, status, writer, fields[i]);
                // Hashed while the uuid is at hand, for the comparison below.
                fields[i].uuidHash = std::hash<std::u16string_view> {}(fields[i].uuid);
            }
            if (!uuidsAllDifferent(fields))
                lookUpEveryUuid();
        });
    }
    if (queueStatus)
        *queueStatus = status;
    return identifiers;
}

bool databaseIsOpenable()
{
    if (MTDB::canExtensionOpenDatabase())
        return true;
    MTInitializeLogCategories();
    MTLogCategoryDatabase.error("Extension cannot access database!");
    return false;
}

} // namespace

pf::String MTPlaybackIdentifierUtil::playbackQueueRequestIdentifierForEpisode(const MTEpisode* episode)
{
    if (!episode)
        return pf::String();
    PlayItemWriter writer;
    return identifierForEpisode(writer, EpisodeFields(*episode));
}

std::vector<pf::String> MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForPodcastUuid(
    const pf::String& podcastUuid, int64_t playbackOrder, int64_t limit, uint64_t* queueStatus)
{
    if (!databaseIsOpenable())
        return {};
    return identifiersForEpisodes(
        MTPlaybackQueueFactory::episodesForPlayPodcastUuid(podcastUuid, playbackOrder, limit), queueStatus);
}

std::vector<pf::String> MTPlaybackIdentifierUtil::universalPlaybackQueueIdentifiersForStationUuid(
    const pf::String& stationUuid, int64_t limit, uint64_t* queueStatus)
{
    if (!databaseIsOpenable())
        return {};
    return identifiersForEpisodeUuids(
        MTPlaybackQueueFactory::episodeUuidsForPlayStationUuid(stationUuid, limit), queueStatus);
}
