// The visual format language of layout constraints: a line of views and the spaces between them.

#include "platform/foundation/Exception.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace pf {

namespace {

    // Gaps for a lone "-": 8 between two views, 20 where one side is the superview's edge. The
    // space lambda below picks between them by its toEdge argument.
    constexpr double standardSpacing = 8;
    constexpr double standardEdgeSpacing = 20;

    // One condition on a size or a space. The defaults carry the short forms: a bare "100" leaves
    // relation and priority untouched and so means "equal to 100, required".
    struct Predicate {
        LayoutRelation relation { LayoutRelation::Equal };
        // A constant, or another view of the line (only inside a view's own brackets).
        double constant { 0 };
        // Null means the constant applies. When set, the size is compared with the same dimension
        // of this view and the constant plays no part.
        std::shared_ptr<View> view;
        double priority { LayoutPriority::Required };
    };

    // Either a view with its size predicates, or the space that follows it.
    struct Element {
        std::shared_ptr<View> view;
        std::vector<Predicate> sizes;
    };
    // What lies between two neighbours, in one of three shapes: absent, the standard gap, or a
    // list of predicates. The flags must be read in that order, since spaces is empty for the
    // first two.
    struct Connection {
        bool present { false }; // false: the two sides touch
        bool standard { false }; // a lone "-"
        std::vector<Predicate> spaces;
    };

    // A recursive descent reader with a single byte cursor. Each reading method skips leading
    // blanks and leaves m_position just past what it consumed, so the order of the calls is the
    // grammar. The maps are held by reference and must outlive the parser.
    class Parser {
    public:
        Parser(const String& format, const std::map<String, double>& metrics,
            const std::map<String, std::shared_ptr<View>>& views)
            : m_format(format)
            , m_text(format.utf8())
            , m_metrics(metrics)
            , m_views(views)
        {
        }

        // Raises with the format and a caret under the cursor. It must not return: metric() and
        // view() dereference their iterator right after a check that ends here.
        [[noreturn]] void fail(const std::string& what) const
        {
            Exception::raise(InvalidArgumentException,
                String("Unable to parse constraint format: " + what + "\n" + m_text + "\n"
                    + std::string(std::min(m_position, m_text.size()), ' ') + "^"));
        }

        void skipSpaces()
        {
            while (m_position < m_text.size() && (m_text[m_position] == ' ' || m_text[m_position] == '\t'))
                ++m_position;
        }
        bool atEnd()
        {
            skipSpaces();
            return m_position >= m_text.size();
        }
        // Tests the next character without consuming it, though blanks before it are consumed.
        // This is what lets "[a] - [b]" read the same as "[a]-[b]".
        bool peek(char c)
        {
            skipSpaces();
            return m_position < m_text.size() && m_text[m_position] == c;
        }
        bool accept(char c)
        {
            if (!peek(c))
                return false;
            ++m_position;
            return true;
        }
        void expect(char c, const char* what)
        {
            if (!accept(c))
                fail(std::string("expected ") + what);
        }

        // Takes the longest run of letters, digits and underscores, and returns an empty string
        // when there is none, which the callers turn into their own error. A hyphen ends a name:
        // in "[my-view]" the name is "my", and the closing bracket is then found missing.
        std::string identifier()
        {
            skipSpaces();
            size_t start = m_position;
            while (m_position < m_text.size()) {
                // The cast below matters because isalnum is undefined for negative values, which
                // the bytes of non-ASCII UTF-8 text have where char is signed.
                char c = m_text[m_position];
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
                    break;
                ++m_position;
            }
            return m_text.substr(start, m_position - start);
        }

        // Reads an optionally signed decimal, or returns nullopt with the cursor back before the
        // sign so that the caller can try a name instead. Text that starts like a number but is
        // malformed is an error, not a nullopt.
        std::optional<double> number()
        {
            skipSpaces();
            size_t start = m_position;
            if (m_position < m_text.size() && (m_text[m_position] == '-' || m_text[m_position] == '+'))
                ++m_position;
            bool digits = false;
            // A sign counts only in front, so in "-8-" the closing "-" is left for connection().
            // Exponents are not taken either: "1e3" reads as 1 and leaves "e3".
            while (m_position < m_text.size()
                && (std::isdigit(static_cast<unsigned char>(m_text[m_position])) || m_text[m_position] == '.')) {
                digits = true;
                ++m_position;
            }
            if (!digits) {
                m_position = start;
                return std::nullopt;
            }
            char* end = nullptr;
            std::string piece = m_text.substr(start, m_position - start);
            double value = std::strtod(piece.c_str(), &end);
            // Catches pieces that strtod cannot use up, such as "1.2.3" or a lone ".", and values
            // too large for a double. The cursor goes back first so that the caret marks the start
            // of the number.
            if (!end || *end != '\0' || !std::isfinite(value)) {
                m_position = start;
                fail("a number does not read");
            }
            return value;
        }

        double metric(const std::string& name)
        {
            auto it = m_metrics.find(String(name));
            if (it == m_metrics.end())
                fail("\"" + name + "\" is not a key in the metrics dictionary");
            // Infinity and NaN are refused here as in number(), so no constant taken from the
            // format or the metrics is non-finite.
            if (!std::isfinite(it->second))
                fail("the metric \"" + name + "\" is not a finite number");
            return it->second;
        }

        std::shared_ptr<View> view(const std::string& name)
        {
            auto it = m_views.find(String(name));
            // A key that maps to a null pointer counts as missing, so a view returned from here is
            // never null.
            if (it == m_views.end() || !it->second)
                fail("\"" + name + "\" is not a key in the views dictionary");
            return it->second;
        }

        // A number or a metric name.
        double constant()
        {
            // The number is tried first, so a metric whose name starts with a digit cannot be
            // reached: "2x" yields 2 and leaves "x" behind.
            if (auto value = number())
                return *value;
            std::string name = identifier();
            if (name.empty())
                fail("expected a number or a metric name");
            return metric(name);
        }

        // Reads "[relation] value [@priority]", as in ">=100@500". Without a relation it stands
        // for equality. allowsViews is true for sizes, so "[b(a)]" can tie b to a, and false for
        // spaces, where a view name is an error.
        Predicate predicate(bool allowsViews)
        {
            Predicate predicate;
            skipSpaces();
            // The cursor never passes the end of the text, so compare at the very end simply finds
            // no match instead of throwing.
            if (m_text.compare(m_position, 2, "==") == 0) {
                m_position += 2;
            } else if (m_text.compare(m_position, 2, "<=") == 0) {
                predicate.relation = LayoutRelation::LessThanOrEqual;
                m_position += 2;
            } else if (m_text.compare(m_position, 2, ">=") == 0) {
                predicate.relation = LayoutRelation::GreaterThanOrEqual;
                m_position += 2;
            }
            if (auto value = number()) {
                predicate.constant = *value;
            } else {
                std::string name = identifier();
                if (name.empty())
                    fail("expected a number, a metric or a view name");
                // Metrics are looked up before views, so a name present in both maps means the
                // metric.
                if (m_metrics.count(String(name)))
                    predicate.constant = metric(name);
                else if (allowsViews && m_views.count(String(name)))
                    predicate.view = view(name);
                else
                    fail("\"" + name + "\" is not a key in the metrics dictionary");
            }
            // The priority may be a number or a metric. It is clamped, not rejected: "@0" becomes
            // 1, and anything above Required becomes Required.
            if (accept('@'))
                predicate.priority = std::clamp(constant(), 1.0, LayoutPriority::Required);
            return predicate;
        }

        // "(p, p, ...)" or, in a connection, a lone number or metric.
        std::vector<Predicate> predicateList(bool allowsViews)
        {
            std::vector<Predicate> predicates;
            if (accept('(')) {
                do {
                    predicates.push_back(predicate(allowsViews));
                } while (accept(','));
                // The list needs at least one predicate: "()" already fails in predicate(), before
                // this point.
                expect(')', "')' to close the predicates");
                return predicates;
            }
            // The form without parentheses takes a plain value only. A relation or a priority
            // needs them: "-8@500-" fails at the "@", while "-(8@500)-" reads.
            Predicate simple;
            simple.constant = constant();
            predicates.push_back(simple);
            return predicates;
        }

        // Reads "[name]" or "[name(predicates)]". The name is resolved at once, so an unknown view
        // fails here, before any constraint exists.
        Element element()
        {
            expect('[', "'[' to open a view");
            std::string name = identifier();
            if (name.empty())
                fail("expected a view name");
            Element element { view(name), {} };
            if (peek('('))
                element.sizes = predicateList(true);
            expect(']', "']' to close the view");
            return element;
        }

        // Reads what stands between two sides. "[a][b]" gives an absent connection and consumes
        // nothing but blanks, "[a]-[b]" the standard one, and "[a]-(>=8,<=20)-[b]" two predicates.
        Connection connection()
        {
            Connection connection;
            if (!accept('-'))
                return connection;
            connection.present = true;
            // A lone "-" before a view or an edge is the standard space.
            if (peek('[') || peek('|')) {
                connection.standard = true;
                return connection;
            }
            connection.spaces = predicateList(false);
            // An explicit space needs a "-" on both sides, so "[a]-8[b]" is an error.
            expect('-', "'-' to close the space");
            return connection;
        }

        const std::string& text() const { return m_text; }
        // Writable so that the caller can step over the "H:" or "V:" prefix before any parsing
        // starts.
        size_t& position() { return m_position; }

    private:
        String m_format;
        std::string m_text;
        size_t m_position { 0 };
        const std::map<String, double>& m_metrics;
        const std::map<String, std::shared_ptr<View>>& m_views;
    };

    // Tells the attributes measured along the vertical axis from all others. The caller compares
    // the result with the direction of the line to reject alignments that run along it.
    bool isVerticalAttribute(LayoutAttribute attribute)
    {
        switch (attribute) {
        case LayoutAttribute::Top:
        case LayoutAttribute::Bottom:
        case LayoutAttribute::CenterY:
        case LayoutAttribute::FirstBaseline:
        case LayoutAttribute::LastBaseline:
        case LayoutAttribute::Height:
            return true;
        default:
            return false;
        }
    }

    std::vector<LayoutAttribute> alignmentAttributes(uint64_t options)
    {
        static const std::pair<uint64_t, LayoutAttribute> table[] = {
            { LayoutFormatAlignAllLeft, LayoutAttribute::Left },
            { LayoutFormatAlignAllRight, LayoutAttribute::Right },
            { LayoutFormatAlignAllTop, LayoutAttribute::Top },
            { LayoutFormatAlignAllBottom, LayoutAttribute::Bottom },
            { LayoutFormatAlignAllLeading, LayoutAttribute::Leading },
            { LayoutFormatAlignAllTrailing, LayoutAttribute::Trailing },
            { LayoutFormatAlignAllCenterX, LayoutAttribute::CenterX },
            { LayoutFormatAlignAllCenterY, LayoutAttribute::CenterY },
            { LayoutFormatAlignAllLastBaseline, LayoutAttribute::LastBaseline },
            { LayoutFormatAlignAllFirstBaseline, LayoutAttribute::FirstBaseline },
        };
        std::vector<LayoutAttribute> attributes;
        // Each option bit is tested on its own, so several alignments can be combined. The result
        // follows the order of the table.
        for (const auto& [bit, attribute] : table) {
            if (options & bit)
                attributes.push_back(attribute);
        }
        return attributes;
    }

} // namespace

// Works in two stages: the whole format is parsed into elements and connections first, and only
// then are constraints made. A syntax error, an unknown name or a missing superview therefore
// raises before the first constraint is built. The result lists the leading space, then each
// view's sizes with the space after it, then the trailing space, then the alignments.
LayoutConstraints LayoutConstraint::constraintsWithVisualFormat(const String& format, uint64_t options,
    const std::map<String, double>& metrics, const std::map<String, std::shared_ptr<View>>& views)
{
    Parser parser(format, metrics, views);
    bool vertical = false;
    {
        size_t& position = parser.position();
        const std::string& text = parser.text();
        size_t start = text.find_first_not_of(" \t");
        // The prefix is an upper-case H or V directly followed by a colon, with blanks allowed
        // before it. For " V:[a]" start is 1 and parsing begins at 3, on the bracket. Without a
        // prefix the line is horizontal.
        if (start != std::string::npos && start + 1 < text.size() && text[start + 1] == ':'
            && (text[start] == 'H' || text[start] == 'V')) {
            vertical = text[start] == 'V';
            position = start + 2;
        }
    }

    LayoutAttribute leadingEdge = LayoutAttribute::Leading;
    LayoutAttribute trailingEdge = LayoutAttribute::Trailing;
    LayoutAttribute size = LayoutAttribute::Width;
    // The direction options matter only for horizontal lines; a vertical one runs from top to
    // bottom whatever they say.
    if (vertical) {
        leadingEdge = LayoutAttribute::Top;
        trailingEdge = LayoutAttribute::Bottom;
        size = LayoutAttribute::Height;
    } else if ((options & LayoutFormatDirectionMask) == LayoutFormatDirectionLeftToRight) {
        leadingEdge = LayoutAttribute::Left;
        trailingEdge = LayoutAttribute::Right;
    } else if ((options & LayoutFormatDirectionMask) == LayoutFormatDirectionRightToLeft) {
        leadingEdge = LayoutAttribute::Right;
        trailingEdge = LayoutAttribute::Left;
    }

    auto alignments = alignmentAttributes(options);
    // A horizontal line can align tops or baselines, a vertical one left edges or horizontal
    // centers. Aligning along the line itself would contradict the spacing, so it fails before the
    // views are read.
    for (auto attribute : alignments) {
        if (isVerticalAttribute(attribute) == vertical)
            parser.fail("an alignment option must be perpendicular to the line");
    }

    // A leading space is read only after "|", so "-[a]" fails in element() for want of a bracket.
    bool leadingSuperview = parser.accept('|');
    Connection leadingConnection;
    if (leadingSuperview)
        leadingConnection = parser.connection();

    std::vector<Element> elements;
    std::vector<Connection> connections; // connections[i] follows elements[i]
    // At least one view is required, which is why front() and back() can be used freely below.
    elements.push_back(parser.element());
    bool trailingSuperview = false;
    for (;;) {
        if (parser.atEnd())
            break;
        // Every pass stores one connection, followed by a view or by the closing "|". With n views
        // there are n - 1 connections, or n when the line ends at the superview, and the last one
        // is then the trailing space.
        Connection connection = parser.connection();
        if (parser.accept('|')) {
            connections.push_back(connection);
            trailingSuperview = true;
            break;
        }
        if (!parser.peek('['))
            parser.fail(connection.present ? "expected a view or '|' after the space" : "expected a view");
        connections.push_back(connection);
        elements.push_back(parser.element());
    }
    // Text can be left over only after a closing "|", as in "[a]|[b]", because the loop otherwise
    // runs to the end.
    if (!parser.atEnd())
        parser.fail("unexpected text after the line");

    std::shared_ptr<View> superview;
    if (leadingSuperview || trailingSuperview) {
        // The first view's superview stands for "|" at both ends of the line.
        superview = elements.front().view->superview();
        if (!superview)
            parser.fail("a view of the line has no superview, so '|' has nothing to stand for");
    }

    LayoutConstraints constraints;
    // Every constraint of the line goes through here with multiplier 1, so each reads "first =
    // second + constant", or the same with an inequality.
    auto add = [&](const std::shared_ptr<View>& first, LayoutAttribute firstAttribute, LayoutRelation relation,
                   const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, double constant,
                   double priority) {
        auto constraint = constraintWithItem(first, firstAttribute, relation, second, secondAttribute, 1, constant);
        constraint->setPriority(priority);
        constraints.push_back(constraint);
    };
    // "later edge relation earlier edge + space", one constraint per predicate of the space.
    auto space = [&](const Connection& connection, const std::shared_ptr<View>& later, LayoutAttribute laterEdge,
                     const std::shared_ptr<View>& earlier, LayoutAttribute earlierEdge, bool toEdge) {
        // Touching sides still need a constraint: an equality with constant 0.
        if (!connection.present) {
            add(later, laterEdge, LayoutRelation::Equal, earlier, earlierEdge, 0, LayoutPriority::Required);
            return;
        }
        if (connection.standard) {
            add(later, laterEdge, LayoutRelation::Equal, earlier, earlierEdge,
                toEdge ? standardEdgeSpacing : standardSpacing, LayoutPriority::Required);
            return;
        }
        // With "-(>=8,<=20)-" the same pair of edges gets two constraints, which together bound
        // the gap from both sides.
        for (const auto& predicate : connection.spaces)
            add(later, laterEdge, predicate.relation, earlier, earlierEdge, predicate.constant, predicate.priority);
    };

    if (leadingSuperview)
        space(leadingConnection, elements.front().view, leadingEdge, superview, leadingEdge, true);
    for (size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        for (const auto& predicate : element.sizes) {
            // "[b(a)]" makes b's size equal to a's with constant 0, while "[b(50)]" has no second
            // item and compares with 50 alone.
            if (predicate.view)
                add(element.view, size, predicate.relation, predicate.view, size, 0, predicate.priority);
            else
                add(element.view, size, predicate.relation, nullptr, LayoutAttribute::NotAnAttribute,
                    predicate.constant, predicate.priority);
        }
        // In a vertical line, "[a]-[b]" gives b.top = a.bottom + 8: if a ends at 100, b starts at
        // 108.
        if (i + 1 < elements.size())
            space(connections[i], elements[i + 1].view, leadingEdge, element.view, trailingEdge, false);
    }
    // The superview is the later side here, so a positive space insets the last view. For
    // "V:[a]-|" this is superview.bottom = a.bottom + 20, which puts a's bottom at 300 in a
    // superview that ends at 320.
    if (trailingSuperview)
        space(connections.back(), superview, trailingEdge, elements.back().view, trailingEdge, true);

    // Each view is tied to the first one rather than to its neighbour. Three views and one option
    // give two constraints, and a single view gives none.
    for (auto attribute : alignments) {
        for (size_t i = 1; i < elements.size(); ++i)
            add(elements[0].view, attribute, LayoutRelation::Equal, elements[i].view, attribute, 0,
                LayoutPriority::Required);
    }
    return constraints;
}

} // namespace pf
