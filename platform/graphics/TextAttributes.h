#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/text/AttributedString.h"

#include <optional>

namespace pf {

// How fonts, colours and paragraph settings travel inside an attributed string's dictionaries, so that text made
// by the HTML importer, by the system's own code and by the layout below agree.
namespace TextAttributes {

    // Paragraph alignment, as the paragraph style's "alignment" entry holds it.
    enum class Alignment : int64_t { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
    // Line breaking, as the paragraph style's "lineBreakMode" entry holds it.
    enum class LineBreak : int64_t {
        WordWrap = 0,
        CharWrap = 1,
        Clip = 2,
        TruncateHead = 3,
        TruncateTail = 4,
        TruncateMiddle = 5,
    };

    // { "name", "size", "bold", "italic" }: the dictionary form of FontAttributeName.
    Value fontValue(const Font&);
    // The font an attribute dictionary asks for: its name (else the system font), its size (else the fallback's),
    // bold and italic. A missing or malformed entry gives the fallback.
    Font fontFrom(const Attributes&, const Font& fallback);

    // The colour's description, the form ForegroundColorAttributeName holds.
    Value colorValue(const Color&);
    // Reads a description ("Grey w a", "RGBA r g b a") or a hexadecimal colour ("#rgb", "#rrggbb"); none for
    // anything else.
    std::optional<Color> colorFrom(const Value&);

    Attributes attributes(const Font&, const Color&);

    // From the paragraph style's entries, with the defaults for absent ones.
    Alignment alignmentFrom(const Attributes&);
    LineBreak lineBreakFrom(const Attributes&);

    // The paragraph style's entries as one value. The three line settings are in points (the multiple a factor);
    // 0 stands for "not set": a line keeps its natural height (ascent plus descent) and its font's leading below it.
    // A positive multiple scales the natural height, a maximum height then caps it, and a maximum spacing caps the
    // leading; it never adds space of its own.
    struct ParagraphStyle {
        Alignment alignment { Alignment::Natural };
        LineBreak lineBreak { LineBreak::WordWrap };
        double lineHeightMultiple { 0 };
        double maximumLineHeight { 0 };
        double maximumLineSpacing { 0 };

        bool hasLineSettings() const
        {
            return lineHeightMultiple > 0 || maximumLineHeight > 0 || maximumLineSpacing > 0;
        }
    };
    // The dictionary ParagraphStyleAttributeName holds.
    Value paragraphStyleValue(const ParagraphStyle&);
    // Absent, malformed, negative or non-finite line settings read as 0.
    ParagraphStyle paragraphStyleFrom(const Attributes&);

} // namespace TextAttributes

} // namespace pf
