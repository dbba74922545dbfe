// URL parsing, URL components, percent decoding and the query-item splitting rule, fed with arbitrary bytes.
// Besides not crashing, the round trips that callers rely on must hold.
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLComponents.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace pf;

static constexpr size_t maxInputSize = 4096;

static void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

static void exerciseURL(const URL& url)
{
    if (url.isNull())
        return;
    (void)url.scheme();
    (void)url.host();
    (void)url.port();
    (void)url.user();
    (void)url.password();
    (void)url.fragment();
    (void)url.path();
    (void)url.lastPathComponent();
    (void)url.pathExtension();
    (void)url.isFileURL();
    (void)url.appendingPathComponent("a b/%");
    (void)url.deletingLastPathComponent();
    (void)url.appendingPathExtension("mp3");
    (void)url.deletingPathExtension();

    URLComponents components(url);
    // Taking a parsed URL apart and putting it together again gives a URL with the same parts (an empty port,
    // "h:", is the one thing not kept).
    String rebuilt = components.string();
    require(!rebuilt.isNull());
    URL reparsed = URL::fromString(rebuilt);
    require(!reparsed.isNull() && URLComponents(reparsed) == components);
    require(rebuilt == url.absoluteString() || components.port() == std::nullopt);
    (void)components.query();
    auto items = components.queryItems();
    if (!items.empty()) {
        URLComponents rebuilt = components;
        rebuilt.setQueryItems(items);
        require(rebuilt.queryItems() == items);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Real URLs and queries are short; longer inputs only slow the search down without reaching new code.
    if (size > maxInputSize)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    String strict = String::fromUTF8(bytes);
    String text = String::fromUTF8Lossy(bytes);
    require(strict.isNull() || strict == text);
    require(text.utf8() == bytes || strict.isNull());

    URL url = URL::fromString(text);
    exerciseURL(url);
    if (!url.isNull())
        exerciseURL(URL::fromString("../x?y#z", url));
    exerciseURL(URL::fromString(text, URL::fromString("http://h/a/b?c")));

    // Percent encoding is undone exactly by decoding.
    String encoded = text.addingPercentEncoding(CharacterSet::urlQueryAllowed());
    require(encoded.removingPercentEncoding() == text);
    (void)text.removingPercentEncoding();

    // Any text set as a query reads back as that text and makes a URL.
    URLComponents components = *URLComponents::fromString("x://h/p");
    components.setQuery(text);
    require(components.query() == text);
    require(!components.url().isNull());
    try {
        components.setPercentEncodedQuery(text);
        require(!components.url().isNull());
        (void)components.queryItems();
    } catch (...) {
        // Rejecting text that is not a valid encoded query is the documented answer.
    }

    if (auto parsed = URLComponents::fromString(text))
        require(!parsed->url().isNull());
    return 0;
}
