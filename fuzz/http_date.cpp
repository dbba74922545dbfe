// HTTP dates from servers (Last-Modified and the like): any text must read as a date or as nothing, and a date
// that was read must come back from its own RFC 1123 text.
#include "framework/Utilities/Date+DateRFC1123.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf::String text = pf::String::fromUTF8Lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    auto date = Date_DateRFC1123::dateFromRFC1123(text);
    if (!date)
        return 0;
    pf::String written = Date_DateRFC1123::rfc1123String(*date);
    // Years 1 to 9999 have a four-digit RFC 1123 form, which must read back as the same moment.
    double seconds = date->timeIntervalSinceReferenceDate();
    if (seconds >= -63113904000.0 && seconds < 252423993600.0) {
        auto again = Date_DateRFC1123::dateFromRFC1123(written);
        if (!again || *again != *date)
            __builtin_trap();
    }
    return 0;
}
