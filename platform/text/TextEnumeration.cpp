/*
 * Splits a range of a text into lines, paragraphs, characters, words or sentences and reports each
 * with its own range and its enclosing range. Lines and paragraphs are found by scanning for
 * terminators, the other units by an ICU break iterator. Either way the complete list of units is
 * built first, then reversed if asked, then handed to the callback, so stopping early saves
 * callbacks but not the splitting. Text outside the range is not consulted, so a range that starts
 * inside a word yields the rest of that word as a unit.
 */
#include "platform/text/TextEnumeration.h"

#include "platform/text/ICUSupport.h"
#include "platform/text/Locale.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <vector>

namespace pf {

namespace {

    struct Unit {
        Range substring;
        Range enclosing;
    };

    // Vertical tab, form feed, next line (0x85) and line separator (0x2028) end a line but not a
    // paragraph; paragraph separator (0x2029) ends both.
    bool isLineTerminator(char16_t c, bool paragraphsOnly)
    {
        if (c == u'\n' || c == u'\r' || c == 0x2029)
            return true;
        return !paragraphsOnly && (c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028);
    }

    // For "a\r\nb" the units are {0, 1} enclosed by {0, 3}, then {3, 1} enclosed by itself. Two
    // terminators in a row give a unit of length 0 for the blank line between them.
    std::vector<Unit> lineUnits(const std::u16string& chars, uint64_t start, uint64_t end, bool paragraphsOnly)
    {
        std::vector<Unit> units;
        uint64_t lineStart = start;
        uint64_t i = start;
        while (i < end) {
            if (!isLineTerminator(chars[i], paragraphsOnly)) {
                ++i;
                continue;
            }
            uint64_t terminatorEnd = i + 1;
            // CR LF counts as one terminator, but only when both lie inside the range; the bound
            // also keeps the read within it.
            if (chars[i] == u'\r' && terminatorEnd < end && chars[terminatorEnd] == u'\n')
                ++terminatorEnd;
            units.push_back({ { lineStart, i - lineStart }, { lineStart, terminatorEnd - lineStart } });
            lineStart = i = terminatorEnd;
        }
        // Text after the last terminator is a unit without one. A range that ends in a terminator
        // gets no extra empty unit.
        if (lineStart < end)
            units.push_back({ { lineStart, end - lineStart }, { lineStart, end - lineStart } });
        return units;
    }

    std::unique_ptr<icu::BreakIterator> makeIterator(uint64_t unit, const icu::Locale& locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator;
        switch (unit) {
        case StringEnumerationByComposedCharacterSequences:
            iterator.reset(icu::BreakIterator::createCharacterInstance(locale, status));
            break;
        case StringEnumerationByWords:
            iterator.reset(icu::BreakIterator::createWordInstance(locale, status));
            break;
        case StringEnumerationBySentences:
            iterator.reset(icu::BreakIterator::createSentenceInstance(locale, status));
            break;
        // An unknown unit leaves the iterator null without an error, and breakUnits() then returns
        // no units.
        default:
            break;
        }
        if (U_FAILURE(status))
            iterator.reset();
        return iterator;
    }

    bool isSpace(char16_t c)
    {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0xA0
            || c == 0x2028 || c == 0x2029 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
    }

    std::vector<Unit> breakUnits(
        const std::u16string& chars, uint64_t start, uint64_t end, uint64_t unit, bool localized)
    {
        std::vector<Unit> units;
        icu::Locale locale = localized ? icu_support::toICU(Locale::current()) : icu::Locale::getRoot();
        auto iterator = makeIterator(unit, locale);
        if (!iterator)
            return units;
        // The iterator sees only the range, so its offsets count from 0 and start is added back
        // whenever a unit is made.
        icu::UnicodeString text(chars.data() + start, static_cast<int32_t>(end - start));
        iterator->setText(text);
        std::vector<std::pair<int32_t, int32_t>> segments;
        std::vector<bool> isWord;
        int32_t from = iterator->first();
        // Each boundary closes one segment and opens the next, so segments are contiguous and
        // cover the range.
        for (int32_t to = iterator->next(); to != icu::BreakIterator::DONE; from = to, to = iterator->next()) {
            segments.emplace_back(from, to);
            // The status describes the segment that ends at the current boundary; spaces and
            // punctuation give UBRK_WORD_NONE. Only the word branch uses these flags.
            isWord.push_back(iterator->getRuleStatus() != UBRK_WORD_NONE);
        }
        if (unit == StringEnumerationByWords) {
            // A word's enclosing range runs to the next word, so enclosing ranges tile the text; text before the
            // first word belongs to the first.
            std::vector<size_t> words;
            for (size_t i = 0; i < segments.size(); ++i) {
                if (isWord[i])
                    words.push_back(i);
            }
            for (size_t w = 0; w < words.size(); ++w) {
                auto [wordStart, wordEnd] = segments[words[w]];
                int32_t enclosingStart = w == 0 ? 0 : segments[words[w]].first;
                // The last word takes everything up to the end. In "  Hi, you" the word "Hi" is
                // {2, 2} enclosed by {0, 6}, and "you" is {6, 3} enclosed by {6, 3}. Text without
                // a word gives no units.
                int32_t enclosingEnd = w + 1 < words.size() ? segments[words[w + 1]].first : text.length();
                units.push_back({ { start + wordStart, static_cast<uint64_t>(wordEnd - wordStart) },
                    { start + enclosingStart, static_cast<uint64_t>(enclosingEnd - enclosingStart) } });
            }
            return units;
        }
        for (auto [segmentStart, segmentEnd] : segments) {
            int32_t substringEnd = segmentEnd;
            // ICU counts the spaces after a sentence as part of it; they are trimmed from the
            // substring but stay in the enclosing range. The first sentence of "Hi. Bye." is {0,
            // 3} enclosed by {0, 4}.
            if (unit == StringEnumerationBySentences) {
                while (substringEnd > segmentStart && isSpace(chars[start + substringEnd - 1]))
                    --substringEnd;
            }
            units.push_back({ { start + segmentStart, static_cast<uint64_t>(substringEnd - segmentStart) },
                { start + segmentStart, static_cast<uint64_t>(segmentEnd - segmentStart) } });
        }
        return units;
    }

} // namespace

void enumerateSubstrings(const String& string, Range range, uint64_t options, const SubstringEnumerator& callback)
{
    const auto& chars = string.characters();
    uint64_t length = chars.size();
    uint64_t start = std::min(range.location, length);
    // The length is limited to what is left after start before adding, so a huge range.length
    // cannot overflow.
    uint64_t end = start + std::min(range.length, length - start);
    if (start >= end)
        return;
    uint64_t unit = options & 0xFF;
    std::vector<Unit> units;
    if (unit == StringEnumerationByLines || unit == StringEnumerationByParagraphs)
        units = lineUnits(chars, start, end, unit == StringEnumerationByParagraphs);
    else
        units = breakUnits(chars, start, end, unit, options & StringEnumerationLocalized);
    // Reversing the finished list changes just the order; the ranges are the same as in a forward
    // pass.
    if (options & StringEnumerationReverse)
        std::reverse(units.begin(), units.end());
    bool needSubstring = !(options & StringEnumerationSubstringNotRequired);
    bool stop = false;
    for (const auto& each : units) {
        // The ranges are positions in the whole string, not in the requested range, so substring()
        // can use them directly.
        callback(needSubstring ? string.substring(each.substring) : String(), each.substring, each.enclosing, stop);
        if (stop)
            break;
    }
}

} // namespace pf
