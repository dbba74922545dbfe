/*
 * Translates fonts, colours and paragraph styles to and from the plain values kept in an attribute
 * dictionary. The writers produce dictionaries or strings; the readers check the kind of what they
 * find and fall back to a default, or to no colour, when it does not fit. Writers and readers are
 * tied together only by the key names, so a key has to change on both sides at once.
 */
#include "platform/graphics/TextAttributes.h"

#include "platform/foundation/HexDigit.h"
#include "platform/graphics/Geometry.h"

#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

namespace pf::TextAttributes {

Value fontValue(const Font& font)
{
    Dictionary value;
    value.set("name", font.name());
    value.set("size", font.pointSize());
    value.set("bold", font.isBold());
    value.set("italic", font.isOblique());
    return value;
}

Font fontFrom(const Attributes& attributes, const Font& fallback)
{
    const Value* entry = attributes.get(FontAttributeName);
    if (!entry || !entry->isDictionary())
        return fallback;
    const Dictionary& font = entry->dictionaryValue();
    // Each setting falls back by itself, so a dictionary holding only a size keeps the fallback's
    // bold and italic.
    double size = font["size"].isNumber() ? font["size"].doubleValue() : fallback.pointSize();
    bool bold = font["bold"].isNumber() ? font["bold"].boolValue() : fallback.isBold();
    bool italic = font["italic"].isNumber() ? font["italic"].boolValue() : fallback.isOblique();
    if (font["name"].isString()) {
        Font named = Font::withName(font["name"].stringValue(), size);
        // The name counts only if the font it yields has the wanted traits. A regular font's name
        // stored with bold set is dropped in favour of the bold system font.
        if (named.isBold() == bold && named.isOblique() == italic)
            return named;
    }
    if (italic) {
        String name = bold ? "DejaVuSans-BoldOblique" : "DejaVuSans-Oblique";
        return Font::withName(name, size);
    }
    return bold ? Font::boldSystemFont(size) : Font::systemFont(size);
}

Value colorValue(const Color& color)
{
    return color.description();
}

namespace {

    std::optional<Color> hexColor(const std::u16string& text)
    {
        // The caller has already found the leading '#', so the subtraction cannot wrap.
        size_t digits = text.size() - 1;
        if (digits != 3 && digits != 6)
            return std::nullopt;
        double channels[3];
        for (size_t channel = 0; channel < 3; ++channel) {
            int value;
            if (digits == 3) {
                int d = pf::hexDigitValue(text[1 + channel]);
                // Multiplying by 17 doubles the digit, so 8 becomes 0x88 = 136 and f becomes 255.
                value = d * 17;
                if (d < 0)
                    return std::nullopt;
            } else {
                // Channel 1 reads characters 3 and 4, after the '#' and the first pair.
                int high = pf::hexDigitValue(text[1 + 2 * channel]);
                int low = pf::hexDigitValue(text[2 + 2 * channel]);
                if (high < 0 || low < 0)
                    return std::nullopt;
                value = high * 16 + low;
            }
            channels[channel] = value / 255.0;
        }
        return Color::rgb(channels[0], channels[1], channels[2]);
    }

} // namespace

std::optional<Color> colorFrom(const Value& value)
{
    if (!value.isString())
        return std::nullopt;
    const std::u16string& text = value.stringValue().characters();
    if (!text.empty() && text[0] == u'#')
        return hexColor(text);
    // Expects a space name followed by numbers, such as "RGBA 1 0 0 1" or "Grey 0.5 1".
    std::istringstream words(value.stringValue().utf8());
    std::string space;
    words >> space;
    std::vector<double> components;
    double component;
    while (words >> component)
        components.push_back(component);
    // The loop stops at the end of the text or at a word that is no number; only the end is
    // accepted, so "RGBA 1 0 0 x" gives no colour.
    if (!words.eof())
        return std::nullopt;
    for (double c : components) {
        if (!std::isfinite(c))
            return std::nullopt;
    }
    // The number of components must match the space exactly; alpha is not optional.
    if (space == "Grey" && components.size() == 2)
        return Color::grey(components[0], components[1]);
    if (space == "RGBA" && components.size() == 4)
        return Color::rgb(components[0], components[1], components[2], components[3]);
    return std::nullopt;
}

Attributes attributes(const Font& font, const Color& color)
{
    Attributes result;
    result.set(FontAttributeName, fontValue(font));
    result.set(ForegroundColorAttributeName, colorValue(color));
    return result;
}

namespace {

    int64_t paragraphEntry(const Attributes& attributes, const char* key, int64_t fallback, int64_t high)
    {
        const Value* style = attributes.get(ParagraphStyleAttributeName);
        if (!style || !style->isDictionary())
            return fallback;
        const Value& entry = style->dictionaryValue()[key];
        if (!entry.isNumber())
            return fallback;
        int64_t value = clampToInteger(entry.doubleValue(), 0, high, fallback);
        // Whole numbers are clamped as integers, so they do not depend on a conversion to double.
        return entry.kind() == Value::Kind::Double ? value : std::clamp<int64_t>(entry.int64Value(), 0, high);
    }

} // namespace

Alignment alignmentFrom(const Attributes& attributes)
{
    // Limiting the number to 0 to 4 comes before the cast: a stored 9 is read as 4. An alignment
    // with a higher value would need a higher limit here.
    return static_cast<Alignment>(paragraphEntry(attributes, "alignment", static_cast<int64_t>(Alignment::Natural), 4));
}

LineBreak lineBreakFrom(const Attributes& attributes)
{
    // The same scheme with an upper limit of 5.
    return static_cast<LineBreak>(
        paragraphEntry(attributes, "lineBreakMode", static_cast<int64_t>(LineBreak::WordWrap), 5));
}

Value paragraphStyleValue(const ParagraphStyle& style)
{
    Dictionary value;
    // The enums are stored by number, so renumbering them changes the meaning of values already
    // stored.
    value.set("alignment", static_cast<int64_t>(style.alignment));
    value.set("lineBreakMode", static_cast<int64_t>(style.lineBreak));
    value.set("lineHeightMultiple", style.lineHeightMultiple);
    value.set("maximumLineHeight", style.maximumLineHeight);
    value.set("maximumLineSpacing", style.maximumLineSpacing);
    return value;
}

namespace {

    double lineSetting(const Attributes& attributes, const char* key)
    {
        const Value* style = attributes.get(ParagraphStyleAttributeName);
        if (!style || !style->isDictionary())
            return 0;
        const Value& entry = style->dictionaryValue()[key];
        if (!entry.isNumber())
            return 0;
        double value = entry.doubleValue();
        // Zero covers a missing, negative, infinite or NaN setting alike, so the style receives
        // only finite values of 0 or more.
        return std::isfinite(value) && value > 0 ? value : 0;
    }

} // namespace

ParagraphStyle paragraphStyleFrom(const Attributes& attributes)
{
    // The fields are read independently, so one bad entry does not cost the others.
    ParagraphStyle style;
    style.alignment = alignmentFrom(attributes);
    style.lineBreak = lineBreakFrom(attributes);
    style.lineHeightMultiple = lineSetting(attributes, "lineHeightMultiple");
    style.maximumLineHeight = lineSetting(attributes, "maximumLineHeight");
    style.maximumLineSpacing = lineSetting(attributes, "maximumLineSpacing");
    return style;
}

} // namespace pf::TextAttributes
