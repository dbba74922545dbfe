/*
 * Cuts a type encoding into one string per type, from which Method answers questions about its
 * arguments, parsing anew on each call. For "v24@0:8@16" the parts are "v", "@", ":" and "@", so
 * there is one argument.
 */
#include "platform/runtime/Method.h"

namespace pf {

namespace {

    bool isQualifier(char16_t c)
    {
        return std::u16string_view(u"rnNoORV").find(c) != std::u16string_view::npos;
    }

    // The end of the one type that starts at `i`.
    size_t typeEnd(const std::u16string& text, size_t i)
    {
        if (i >= text.size())
            return i;
        char16_t c = text[i++];
        if (c == u'@' && i < text.size() && text[i] == u'"') {
            size_t close = text.find(u'"', i + 1);
            return close == std::u16string::npos ? text.size() : close + 1;
        }
        // A pointer includes the type it points to, so "^^i" is one part.
        if (c == u'^')
            return typeEnd(text, i);
        if (c == u'{' || c == u'(' || c == u'[') {
            char16_t close = c == u'{' ? u'}' : (c == u'(' ? u')' : u']');
            int depth = 1;
            // Counts only brackets of the opening kind; others pass as content. The increment
            // still runs after the depth reaches 0, leaving i just past the closing bracket, or at
            // the end of the text if it is never closed.
            for (; i < text.size() && depth; ++i) {
                if (text[i] == c)
                    ++depth;
                else if (text[i] == close)
                    --depth;
            }
        }
        return i;
    }

} // namespace

std::vector<String> splitTypeEncoding(const String& encoding)
{
    const std::u16string& text = encoding.characters();
    std::vector<String> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isQualifier(text[i]))
            ++i;
        if (i >= text.size())
            break;
        size_t end = typeEnd(text, i);
        parts.push_back(String(std::u16string_view(text).substr(i, end - i)));
        i = end;
        // Frame offsets.
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
    }
    return parts;
}

size_t Method::argumentCount() const
{
    auto parts = splitTypeEncoding(typeEncoding);
    // The result, receiver and selector take three parts; the test keeps the unsigned subtraction
    // from wrapping on a shorter encoding.
    return parts.size() >= 3 ? parts.size() - 3 : 0;
}

String Method::argumentType(size_t index) const
{
    auto parts = splitTypeEncoding(typeEncoding);
    return index + 3 < parts.size() ? parts[index + 3] : String();
}

} // namespace pf
