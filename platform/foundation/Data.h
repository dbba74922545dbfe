#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pf {

class String;

// Raw bytes with a null state distinct from empty (default-constructed = null).
class Data {
public:
    Data() = default;
    Data(const void* bytes, size_t length);
    explicit Data(std::vector<uint8_t>);
    static Data empty() { return Data(std::vector<uint8_t> {}); }
    // The bytes of the text as they stand.
    static Data fromBytes(std::string_view bytes) { return Data(bytes.data(), bytes.size()); }
    // Standard base64 (RFC 4648, padding required, no whitespace); null on malformed input.
    static Data fromBase64(const String&);
    static Data fromBase64(std::string_view);
    // Two hex digits per byte, whitespace ignored; null on malformed input.
    static Data fromHex(std::string_view);

    bool isNull() const { return m_isNull; }
    bool isEmpty() const { return m_bytes.empty(); }
    size_t size() const { return m_bytes.size(); }
    size_t length() const { return m_bytes.size(); }
    const uint8_t* bytes() const { return m_bytes.data(); }
    const std::vector<uint8_t>& vector() const { return m_bytes; }
    std::string_view view() const { return { reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size() }; }
    Data subdata(size_t location, size_t length) const; // throws RangeException when out of range

    void append(const void* bytes, size_t length);
    void append(const Data&);

    // Standard base64 without line breaks.
    String base64EncodedString() const;
    // "<0102ab ff>": lower-case hex in groups of four bytes.
    String description() const;
    // Lower-case hex, no separators.
    std::string hexString() const;

    bool operator==(const Data& other) const { return m_isNull == other.m_isNull && m_bytes == other.m_bytes; }
    bool operator!=(const Data& other) const { return !(*this == other); }
    size_t hash() const;

private:
    std::vector<uint8_t> m_bytes;
    bool m_isNull { true };
};

} // namespace pf
