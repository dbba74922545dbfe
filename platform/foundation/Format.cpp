/*
 * Expands a printf-style format over a list of typed arguments. Formatter copies literal text and
 * hands each percent sign to convert, which parses a Directive, takes the arguments it needs and
 * appends the result. Numbers are widened and passed to snprintf with a rebuilt specifier, while
 * strings and characters are cut and padded here in UTF-16 units. Arguments carry their kind, so a
 * mismatch yields a visible note in the text instead of misread memory. Directives must be handled
 * from left to right, because they share the position of the next argument.
 */
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace pf {

namespace {

    // Widths and precisions beyond this are taken as this, so that a format cannot ask for gigabytes.
    constexpr int maximumFieldSize = 65536;

    // Char, Short and None affect integer conversions; the other lengths are parsed so that the
    // conversion letter is found, but change nothing, since arguments already carry their full
    // value.
    enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

    // One parsed specifier. An absent width or precision differs from zero: "%.0f" drops the
    // decimals, while "%f" leaves snprintf its default of six. leftJustify records a negative "*"
    // width, apart from a '-' written among the flags.
    struct Directive {
        std::string flags;
        std::optional<int> width;
        std::optional<int> precision;
        bool leftJustify { false };
        Length length { Length::None };
        char16_t conversion { 0 };
    };

    // The value's type must match the conversion in the directive, as snprintf cannot check it.
    // The first call measures and the second writes; the extra byte holds the terminating zero,
    // which is then cut off. A failed measurement gives empty text.
    std::string printfText(const std::string& directive, auto value)
    {
        int size = std::snprintf(nullptr, 0, directive.c_str(), value);
        if (size < 0)
            return {};
        std::string out(static_cast<size_t>(size) + 1, '\0');
        std::snprintf(out.data(), out.size(), directive.c_str(), value);
        out.resize(static_cast<size_t>(size));
        return out;
    }

    // Rebuilds a narrow specifier with any "*" already resolved: flag 0, width 8, precision 2 and
    // "f" give "%08.2f". The caller's conversion brings its own length, "ll" for integers, so the
    // length from the format is left out here.
    std::string numericSpec(const Directive& directive, const char* conversion)
    {
        std::string text = "%" + directive.flags;
        if (directive.leftJustify && directive.flags.find('-') == std::string::npos)
            text += '-';
        if (directive.width)
            text += std::to_string(*directive.width);
        if (directive.precision)
            text += "." + std::to_string(*directive.precision);
        return text + conversion;
    }

    // Fills with spaces even under the 0 flag. Width 5 turns "abc" into two spaces and "abc", or
    // the reverse when left-justified. The width must not be negative, which convert ensures by
    // negating it.
    String pad(const String& text, const Directive& directive)
    {
        if (!directive.width || text.length() >= static_cast<uint64_t>(*directive.width))
            return text;
        String padding(std::u16string(static_cast<size_t>(*directive.width) - text.length(), u' '));
        bool left = directive.leftJustify || directive.flags.find('-') != std::string::npos;
        return left ? text + padding : padding + text;
    }

    String truncated(const String& text, const Directive& directive)
    {
        if (!directive.precision || text.length() <= static_cast<uint64_t>(*directive.precision))
            return text;
        // With precision 1, a text that starts with an emoji would end in half a pair, so it is
        // cut to nothing instead.
        uint64_t length = static_cast<uint64_t>(*directive.precision);
        // Do not split a surrogate pair.
        if (length > 0 && text.characterAt(length - 1) >= 0xD800 && text.characterAt(length - 1) <= 0xDBFF)
            --length;
        return text.substringTo(length);
    }

    // Takes the place of a conversion whose argument has the wrong kind; the rest of the format is
    // still processed.
    const String badArgument("(bad argument)");

    // Reads integers and booleans and gives nothing for other kinds, doubles included. An unsigned
    // value above the int64_t maximum keeps its bits and comes out negative, which is why %d
    // handles unsigned arguments before calling this.
    std::optional<int64_t> signedArgument(const FormatArgument& argument)
    {
        switch (argument.kind()) {
        case FormatArgument::Kind::Signed:
            return argument.signedValue();
        case FormatArgument::Kind::Unsigned:
            return static_cast<int64_t>(argument.unsignedValue());
        case FormatArgument::Kind::Value:
            if (argument.value().isBool() || argument.value().isInteger())
                return argument.value().kind() == Value::Kind::UInt64
                    ? static_cast<int64_t>(argument.value().uint64Value())
                    : argument.value().int64Value();
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // Serves one format call and keeps a reference to the arguments, so the vector must outlive
    // it.
    class Formatter {
    public:
        Formatter(const std::vector<FormatArgument>& arguments)
            : m_arguments(arguments)
        {
        }

        String run(const std::u16string& format)
        {
            size_t i = 0;
            while (i < format.size()) {
                size_t percent = format.find(u'%', i);
                if (percent == std::u16string::npos) {
                    m_out.append(String(format.substr(i)));
                    break;
                }
                m_out.append(String(format.substr(i, percent - i)));
                // convert returns an index past the percent sign, so the loop advances even on a
                // malformed specifier.
                i = convert(format, percent);
            }
            return m_out;
        }

    private:
        // Parses "n$" at position; answers the 1-based index and moves past it.
        static std::optional<size_t> positional(const std::u16string& format, size_t& position)
        {
            // Scans with a copy, so on failure the position is unchanged: in "%5d" the 5 is
            // followed by no '$' and is read again as a width.
            size_t j = position;
            size_t value = 0;
            while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') {
                // The cap keeps a long run of digits from overflowing.
                value = std::min<size_t>(value * 10 + (format[j] - u'0'), 1000000);
                ++j;
            }
            // Index 0 is refused, because take subtracts one from it.
            if (j == position || j >= format.size() || format[j] != u'$' || value == 0)
                return std::nullopt;
            position = j + 1;
            return value;
        }

        // Without digits the result is 0, so "%.f" means precision 0. Capping at each digit keeps
        // the product within int, while the remaining digits are still consumed.
        static int number(const std::u16string& format, size_t& position)
        {
            int value = 0;
            while (position < format.size() && format[position] >= u'0' && format[position] <= u'9') {
                value = std::min(value * 10 + (format[position] - u'0'), maximumFieldSize);
                ++position;
            }
            return value;
        }

        const FormatArgument* take(std::optional<size_t> index)
        {
            size_t position = index ? *index - 1 : m_next++;
            // Plain specifiers continue after a positional one: "%2$d %d" reads arguments 2 and 3.
            if (index)
                m_next = *index;
            // Null when the arguments have run out.
            return position < m_arguments.size() ? &m_arguments[position] : nullptr;
        }

        // A "*" or "*n$" field: the value of an integer argument.
        std::optional<int> starField(const std::u16string& format, size_t& position, bool& bad)
        {
            ++position;
            auto index = positional(format, position);
            const FormatArgument* argument = take(index);
            auto value = argument ? signedArgument(*argument) : std::nullopt;
            // A missing argument and a non-integer one both spoil the directive.
            if (!value) {
                bad = true;
                return std::nullopt;
            }
            // The symmetric range fits an int and lets convert negate a negative width without
            // overflow.
            return static_cast<int>(std::clamp<int64_t>(*value, -maximumFieldSize, maximumFieldSize));
        }

        // Parses in printf order: position, flags, width, precision, length, conversion. Returns
        // the index just after the specifier, where literal text resumes.
        size_t convert(const std::u16string& format, size_t start)
        {
            size_t i = start + 1;
            Directive directive;
            bool badField = false;
            auto index = positional(format, i);
            while (i < format.size()) {
                char16_t c = format[i];
                if (c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0' || c == u'\'') {
                    // A repeated flag is kept once; the cast loses nothing, as the accepted flags
                    // are ASCII.
                    if (directive.flags.find(static_cast<char>(c)) == std::string::npos)
                        directive.flags += static_cast<char>(c);
                    ++i;
                } else
                    break;
            }
            if (i < format.size() && format[i] == u'*') {
                auto width = starField(format, i, badField);
                // As in printf, a "*" width of -6 means left-justified in 6 columns.
                if (width && *width < 0) {
                    directive.leftJustify = true;
                    width = -*width;
                }
                directive.width = width;
            } else if (i < format.size() && format[i] >= u'1' && format[i] <= u'9')
                directive.width = number(format, i);
            if (i < format.size() && format[i] == u'.') {
                ++i;
                if (i < format.size() && format[i] == u'*') {
                    auto precision = starField(format, i, badField);
                    // A negative "*" precision counts as none given, also as in printf.
                    if (precision && *precision >= 0)
                        directive.precision = precision;
                } else
                    directive.precision = number(format, i);
            }
            if (i < format.size()) {
                switch (format[i]) {
                case u'h':
                    directive.length = Length::Short;
                    // A doubled letter is one length of two units, so the index steps over both.
                    if (i + 1 < format.size() && format[i + 1] == u'h') {
                        directive.length = Length::Char;
                        ++i;
                    }
                    ++i;
                    break;
                case u'l':
                    directive.length = Length::Long;
                    if (i + 1 < format.size() && format[i + 1] == u'l') {
                        directive.length = Length::LongLong;
                        ++i;
                    }
                    ++i;
                    break;
                case u'q':
                    directive.length = Length::LongLong;
                    ++i;
                    break;
                case u'j':
                    directive.length = Length::IntMax;
                    ++i;
                    break;
                case u'z':
                    directive.length = Length::Size;
                    ++i;
                    break;
                case u't':
                    directive.length = Length::PtrDiff;
                    ++i;
                    break;
                case u'L':
                    directive.length = Length::LongDouble;
                    ++i;
                    break;
                default:
                    break;
                }
            }
            if (i >= format.size()) { // an unfinished specifier stands as written
                m_out.append(String(format.substr(start)));
                return format.size();
            }
            directive.conversion = format[i];
            size_t end = i + 1;
            // Consumes no value argument, and any flags or width before the second percent sign
            // are dropped.
            if (directive.conversion == u'%') {
                m_out.append(u'%');
                return end;
            }
            static const std::u16string known = u"diuoxXfFeEgGaAcCsS@p";
            // An unknown conversion is copied as written and takes no value argument, so later
            // specifiers keep theirs.
            if (known.find(directive.conversion) == std::u16string::npos) {
                m_out.append(String(format.substr(start, end - start)));
                return end;
            }
            // Taken after the "*" fields, so "%*.*f" with 8, 2 and 3.14159 reads width, precision,
            // value and gives "3.14" behind four spaces.
            const FormatArgument* argument = take(index);
            if (!argument) {
                m_out.append("(missing argument)");
                return end;
            }
            // The value was taken even if a field was bad, which keeps the following specifiers in
            // step with their arguments.
            m_out.append(badField ? badArgument : convertArgument(directive, *argument));
            return end;
        }

        // Picks the text by conversion first and argument kind second; a pair without a rule ends
        // as badArgument.
        static String convertArgument(const Directive& directive, const FormatArgument& argument)
        {
            switch (directive.conversion) {
            case u'd':
            case u'i': {
                // Printed as unsigned, so that values above the int64_t maximum do not turn
                // negative under %d.
                if (argument.kind() == FormatArgument::Kind::Unsigned
                    || (argument.kind() == FormatArgument::Kind::Value
                        && argument.value().kind() == Value::Kind::UInt64))
                    return unsignedText(directive, argument, "llu");
                auto value = signedArgument(argument);
                if (!value)
                    return badArgument;
                int64_t v = *value;
                // Narrows as a C cast does: 300 under "%hhd" becomes 44.
                if (directive.length == Length::Char)
                    v = static_cast<signed char>(v);
                else if (directive.length == Length::Short)
                    v = static_cast<short>(v);
                return String::fromLatin1(printfText(numericSpec(directive, "lld"), static_cast<long long>(v)));
            }
            case u'u':
                return unsignedText(directive, argument, "llu");
            case u'o':
                return unsignedText(directive, argument, "llo");
            case u'x':
                return unsignedText(directive, argument, "llx");
            case u'X':
                return unsignedText(directive, argument, "llX");
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A': {
                // Integers are accepted too: 3 under "%f" prints "3.000000".
                std::optional<double> value;
                if (argument.kind() == FormatArgument::Kind::Double)
                    value = argument.doubleValue();
                else if (argument.kind() == FormatArgument::Kind::Value && argument.value().isNumber())
                    value = argument.value().doubleValue();
                else if (argument.kind() == FormatArgument::Kind::Signed)
                    value = static_cast<double>(argument.signedValue());
                else if (argument.kind() == FormatArgument::Kind::Unsigned)
                    value = static_cast<double>(argument.unsignedValue());
                if (!value)
                    return badArgument;
                char conversion[2] = { static_cast<char>(directive.conversion), 0 };
                return String::fromLatin1(printfText(numericSpec(directive, conversion), *value));
            }
            case u'c':
            case u'C': {
                auto value = signedArgument(argument);
                if (!value)
                    return badArgument;
                // Numbers outside the Unicode range become the replacement character U+FFFD.
                // Precision has no effect on a character.
                char32_t cp = *value < 0 || *value > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(*value);
                return pad(String::fromCodePoint(cp), directive);
            }
            case u's':
            case u'S':
                switch (argument.kind()) {
                case FormatArgument::Kind::CString:
                    // The "(null)" text obeys the precision as well: "%.3s" leaves "(nu".
                    return pad(
                        truncated(argument.isNullCString() ? String("(null)") : String(argument.cString()), directive),
                        directive);
                case FormatArgument::Kind::String:
                    return pad(truncated(nullText(argument.stringValue()), directive), directive);
                case FormatArgument::Kind::Value:
                    // Numbers and other kinds of value are refused here; %@ takes them through
                    // their description.
                    if (argument.value().isString() || argument.value().isNone())
                        return pad(truncated(nullText(argument.value().stringValue()), directive), directive);
                    return badArgument;
                case FormatArgument::Kind::Pointer:
                    // An untyped pointer cannot be read as text, so just the null one has a form.
                    return argument.pointer() ? badArgument : pad(String("(null)"), directive);
                default:
                    return badArgument;
                }
            case u'@':
                switch (argument.kind()) {
                case FormatArgument::Kind::CString:
                    return pad(
                        truncated(argument.isNullCString() ? String("(null)") : String(argument.cString()), directive),
                        directive);
                case FormatArgument::Kind::String:
                    return pad(truncated(nullText(argument.stringValue()), directive), directive);
                case FormatArgument::Kind::Value:
                    // Works for a value of whichever kind, unlike %s.
                    return pad(truncated(argument.value().description(), directive), directive);
                case FormatArgument::Kind::Object:
                    return pad(
                        truncated(argument.object() ? argument.object()->description() : String("(null)"), directive), directive);
                case FormatArgument::Kind::Pointer:
                    return argument.pointer() ? badArgument : pad(String("(null)"), directive);
                default:
                    return badArgument;
                }
            case u'p': {
                const void* pointer = nullptr;
                if (argument.kind() == FormatArgument::Kind::Pointer)
                    pointer = argument.pointer();
                else if (argument.kind() == FormatArgument::Kind::Object)
                    pointer = argument.object().get();
                else
                    return badArgument;
                // Room enough for "0x", the 16 digits of a 64-bit address and the final zero.
                char text[32];
                // Written out as hex because the form of the C library's own %p varies between
                // platforms; null gives "0x0".
                std::snprintf(text, sizeof(text), "0x%llx",
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
                return pad(String(text), directive);
            }
            }
            return badArgument;
        }

        // Null and empty differ: an empty string stays empty.
        static String nullText(const String& text) { return text.isNull() ? String("(null)") : text; }

        // Shared by the unsigned, octal and hex conversions, and by %d for unsigned arguments.
        // Unsigned input skips the narrowing for negative values and keeps 64 bits unless h or hh
        // is given.
        static String unsignedText(const Directive& directive, const FormatArgument& argument, const char* conversion)
        {
            uint64_t v;
            if (argument.kind() == FormatArgument::Kind::Unsigned)
                v = argument.unsignedValue();
            else if (argument.kind() == FormatArgument::Kind::Value && argument.value().kind() == Value::Kind::UInt64)
                v = argument.value().uint64Value();
            else if (auto value = signedArgument(argument)) {
                // A negative value shows its two's complement in the width the specifier names.
                v = static_cast<uint64_t>(*value);
                // Without a length, -1 under "%u" prints 4294967295, as a 32-bit int would; with
                // "l" it prints 18446744073709551615. A positive value is left alone here, so
                // 5000000000 under "%u" prints in full.
                if (*value < 0) {
                    if (directive.length == Length::Char)
                        v = static_cast<uint8_t>(*value);
                    else if (directive.length == Length::Short)
                        v = static_cast<uint16_t>(*value);
                    else if (directive.length == Length::None)
                        v = static_cast<uint32_t>(*value);
                }
            } else
                return badArgument;
            // Applies h and hh to positive values too: 300 under "%hhu" gives 44.
            if (directive.length == Length::Char)
                v = static_cast<uint8_t>(v);
            else if (directive.length == Length::Short)
                v = static_cast<uint16_t>(v);
            return String::fromLatin1(printfText(numericSpec(directive, conversion), static_cast<unsigned long long>(v)));
        }

        const std::vector<FormatArgument>& m_arguments;
        // Zero-based place of the argument the next plain specifier or "*" takes.
        size_t m_next { 0 };
        // Starts as empty text, so that an empty format gives an empty string, not a null one.
        String m_out { "" };
    };

} // namespace

String format(const String& formatString, const std::vector<FormatArgument>& arguments)
{
    // A null format gives a default-constructed String, and the arguments are not looked at.
    if (formatString.isNull())
        return {};
    return Formatter(arguments).run(formatString.characters());
}

} // namespace pf
