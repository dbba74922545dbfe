#pragma once

#include <ostream>
#include <string>
#include <vector>

// The whole of feed-dump: "feed-dump [--quiet] [--extension-namespace SCHEME://HOST] FILE|URL". Parses the feed in
// FILE (a regular file, read in one go and bounded as a download is) or streamed from an http or https URL (its
// scheme in any letter case), and prints the feed model as JSON, or with --quiet only the format and the number of
// items. Answers the exit status: 0, 1 when the feed cannot be read, loaded or parsed (the reason on err: the file's,
// the transport's or the parser's own), 2 for a wrong command line. Never throws.
int runFeedDump(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
