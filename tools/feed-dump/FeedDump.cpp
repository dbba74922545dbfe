/*
 * Turns a command line into one feed parse and its printed result. The arguments are first read
 * into an options record, and a wrong one ends the run with status 2 before anything is loaded.
 * The source is then either streamed as a URL, with the main run loop turning until the completion
 * arrives, or read whole from disk; both ways end in the same parser object. That parser's error
 * is looked at first, then its feed type, and only then is the feed printed. Exceptions thrown by
 * the dump are caught at the entry point and become status 1.
 */
#include "tools/feed-dump/FeedDump.h"

#include "framework/Utilities/GVPodcastParser.h"
#include "framework/Utilities/GVXMLStreamOperation.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/WholeFileReader.h"
#include "platform/net/URLError.h"
#include "tools/feed-dump/FeedJSON.h"

#include <cstdlib>
#include <exception>

namespace {

const char* const usage
    = "usage: feed-dump [--quiet] [--extension-namespace SCHEME://HOST] FILE|URL\n"
      "Parses the RSS 2.0 or Atom podcast feed in FILE, or streamed from an http or https URL,\n"
      "and prints the feed model as JSON.\n"
      "  --quiet                 parse only; print the format and the number of items\n"
      "  --extension-namespace   the scheme and host of the podcast extension namespace\n"
      "                          (default: the GVPodcastExtensionNamespace setting, or http://www.melvik.com)\n"
      "Exits with status 1 when the feed cannot be read, loaded or parsed.\n";

// A source of the form "scheme://...": a URL, whatever its scheme, which the loader then takes or refuses.
bool looksLikeURL(const std::string& source)
{
    // A separator at position 0 means an empty scheme, so "://host" counts as a file name.
    size_t separator = source.find("://");
    if (separator == std::string::npos || separator == 0)
        return false;
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(source[0]))
        return false;
    for (size_t index = 1; index < separator; ++index) {
        char c = source[index];
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// An empty extensionNamespace means the option was not given, so the environment is left as it is.
struct Options {
    bool quiet { false };
    std::string extensionNamespace;
    std::string source;
};

int fail(std::ostream& err, const std::string& message)
{
    err << "feed-dump: " << message << "\n";
    return 1;
}

int dump(const Options& options, std::ostream& out, std::ostream& err)
{
    // The namespace travels through the process environment, so it outlives this call. It is set
    // ahead of creating the parser, so that it is in place whenever the parser looks it up.
    if (!options.extensionNamespace.empty())
        setenv(GVPodcastParser::kGVPodcastExtensionNamespaceKey, options.extensionNamespace.c_str(), 1);
    const std::string& source = options.source;
    auto parser = GVPodcastParser::create();
    std::shared_ptr<GVPodcastFeed> feed;
    if (looksLikeURL(source)) {
        pf::URL url = pf::URL::fromString(pf::String::fromUTF8Lossy(source));
        if (url.isNull())
            return fail(err, "not a URL: " + source);
        // The completion runs off the main thread; the main loop carries the operation queue until then.
        parser->parseStreamFromURL(url, [&feed](std::shared_ptr<GVPodcastFeed> parsed) {
            // The hop to the main queue means feed is written on the thread that reads it
            // afterwards. Capturing this local by reference works because runMain holds the
            // function open until stopMain, which follows the assignment.
            pf::dispatch::Queue::main()->async([&feed, parsed] {
                feed = parsed;
                pf::dispatch::RunLoop::stopMain();
            });
        });
        pf::dispatch::RunLoop::runMain();
    } else {
        pf::WholeFileReader::Result file
            = pf::WholeFileReader::read(source, GVXMLStreamOperation::defaultMaximumDocumentLength);
        if (!file.isRead())
            return fail(err, "cannot read " + source + ": " + file.reason());
        feed = parser->parseWithData(pf::Data(std::move(file.bytes)));
    }
    // The error is tested before the feed, so a failed load is reported with its own reason and
    // not as an unknown feed type. The error's domain tells a transport failure from a document
    // that does not parse.
    if (const pf::ErrorRef& error = parser->parseError()) {
        std::string reason = error->localizedDescription().utf8();
        if (error->domain() == pf::String(pf::URLErrorDomain))
            return fail(err, "cannot load " + source + ": " + reason);
        return fail(err, source + " does not parse: " + reason);
    }
    if (parser->feedType() < 0 || !feed)
        return fail(err, source + " is neither an RSS nor an Atom feed");
    if (options.quiet)
        out << (parser->feedType() == 0 ? "rss" : "atom") << ": " << feed->items().size() << " items\n";
    else
        out << feedJSON(*feed);
    return 0;
}

} // namespace

int runFeedDump(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    Options options;
    bool sourceGiven = false;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            out << usage;
            return 0;
        }
        if (argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "--extension-namespace") {
            // The size test comes first and short-circuits, so the next argument is read only when
            // there is one.
            if (index + 1 == arguments.size()
                || !GVPodcastParser::isSchemeAndHost(pf::String::fromUTF8Lossy(arguments[index + 1]))) {
                err << "feed-dump: --extension-namespace takes SCHEME://HOST\n" << usage;
                return 2;
            }
            // The increment consumes the value, so the loop does not take it for the source.
            options.extensionNamespace = arguments[++index];
        } else if (!sourceGiven && (argument.empty() || argument[0] != '-' || argument == "-")) {
            // A lone "-" or an empty argument is taken as a source name like any other. A second
            // source fails the condition above and ends in the usage text.
            options.source = argument;
            sourceGiven = true;
        } else {
            err << usage;
            return 2;
        }
    }
    if (!sourceGiven) {
        err << usage;
        return 2;
    }
    try {
        return dump(options, out, err);
    } catch (const std::exception& exception) {
        return fail(err, options.source + ": " + exception.what());
    } catch (...) {
        return fail(err, options.source + ": an unknown failure");
    }
}
