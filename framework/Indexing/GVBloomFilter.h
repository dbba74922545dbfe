#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/plist/KeyedArchiver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// How a filter is sized; also its 24-byte archive record (little-endian: insertions, load factor, hash count).
struct GVBloomFilterSpecification {
    int64_t expectedNumberOfInsertions { 0 }; // 0 or more
    double loadFactor { 1.0 }; // bits of vector per expected insertion; above 0
    int64_t numberOfHashFunctions { 1 }; // 1 to 7
};

inline constexpr int64_t GVBloomFilterMaximumHashFunctions = 7;
inline constexpr size_t GVBloomFilterSpecificationRecordSize = 24;

// Bit p is bit p mod 8 (least significant first) of byte p div 8.
struct GVBitVector {
    std::vector<uint8_t> bytes;
    uint64_t byteCount() const { return bytes.size(); }
};

// Writes `count` hash values of the key into `output` (which has room for 7).
using GVBloomFilterHashProvider = std::function<void(const void* key, uint64_t* output, int64_t count)>;

// The key of the character provider: a run of UTF-16 code units, read in place.
struct GVCharacterKey {
    const char16_t* characters;
    int64_t length;
};

// A fixed-size bit-vector membership filter: a test answers "certainly absent" or "possibly present". No lock:
// adding must not overlap with anything else on the same filter; tests alone may run side by side.
class GVBloomFilter : public pf::Object, public pf::Coding {
public:
    // Checks the specification (a violation raises InternalInconsistencyException with the reason), then sizes the
    // vector: max(loadFactor × insertions / 8, 1) bytes, raised to the allocator's size class.
    GVBloomFilter(const GVBloomFilterSpecification&, GVBloomFilterHashProvider);

    void addKey(const void* key);
    bool mightContainKey(const void* key) const;
    // The same test for hash values the caller has computed with this filter's provider.
    bool mightContainHashes(const uint64_t* hashes) const;
    // "12.34% of bits turned on."
    pf::String usageDescription() const;
    int64_t indexSize() const { return static_cast<int64_t>(m_bitVector.byteCount()); }
    // The vector itself, for callers that test many filters with hash values computed once.
    const uint8_t* bits() const { return m_bitVector.bytes.data(); }
    uint64_t bitCount() const { return m_bitVector.byteCount() * 8; }
    const GVBloomFilterSpecification& specification() const { return m_specification; }
    // Whether the filter hashes with GVBloomFilterCharacterHashProvider(), as every filter read from an archive does.
    bool usesCharacterHashProvider() const { return m_usesCharacterProvider; }

    pf::String archiveClassName() const override { return "GVBloomFilter"; }
    void encodeWithCoder(pf::KeyedArchiver&) const override;
    // Refuses (null) a specification record shorter than 24 bytes, a hash count outside 1 to 7, or an empty vector.
    static std::shared_ptr<GVBloomFilter> initWithCoder(pf::KeyedUnarchiver&);
    // The allow-list entry for reading filters.
    static void allowInArchives(pf::KeyedUnarchiver::ClassList&);

    pf::String className() const override { return "GVBloomFilter"; }

    // Sizing steps, for tests: the request before and after the allocator's size class.
    static uint64_t requestedByteCount(const GVBloomFilterSpecification&);
    static uint64_t allocatorGoodSize(uint64_t request);

private:
    GVBloomFilter(const GVBloomFilterSpecification&, std::vector<uint8_t> bytes);

    GVBloomFilterHashProvider m_hashProvider;
    GVBloomFilterSpecification m_specification;
    GVBitVector m_bitVector;
    bool m_usesCharacterProvider { false };
};

const GVBloomFilterHashProvider& GVBloomFilterCharacterHashProvider(); // key: GVCharacterKey
const GVBloomFilterHashProvider& GVBloomFilterStringHashProvider(); // key: pf::String
const GVBloomFilterHashProvider& GVBloomFilterInt64HashProvider(); // key: int64_t

// The character provider's hashes, for callers that hash a key once and test it against many filters.
void GVBloomFilterCharacterHashes(const char16_t* characters, int64_t length, uint64_t* output, int64_t count);

// Calls body(characters, length) once with the text's UTF-16 code units, valid only during the call.
void GVWithAccessToCharacters(const pf::String&, const std::function<void(const char16_t*, int64_t)>& body);
