/*
 * Holds text as UTF-16 units plus a flag that sets a null string apart from an empty one, and
 * converts it to and from UTF-8, Latin-1, numbers and path parts. Incoming UTF-8 goes through
 * decodeUTF8; code that must respect characters walks the units with codePointAt and
 * codePointBefore, so surrogate pairs stay whole. Comparison and the general search first rewrite
 * text with transformCodePoint, and fold keeps a map back to source indices so that find can
 * report ranges in the original. Apart from append, the operations here leave the string itself
 * unchanged and return new values.
 */
#include "platform/foundation/String.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HexDigit.h"
#include "platform/foundation/UTF8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pf {

namespace {

    bool isHighSurrogate(char16_t c)
    {
        return c >= 0xD800 && c <= 0xDBFF;
    }
    bool isLowSurrogate(char16_t c)
    {
        return c >= 0xDC00 && c <= 0xDFFF;
    }

    void appendCodePoint(std::u16string& out, char32_t cp)
    {
        if (cp < 0x10000)
            out += static_cast<char16_t>(cp);
        else {
            // The 20 bits left after the subtraction are split in two: 0x1F600 becomes 0xF600,
            // whose upper bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }

    // Widens the run of ASCII bytes at the start of source into target, sixteen bytes at a time, and answers its
    // length. target has room for as many units as source has bytes; past the run it may be written over.
    size_t widenASCIIRun(const unsigned char* source, size_t n, char16_t* target)
    {
        size_t k = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (k + 16 <= n) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k));
            // One bit for each byte, set where the byte is 0x80 or more.
            int high = _mm_movemask_epi8(chunk);
            // Interleaving with zero bytes turns each byte into a 16-bit unit. Both halves are
            // stored before the mask is tested, which is why units past the run may be
            // overwritten.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + k), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + k + 8), _mm_unpackhi_epi8(chunk, zero));
            // The lowest set bit is the first non-ASCII byte: a mask of binary 1000 means that
            // three more bytes belong to the run.
            if (high)
                return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
            k += 16;
        }
#endif
        // Handles the last bytes that do not fill a block, or the whole run where SSE2 is missing.
        while (k < n && source[k] < 0x80) {
            target[k] = source[k];
            ++k;
        }
        return k;
    }

    // Whether every byte is below 0x80, sixteen at a time.
    bool isASCII(const unsigned char* bytes, size_t n)
    {
        size_t k = 0;
#if defined(__SSE2__)
        __m128i any = _mm_setzero_si128();
        // ORs the blocks together and tests once at the end; a high bit in one byte survives into
        // the result.
        for (; k + 16 <= n; k += 16)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k)));
        if (_mm_movemask_epi8(any))
            return false;
#endif
        unsigned char rest = 0;
        for (; k < n; ++k)
            rest |= bytes[k];
        return rest < 0x80;
    }

    // Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). With lossy, each bad sequence becomes
    // U+FFFD; without, the first one fails the whole decoding.
    bool decodeUTF8(std::string_view text, bool lossy, std::u16string& out)
    {
        const size_t n = text.size();
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        // All-ASCII text, the usual case, is made at its exact size in one widening copy, without first clearing the
        // buffer.
        if (out.empty() && isASCII(bytes, n)) {
            out = std::u16string(bytes, bytes + n);
            return true;
        }
        // No text has more UTF-16 units than UTF-8 bytes: the buffer is sized once, written in place and cut to what
        // was written (exactly its size for ASCII).
        const size_t base = out.size();
        out.resize(base + n);
        char16_t* const begin = out.data();
        char16_t* target = begin + base;
        size_t i = 0;
        while (i < n) {
            uint8_t lead = bytes[i];
            if (lead < 0x80) {
                // Most stored text is ASCII: widen a whole run at once.
                size_t count = widenASCIIRun(bytes + i, n - i, target);
                target += count;
                i += count;
                continue;
            }
            int extra;
            char32_t cp;
            char32_t minimum;
            // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII;
            // leads above 0xF4 would exceed U+10FFFF.
            if (lead >= 0xC2 && lead <= 0xDF) {
                extra = 1;
                cp = lead & 0x1F;
                // The smallest code point that needs this many bytes; a lower result means an
                // overlong form.
                minimum = 0x80;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                extra = 2;
                cp = lead & 0x0F;
                minimum = 0x800;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                extra = 3;
                cp = lead & 0x07;
                minimum = 0x10000;
            } else {
                if (!lossy)
                    return false;
                *target++ = u'\uFFFD';
                // A stray continuation byte or impossible lead costs one replacement character,
                // and decoding resumes at the very next byte.
                ++i;
                continue;
            }
            size_t j = i + 1;
            bool valid = true;
            for (int k = 0; k < extra; ++k, ++j) {
                // Stops at the first byte that is not a continuation, leaving j on it so that it
                // can be decoded in its own right.
                if (j >= n || (bytes[j] & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                cp = cp << 6 | (bytes[j] & 0x3F);
            }
            // Catches what the lead byte cannot rule out: E0 80 80 is overlong, ED A0 80 is a
            // surrogate and F4 90 80 80 lies above U+10FFFF.
            if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                valid = false;
            if (!valid) {
                if (!lossy)
                    return false;
                *target++ = u'\uFFFD';
                // The bytes read so far share one replacement: E2 82 41 becomes U+FFFD followed by
                // "A".
                i = std::max(j, i + 1);
                continue;
            }
            if (cp < 0x10000) {
                *target++ = static_cast<char16_t>(cp);
            } else {
                cp -= 0x10000;
                *target++ = static_cast<char16_t>(0xD800 + (cp >> 10));
                *target++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            }
            i = j;
        }
        // Multi-byte sequences produce fewer units than bytes, so the unused tail is cut off.
        out.resize(static_cast<size_t>(target - begin));
        return true;
    }

    // Code point at index; an unpaired surrogate stands for itself.
    char32_t codePointAt(const std::u16string& s, size_t i, size_t& next)
    {
        char16_t c = s[i];
        // The bounds check comes first, so a high surrogate at the very end is returned alone
        // rather than read past.
        if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
            next = i + 2;
            return 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        }
        next = i + 1;
        return c;
    }

    // Code point ending just before index end.
    char32_t codePointBefore(const std::u16string& s, size_t end, size_t& start)
    {
        char16_t c = s[end - 1];
        // Mirrors codePointAt for walking backwards. The caller must pass an end of at least 1,
        // since the unit before it is read at once.
        if (isLowSurrogate(c) && end >= 2 && isHighSurrogate(s[end - 2])) {
            start = end - 2;
            return 0x10000 + ((s[end - 2] - 0xD800) << 10) + (c - 0xDC00);
        }
        start = end - 1;
        return c;
    }

    // Text transformed for comparison, each unit remembering the source code point it came from.
    struct Folded {
        std::u16string units;
        std::vector<uint32_t> start; // source index of the code point that produced the unit
        std::vector<uint32_t> end; // source index just after it
    };

    // Canonical equivalence is the default and Literal turns it off, so text stays as it is only
    // for Literal without case or diacritic folding.
    bool needsTransform(CompareOptions options)
    {
        return options & (CaseInsensitive | DiacriticInsensitive) || !(options & Literal);
    }

    // Appends the comparison form of one code point, which may be several units or none: an
    // accented letter splits into base and mark, and a combining mark disappears when diacritics
    // are ignored.
    void transformCodePoint(char32_t cp, CompareOptions options, std::u16string& out)
    {
        if (cp < 0xC0) { // below any precomposed letter: NFD is the identity, folding is ASCII
            if (options & CaseInsensitive) {
                if (cp >= 'A' && cp <= 'Z')
                    cp += 32;
                else if (cp == 0xB5) // MICRO SIGN folds to GREEK SMALL LETTER MU
                    cp = 0x3BC;
            }
            out += static_cast<char16_t>(cp);
            return;
        }
        icu::UnicodeString text(static_cast<UChar32>(cp));
        UErrorCode status = U_ZERO_ERROR;
        // Ignoring diacritics needs the decomposition even under Literal, because a precomposed
        // letter has no separate mark to drop. If ICU fails, the text goes on undecomposed.
        if (!(options & Literal) || (options & DiacriticInsensitive)) {
            const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
            if (U_SUCCESS(status)) {
                icu::UnicodeString decomposed = nfd->normalize(text, status);
                if (U_SUCCESS(status))
                    text = decomposed;
            }
        }
        if (options & DiacriticInsensitive) {
            icu::UnicodeString kept;
            for (int32_t i = 0; i < text.length();) {
                UChar32 c = text.char32At(i);
                // Keeps base letters and drops the marks that decomposition has split off: U+00E9
                // becomes "e" and U+0301, and then "e".
                if (u_charType(c) != U_NON_SPACING_MARK)
                    kept.append(c);
                i += U16_LENGTH(c);
            }
            text = kept;
        }
        // Folding can lengthen the text: U+00DF becomes "ss".
        if (options & CaseInsensitive)
            text.foldCase(U_FOLD_CASE_DEFAULT);
        out.append(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
    }

    // Transforms the units from from up to to and records, for each unit produced, the source
    // range it came from. The three vectors grow in step, so one index serves them all.
    Folded fold(const std::u16string& s, size_t from, size_t to, CompareOptions options)
    {
        Folded result;
        result.units.reserve(to - from);
        result.start.reserve(to - from);
        result.end.reserve(to - from);
        for (size_t i = from; i < to;) {
            size_t next;
            char32_t cp = codePointAt(s, i, next);
            // A pair cut by the end of the range must not report a source index beyond it.
            next = std::min(next, to);
            size_t before = result.units.size();
            transformCodePoint(cp, options, result.units);
            // Units from one code point get the same start, which is how find recognizes a match
            // that begins or ends inside a character.
            for (size_t k = before; k < result.units.size(); ++k) {
                result.start.push_back(static_cast<uint32_t>(i));
                result.end.push_back(static_cast<uint32_t>(next));
            }
            i = next;
        }
        return result;
    }

    // The same transformation without the index map, for search targets and comparisons, where no
    // source position is needed.
    std::u16string foldAll(const std::u16string& s, CompareOptions options)
    {
        if (!needsTransform(options))
            return s;
        bool simple = std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0xC0; });
        // Below 0xC0 only case folding changes anything, so without it the plain copy is already
        // right.
        if (simple && !(options & CaseInsensitive))
            return s;
        std::u16string out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size();) {
            size_t next;
            char32_t cp = codePointAt(s, i, next);
            transformCodePoint(cp, options, out);
            i = next;
        }
        return out;
    }

    bool isAsciiDigit(char16_t c)
    {
        return c >= u'0' && c <= u'9';
    }

    // Orders by UTF-16 unit rather than by code point, so characters above U+FFFF sort before
    // U+E000 to U+FFFF. With numeric, runs of ASCII digits compare by value at no fixed size
    // limit: "file2" comes before "file10".
    ComparisonResult compareUnits(const std::u16string& a, const std::u16string& b, bool numeric)
    {
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            if (numeric && isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
                size_t runA = i, runB = j;
                // Leading zeros do not count, so "007" equals "7" and a run of zeros has no
                // significant digits.
                while (runA < a.size() && a[runA] == u'0')
                    ++runA;
                while (runB < b.size() && b[runB] == u'0')
                    ++runB;
                size_t endA = runA, endB = runB;
                while (endA < a.size() && isAsciiDigit(a[endA]))
                    ++endA;
                while (endB < b.size() && isAsciiDigit(b[endB]))
                    ++endB;
                // More significant digits is the larger number; equal lengths compare digit by digit.
                if (endA - runA != endB - runB)
                    return endA - runA < endB - runB ? OrderedAscending : OrderedDescending;
                for (size_t k = 0; k < endA - runA; ++k) {
                    if (a[runA + k] != b[runB + k])
                        return a[runA + k] < b[runB + k] ? OrderedAscending : OrderedDescending;
                }
                // Equal numbers may have runs of different lengths, so each side moves to its own
                // end.
                i = endA;
                j = endB;
                continue;
            }
            if (a[i] != b[j])
                return a[i] < b[j] ? OrderedAscending : OrderedDescending;
            ++i;
            ++j;
        }
        if (i == a.size() && j == b.size())
            return OrderedSame;
        // One text is a prefix of the other, and the shorter comes first.
        return i == a.size() ? OrderedAscending : OrderedDescending;
    }

    bool isWhitespaceForNumber(char16_t c)
    {
        return c == u' ' || (c >= u'\t' && c <= u'\r') || u_isUWhiteSpace(c);
    }

    // Reads optional whitespace, one sign and ASCII digits, and stops at the first other
    // character: " -42x" gives -42 and "abc" gives 0. Results out of range are clamped to the
    // type's limits.
    template <typename Int> Int parseInteger(const std::u16string& s)
    {
        size_t i = 0;
        while (i < s.size() && isWhitespaceForNumber(s[i]))
            ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            negative = s[i] == u'-';
            ++i;
        }
        // Accumulate as a negative number so that the minimum fits.
        Int value = 0;
        bool overflow = false;
        for (; i < s.size() && isAsciiDigit(s[i]); ++i) {
            Int digit = s[i] - u'0';
            // Tests before multiplying, because signed overflow is undefined. For 32 bits at
            // -214748364, digit 8 has the bound -214748364 and fits; digit 9 has -214748363 and
            // overflows.
            if (value < (std::numeric_limits<Int>::min() + digit) / 10)
                overflow = true;
            else
                value = value * 10 - digit;
        }
        // The flag stays set while the remaining digits are read, so a later digit cannot hide an
        // overflow.
        if (overflow)
            return negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
        if (negative)
            return value;
        // Negating the minimum would itself overflow: "2147483648" as 32 bits ends up here and
        // gives 2147483647.
        return value == std::numeric_limits<Int>::min() ? std::numeric_limits<Int>::max() : -value;
    }

} // namespace

// A null pointer returns before the flag is cleared, leaving a null string; "" gives an empty one.
// Malformed bytes are replaced, not refused.
String::String(const char* utf8)
{
    if (!utf8)
        return;
    m_isNull = false;
    decodeUTF8(utf8, true, m_chars);
}

String::String(std::string_view utf8)
    : m_isNull(false)
{
    decodeUTF8(utf8, true, m_chars);
}

String::String(const std::string& utf8)
    : String(std::string_view(utf8))
{
}

String::String(const char16_t* characters)
{
    if (!characters)
        return;
    m_chars = characters;
    m_isNull = false;
}

String::String(const char16_t* characters, size_t length)
    : m_chars(characters, length)
    , m_isNull(false)
{
}

String::String(std::u16string characters)
    : m_chars(std::move(characters))
    , m_isNull(false)
{
}

String::String(std::u16string_view characters)
    : m_chars(characters)
    , m_isNull(false)
{
}

// The strict counterpart of the constructors: one bad sequence gives a null string, which callers
// can tell from valid empty text. Partly decoded units are discarded.
String String::fromUTF8(std::string_view utf8)
{
    std::u16string chars;
    if (!decodeUTF8(utf8, false, chars))
        return {};
    return String(std::move(chars));
}

String String::fromUTF8Lossy(std::string_view utf8)
{
    return String(utf8);
}

String String::fromLatin1(std::string_view latin1)
{
    std::u16string chars(latin1.size(), u'\0');
    // Latin-1 bytes equal their code points. The unsigned cast prevents sign extension, which
    // would turn 0xE9 into 0xFFE9 where char is signed.
    for (size_t i = 0; i < latin1.size(); ++i)
        chars[i] = static_cast<uint8_t>(latin1[i]);
    return String(std::move(chars));
}

String String::fromCodePoint(char32_t cp)
{
    // Values that are not Unicode characters become U+FFFD, so the result holds no lone surrogate.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    std::u16string chars;
    appendCodePoint(chars, cp);
    return String(std::move(chars));
}

String String::number(long long value)
{
    return fromLatin1(std::to_string(value));
}

String String::number(unsigned long long value)
{
    return fromLatin1(std::to_string(value));
}

String String::number(double value)
{
    // Handled first because the layout below expects digits and an exponent.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a precision argument this yields the shortest digits that read back as the same
    // double, at most a few dozen characters.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
    std::string scientific(buffer, end);
    // Shortest digits "d.ddde±x": lay them out like %g would for that many digits, but keep integers up to 17
    // digits in plain form.
    size_t ePosition = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePosition);
    // For 1234.5 the text is "1.2345e+03": the exponent is 3 and the digits collected below are
    // "12345".
    int exponent = std::atoi(scientific.c_str() + ePosition + 1);
    bool negative = mantissa[0] == '-';
    std::string digits;
    for (char c : mantissa) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string text = negative ? "-" : "";
    // Very small and very large values keep the exponent form: 1e-5 gives "1e-05" and 1.5e20 gives
    // "1.5e+20", while 1e16 is still written out in 17 digits.
    if (exponent < -4 || exponent >= 17) {
        text += digits[0];
        if (digits.size() > 1) {
            text += '.';
            text.append(digits, 1);
        }
        char exponentText[16];
        std::snprintf(exponentText, sizeof(exponentText), "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += exponentText;
    } else if (exponent < 0) {
        text += "0.";
        // 1.2e-04 needs three zeros after the point: "0.00012".
        text.append(static_cast<size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        // The number of digits before the point. With exponent 3 it is 4, so "12345" splits into
        // "1234.5", while "5" is padded to "5000".
        size_t integerDigits = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= integerDigits)
            text += digits + std::string(integerDigits - digits.size(), '0');
        else
            text += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
    return fromLatin1(text);
}

// No parts give an empty string, not a null one; null parts count as empty but still get their
// separators.
String String::join(const std::vector<String>& parts, const String& separator)
{
    std::u16string chars;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            chars += separator.m_chars;
        chars += parts[i].m_chars;
    }
    return String(std::move(chars));
}

char16_t String::characterAt(uint64_t index) const
{
    if (index >= m_chars.size())
        throw Exception(RangeException, format("Index %llu out of bounds; string length %llu", index, length()));
    return m_chars[index];
}

// An unpaired surrogate has no UTF-8 form and becomes U+FFFD, so the output is valid UTF-8 but
// such a unit does not survive a round trip.
std::string String::utf8() const
{
    std::string out;
    out.reserve(m_chars.size());
    for (size_t i = 0; i < m_chars.size();) {
        size_t next;
        char32_t cp = codePointAt(m_chars, i, next);
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        appendUTF8(out, cp);
        i = next;
    }
    return out;
}

// One byte for each UTF-16 unit, so a surrogate pair turns into two question marks.
std::string String::latin1() const
{
    std::string out(m_chars.size(), '\0');
    for (size_t i = 0; i < m_chars.size(); ++i)
        out[i] = m_chars[i] <= 0xFF ? static_cast<char>(m_chars[i]) : '?';
    return out;
}

// Unlike latin1, this gives up with nullopt at the first character the encoding lacks, so a
// returned string has lost nothing.
std::optional<std::string> String::macRoman() const
{
    // The characters of bytes 0x80 to 0xFF; bytes below 0x80 are ASCII.
    // clang-format off
    static constexpr char16_t upper[128] = {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
        0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
        0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
        0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
        0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
        0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
        0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
        0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
        0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
        0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
        0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
        0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
        0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
        0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
        0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
        0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
    };
    // clang-format on
    std::string out;
    out.reserve(m_chars.size());
    for (char16_t c : m_chars) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const char16_t* found = std::find(std::begin(upper), std::end(upper), c);
        if (found == std::end(upper))
            return std::nullopt;
        // The place in the table is the byte's distance from 0x80: a hit at index 2 gives byte
        // 0x82.
        out.push_back(static_cast<char>(0x80 + (found - std::begin(upper))));
    }
    return out;
}

String String::substring(uint64_t from) const
{
    // A start past the end gets length 0 here instead of a wrapped subtraction, and the range
    // overload then throws. A start equal to the length gives an empty string.
    return substring(Range { from, from <= length() ? length() - from : 0 });
}

String String::substring(Range range) const
{
    // Compares the length with what remains rather than adding it to the location, since that sum
    // could wrap around and pass.
    if (range.location > length() || range.length > length() - range.location)
        throw Exception(RangeException,
            format("Range {%llu, %llu} out of bounds; string length %llu", range.location, range.length, length()));
    // Comes after the bounds check, so a null string answers null for {0, 0} but still throws for
    // {0, 1}.
    if (m_isNull)
        return {};
    return String(m_chars.substr(range.location, range.length));
}

String String::substringTo(uint64_t to) const
{
    return substring(Range { 0, to });
}

Range String::find(const String& target, CompareOptions options) const
{
    return find(target, options, Range { 0, length() });
}

// Returns a range in this string's own units, or NotFoundRange. Bad search ranges throw even when
// the target is empty, and an empty target is not found anywhere. Backwards starts at the end of
// the range; Anchored allows a match at the starting edge only.
Range String::find(const String& target, CompareOptions options, Range searchRange) const
{
    if (searchRange.location > length() || searchRange.length > length() - searchRange.location)
        throw Exception(RangeException, "Search range out of bounds");
    if (target.isEmpty() || searchRange.length == 0)
        return NotFoundRange;
    const bool backwards = options & Backwards;
    const bool anchored = options & Anchored;
    const size_t from = searchRange.location, to = searchRange.end();

    auto simple = [](const std::u16string& s, size_t a, size_t b) {
        return std::all_of(s.begin() + a, s.begin() + b, [](char16_t c) { return c < 0xC0; });
    };
    // Below 0xC0 nothing decomposes or carries marks, so with case respected both texts equal
    // their transformed forms and a plain search gives the same answer without building the index
    // map.
    if (!(options & CaseInsensitive) && simple(m_chars, from, to) && simple(target.m_chars, 0, target.length())) {
        std::u16string_view haystack(m_chars.data() + from, to - from);
        const std::u16string& needle = target.m_chars;
        if (needle.size() > haystack.size())
            return NotFoundRange;
        size_t position;
        if (anchored) {
            // Anchored backwards means that the match must end at the end of the range. The size
            // check above keeps this subtraction from wrapping.
            position = backwards ? haystack.size() - needle.size() : 0;
            if (haystack.compare(position, needle.size(), needle) != 0)
                return NotFoundRange;
        } else
            position = backwards ? haystack.rfind(needle) : haystack.find(needle);
        if (position == std::u16string_view::npos)
            return NotFoundRange;
        return Range { from + position, needle.size() };
    }

    Folded haystack = fold(m_chars, from, to, options);
    std::u16string needle = foldAll(target.m_chars, options);
    // The target can become empty here although it was not before, for instance a lone combining
    // mark with diacritics ignored. The size test also keeps n - m below from wrapping.
    if (needle.empty() || needle.size() > haystack.units.size())
        return NotFoundRange;
    const size_t n = haystack.units.size(), m = needle.size();
    // A match must cover whole source characters and, when canonical equivalence applies, must not stop before a
    // combining mark that belongs to its last character.
    auto acceptable = [&](size_t i) {
        if (haystack.units.compare(i, m, needle) != 0)
            return false;
        // The match would start inside a source character, such as at the second "s" that U+00DF
        // folds to.
        if (i > 0 && haystack.start[i] == haystack.start[i - 1])
            return false;
        size_t last = i + m;
        // The match would end inside one: "e" does not match the first unit of a decomposed
        // U+00E9.
        if (last < n && haystack.start[last] == haystack.start[last - 1])
            return false;
        // The same rule for a mark that is a source character of its own: "e" is not found in "e"
        // followed by U+0301 unless Literal is set or diacritics are ignored.
        if (last < n && !(options & Literal) && u_charType(haystack.units[last]) == U_NON_SPACING_MARK)
            return false;
        return true;
    };
    // Translates folded positions back to source indices, so the length can differ from the
    // target's: "ss" found in U+00DF without regard to case has length 1.
    auto result = [&](size_t i) { return Range { haystack.start[i], haystack.end[i + m - 1] - haystack.start[i] }; };
    if (anchored) {
        size_t i = backwards ? n - m : 0;
        return acceptable(i) ? result(i) : NotFoundRange;
    }
    if (backwards) {
        // Visits n - m down to 0; testing before the decrement keeps the unsigned index from
        // running below zero.
        for (size_t i = n - m + 1; i-- > 0;) {
            if (acceptable(i))
                return result(i);
        }
    } else {
        for (size_t i = 0; i + m <= n; ++i) {
            if (acceptable(i))
                return result(i);
        }
    }
    return NotFoundRange;
}

Range String::findCharacter(const CharacterSet& set, CompareOptions options) const
{
    return findCharacter(set, options, Range { 0, length() });
}

// Finds the first code point in the set, or the last with Backwards. The returned range has length
// 2 for a surrogate pair. With Anchored just the code point at the starting edge is tried.
Range String::findCharacter(const CharacterSet& set, CompareOptions options, Range searchRange) const
{
    if (searchRange.location > length() || searchRange.length > length() - searchRange.location)
        throw Exception(RangeException, "Search range out of bounds");
    const size_t from = searchRange.location, to = searchRange.end();
    if (options & Backwards) {
        for (size_t end = to; end > from;) {
            size_t start;
            char32_t cp = codePointBefore(m_chars, end, start);
            // The pair may begin before the search range; the reported start must not.
            if (start < from)
                start = from;
            if (set.contains(cp))
                return Range { start, end - start };
            if (options & Anchored)
                break;
            end = start;
        }
        return NotFoundRange;
    }
    for (size_t i = from; i < to;) {
        size_t next;
        char32_t cp = codePointAt(m_chars, i, next);
        // Likewise, a pair cut by the end of the range is reported only up to that end.
        next = std::min(next, to);
        if (set.contains(cp))
            return Range { i, next - i };
        if (options & Anchored)
            break;
        i = next;
    }
    return NotFoundRange;
}

bool String::contains(const String& target, CompareOptions options) const
{
    return find(target, options).found();
}

// Compares units exactly, with no folding or canonical equivalence. An empty prefix answers false,
// as in hasSuffix and in line with find.
bool String::hasPrefix(const String& prefix) const
{
    return !prefix.isEmpty() && m_chars.size() >= prefix.m_chars.size()
        && std::equal(prefix.m_chars.begin(), prefix.m_chars.end(), m_chars.begin());
}

bool String::hasSuffix(const String& suffix) const
{
    return !suffix.isEmpty() && m_chars.size() >= suffix.m_chars.size()
        && std::equal(suffix.m_chars.rbegin(), suffix.m_chars.rend(), m_chars.rbegin());
}

// Both sides are transformed by the same options before their units are compared, so by default
// precomposed and decomposed spellings of an accented letter are equal.
ComparisonResult String::compare(const String& other, CompareOptions options) const
{
    return compareUnits(foldAll(m_chars, options), foldAll(other.m_chars, options), options & Numeric);
}

namespace {

    using CaseMapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

    // Runs one of ICU's case functions over the whole string. Null stays null and empty stays
    // empty, and if ICU reports an error the text comes back unchanged.
    String mapCase(const String& string, const char* locale, CaseMapper mapper)
    {
        if (string.isNull())
            return {};
        const auto& source = string.characters();
        if (source.empty())
            return String(u"");
        // Case mapping can lengthen text, as when U+00DF becomes "SS"; the spare room usually
        // avoids a second call.
        std::u16string out(source.size() + 8, u'\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            int32_t length = mapper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), locale, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                // On overflow ICU still returns the length it needs, so the second attempt fits
                // exactly. A missing terminator is merely a warning there and does not count as
                // failure.
                out.assign(length, u'\0');
                continue;
            }
            if (U_FAILURE(status))
                return string;
            out.resize(length);
            return String(std::move(out));
        }
        return string;
    }

    // Gives u_strToTitle the signature of the other mappers. The null break iterator makes ICU
    // find the word boundaries itself.
    int32_t toTitle(
        UChar* dest, int32_t capacity, const UChar* source, int32_t length, const char* locale, UErrorCode* status)
    {
        return u_strToTitle(dest, capacity, source, length, nullptr, locale, status);
    }

} // namespace

String String::lowercase(const char* locale) const
{
    // To ICU a null locale means the process default, while "" means the root locale. Passing ""
    // keeps the result the same on every machine; under a Turkish default "I" would become a
    // dotless i.
    return mapCase(*this, locale ? locale : "", u_strToLower);
}

String String::uppercase(const char* locale) const
{
    return mapCase(*this, locale ? locale : "", u_strToUpper);
}

String String::capitalized(const char* locale) const
{
    return mapCase(*this, locale ? locale : "", toTitle);
}

// Moves both ends inwards by whole code points, so a surrogate pair is not cut. If everything
// belongs to the set, the result is empty, not null.
String String::trimming(const CharacterSet& set) const
{
    if (m_isNull)
        return {};
    size_t start = 0, end = m_chars.size();
    while (start < end) {
        size_t next;
        if (!set.contains(codePointAt(m_chars, start, next)))
            break;
        start = next;
    }
    while (end > start) {
        size_t before;
        if (!set.contains(codePointBefore(m_chars, end, before)))
            break;
        end = before;
    }
    return String(m_chars.substr(start, end - start));
}

// Keeps empty pieces, so joining the parts with the separator restores the text: "a,,b" gives "a",
// "" and "b", and a trailing separator gives a final "". A null string has no parts.
std::vector<String> String::components(const String& separator) const
{
    if (m_isNull)
        return {};
    // Searching for an empty separator would match at the same place forever.
    if (separator.isEmpty())
        return { *this };
    std::vector<String> parts;
    size_t start = 0;
    while (true) {
        size_t position = m_chars.find(separator.m_chars, start);
        if (position == std::u16string::npos) {
            parts.push_back(String(m_chars.substr(start)));
            return parts;
        }
        parts.push_back(String(m_chars.substr(start, position - start)));
        start = position + separator.length();
    }
}

// Each separator code point ends a piece, so two in a row leave an empty piece between them. An
// empty string gives one empty piece, a null string none.
std::vector<String> String::components(const CharacterSet& separators) const
{
    if (m_isNull)
        return {};
    std::vector<String> parts;
    size_t start = 0;
    for (size_t i = 0; i < m_chars.size();) {
        size_t next;
        if (separators.contains(codePointAt(m_chars, i, next))) {
            parts.push_back(String(m_chars.substr(start, i - start)));
            start = next;
        }
        i = next;
    }
    parts.push_back(String(m_chars.substr(start)));
    return parts;
}

// Matches exact units from left to right without folding. An empty target would match without
// moving forward, so it returns the string unchanged.
String String::replacing(const String& target, const String& replacement) const
{
    if (target.isEmpty() || m_isNull)
        return *this;
    std::u16string out;
    size_t start = 0;
    while (true) {
        size_t position = m_chars.find(target.m_chars, start);
        if (position == std::u16string::npos)
            break;
        out.append(m_chars, start, position - start);
        out += replacement.m_chars;
        // Continues after the match in the source, so inserted text is not searched again: "aa"
        // replaced by "b" turns "aaa" into "ba".
        start = position + target.length();
    }
    out.append(m_chars, start);
    return String(std::move(out));
}

namespace {

    // The path without trailing slashes, except that "/" stays "/".
    std::u16string strippedPath(const std::u16string& path)
    {
        size_t end = path.size();
        // Stopping at 1 keeps the root: "///" becomes "/", while "/a//" becomes "/a".
        while (end > 1 && path[end - 1] == u'/')
            --end;
        return path.substr(0, end);
    }

    // Offset of the extension dot in the last component, or npos. A leading dot (".profile") is no extension.
    size_t extensionDot(const std::u16string& path)
    {
        size_t slash = path.rfind(u'/');
        size_t componentStart = slash == std::u16string::npos ? 0 : slash + 1;
        size_t dot = path.rfind(u'.');
        // Rejects a dot in an earlier directory ("a.d/file"), one that opens the component, and
        // one that ends the path ("file."). For "a.tar.gz" the last dot counts, so the extension
        // is "gz".
        if (dot == std::u16string::npos || dot <= componentStart || dot + 1 == path.size())
            return std::u16string::npos;
        return dot;
    }

} // namespace

// Trailing slashes do not count: "/usr/lib/" gives "lib". The root gives "/", since splitting it
// would leave nothing.
String String::lastPathComponent() const
{
    if (m_isNull)
        return {};
    std::u16string path = strippedPath(m_chars);
    if (path == u"/")
        return String(path);
    size_t slash = path.rfind(u'/');
    return String(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

String String::pathExtension() const
{
    if (m_isNull)
        return {};
    std::u16string path = strippedPath(m_chars);
    size_t dot = extensionDot(path);
    return String(dot == std::u16string::npos ? std::u16string() : path.substr(dot + 1));
}

// "/a/b" gives "/a", "/a" gives "/", and a bare name such as "a" gives an empty string.
String String::deletingLastPathComponent() const
{
    if (m_isNull)
        return {};
    std::u16string path = strippedPath(m_chars);
    if (path == u"/")
        return String(path);
    size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return String(u"");
    // Drops repeated slashes before the removed component, so "/a//b" gives "/a" and not "/a/".
    while (slash > 0 && path[slash - 1] == u'/')
        --slash;
    // Having reached index 0 means the parent is the root, which must not become an empty path.
    return String(slash == 0 ? std::u16string(u"/") : path.substr(0, slash));
}

// Works on the stripped path, so a trailing slash disappears even when there is no extension to
// remove.
String String::deletingPathExtension() const
{
    if (m_isNull)
        return {};
    std::u16string path = strippedPath(m_chars);
    size_t dot = extensionDot(path);
    return String(dot == std::u16string::npos ? path : path.substr(0, dot));
}

// Joins with exactly one slash: "a" with "b", "a/" with "/b" and "a" with "/b/" each give "a/b".
// An empty receiver adds no slash, so "b" stays relative and "/b" stays absolute.
String String::appendingPathComponent(const String& component) const
{
    std::u16string path = m_chars;
    if (!path.empty() && !component.isEmpty() && path.back() != u'/')
        path += u'/';
    size_t skip = 0;
    // Once the path ends in a slash, the component's own leading slashes are redundant.
    while (!path.empty() && path.back() == u'/' && skip < component.length() && component.m_chars[skip] == u'/')
        ++skip;
    path.append(component.m_chars, skip);
    // Collapse runs of slashes and drop a trailing one.
    std::u16string collapsed;
    for (char16_t c : path) {
        if (c == u'/' && !collapsed.empty() && collapsed.back() == u'/')
            continue;
        collapsed += c;
    }
    // After the loop at most one trailing slash remains; stripping removes it unless the path is
    // the root.
    return String(strippedPath(collapsed));
}

// The extension goes on the last component, so "/a/b/" with "txt" gives "/a/b.txt". An empty path
// or the root has no name to extend and comes back without one.
String String::appendingPathExtension(const String& extension) const
{
    std::u16string path = strippedPath(m_chars);
    if (path.empty() || path == u"/" || extension.isEmpty())
        return String(path);
    return String(path + u"." + extension.m_chars);
}

// The root and a trailing slash each appear as a part of their own: "/a//b/" gives "/", "a", "b"
// and "/".
std::vector<String> String::pathComponents() const
{
    std::vector<String> parts;
    if (m_chars.empty())
        return parts;
    if (m_chars[0] == u'/')
        parts.push_back(String(u"/"));
    size_t start = 0;
    while (start < m_chars.size()) {
        size_t slash = m_chars.find(u'/', start);
        if (slash == std::u16string::npos)
            slash = m_chars.size();
        // An empty stretch comes from the leading slash or from doubled ones and adds no part.
        if (slash > start)
            parts.push_back(String(m_chars.substr(start, slash - start)));
        start = slash + 1;
    }
    // The size test keeps a lone "/" from being listed twice.
    if (m_chars.size() > 1 && m_chars.back() == u'/')
        parts.push_back(String(u"/"));
    return parts;
}

// Encodes the UTF-8 bytes of each code point outside the allowed set: U+00E9 becomes "%C3%A9". A
// percent sign is escaped too unless the set allows it.
String String::addingPercentEncoding(const CharacterSet& allowed) const
{
    if (m_isNull)
        return {};
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(m_chars.size());
    for (size_t i = 0; i < m_chars.size();) {
        size_t next;
        char32_t cp = codePointAt(m_chars, i, next);
        // An unpaired surrogate has no UTF-8 bytes to escape, so the whole result is null.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return {};
        if (allowed.contains(cp))
            out.append(m_chars, i, next - i);
        else {
            std::string bytes;
            appendUTF8(bytes, cp);
            for (unsigned char byte : bytes) {
                out += u'%';
                out += hex[byte >> 4];
                out += hex[byte & 15];
            }
        }
        i = next;
    }
    return String(std::move(out));
}

// Gathers raw bytes first and decodes them at the end, because one character can be spread over
// several escapes, as in "%C3%A9". A plus sign is not turned into a space.
String String::removingPercentEncoding() const
{
    if (m_isNull)
        return {};
    std::string bytes;
    bytes.reserve(m_chars.size());
    for (size_t i = 0; i < m_chars.size();) {
        if (m_chars[i] == u'%') {
            // A missing digit counts as an invalid one, so a cut escape such as "%4" makes the
            // result null.
            int high = i + 1 < m_chars.size() ? hexDigitValue(m_chars[i + 1]) : -1;
            int low = i + 2 < m_chars.size() ? hexDigitValue(m_chars[i + 2]) : -1;
            if (high < 0 || low < 0)
                return {};
            bytes += static_cast<char>(high << 4 | low);
            i += 3;
            continue;
        }
        size_t next;
        char32_t cp = codePointAt(m_chars, i, next);
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return {};
        appendUTF8(bytes, cp);
        i = next;
    }
    // Strict decoding: escapes that do not form valid UTF-8, such as "%FF", give null instead of a
    // replacement character.
    return fromUTF8(bytes);
}

int32_t String::intValue() const
{
    return parseInteger<int32_t>(m_chars);
}

int64_t String::longLongValue() const
{
    return parseInteger<int64_t>(m_chars);
}

// Copies the longest numeric prefix into plain ASCII text and converts that, so trailing text is
// ignored: " 3.5kg" gives 3.5. Words such as "inf" have no digits and give 0.
double String::doubleValue() const
{
    size_t i = 0;
    while (i < m_chars.size() && isWhitespaceForNumber(m_chars[i]))
        ++i;
    std::string text;
    if (i < m_chars.size() && (m_chars[i] == u'+' || m_chars[i] == u'-')) {
        // A plus sign is skipped without being copied, since from_chars does not accept one.
        if (m_chars[i] == u'-')
            text += '-';
        ++i;
    }
    size_t digits = 0;
    for (; i < m_chars.size() && isAsciiDigit(m_chars[i]); ++i, ++digits)
        text += static_cast<char>(m_chars[i]);
    if (i < m_chars.size() && m_chars[i] == u'.') {
        text += '.';
        for (++i; i < m_chars.size() && isAsciiDigit(m_chars[i]); ++i, ++digits)
            text += static_cast<char>(m_chars[i]);
    }
    // Digits on either side of the point are enough, so ".5" and "5." are numbers, while "." and
    // "-" give 0.
    if (!digits)
        return 0;
    if (i < m_chars.size() && (m_chars[i] == u'e' || m_chars[i] == u'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < m_chars.size() && (m_chars[j] == u'+' || m_chars[j] == u'-'))
            exponent += static_cast<char>(m_chars[j++]);
        // The exponent joins the text only when it has a digit; in "2em" the "e" is treated as
        // trailing text and the result is 2.
        if (j < m_chars.size() && isAsciiDigit(m_chars[j])) {
            for (; j < m_chars.size() && isAsciiDigit(m_chars[j]); ++j)
                exponent += static_cast<char>(m_chars[j]);
            text += exponent;
        }
    }
    double value = 0;
    // from_chars ignores the C locale, so the decimal point stays a point whatever locale the
    // process uses.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range)
        return std::strtod(text.c_str(), nullptr); // gives ±HUGE_VAL or a tiny value, as rounding demands
    return value;
}

// Skips whitespace, one sign and leading zeros, and then lets a single character decide: "Yes",
// "true" and "-0012" are true; "0", "no" and an empty string are false.
bool String::boolValue() const
{
    size_t i = 0;
    while (i < m_chars.size() && isWhitespaceForNumber(m_chars[i]))
        ++i;
    if (i < m_chars.size() && (m_chars[i] == u'+' || m_chars[i] == u'-'))
        ++i;
    while (i < m_chars.size() && m_chars[i] == u'0')
        ++i;
    if (i == m_chars.size())
        return false;
    char16_t c = m_chars[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// Appending makes a null string non-null, even when the added text is null or empty.
String& String::append(const String& other)
{
    m_isNull = false;
    m_chars += other.m_chars;
    return *this;
}

String& String::append(char16_t c)
{
    m_isNull = false;
    m_chars += c;
    return *this;
}

bool String::operator<(const String& other) const
{
    // A null string sorts before a non-null one, including the empty string, so the two are
    // distinct in ordered containers.
    if (m_isNull != other.m_isNull)
        return m_isNull;
    return m_chars < other.m_chars;
}

size_t String::hash() const
{
    // The null flag is left out, so null and empty strings share a hash; unequal keys may do so.
    return std::hash<std::u16string> {}(m_chars);
}

// Quotes tell an empty string from a null one in the output; the text between them is not escaped.
std::ostream& operator<<(std::ostream& stream, const String& string)
{
    if (string.isNull())
        return stream << "(null)";
    return stream << '"' << string.utf8() << '"';
}

} // namespace pf
