/*
 * Encodes a Value tree in memory as a binary or an XML property list. Both forms use the same
 * checks for dates, integers and strings, so what could not be read back is refused with words in
 * `failure`, and the entry points then answer null Data. The binary form takes two steps: add()
 * numbers the objects and records which refers to which, and finish() lays them out once the
 * counts, and so the field widths, are known. The XML form is written in a single walk. A writer
 * serves one call and keeps a reference to the caller's `failure`, so it must not outlive it.
 */
#include "platform/plist/PropertyListWriter.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pf {

namespace {

    // The library underneath reads a date into seconds and microseconds held in 32-bit fields.
    constexpr double earliestDate = static_cast<double>(std::numeric_limits<int32_t>::min());
    // Both 32-bit limits are exact as doubles, so the range test in dateParts does not round at
    // its edges, and the limits themselves are allowed.
    constexpr double latestDate = static_cast<double>(std::numeric_limits<int32_t>::max());

    // A date as the whole second at or before it and the microseconds after that second. `micros`
    // lies between 0 and 999999, also for dates before the reference.
    struct DateParts {
        int64_t seconds;
        int32_t micros;
    };

    bool dateParts(const Date& date, DateParts& parts, String& failure)
    {
        double time = date.timeIntervalSinceReferenceDate();
        // Rounded down and not toward zero: -1.25 gives -2 seconds and 750000 microseconds, which
        // the binary form adds up to -1.25 again.
        double seconds = std::floor(time);
        // NaN needs the isfinite test because it compares false with both bounds. The test must
        // stay ahead of the casts below, which are undefined for values the integer type cannot
        // hold.
        if (!std::isfinite(time) || seconds < earliestDate || seconds > latestDate) {
            failure = "The date lies outside the range a property list can hold";
            return false;
        }
        parts.seconds = static_cast<int64_t>(seconds);
        // A fraction such as 0.9999996 rounds to 1000000, a full second. It is held at 999999
        // instead, so `seconds` never needs a carry.
        parts.micros = static_cast<int32_t>(std::clamp(std::round((time - seconds) * 1e6), 0.0, 999999.0));
        return true;
    }

    bool signedInteger(const Value& value, int64_t& number, String& failure)
    {
        // Any kind other than Int64 is read as unsigned below, so callers must pass one of the two
        // integer kinds, as add() and write() do.
        if (value.kind() == Value::Kind::Int64) {
            number = value.int64Value();
            return true;
        }
        uint64_t unsignedNumber = value.uint64Value();
        // 9223372036854775807 still passes; 9223372036854775808 has the top bit set, would turn
        // negative in the cast below, and is refused.
        if (unsignedNumber > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            failure = "An unsigned integer above the signed 64-bit range cannot be kept in a property list";
            return false;
        }
        number = static_cast<int64_t>(unsignedNumber);
        return true;
    }

    // Neither form can carry a NUL character back: XML cannot hold one and the reader refuses binary strings with one.
    bool checkString(const String& text, String& failure)
    {
        if (text.characters().find(u'\0') != std::u16string::npos) {
            failure = "A string holding a NUL character cannot be kept in a property list";
            return false;
        }
        return true;
    }

    String unsupportedKind(const Value& value)
    {
        return String("A property list cannot hold a value of kind ") + Value::kindName(value.kind());
    }

    // True for either half of a pair: the first halves lie below 0xDC00 and the second halves from
    // there up, which is how appendString tells them apart.
    bool isSurrogate(char16_t unit)
    {
        return unit >= 0xD800 && unit <= 0xDFFF;
    }

    // ---- Binary ----

    void appendBigEndian(std::string& out, uint64_t number, unsigned width)
    {
        // The shift is lowered before it is used, so the loop ends after the lowest byte: 0x0102
        // in width 2 gives 01 at shift 8 and 02 at shift 0. Bits above the width are dropped, so
        // the caller has to choose one that is wide enough.
        for (unsigned shift = width * 8; shift;) {
            shift -= 8;
            out += static_cast<char>((number >> shift) & 0xFF);
        }
    }

    // Only powers of two, because the marker of an integer stores the logarithm of its width.
    unsigned widthFor(uint64_t largest)
    {
        if (largest <= 0xFF)
            return 1;
        if (largest <= 0xFFFF)
            return 2;
        if (largest <= 0xFFFFFFFF)
            return 4;
        return 8;
    }

    // References and offsets take as few bytes as their largest value needs, any number from 1 to 8.
    unsigned bytesFor(uint64_t largest)
    {
        unsigned bytes = 1;
        // For 0x12345 the shifts by 8 and 16 leave something and the shift by 24 leaves nothing,
        // so the answer is 3. The bound of 8 also prevents a shift by 64, which is undefined.
        while (bytes < 8 && (largest >> (8 * bytes)))
            ++bytes;
        return bytes;
    }

    // Non-negative integers take the fewest of 1, 2, 4 or 8 bytes; negative ones always 8 (the reader takes the
    // shorter forms as unsigned).
    void appendInteger(std::string& out, int64_t number)
    {
        if (number < 0) {
            // High nibble 1 means an integer and low nibble 3 means 2^3 = 8 bytes, so -1 is
            // written as 13 and eight bytes of FF.
            out += '\x13';
            appendBigEndian(out, static_cast<uint64_t>(number), 8);
            return;
        }
        unsigned width = widthFor(static_cast<uint64_t>(number));
        // The trailing zeros of 1, 2, 4 and 8 are 0, 1, 2 and 3, the exponent the marker wants.
        // 300 needs two bytes and becomes 11 01 2C.
        out += static_cast<char>(0x10 | std::countr_zero(width));
        appendBigEndian(out, static_cast<uint64_t>(number), width);
    }

    // A marker whose low nibble holds a count under 15, or 0xF followed by the count as an integer.
    void appendMarker(std::string& out, unsigned kind, uint64_t count)
    {
        // A count of 15 already takes the long form, since 0xF in the low nibble announces it.
        // ASCII text of 5 characters starts with 55, and one of 20 with 5F 10 14.
        if (count < 15) {
            out += static_cast<char>((kind << 4) | count);
            return;
        }
        out += static_cast<char>((kind << 4) | 0xF);
        appendInteger(out, static_cast<int64_t>(count));
    }

    void appendDouble(std::string& out, char marker, double number)
    {
        out += marker;
        appendBigEndian(out, std::bit_cast<uint64_t>(number), 8);
    }

    // ASCII text as bytes, anything else as UTF-16 (big-endian) with unpaired surrogates as U+FFFD, as the XML form
    // writes them.
    void appendString(std::string& out, const String& text)
    {
        const std::u16string& units = text.characters();
        // An empty string counts as ASCII here and becomes the single byte 50.
        bool ascii = std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x80; });
        if (ascii) {
            appendMarker(out, 0x5, units.size());
            // Each unit is narrowed to one byte, which loses nothing because all of them are below
            // 0x80.
            out.append(units.begin(), units.end());
            return;
        }
        // The count is in UTF-16 units, not bytes or characters. It stays right below, because a
        // pair is written as its two units and a lone surrogate is replaced by exactly one.
        appendMarker(out, 0x6, units.size());
        for (size_t index = 0; index < units.size(); ++index) {
            char16_t unit = units[index];
            if (isSurrogate(unit)) {
                // A first half counts only when a second half follows at once. D83D DE00 is
                // written as it stands, while D83D before the letter "a" gives FFFD 0061. A second
                // half met on its own is never paired.
                bool paired = unit < 0xDC00 && index + 1 < units.size() && units[index + 1] >= 0xDC00
                    && units[index + 1] <= 0xDFFF;
                if (paired) {
                    appendBigEndian(out, unit, 2);
                    // The first half is already out; stepping on to the second lets the common
                    // line below write it and keeps the loop from meeting it again as a lone one.
                    unit = units[++index];
                } else {
                    unit = 0xFFFD;
                }
            }
            appendBigEndian(out, unit, 2);
        }
    }

    // Made for one list: add() the top value at depth 0, then finish(). reserve() before that
    // saves time and changes nothing in the result. An object's number is its place in m_objects,
    // and a container's contents are a run of such numbers in m_references.
    class BinaryWriter {
    public:
        BinaryWriter(unsigned maximumDepth, String& failure)
            : m_maximumDepth(maximumDepth)
            , m_failure(failure)
        {
        }

        // Gives the value and everything under it an object number, depth first, the container before its
        // contents; strings, numbers, dates and data that encode alike share one object.
        bool add(const Value& value, unsigned depth, uint64_t& index)
        {
            if (depth > m_maximumDepth) {
                m_failure = "The value is nested too deeply";
                return false;
            }
            // One buffer serves all scalars and keys. That works because share() has finished with
            // the bytes before another value is encoded, and the container cases leave nothing in
            // it that is needed after the recursion.
            std::string& encoded = m_scratch;
            encoded.clear();
            switch (value.kind()) {
            case Value::Kind::Bool:
                encoded.assign(1, value.boolValue() ? '\x09' : '\x08');
                break;
            case Value::Kind::Int64:
            case Value::Kind::UInt64: {
                int64_t number = 0;
                if (!signedInteger(value, number, m_failure))
                    return false;
                appendInteger(encoded, number);
                break;
            }
            case Value::Kind::Double:
                appendDouble(encoded, '\x23', value.doubleValue());
                break;
            case Value::Kind::String:
                if (!checkString(value.stringValue(), m_failure))
                    return false;
                appendString(encoded, value.stringValue());
                break;
            case Value::Kind::Date: {
                DateParts parts {};
                if (!dateParts(value.dateValue(), parts, m_failure))
                    return false;
                // Whole seconds plus microseconds, as the reader splits them again.
                appendDouble(encoded, '\x33', static_cast<double>(parts.seconds) + parts.micros / 1e6);
                break;
            }
            case Value::Kind::Data: {
                const Data& data = value.dataValue();
                appendMarker(encoded, 0x4, data.size());
                encoded.append(reinterpret_cast<const char*>(data.bytes()), data.size());
                break;
            }
            case Value::Kind::Array:
                return addArray(value.arrayValue(), depth, index);
            case Value::Kind::Dictionary:
                return addDictionary(value.dictionaryValue(), depth, index);
            case Value::Kind::None:
            case Value::Kind::Null:
            case Value::Kind::Set:
            case Value::Kind::Object:
                m_failure = unsupportedKind(value);
                return false;
            }
            // The bytes with their marker decide what is shared: integer 1 and double 1.0 stay
            // apart because their markers differ, while a string equal to a dictionary key gets
            // the key's number. Arrays and dictionaries return above and are not shared, even when
            // equal.
            index = share(encoded);
            return true;
        }

        // Room for every value and key at once, so that the tables are not rebuilt as they grow.
        void reserve(const Value& value)
        {
            uint64_t values = 0;
            uint64_t references = 0;
            // An upper bound: every scalar and key is counted as an object of its own, although
            // add() may share some of them.
            count(value, 0, values, references);
            m_objects.reserve(values);
            m_references.reserve(references);
            m_scalars.reserve(values);
        }

        Data finish() const
        {
            // Sized for the number of objects, one more than the highest object number: 255
            // objects take one byte for each reference, 256 take two.
            const unsigned referenceWidth = bytesFor(m_objects.size());
            std::string out = "bplist00";
            std::vector<uint64_t> offsets;
            offsets.reserve(m_objects.size());
            for (const Object& object : m_objects) {
                // Noted before the object's bytes go out, so it marks the start of its marker. The
                // first object begins at 8, right after the header.
                offsets.push_back(out.size());
                if (object.isScalar) {
                    out += object.scalar;
                    continue;
                }
                appendMarker(out, object.isDictionary ? 0xD : 0xA, object.count);
                // A dictionary's run holds all its keys and then all its values, so 3 entries make
                // 6 references, while the marker above carries the count 3.
                uint64_t references = object.isDictionary ? 2 * object.count : object.count;
                for (uint64_t position = 0; position < references; ++position)
                    appendBigEndian(out, m_references[object.firstReference + position], referenceWidth);
            }
            const uint64_t tableOffset = out.size();
            // All objects start before the table, so a width that can hold the table's own
            // position can hold each offset: a table at 300 means two bytes for each.
            const unsigned offsetWidth = bytesFor(tableOffset);
            for (uint64_t offset : offsets)
                appendBigEndian(out, offset, offsetWidth);
            // The trailer begins here and has a fixed 32 bytes: 6 zeros, the two widths, and three
            // numbers of 8 bytes. A reader finds it by counting back from the end, so nothing may
            // follow it.
            out.append(6, '\0');
            out += static_cast<char>(offsetWidth);
            out += static_cast<char>(referenceWidth);
            appendBigEndian(out, m_objects.size(), 8);
            appendBigEndian(out, 0, 8); // the top object is the first one numbered
            appendBigEndian(out, tableOffset, 8);
            return Data(out.data(), out.size());
        }

    private:
        // Either a scalar with its finished bytes, or a container with its number of entries and
        // the start of its run in m_references.
        struct Object {
            bool isScalar { false };
            std::string_view scalar; // the encoded bytes, kept in m_storage
            bool isDictionary { false };
            uint64_t count { 0 };
            // An index and not a pointer, since m_references may move as it grows.
            size_t firstReference { 0 };
        };

        // Looked up before it is copied, so a value met again costs no allocation.
        uint64_t share(const std::string& encoded)
        {
            if (auto found = m_scalars.find(encoded); found != m_scalars.end())
                return found->second;
            // The map and the object must hold the kept copy: `encoded` is the scratch buffer, and
            // the next scalar overwrites it.
            std::string_view kept = keep(encoded);
            uint64_t index = m_objects.size();
            m_scalars.emplace(kept, index);
            m_objects.push_back(Object { true, kept });
            return index;
        }

        // Encoded scalars are kept back to back in blocks that never move, rather than one allocation each.
        std::string_view keep(std::string_view encoded)
        {
            constexpr size_t blockSize = 1 << 20;
            // A block is filled only up to the capacity it already has, so append does not
            // reallocate and the views given out earlier stay good. When m_storage itself grows,
            // the strings move but their heap buffers do not.
            if (m_storage.empty() || m_storage.back().capacity() - m_storage.back().size() < encoded.size()) {
                m_storage.emplace_back();
                // A scalar larger than 1048576 bytes gets a block reserved to its own size.
                m_storage.back().reserve(std::max(blockSize, encoded.size()));
            }
            std::string& block = m_storage.back();
            size_t start = block.size();
            block.append(encoded);
            return std::string_view(block).substr(start, encoded.size());
        }

        uint64_t openContainer(bool isDictionary, uint64_t count)
        {
            uint64_t index = m_objects.size();
            // The container takes its number and its whole run of references before its contents
            // are added, so nested containers put their runs after it. An array of 3 opened when
            // 10 references exist owns places 10 to 12, zero until its elements are numbered.
            m_objects.push_back(Object { false, {}, isDictionary, count, m_references.size() });
            m_references.resize(m_references.size() + (isDictionary ? 2 * count : count));
            return index;
        }

        bool addArray(const Array& array, unsigned depth, uint64_t& index)
        {
            index = openContainer(false, array.size());
            // Copied out because the add() calls below may grow m_objects and m_references, which
            // would leave a reference to either dangling. Places are therefore kept as indexes.
            size_t first = m_objects[index].firstReference;
            for (size_t position = 0; position < array.size(); ++position) {
                uint64_t element = 0;
                if (!add(array[position], depth + 1, element))
                    return false;
                m_references[first + position] = element;
            }
            return true;
        }

        bool addDictionary(const Dictionary& dictionary, unsigned depth, uint64_t& index)
        {
            index = openContainer(true, dictionary.size());
            size_t first = m_objects[index].firstReference;
            size_t position = 0;
            for (const auto& [key, element] : dictionary) {
                if (!checkString(key, m_failure))
                    return false;
                // The scratch buffer is free again here: the add() of the entry before has already
                // stored its bytes.
                m_scratch.clear();
                appendString(m_scratch, key);
                m_references[first + position] = share(m_scratch);
                uint64_t child = 0;
                if (!add(element, depth + 1, child))
                    return false;
                // Keys fill the first half of the run and values the second, at matching places.
                // With 2 entries starting at 4, the keys go to 4 and 5 and their values to 6 and
                // 7.
                m_references[first + dictionary.size() + position] = child;
                ++position;
            }
            return true;
        }

        void count(const Value& value, unsigned depth, uint64_t& values, uint64_t& references) const
        {
            ++values;
            // reserve() runs before add() has checked anything, so the recursion needs its own
            // stop, at the same depth where add() will refuse the value.
            if (depth > m_maximumDepth)
                return;
            if (value.isArray()) {
                references += value.arrayValue().size();
                for (const Value& element : value.arrayValue())
                    count(element, depth + 1, values, references);
            } else if (value.isDictionary()) {
                references += 2 * value.dictionaryValue().size();
                // The keys are counted here and the values by the recursion below. A dictionary
                // with one entry holding a number comes to 3 values and 2 references.
                values += value.dictionaryValue().size();
                for (const auto& entry : value.dictionaryValue())
                    count(entry.second, depth + 1, values, references);
            }
        }

        unsigned m_maximumDepth;
        String& m_failure;
        // In number order; finish() writes them in this order and names the first as the top
        // object.
        std::vector<Object> m_objects;
        std::vector<uint64_t> m_references;
        // From encoded bytes to object number. The map keys are views into m_storage, so a block
        // must stay in place as long as the map is used.
        std::unordered_map<std::string_view, uint64_t> m_scalars;
        std::vector<std::string> m_storage;
        std::string m_scratch; // the scalar being encoded
    };

    // ---- XML ----

    void appendEscaped(std::string& out, const String& text)
    {
        // Goes byte by byte over UTF-8, where every byte of a longer character is 0x80 or above
        // and so cannot be taken for one of the three marks. Quotes may stay as they are, since
        // the text goes between tags and not into an attribute.
        for (char c : text.utf8()) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
            }
        }
    }

    // "2001-01-01T00:00:00Z" for the whole seconds since the reference date (civil date from a day count).
    void appendISODate(std::string& out, int64_t secondsSinceReference)
    {
        // The seconds from 1970-01-01 to 2001-01-01: 11323 days of 86400.
        constexpr int64_t referenceSinceEpoch = 978307200;
        int64_t unixTime = secondsSinceReference + referenceSinceEpoch;
        int64_t days = unixTime / 86400;
        int64_t secondOfDay = unixTime % 86400;
        // Division rounds toward zero, so times before 1970 need a step back. A Unix time of -1
        // gives day 0 and second -1, corrected to day -1 and second 86399, the last second of
        // 1969.
        if (secondOfDay < 0) {
            secondOfDay += 86400;
            --days;
        }
        // Counts days from 1 March of year 0 instead of 1970. With years starting in March a leap
        // day is the last day of its year, so it does not disturb the months before it.
        days += 719468;
        // The calendar repeats every 400 years, or 146097 days. The other branch makes the
        // division round down for negative day counts.
        int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        int64_t dayOfEra = days - era * 146097;
        // Takes out the leap days so that the rest divides by 365. The last term matters on the
        // final day of the 400 years alone: day 146096 gives 145999 / 365 = 399, where without it
        // the result would be 400.
        int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        // Months count from March as 0, and any five in a row from there or from August span 153
        // days, which the formula spreads evenly. January and February come out as 10 and 11.
        int64_t monthIndex = (5 * dayOfYear + 2) / 153;
        int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
        int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
        // January and February close a year that began in March, so they belong to the next civil
        // year. For the reference date the day count is 730791: era 5, day 306 of year 0, month
        // index 10, day 1, and so 2001-01-01.
        int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        // The bounds in dateParts keep the year between 1932 and 2069, so the text has 20
        // characters and fits with room to spare.
        char text[64];
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
            static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
            static_cast<long long>(secondOfDay / 60 % 60), static_cast<long long>(secondOfDay % 60));
        out += text;
    }

    // Appends to m_out while it walks, and a refusal leaves the text unfinished with elements
    // still open. The caller has to drop it when write() answers false, as xml() does.
    class XMLWriter {
    public:
        XMLWriter(unsigned maximumDepth, String& failure)
            : m_maximumDepth(maximumDepth)
            , m_failure(failure)
        {
        }

        bool write(const Value& value, unsigned depth)
        {
            // The same bound and words as in BinaryWriter::add, so neither form accepts a nesting
            // the other refuses. The depth also sets the indentation.
            if (depth > m_maximumDepth) {
                m_failure = "The value is nested too deeply";
                return false;
            }
            switch (value.kind()) {
            case Value::Kind::Bool:
                line(depth, value.boolValue() ? "<true/>" : "<false/>");
                return true;
            case Value::Kind::Int64:
            case Value::Kind::UInt64: {
                int64_t number = 0;
                if (!signedInteger(value, number, m_failure))
                    return false;
                element(depth, "integer", std::to_string(number));
                return true;
            }
            case Value::Kind::Double: {
                double number = value.doubleValue();
                // NaN and the infinities are spelled out here, so their text does not depend on
                // how String::number writes them.
                if (std::isnan(number))
                    element(depth, "real", "nan");
                else if (std::isinf(number))
                    element(depth, "real", number < 0 ? "-infinity" : "+infinity");
                else
                    element(depth, "real", String::number(number).utf8());
                return true;
            }
            case Value::Kind::String:
                if (!checkString(value.stringValue(), m_failure))
                    return false;
                indent(depth);
                m_out += "<string>";
                appendEscaped(m_out, value.stringValue());
                m_out += "</string>\n";
                return true;
            case Value::Kind::Date: {
                DateParts parts {};
                if (!dateParts(value.dateValue(), parts, m_failure))
                    return false;
                indent(depth);
                m_out += "<date>";
                // The microseconds are left out, and because dateParts rounds down, a date moves
                // to the second before it: -1.25 is written as 2000-12-31T23:59:58Z.
                appendISODate(m_out, parts.seconds);
                m_out += "</date>\n";
                return true;
            }
            case Value::Kind::Data:
                // Base64 uses letters, digits, plus, slash and equals signs, none of which needs
                // escaping.
                element(depth, "data", value.dataValue().base64EncodedString().utf8());
                return true;
            case Value::Kind::Array: {
                const Array& array = value.arrayValue();
                if (array.empty()) {
                    line(depth, "<array/>");
                    return true;
                }
                line(depth, "<array>");
                for (const Value& child : array) {
                    if (!write(child, depth + 1))
                        return false;
                }
                line(depth, "</array>");
                return true;
            }
            case Value::Kind::Dictionary: {
                const Dictionary& dictionary = value.dictionaryValue();
                if (!dictionary.size()) {
                    line(depth, "<dict/>");
                    return true;
                }
                line(depth, "<dict>");
                for (const auto& [key, child] : dictionary) {
                    if (!checkString(key, m_failure))
                        return false;
                    // A key and its value are neighbours at the same level, tied together only by
                    // their order, so the value must follow its key directly.
                    indent(depth + 1);
                    m_out += "<key>";
                    appendEscaped(m_out, key);
                    m_out += "</key>\n";
                    if (!write(child, depth + 1))
                        return false;
                }
                line(depth, "</dict>");
                return true;
            }
            // Named one by one instead of under a default, which lets a compiler warn when a new
            // kind is added without a case here.
            case Value::Kind::None:
            case Value::Kind::Null:
            case Value::Kind::Set:
            case Value::Kind::Object:
                break;
            }
            m_failure = unsupportedKind(value);
            return false;
        }

        // Open to xml(), which puts the opening lines and the closing tag into the same buffer
        // around the tree.
        std::string& out() { return m_out; }

    private:
        // The top element sits at the margin, and each level below it one tab further in.
        void indent(unsigned depth) { m_out.append(depth, '\t'); }
        void line(unsigned depth, const char* text)
        {
            indent(depth);
            m_out += text;
            m_out += '\n';
        }
        // The text goes in unescaped, so this is only for numbers, base64 and fixed words; strings
        // and keys go through appendEscaped.
        void element(unsigned depth, const char* name, const std::string& text)
        {
            indent(depth);
            m_out += '<';
            m_out += name;
            m_out += '>';
            m_out += text;
            m_out += "</";
            m_out += name;
            m_out += ">\n";
        }

        unsigned m_maximumDepth;
        String& m_failure;
        std::string m_out;
    };

} // namespace

Data PropertyListWriter::binary(const Value& value, unsigned maximumDepth, String& failure)
{
    BinaryWriter writer(maximumDepth, failure);
    writer.reserve(value);
    // Comes back as 0, since the top value is the first to be numbered, and finish() writes 0 as
    // the top object without being told.
    uint64_t top = 0;
    if (!writer.add(value, 0, top))
        return Data();
    return writer.finish();
}

Data PropertyListWriter::xml(const Value& value, unsigned maximumDepth, String& failure)
{
    XMLWriter writer(maximumDepth, failure);
    std::string& out = writer.out();
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // The top value starts at depth 0, so it sits at the margin just as the surrounding plist
    // element does.
    if (!writer.write(value, 0))
        return Data();
    out += "</plist>\n";
    return Data(out.data(), out.size());
}

} // namespace pf
