/*
 * Turns values and key paths into predicate format text. Values go through literal, which hands
 * strings to quotedString and arrays and sets to collection; collection calls literal again for
 * each element, so nesting is followed to its full depth. Key paths are split and checked word by
 * word with isReservedWord, which the parser also calls, so writer and reader share one list of
 * words.
 */
#include "platform/persistence/PredicateFormatting.h"

#include <algorithm>
#include <cctype>

namespace pf::PredicateFormatting {

namespace {

    // Entries must be upper case, because isReservedWord raises only the candidate word before
    // comparing.
    const char* const reservedWords[] = { "AND", "OR", "NOT", "IN", "LIKE", "BEGINSWITH", "ENDSWITH", "CONTAINS",
        "MATCHES", "ANY", "ALL", "SOME", "NONE", "NULL", "NIL", "SELF", "TRUE", "FALSE", "YES", "NO", "TRUEPREDICATE",
        "FALSEPREDICATE", "BETWEEN" };

    String quotedString(const String& text)
    {
        std::u16string out = u"\"";
        for (char16_t c : text.characters()) {
            switch (c) {
            case u'"':
                out += u"\\\"";
                break;
            case u'\\':
                out += u"\\\\";
                break;
            case u'\n':
                out += u"\\n";
                break;
            case u'\t':
                out += u"\\t";
                break;
            case u'\r':
                out += u"\\r";
                break;
            default:
                // Other characters stay as they are, including single quotes, since the text is
                // wrapped in double quotes. The parser's parseString undoes these escapes.
                out += c;
            }
        }
        out += u'"';
        return String(std::move(out));
    }

    String collection(const std::vector<Value>& elements)
    {
        std::vector<String> parts;
        for (auto& element : elements)
            parts.push_back(literal(element));
        // Braces matter here: the parser reads "{}" as an empty list and "{5}" as a list of one,
        // but rejects "()" and reduces "(5)" to plain 5.
        return String("{") + String::join(parts, ", ") + "}";
    }

}

bool isReservedWord(const std::u16string& word)
{
    for (auto* reserved : reservedWords) {
        size_t length = std::char_traits<char>::length(reserved);
        if (word.size() != length)
            continue;
        bool same = true;
        // The range test must come first: the cast keeps only the low byte, so U+0141 would
        // otherwise pass for "A" (0x41).
        for (size_t i = 0; i < length && same; ++i)
            same = word[i] < 128 && std::toupper(static_cast<unsigned char>(word[i])) == reserved[i];
        if (same)
            return true;
    }
    return false;
}

String literal(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::None:
    case Value::Kind::Null:
        return "nil";
    case Value::Kind::Bool:
        return value.boolValue() ? "YES" : "NO";
    case Value::Kind::String:
        return quotedString(value.stringValue());
    case Value::Kind::Date:
        return String("CAST(") + String::number(value.dateValue().timeIntervalSinceReferenceDate()) + ", \"Date\")";
    case Value::Kind::Array:
        return collection(value.arrayValue());
    case Value::Kind::Set:
        return collection(value.setValue().values());
    default:
        return value.description();
    }
}

String keyPath(const String& path)
{
    std::vector<String> components = path.components(".");
    for (auto& component : components) {
        if (isReservedWord(component.characters()))
            component = String("#") + component;
    }
    return String::join(components, ".");
}

}
