/*
 * Flattens control and newline characters to blanks, and counts literal matches of one string in
 * another.
 */
#include "framework/Kestrun/KRCore/Annotations/String+KRAnnotationExtras.h"
#include "platform/foundation/CharacterSet.h"

namespace String_KRAnnotationExtras {

namespace {

    const pf::CharacterSet& separators()
    {
        static const pf::CharacterSet set = pf::CharacterSet::controls().unionWith(pf::CharacterSet::newlines());
        return set;
    }

} // namespace

pf::String flattenedAnnotationString(const pf::String& receiver)
{
    if (receiver.isNull())
        return receiver;
    // Splitting keeps the empty piece between adjacent separators, so "a", tab, newline, "b"
    // becomes "a", two blanks, "b".
    return pf::String::join(receiver.components(separators()), " ");
}

uint64_t kr_occurrenceCountOfString(const pf::String& receiver, const pf::String& needle)
{
    if (needle.isEmpty() || receiver.isEmpty())
        return 0;
    uint64_t count = 0;
    uint64_t start = 0;
    while (start < receiver.length()) {
        pf::Range found = receiver.find(needle, pf::Literal, { start, receiver.length() - start });
        if (!found.found())
            break;
        ++count;
        // Going on from the end of the match keeps matches apart: "aa" in "aaaa" is found at 0 and
        // 2, giving 2, not 3.
        start = found.end();
    }
    return count;
}

} // namespace String_KRAnnotationExtras
