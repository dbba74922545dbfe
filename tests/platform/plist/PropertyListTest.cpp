#include "platform/plist/PropertyList.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pf;

namespace {

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plist-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    String path(const char* name) const { return String(m_path + "/" + name); }
    size_t entryCount() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_path), {}));
    }

private:
    std::string m_path;
};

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

        PropertyList::Format detected
            = format == PropertyList::Format::XML ? PropertyList::Format::Binary : PropertyList::Format::XML;
        Value read = PropertyList::valueFromData(data, &error, &detected);
        EXPECT_FALSE(error);
        EXPECT_EQ(detected, format);
        ASSERT_TRUE(read.isDictionary());
        EXPECT_EQ(read.dictionaryValue(), original);
        EXPECT_EQ(read.dictionaryValue().keys(), original.keys());
        // Integers come back signed, at their full width.
        EXPECT_EQ(read.dictionaryValue()["negative"].kind(), Value::Kind::Int64);
        EXPECT_EQ(read.dictionaryValue()["smallest"].int64Value(), INT64_MIN);
        EXPECT_EQ(read.dictionaryValue()["zeta"].kind(), Value::Kind::Bool);
        EXPECT_TRUE(read.dictionaryValue()["no bytes"].isData());
    }
}

TEST(PropertyList, BinaryKeepsFractionsOfSecondsXMLKeepsWholeSeconds)
{
    Value date(Date(123456.25));
    Value binary = PropertyList::valueFromData(PropertyList::dataFromValue(date, PropertyList::Format::Binary));
    EXPECT_DOUBLE_EQ(binary.dateValue().timeIntervalSinceReferenceDate(), 123456.25);
    Value xml = PropertyList::valueFromData(PropertyList::dataFromValue(date, PropertyList::Format::XML));
    EXPECT_DOUBLE_EQ(xml.dateValue().timeIntervalSinceReferenceDate(), 123456);
    // Dates before 2001 too, also within the last second before it.
    for (double time : { -86400.5, -0.25, -1.0, 0.0 }) {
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
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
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
    error = nullptr;
    EXPECT_TRUE(PropertyList::valueFromData(Data::fromBytes(xml), &error).isNone());
    EXPECT_TRUE(error);
}

namespace {

// A binary list of `depth` arrays, each holding the previous one `fanOut` times, under a dictionary whose values
// also share one string; references are one byte wide.
std::string sharedArrays(unsigned depth, unsigned fanOut)
{
    std::string body = "bplist00";
    std::vector<uint64_t> offsets;
    offsets.push_back(body.size()); // 0: the string every value shares
    body += "\x51x";
    offsets.push_back(body.size()); // 1: the innermost array, empty
    body += "\xa0";
    for (unsigned level = 0; level < depth; ++level) {
        offsets.push_back(body.size());
        body += static_cast<char>(0xa0 | fanOut);
        for (unsigned i = 0; i < fanOut; ++i)
            body += static_cast<char>(offsets.size() - 2);
    }
    offsets.push_back(body.size()); // the top: { "x": <outermost array>, ... } with the shared key string
    body += "\xd1";
    body += '\0';
    body += static_cast<char>(offsets.size() - 2);
    uint64_t table = body.size();
    for (auto offset : offsets) {
        body += static_cast<char>(offset >> 8);
        body += static_cast<char>(offset & 0xff);
    }
    std::string trailer(32, '\0');
    trailer[6] = 2; // offset width
    trailer[7] = 1; // reference width
    auto put = [&](size_t at, uint64_t value) {
        for (int i = 7; i >= 0; --i, value >>= 8)
            trailer[at + i] = static_cast<char>(value & 0xff);
    };
    put(8, offsets.size());
    put(16, offsets.size() - 1);
    put(24, table);
    return body + trailer;
}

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

TEST(PropertyList, SharedContainersReadUntilTheyExpandFarBeyondTheirBytes)
{
    struct Case {
        unsigned depth;
        unsigned fanOut;
        bool readable;
    };
    const Case cases[] = {
        { 10, 2, true }, // 2,047 arrays read from a few dozen bytes
        { 16, 2, true }, // 2^17 - 1: still under the floor of a million values
        { 20, 2, false },
        { 30, 2, false },
        { 12, 14, false },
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
            EXPECT_EQ(countValues(*outer), (size_t(1) << (testCase.depth + 1)) - 1);
        }
    }
}

TEST(PropertyList, WritesFilesAtomicallyAndReportsFileErrors)
{
    TemporaryFolder folder;
    String path = folder.path("prefs.plist");
    ErrorRef error;
    ASSERT_TRUE(PropertyList::writeValueToFile(Value(sample()), path, PropertyList::Format::Binary, &error));
    EXPECT_EQ(folder.entryCount(), 1u); // no temporary file left behind
    PropertyList::Format detected = PropertyList::Format::XML;
    EXPECT_EQ(PropertyList::valueFromFile(path, &error, &detected).dictionaryValue(), sample());
    EXPECT_EQ(detected, PropertyList::Format::Binary);

    EXPECT_TRUE(PropertyList::valueFromFile(folder.path("missing.plist"), &error).isNone());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyList::FileReadFailed);

    error = nullptr;
    EXPECT_FALSE(PropertyList::writeValueToFile(
        Value(1), folder.path("no/such/folder.plist"), PropertyList::Format::XML, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyList::FileWriteFailed);

    error = nullptr;
    EXPECT_FALSE(PropertyList::writeValueToFile(Value::null(), path, PropertyList::Format::XML, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyList::CannotEncode);
    EXPECT_EQ(PropertyList::valueFromFile(path).dictionaryValue(), sample()); // the old file stands
}

// Inputs the fuzz target found; the library underneath must never be handed them in a way that aborts.
TEST(PropertyList, ReadsPastFindingsWithoutAborting)
{
    const char* source = std::getenv("VOXLET_SOURCE_DIR");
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
        { "sample.bin", true },
    };
    for (const auto& finding : findings) {
        SCOPED_TRACE(finding.file);
        std::ifstream in(folder + finding.file, std::ios::binary);
        ASSERT_TRUE(in);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ErrorRef error;
        Value value = PropertyList::valueFromData(Data::fromBytes(bytes), &error);
        EXPECT_EQ(!value.isNone(), finding.readable);
        EXPECT_EQ(static_cast<bool>(error), !finding.readable);
    }
}
