/*
 * Converts a parsed feed into a generic value tree and then into JSON text. The channel dictionary
 * is filled property by property, with each item turned into a dictionary of its own and gathered
 * in one array. Two small helpers stand between the model and the tree, so that unset texts and
 * dates appear as null under their key instead of the key going missing.
 */
#include "tools/feed-dump/FeedJSON.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/JSONWriter.h"

#include <cmath>
#include <ctime>

namespace {

// Only a null string becomes null; an empty one stays an empty string, so a reader can tell an
// unset property from a blank one.
pf::Value text(const pf::String& value)
{
    return value.isNull() ? pf::Value::null() : pf::Value(value);
}

pf::Value date(const std::optional<pf::Date>& value)
{
    if (!value)
        return pf::Value::null();
    // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1 and prints
    // 1969-12-31T23:59:59Z, where a plain cast would give 0 and print 1970-01-01T00:00:00Z.
    double seconds = std::floor(value->unixTime());
    time_t clock = static_cast<time_t>(seconds);
    struct tm fields { };
    gmtime_r(&clock, &fields);
    // A date with a four-digit year takes 20 characters and the terminator. The Z in the format is
    // a literal, true because gmtime_r breaks the time down in UTC.
    char buffer[32];
    strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return pf::Value(pf::String(buffer));
}

pf::Value itemDictionary(const GVPodcastFeedItem& item)
{
    pf::Dictionary entry;
    entry.set("preferredCategoryFound", item.preferredCategoryFound());
    entry.set("author", text(item.author()));
    entry.set("byteSize", pf::Value(item.byteSize()));
    entry.set("category", text(item.category()));
    entry.set("duration", pf::Value(item.duration()));
    entry.set("enclosureParameterString", text(item.enclosureParameterString()));
    entry.set("enclosureURL", text(item.enclosureURL()));
    entry.set("isExplicit", item.isExplicit());
    entry.set("guid", text(item.guid()));
    entry.set("itemDescription", text(item.itemDescription()));
    entry.set("itemDescriptionSourceElement", text(item.itemDescriptionSourceElement()));
    entry.set("mimeType", text(item.mimeType()));
    entry.set("pubDate", date(item.pubDate()));
    entry.set("title", text(item.title()));
    entry.set("trackNum", pf::Value(static_cast<uint64_t>(item.trackNum())));
    entry.set("uti", text(item.uti()));
    entry.set("melvikTitle", text(item.melvikTitle()));
    entry.set("itemSummary", text(item.itemSummary()));
    entry.set("itemSummarySourceElement", text(item.itemSummarySourceElement()));
    entry.set("seasonNumber", pf::Value(item.seasonNumber()));
    entry.set("episodeNumber", pf::Value(item.episodeNumber()));
    entry.set("episodeType", text(item.episodeType()));
    entry.set("webpageURL", text(item.webpageURL()));
    return pf::Value(std::move(entry));
}

} // namespace

pf::Value feedDictionary(const GVPodcastFeed& feed)
{
    pf::Dictionary channel;
    channel.set("preferredCategoryFound", feed.preferredCategoryFound());
    channel.set("feedDescription", text(feed.feedDescription()));
    channel.set("author", text(feed.author()));
    channel.set("category", text(feed.category()));
    channel.set("imageURL", text(feed.imageURL()));
    channel.set("globalImageURL", text(feed.globalImageURL()));
    pf::Array items;
    // Items keep the order of the feed. Each pointer is dereferenced unchecked, so the feed must
    // hold no null items.
    for (const auto& item : feed.items())
        items.push_back(itemDictionary(*item));
    channel.set("items", pf::Value(std::move(items)));
    channel.set("provider", text(feed.provider()));
    channel.set("updatedFeedURL", text(feed.updatedFeedURL()));
    channel.set("title", text(feed.title()));
    channel.set("isExplicit", feed.isExplicit());
    channel.set("showType", text(feed.showType()));
    channel.set("webpageURL", text(feed.webpageURL()));
    return pf::Value(std::move(channel));
}

std::string feedJSON(const GVPodcastFeed& feed)
{
    // The closing newline is part of the result, so the caller writes the text out as it is.
    return pf::JSONWriter::stringFromValue(feedDictionary(feed), true) + "\n";
}
