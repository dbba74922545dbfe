// Writing a snapshot-like property list (one dictionary of six entries per episode, the keys repeated in every
// one) in both forms, beside raw libplist writing the same values from a tree it already holds, in the same run.
// Each is measured at 10,000, 30,000 and 90,000 episodes: read the growth from one size to the next (3x the values
// should cost 3x the time) and the ratio of each pair at one size.
#include "platform/plist/PropertyList.h"
#include "tests/platform/plist/LibraryTree.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <plist/plist.h>
#include <string>

using namespace pf;

namespace {

Value snapshot(int64_t episodes)
{
    Array children;
    children.reserve(static_cast<size_t>(episodes));
    for (int64_t index = 0; index < episodes; ++index) {
        children.push_back(Value(Dictionary {
            { "uuid", Value("9F1C2A4E-episode-" + std::to_string(index)) },
            { "title", Value("An episode title of ordinary length " + std::to_string(index)) },
            { "played", Value(index % 3 == 0) },
            { "duration", Value(1800.0 + static_cast<double>(index % 600)) },
            { "pubDate", Value(Date(7e8 + static_cast<double>(index) * 3600)) },
            { "storeTrackId", Value(static_cast<long long>(1000000 + index)) },
        }));
    }
    return Value(Array { Value(Dictionary { { "uuid", Value("DB") }, { "children", Value(std::move(children)) } }) });
}

const Value& cachedSnapshot(int64_t episodes)
{
    static std::map<int64_t, Value> values;
    auto& value = values[episodes];
    if (value.isNone())
        value = snapshot(episodes);
    return value;
}

void Ours(benchmark::State& state, PropertyList::Format format)
{
    const Value& value = cachedSnapshot(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        Data data = PropertyList::dataFromValue(value, format);
        if (data.isNull())
            state.SkipWithError("not written");
        bytes = data.size();
        benchmark::DoNotOptimize(data.bytes());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(state.range(0));
}

// The library's writer alone: the tree is built once, outside the timing.
void RawLibplist(benchmark::State& state, PropertyList::Format format)
{
    std::unique_ptr<void, void (*)(plist_t)> tree(libraryTree(cachedSnapshot(state.range(0))), plist_free);
    uint32_t bytes = 0;
    for (auto _ : state) {
        char* out = nullptr;
        if (format == PropertyList::Format::Binary) {
            plist_to_bin(tree.get(), &out, &bytes);
            plist_to_bin_free(out);
        } else {
            plist_to_xml(tree.get(), &out, &bytes);
            plist_to_xml_free(out);
        }
    }
    state.counters["bytes"] = bytes;
    state.SetComplexityN(state.range(0));
}

void OursBinary(benchmark::State& state)
{
    Ours(state, PropertyList::Format::Binary);
}
void OursXML(benchmark::State& state)
{
    Ours(state, PropertyList::Format::XML);
}
void RawLibplistBinary(benchmark::State& state)
{
    RawLibplist(state, PropertyList::Format::Binary);
}
void RawLibplistXML(benchmark::State& state)
{
    RawLibplist(state, PropertyList::Format::XML);
}

} // namespace

BENCHMARK(OursBinary)->Arg(10000)->Arg(30000)->Arg(90000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(RawLibplistBinary)->Arg(10000)->Arg(30000)->Arg(90000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(OursXML)->Arg(10000)->Arg(30000)->Arg(90000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(RawLibplistXML)->Arg(10000)->Arg(30000)->Arg(90000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
