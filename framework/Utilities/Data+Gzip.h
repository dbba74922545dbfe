#pragma once

#include "platform/foundation/Data.h"

#include <cstddef>

// Raw deflate streams (no zlib or gzip header, no checksum), as the cloud sync records carry them.
namespace Data_Gzip {

// Inflated output beyond this many bytes is refused, so a small hostile stream cannot exhaust memory.
inline constexpr size_t maximumInflatedLength = 64u * 1024 * 1024;

// Level 9, memory level 9; the receiver itself when empty; null when the compressor cannot be set up.
pf::Data gzipDeflate(const pf::Data&);
// The receiver itself when empty; null for a corrupt, truncated or wrapped stream and for output beyond the limit,
// which sets exceededLimit when given (a corrupt stream leaves it false).
pf::Data gzipInflate(const pf::Data&, size_t limit = maximumInflatedLength, bool* exceededLimit = nullptr);

} // namespace Data_Gzip
