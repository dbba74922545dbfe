#include "platform/nowplaying/SystemAppPlaybackQueue.h"

#include "platform/foundation/Value.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/plist/PropertyList.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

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
    // becomes U+FFFD). False for a NUL, which a property list cannot hold. The text is written into room made for
    // its longest form, then cut to what it took: a queue's identifiers are long and almost all ASCII, so runs of
    // plain ASCII go eight units at a time.
    bool appendEscaped(std::string& out, const String& text)
    {
        const std::u16string& units = text.characters();
        const size_t size = units.size();
        const size_t start = out.size();
        out.resize(start + maxEscapedBytesPerUnit * size);
        char* const begin = out.data();
        char* at = begin + start;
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
                    out.resize(size_t(at - begin));
                    return false;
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
        out.resize(size_t(at - begin));
        return true;
    }

    void appendInteger(std::string& out, const char* key, int64_t value)
    {
        out += "\t<key>";
        out += key;
        out += "</key>\n\t<integer>";
        out += std::to_string(value);
        out += "</integer>\n";
    }

} // namespace

// The same bytes as the generic property list writer gives for the queue's dictionary, written in one pass over the
// identifiers: a queue of a whole show holds hundreds of long identifiers, and building a value tree of copies of
// them and converting each to UTF-8 on its own took most of the send.
Data SystemAppPlaybackQueue::externalRepresentation() const
{
    if (!NowPlayingService::shared().encodesPlaybackQueues())
        return Data();
    // Room for every text's longest form, so that the writing never moves the buffer.
    size_t bound = 512 + maxEscapedBytesPerUnit * m_assistantAssetInfo.length();
    for (auto& identifier : m_genericTrackIdentifiers)
        bound += 22 + maxEscapedBytesPerUnit * identifier.length();
    std::string out;
    out.reserve(bound);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    appendInteger(out, "queueType", m_queueType);
    out += "\t<key>genericTrackIdentifiers</key>\n";
    if (m_genericTrackIdentifiers.empty())
        out += "\t<array/>\n";
    else {
        out += "\t<array>\n";
        for (auto& identifier : m_genericTrackIdentifiers) {
            out += "\t\t<string>";
            if (!appendEscaped(out, identifier))
                return Data();
            out += "</string>\n";
        }
        out += "\t</array>\n";
    }
    appendInteger(out, "tracklistShuffleMode", m_tracklistShuffleMode);
    out += m_requestingImmediatePlayback ? "\t<key>requestingImmediatePlayback</key>\n\t<true/>\n"
                                         : "\t<key>requestingImmediatePlayback</key>\n\t<false/>\n";
    appendInteger(out, "replaceIntent", m_replaceIntent);
    if (!m_assistantAssetInfo.isNull()) {
        out += "\t<key>assistantAssetInfo</key>\n\t<string>";
        if (!appendEscaped(out, m_assistantAssetInfo))
            return Data();
        out += "</string>\n";
    }
    out += "</dict>\n</plist>\n";
    return Data(out.data(), out.size());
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
