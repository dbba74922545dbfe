/*
 * Encodes a code point as one to four UTF-8 bytes, the count chosen by its range, and passes them
 * to a caller's function; appendUTF8 uses this to extend a string.
 */
#pragma once

#include <string>

namespace pf {

// The UTF-8 bytes of a code point (not a surrogate), each handed to the writer in order.
template <typename WriteByte> inline void forEachUTF8Byte(char32_t cp, WriteByte&& write)
{
    if (cp < 0x80) {
        write(static_cast<unsigned char>(cp));
    } else if (cp < 0x800) {
        write(static_cast<unsigned char>(0xC0 | (cp >> 6)));
        write(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC gives E2 82 AC: the top four bits, then six and six.
        write(static_cast<unsigned char>(0xE0 | (cp >> 12)));
        write(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        write(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    } else {
        // Code points above 0x10FFFF are not checked for here.
        write(static_cast<unsigned char>(0xF0 | (cp >> 18)));
        write(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
        write(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        write(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
}

inline void appendUTF8(std::string& out, char32_t cp)
{
    forEachUTF8Byte(cp, [&](unsigned char byte) { out += static_cast<char>(byte); });
}

} // namespace pf
