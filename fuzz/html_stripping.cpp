// Untrusted HTML through the safe conversion and the stripper: no crash, and no link but one with a host and a
// network scheme survives.
#include "framework/Utilities/AttributedString+GVAdditions.h"
#include "framework/Utilities/GVHTMLStripper.h"
#include "platform/foundation/URL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf::String html = pf::String::fromUTF8Lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    // The result is ignored; this call only has to survive the input.
    GVHTMLStripper::extractPlainTextBody(html);
    auto text = AttributedString_GVAdditions::safeAttributedStringWithHTML(html, std::nullopt);
    if (!text)
        return 0;
    text->enumerateAttributes({ 0, text->length() }, [](const pf::Attributes& attributes, pf::Range, bool&) {
        for (const auto& [name, value] : attributes) {
            if (name == pf::String(pf::ParagraphStyleAttributeName))
                continue;
            // An allowlist: beyond paragraph styles and links, any attribute that comes through
            // the conversion aborts.
            if (name != pf::String(pf::LinkAttributeName))
                abort();
            pf::URL url = pf::URL::fromString(value.stringValue());
            // Lowercased so that "JavaScript" is caught as well.
            pf::String scheme = url.scheme().lowercase();
            if (url.host().isEmpty() || scheme == pf::String("javascript") || scheme == pf::String("file")
                || scheme == pf::String("data") || scheme == pf::String("vbscript"))
                abort();
        }
    });
    return 0;
}
