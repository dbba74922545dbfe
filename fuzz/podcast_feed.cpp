// The feed parser over any bytes: no crash, no hang, and every kept item has a title.
#include "framework/Utilities/GVPodcastParser.h"
#include "framework/Utilities/String+GVAdditions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto parser = GVPodcastParser::create();
    auto feed = parser->parseWithData(pf::Data(data, size));
    for (size_t index = 0; index < feed->items().size(); ++index) {
        const auto& item = feed->items()[index];
        // The item open at an error is kept as it was; every closed one went through post-processing.
        bool open = index + 1 == feed->items().size() && parser->parseError();
        if (!open && (item->title().isNull() || String_GVAdditions::isWhitespace(item->title())))
            abort();
    }
    return 0;
}
