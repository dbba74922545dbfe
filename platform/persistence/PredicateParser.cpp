/*
 * Turns a format string and its arguments into a predicate tree by recursive descent over UTF-16
 * text. Control runs from parseOr through parseAnd, parseNot and parsePrimary to parseComparison,
 * so the operators that bind tightest are parsed deepest. The methods share one cursor, which
 * moves forward as text is accepted, and one argument index, which advances as specifiers are met
 * from left to right. Errors go through fail, which raises and so abandons the whole parse. A
 * Parser serves a single parse, because neither the cursor nor the argument index is ever reset.
 */
#include "platform/persistence/PredicateParser.h"

#include "platform/foundation/Exception.h"
#include "platform/persistence/PredicateFormatting.h"
#include "platform/runtime/KeyValueCoding.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace pf::PredicateParser {

namespace {

    // Deep nesting is refused rather than allowed to exhaust the stack.
    constexpr int maximumDepth = 200;

    // Every code unit above 127 counts as a letter, so accented names and both halves of a
    // surrogate pair can be part of a key. A non-ASCII space such as U+00A0 is therefore also read
    // as part of a name.
    bool isIdentifierStart(char16_t c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$' || c > 127;
    }

    bool isIdentifierPart(char16_t c)
    {
        return isIdentifierStart(c) || (c >= u'0' && c <= u'9');
    }

    bool isSpace(char16_t c)
    {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
    }

    bool isDigit(char16_t c)
    {
        return c >= u'0' && c <= u'9';
    }

    class Parser {
    public:
        Parser(const String& format, const std::vector<Value>& arguments)
            : m_format(format)
            , m_text(m_format.characters())
            , m_arguments(arguments)
        {
        }

        // The grammar stops at the first text it cannot use. In "a == 1 b" the comparison ends
        // after 1, and the leftover "b" has to be refused here or it would be silently ignored.
        PredicateRef parseAll()
        {
            auto predicate = parseOr();
            skipSpace();
            if (m_position != m_text.size())
                fail("unexpected text");
            return predicate;
        }

    private:
        // The reported offset is the cursor's place in UTF-16 units, so callers that want to point
        // at an earlier spot move m_position back first. Functions returning a value can end in a
        // call to this without a return statement, because it does not come back.
        [[noreturn]] void fail(const String& what)
        {
            size_t start = std::min(m_position, m_text.size());
            String near(std::u16string_view(m_text).substr(start, 40));
            Exception::raise(InvalidArgumentException,
                String("Unable to parse the format string \"") + m_format + "\": " + what + " at offset "
                    + String::number(static_cast<uint64_t>(start))
                    + (near.isEmpty() ? String(" (end of format)") : String(" near \"") + near + "\""));
        }

        void skipSpace()
        {
            while (m_position < m_text.size() && isSpace(m_text[m_position]))
                ++m_position;
        }

        bool atEnd()
        {
            skipSpace();
            return m_position >= m_text.size();
        }

        // Past the end this answers 0, which matches none of the characters the callers look for.
        // Scanning loops therefore stop there without a bounds check of their own.
        char16_t peek(size_t offset = 0) const
        {
            return m_position + offset < m_text.size() ? m_text[m_position + offset] : 0;
        }

        // Skips white space even when the symbol is then not found; apart from that, a failed
        // attempt leaves the cursor alone. It matches a prefix, not a whole token: "<" also
        // succeeds in front of "<=", so callers must try the longer symbol first.
        bool consumeSymbol(const char* symbol)
        {
            skipSpace();
            size_t length = std::char_traits<char>::length(symbol);
            if (m_position + length > m_text.size())
                return false;
            for (size_t i = 0; i < length; ++i) {
                if (m_text[m_position + i] != static_cast<char16_t>(symbol[i]))
                    return false;
            }
            m_position += length;
            return true;
        }

        // The identifier at the cursor without consuming it (empty when there is none).
        std::u16string peekWord()
        {
            skipSpace();
            size_t end = m_position;
            if (end < m_text.size() && isIdentifierStart(m_text[end])) {
                while (end < m_text.size() && isIdentifierPart(m_text[end]))
                    ++end;
            }
            return m_text.substr(m_position, end - m_position);
        }

        // The keyword must be given in upper case, because only the word's ASCII letters are
        // raised before the comparison.
        static bool sameWord(const std::u16string& word, const char* keyword)
        {
            size_t length = std::char_traits<char>::length(keyword);
            if (word.size() != length)
                return false;
            for (size_t i = 0; i < length; ++i) {
                char16_t c = word[i];
                if (c >= u'a' && c <= u'z')
                    c = static_cast<char16_t>(c - u'a' + u'A');
                if (c != static_cast<char16_t>(keyword[i]))
                    return false;
            }
            return true;
        }

        // Compares the whole identifier, so "ORDER" is not taken for OR followed by "DER", nor
        // "index" for IN. On a mismatch the word stays available for the next attempt.
        bool consumeKeyword(const char* keyword)
        {
            auto word = peekWord();
            if (!sameWord(word, keyword))
                return false;
            m_position += word.size();
            return true;
        }

        // Counts one level for as long as the guarding call is active. Both parseOr and parseNot
        // hold a guard, so each pair of grouping parentheses costs two levels and each NOT costs
        // one. A plain "a == 1" reaches depth 3 and n surrounding pairs reach 2n + 3: 98 pairs
        // give 199 and pass, 99 give 201 and fail.
        struct DepthGuard {
            DepthGuard(Parser& parser)
                : m_parser(parser)
            {
                if (++m_parser.m_depth > maximumDepth)
                    m_parser.fail("nesting too deep");
            }
            ~DepthGuard() { --m_parser.m_depth; }
            Parser& m_parser;
        };

        // Collects all alternatives of one level into a single flat compound: "a == 1 OR b == 2 OR
        // c == 3" gives one OR with three parts. A lone part is returned unwrapped, so plain
        // comparisons and parenthesized groups gain no extra node.
        PredicateRef parseOr()
        {
            DepthGuard guard(*this);
            std::vector<PredicateRef> parts { parseAnd() };
            while (consumeKeyword("OR") || consumeSymbol("||"))
                parts.push_back(parseAnd());
            return parts.size() == 1 ? parts.front() : Predicate::orPredicate(std::move(parts));
        }

        // Sits below parseOr, so AND binds tighter: "a == 1 OR b == 2 AND c == 3" becomes an OR of
        // the first comparison and an AND of the other two. It needs no guard, since parseNot
        // takes one on the same path.
        PredicateRef parseAnd()
        {
            std::vector<PredicateRef> parts { parseNot() };
            while (consumeKeyword("AND") || consumeSymbol("&&"))
                parts.push_back(parseNot());
            return parts.size() == 1 ? parts.front() : Predicate::andPredicate(std::move(parts));
        }

        // Negates just the condition that follows: in "NOT a == 1 AND b == 2" the second
        // comparison is not negated. Calling itself lets NOT be repeated, with the guard bounding
        // the repetition.
        PredicateRef parseNot()
        {
            DepthGuard guard(*this);
            if (consumeKeyword("NOT"))
                return Predicate::notPredicate(parseNot());
            return parsePrimary();
        }

        PredicateRef parsePrimary()
        {
            // At the start of a condition "(" groups a whole predicate. Parentheses around an
            // operand or a literal list are handled in parseExpression, for instance after an
            // operator.
            if (consumeSymbol("(")) {
                auto predicate = parseOr();
                if (!consumeSymbol(")"))
                    fail("expected \")\"");
                return predicate;
            }
            if (consumeKeyword("TRUEPREDICATE"))
                return Predicate::truePredicate();
            if (consumeKeyword("FALSEPREDICATE"))
                return Predicate::falsePredicate();
            return parseComparison();
        }

        PredicateRef parseComparison()
        {
            auto modifier = ComparisonPredicateModifier::Direct;
            if (consumeKeyword("ANY"))
                modifier = ComparisonPredicateModifier::Any;
            else if (consumeKeyword("ALL"))
                modifier = ComparisonPredicateModifier::All;
            if (atEnd())
                fail("expected an expression");
            // The four parts are read in separate statements because each call moves the shared
            // cursor and may take an argument. As nested call arguments their evaluation order
            // would be unspecified, and "%K == %@" could receive its arguments swapped.
            auto left = parseExpression();
            auto type = parseOperator();
            uint32_t options = parseOptions();
            auto right = parseExpression();
            // The try covers just the construction of the comparison, so errors from parsing the
            // operands are not wrapped twice. A refusal by the factory is raised again through
            // fail, which adds the format text and the cursor position behind the right operand.
            try {
                return Predicate::comparison(std::move(left), std::move(right), modifier, type, options);
            } catch (const Exception& exception) {
                fail(exception.reason());
            }
        }

        PredicateOperatorType parseOperator()
        {
            skipSpace();
            // Longer symbols come before their prefixes. If "<" were tried first, "<=" and "<>"
            // would leave "=" or ">" behind, which parseExpression rejects as the start of an
            // operand.
            if (consumeSymbol("==") || consumeSymbol("="))
                return PredicateOperatorType::EqualTo;
            if (consumeSymbol("!=") || consumeSymbol("<>"))
                return PredicateOperatorType::NotEqualTo;
            if (consumeSymbol("<="))
                return PredicateOperatorType::LessThanOrEqualTo;
            if (consumeSymbol(">="))
                return PredicateOperatorType::GreaterThanOrEqualTo;
            if (consumeSymbol("<"))
                return PredicateOperatorType::LessThan;
            if (consumeSymbol(">"))
                return PredicateOperatorType::GreaterThan;
            struct Word {
                const char* text;
                PredicateOperatorType type;
            };
            static constexpr Word words[] = {
                { "IN", PredicateOperatorType::In },
                { "CONTAINS", PredicateOperatorType::Contains },
                { "LIKE", PredicateOperatorType::Like },
                { "BEGINSWITH", PredicateOperatorType::BeginsWith },
                { "ENDSWITH", PredicateOperatorType::EndsWith },
                { "MATCHES", PredicateOperatorType::Matches },
            };
            for (auto& word : words) {
                if (consumeKeyword(word.text))
                    return word.type;
            }
            fail("expected an operator");
        }

        uint32_t parseOptions()
        {
            // Options follow the operator directly: "==[c]", "IN[n]".
            if (peek() != u'[')
                return 0;
            ++m_position;
            uint32_t options = 0;
            // An unclosed "[c" ends in an error rather than an endless loop, because peek answers
            // 0 at the end and 0 falls into the default case.
            while (peek() != u']') {
                switch (peek()) {
                case u'c':
                case u'C':
                    options |= CaseInsensitivePredicateOption;
                    break;
                case u'd':
                case u'D':
                    options |= DiacriticInsensitivePredicateOption;
                    break;
                case u'n':
                case u'N':
                    options |= NormalizedPredicateOption;
                    break;
                default:
                    fail("unknown comparison option");
                }
                ++m_position;
            }
            ++m_position;
            return options;
        }

        // Arguments are taken strictly in the order the specifiers appear, each at most once. The
        // reference points into the caller's vector.
        const Value& nextArgument()
        {
            if (m_nextArgument >= m_arguments.size())
                fail("missing argument");
            return m_arguments[m_nextArgument++];
        }

        // A format specifier at the cursor ('%' already seen): answers its conversion character.
        char16_t parseSpecifier()
        {
            ++m_position; // '%'
            size_t start = m_position;
            // Length modifiers are accepted but have no effect on the result, as argument values
            // carry their own kind. Up to two may appear: "%lld" passes, "%llld" is refused.
            while (peek() == u'l' || peek() == u'h' || peek() == u'q' || peek() == u'z' || peek() == u'j'
                || peek() == u't')
                ++m_position;
            if (m_position - start > 2)
                fail("bad format specifier");
            char16_t conversion = peek();
            if (!conversion)
                fail("incomplete format specifier");
            ++m_position;
            return conversion;
        }

        ExpressionRef argumentExpression(char16_t conversion)
        {
            switch (conversion) {
            case u'@': {
                const Value& value = nextArgument();
                // An absent value becomes the null marker, so the constant is the same one that a
                // literal NULL produces.
                return Expression::constantValue(value.isNone() ? Value::null() : value);
            }
            case u'd':
            case u'i':
            case u'u': {
                const Value& value = nextArgument();
                if (!value.isNumber())
                    fail("an integer specifier needs a number argument");
                // Integer specifiers turn doubles into integers and booleans into 0 or 1. Other
                // numbers keep their kind, so a large unsigned argument is not forced into a
                // signed one.
                if (value.kind() == Value::Kind::Double)
                    return Expression::constantValue(Value(static_cast<long long>(value.int64Value())));
                return Expression::constantValue(
                    value.isBool() ? Value(static_cast<long long>(value.boolValue())) : value);
            }
            case u'f':
            case u'g': {
                const Value& value = nextArgument();
                if (!value.isNumber())
                    fail("a floating-point specifier needs a number argument");
                return Expression::constantValue(Value(value.doubleValue()));
            }
            default:
                fail("unsupported format specifier");
            }
        }

        // The string is checked only for being non-empty. It may contain dots and so stand for
        // several components, and parseKeyPath does not test it for reserved words, so an argument
        // "in" needs no '#' escape.
        String keyArgument()
        {
            const Value& value = nextArgument();
            if (!value.isString() || value.stringValue().isEmpty())
                fail("%K needs a non-empty string argument");
            return value.stringValue();
        }

        // Chooses the kind of operand from its first character. Literal words such as YES, NULL
        // and SELF are tested before key paths, so a key with such a name has to be written with
        // '#'.
        ExpressionRef parseExpression()
        {
            DepthGuard guard(*this);
            skipSpace();
            char16_t c = peek();
            if (c == u'(' || c == u'{') {
                ++m_position;
                char16_t close = c == u'(' ? u')' : u'}';
                std::vector<ExpressionRef> elements;
                skipSpace();
                if (peek() != close) {
                    elements.push_back(parseExpression());
                    while (consumeSymbol(","))
                        elements.push_back(parseExpression());
                }
                skipSpace();
                if (peek() != close)
                    fail(close == u')' ? "expected \")\"" : "expected \"}\"");
                ++m_position;
                // Round brackets around one operand merely group it: "(5)" is the number 5 while
                // "{5}" is a list of one. "()" is refused, but "{}" is a valid empty list.
                if (c == u'(' && elements.size() == 1)
                    return elements.front();
                if (c == u'(' && elements.empty())
                    fail("empty parentheses");
                return Expression::aggregate(std::move(elements));
            }
            if (c == u'%') {
                if (peek(1) == u'%')
                    fail("unexpected \"%%\"");
                // The specifier has to be read to learn whether it is a key. For %K the cursor
                // then goes back to '%', since parseKeyPath reads the specifier itself and may
                // continue with ".name"; no argument has been taken yet, so nothing is used twice.
                size_t start = m_position;
                char16_t conversion = parseSpecifier();
                if (conversion == u'K') {
                    m_position = start;
                    return parseKeyPath();
                }
                return argumentExpression(conversion);
            }
            if (c == u'"' || c == u'\'')
                return Expression::constantValue(parseString());
            // A sign or a dot starts a number only when digits follow, as in "-5", "-.5" or ".5".
            // A lone "-" falls through to the error at the end.
            if (isDigit(c) || ((c == u'-' || c == u'+') && (isDigit(peek(1)) || (peek(1) == u'.' && isDigit(peek(2)))))
                || (c == u'.' && isDigit(peek(1))))
                return Expression::constantValue(parseNumber());
            auto word = peekWord();
            if (sameWord(word, "YES") || sameWord(word, "TRUE")) {
                m_position += word.size();
                return Expression::constantValue(true);
            }
            if (sameWord(word, "NO") || sameWord(word, "FALSE")) {
                m_position += word.size();
                return Expression::constantValue(false);
            }
            if (sameWord(word, "NULL") || sameWord(word, "NIL")) {
                m_position += word.size();
                return Expression::constantValue(Value::null());
            }
            if (sameWord(word, "SELF")) {
                m_position += word.size();
                // "SELF.title" reads the same path as "title", so the prefix is dropped. SELF
                // alone stands for the evaluated object.
                if (peek() != u'.')
                    return Expression::evaluatedObject();
                ++m_position;
                return parseKeyPath();
            }
            if (c == u'#' || c == u'@' || isIdentifierStart(c))
                return parseKeyPath();
            fail("expected an expression");
        }

        // A dotted key path whose components are identifiers, '#'-escaped reserved words, "@operator"s or %K.
        ExpressionRef parseKeyPath()
        {
            std::u16string path;
            while (true) {
                char16_t c = peek();
                if (c == u'%') {
                    if (parseSpecifier() != u'K')
                        fail("only %K can be part of a key path");
                    path += keyArgument().characters();
                } else {
                    // The '#' is dropped from the path and merely lifts the reserved word test, so
                    // "episodes.#in" yields "episodes.in". The '@' is kept, because it belongs to
                    // the operator's name.
                    bool escaped = c == u'#';
                    bool collectionOperator = c == u'@';
                    if (escaped || collectionOperator)
                        ++m_position;
                    size_t start = m_position;
                    if (!isIdentifierStart(peek()))
                        fail("expected a key");
                    while (isIdentifierPart(peek()))
                        ++m_position;
                    std::u16string component = m_text.substr(start, m_position - start);
                    if (!escaped && !collectionOperator && PredicateFormatting::isReservedWord(component)) {
                        // Moving the cursor back makes the message quote the offending word
                        // instead of the text after it.
                        m_position = start;
                        fail("reserved word used as a key");
                    }
                    if (collectionOperator) {
                        if (!isCollectionOperator(String(u"@" + component))) {
                            m_position = start - 1;
                            fail("unknown collection operator");
                        }
                        path += u'@';
                    }
                    path += component;
                }
                // A dot is consumed only if another component can start right behind it. Otherwise
                // it stays in the text, so in "a.5" the path is "a" and the operator parser
                // reports the error at the dot.
                if (peek() != u'.'
                    || !(isIdentifierStart(peek(1)) || peek(1) == u'%' || peek(1) == u'#' || peek(1) == u'@'))
                    break;
                ++m_position;
                path += u'.';
            }
            return Expression::keyPath(String(std::move(path)));
        }

        // Either quote character may delimit the string, and the other one can appear inside it
        // unescaped. A doubled quote is not an escape: the second one would already lie outside
        // the string.
        Value parseString()
        {
            char16_t quote = m_text[m_position++];
            std::u16string value;
            while (true) {
                if (m_position >= m_text.size())
                    fail("unterminated string");
                char16_t c = m_text[m_position++];
                if (c == quote)
                    break;
                if (c == u'\\') {
                    if (m_position >= m_text.size())
                        fail("unterminated string");
                    char16_t escaped = m_text[m_position++];
                    switch (escaped) {
                    case u'n':
                        value += u'\n';
                        break;
                    case u't':
                        value += u'\t';
                        break;
                    case u'r':
                        value += u'\r';
                        break;
                    default:
                        // An unknown escape yields the character itself, which covers quotes and
                        // backslashes. A pattern for MATCHES thus needs doubled backslashes: \\d
                        // in the format gives \d, whereas \d gives just d.
                        value += escaped;
                    }
                    continue;
                }
                value += c;
            }
            return String(std::move(value));
        }

        // Answers a signed integer if the digits fit, then an unsigned one, and otherwise a
        // double. 9223372036854775808 is one too large for signed and becomes unsigned;
        // 18446744073709551616 exceeds both and becomes a double.
        Value parseNumber()
        {
            size_t start = m_position;
            if (peek() == u'-' || peek() == u'+')
                ++m_position;
            bool isFloat = false;
            while (isDigit(peek()))
                ++m_position;
            if (peek() == u'.' && isDigit(peek(1))) {
                isFloat = true;
                ++m_position;
                while (isDigit(peek()))
                    ++m_position;
            }
            // The exponent counts only with a digit behind it, and the step of two passes the 'e'
            // and the sign or first digit. In "1e" the letter is left over and reported as a
            // malformed number below.
            if ((peek() == u'e' || peek() == u'E')
                && (isDigit(peek(1)) || ((peek(1) == u'-' || peek(1) == u'+') && isDigit(peek(2))))) {
                isFloat = true;
                m_position += 2;
                while (isDigit(peek()))
                    ++m_position;
            }
            if (isIdentifierPart(peek()))
                fail("malformed number");
            std::string text;
            // Narrowing loses nothing, since the scan above accepts just ASCII digits, signs, the
            // dot and the exponent letter.
            for (size_t i = start; i < m_position; ++i)
                text += static_cast<char>(m_text[i]);
            if (!isFloat) {
                // A successful strtoll does not reset errno, so an old ERANGE would make a valid
                // number look out of range.
                errno = 0;
                char* end = nullptr;
                long long integer = std::strtoll(text.c_str(), &end, 10);
                if (errno != ERANGE)
                    return Value(integer);
                // strtoull accepts a minus sign and wraps the value around, so negative numbers
                // must skip this attempt and go on to strtod.
                if (text[0] != '-') {
                    errno = 0;
                    unsigned long long unsignedInteger = std::strtoull(text.c_str(), &end, 10);
                    if (errno != ERANGE)
                        return Value(unsignedInteger);
                }
            }
            return Value(std::strtod(text.c_str(), nullptr));
        }

        String m_format;
        // Refers to the characters inside m_format, so m_format has to be declared, and thereby
        // initialized, first. Copying a Parser would leave the copy reading the original's text.
        const std::u16string& m_text;
        // Not copied: the caller's vector must outlive the parser. In parse it does, as the Parser
        // is a local there.
        const std::vector<Value>& m_arguments;
        size_t m_position { 0 };
        size_t m_nextArgument { 0 };
        int m_depth { 0 };
    };

}

PredicateRef parse(const String& format, const std::vector<Value>& arguments)
{
    // Only a format without characters is caught here. One made up of white space gets as far as
    // parseComparison and fails there for lack of an expression.
    if (format.isEmpty())
        Exception::raise(InvalidArgumentException, "Unable to parse an empty format string");
    Parser parser(format, arguments);
    return parser.parseAll();
}

}
