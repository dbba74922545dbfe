#pragma once

#include "platform/foundation/String.h"
#include "platform/text/Locale.h"

#include <cstdint>

namespace pf {

enum ByteCountFormatterCountStyle : int64_t {
    ByteCountFormatterCountStyleFile = 0, // 1000 bytes a kilobyte
    ByteCountFormatterCountStyleMemory = 1, // 1024
    ByteCountFormatterCountStyleDecimal = 2, // 1000
    ByteCountFormatterCountStyleBinary = 3, // 1024
};

// Byte counts for people: "512 bytes", "1 byte", "340 KB", "1.5 MB", "2.25 GB". Kilobytes show no fraction,
// megabytes one digit, larger units two; trailing zeros are dropped. An unknown style counts as the file style.
class ByteCountFormatter {
public:
    static String stringFromByteCount(int64_t byteCount, int64_t countStyle, const Locale& = Locale::current());
};

} // namespace pf
