// feed-dump [--quiet] [--extension-namespace SCHEME://HOST] FILE|URL: parses a podcast feed and prints the feed
// model as JSON.

#include "tools/feed-dump/FeedDump.h"

#include <iostream>

int main(int argc, char** argv)
{
    return runFeedDump(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
