/*
 * Turns a Value tree into JSON text by recursion into one growing output string. stringFromValue
 * starts write at depth 0; write picks a form by the value's kind and calls itself for the
 * elements of arrays, sets and dictionaries with the depth raised by one. writeString does the
 * quoting and escaping for strings, keys, base64 text and descriptions. Pretty mode changes just
 * the whitespace, so both layouts take the same path.
 */
#include "platform/foundation/JSONWriter.h"

#include "platform/foundation/UTF8.h"

#include <cmath>
#include <cstdio>

namespace pf {

std::string JSONWriter::stringFromValue(const pf::Value& value, bool pretty)
{
    std::string out;
    write(out, value, pretty, 0);
    return out;
}

// Depth is the nesting level of the line about to start: level 2 gives a line feed and four
// spaces. In compact output it adds nothing.
static void newline(std::string& out, bool pretty, int depth)
{
    if (!pretty)
        return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

void JSONWriter::write(std::string& out, const pf::Value& value, bool pretty, int depth)
{
    using Kind = pf::Value::Kind;
    switch (value.kind()) {
    case Kind::None:
    case Kind::Null:
        out += "null";
        return;
    case Kind::Bool:
        out += value.boolValue() ? "true" : "false";
        return;
    case Kind::Int64:
    case Kind::UInt64:
        out += value.description().utf8();
        return;
    case Kind::Double:
        if (!std::isfinite(value.doubleValue()))
            out += "null";
        else
            out += pf::String::number(value.doubleValue()).utf8();
        return;
    case Kind::String:
        writeString(out, value.stringValue());
        return;
    case Kind::Date:
        out += pf::String::number(value.dateValue().timeIntervalSinceReferenceDate()).utf8();
        return;
    case Kind::Data:
        writeString(out, value.dataValue().base64EncodedString());
        return;
    case Kind::Array:
    case Kind::Set: {
        // Copied into one vector so that arrays and sets can share the loop below.
        std::vector<pf::Value> elements;
        if (value.isArray())
            elements.assign(value.arrayValue().begin(), value.arrayValue().end());
        else
            elements.assign(value.setValue().begin(), value.setValue().end());
        out += '[';
        for (size_t i = 0; i < elements.size(); ++i) {
            if (i)
                out += ',';
            newline(out, pretty, depth + 1);
            write(out, elements[i], pretty, depth + 1);
        }
        // The closing bracket goes back to the parent's level. An empty container skips the break
        // and stays [] even in pretty output.
        if (!elements.empty())
            newline(out, pretty, depth);
        out += ']';
        return;
    }
    case Kind::Dictionary: {
        const auto& dictionary = value.dictionaryValue();
        out += '{';
        bool first = true;
        for (const auto& [key, element] : dictionary) {
            if (!first)
                out += ',';
            first = false;
            newline(out, pretty, depth + 1);
            writeString(out, key);
            out += pretty ? ": " : ":";
            write(out, element, pretty, depth + 1);
        }
        if (!dictionary.isEmpty())
            newline(out, pretty, depth);
        out += '}';
        return;
    }
    case Kind::Object:
        writeString(out, value.description());
        return;
    }
}

// Works on the UTF-16 units so that a lone surrogate is written as an escape rather than lost.
void JSONWriter::writeString(std::string& out, const pf::String& string)
{
    auto escape = [&](unsigned unit) {
        // Six characters and the terminator fit, since a UTF-16 unit needs at most four hex
        // digits.
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
        out += buffer;
    };
    auto appendUTF8 = [&](char32_t c) { pf::appendUTF8(out, c); };

    const auto& units = string.characters();
    out += '"';
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        switch (unit) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (unit < 0x20) {
            escape(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as one
            // four-byte sequence.
            appendUTF8(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            // Skips the low half, which the next pass would otherwise take for a lone surrogate
            // and escape.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            escape(unit);
        } else {
            appendUTF8(unit);
        }
    }
    out += '"';
}

} // namespace pf
