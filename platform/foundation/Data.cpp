/*
 * Holds a byte buffer with a separate null flag and converts it to and from base64 and hex.
 * Decoders build a plain vector and wrap it only on success; malformed text gives a
 * default-constructed Data instead of an exception, while empty text gives a zero-length one that
 * is not null. Encoders go through Latin-1 text, as their output is pure ASCII.
 */
#include "platform/foundation/Data.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/String.h"

#include <cstring>
#include <string_view>

namespace pf {

Data::Data(const void* bytes, size_t length)
    : m_isNull(false)
{
    if (length)
        m_bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
}

Data::Data(std::vector<uint8_t> bytes)
    : m_bytes(std::move(bytes))
    , m_isNull(false)
{
}

static constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

Data Data::fromBase64(const String& text)
{
    if (text.isNull())
        return {};
    // Checked before narrowing to Latin-1, so the char decoder receives ASCII only.
    for (char16_t c : text.characters()) {
        if (c > 0x7F)
            return {};
    }
    return fromBase64(std::string_view(text.latin1()));
}

Data Data::fromBase64(std::string_view text)
{
    if (text.size() % 4)
        return {};
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int digits[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            char c = text[i + j];
            // Padding counts only in the last two places of the final group; elsewhere "=" fails
            // as a digit or as data after padding.
            if (c == '=' && last && j >= 2) {
                digits[j] = 0;
                ++padding;
                continue;
            }
            if (padding) // data after padding
                return {};
            digits[j] = base64Digit(c);
            if (digits[j] < 0)
                return {};
        }
        // Four 6-bit digits make 24 bits: "TWE=" gives 19, 22, 4, 0, so 0x4D6100, and with one
        // padding the bytes are 4D 61. "TWF=" would leave 0x40 in the dropped byte and is refused.
        uint32_t group = digits[0] << 18 | digits[1] << 12 | digits[2] << 6 | digits[3];
        // Bits that padding drops must be zero, so every text has one decoding.
        if ((padding == 1 && (group & 0xFF)) || (padding == 2 && (group & 0xFFFF)))
            return {};
        bytes.push_back(group >> 16);
        if (padding < 2)
            bytes.push_back(group >> 8 & 0xFF);
        if (padding < 1)
            bytes.push_back(group & 0xFF);
    }
    return Data(std::move(bytes));
}

Data Data::fromHex(std::string_view text)
{
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between pairs. Whitespace may even split a pair, so
    // "4 d" reads as 0x4D; a digit left over at the end fails the whole text.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
            continue;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return {};
        if (high < 0)
            high = digit;
        else {
            bytes.push_back(high << 4 | digit);
            high = -1;
        }
    }
    if (high >= 0)
        return {};
    return Data(std::move(bytes));
}

Data Data::subdata(size_t location, size_t length) const
{
    // Comparing with the remaining size avoids the overflow that location + length could have. An
    // empty range at the very end is allowed.
    if (location > m_bytes.size() || length > m_bytes.size() - location)
        throw Exception(RangeException, "Range out of bounds of data");
    return Data(m_bytes.data() + location, length);
}

void Data::append(const void* bytes, size_t length)
{
    // Even a zero-length append turns null data into empty data.
    m_isNull = false;
    if (length)
        m_bytes.insert(m_bytes.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
}

void Data::append(const Data& other)
{
    // Growing the vector may free the buffer it is reading from, hence the copy.
    std::vector<uint8_t> copy = other.m_bytes; // other may be *this
    append(copy.data(), copy.size());
}

String Data::base64EncodedString() const
{
    std::string text;
    // Each started group of three bytes takes four characters: 4 bytes need 8.
    text.reserve((m_bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= m_bytes.size(); i += 3) {
        uint32_t group = m_bytes[i] << 16 | m_bytes[i + 1] << 8 | m_bytes[i + 2];
        text += base64Alphabet[group >> 18];
        text += base64Alphabet[group >> 12 & 63];
        text += base64Alphabet[group >> 6 & 63];
        text += base64Alphabet[group & 63];
    }
    size_t rest = m_bytes.size() - i;
    if (rest) {
        // Absent bytes count as zero bits. One byte 4D gives 0x4D0000 and "TQ=="; two bytes 4D 61
        // give "TWE=".
        uint32_t group = m_bytes[i] << 16 | (rest == 2 ? m_bytes[i + 1] << 8 : 0);
        text += base64Alphabet[group >> 18];
        text += base64Alphabet[group >> 12 & 63];
        text += rest == 2 ? base64Alphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return String::fromLatin1(text);
}

std::string Data::hexString() const
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(m_bytes.size() * 2);
    for (uint8_t byte : m_bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

String Data::description() const
{
    std::string hex = hexString();
    std::string text = "<";
    // Eight hex digits are four bytes, so 01 02 03 04 05 prints as <01020304 05>, and empty data
    // as <>.
    for (size_t i = 0; i < hex.size(); i += 8) {
        if (i)
            text += ' ';
        text.append(hex, i, 8);
    }
    text += '>';
    return String::fromLatin1(text);
}

size_t Data::hash() const
{
    return std::hash<std::string_view> {}(view());
}

} // namespace pf
