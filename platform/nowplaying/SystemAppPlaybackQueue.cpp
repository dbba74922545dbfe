#include "platform/nowplaying/SystemAppPlaybackQueue.h"

#include "platform/foundation/Value.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/plist/PropertyList.h"

#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <string>
#include <string_view>

namespace pf {

std::shared_ptr<SystemAppPlaybackQueue> SystemAppPlaybackQueue::create(int32_t queueType)
{
    auto queue = std::make_shared<SystemAppPlaybackQueue>();
    queue->m_queueType = queueType;
    return queue;
}

namespace {

    // At most 5 bytes per UTF-16 unit: "&amp;" for one, 3 for any other unit, 4 for a pair of two.
    constexpr size_t maxEscapedBytesPerUnit = 5;

    char* writeUTF8(char* out, char32_t cp)
    {
        if (cp < 0x800) {
            *out++ = static_cast<char>(0xC0 | (cp >> 6));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (cp >> 12));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    }

#if defined(__SSE2__)
    // How many of the eight units at `units` are plain ASCII that the writer copies as they are (anything but NUL,
    // "&", "<", ">" and units from 0x80 up); those are written to `at` as bytes. Writes eight bytes whatever the
    // count: the caller has room for them.
    size_t copyPlainBlock(char* at, const char16_t* units)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
        __m128i special = _mm_cmpeq_epi16(_mm_and_si128(block, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
        special = _mm_xor_si128(special, _mm_set1_epi16(-1));
        special = _mm_or_si128(special, _mm_cmpeq_epi16(block, _mm_setzero_si128()));
        special = _mm_or_si128(special, _mm_cmpeq_epi16(block, _mm_set1_epi16('&')));
        special = _mm_or_si128(special, _mm_cmpeq_epi16(block, _mm_set1_epi16('<')));
        special = _mm_or_si128(special, _mm_cmpeq_epi16(block, _mm_set1_epi16('>')));
        // Every unit of the ASCII ones fits a byte, so the saturating pack is a plain narrowing for them.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(block, block));
        const unsigned mask = unsigned(_mm_movemask_epi8(special));
        return mask ? size_t(__builtin_ctz(mask)) / 2 : 8;
    }
#endif

    // Straight from the UTF-16 units to escaped UTF-8, as the property list writer puts a string (a lone surrogate
    // becomes U+FFFD), at `at`, which has room for the text's longest form. Null for a NUL, which a property list
    // cannot hold. A queue's identifiers are long and almost all ASCII, so runs of plain ASCII go eight units at a
    // time.
    char* writeEscaped(char* at, const String& text)
    {
        const std::u16string& units = text.characters();
        const size_t size = units.size();
        for (size_t i = 0; i < size; ++i) {
#if defined(__SSE2__)
            // Eight units leave room for at least forty bytes, more than the block's eight.
            while (i + 8 <= size) {
                size_t plain = copyPlainBlock(at, units.data() + i);
                at += plain;
                i += plain;
                if (plain < 8)
                    break;
            }
            if (i == size)
                break;
#endif
            char16_t unit = units[i];
            if (unit < 0x80) {
                switch (unit) {
                case u'\0':
                    return nullptr;
                case u'&':
                    std::memcpy(at, "&amp;", 5);
                    at += 5;
                    break;
                case u'<':
                    std::memcpy(at, "&lt;", 4);
                    at += 4;
                    break;
                case u'>':
                    std::memcpy(at, "&gt;", 4);
                    at += 4;
                    break;
                default:
                    *at++ = static_cast<char>(unit);
                    break;
                }
                continue;
            }
            char32_t cp = unit;
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                if (unit <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                    cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
                    ++i;
                } else
                    cp = 0xFFFD;
            }
            at = writeUTF8(at, cp);
        }
        return at;
    }

    char* writeText(char* at, std::string_view text)
    {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }

    // At most this many bytes: the tags, the longest key and a 64-bit number.
    constexpr size_t maxIntegerEntryBytes = 96;

    char* writeInteger(char* at, std::string_view key, int64_t value)
    {
        at = writeText(at, "\t<key>");
        at = writeText(at, key);
        at = writeText(at, "</key>\n\t<integer>");
        at = std::to_chars(at, at + 20, value).ptr;
        return writeText(at, "</integer>\n");
    }

} // namespace

// The same bytes as the generic property list writer gives for the queue's dictionary, written in one pass over the
// identifiers: a queue of a whole show holds hundreds of long identifiers, and building a value tree of copies of
// them and converting each to UTF-8 on its own took most of the send.
Data SystemAppPlaybackQueue::externalRepresentation() const
{
    if (!NowPlayingService::shared().encodesPlaybackQueues())
        return Data();
    // Room for every text's longest form, so that the writing needs no check on the way; the room is left as it
    // comes, since most of it is never written.
    size_t bound = 512 + 3 * maxIntegerEntryBytes + maxEscapedBytesPerUnit * m_assistantAssetInfo.length();
    for (auto& identifier : m_genericTrackIdentifiers)
        bound += 22 + maxEscapedBytesPerUnit * identifier.length();
    std::unique_ptr<char[]> buffer(new char[bound]);
    char* const begin = buffer.get();
    char* at = writeText(begin, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n");
    at = writeInteger(at, "queueType", m_queueType);
    at = writeText(at, "\t<key>genericTrackIdentifiers</key>\n");
    if (m_genericTrackIdentifiers.empty())
        at = writeText(at, "\t<array/>\n");
    else {
        at = writeText(at, "\t<array>\n");
        for (auto& identifier : m_genericTrackIdentifiers) {
            at = writeText(at, "\t\t<string>");
            at = writeEscaped(at, identifier);
            if (!at)
                return Data();
            at = writeText(at, "</string>\n");
        }
        at = writeText(at, "\t</array>\n");
    }
    at = writeInteger(at, "tracklistShuffleMode", m_tracklistShuffleMode);
    at = writeText(at,
        m_requestingImmediatePlayback ? "\t<key>requestingImmediatePlayback</key>\n\t<true/>\n"
                                      : "\t<key>requestingImmediatePlayback</key>\n\t<false/>\n");
    at = writeInteger(at, "replaceIntent", m_replaceIntent);
    if (!m_assistantAssetInfo.isNull()) {
        at = writeText(at, "\t<key>assistantAssetInfo</key>\n\t<string>");
        at = writeEscaped(at, m_assistantAssetInfo);
        if (!at)
            return Data();
        at = writeText(at, "</string>\n");
    }
    at = writeText(at, "</dict>\n</plist>\n");
    return Data(begin, size_t(at - begin));
}

std::shared_ptr<SystemAppPlaybackQueue> SystemAppPlaybackQueue::fromExternalRepresentation(const Data& data)
{
    Value value = PropertyList::valueFromData(data);
    if (!value.isDictionary())
        return nullptr;
    auto& dictionary = value.dictionaryValue();
    auto queue = create(dictionary["queueType"].int32Value());
    std::vector<String> identifiers;
    for (auto& identifier : dictionary["genericTrackIdentifiers"].arrayValue()) {
        if (identifier.isString())
            identifiers.push_back(identifier.stringValue());
    }
    queue->setGenericTrackIdentifiers(std::move(identifiers));
    queue->setTracklistShuffleMode(dictionary["tracklistShuffleMode"].int32Value());
    queue->setRequestingImmediatePlayback(dictionary["requestingImmediatePlayback"].boolValue());
    queue->setReplaceIntent(dictionary["replaceIntent"].int32Value());
    queue->setAssistantAssetInfo(dictionary["assistantAssetInfo"].stringValue());
    return queue;
}

} // namespace pf
