// Format strings can come from string tables: any of them, with any arguments, must format without reading
// what was not passed.
#include "platform/foundation/Format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf::String format = pf::String::fromUTF8Lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)pf::format(format, {});
    (void)pf::format(format,
        { 42, -7L, 3.5, "text", pf::String("string"), pf::Value(pf::Array { 1, "x" }), nullptr, 'c', 1u << 31 });
    return 0;
}
