#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string_view>

namespace pf {

// Reads JSON text (RFC 8259) into a Value: objects become dictionaries (insertion order kept, a repeated key
// replaces the earlier value), arrays arrays, integers that fit int64 or uint64 stay integers, other numbers doubles,
// and null the null marker. Scenario files of the scripted services come in this form.
class JSONReader {
public:
    static constexpr const char* errorDomain = "JSONReaderErrorDomain";
    // Deeper nesting is refused rather than recursed into.
    static constexpr unsigned maximumDepth = 200;

    // None, with an error naming the byte offset, when the text is not one well-formed JSON value.
    static Value read(std::string_view text, ErrorRef* error = nullptr);
    // The longest file readFile takes: far above any scenario or list, short of what would strain memory.
    static constexpr uint64_t maximumFileSize = uint64_t(64) << 20;

    // None with an error when the file cannot be read (also when it is not a regular file or is longer than
    // maximumFileSize) or does not hold JSON.
    static Value readFile(const String& path, ErrorRef* error = nullptr);
};

} // namespace pf
