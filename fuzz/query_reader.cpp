// Feeds arbitrary bytes to the query-dictionary reader and writer, to the URL query operations and to the
// playback-queue identifier reader and builders. Besides not crashing, it checks the properties the identifier
// format relies on and aborts when one fails.
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLComponents.h"
#include "plugin/URL+Mutable.h"
#include "plugin/URLUtil.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr size_t maxInputSize = 4096;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "query_reader: %s\n", what);
        std::abort();
    }
}

void readQuery(const pf::String& text)
{
    auto dictionary = URLUtil::queryStringToQueryDictionary(text);
    size_t parts = text.isNull() ? 0 : 1;
    for (char16_t unit : text.characters())
        parts += unit == u'&';
    check(dictionary.size() <= parts, "more keys than parts");
    check(text.isNull() || !dictionary.isEmpty(), "a non-null query gave no key");
    for (const auto& [key, value] : dictionary)
        check(value.isString() || value.isNull(), "a value that is neither text nor the null marker");

    auto written = URLUtil::dictionaryToQueryString(dictionary);
    check(written.isNull() == dictionary.isEmpty(), "writer disagrees with emptiness");
    check(written.isNull() || written.hasPrefix("?"), "written query lacks its leading mark");
}

void readURL(const pf::String& text)
{
    auto url = pf::URL::fromString(text);
    auto dictionary = URL_Mutable::queryAsDictionary(url);
    check(!url.isNull() || dictionary.isEmpty(), "a null URL has a query");

    auto appended = URL_Mutable::URLByAppendingQueryParameters(url, { { "k", text }, { "flag", pf::Value::null() } });
    if (!url.isNull() && !appended.isNull()) {
        auto back = URL_Mutable::queryAsDictionary(appended);
        check(!back.isEmpty(), "appending left no query");
    }
    auto keys = dictionary.keys();
    auto removed = URL_Mutable::URLByRemovingQueryParameters(url, keys);
    (void)removed;

    auto components = MTPlaybackIdentifierUtil::componentsForURL(text);
    check(components && components->commandType() <= 2, "command type out of range");
    check(components->playbackOrder() >= 0 && components->playbackOrder() <= 2, "order out of range");
    (void)MTPlaybackIdentifierUtil::isLocalSetPlaybackQueueURL(text);
    (void)MTPlaybackIdentifierUtil::isSubscribeCommandURL(text);
}

// Whatever the value, the identifier must carry it whole: a query-item decoder gives it back unchanged.
void buildIdentifier(const pf::String& value)
{
    auto identifier = MTPlaybackIdentifierUtil::localPlaybackQueueIdentifierForStationUuid(value);
    if (value.isEmpty()) {
        check(identifier.isNull(), "an identifier without a uuid");
        return;
    }
    // Text with a lone surrogate has no UTF-8 form to encode.
    if (value.addingPercentEncoding(pf::CharacterSet()).isNull())
        return;
    check(!identifier.isNull(), "no identifier for a uuid");
    auto parsed = pf::URLComponents::fromString(identifier);
    check(parsed.has_value(), "identifier does not parse");
    auto items = parsed->queryItems();
    check(items.size() == 1 && items[0].name == pf::String("uuid") && items[0].value == value,
        "identifier does not carry its value whole");
    auto components = MTPlaybackIdentifierUtil::componentsForURL(identifier);
    check(components->commandType() == 2, "station identifier read back as another command");
    check(components->stationUuid().removingPercentEncoding() == value, "station uuid read back changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Real URLs and queries are short; longer inputs only slow the search down without reaching new code.
    if (size > maxInputSize)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto strict = pf::String::fromUTF8(bytes); // null on invalid UTF-8
    auto lossy = pf::String::fromUTF8Lossy(bytes);

    readQuery(strict);
    readQuery(lossy);
    readURL(lossy);
    readURL(pf::String("podcasts://playItem?") + lossy);
    buildIdentifier(lossy);
    return 0;
}
