/*
 * Keeps text together with a list of attribute runs whose lengths add up to the text's length in
 * UTF-16 units. Runs store no positions, so lookups and walks sum lengths from the start. Edits
 * share one pattern: check the range, split the runs at both its ends, change or replace the runs
 * between, then coalesce. That last step keeps the run list in one normal form, without empty runs
 * or equal neighbours, which comparison depends on. The property-list form is rebuilt through the
 * same editing calls, so it ends in that form too.
 */
#include "platform/text/AttributedString.h"

#include "platform/foundation/Exception.h"

#include <algorithm>

namespace pf {

const char* const LinkAttributeName = "Link";
const char* const ParagraphStyleAttributeName = "ParagraphStyle";
const char* const FontAttributeName = "Font";
const char* const ForegroundColorAttributeName = "ForegroundColor";

AttributedString::AttributedString(const String& text, const Attributes& attributes)
    : m_string(text.isNull() ? String("") : text)
{
    // Empty text gets no run, so the attributes passed with it are dropped; a zero-length run
    // would break the normal form.
    if (m_string.length())
        m_runs.push_back({ m_string.length(), attributes });
}

void AttributedString::checkRange(Range range) const
{
    // Comparing with the room left avoids a sum that could wrap: at length 5, location 3 plus the
    // largest 64-bit length wraps to 2 and would pass. An empty range at the very end is allowed.
    if (range.location > length() || range.length > length() - range.location)
        throw Exception(RangeException, "range beyond the attributed string's length");
}

// The answer refers into the run list, so it holds only until the next edit. An index equal to the
// length throws, although an empty range there is valid.
const Attributes& AttributedString::attributesAt(uint64_t index, Range* effectiveRange) const
{
    if (index >= length())
        throw Exception(RangeException, "index beyond the attributed string's length");
    uint64_t start = 0;
    for (const auto& run : m_runs) {
        if (index < start + run.length) {
            if (effectiveRange)
                *effectiveRange = { start, run.length };
            return run.attributes;
        }
        start += run.length;
    }
    throw Exception(RangeException, "index beyond the attributed string's runs");
}

AttributedString AttributedString::attributedSubstring(Range range) const
{
    checkRange(range);
    AttributedString result;
    result.m_string = m_string.substring(range);
    // The parts arrive clipped to the range, so their lengths add up to the substring's length,
    // and runs that were in normal form stay so.
    enumerateAttributes(range, [&](const Attributes& attributes, Range part, bool&) {
        result.m_runs.push_back({ part.length, attributes });
    });
    return result;
}

void AttributedString::enumerateAttributes(
    Range range, const std::function<void(const Attributes&, Range, bool& stop)>& visit) const
{
    checkRange(range);
    uint64_t start = 0;
    uint64_t end = range.location + range.length;
    bool stop = false;
    for (const auto& run : m_runs) {
        uint64_t runEnd = start + run.length;
        // Clipping leaves from >= to for runs outside the range. With runs of 3 and 4 and the
        // range {2, 3}, the visits are {2, 1} and {3, 2}; an empty range gets none. The visitor
        // must not edit this string, because the loop runs over its live run list.
        uint64_t from = std::max(start, range.location);
        uint64_t to = std::min(runEnd, end);
        if (from < to) {
            visit(run.attributes, { from, to - from }, stop);
            if (stop)
                return;
        }
        start = runEnd;
        if (start >= end)
            return;
    }
}

void AttributedString::enumerateAttribute(
    const String& name, Range range, const std::function<void(const Value*, Range, bool& stop)>& visit) const
{
    // A stretch is reported only when a different value follows it, so runs that differ in other
    // attributes still join: 3 bold characters and 2 bold linked ones give one stretch of 5 for
    // the font.
    const Value* current = nullptr;
    Range stretch { range.location, 0 };
    bool stop = false;
    enumerateAttributes(range, [&](const Attributes& attributes, Range part, bool& stopRuns) {
        const Value* value = attributes.get(name);
        bool same = (!value && !current) || (value && current && *value == *current);
        // The first part finds a stretch of length 0, so nothing is reported before there is
        // something to report.
        if (stretch.length && !same) {
            visit(current, stretch, stop);
            if (stop) {
                stopRuns = true;
                return;
            }
            stretch = { part.location, 0 };
        }
        current = value;
        stretch.length += part.length;
    });
    // The last stretch has no successor to trigger its visit; it is reported here unless the
    // visitor stopped earlier.
    if (!stop && stretch.length)
        visit(current, stretch, stop);
}

bool AttributedString::operator==(const AttributedString& other) const
{
    // Comparing run by run works because runs are coalesced; otherwise runs of 2 and 3 would
    // differ from a single equal run of 5.
    if (m_string.characters() != other.m_string.characters() || m_runs.size() != other.m_runs.size())
        return false;
    for (size_t index = 0; index < m_runs.size(); ++index) {
        if (m_runs[index].length != other.m_runs[index].length
            || m_runs[index].attributes != other.m_runs[index].attributes)
            return false;
    }
    return true;
}

// An index already on a boundary splits nothing, and the text's end answers the run count, which
// serves as an end position. With runs of 4 and 3, index 5 leaves 4, 1, 2 and answers 2.
size_t AttributedString::splitAt(uint64_t index)
{
    uint64_t start = 0;
    for (size_t position = 0; position < m_runs.size(); ++position) {
        if (index == start)
            return position;
        uint64_t runEnd = start + m_runs[position].length;
        if (index < runEnd) {
            Run tail { runEnd - index, m_runs[position].attributes };
            m_runs[position].length = index - start;
            m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(position) + 1, std::move(tail));
            return position + 1;
        }
        start = runEnd;
    }
    return m_runs.size();
}

void AttributedString::coalesce()
{
    std::vector<Run> joined;
    for (auto& run : m_runs) {
        if (!run.length)
            continue;
        // Comparing with the last joined run, not the previous original one, lets a whole chain of
        // equal runs collapse into one, even across empty runs.
        if (!joined.empty() && joined.back().attributes == run.attributes)
            joined.back().length += run.length;
        else
            joined.push_back(std::move(run));
    }
    m_runs = std::move(joined);
}

void MutableAttributedString::replaceCharacters(Range range, const AttributedString& replacement)
{
    checkRange(range);
    std::u16string chars = m_string.characters();
    chars.replace(range.location, range.length, replacement.string().characters());
    // The start must be split before the end, since a split shifts the runs after it. One run of
    // 10 with the range {2, 3} becomes 2, 3, 5 with first 1 and last 2; in the other order last
    // would stay at 1 and nothing would be erased.
    size_t first = splitAt(range.location);
    size_t last = splitAt(range.location + range.length);
    m_runs.erase(
        m_runs.begin() + static_cast<std::ptrdiff_t>(first), m_runs.begin() + static_cast<std::ptrdiff_t>(last));
    // The new runs are gathered apart and the text is swapped in afterwards, so appending a string
    // to itself still reads its old length and runs.
    std::vector<Run> inserted;
    replacement.enumerateAttributes({ 0, replacement.length() }, [&](const Attributes& attributes, Range part, bool&) {
        inserted.push_back({ part.length, attributes });
    });
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(first), inserted.begin(), inserted.end());
    m_string = String(std::move(chars));
    coalesce();
}

void MutableAttributedString::replaceCharacters(Range range, const String& text)
{
    checkRange(range);
    // A copy, because the other overload rewrites the runs that attributesAt refers into.
    Attributes attributes;
    // An insertion at the very start has no character before it and takes the attributes of the
    // first one; in empty text the new characters get none.
    if (range.length)
        attributes = attributesAt(range.location);
    else if (range.location > 0)
        attributes = attributesAt(range.location - 1);
    else if (length())
        attributes = attributesAt(0);
    replaceCharacters(range, AttributedString(text, attributes));
}

void MutableAttributedString::append(const AttributedString& other)
{
    replaceCharacters({ length(), 0 }, other);
}

void MutableAttributedString::setAttributes(const Attributes& attributes, Range range)
{
    checkRange(range);
    size_t first = splitAt(range.location);
    size_t last = splitAt(range.location + range.length);
    for (size_t index = first; index < last; ++index)
        m_runs[index].attributes = attributes;
    // The changed runs may now equal their neighbours. For an empty range the loop does nothing
    // and this rejoins the run that was split.
    coalesce();
}

void MutableAttributedString::addAttribute(const String& name, const Value& value, Range range)
{
    checkRange(range);
    size_t first = splitAt(range.location);
    size_t last = splitAt(range.location + range.length);
    for (size_t index = first; index < last; ++index)
        m_runs[index].attributes.set(name, value);
    coalesce();
}

void MutableAttributedString::addAttributes(const Attributes& attributes, Range range)
{
    // Entries are applied one at a time, with a split and a coalesce for each. An empty dictionary
    // returns without checking the range.
    for (const auto& entry : attributes)
        addAttribute(entry.first, entry.second, range);
}

void MutableAttributedString::removeAttribute(const String& name, Range range)
{
    checkRange(range);
    size_t first = splitAt(range.location);
    size_t last = splitAt(range.location + range.length);
    for (size_t index = first; index < last; ++index)
        m_runs[index].attributes.remove(name);
    coalesce();
}

} // namespace pf

namespace pf {

namespace {
    constexpr const char* plistText = "string";
    constexpr const char* plistRuns = "runs";
    constexpr const char* plistLength = "length";
    constexpr const char* plistAttributes = "attributes";
} // namespace

Value AttributedString::propertyList() const
{
    Array runs;
    for (auto& run : m_runs) {
        Dictionary entry;
        entry.set(plistLength, Value(static_cast<int64_t>(run.length)));
        entry.set(plistAttributes, Value(run.attributes));
        runs.push_back(Value(std::move(entry)));
    }
    Dictionary form;
    form.set(plistText, Value(m_string));
    form.set(plistRuns, Value(std::move(runs)));
    return Value(std::move(form));
}

std::optional<AttributedString> AttributedString::fromPropertyList(const Value& value)
{
    if (!value.isDictionary())
        return std::nullopt;
    auto& form = value.dictionaryValue();
    auto* text = form.get(plistText);
    auto* runs = form.get(plistRuns);
    if (!text || !text->isString() || !runs || !runs->isArray())
        return std::nullopt;
    // Starts with the whole text free of attributes, then paints the stored runs over it from left
    // to right.
    MutableAttributedString result(text->stringValue());
    uint64_t start = 0;
    for (auto& entry : runs->arrayValue()) {
        if (!entry.isDictionary())
            return std::nullopt;
        auto* length = entry.dictionaryValue().get(plistLength);
        auto* attributes = entry.dictionaryValue().get(plistAttributes);
        if (!length || !length->isInteger() || length->int64Value() < 0 || !attributes || !attributes->isDictionary())
            return std::nullopt;
        auto count = static_cast<uint64_t>(length->int64Value());
        // start never passes the length, so the subtraction cannot wrap. For a text of 5, runs of
        // 3 and 3 fail here because 3 > 2, while a lone run of 3 fails the final check.
        if (count > result.length() - start)
            return std::nullopt;
        // Stored runs of length 0 are accepted and leave no trace.
        if (count)
            result.setAttributes(attributes->dictionaryValue(), Range { start, count });
        start += count;
    }
    if (start != result.length())
        return std::nullopt;
    return AttributedString(result);
}

} // namespace pf
