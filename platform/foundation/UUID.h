#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pf {

class String;

// A 128-bit universally unique identifier.
class UUID {
public:
    UUID() = default; // all zeros
    explicit UUID(const std::array<uint8_t, 16>& bytes)
        : m_bytes(bytes)
    {
    }

    // A random (version 4, RFC 4122 variant) identifier.
    static UUID create();
    // Accepts the 8-4-4-4-12 hex form in either case; nothing otherwise.
    static std::optional<UUID> fromString(const String&);

    // Upper-case 8-4-4-4-12 form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    String string() const;
    const std::array<uint8_t, 16>& bytes() const { return m_bytes; }

    auto operator<=>(const UUID&) const = default;
    bool operator==(const UUID&) const = default;
    size_t hash() const;

private:
    std::array<uint8_t, 16> m_bytes {};
};

} // namespace pf

template <> struct std::hash<pf::UUID> {
    size_t operator()(const pf::UUID& uuid) const { return uuid.hash(); }
};
