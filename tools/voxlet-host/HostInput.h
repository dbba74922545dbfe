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

    // False with a one-line reason that says what the path is instead ("scenario file 'x' is a folder, not a
    // file", "container folder 'y' does not exist") unless it names a regular file, or a folder. Links are followed.
    static bool checkFile(const std::string& path, const char* role, std::string& error);
    static bool checkFolder(const std::string& path, const char* role, std::string& error);
};
