// feed-dump FILE|URL: parses a podcast feed and prints the feed model as JSON.

#include "framework/Utilities/GVPodcastParser.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "tools/feed-dump/FeedJSON.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

const char* const usage = "usage: feed-dump FILE|URL\n"
                          "Parses the RSS 2.0 or Atom podcast feed in FILE, or streamed from an http or https URL,\n"
                          "and prints the feed model as JSON.\n"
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
    auto parser = GVPodcastParser::create();
    std::shared_ptr<GVPodcastFeed> feed;
    if (source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0) {
        pf::URL url = pf::URL::fromString(pf::String(source));
        if (url.isNull())
            return fail("not a URL: " + source);
        // The completion runs off the main thread; the main loop carries the operation queue until then.
        parser->parseStreamFromURL(url, [&feed](std::shared_ptr<GVPodcastFeed> parsed) {
            pf::dispatch::Queue::main()->async([&feed, parsed] {
                feed = parsed;
                pf::dispatch::RunLoop::stopMain();
            });
        });
        pf::dispatch::RunLoop::runMain();
    } else {
        std::ifstream file(source, std::ios::binary);
        if (!file)
            return fail("cannot open " + source);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        feed = parser->parseWithData(pf::Data::fromBytes(bytes));
    }
    if (auto error = parser->parseError())
        return fail(source + " does not parse: " + error->localizedDescription().utf8());
    if (parser->feedType() < 0)
        return fail(source + " is neither an RSS nor an Atom feed");
    std::cout << feedJSON(*feed);
    return 0;
}
