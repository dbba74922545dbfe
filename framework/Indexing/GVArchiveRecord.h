#pragma once

#include <bit>
#include <cstdint>

// The fixed byte records of the index archives hold 64-bit fields, little-endian whatever the machine.
namespace GVArchiveRecord {

inline void storeWord(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t loadWord(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

inline void storeDouble(uint8_t* out, double value)
{
    storeWord(out, std::bit_cast<uint64_t>(value));
}

inline double loadDouble(const uint8_t* in)
{
    return std::bit_cast<double>(loadWord(in));
}

} // namespace GVArchiveRecord
