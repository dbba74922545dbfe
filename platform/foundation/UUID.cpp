/*
 * Makes, reads and writes 16-byte identifiers. The bytes are kept in the order of the text, first
 * hex pair in byte 0, so fromString and string() are inverses apart from letter case.
 */
#include "platform/foundation/UUID.h"

#include "platform/foundation/String.h"

#include <functional>
#include <random>
#include <string_view>

namespace pf {

UUID UUID::create()
{
    // Each thread seeds its own generator on its first call, so calls need no lock.
    thread_local std::mt19937_64 generator { [] {
        std::random_device device;
        std::seed_seq seed { device(), device(), device(), device(), device(), device(), device(), device() };
        return std::mt19937_64(seed);
    }() };
    std::array<uint8_t, 16> bytes;
    uint64_t high = generator(), low = generator();
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(high >> (56 - 8 * i));
        bytes[8 + i] = static_cast<uint8_t>(low >> (56 - 8 * i));
    }
    // The masks keep the other bits random: the third group starts with "4", the fourth with 8, 9,
    // A or B.
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(const String& text)
{
    const auto& units = text.characters();
    if (units.size() != 36)
        return std::nullopt;
    std::array<uint8_t, 16> bytes;
    size_t byte = 0;
    // Moves by one at a hyphen and by two at a digit pair; the fixed length and positions keep
    // both indexes in range and fill exactly 16 bytes.
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (units[i] != u'-')
                return std::nullopt;
            ++i;
            continue;
        }
        int digits[2];
        for (int k = 0; k < 2; ++k) {
            char16_t c = units[i + k];
            if (c >= u'0' && c <= u'9')
                digits[k] = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digits[k] = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digits[k] = c - u'A' + 10;
            else
                return std::nullopt;
        }
        bytes[byte++] = static_cast<uint8_t>(digits[0] << 4 | digits[1]);
        i += 2;
    }
    return UUID(bytes);
}

String UUID::string() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        // Bytes 4, 6, 8 and 10 start the groups after the first.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[m_bytes[i] >> 4];
        text += digits[m_bytes[i] & 15];
    }
    return String::fromLatin1(text);
}

size_t UUID::hash() const
{
    return std::hash<std::string_view> {}(
        std::string_view(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()));
}

} // namespace pf
