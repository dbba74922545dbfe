/*
 * Checks how a Bloom filter sizes itself, which specifications it takes, how it hashes characters
 * and how it survives archiving. The lookup tests build a filter from a specification and a hash
 * provider, add keys through pointers, then ask about the same keys and about others. The archive
 * tests write a filter with the keyed archiver and read it back against a list of allowed classes.
 * For fields the reader has to turn down, a fake archivable object is written in place of a real
 * filter.
 */
#include "framework/Indexing/GVBloomFilter.h"

#include "platform/foundation/Exception.h"
#include "platform/plist/KeyedArchiver.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>

namespace {

GVBloomFilterSpecification specification(int64_t insertions, double loadFactor, int64_t hashes)
{
    return { insertions, loadFactor, hashes };
}

pf::KeyedUnarchiver::ClassList bloomClasses()
{
    pf::KeyedUnarchiver::ClassList classes;
    GVBloomFilter::allowInArchives(classes);
    return classes;
}

// A filter archive written field by field, so that tests can make the fields a writer never would.
class FakeBloomFilter : public pf::Coding {
public:
    FakeBloomFilter(std::vector<uint8_t> record, std::vector<uint8_t> bytes)
        : m_record(std::move(record))
        , m_bytes(std::move(bytes))
    {
    }
    // Claiming the real class name makes the reader build a GVBloomFilter from these fields, so
    // its own checks run on them.
    pf::String archiveClassName() const override { return "GVBloomFilter"; }
    void encodeWithCoder(pf::KeyedArchiver& archiver) const override
    {
        archiver.encodeBytes(m_record.data(), m_record.size(), "specification");
        archiver.encodeBytes(m_bytes.data(), m_bytes.size(), "bytes");
    }

private:
    std::vector<uint8_t> m_record;
    std::vector<uint8_t> m_bytes;
};

// Packs a specification as three little-endian 64-bit fields at offsets 0, 8 and 16, 24 bytes in
// all. The load factor goes in as its raw bit pattern, so a NaN or an infinity would pass through
// unchanged.
std::vector<uint8_t> record(int64_t insertions, double loadFactor, int64_t hashes)
{
    std::vector<uint8_t> bytes(24);
    auto store = [&](size_t offset, uint64_t value) {
        // Writes the lowest byte first whatever the host's byte order: 10 becomes 0A followed by
        // seven zero bytes.
        for (int i = 0; i < 8; ++i)
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    store(0, static_cast<uint64_t>(insertions));
    store(8, std::bit_cast<uint64_t>(loadFactor));
    store(16, static_cast<uint64_t>(hashes));
    return bytes;
}

} // namespace

TEST(GVBloomFilterTest, SizingRequestsAndAllocatorClasses)
{
    // No insertions still ask for one byte, so the bit vector is not empty. At load factor 1.0,
    // 100 insertions ask for 12 bytes, which is 100 / 8 = 12.5 with the fraction dropped.
    EXPECT_EQ(GVBloomFilter::requestedByteCount(specification(0, 1.0, 1)), 1u);
    EXPECT_EQ(GVBloomFilter::requestedByteCount(specification(100, 1.0, 1)), 12u);
    // The good size depends on the platform's allocator, so only the lower bound can be tested.
    EXPECT_GE(GVBloomFilter::allocatorGoodSize(12), 12u);
    EXPECT_GE(GVBloomFilter::allocatorGoodSize(1000), 1000u);
    GVBloomFilter empty(specification(0, 1.0, 1), GVBloomFilterStringHashProvider());
    EXPECT_GE(empty.indexSize(), 1);
    EXPECT_EQ(empty.usageDescription(), pf::String("0.00% of bits turned on."));
}

TEST(GVBloomFilterTest, SpecificationChecks)
{
    struct Case {
        GVBloomFilterSpecification specification;
        const char* reason; // null: accepted
    };
    // The hash counts sit on both edges of the range: 0 and 8 are refused, 7 is taken. NaN needs
    // its own row because each ordered comparison with it is false, so a test for "<= 0" would let
    // it through.
    const Case cases[] = {
        { specification(-1, 1.0, 1), "expectedNumberOfInsertions should be >= 0." },
        { specification(10, 1.0, 0), "numberOfHashFunctions should be > 0." },
        { specification(10, 1.0, 8), "numberOfHashFunctions should be <= 7." },
        { specification(10, 0.0, 1), "loadFactor should be > 0.0." },
        { specification(10, std::nan(""), 1), "loadFactor should be > 0.0." },
        { specification(10, 1.0, 7), nullptr },
    };
    for (auto& [spec, reason] : cases) {
        if (!reason) {
            EXPECT_NO_THROW(GVBloomFilter(spec, GVBloomFilterInt64HashProvider()));
            continue;
        }
        try {
            GVBloomFilter filter(spec, GVBloomFilterInt64HashProvider());
            // Reached only when the constructor did not throw; without it an accepted bad
            // specification would pass unnoticed.
            ADD_FAILURE() << "accepted: " << reason;
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.reason(), pf::String(reason));
        }
    }
}

TEST(GVBloomFilterTest, AddedKeysAreFoundAndOthersMostlyNot)
{
    GVBloomFilter filter(specification(1000, 10.0, 3), GVBloomFilterInt64HashProvider());
    for (int64_t key = 0; key < 1000; ++key)
        filter.addKey(&key);
    int falsePositives = 0;
    for (int64_t key = 0; key < 1000; ++key)
        EXPECT_TRUE(filter.mightContainKey(&key));
    // These keys do not overlap the 1000 added ones, so each hit is a false positive. A Bloom
    // filter may give some, hence a loose bound of 2000 in 10000, but it may not miss an added
    // key, hence the strict check above.
    for (int64_t key = 1000000; key < 1010000; ++key)
        falsePositives += filter.mightContainKey(&key);
    EXPECT_LT(falsePositives, 10000 / 5);
}

TEST(GVBloomFilterTest, CharacterHashesReadRotatedCharacters)
{
    const char16_t ab[] = u"ab";
    const char16_t ba[] = u"ba";
    uint64_t hashAB[2], hashBA[2];
    GVBloomFilterCharacterHashes(ab, 2, hashAB, 2);
    GVBloomFilterCharacterHashes(ba, 2, hashBA, 2);
    // Each step multiplies by 33 and adds a character. The first hash reads a, b; the second has
    // another seed and starts one character later, wrapping round to read b, a.
    EXPECT_EQ(hashAB[0], (0x1afa82f3983e0fa2ull * 33 + u'a') * 33 + u'b');
    EXPECT_EQ(hashAB[1], (0x7e132804dadb4424ull * 33 + u'b') * 33 + u'a');
    EXPECT_NE(hashAB[1], hashBA[0]) << "same characters, another seed";
    uint64_t none[1];
    GVBloomFilterCharacterHashes(ab, 0, none, 1);
    // With no characters the loop adds nothing, so the hash is the bare seed.
    EXPECT_EQ(none[0], 0x1afa82f3983e0fa2ull);

    pf::String text("ab");
    uint64_t viaString[2];
    GVBloomFilterStringHashProvider()(&text, viaString, 2);
    EXPECT_EQ(viaString[0], hashAB[0]);
}

TEST(GVBloomFilterTest, ArchiveRoundTripAnswersAlike)
{
    // The filter read back hashes characters, so the original has to use the character provider
    // too, or the two would answer differently for the same key.
    GVBloomFilter filter(specification(200, 4.0, 3), GVBloomFilterCharacterHashProvider());
    std::vector<pf::String> keys;
    for (int i = 0; i < 200; ++i)
        keys.push_back(pf::String::number(i * 7919));
    for (auto& key : keys) {
        // The key only points into the string's characters, so the string has to stay alive while
        // the key is in use.
        GVCharacterKey characterKey { key.characters().data(), static_cast<int64_t>(key.length()) };
        filter.addKey(&characterKey);
    }
    auto data = pf::KeyedArchiver::archivedData(filter);
    pf::ErrorRef error;
    auto read = pf::KeyedUnarchiver::unarchivedObjectOfClass<GVBloomFilter>(bloomClasses(), data, &error);
    ASSERT_NE(read, nullptr) << (error ? error->description() : pf::String());
    EXPECT_EQ(read->indexSize(), filter.indexSize());
    EXPECT_EQ(read->usageDescription(), filter.usageDescription());
    // Of these numbers only 0 was added, as the next key is 7919. The rest compare false positives
    // as well, which agree only if the bits and the hashing came through unchanged.
    for (int i = 0; i < 2000; ++i) {
        auto key = pf::String::number(i);
        GVCharacterKey characterKey { key.characters().data(), static_cast<int64_t>(key.length()) };
        EXPECT_EQ(read->mightContainKey(&characterKey), filter.mightContainKey(&characterKey)) << i;
    }
}

TEST(GVBloomFilterTest, BadArchivesAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        std::vector<uint8_t> bytes;
    };
    auto shortRecord = record(10, 1.0, 1);
    // One byte less than the three fields need.
    shortRecord.resize(23);
    const Case cases[] = {
        { "no hash function", record(10, 1.0, 0), { 1, 2 } },
        { "eight hash functions", record(10, 1.0, 8), { 1, 2 } },
        { "negative hash count", record(10, 1.0, -3), { 1, 2 } },
        { "empty vector", record(10, 1.0, 1), {} },
        { "short specification", shortRecord, { 1, 2 } },
    };
    for (auto& [what, spec, bytes] : cases) {
        auto data = pf::KeyedArchiver::archivedData(FakeBloomFilter(spec, bytes));
        pf::ErrorRef error;
        EXPECT_EQ(pf::KeyedUnarchiver::unarchivedObject(bloomClasses(), data, &error), nullptr) << what;
        EXPECT_NE(error, nullptr) << what;
    }
    // With all eight bits of the single byte set, whichever bits the seven hashes pick are on, so
    // a key that was never added is reported as possible.
    auto good = pf::KeyedArchiver::archivedData(FakeBloomFilter(record(10, 1.0, 7), { 0xFF }));
    auto read = pf::KeyedUnarchiver::unarchivedObjectOfClass<GVBloomFilter>(bloomClasses(), good);
    ASSERT_NE(read, nullptr);
    GVCharacterKey key { u"abcd", 4 }; // archived filters always hash characters
    EXPECT_TRUE(read->mightContainKey(&key)) << "all bits set";
}

TEST(GVBloomFilterTest, ClassesOutsideTheAllowListAreRefused)
{
    GVBloomFilter filter(specification(10, 1.0, 1), GVBloomFilterCharacterHashProvider());
    auto data = pf::KeyedArchiver::archivedData(filter);
    pf::ErrorRef error;
    // An empty list allows no class, so even a well-formed archive is refused, and with a
    // different code from data that is no archive at all.
    EXPECT_EQ(pf::KeyedUnarchiver::unarchivedObject(pf::KeyedUnarchiver::ClassList(), data, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), pf::KeyedArchiverClassNotAllowed);
    EXPECT_EQ(
        pf::KeyedUnarchiver::unarchivedObject(bloomClasses(), pf::Data::fromBytes("not an archive"), &error), nullptr);
    EXPECT_EQ(error->code(), pf::KeyedArchiverNotAnArchive);
}
