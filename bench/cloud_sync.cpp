// The cloud sync wire format beside raw libplist and zlib on the same values, in the same run: building the body of
// a set of 1,000 keys (each value compressed with raw deflate) and reading a response of 1,000 values (parsed, then
// each value inflated and handed over). Read the ratio of each pair.
#include "framework/CloudSync/GVCloudSyncDeserializer.h"
#include "framework/CloudSync/GVCloudSyncSerializer.h"
#include "framework/CloudSync/GVCloudSyncTransactionProcessing.h"
#include "framework/Utilities/Data+Gzip.h"
#include "platform/foundation/Format.h"
#include "platform/plist/PropertyList.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Measures both directions of the sync format over one table of generated keys, versions and
// values. For requests, the framework's serializer takes its values from a TableProcessor, while
// the raw side builds the same kind of tree with libplist and rawDeflate. For responses, the two
// sides read bodies made by the same function; the framework passes values to the processor and
// the raw side runs them through rawInflate. A last pair times the parsing alone, so its cost can
// be told from that of inflating and handing over.
constexpr int keyCount = 1000;

// Index 2, for example, gives position 74, title Episode 2 and played false. The text is then
// repeated once, which gives the compressor a long match to find.
std::string valueFor(int index)
{
    std::string value = "{\"position\":" + std::to_string(index * 37) + ",\"title\":\"Episode " + std::to_string(index)
        + "\",\"played\":" + (index % 2 ? "true" : "false") + "}";
    return value + value;
}

// Three parallel lists: the same index gives a key, its version and its data. Versions start at 1,
// so bookmark-0 has version 1.
struct Values {
    std::vector<std::string> keys;
    std::vector<std::string> versions;
    std::vector<std::string> data;
    Values()
    {
        for (int index = 0; index < keyCount; ++index) {
            keys.push_back("bookmark-" + std::to_string(index));
            versions.push_back(std::to_string(index + 1));
            data.push_back(valueFor(index));
        }
    }
};

const Values& values()
{
    static Values shared;
    return shared;
}

// Stands in for the application's side of a transaction: it answers set requests from its tables
// and only adds up the sizes of the values it receives.
class TableProcessor : public GVCloudSyncTransactionProcessing {
public:
    TableProcessor()
    {
        for (int index = 0; index < keyCount; ++index) {
            m_data.emplace(values().keys[index], pf::Data::fromBytes(values().data[index]));
            m_versions.emplace(values().keys[index], values().versions[index]);
        }
    }
    pf::String versionForGetTransaction(const GVCloudSyncTransactionRef&, const pf::String&) override { return {}; }
    // The version goes out through the pointer, which must not be null. A key outside the table
    // makes at() throw instead of sending an empty value.
    pf::Data dataForSetTransaction(
        const GVCloudSyncTransactionRef&, const pf::String& key, pf::String* version) override
    {
        *version = m_versions.at(key);
        return m_data.at(key);
    }
    void transaction(const GVCloudSyncTransactionRef&, const pf::Data& data, const pf::String&, const pf::String&, bool,
        const std::function<void(bool)>& finishedBlock) override
    {
        // The running total gives the inflated data a use, and the block is called before
        // returning, so nothing is left pending.
        merged += data.size();
        finishedBlock(false);
    }
    size_t merged { 0 };

private:
    std::unordered_map<pf::String, pf::Data> m_data;
    std::unordered_map<pf::String, pf::String> m_versions;
};

std::string rawDeflate(const std::string& input)
{
    z_stream stream {};
    // The negative window size selects raw deflate, with no zlib header or checksum. rawInflate
    // passes the same -15 and could not read the data otherwise.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The bound is asked for after deflateInit2 because it depends on the stream's settings. A
    // buffer of that size lets the single Z_FINISH call below complete.
    std::string output(deflateBound(&stream, input.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    deflate(&stream, Z_FINISH);
    // The bound is an upper limit, so the string is cut to the bytes really written.
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return output;
}

// The output policy of the framework's inflater: one and a half times the input to start, grown by half the input.
std::string rawInflate(const char* input, uint64_t length)
{
    z_stream stream {};
    inflateInit2(&stream, -15);
    // An input of 200 bytes starts with 300 bytes of output and grows by 100 each time the buffer
    // is full.
    std::string output(length + length / 2, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
    stream.avail_in = static_cast<uInt>(length);
    int status = Z_OK;
    // Runs while inflate reports progress. Z_STREAM_END stops it at the end of the data and an
    // error code stops it early, in which case the bytes produced so far are returned.
    while (status == Z_OK) {
        if (stream.total_out >= output.size())
            output.resize(output.size() + length / 2);
        // Worked out again on each pass, since resize may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        status = inflate(&stream, Z_SYNC_FLUSH);
    }
    output.resize(stream.total_out);
    inflateEnd(&stream);
    return output;
}

void BM_EngineRequestPayload(benchmark::State& state)
{
    std::vector<pf::String> keys(values().keys.begin(), values().keys.end());
    // The transaction, its keys and the serializer are set up once outside the loop, so only
    // payload() is timed.
    auto transaction = std::make_shared<GVCloudSyncTransaction>(2, "bookmarks", pf::URL(), keys);
    transaction->setProcessor(std::make_shared<TableProcessor>());
    GVCloudSyncSerializer serializer(transaction);
    size_t bytes = 0;
    for (auto _ : state) {
        pf::Data payload = serializer.payload();
        bytes = payload.size();
        benchmark::DoNotOptimize(payload);
    }
    // Both request benchmarks report the size of their body, which shows whether they produce a
    // like amount of output.
    state.counters["bytes"] = static_cast<double>(bytes);
    transaction->setProcessor(nullptr);
}
BENCHMARK(BM_EngineRequestPayload)->Unit(benchmark::kMillisecond);

void BM_RawLibplistZlibRequestPayload(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        plist_t root = plist_new_dict();
        plist_dict_set_item(root, "domain", plist_new_string("bookmarks"));
        plist_t list = plist_new_array();
        for (int index = 0; index < keyCount; ++index) {
            plist_t node = plist_new_dict();
            // The dictionary takes ownership of each node set in it, and the array of each one
            // appended, so freeing the root at the end frees the whole tree.
            plist_dict_set_item(node, "key", plist_new_string(values().keys[index].c_str()));
            plist_dict_set_item(node, "since-version", plist_new_string(values().versions[index].c_str()));
            std::string compressed = rawDeflate(values().data[index]);
            // plist_new_data copies the bytes, so the compressed string may go out of scope.
            plist_dict_set_item(node, "value", plist_new_data(compressed.data(), compressed.size()));
            plist_array_append_item(list, node);
        }
        plist_dict_set_item(root, "keys", list);
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        bytes = length;
        benchmark::DoNotOptimize(xml);
        // The XML text is a separate allocation that plist_free(root) does not cover.
        free(xml);
        plist_free(root);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RawLibplistZlibRequestPayload)->Unit(benchmark::kMillisecond);

// Builds the response with the framework's own compressor and property-list writer. Callers do
// this before their loops, so only the reading is timed.
pf::Data responseBody()
{
    pf::Array list;
    for (int index = 0; index < keyCount; ++index)
        list.push_back(pf::Dictionary { { "key", pf::String(values().keys[index]) },
            { "version", pf::String(values().versions[index]) },
            { "value", Data_Gzip::gzipDeflate(pf::Data::fromBytes(values().data[index])) } });
    return pf::PropertyList::dataFromValue(
        pf::Dictionary { { "status", pf::Value(0) }, { "values", list } }, pf::PropertyList::Format::XML);
}

void BM_EngineDeserializeResponse(benchmark::State& state)
{
    pf::Data body = responseBody();
    // Kept in a local variable as well as in the transaction, so that its total can be read after
    // the loop.
    auto processor = std::make_shared<TableProcessor>();
    auto transaction = std::make_shared<GVCloudSyncTransaction>(1, "bookmarks", pf::URL(), std::vector<pf::String> {});
    transaction->setProcessor(processor);
    for (auto _ : state) {
        // Parsing is inside the loop, as it is on the raw side; each iteration starts again from
        // the bytes.
        pf::Value response = pf::PropertyList::valueFromData(body);
        auto deserializer = std::make_shared<GVCloudSyncDeserializer>(transaction, response.dictionaryValue());
        deserializer->deserialize();
    }
    benchmark::DoNotOptimize(processor->merged);
    transaction->setProcessor(nullptr);
}
BENCHMARK(BM_EngineDeserializeResponse)->Unit(benchmark::kMillisecond);

void BM_RawLibplistInflateResponse(benchmark::State& state)
{
    pf::Data body = responseBody();
    size_t merged = 0;
    for (auto _ : state) {
        // Starts as null so that a failed parse leaves no tree: the lookup then finds no list and
        // the count below is 0.
        plist_t root = nullptr;
        plist_from_memory(reinterpret_cast<const char*>(body.bytes()), static_cast<uint32_t>(body.size()), &root);
        // The same checks as the engine's: a server's answer is outside input.
        plist_t list = plist_dict_get_item(root, "values");
        uint32_t count = plist_get_node_type(list) == PLIST_ARRAY ? plist_array_get_size(list) : 0;
        for (uint32_t index = 0; index < count; ++index) {
            plist_t entry = plist_array_get_item(list, index);
            // An entry of the wrong shape is skipped and the rest are still read. A missing item
            // comes back as a null node, which has none of the wanted types and so fails the next
            // check too.
            if (plist_get_node_type(entry) != PLIST_DICT)
                continue;
            plist_t keyNode = plist_dict_get_item(entry, "key");
            plist_t versionNode = plist_dict_get_item(entry, "version");
            plist_t valueNode = plist_dict_get_item(entry, "value");
            if (plist_get_node_type(keyNode) != PLIST_STRING || plist_get_node_type(versionNode) != PLIST_STRING
                || plist_get_node_type(valueNode) != PLIST_DATA)
                continue;
            char* key = nullptr;
            char* version = nullptr;
            // The key and version are copied out although nothing reads them, so the time includes
            // fetching them for each entry. These getters return new allocations, freed below,
            // whereas the nodes still belong to the root.
            plist_get_string_val(keyNode, &key);
            plist_get_string_val(versionNode, &version);
            char* data = nullptr;
            uint64_t length = 0;
            plist_get_data_val(valueNode, &data, &length);
            merged += rawInflate(data, length).size();
            free(key);
            free(version);
            free(data);
        }
        plist_free(root);
    }
    benchmark::DoNotOptimize(merged);
}
BENCHMARK(BM_RawLibplistInflateResponse)->Unit(benchmark::kMillisecond);

// The two halves of reading a response apart: the platform's property-list reader against libplist alone.
void BM_PlatformPropertyListParseResponse(benchmark::State& state)
{
    pf::Data body = responseBody();
    for (auto _ : state)
        benchmark::DoNotOptimize(pf::PropertyList::valueFromData(body));
}
BENCHMARK(BM_PlatformPropertyListParseResponse)->Unit(benchmark::kMillisecond);

void BM_RawLibplistParseResponse(benchmark::State& state)
{
    pf::Data body = responseBody();
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(reinterpret_cast<const char*>(body.bytes()), static_cast<uint32_t>(body.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
}
BENCHMARK(BM_RawLibplistParseResponse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
