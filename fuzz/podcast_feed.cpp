// The feed parser over any bytes: no crash, no hang, every kept item has a title, and what an item's texts answer
// before they are widened agrees with the strings they widen to.
#include "framework/Utilities/GVPodcastParser.h"
#include "framework/Utilities/String+GVAdditions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct TextField {
    const GVPodcastFeedText& (GVPodcastFeedItem::*text)() const;
    const pf::String& (GVPodcastFeedItem::*string)() const;
};

const TextField textFields[] = {
    { &GVPodcastFeedItem::authorText, &GVPodcastFeedItem::author },
    { &GVPodcastFeedItem::categoryText, &GVPodcastFeedItem::category },
    { &GVPodcastFeedItem::enclosureParameterStringText, &GVPodcastFeedItem::enclosureParameterString },
    { &GVPodcastFeedItem::enclosureURLText, &GVPodcastFeedItem::enclosureURL },
    { &GVPodcastFeedItem::guidText, &GVPodcastFeedItem::guid },
    { &GVPodcastFeedItem::itemDescriptionText, &GVPodcastFeedItem::itemDescription },
    { &GVPodcastFeedItem::mimeTypeText, &GVPodcastFeedItem::mimeType },
    { &GVPodcastFeedItem::titleText, &GVPodcastFeedItem::title },
    { &GVPodcastFeedItem::melvikTitleText, &GVPodcastFeedItem::melvikTitle },
    { &GVPodcastFeedItem::itemSummaryText, &GVPodcastFeedItem::itemSummary },
    { &GVPodcastFeedItem::episodeTypeText, &GVPodcastFeedItem::episodeType },
    { &GVPodcastFeedItem::webpageURLText, &GVPodcastFeedItem::webpageURL },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto parser = GVPodcastParser::create();
    auto feed = parser->parseWithData(pf::Data(data, size));
    for (size_t index = 0; index < feed->items().size(); ++index) {
        const auto& item = feed->items()[index];
        for (const auto& field : textFields) {
            const GVPodcastFeedText& text = (*item.*field.text)();
            bool null = text.isNull(), empty = text.isEmpty(), blank = text.isBlank();
            const pf::String& string = (*item.*field.string)();
            if (null != string.isNull() || empty != string.isEmpty()
                || blank != String_GVAdditions::isWhitespace(string))
                abort();
        }
        // The item open at an error is kept as it was; every closed one went through post-processing.
        bool open = index + 1 == feed->items().size() && parser->parseError();
        if (!open && (item->title().isNull() || String_GVAdditions::isWhitespace(item->title())))
            abort();
    }
    return 0;
}
