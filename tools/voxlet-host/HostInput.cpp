#include "tools/voxlet-host/HostInput.h"

#include "platform/plist/PropertyList.h"
#include "platform/foundation/JSONReader.h"

#include <fstream>
#include <sstream>

namespace {

bool looksLikePropertyList(const std::string& bytes)
{
    if (bytes.rfind("bplist", 0) == 0)
        return true;
    auto start = bytes.find_first_not_of(" \t\r\n");
    return start != std::string::npos && bytes.compare(start, 1, "<") == 0;
}

std::string describe(const pf::ErrorRef& error)
{
    return error ? error->localizedDescription().utf8() : std::string("unknown error");
}

} // namespace

pf::Value HostInput::readFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read '" + path + "'";
        return {};
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string bytes = buffer.str();

    pf::ErrorRef readError;
    pf::Value value = looksLikePropertyList(bytes)
        ? pf::PropertyList::valueFromData(pf::Data::fromBytes(bytes), &readError)
        : pf::JSONReader::read(bytes, &readError);
    if (value.isNone())
        error = "cannot parse '" + path + "': " + describe(readError);
    return value;
}

pf::Value HostInput::readWord(const std::string& text)
{
    pf::Value value = pf::JSONReader::read(text);
    return value.isNone() ? pf::Value(text) : value;
}
