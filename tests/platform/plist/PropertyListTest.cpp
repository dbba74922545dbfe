/*
 * Checks that property lists written as XML or binary read back unchanged, and that bytes or
 * values outside the rules are refused with the right error. Encoding tests go through
 * dataFromValue and back through valueFromData; refusal tests feed the reader bytes built by the
 * helpers in the unnamed namespaces. Those binary layouts share one scheme: an eight-byte header,
 * the objects, the offset table and a 32-byte trailer, written by both binaryList and
 * sharedArrays. The library underneath gives a second reading of the binary form, and the decoded
 * Value is the measure for PropertyListTree, which reads in place.
 */
#include "platform/plist/PropertyList.h"

#include "tests/platform/plist/LibraryTree.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <plist/plist.h>
#include <string>
#include <vector>

using namespace pf;

namespace {

// Owns one folder for the length of a test: the constructor creates it and the destructor deletes
// it with its contents. Paths handed out by path() are plain strings and do not keep the folder
// alive.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plist-test-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside pattern and returns a pointer into that same buffer,
        // so the name is copied into m_path before pattern goes out of scope.
        m_path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    String path(const char* name) const { return String(m_path + "/" + name); }
    // Counts the direct entries, not those of subfolders; a temporary file left beside the target
    // would raise the count.
    size_t entryCount() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_path), {}));
    }

private:
    std::string m_path;
};

// One entry for each kind the round trip must keep, with the edges of the integer range. The keys
// are out of alphabetical order ("zeta" before "alpha"), so a writer that sorted them would be
// caught when the key lists are compared. The unsigned entry stops at INT64_MAX, the largest value
// that still fits the signed integer it comes back as.
Dictionary sample()
{
    Array nested { Value(1), Value("two"), Value(Array {}), Value(Dictionary {}) };
    return Dictionary {
        { "zeta", Value(true) },
        { "alpha", Value(false) },
        { "negative", Value(static_cast<long long>(-42)) },
        { "largest", Value(static_cast<long long>(INT64_MAX)) },
        { "smallest", Value(static_cast<long long>(INT64_MIN)) },
        { "unsigned", Value(static_cast<unsigned long long>(INT64_MAX)) },
        { "real", Value(0.1) },
        { "text", Value(String(u"caf\u00e9 \U0001F3A7")) },
        { "empty text", Value("") },
        { "date", Value(Date(700000000)) },
        { "bytes", Value(Data::fromBytes(std::string("\x00\x01\xff", 3))) },
        { "no bytes", Value(Data::empty()) },
        { "list", Value(nested) },
    };
}

std::string fixture(const char* name)
{
    std::ifstream in(std::string(VOXLET_SOURCE_DIR) + "/tests/platform/plist/fixtures/" + name, std::ios::binary);
    // Not a fatal assertion, as this function returns a string. A file that cannot be opened is
    // recorded as a failure and yields an empty string, which the reader would refuse too, so a
    // caller should also check the size.
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Takes the bytes from the highest down to the lowest: 0x1234 in two bytes shifts by 8 for 0x12,
// then by 0 for 0x34. A number too large for the width silently loses its upper bytes, so callers
// must choose a width that fits.
std::string bigEndian(uint64_t number, unsigned width)
{
    std::string out;
    for (unsigned shift = width * 8; shift;) {
        shift -= 8;
        out += static_cast<char>((number >> shift) & 0xFF);
    }
    return out;
}

// A binary list laid out by hand: its objects' bytes in order, and references and offsets of the given widths; the
// first object is the top unless told otherwise.
std::string binaryList(const std::vector<std::string>& objects, unsigned referenceWidth, uint64_t top = 0)
{
    std::string body = "bplist00";
    std::vector<uint64_t> offsets;
    for (const auto& object : objects) {
        // The offset is noted before the object is appended, so it marks the object's first byte,
        // counted from the start of the file. The first object lies at 8, right after the header.
        offsets.push_back(body.size());
        body += object;
    }
    uint64_t table = body.size();
    // The table starts after the last object, so its own position is larger than any offset in it.
    // If that position fits in two bytes, the offsets do too: objects ending at 500 give width 2,
    // the 100,000 nested arrays give width 4.
    const unsigned offsetWidth = table > 0xFFFF ? 4 : 2;
    for (auto offset : offsets)
        body += bigEndian(offset, offsetWidth);
    // The trailer is the last 32 bytes: six zero bytes, the two widths, then the object count, the
    // top object and the table's position in eight bytes each. The reader finds everything from
    // here, so nothing may follow it.
    body.append(6, '\0');
    body += static_cast<char>(offsetWidth);
    body += static_cast<char>(referenceWidth);
    return body + bigEndian(objects.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
}

// The width must be the referenceWidth later passed to binaryList, otherwise the reader splits the
// references at the wrong places.
std::string reference(uint64_t object, unsigned width)
{
    return bigEndian(object, width);
}

// `depth` one-element arrays (or one-entry dictionaries under the key "k") around the integer 1.
std::string nestedBinaryList(unsigned depth, bool dictionaries)
{
    std::vector<std::string> objects;
    // Four bytes, because 100,000 levels give object numbers that do not fit in two.
    const unsigned width = 4;
    for (unsigned level = 0; level < depth; ++level) {
        // Objects 0 to depth - 1 are the containers, object depth is the integer and object depth
        // + 1 is the key. For depth 3, object 0 refers to 1, 1 to 2, and 2 to the integer at 3. A
        // dictionary lists its key reference before its value reference, and all of them share the
        // one key object.
        if (dictionaries)
            objects.push_back("\xd1" + reference(depth + 1, width) + reference(level + 1, width));
        else
            objects.push_back("\xa1" + reference(level + 1, width));
    }
    objects.push_back(std::string("\x10\x01", 2));
    objects.push_back("\x51k");
    return binaryList(objects, width);
}

// Builds the same shape as nestedBinaryList in the other form, so that one depth means the same in
// both. The closing tags come from a second loop of equal length; the document is well formed and
// can be refused for its depth alone.
std::string nestedXML(unsigned depth, bool dictionaries)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (unsigned level = 0; level < depth; ++level)
        xml += dictionaries ? "<dict><key>k</key>" : "<array>";
    xml += "<integer>1</integer>";
    for (unsigned level = 0; level < depth; ++level)
        xml += dictionaries ? "</dict>" : "</array>";
    return xml + "</plist>";
}

} // namespace

TEST(PropertyList, RoundTripsEveryKindInBothFormatsAndKeepsKeyOrder)
{
    for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
        SCOPED_TRACE(format == PropertyList::Format::XML ? "XML" : "binary");
        Dictionary original = sample();
        ErrorRef error;
        Data data = PropertyList::dataFromValue(Value(original), format, &error);
        ASSERT_FALSE(data.isNull());
        EXPECT_FALSE(error);

        // Starts as the other format, so that a reader which left the argument untouched would
        // fail the comparison below.
        PropertyList::Format detected
            = format == PropertyList::Format::XML ? PropertyList::Format::Binary : PropertyList::Format::XML;
        Value read = PropertyList::valueFromData(data, &error, &detected);
        EXPECT_FALSE(error);
        EXPECT_EQ(detected, format);
        ASSERT_TRUE(read.isDictionary());
        EXPECT_EQ(read.dictionaryValue(), original);
        // Checked apart from the equality above, to pin the order of the keys by itself.
        EXPECT_EQ(read.dictionaryValue().keys(), original.keys());
        // Integers come back signed, at their full width.
        EXPECT_EQ(read.dictionaryValue()["negative"].kind(), Value::Kind::Int64);
        EXPECT_EQ(read.dictionaryValue()["smallest"].int64Value(), INT64_MIN);
        EXPECT_EQ(read.dictionaryValue()["zeta"].kind(), Value::Kind::Bool);
        EXPECT_TRUE(read.dictionaryValue()["no bytes"].isData());
    }
}

// Keys are decoded once per list for the first few dozen distinct ones; the rest, and text beyond ASCII in keys and
// values alike, must read back the same.
TEST(PropertyList, ReadsManyDistinctKeysAndNonASCIITextInBothFormats)
{
    Array entries;
    for (int entry = 0; entry < 3; ++entry) {
        Dictionary dictionary;
        // Eighty numbered keys and three more exceed the few dozen that are kept decoded, and the
        // three dictionaries repeat them, so both paths are read more than once. The value encodes
        // key and entry together: key 79 of entry 2 holds "792", so a value read under the wrong
        // key or from the wrong dictionary shows up.
        for (int key = 0; key < 80; ++key)
            dictionary.set(String("key ") + String::number(key), Value(String::number(key * 10 + entry)));
        dictionary.set(String(u"cl\u00E9 \u4E2D"), Value(String(u"caf\u00E9 \U0001F3A7 ok")));
        dictionary.set("ascii", Value(String("plain text that is longer than a short string")));
        dictionary.set("empty", Value(String("")));
        entries.push_back(Value(std::move(dictionary)));
    }
    for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
        SCOPED_TRACE(format == PropertyList::Format::XML ? "XML" : "binary");
        Data data = PropertyList::dataFromValue(Value(entries), format);
        ASSERT_FALSE(data.isNull());
        ErrorRef error;
        Value read = PropertyList::valueFromData(data, &error);
        EXPECT_FALSE(error);
        ASSERT_TRUE(read.isArray());
        ASSERT_EQ(read.arrayValue().size(), entries.size());
        for (size_t entry = 0; entry < entries.size(); ++entry) {
            const auto& dictionary = read.arrayValue()[entry].dictionaryValue();
            EXPECT_EQ(dictionary, entries[entry].dictionaryValue());
            EXPECT_EQ(dictionary.keys(), entries[entry].dictionaryValue().keys());
            EXPECT_EQ(dictionary["key 79"].stringValue(), String::number(790 + static_cast<int>(entry)));
            EXPECT_EQ(dictionary[String(u"cl\u00E9 \u4E2D")].stringValue(), String(u"caf\u00E9 \U0001F3A7 ok"));
            // An empty string and a null one are different answers; the reader must give back the
            // empty one.
            EXPECT_FALSE(dictionary["empty"].stringValue().isNull());
        }
    }
}

TEST(PropertyList, BinaryKeepsFractionsOfSecondsXMLKeepsWholeSeconds)
{
    // A quarter of a second is exact in a double, so the comparison below tests the format and not
    // rounding.
    Value date(Date(123456.25));
    Value binary = PropertyList::valueFromData(PropertyList::dataFromValue(date, PropertyList::Format::Binary));
    EXPECT_DOUBLE_EQ(binary.dateValue().timeIntervalSinceReferenceDate(), 123456.25);
    Value xml = PropertyList::valueFromData(PropertyList::dataFromValue(date, PropertyList::Format::XML));
    EXPECT_DOUBLE_EQ(xml.dateValue().timeIntervalSinceReferenceDate(), 123456);
    // Dates before 2001 too, also within the last second before it.
    for (double time : { -86400.5, -0.25, -1.0, 0.0 }) {
        // Rounding -0.25 toward zero gives second 0 and loses the sign, and -86400.5 has a whole
        // part as well as a fraction. These would go wrong if whole seconds and fraction were
        // handled as for positive times.
        Value early
            = PropertyList::valueFromData(PropertyList::dataFromValue(Value(Date(time)), PropertyList::Format::Binary));
        EXPECT_DOUBLE_EQ(early.dateValue().timeIntervalSinceReferenceDate(), time);
    }
}

TEST(PropertyList, RefusesValuesItCannotHold)
{
    struct Case {
        const char* name;
        Value value;
    };
    const Case cases[] = {
        { "none", Value() },
        { "null marker", Value::null() },
        { "set", Value(Set { Value(1) }) },
        { "unsigned above signed range", Value(static_cast<unsigned long long>(UINT64_MAX)) },
        { "date beyond range", Value(Date::distantFuture()) },
        { "nested null", Value(Dictionary { { "ok", Value(1) }, { "bad", Value(Array { Value::null() }) } }) },
        // Neither form reads a NUL back: it used to be cut off there, silently.
        { "string with NUL", Value(Array { Value(String(std::u16string(u"before\0after", 12))) }) },
        { "key with NUL", Value(Dictionary { { String(std::u16string(u"k\0", 2)), Value(1) } }) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
            // Declared inside the loop, so an error left by one case cannot satisfy the check of
            // the next.
            ErrorRef error;
            Data data = PropertyList::dataFromValue(testCase.value, format, &error);
            EXPECT_TRUE(data.isNull());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), PropertyList::errorDomain());
            EXPECT_EQ(error->code(), PropertyList::CannotEncode);
        }
    }
}

TEST(PropertyList, RefusesBytesThatAreNotAPropertyList)
{
    Data binary = PropertyList::dataFromValue(Value(sample()), PropertyList::Format::Binary);
    // The front half keeps a valid header but loses the end of the list, where the trailer with
    // the widths and the table's position belongs.
    std::string truncated(binary.view().substr(0, binary.size() / 2));
    const std::string cases[] = {
        "",
        "hello world",
        "bplist00",
        truncated,
        "<html><body>not a list</body></html>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key></plist>",
        std::string(64, '\0'),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        ErrorRef error;
        PropertyList::Format detected = PropertyList::Format::XML;
        Value value = PropertyList::valueFromData(Data::fromBytes(bytes), &error, &detected);
        EXPECT_TRUE(value.isNone());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PropertyList::CannotDecode);
    }
}

TEST(PropertyList, RefusesNestingBeyondTheLimitBothWays)
{
    Value deep(Array {});
    // Wrapping an empty array maximumDepth + 2 times gives maximumDepth + 3 nested arrays. The
    // writer must stop on its own here, since no reader has seen this value.
    for (unsigned level = 0; level < PropertyList::maximumDepth + 2; ++level)
        deep = Value(Array { deep });
    ErrorRef error;
    EXPECT_TRUE(PropertyList::dataFromValue(deep, PropertyList::Format::Binary, &error).isNull());
    ASSERT_TRUE(error);

    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (unsigned level = 0; level < PropertyList::maximumDepth + 2; ++level)
        xml += "<array>";
    for (unsigned level = 0; level < PropertyList::maximumDepth + 2; ++level)
        xml += "</array>";
    xml += "</plist>";
    // Cleared because the refused write above set it; otherwise the last check would hold without
    // the read reporting anything.
    error = nullptr;
    EXPECT_TRUE(PropertyList::valueFromData(Data::fromBytes(xml), &error).isNone());
    EXPECT_TRUE(error);
}

// The library reads binary lists by recursion: a deep one must be refused before it reaches it, not overflow the
// stack inside it. Either form, refused for its depth, says so rather than that the bytes are no property list.
TEST(PropertyList, RefusesDeepListsOfEitherFormBeforeReadingThem)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const unsigned limit = PropertyList::maximumDepth;
    const Case cases[] = {
        { "binary, 100,000 arrays", nestedBinaryList(100000, false), false },
        { "binary, 100,000 dictionaries", nestedBinaryList(100000, true), false },
        // The integer lies one level below the innermost container.
        { "binary, arrays to the limit", nestedBinaryList(limit, false), true },
        { "binary, arrays one past the limit", nestedBinaryList(limit + 1, false), false },
        { "binary, dictionaries to the limit", nestedBinaryList(limit, true), true },
        { "binary, dictionaries one past the limit", nestedBinaryList(limit + 1, true), false },
        { "XML, 100,000 arrays", nestedXML(100000, false), false },
        { "XML, 100,000 dictionaries", nestedXML(100000, true), false },
        { "XML, arrays to the limit", nestedXML(limit, false), true },
        { "XML, arrays one past the limit", nestedXML(limit + 1, false), false },
        { "XML, dictionaries to the limit", nestedXML(limit, true), true },
        { "XML, dictionaries one past the limit", nestedXML(limit + 1, true), false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The same bytes go through both readers, the one that decodes into a Value and the one
        // that keeps the parsed tree, so that neither can accept a depth the other refuses.
        for (bool inPlace : { false, true }) {
            SCOPED_TRACE(inPlace ? "read in place" : "decoded");
            ErrorRef error;
            bool readable = inPlace ? PropertyListTree::fromData(Data::fromBytes(testCase.bytes), &error).has_value()
                                    : !PropertyList::valueFromData(Data::fromBytes(testCase.bytes), &error).isNone();
            EXPECT_EQ(readable, testCase.readable);
            if (testCase.readable)
                continue;
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), PropertyList::errorDomain());
            EXPECT_EQ(error->code(), PropertyList::CannotDecode);
            // The text matters as well as the code, since CannotDecode is also the code for bytes
            // that are no list at all.
            EXPECT_EQ(error->localizedDescription(), String("The property list is nested too deeply"));
        }
    }
    // Bytes that are no property list at all still say so.
    ErrorRef error;
    EXPECT_TRUE(PropertyList::valueFromData(Data::fromBytes("<html>503</html>"), &error).isNone());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), String("The data is not a property list"));
}

// A container shared by several others lies as deep as the deepest place it is referred to from.
TEST(PropertyList, CountsTheDepthOfSharedContainersAtEachReference)
{
    const unsigned limit = PropertyList::maximumDepth;
    // The top holds [chain, second]; the chain is a run of one-element arrays whose integer lies at the limit when
    // read through the top directly. `second` holds either the chain's second link (as deep as the chain) or the
    // chain itself (one level deeper).
    auto list = [&](bool secondHoldsChain) {
        // Two bytes are enough as long as the highest object number, limit + 1, stays within
        // 65,535.
        const unsigned width = 2;
        std::vector<std::string> objects;
        objects.push_back("\xa2" + reference(1, width) + reference(2, width)); // 0: the top
        objects.push_back("\xa1" + reference(3, width)); // 1: the chain
        objects.push_back("\xa1" + reference(secondHoldsChain ? 1 : 3, width)); // 2: second
        // Numbering skips 2, which is taken by second. Read through object 1, the containers are
        // 0, 1 and 3 to limit, exactly limit of them, with the integer at number limit + 1 just
        // below. Going 0, 2, 1, 3 and onward adds one container and passes the limit.
        for (unsigned link = 3; link <= limit; ++link)
            objects.push_back("\xa1" + reference(link + 1, width));
        objects.push_back(std::string("\x10\x01", 2));
        return binaryList(objects, width);
    };
    ErrorRef error;
    // With false, both paths hold limit containers and the list reads. With true, the chain is
    // first met at a permitted depth and again one level lower through second, so a check that
    // measured it just on the first visit would accept the list.
    EXPECT_FALSE(PropertyList::valueFromData(Data::fromBytes(list(false)), &error).isNone());
    EXPECT_FALSE(error);
    EXPECT_TRUE(PropertyList::valueFromData(Data::fromBytes(list(true)), &error).isNone());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyList::CannotDecode);
}

TEST(PropertyList, RefusesBinaryListsWhoseReferencesCannotBeFollowed)
{
    // The bytes of the integer 1: a marker for a one-byte integer, then its value. In the cases
    // below the low half of a marker is the element count, and the bytes after it are object
    // numbers.
    const std::string one("\x10\x01", 2);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "reference past the table", binaryList({ "\xa2\x01\x07", one }, 1) },
        { "top past the table", binaryList({ "\xa1\x01", one }, 1, 2) },
        { "array holding itself", binaryList({ "\xa1\x00" }, 1) },
        { "two arrays holding each other", binaryList({ "\xa1\x01", "\xa1\x00" }, 1) },
        { "dictionary holding itself", binaryList({ "\xd1\x01\x00", "\x51k" }, 1) },
        { "key that is an array", binaryList({ "\xd1\x01\x02", "\xa1\x02", one }, 1) },
        { "key that is a number", binaryList({ "\xd1\x01\x01", one }, 1) },
        { "array running past the table", binaryList({ "\xaf\x10\xff\x01", one }, 1) },
        { "reference width of 0", binaryList({ "\xa0" }, 0) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ErrorRef error;
        EXPECT_TRUE(PropertyList::valueFromData(Data::fromBytes(testCase.bytes), &error).isNone());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PropertyList::CannotDecode);
    }
    // The same layout with its references in range reads.
    Value read = PropertyList::valueFromData(Data::fromBytes(binaryList({ "\xa2\x01\x01", one }, 1)));
    EXPECT_EQ(read, Value(Array { Value(1), Value(1) }));
}

namespace {

// A binary list of `depth` arrays, each holding the previous one `fanOut` times, under a dictionary whose values
// also share one string; references are one byte wide.
std::string sharedArrays(unsigned depth, unsigned fanOut)
{
    // Objects are numbered by their place in offsets, so pushing an offset right before its bytes
    // gives the object its number. Object 0 is the shared string, 1 the empty array, 2 and up the
    // levels, and the last is the top dictionary.
    std::string body = "bplist00";
    std::vector<uint64_t> offsets;
    offsets.push_back(body.size()); // 0: the string every value shares
    body += "\x51x";
    offsets.push_back(body.size()); // 1: the innermost array, empty
    body += "\xa0";
    for (unsigned level = 0; level < depth; ++level) {
        offsets.push_back(body.size());
        // The count is packed into the low half of the marker, so fanOut may be at most 14; 15
        // would mean that a separate count follows.
        body += static_cast<char>(0xa0 | fanOut);
        // The current array's offset has just been pushed, so its own number is size - 1 and the
        // previous array's is size - 2. At the first level size is 3 and the references point to
        // object 1, the empty array.
        for (unsigned i = 0; i < fanOut; ++i)
            body += static_cast<char>(offsets.size() - 2);
    }
    offsets.push_back(body.size()); // the top: { "x": <outermost array>, ... } with the shared key string
    body += "\xd1";
    body += '\0';
    // One byte for the object number suffices while the list has at most 256 objects; the deepest
    // case, 30 levels, has 33.
    body += static_cast<char>(offsets.size() - 2);
    uint64_t table = body.size();
    for (auto offset : offsets) {
        // Offsets are written in two bytes, high byte first, which fits as these lists stay small
        // however many values they would expand into.
        body += static_cast<char>(offset >> 8);
        body += static_cast<char>(offset & 0xff);
    }
    std::string trailer(32, '\0');
    trailer[6] = 2; // offset width
    trailer[7] = 1; // reference width
    // Fills eight bytes from the last to the first, taking the lowest byte of the value each time,
    // so the number ends up with its high byte first.
    auto put = [&](size_t at, uint64_t value) {
        for (int i = 7; i >= 0; --i, value >>= 8)
            trailer[at + i] = static_cast<char>(value & 0xff);
    };
    put(8, offsets.size());
    // The top dictionary was added last, so the top object is the highest number and not 0 as in
    // binaryList by default.
    put(16, offsets.size() - 1);
    put(24, table);
    return body + trailer;
}

// Counts the value itself and, for arrays, what lies inside at each level. Other kinds count as
// one, a dictionary included, which is enough here because it is called on the outermost array.
size_t countValues(const Value& value)
{
    size_t count = 1;
    if (value.isArray()) {
        for (auto& element : value.arrayValue())
            count += countValues(element);
    }
    return count;
}

} // namespace

// A list may refer to one container from many places, and reading copies it at each. A list is read while its tree
// holds no more than twice its references plus 1,024 values: one value per reference is what a list without shared
// containers reads into.
TEST(PropertyList, SharedContainersReadOnlyWithinWhatTheirReferencesDescribe)
{
    struct Case {
        unsigned depth;
        unsigned fanOut;
        bool readable;
    };
    const Case cases[] = {
        { 4, 2, true }, // 31 arrays from 8 references
        { 9, 2, true }, // 1,023 arrays from 20 references: just within
        { 10, 2, false }, // 2,047 arrays from 22 references
        { 16, 2, false }, // 2^17 - 1 arrays, which the former guard let through
        { 30, 2, false },
        { 12, 14, false },
        { 1, 14, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.depth << " levels of " << testCase.fanOut);
        ErrorRef error;
        Value value
            = PropertyList::valueFromData(Data::fromBytes(sharedArrays(testCase.depth, testCase.fanOut)), &error);
        EXPECT_EQ(!value.isNone(), testCase.readable);
        EXPECT_EQ(static_cast<bool>(error), !testCase.readable);
        if (testCase.readable) {
            ASSERT_TRUE(value.isDictionary());
            const Value* outer = value.dictionaryValue().get("x");
            ASSERT_TRUE(outer);
            // Follows the expansion from the inside out: the empty array counts 1, and each level
            // counts itself plus fanOut copies of the one before. Four levels of two give 1, 3, 7,
            // 15, 31.
            size_t expected = 1;
            for (unsigned level = 0; level < testCase.depth; ++level)
                expected = 1 + testCase.fanOut * expected;
            EXPECT_EQ(countValues(*outer), expected);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), PropertyList::CannotDecode);
        }
    }
}

TEST(PropertyList, RefusesSmallListsThatExpandIntoHundredsOfThousandsOfValues)
{
    for (const char* name : { "bplist-expansion-262k-values.bin", "bplist-expansion-786k-values.bin" }) {
        SCOPED_TRACE(name);
        std::string bytes = fixture(name);
        // Makes sure the fixture was read whole. An empty or cut file would be refused as well,
        // and the test would pass without trying the expansion.
        ASSERT_EQ(bytes.size(), 212u);
        ErrorRef error;
        EXPECT_TRUE(PropertyList::valueFromData(Data::fromBytes(bytes), &error).isNone());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PropertyList::CannotDecode);
    }
}

namespace {

// A snapshot-like list: many dictionaries under the same keys, with repeated values, so that a writer that shares
// strings and numbers refers to each of them from thousands of places.
Value snapshotLike(unsigned episodes)
{
    // Uses just strings, booleans, doubles, arrays and dictionaries, because the value also goes
    // through libraryTree, which aborts on kinds it does not handle, such as bytes.
    Array children;
    for (unsigned index = 0; index < episodes; ++index) {
        children.push_back(Value(Dictionary {
            { "uuid", Value("episode-" + std::to_string(index)) },
            { "title", Value("Episode " + std::to_string(index % 50)) },
            { "played", Value(index % 3 == 0) },
            { "duration", Value(1800.0) },
            { "children", Value(Array {}) },
        }));
    }
    return Value(Array { Value(Dictionary { { "uuid", Value("DB") }, { "children", Value(std::move(children)) } }) });
}

// Declared ahead because the next test calls it; its definition is in the unnamed namespace after
// that test.
std::string writtenByLibrary(const Value& value);

} // namespace

TEST(PropertyList, ReadsListsWhoseStringsAndNumbersAreSharedByManyReferences)
{
    Value snapshot = snapshotLike(5000);
    Data ours = PropertyList::dataFromValue(snapshot, PropertyList::Format::Binary);
    ASSERT_FALSE(ours.isNull());
    const std::string library = writtenByLibrary(snapshot);
    // Both writers keep each key and each repeated value once, referred to from every dictionary.
    for (std::string_view bytes : { ours.view(), std::string_view(library) }) {
        // Looking for raw text works because these are ASCII strings, stored as they are. "Episode
        // 7" is part of no other title, as none goes past 49; "Episode 4" would also be found
        // inside "Episode 40".
        for (const char* shared : { "duration", "Episode 7" }) {
            size_t first = bytes.find(shared);
            EXPECT_NE(first, std::string_view::npos) << shared;
            // A second hit would mean that the string was written again instead of being referred
            // to, and the reader would then not face the heavy sharing this test is about.
            EXPECT_EQ(bytes.find(shared, first + 1), std::string_view::npos) << shared;
        }
    }
    for (const auto& [writer, bytes] :
        { std::pair { "ours", std::string(ours.view()) }, std::pair { "libplist", library } }) {
        SCOPED_TRACE(writer);
        ErrorRef error;
        Value read = PropertyList::valueFromData(Data::fromBytes(bytes), &error);
        EXPECT_FALSE(error);
        EXPECT_EQ(read, snapshot);
    }
}

namespace {

std::string writtenByLibrary(const Value& value)
{
    // The tree belongs to this function and is freed below, together with the buffer the library
    // allocates for the bytes.
    plist_t root = libraryTree(value);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copied with its length, since binary lists contain zero bytes, and before the buffer is
    // freed. A failed conversion leaves the pointer null and the length 0, which gives an empty
    // string.
    std::string out(bytes ? bytes : "", length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

} // namespace

// Every width the binary form chooses by size: integers, counts past the marker's nibble, references and offsets
// past one and two bytes. Each list is also read by the library directly.
TEST(PropertyList, WritesEveryWidthOfTheBinaryFormSoThatItReadsBack)
{
    // The elements are all different, so a writer that shares equal numbers still needs one object
    // per element: 300 elements make 301 objects with the array itself.
    auto integers = [](unsigned count) {
        Array array;
        for (unsigned index = 0; index < count; ++index)
            array.push_back(Value(static_cast<long long>(index)));
        return Value(std::move(array));
    };
    Dictionary wide;
    for (unsigned index = 0; index < 20; ++index)
        wide.set(String("key " + std::to_string(index)), Value(index));
    struct Case {
        const char* name;
        Value value;
    };
    const Case cases[] = {
        { "integers at each width",
            Value(Array { Value(0), Value(255), Value(256), Value(65535), Value(65536), Value(4294967295LL),
                Value(4294967296LL), Value(static_cast<long long>(INT64_MAX)), Value(-1),
                Value(static_cast<long long>(INT64_MIN)) }) },
        { "14 elements", integers(14) },
        { "15 elements", integers(15) },
        { "300 objects: two-byte references", integers(300) },
        { "70,000 objects: three-byte references and offsets", integers(70000) },
        { "20,000,000 bytes: four-byte offsets",
            Value(Array { Value(Data::fromBytes(std::string(20000000, 'd'))), Value(1) }) },
        { "20 entries", Value(wide) },
        { "long texts and data",
            Value(Array { Value(std::string(40, 'a')), Value(String(std::u16string(40, u'\u00e9'))),
                Value(Data::fromBytes(std::string(300, 'x'))) }) },
        { "text that is only shared keys",
            Value(Dictionary { { "a", Value("a") }, { "b", Value(Array { Value("a") }) } }) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Data data = PropertyList::dataFromValue(testCase.value, PropertyList::Format::Binary);
        ASSERT_FALSE(data.isNull());
        // Our own reader could share a mistake with the writer, so after this the library parses
        // the same bytes as an independent check.
        EXPECT_EQ(PropertyList::valueFromData(data), testCase.value);
        plist_t raw = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(data.bytes()), static_cast<uint32_t>(data.size()), &raw);
        ASSERT_TRUE(raw);
        // Each case has an array or a dictionary at the top, so these two types are enough. The
        // tree is freed just after.
        EXPECT_EQ(plist_get_node_type(raw), testCase.value.isArray() ? PLIST_ARRAY : PLIST_DICT);
        plist_free(raw);
    }
}

TEST(PropertyList, WritesEscapedTextAndSpecialNumbersInXML)
{
    Value value(Dictionary {
        { "a<b>&c", Value("x < y && z > w") },
        { "infinity", Value(std::numeric_limits<double>::infinity()) },
        { "minus infinity", Value(-std::numeric_limits<double>::infinity()) },
        { "tiny", Value(5e-324) },
        { "huge", Value(1e300) },
        { "whole", Value(2.0) },
        { "before 2001", Value(Date(-86400 * 365.25 * 30)) },
        { "bytes", Value(Data::fromBytes("any bytes at all")) },
    });
    Data data = PropertyList::dataFromValue(value, PropertyList::Format::XML);
    ASSERT_FALSE(data.isNull());
    std::string text(data.view());
    // The written text is checked as well as the round trip, since a reader and a writer that both
    // skipped the escaping could agree with each other.
    EXPECT_NE(text.find("<key>a&lt;b&gt;&amp;c</key>"), std::string::npos) << text;
    EXPECT_NE(text.find("<date>1971-01-01T12:00:00Z</date>"), std::string::npos) << text;
    EXPECT_EQ(PropertyList::valueFromData(data), value);

    // Kept out of the dictionary above, because NaN is not equal to itself and would fail the
    // comparison even when read correctly.
    Value nan = PropertyList::valueFromData(
        PropertyList::dataFromValue(Value(std::numeric_limits<double>::quiet_NaN()), PropertyList::Format::XML));
    EXPECT_TRUE(std::isnan(nan.doubleValue()));
}

TEST(PropertyList, WritesUnpairedSurrogatesAsReplacementCharacters)
{
    // The literal is split after the first surrogate because b is a hexadecimal digit and would
    // otherwise be taken into the escape. The text holds a high surrogate followed by a letter and
    // a low one with nothing before it, the two ways a pair can be broken.
    const String text(std::u16string(u"a\xd800"
                                     u"b\xdc00",
        4));
    const Value expected(String(u"a\ufffdb\ufffd"));
    for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
        SCOPED_TRACE(format == PropertyList::Format::XML ? "XML" : "binary");
        EXPECT_EQ(PropertyList::valueFromData(PropertyList::dataFromValue(Value(text), format)), expected);
    }
}

TEST(PropertyList, WritesFilesAtomicallyAndReportsFileErrors)
{
    TemporaryFolder folder;
    String path = folder.path("prefs.plist");
    ErrorRef error;
    ASSERT_TRUE(PropertyList::writeValueToFile(Value(sample()), path, PropertyList::Format::Binary, &error));
    EXPECT_EQ(folder.entryCount(), 1u); // no temporary file left behind
    // Starts as XML so that the check for Binary below proves the reader set it.
    PropertyList::Format detected = PropertyList::Format::XML;
    EXPECT_EQ(PropertyList::valueFromFile(path, &error, &detected).dictionaryValue(), sample());
    EXPECT_EQ(detected, PropertyList::Format::Binary);

    EXPECT_TRUE(PropertyList::valueFromFile(folder.path("missing.plist"), &error).isNone());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyList::FileReadFailed);

    error = nullptr;
    // The writer does not create folders on the way: a path whose parent does not exist is an
    // error.
    EXPECT_FALSE(PropertyList::writeValueToFile(
        Value(1), folder.path("no/such/folder.plist"), PropertyList::Format::XML, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyList::FileWriteFailed);

    error = nullptr;
    // The value cannot be encoded, and path already holds a good file. The failure must come
    // before that file is touched, which the last line confirms by reading the old contents back.
    EXPECT_FALSE(PropertyList::writeValueToFile(Value::null(), path, PropertyList::Format::XML, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyList::CannotEncode);
    EXPECT_EQ(PropertyList::valueFromFile(path).dictionaryValue(), sample()); // the old file stands
}

// Inputs the fuzz target found; the library underneath must never be handed them in a way that aborts.
TEST(PropertyList, ReadsPastFindingsWithoutAborting)
{
    const char* source = std::getenv("VOXLET_SOURCE_DIR");
    // The folder comes from the environment when the test runs, unlike in fixture(), where it is
    // built in. The assertion is fatal because a string cannot be made from a null pointer.
    ASSERT_TRUE(source);
    std::string folder = std::string(source) + "/fuzz/corpus/property_list/";
    struct Finding {
        const char* file;
        bool readable;
    };
    const Finding findings[] = {
        { "string-with-nul.bin", false }, // strings holding NUL are refused: the library would abort on them
        { "key-with-nul.bin", false },
        { "cycle.bin", false },
        // Thirty arrays, each holding the one before twice: 212 bytes that would read into 2^30 values.
        { "shared-reference-fanout.bin", false },
        { "expansion-262k-values.bin", false },
        { "expansion-786k-values.bin", false },
        // Deeper than the limit: refused on their bytes, before the library reads them by recursion.
        { "deep-array-600.bin", false },
        { "deep-dict-600.bin", false },
        { "reference-out-of-range.bin", false },
        { "key-is-array.bin", false },
        { "sample.bin", true },
    };
    for (const auto& finding : findings) {
        SCOPED_TRACE(finding.file);
        std::ifstream in(folder + finding.file, std::ios::binary);
        // Without this, an unopened file would give no bytes and count as refused, which is what
        // nearly all entries expect.
        ASSERT_TRUE(in);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ErrorRef error;
        Value value = PropertyList::valueFromData(Data::fromBytes(bytes), &error);
        EXPECT_EQ(!value.isNone(), finding.readable);
        // A value and an error exclude each other: a readable list leaves the error empty, a
        // refused one sets it.
        EXPECT_EQ(static_cast<bool>(error), !finding.readable);
    }
}

namespace {

// Every answer of the tree read in place against the decoded value of the same bytes, all the way down.
void expectSameAnswers(const PropertyListTree::Node& node, const Value& value, const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_FALSE(node.isNone());
    EXPECT_EQ(node.isArray(), value.isArray());
    EXPECT_EQ(node.isDictionary(), value.isDictionary());
    EXPECT_EQ(node.isString(), value.isString());
    EXPECT_EQ(node.stringValue(), value.stringValue());
    // Asked separately so that a null string, the answer for a node of another kind, is not
    // confused with an empty one.
    EXPECT_EQ(node.stringValue().isNull(), value.stringValue().isNull());
    auto elements = node.elements();
    // Fatal, because the loop below indexes both sides by the same number. For values that are not
    // arrays both must answer with the same size too.
    ASSERT_EQ(elements.size(), value.arrayValue().size());
    for (size_t index = 0; index < elements.size(); ++index)
        expectSameAnswers(elements[index], value.arrayValue()[index], where + "/" + std::to_string(index));
    for (auto& [key, member] : value.dictionaryValue())
        expectSameAnswers(node.member(key.utf8()), member, where + "/" + key.utf8());
    EXPECT_TRUE(node.member("no such key").isNone());
    // Several keys read in one pass answer as each read alone; a list has no members.
    const auto& entries = value.dictionaryValue().entries();
    // A dictionary with fewer than two entries is left out, as first and last would be the same
    // key. The keys are asked for in reverse order with an unknown one between them, so the
    // answers must follow the order of the request and not that of the list.
    if (entries.size() >= 2 || !value.isDictionary()) {
        std::string first = value.isDictionary() ? entries[0].first.utf8() : "a";
        std::string last = value.isDictionary() ? entries.back().first.utf8() : "b";
        auto [lastFound, missing, firstFound] = node.members(last, "no such key", first);
        EXPECT_TRUE(missing.isNone());
        for (auto& [found, key] : { std::pair { lastFound, last }, std::pair { firstFound, first } }) {
            auto alone = node.member(key);
            EXPECT_EQ(found.isNone(), alone.isNone()) << key;
            EXPECT_EQ(found.isArray(), alone.isArray()) << key;
            EXPECT_EQ(found.isDictionary(), alone.isDictionary()) << key;
            EXPECT_EQ(found.stringValue(), alone.stringValue()) << key;
            EXPECT_EQ(found.elements().size(), alone.elements().size()) << key;
        }
    }
}

} // namespace

TEST(PropertyListTree, AnswersAsTheDecodedValueInBothFormats)
{
    // "uuid" appears twice with another key between, so the two are not neighbours, and "title"
    // holds a number so that asking for its text can be told apart from asking for an absent key.
    const std::string duplicateKeys = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                      "<key>uuid</key><string>first</string><key>title</key><integer>3</integer>"
                                      "<key>uuid</key><string>second</string></dict></plist>";
    struct Case {
        const char* name;
        Data bytes;
    };
    const Case cases[] = {
        { "binary", PropertyList::dataFromValue(Value(sample()), PropertyList::Format::Binary) },
        { "XML", PropertyList::dataFromValue(Value(sample()), PropertyList::Format::XML) },
        { "binary array",
            PropertyList::dataFromValue(Value(Array { Value(sample()), Value("x") }), PropertyList::Format::Binary) },
        { "XML with a repeated key", Data::fromBytes(duplicateKeys) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ErrorRef error;
        auto tree = PropertyListTree::fromData(testCase.bytes, &error);
        ASSERT_TRUE(tree);
        EXPECT_FALSE(error);
        // The Value decoded from the same bytes is the measure, not sample() itself, so the
        // repeated key is also settled by what the decoder does with it.
        expectSameAnswers(tree->root(), PropertyList::valueFromData(testCase.bytes), "root");
    }
    auto tree = PropertyListTree::fromData(Data::fromBytes(duplicateKeys));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->root().member("uuid").stringValue(), String("second"));
    // The key exists but holds an integer, so its text is null; the isNone check further down
    // tells this from a key that is not there.
    EXPECT_TRUE(tree->root().member("title").stringValue().isNull());
    // In one pass too the repeated key answers its last value; a name is compared whole, and one holding a NUL
    // matches nothing, as the decoded dictionary's keys end at theirs.
    auto [title, uuid, prefix, withNul] = tree->root().members("title", "uuid", "uui", std::string_view("uuid\0x", 6));
    EXPECT_FALSE(title.isNone());
    EXPECT_TRUE(title.stringValue().isNull());
    EXPECT_EQ(uuid.stringValue(), String("second"));
    EXPECT_TRUE(prefix.isNone());
    EXPECT_TRUE(withNul.isNone());
    EXPECT_TRUE(tree->root().member(std::string_view("uuid\0x", 6)).isNone());
}

TEST(PropertyListTree, RefusesWhatTheDecoderRefuses)
{
    const unsigned limit = PropertyList::maximumDepth;
    Data binary = PropertyList::dataFromValue(Value(sample()), PropertyList::Format::Binary);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cases carry no expected result, since the decoder's answer is the measure. Which depths
    // are readable is fixed by RefusesDeepListsOfEitherFormBeforeReadingThem.
    const Case cases[] = {
        { "empty", "" },
        { "text", "hello world" },
        { "a binary header alone", "bplist00" },
        { "half a binary list", std::string(binary.view().substr(0, binary.size() / 2)) },
        { "HTML", "<html><body>not a list</body></html>" },
        { "a key without its value", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key></plist>" },
        { "binary arrays to the limit", nestedBinaryList(limit, false) },
        { "binary arrays one past the limit", nestedBinaryList(limit + 1, false) },
        { "XML arrays to the limit", nestedXML(limit, false) },
        { "XML dictionaries to the limit", nestedXML(limit, true) },
        // The XML form is not checked on its bytes: the depth bound is kept on the parsed tree.
        { "XML arrays one past the limit", nestedXML(limit + 1, false) },
        { "XML dictionaries one past the limit", nestedXML(limit + 1, true) },
        { "XML arrays two past the limit", nestedXML(limit + 2, false) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ErrorRef valueError;
        ErrorRef treeError;
        Value value = PropertyList::valueFromData(Data::fromBytes(testCase.bytes), &valueError);
        auto tree = PropertyListTree::fromData(Data::fromBytes(testCase.bytes), &treeError);
        EXPECT_EQ(tree.has_value(), !value.isNone());
        // Fatal, because the lines below read both errors once valueError is set, and treeError
        // must then be set too.
        ASSERT_EQ(static_cast<bool>(treeError), static_cast<bool>(valueError));
        if (valueError) {
            EXPECT_EQ(treeError->code(), valueError->code());
            EXPECT_EQ(treeError->description(), valueError->description());
        }
    }
}
