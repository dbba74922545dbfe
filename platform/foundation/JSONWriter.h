#pragma once

#include "platform/foundation/Value.h"

#include <string>

// Writes a value as JSON text for tools and scenario records (UTF-8), keeping dictionary order. None and the null
// marker become null; dates become their seconds since 2001, data its base64 text, sets arrays, objects their
// description. A non-finite double, which JSON cannot hold, becomes null.
namespace pf {

class JSONWriter {
public:
    static std::string stringFromValue(const Value&, bool pretty = false);

private:
    static void write(std::string& out, const Value&, bool pretty, int depth);
    static void writeString(std::string& out, const String&);
};

} // namespace pf
