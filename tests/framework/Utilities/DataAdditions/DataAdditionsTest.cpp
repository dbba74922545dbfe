/*
 * Checks the Data helpers for Base64, raw deflate compression, hex text and digests, using known
 * vectors, round trips and input that must be refused. The bytes and randomBytes functions supply
 * samples, and zlibWrapped makes a stream of the wrong kind for the inflater. Refusal usually
 * shows as null data, which is distinct from empty data, so several checks look at exactly that
 * difference. Size limits are tested on both sides of the boundary.
 */
#include "framework/Utilities/Data+Base64.h"
#include "framework/Utilities/Data+GVAdditions.h"
#include "framework/Utilities/Data+Gzip.h"
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using pf::Data;
using pf::String;

namespace {

// A plain literal is measured up to its first zero byte, so binary samples below give their length
// explicitly.
Data bytes(std::string_view text)
{
    return Data::fromBytes(text);
}

Data randomBytes(size_t length, uint32_t seed)
{
    // This generator yields the same sequence for the same seed on every platform, so a failing
    // sample can be reproduced.
    std::mt19937 generator(seed);
    std::vector<uint8_t> result(length);
    for (auto& byte : result)
        byte = static_cast<uint8_t>(generator());
    return Data(std::move(result));
}

// A stream with a zlib header and checksum, which the raw reader must refuse.
Data zlibWrapped(const Data& data)
{
    // compressBound gives the worst-case size to allocate. compress2 then writes the real length
    // back into length, and the buffer is cut to it.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, data.bytes(), static_cast<uLong>(data.size()), 9);
    out.resize(length);
    return Data(std::move(out));
}

} // namespace

TEST(DataAdditions, Base64EncodingAndDecoding)
{
    const std::pair<const char*, const char*> vectors[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Data_Base64::base64Encoding(bytes(plain)), String(encoded)) << plain;
        EXPECT_EQ(Data_Base64::dataWithBase64EncodedString(encoded), bytes(plain)) << encoded;
    }
    Data all = randomBytes(1000, 7);
    EXPECT_EQ(Data_Base64::dataWithBase64EncodedString(Data_Base64::base64Encoding(all)), all);
    // The bits of fb ff split into 62, 63 and 60, which covers both + and / of the standard
    // alphabet.
    EXPECT_EQ(Data_Base64::base64Encoding(Data::fromBytes(std::string_view("\xfb\xff", 2))), String("+/8="));

    // Lenient about fill and white space anywhere, strict about everything else.
    EXPECT_EQ(Data_Base64::dataWithBase64EncodedString("Zm9v YmFy"), bytes("foobar"));
    EXPECT_EQ(Data_Base64::dataWithBase64EncodedString("Zm9vYmFy\n"), bytes("foobar"));
    EXPECT_EQ(Data_Base64::dataWithBase64EncodedString("Zg"), bytes("f"));
    // Fill is skipped and does not end the text, so this decodes as ZgZg: the values 25, 32, 25,
    // 32 pack into the bytes 66 06 60.
    EXPECT_EQ(
        Data_Base64::dataWithBase64EncodedString("Zg==Zg=="), Data::fromBytes(std::string_view("\x66\x06\x60", 3)));
    // Z and Zm9vY each leave a single character over, whose 6 bits cannot make a byte. The others
    // hold a character outside the alphabet or are null.
    const String invalid[] = { "Z", "Zm9v*", u"Zm9v\u00E9", "Zm9vY", String() };
    for (const auto& text : invalid)
        EXPECT_TRUE(Data_Base64::dataWithBase64EncodedString(text).isNull()) << text;
    EXPECT_FALSE(Data_Base64::dataWithBase64EncodedString("").isNull());
}

TEST(DataAdditions, DeflateRoundTrips)
{
    const Data samples[] = {
        bytes("a"),
        bytes(std::string(100000, 'x')),
        randomBytes(70000, 1), // incompressible and larger than one output step
        bytes("The quick brown fox jumps over the lazy dog"),
    };
    for (const auto& sample : samples) {
        Data compressed = Data_Gzip::gzipDeflate(sample);
        ASSERT_FALSE(compressed.isNull());
        EXPECT_EQ(Data_Gzip::gzipInflate(compressed), sample) << sample.size();
    }
    EXPECT_LT(Data_Gzip::gzipDeflate(bytes(std::string(100000, 'x'))).size(), 1000u);

    Data empty = Data::empty();
    // Empty data passes through unchanged in both directions, so no stream is made for it.
    EXPECT_EQ(Data_Gzip::gzipDeflate(empty), empty);
    EXPECT_EQ(Data_Gzip::gzipInflate(empty), empty);
}

TEST(DataAdditions, InflateRefusesBadStreamsAndBombs)
{
    Data text = bytes(std::string(5000, 'y') + "tail");
    Data compressed = Data_Gzip::gzipDeflate(text);
    EXPECT_TRUE(Data_Gzip::gzipInflate(zlibWrapped(text)).isNull());
    // Half a stream may well yield some bytes, but it lacks its end marker, so the partial output
    // is discarded.
    EXPECT_TRUE(Data_Gzip::gzipInflate(compressed.subdata(0, compressed.size() / 2)).isNull()); // truncated
    EXPECT_TRUE(Data_Gzip::gzipInflate(bytes("not a deflate stream at all")).isNull());

    // 64 MiB of zeros compress to a few tens of kilobytes; one byte more than the cap answers null.
    Data bomb = Data_Gzip::gzipDeflate(Data(std::vector<uint8_t>(Data_Gzip::maximumInflatedLength + 1, 0)));
    ASSERT_FALSE(bomb.isNull());
    EXPECT_LT(bomb.size(), 200000u);
    EXPECT_TRUE(Data_Gzip::gzipInflate(bomb).isNull());
    // Exactly at a cap is still fine.
    EXPECT_EQ(Data_Gzip::gzipInflate(compressed, text.size()), text);
    EXPECT_TRUE(Data_Gzip::gzipInflate(compressed, text.size() - 1).isNull());

    // Only output past the cap says so; a corrupt stream does not.
    struct Case {
        const char* name;
        Data stream;
        size_t limit;
        bool exceeded;
    };
    const Case cases[] = {
        { "past the cap", compressed, text.size() - 1, true },
        { "at the cap", compressed, text.size(), false },
        { "truncated", compressed.subdata(0, compressed.size() / 2), text.size(), false },
        { "not deflate", bytes("not a deflate stream at all"), text.size(), false },
    };
    for (const auto& c : cases) {
        // The flag starts as the opposite of the expected answer, so a call that leaves it
        // unwritten fails the row whether true or false is expected.
        bool exceeded = !c.exceeded;
        Data_Gzip::gzipInflate(c.stream, c.limit, &exceeded);
        EXPECT_EQ(exceeded, c.exceeded) << c.name;
    }
}

TEST(DataAdditions, HexAndDigests)
{
    EXPECT_EQ(Data_GVAdditions::gvDataFromHexString("0aFF"), Data::fromBytes(std::string_view("\x0a\xff", 2)));
    // A last digit without a partner is dropped, so 0aF gives the single byte 0a.
    EXPECT_EQ(Data_GVAdditions::gvDataFromHexString("0aF"), Data::fromBytes(std::string_view("\x0a", 1)));
    EXPECT_EQ(Data_GVAdditions::gvDataFromHexString(""), Data::empty());
    EXPECT_TRUE(Data_GVAdditions::gvDataFromHexString("zz").isNull());
    // The bad digit is the second of its pair, so both halves have to be checked.
    EXPECT_TRUE(Data_GVAdditions::gvDataFromHexString("0g").isNull());
    // A null string is treated as a caller's mistake and throws, whereas an empty string gives
    // empty data and bad digits give null.
    EXPECT_THROW(Data_GVAdditions::gvDataFromHexString(String()), pf::Exception);
    EXPECT_EQ(Data_GVAdditions::hexString(Data::fromBytes(std::string_view("\x0a\xff", 2))), String("0aff"));
    EXPECT_EQ(Data_GVAdditions::hexString(Data::empty()), String(""));

    struct Vector {
        std::string input;
        const char* md5;
        const char* sha1;
    };
    // MD5 is printed in upper case and SHA-1 in lower case, and the comparison is exact. The last
    // input, 1000000 bytes, makes 15 full pieces of 65536 and a rest of 16960, so state must carry
    // across pieces.
    const Vector vectors[] = {
        { "abc", "900150983CD24FB0D6963F7D28E17F72", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6",
            "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12" },
        // Larger than one 64 KiB piece.
        { std::string(1000000, 'a'), "7707D6AE4E027C70EEA2A935C2296F21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
    };
    for (const auto& vector : vectors) {
        EXPECT_EQ(Data_GVAdditions::md5(bytes(vector.input)), String(vector.md5));
        EXPECT_EQ(Data_GVAdditions::sha1(bytes(vector.input)), String(vector.sha1));
    }
    // The two digests part ways on empty data: MD5 answers null, while SHA-1 answers the digest of
    // no input.
    EXPECT_TRUE(Data_GVAdditions::md5(Data::empty()).isNull());
    EXPECT_EQ(Data_GVAdditions::sha1(Data::empty()), String("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}
