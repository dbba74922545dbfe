/*
 * Turns bytes into hexadecimal text and back, and computes SHA-1 and MD5 digests as hexadecimal
 * text. Both digests run through one helper that drives OpenSSL and then through the shared hex
 * writer, which differs between them only in the digit set passed in. A failure at any step yields
 * a null result, not partial output.
 */
#include "framework/Utilities/Data+GVAdditions.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/HexDigit.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace Data_GVAdditions {

pf::Data gvDataFromHexString(const pf::String& text)
{
    PF_ASSERT_PARAM(!text.isNull());
    const auto& chars = text.characters();
    // The integer division drops a trailing odd digit: "abc" makes one byte, 0xAB.
    std::vector<uint8_t> bytes(chars.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = pf::hexDigitValue(chars[2 * i]);
        int low = pf::hexDigitValue(chars[2 * i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return pf::Data(std::move(bytes));
}

static pf::String hex(const uint8_t* bytes, size_t length, const char* digits)
{
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // High half first and always two digits, so 0x0F becomes "0f".
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return pf::String(text);
}

pf::String hexString(const pf::Data& data)
{
    return hex(data.bytes(), data.size(), "0123456789abcdef");
}

// Fed in 64 KiB pieces so that no single update call sees more than a piece.
static bool digest(const EVP_MD* type, const pf::Data& data, unsigned char* out, unsigned* outLength)
{
    // The smart pointer frees the context on the early returns too.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), type, nullptr) != 1)
        return false;
    constexpr size_t piece = 65536;
    for (size_t offset = 0; offset < data.size(); offset += piece) {
        // The last piece is just the remainder. Empty data makes no update call, and finalising
        // then gives the digest of the empty message.
        if (EVP_DigestUpdate(context.get(), data.bytes() + offset, std::min(piece, data.size() - offset)) != 1)
            return false;
    }
    return EVP_DigestFinal_ex(context.get(), out, outLength) == 1;
}

pf::String sha1(const pf::Data& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!digest(EVP_sha1(), data, out, &length))
        return {};
    return hex(out, length, "0123456789abcdef");
}

pf::String md5(const pf::Data& data)
{
    if (data.isEmpty())
        return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!digest(EVP_md5(), data, out, &length))
        return {};
    return hex(out, length, "0123456789ABCDEF");
}

} // namespace Data_GVAdditions
