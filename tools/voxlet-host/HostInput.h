#pragma once

#include "platform/foundation/Value.h"

#include <string>

// Files and words the host reads as values.
class HostInput {
public:
    // A JSON file, or a property list (XML or binary) when the bytes start like one. None with a one-line reason in
    // `error` when the file cannot be read or parsed.
    static pf::Value readFile(const std::string& path, std::string& error);
    // A command-line VALUE: its JSON reading when the text is one JSON value, else the text itself.
    static pf::Value readWord(const std::string& text);
};
