/*
 * Turns a key into one to seven 64-bit hashes, reduces each modulo the size of the bit vector, and
 * sets those bits on adding or checks them on testing. The constructor fixes the vector's size and
 * nothing resizes it later, because a different size would send the same hash to a different bit.
 * Archives keep the specification and the raw bytes but not the provider, so a decoded filter
 * hashes with the character provider. The seeds, the multiplier 33 and the rotation are therefore
 * part of the archive format: changing one makes stored filters miss keys they hold.
 */
#include "framework/Indexing/GVBloomFilter.h"

#include "framework/Indexing/GVArchiveRecord.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

#include <cmath>
#include <cstring>

namespace {

// Entry i starts hash i, so a filter with three functions uses the first three entries; reordering
// the table changes the bits of existing vectors.
constexpr uint64_t seeds[GVBloomFilterMaximumHashFunctions] = { 0x1afa82f3983e0fa2, 0x7e132804dadb4424,
    0x9563f4e52a1c7b0f, 0x7a00cf0d50391521, 0xf77a829ad0baff94, 0xb65119699b273624, 0x3d9cc1a1831d9afc };

[[noreturn]] void refuse(const pf::String& reason)
{
    pf::Exception::raise(pf::InternalInconsistencyException, reason);
}

void characterProvider(const void* key, uint64_t* output, int64_t count)
{
    auto* characterKey = static_cast<const GVCharacterKey*>(key);
    GVBloomFilterCharacterHashes(characterKey->characters, characterKey->length, output, count);
}

// Gives the same hashes as a GVCharacterKey over the same code units, but being another function
// it leaves usesCharacterHashProvider() false.
void stringProvider(const void* key, uint64_t* output, int64_t count)
{
    GVWithAccessToCharacters(*static_cast<const pf::String*>(key), [&](const char16_t* characters, int64_t length) {
        GVBloomFilterCharacterHashes(characters, length, output, count);
    });
}

// Unsigned arithmetic wraps modulo 2^64, so negative keys are well defined. Key 2 gives 66 +
// seeds[i] for hash i.
void int64Provider(const void* key, uint64_t* output, int64_t count)
{
    auto value = static_cast<uint64_t>(*static_cast<const int64_t*>(key));
    for (int64_t i = 0; i < count && i < GVBloomFilterMaximumHashFunctions; ++i)
        output[i] = value * 33 + seeds[i];
}

using ProviderFunction = void (*)(const void*, uint64_t*, int64_t);

} // namespace

// For "abcd", hash 0 reads a b c d and hash 1 reads b c d a; hash 5 rotates by 5 % 4 = 1 again and
// differs from hash 1 only in its seed. An empty run skips the modulo by zero and yields the bare
// seeds.
void GVBloomFilterCharacterHashes(const char16_t* characters, int64_t length, uint64_t* output, int64_t count)
{
    for (int64_t i = 0; i < count && i < GVBloomFilterMaximumHashFunctions; ++i) {
        uint64_t hash = seeds[i];
        // Hash i reads the characters rotated left by i places: from i to the end, then from the start.
        int64_t rotation = length ? i % length : 0;
        for (int64_t j = rotation; j < length; ++j)
            hash = hash * 33 + characters[j];
        for (int64_t j = 0; j < rotation; ++j)
            hash = hash * 33 + characters[j];
        output[i] = hash;
    }
}

const GVBloomFilterHashProvider& GVBloomFilterCharacterHashProvider()
{
    // Storing a plain function pointer lets the GVBloomFilter constructor recognise this provider
    // with target<ProviderFunction>(); a lambda around it would not be recognised.
    static const GVBloomFilterHashProvider provider = ProviderFunction(characterProvider);
    return provider;
}

const GVBloomFilterHashProvider& GVBloomFilterStringHashProvider()
{
    static const GVBloomFilterHashProvider provider = ProviderFunction(stringProvider);
    return provider;
}

const GVBloomFilterHashProvider& GVBloomFilterInt64HashProvider()
{
    static const GVBloomFilterHashProvider provider = ProviderFunction(int64Provider);
    return provider;
}

void GVWithAccessToCharacters(const pf::String& text, const std::function<void(const char16_t*, int64_t)>& body)
{
    // pf::String keeps its code units contiguous already, so no copy is needed at any length.
    auto& characters = text.characters();
    body(characters.data(), static_cast<int64_t>(characters.size()));
}

// 1000 insertions at load factor 10 ask for 10000 bits, or 1250 bytes. The floor of one byte means
// that zero insertions still give a vector to take positions in.
uint64_t GVBloomFilter::requestedByteCount(const GVBloomFilterSpecification& specification)
{
    double bytes = std::max(
        specification.loadFactor * static_cast<double>(specification.expectedNumberOfInsertions) * 0.125, 1.0);
    // Far beyond any real filter; keeps the conversion defined.
    constexpr double ceiling = 1ull << 40;
    return static_cast<uint64_t>(std::min(bytes, ceiling));
}

// A request of 1250 becomes a chunk of 1264 and a result of 1256; a request of 1 gives the
// minimum, 24. Rounding also gives documents of similar length equal bit counts, which lets the
// library filter put them in one query group.
uint64_t GVBloomFilter::allocatorGoodSize(uint64_t request)
{
    // The C library's allocator hands out 16-byte-aligned chunks with an 8-byte header, at least 32 bytes.
    uint64_t chunk = std::max<uint64_t>(32, (request + 8 + 15) & ~uint64_t(15));
    return chunk - 8;
}

GVBloomFilter::GVBloomFilter(const GVBloomFilterSpecification& specification, GVBloomFilterHashProvider provider)
    : m_hashProvider(std::move(provider))
    , m_specification(specification)
{
    if (specification.expectedNumberOfInsertions < 0)
        refuse("expectedNumberOfInsertions should be >= 0.");
    if (specification.numberOfHashFunctions < 1)
        refuse("numberOfHashFunctions should be > 0.");
    if (specification.numberOfHashFunctions > GVBloomFilterMaximumHashFunctions)
        refuse(pf::format(
            "numberOfHashFunctions should be <= %ld.", static_cast<long>(GVBloomFilterMaximumHashFunctions)));
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(specification.loadFactor > 0))
        refuse("loadFactor should be > 0.0.");
    m_bitVector.bytes.assign(allocatorGoodSize(requestedByteCount(specification)), 0);
    // target() returns null when the provider holds anything other than a ProviderFunction, such
    // as a caller's lambda.
    auto* function = m_hashProvider.target<ProviderFunction>();
    m_usesCharacterProvider = function && *function == characterProvider;
}

// Used for decoding: initWithCoder has already checked the hash count and that the bytes are not
// empty. The vector keeps the length it was given, whatever the specification would ask for.
GVBloomFilter::GVBloomFilter(const GVBloomFilterSpecification& specification, std::vector<uint8_t> bytes)
    : m_hashProvider(GVBloomFilterCharacterHashProvider())
    , m_specification(specification)
    , m_usesCharacterProvider(true)
{
    m_bitVector.bytes = std::move(bytes);
}

void GVBloomFilter::addKey(const void* key)
{
    uint64_t hashes[GVBloomFilterMaximumHashFunctions];
    m_hashProvider(key, hashes, m_specification.numberOfHashFunctions);
    uint64_t bits = m_bitVector.byteCount() * 8;
    for (int64_t i = 0; i < m_specification.numberOfHashFunctions; ++i) {
        // With 24 bytes there are 192 bits, so hash 205 falls on position 13: byte 1, mask 0x20.
        uint64_t position = hashes[i] % bits;
        m_bitVector.bytes[position / 8] |= static_cast<uint8_t>(1u << (position % 8));
    }
}

// Adding a key sets every one of its bits, so a single clear bit proves absence. The caller's
// array must hold at least numberOfHashFunctions values.
bool GVBloomFilter::mightContainHashes(const uint64_t* hashes) const
{
    uint64_t bits = m_bitVector.byteCount() * 8;
    for (int64_t i = 0; i < m_specification.numberOfHashFunctions; ++i) {
        uint64_t position = hashes[i] % bits;
        if (!(m_bitVector.bytes[position / 8] & (1u << (position % 8))))
            return false;
    }
    return true;
}

bool GVBloomFilter::mightContainKey(const void* key) const
{
    uint64_t hashes[GVBloomFilterMaximumHashFunctions];
    m_hashProvider(key, hashes, m_specification.numberOfHashFunctions);
    return mightContainHashes(hashes);
}

pf::String GVBloomFilter::usageDescription() const
{
    uint64_t set = 0;
    for (auto byte : m_bitVector.bytes)
        set += std::popcount(byte);
    float share = static_cast<float>(set) / static_cast<float>(m_bitVector.byteCount() * 8) * 100.0f;
    return pf::format("%.2f%% of bits turned on.", static_cast<double>(share));
}

void GVBloomFilter::encodeWithCoder(pf::KeyedArchiver& archiver) const
{
    uint8_t record[GVBloomFilterSpecificationRecordSize];
    GVArchiveRecord::storeWord(record, static_cast<uint64_t>(m_specification.expectedNumberOfInsertions));
    GVArchiveRecord::storeDouble(record + 8, m_specification.loadFactor);
    GVArchiveRecord::storeWord(record + 16, static_cast<uint64_t>(m_specification.numberOfHashFunctions));
    archiver.encodeBytes(record, sizeof record, "specification");
    archiver.encodeBytes(m_bitVector.bytes.data(), m_bitVector.bytes.size(), "bytes");
}

std::shared_ptr<GVBloomFilter> GVBloomFilter::initWithCoder(pf::KeyedUnarchiver& coder)
{
    auto record = coder.decodeBytes("specification");
    auto bytes = coder.decodeBytes("bytes");
    // Every test reads byteCount × 8 bits with hashFunctions positions, so neither may come from the archive
    // unchecked.
    if (record.size() < GVBloomFilterSpecificationRecordSize || bytes.size() == 0) {
        coder.failWithError(nullptr);
        return nullptr;
    }
    GVBloomFilterSpecification specification;
    specification.expectedNumberOfInsertions = static_cast<int64_t>(GVArchiveRecord::loadWord(record.bytes()));
    specification.loadFactor = GVArchiveRecord::loadDouble(record.bytes() + 8);
    specification.numberOfHashFunctions = static_cast<int64_t>(GVArchiveRecord::loadWord(record.bytes() + 16));
    // The upper bound keeps the hash loops inside their seven-entry arrays. The insertion count
    // and load factor are only carried along, since the vector's length comes from the stored
    // bytes.
    if (specification.numberOfHashFunctions < 1
        || specification.numberOfHashFunctions > GVBloomFilterMaximumHashFunctions) {
        coder.failWithError(nullptr);
        return nullptr;
    }
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<GVBloomFilter>(new GVBloomFilter(specification, bytes.vector()));
}

void GVBloomFilter::allowInArchives(pf::KeyedUnarchiver::ClassList& classes)
{
    classes.allow("GVBloomFilter", [](pf::KeyedUnarchiver& coder) -> pf::CodingRef { return initWithCoder(coder); });
}
