// Property lists come from other apps' containers: any bytes must give a value or an error, never a crash, and a
// value that was read must write back out and read again.
#include "platform/plist/PropertyList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using pf::PropertyList;
    pf::ErrorRef error;
    pf::Value value = PropertyList::valueFromData(pf::Data(data, size), &error);
    if (value.isNone() != static_cast<bool>(error))
        std::abort();
    if (value.isNone())
        return 0;
    for (auto format : { PropertyList::Format::Binary, PropertyList::Format::XML }) {
        pf::Data written = PropertyList::dataFromValue(value, format);
        if (!written.isNull() && PropertyList::valueFromData(written).isNone())
            std::abort();
    }
    return 0;
}
