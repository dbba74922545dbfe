/*
 * Maps MIME types to type identifiers and answers whether one identifier descends from another.
 * Both lookups read constant tables that are built on first use and not changed afterwards. An
 * identifier obtained from a MIME type can be passed to conformsTo, which climbs the parent table
 * one link at a time. Identifiers are matched exactly, including case, whereas MIME types are
 * normalized first.
 */
#include "platform/foundation/TypeRegistry.h"

#include "platform/foundation/CharacterSet.h"

#include <cctype>
#include <map>
#include <string>

namespace pf::TypeRegistry {

namespace {

    // Each identifier with its nearest parent; the chains end at "public.item".
    const std::map<std::string, std::string>& parents()
    {
        // Each key has a single parent, so a type belongs to one chain only. A new entry needs its
        // parent listed here too, or the climb stops at that parent.
        static const std::map<std::string, std::string> table {
            { "public.data", "public.item" },
            { "public.content", "public.item" },
            { "public.composite-content", "public.content" },
            { "public.audiovisual-content", "public.content" },
            { "public.audio", "public.audiovisual-content" },
            { "public.movie", "public.audiovisual-content" },
            { "public.mp3", "public.audio" },
            { "public.mpeg-4-audio", "public.audio" },
            { "public.aac-audio", "public.audio" },
            { "public.aiff-audio", "public.audio" },
            { "public.wav-audio", "public.audio" },
            { "public.ogg-audio", "public.audio" },
            { "public.mpeg-4", "public.movie" },
            { "public.quicktime-movie", "public.movie" },
            { "public.mpeg", "public.movie" },
            { "public.3gpp", "public.movie" },
            { "public.avi", "public.movie" },
            { "com.adobe.pdf", "public.composite-content" },
            { "public.epub", "public.composite-content" },
            { "public.text", "public.content" },
            { "public.plain-text", "public.text" },
            { "public.html", "public.text" },
            { "public.image", "public.content" },
            { "public.jpeg", "public.image" },
            { "public.png", "public.image" },
        };
        return table;
    }

    // Keys must be lower case and without parameters, because the lookup uses the normalized form.
    // Several spellings may share one identifier.
    const std::map<std::string, std::string>& mimeTypes()
    {
        static const std::map<std::string, std::string> table {
            { "audio/mpeg", "public.mp3" },
            { "audio/mp3", "public.mp3" },
            { "audio/x-mp3", "public.mp3" },
            { "audio/mpeg3", "public.mp3" },
            { "audio/mp4", "public.mpeg-4-audio" },
            { "audio/x-m4a", "public.mpeg-4-audio" },
            { "audio/m4a", "public.mpeg-4-audio" },
            { "audio/aac", "public.aac-audio" },
            { "audio/x-aac", "public.aac-audio" },
            { "audio/aiff", "public.aiff-audio" },
            { "audio/x-aiff", "public.aiff-audio" },
            { "audio/wav", "public.wav-audio" },
            { "audio/x-wav", "public.wav-audio" },
            { "audio/ogg", "public.ogg-audio" },
            { "video/mp4", "public.mpeg-4" },
            { "video/x-m4v", "public.mpeg-4" },
            { "video/quicktime", "public.quicktime-movie" },
            { "video/mpeg", "public.mpeg" },
            { "video/3gpp", "public.3gpp" },
            { "video/x-msvideo", "public.avi" },
            { "application/pdf", "com.adobe.pdf" },
            { "application/epub+zip", "public.epub" },
            { "text/plain", "public.plain-text" },
            { "text/html", "public.html" },
            { "image/jpeg", "public.jpeg" },
            { "image/png", "public.png" },
        };
        return table;
    }

} // namespace

String preferredIdentifierForMIMEType(const String& mimeType)
{
    // A null string also counts as empty and would split into no components, so returning here
    // keeps front() below valid.
    if (mimeType.isEmpty())
        return {};
    // Drops parameters, outer whitespace and case: " Audio/MPEG; rate=8000" becomes "audio/mpeg",
    // which maps to "public.mp3".
    String bare = mimeType.components(";").front().trimming(CharacterSet::whitespaceAndNewlines()).lowercase();
    auto found = mimeTypes().find(bare.utf8());
    if (found != mimeTypes().end())
        return String(found->second);
    // Unregistered types still get an identifier, as the platform's dynamic ones; it conforms to nothing.
    std::string dynamic = "dyn.mime.";
    // Each other byte becomes a dash, so "video/x-foo" gives "dyn.mime.video-x-foo". The unsigned
    // type matters because std::isalnum is undefined for negative char values.
    for (unsigned char c : bare.utf8())
        dynamic += std::isalnum(c) ? static_cast<char>(c) : '-';
    return String(dynamic);
}

bool conformsTo(const String& identifier, const String& parentIdentifier)
{
    if (identifier.isEmpty() || parentIdentifier.isEmpty())
        return false;
    std::string current = identifier.utf8();
    std::string parent = parentIdentifier.utf8();
    // Comparing before climbing makes an identifier conform to itself, even an unregistered one.
    // "public.mp3" reaches "public.item" on the fifth pass; the bound ends the loop even if the
    // table held a cycle.
    for (int step = 0; step < 16; ++step) {
        if (current == parent)
            return true;
        auto found = parents().find(current);
        if (found == parents().end())
            return false;
        current = found->second;
    }
    return false;
}

} // namespace pf::TypeRegistry
