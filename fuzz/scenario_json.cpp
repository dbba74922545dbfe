// Feeds arbitrary bytes to the JSON reader: it must answer a value or an error, never crash, and what it reads
// must describe itself without failing.
#include "platform/foundation/JSONReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf::ErrorRef error;
    auto value = pf::JSONReader::read(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (value.isNone() && !error)
        std::abort(); // a refusal always says why
    (void)value.description();
    return 0;
}
