/*
 * Converts between bytes and base64 text, both ways driven by one alphabet string. Decoding
 * inverts that string into a lookup table, gathers four 6-bit values at a time into three bytes,
 * then turns a short last group into one or two bytes. Encoding walks the bytes in groups of three
 * and pads the last group with "=".
 */
#include "framework/Utilities/Data+Base64.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Data_Base64 {

static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside the 0 to 63 range of real values, so a table hit can't be mistaken for it.
static constexpr uint8_t invalid = 127;

static const std::array<uint8_t, 256>& decodingTable()
{
    // Built once, on first use, before any thread can read it.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> result;
        result.fill(invalid);
        for (uint8_t i = 0; i < 64; ++i)
            result[static_cast<uint8_t>(alphabet[i])] = i;
        return result;
    }();
    return table;
}

static bool isSkipped(char16_t c)
{
    return c == u'=' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

pf::Data dataWithBase64EncodedString(const pf::String& text)
{
    if (text.isNull())
        return {};
    if (text.isEmpty())
        return pf::Data::empty();
    const auto& chars = text.characters();
    for (char16_t c : chars) {
        // Must come before the table lookup, which narrows to eight bits: U+0141 would otherwise
        // become 0x41 and decode as "A".
        if (c > 0x7F)
            return {};
    }
    const auto& table = decodingTable();
    std::vector<uint8_t> bytes;
    // An upper bound, since skipped characters yield no bytes.
    bytes.reserve((chars.size() + 3) / 4 * 3);
    uint8_t sextets[4];
    int pending = 0;
    for (char16_t c : chars) {
        if (isSkipped(c))
            continue;
        uint8_t value = table[static_cast<uint8_t>(c)];
        if (value == invalid)
            return {};
        sextets[pending++] = value;
        if (pending == 4) {
            // The shifts run in int and the cast drops the excess high bits. "TWFu" gives 19, 22,
            // 5, 46 and so the bytes 77, 97, 110.
            bytes.push_back(static_cast<uint8_t>(sextets[0] << 2 | sextets[1] >> 4));
            bytes.push_back(static_cast<uint8_t>(sextets[1] << 4 | sextets[2] >> 2));
            bytes.push_back(static_cast<uint8_t>(sextets[2] << 6 | sextets[3]));
            pending = 0;
        }
    }
    switch (pending) {
    case 1:
        // One leftover value holds six bits, too few for a byte.
        return {};
    case 2:
        // Two values hold 12 bits; the low four are dropped unchecked. "TQ==" gives 19 and 16, so
        // the byte 77.
        bytes.push_back(static_cast<uint8_t>(sextets[0] << 2 | sextets[1] >> 4));
        break;
    case 3:
        bytes.push_back(static_cast<uint8_t>(sextets[0] << 2 | sextets[1] >> 4));
        bytes.push_back(static_cast<uint8_t>(sextets[1] << 4 | sextets[2] >> 2));
        break;
    default:
        break;
    }
    return pf::Data(std::move(bytes));
}

pf::String base64Encoding(const pf::Data& data)
{
    const uint8_t* bytes = data.bytes();
    size_t length = data.size();
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t group
            = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
        text.push_back(alphabet[group >> 18 & 63]);
        text.push_back(alphabet[group >> 12 & 63]);
        text.push_back(alphabet[group >> 6 & 63]);
        text.push_back(alphabet[group & 63]);
    }
    if (length - i == 1) {
        // The missing bytes count as zero bits: the single byte 77 gives 19 and 16, written
        // "TQ==".
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        text.push_back(alphabet[group >> 18 & 63]);
        text.push_back(alphabet[group >> 12 & 63]);
        text += "==";
    } else if (length - i == 2) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8;
        text.push_back(alphabet[group >> 18 & 63]);
        text.push_back(alphabet[group >> 12 & 63]);
        text.push_back(alphabet[group >> 6 & 63]);
        text.push_back('=');
    }
    return pf::String(text);
}

} // namespace Data_Base64
