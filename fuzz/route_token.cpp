#include "platform/assistant/SecurityConnection.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Tokens as the assistant hands them over: base64 text, then the connection's decoding. A token that decodes must
// encode back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // The demo key of the host's scenarios, so that the corpus holds tokens that decode.
    static bool configured = pf::SecurityConnection::configure(
        pf::Dictionary { { "key", "dm94bGV0LWhvc3QtZGVtby1rZXktbm90LXNlY3JldCE=" } });
    (void)configured;
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    pf::Data raw(bytes, size);
    for (const pf::Data& token : { pf::Data::fromBase64(text), raw }) {
        if (token.isNull())
            continue;
        pf::ErrorRef error;
        pf::Data plain = pf::SecurityConnection::transform(token, pf::SecurityConnection::Decode, &error);
        if (plain.isNull())
            continue;
        if (pf::SecurityConnection::transform(plain, pf::SecurityConnection::Encode) != token)
            __builtin_trap();
        (void)pf::String::fromUTF8(plain.view());
    }
    return 0;
}
