#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pf {

using Attributes = Dictionary;

extern const char* const LinkAttributeName; // the URL text of a link
extern const char* const ParagraphStyleAttributeName; // a dictionary describing the paragraph
extern const char* const FontAttributeName; // a dictionary: "bold", "italic" (bools), "size"
extern const char* const ForegroundColorAttributeName; // the colour as written

// Text with attributes over UTF-16 ranges: every character carries one attribute dictionary, kept as runs of equal
// dictionaries. Out-of-range positions throw RangeException.
class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const String&, const Attributes& = {});

    const String& string() const { return m_string; }
    uint64_t length() const { return m_string.length(); }

    // The attributes at a position, and the run they hold over.
    const Attributes& attributesAt(uint64_t index, Range* effectiveRange = nullptr) const;
    AttributedString attributedSubstring(Range) const;

    // Visits the runs inside the range in order; the ranges are clipped to it.
    void enumerateAttributes(Range, const std::function<void(const Attributes&, Range, bool& stop)>&) const;
    // Visits the stretches of one attribute's value (null where it is absent), neighbouring equal values joined.
    void enumerateAttribute(
        const String& name, Range, const std::function<void(const Value* value, Range, bool& stop)>&) const;

    // A property-list form (the text and its runs) for storing in a transformable attribute, and back. Reading
    // trusts nothing: anything but a well-formed form, with runs covering the text exactly, gives none.
    Value propertyList() const;
    static std::optional<AttributedString> fromPropertyList(const Value&);

    bool operator==(const AttributedString&) const;
    bool operator!=(const AttributedString& other) const { return !(*this == other); }

protected:
    struct Run {
        uint64_t length;
        Attributes attributes;
    };
    void checkRange(Range) const;
    // Makes a run start at the index and answers the index of that run.
    size_t splitAt(uint64_t index);
    void coalesce();

    String m_string { "" };
    std::vector<Run> m_runs;
};

class MutableAttributedString : public AttributedString {
public:
    MutableAttributedString() = default;
    explicit MutableAttributedString(const String& text, const Attributes& attributes = {})
        : AttributedString(text, attributes)
    {
    }
    explicit MutableAttributedString(const AttributedString& other)
        : AttributedString(other)
    {
    }

    void replaceCharacters(Range, const AttributedString&);
    // The new text takes the attributes of the first replaced character (or of the one before an insertion).
    void replaceCharacters(Range, const String&);
    void append(const AttributedString&);
    void deleteCharacters(Range range) { replaceCharacters(range, AttributedString()); }

    void setAttributes(const Attributes&, Range);
    void addAttribute(const String& name, const Value&, Range);
    void addAttributes(const Attributes&, Range);
    void removeAttribute(const String& name, Range);
};

} // namespace pf
