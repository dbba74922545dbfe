// The feed parser's date readers over any text: no crash, and the usual RFC 822 form read from the collected bytes
// is the date read from their string.
#include "framework/Utilities/GVPodcastParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto parser = GVPodcastParser::create();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pf::String text = pf::String::fromUTF8Lossy(bytes);
    GVPodcastParser::dateFromAtomDateString(text);
    parser->dateFromRSSDateString(text);
    auto quick = GVPodcastParser::dateFromCommonRSSDateForm(text.characters());
    auto fromBytes = GVPodcastParser::dateFromCommonRSSDateForm(bytes);
    if (fromBytes && text.utf8() == bytes && (!quick || quick->unixTime() != fromBytes->unixTime()))
        std::abort();
    return 0;
}
