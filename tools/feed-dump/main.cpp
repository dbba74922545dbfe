// feed-dump FILE: parses a podcast feed and prints the feed model as JSON.

#include "framework/Utilities/GVPodcastParser.h"
#include "tools/feed-dump/FeedJSON.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

const char* const usage = "usage: feed-dump FILE\n"
                          "Parses the RSS 2.0 or Atom podcast feed in FILE and prints the feed model as JSON.\n"
                          "Exits with status 1 when the feed cannot be read or does not parse.\n";

int fail(const std::string& message)
{
    std::cerr << "feed-dump: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::cout << usage;
        return 0;
    }
    if (argc != 2) {
        std::cerr << usage;
        return 2;
    }
    std::string source = argv[1];
    std::ifstream file(source, std::ios::binary);
    if (!file)
        return fail("cannot open " + source);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto parser = GVPodcastParser::create();
    auto feed = parser->parseWithData(pf::Data::fromBytes(bytes));
    if (auto error = parser->parseError())
        return fail(source + " does not parse: " + error->localizedDescription().utf8());
    if (parser->feedType() < 0)
        return fail(source + " is neither an RSS nor an Atom feed");
    std::cout << feedJSON(*feed);
    return 0;
}
