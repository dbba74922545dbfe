// Raw deflate streams from the cloud sync records: any bytes must inflate to data or to nothing, never past the
// cap, and what inflates must survive a deflate round trip.
#include "framework/Utilities/Data+Gzip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A small cap keeps each run fast; the cap logic is the same at any size.
    constexpr size_t limit = 1 << 20;
    pf::Data input(data, size);
    pf::Data inflated = Data_Gzip::gzipInflate(input, limit);
    if (inflated.isNull() || inflated.isEmpty())
        return 0;
    if (inflated.size() > limit)
        __builtin_trap();
    pf::Data again = Data_Gzip::gzipInflate(Data_Gzip::gzipDeflate(inflated), limit);
    if (again != inflated)
        __builtin_trap();
    return 0;
}
