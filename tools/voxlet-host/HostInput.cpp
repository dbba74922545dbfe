/*
 * Reads files and command-line words as values and checks that paths are of the expected kind.
 * File contents are routed to the property list or the JSON reader by their first bytes, not by
 * the file's name. Failures come back as one-line reasons, and the error string is written only on
 * failure.
 */
#include "tools/voxlet-host/HostInput.h"

#include "platform/foundation/JSONReader.h"
#include "platform/fs/WholeFileReader.h"
#include "platform/plist/PropertyList.h"

#include <filesystem>

namespace {

bool looksLikePropertyList(std::string_view bytes)
{
    // The binary signature counts only at the very first byte, while the XML form may follow white
    // space.
    if (bytes.rfind("bplist", 0) == 0)
        return true;
    auto start = bytes.find_first_not_of(" \t\r\n");
    // JSON cannot start with '<', so the test does not take JSON for XML. Empty or blank input
    // counts as JSON.
    return start != std::string::npos && bytes.compare(start, 1, "<") == 0;
}

std::string describe(const pf::ErrorRef& error)
{
    return error ? error->localizedDescription().utf8() : std::string("unknown error");
}

namespace fs = std::filesystem;

// What stands at the path when it is not of the expected type; empty when it is.
std::string mismatch(const std::string& path, fs::file_type expected)
{
    std::error_code code;
    auto status = fs::status(path, code);
    // A missing path also sets the code; it is let through so that the switch can tell a broken
    // link from nothing at all.
    if (code && code != std::errc::no_such_file_or_directory)
        return "cannot be examined: " + code.message();
    switch (status.type()) {
    case fs::file_type::not_found:
        // The first status followed the link, so a link without a target looks missing. Examining
        // the path itself shows the difference.
        return fs::is_symlink(fs::symlink_status(path, code)) ? "is a link to nothing" : "does not exist";
    case fs::file_type::regular:
        return expected == fs::file_type::regular ? std::string() : "is a regular file, not a folder";
    case fs::file_type::directory:
        return expected == fs::file_type::directory ? std::string() : "is a folder, not a file";
    case fs::file_type::fifo:
        return "is a named pipe, not a " + std::string(expected == fs::file_type::directory ? "folder" : "file");
    case fs::file_type::socket:
        return "is a socket, not a " + std::string(expected == fs::file_type::directory ? "folder" : "file");
    case fs::file_type::block:
    case fs::file_type::character:
        return "is a device, not a " + std::string(expected == fs::file_type::directory ? "folder" : "file");
    default:
        return "is not a " + std::string(expected == fs::file_type::directory ? "folder" : "file");
    }
}

bool check(const std::string& path, const char* role, fs::file_type expected, std::string& error)
{
    std::string reason = mismatch(path, expected);
    if (reason.empty())
        return true;
    error = std::string(role) + " '" + path + "' " + reason;
    return false;
}

} // namespace

pf::Value HostInput::readFile(const std::string& path, std::string& error)
{
    // The JSON reader's size limit applies to property lists as well, because the format is
    // unknown until the bytes are read.
    pf::WholeFileReader::Result file = pf::WholeFileReader::read(path, pf::JSONReader::maximumFileSize);
    if (!file.isRead()) {
        error = "cannot read '" + path + "': " + file.reason();
        return {};
    }
    std::string_view bytes = file.view();

    pf::ErrorRef readError;
    pf::Value value = looksLikePropertyList(bytes)
        ? pf::PropertyList::valueFromData(pf::Data::fromBytes(bytes), &readError)
        : pf::JSONReader::read(bytes, &readError);
    // A value of None marks a failed parse for both readers, so one test covers them.
    if (value.isNone())
        error = "cannot parse '" + path + "': " + describe(readError);
    return value;
}

// A failed parse is no error here: "12" becomes a number and "true" a boolean, while "hello" is
// not JSON and stays text. To force a string, the word must include JSON quotes, as in "\"12\"".
pf::Value HostInput::readWord(const std::string& text)
{
    pf::Value value = pf::JSONReader::read(text);
    return value.isNone() ? pf::Value(text) : value;
}

bool HostInput::checkFile(const std::string& path, const char* role, std::string& error)
{
    return check(path, role, fs::file_type::regular, error);
}

bool HostInput::checkFolder(const std::string& path, const char* role, std::string& error)
{
    return check(path, role, fs::file_type::directory, error);
}
