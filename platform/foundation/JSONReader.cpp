/*
 * Turns JSON text into a Value tree with a recursive-descent parser that makes one pass over the
 * bytes. parseDocument reads a single value through parseValue, which picks a parse method from
 * the first byte; objects and arrays call parseValue again for their members. The methods share
 * m_position, the next byte to read, and m_message, which the first failure sets and which makes
 * the callers unwind. JSONReader::read turns that message and position into an Error, and readFile
 * loads a file and passes its bytes to read.
 */
#include "platform/foundation/JSONReader.h"

#include "platform/fs/WholeFileReader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace pf {

namespace {

    // Good for one document, since neither the position nor the message is ever reset. It keeps
    // only a view, so the text must outlive the parser.
    class Parser {
    public:
        explicit Parser(std::string_view text)
            : m_text(text)
        {
        }

        Value parseDocument()
        {
            skipWhitespace();
            Value value = parseValue(0);
            if (failed())
                return {};
            skipWhitespace();
            // Only whitespace may follow the value: "1 2" fails at offset 2.
            if (m_position != m_text.size())
                return fail("unexpected text after the value");
            return value;
        }

        // An empty message means success, so every message given to fail() must have text. Callers
        // test this rather than the returned Value.
        bool failed() const { return !m_message.empty(); }
        const std::string& message() const { return m_message; }
        size_t position() const { return m_position; }

    private:
        // Records the first message only and returns an empty Value, so that a parse method can
        // write "return fail(...)". The position is left alone, and it becomes the offset in the
        // error.
        Value fail(const char* message)
        {
            if (m_message.empty())
                m_message = message;
            return {};
        }

        void skipWhitespace()
        {
            while (m_position < m_text.size()) {
                char c = m_text[m_position];
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                    break;
                ++m_position;
            }
        }

        bool consumeLiteral(std::string_view literal)
        {
            // substr shortens at the end of the text, so a cut-off "tru" just compares unequal.
            // What follows the literal is left to the caller: "truex" consumes four bytes, and the
            // x is then refused as unexpected text.
            if (m_text.substr(m_position, literal.size()) != literal)
                return false;
            m_position += literal.size();
            return true;
        }

        // Expects whitespace to be skipped already. depth counts the containers open around this
        // value, so the outermost object or array is parsed at depth 1.
        Value parseValue(unsigned depth)
        {
            if (m_position >= m_text.size())
                return fail("unexpected end of text");
            switch (m_text[m_position]) {
            case '{':
                return parseObject(depth + 1);
            case '[':
                return parseArray(depth + 1);
            case '"': {
                auto string = parseString();
                // An empty optional means parseString has already called fail(), so the empty
                // Value needs no message of its own.
                return string ? Value(std::move(*string)) : Value();
            }
            case 't':
                return consumeLiteral("true") ? Value(true) : fail("invalid literal");
            case 'f':
                return consumeLiteral("false") ? Value(false) : fail("invalid literal");
            case 'n':
                return consumeLiteral("null") ? Value::null() : fail("invalid literal");
            default:
                return parseNumber();
            }
        }

        Value parseObject(unsigned depth)
        {
            // Bounds the recursion, and so the stack use: 200 nested containers are accepted, and
            // the 201st is refused with the position still on its opening bracket.
            if (depth > JSONReader::maximumDepth)
                return fail("nesting too deep");
            ++m_position; // '{'
            Dictionary dictionary;
            skipWhitespace();
            // The empty object is handled before the loop, because the loop insists on a key. That
            // is also why a trailing comma, as in {"a":1,}, fails with "expected a string key".
            if (m_position < m_text.size() && m_text[m_position] == '}') {
                ++m_position;
                return dictionary;
            }
            while (true) {
                skipWhitespace();
                if (m_position >= m_text.size() || m_text[m_position] != '"')
                    return fail("expected a string key");
                auto key = parseString();
                if (!key)
                    return {};
                skipWhitespace();
                if (m_position >= m_text.size() || m_text[m_position] != ':')
                    return fail("expected ':'");
                ++m_position;
                skipWhitespace();
                Value value = parseValue(depth);
                // Must come before the value is stored, as a failed parse also returns a Value.
                if (failed())
                    return {};
                dictionary.set(*key, std::move(value));
                skipWhitespace();
                if (m_position < m_text.size() && m_text[m_position] == ',') {
                    ++m_position;
                    continue;
                }
                if (m_position < m_text.size() && m_text[m_position] == '}') {
                    ++m_position;
                    return dictionary;
                }
                return fail("expected ',' or '}'");
            }
        }

        Value parseArray(unsigned depth)
        {
            if (depth > JSONReader::maximumDepth)
                return fail("nesting too deep");
            ++m_position; // '['
            Array array;
            skipWhitespace();
            // Only an empty array may close here. After a comma the loop needs another value, so
            // [1,] reaches parseNumber with ']' and fails with "invalid value" at offset 3.
            if (m_position < m_text.size() && m_text[m_position] == ']') {
                ++m_position;
                return array;
            }
            while (true) {
                skipWhitespace();
                Value value = parseValue(depth);
                if (failed())
                    return {};
                array.push_back(std::move(value));
                skipWhitespace();
                if (m_position < m_text.size() && m_text[m_position] == ',') {
                    ++m_position;
                    continue;
                }
                if (m_position < m_text.size() && m_text[m_position] == ']') {
                    ++m_position;
                    return array;
                }
                return fail("expected ',' or ']'");
            }
        }

        // Reads four hex digits, shifting the earlier ones up by four bits each time: "00e9" goes
        // 0, 0, 14, 233. It does not call fail(); parseString does so on an empty result.
        std::optional<unsigned> parseHex4()
        {
            // The subtraction cannot wrap, because m_position never passes the end of the text.
            if (m_text.size() - m_position < 4)
                return std::nullopt;
            unsigned value = 0;
            for (int i = 0; i < 4; ++i) {
                char c = m_text[m_position++];
                value <<= 4;
                if (c >= '0' && c <= '9')
                    value |= c - '0';
                else if (c >= 'a' && c <= 'f')
                    value |= c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    value |= c - 'A' + 10;
                else
                    return std::nullopt;
            }
            return value;
        }

        // Builds UTF-16 from two sources: raw bytes gather in pendingUTF8 and are converted in
        // runs, while escapes append units directly. Each failing path calls fail() before
        // returning an empty optional.
        std::optional<String> parseString()
        {
            ++m_position; // opening quote
            std::u16string units;
            std::string pendingUTF8; // raw bytes between escapes, checked as UTF-8 when flushed
            // Moves the gathered bytes into units, and returns false if they are not valid UTF-8.
            // Each run is checked by itself, so a multi-byte character cannot be split by an
            // escape.
            auto flush = [&]() -> bool {
                if (pendingUTF8.empty())
                    return true;
                String piece = String::fromUTF8(pendingUTF8);
                if (piece.isNull())
                    return false;
                units += piece.characters();
                pendingUTF8.clear();
                return true;
            };
            while (true) {
                if (m_position >= m_text.size()) {
                    fail("unterminated string");
                    return std::nullopt;
                }
                // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get
                // refused as control characters.
                unsigned char c = m_text[m_position];
                if (c == '"') {
                    // The last run has no escape after it to flush it, so the closing quote does.
                    // On failure the reported offset is that of the quote, not of the bad byte.
                    if (!flush()) {
                        fail("invalid UTF-8 in string");
                        return std::nullopt;
                    }
                    ++m_position;
                    return String(std::move(units));
                }
                if (c < 0x20) {
                    fail("control character in string");
                    return std::nullopt;
                }
                if (c != '\\') {
                    pendingUTF8.push_back(static_cast<char>(c));
                    ++m_position;
                    continue;
                }
                // Must run before the escape is appended, or the text would change order: for
                // a\nb, "a" has to enter units before the newline.
                if (!flush()) {
                    fail("invalid UTF-8 in string");
                    return std::nullopt;
                }
                ++m_position;
                if (m_position >= m_text.size()) {
                    fail("unterminated escape");
                    return std::nullopt;
                }
                // Steps past the escape letter at once, so an "invalid escape" error gives the
                // offset just after it.
                char escape = m_text[m_position++];
                switch (escape) {
                case '"':
                    units.push_back(u'"');
                    break;
                case '\\':
                    units.push_back(u'\\');
                    break;
                case '/':
                    units.push_back(u'/');
                    break;
                case 'b':
                    units.push_back(u'\b');
                    break;
                case 'f':
                    units.push_back(u'\f');
                    break;
                case 'n':
                    units.push_back(u'\n');
                    break;
                case 'r':
                    units.push_back(u'\r');
                    break;
                case 't':
                    units.push_back(u'\t');
                    break;
                case 'u': {
                    auto unit = parseHex4();
                    if (!unit) {
                        fail("invalid \\u escape");
                        return std::nullopt;
                    }
                    // Escaped surrogates are kept as written, as UTF-16 text can hold them.
                    units.push_back(static_cast<char16_t>(*unit));
                    break;
                }
                default:
                    fail("invalid escape");
                    return std::nullopt;
                }
            }
        }

        // Checks the JSON grammar by hand first, since strtod alone would also take forms such as
        // "inf" or hex. Only then is the text converted, as an integer where it fits and otherwise
        // as a double.
        Value parseNumber()
        {
            size_t start = m_position;
            auto digitAt
                = [&](size_t index) { return index < m_text.size() && m_text[index] >= '0' && m_text[index] <= '9'; };
            // Scans ahead while m_position stays at the start, so a malformed number is reported
            // where it begins: [1.x] fails at offset 1.
            size_t cursor = m_position;
            bool negative = false;
            if (cursor < m_text.size() && m_text[cursor] == '-') {
                negative = true;
                ++cursor;
            }
            if (!digitAt(cursor))
                return fail("invalid value");
            // A leading zero stands alone. In "01" the number ends after the 0, and the caller
            // then refuses the 1.
            if (m_text[cursor] == '0')
                ++cursor;
            else
                while (digitAt(cursor))
                    ++cursor;
            // Cleared by a fraction or an exponent, even if the value is whole: 1e2 becomes the
            // double 100.
            bool integral = true;
            if (cursor < m_text.size() && m_text[cursor] == '.') {
                integral = false;
                ++cursor;
                if (!digitAt(cursor))
                    return fail("invalid number");
                while (digitAt(cursor))
                    ++cursor;
            }
            if (cursor < m_text.size() && (m_text[cursor] == 'e' || m_text[cursor] == 'E')) {
                integral = false;
                ++cursor;
                if (cursor < m_text.size() && (m_text[cursor] == '+' || m_text[cursor] == '-'))
                    ++cursor;
                if (!digitAt(cursor))
                    return fail("invalid number");
                while (digitAt(cursor))
                    ++cursor;
            }
            m_position = cursor;
            const char* first = m_text.data() + start;
            const char* last = m_text.data() + cursor;
            if (integral) {
                if (negative) {
                    int64_t value = 0;
                    auto result = std::from_chars(first, last, value);
                    // An integer below the int64 range fails here and falls through to the double
                    // conversion, losing precision instead of being refused.
                    if (result.ec == std::errc() && result.ptr == last)
                        return Value(static_cast<long long>(value));
                } else {
                    uint64_t value = 0;
                    auto result = std::from_chars(first, last, value);
                    if (result.ec == std::errc() && result.ptr == last) {
                        // Signed is preferred, so 9223372036854775807 is stored as long long and
                        // 9223372036854775808 as unsigned long long. From 18446744073709551616 up,
                        // from_chars reports overflow and the number becomes a double.
                        if (value <= static_cast<uint64_t>(INT64_MAX))
                            return Value(static_cast<long long>(value));
                        return Value(static_cast<unsigned long long>(value));
                    }
                }
            }
            // strtod wants a terminated buffer; numbers too large for a double become infinity, which JSON cannot
            // express, so they are refused.
            std::string buffer(first, last);
            errno = 0;
            double value = std::strtod(buffer.c_str(), nullptr);
            // m_position is already past the number here, so this error gives the offset of its
            // end.
            if (!std::isfinite(value))
                return fail("number out of range");
            return Value(value);
        }

        std::string_view m_text;
        size_t m_position { 0 };
        std::string m_message;
    };

    // Parse and file failures share one domain and the same number 1, so only the message tells
    // them apart.
    ErrorRef makeError(const std::string& message)
    {
        return Error::make(JSONReader::errorDomain, 1, Dictionary { { LocalizedDescriptionKey, Value(message) } });
    }

} // namespace

// On failure the result is an empty Value, which differs from the Value::null() that the text
// "null" gives. For {"a" 1} the error reads "expected ':' at offset 5".
Value JSONReader::read(std::string_view text, ErrorRef* error)
{
    Parser parser(text);
    Value value = parser.parseDocument();
    if (parser.failed()) {
        setError(error, makeError(parser.message() + " at offset " + std::to_string(parser.position())));
        return {};
    }
    return value;
}

Value JSONReader::readFile(const String& path, ErrorRef* error)
{
    WholeFileReader::Result file = WholeFileReader::read(path.utf8(), maximumFileSize);
    if (!file.isRead()) {
        // Every other failed outcome is worded "cannot read"; reason() supplies the detail.
        const char* verb = file.outcome == WholeFileReader::Outcome::CannotOpen ? "cannot open " : "cannot read ";
        setError(error, makeError(verb + path.utf8() + ": " + file.reason()));
        return {};
    }
    // The local file object stays alive until read returns, so its view can be parsed in place.
    // Errors from here give an offset but not the path.
    return read(file.view(), error);
}

} // namespace pf
