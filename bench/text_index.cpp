// A text-index query over 10,000 short documents beside a linear scan of the same documents with the same case rule,
// and bloom-filter membership beside a std::unordered_set of the same keys, in the same run. Read the ratio of each
// pair.
//
// The scan is what a caller without the index would do: for rule 0 a literal search of every document; for rule 1 a
// literal search of documents folded to lower case once, in advance, as the index folds them; for rule 2 each of the
// four query forms searched in every document as it is. The index answers candidates (false positives allowed), the
// scan answers matches; both touch every document's data once per form.
#include "framework/Indexing/GVBloomFilter.h"
#include "framework/Indexing/GVTextIndex.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int documentCount = 10000;

const std::vector<pf::String>& documents()
{
    static std::vector<pf::String> texts = [] {
        const char* words[] = { "Daily", "news", "History", "of", "the", "Science", "weekly", "episode", "Talk", "show",
            "Music", "review", "interview", "with", "Sports", "update", "Comedy", "hour", "Tech", "radio", "World",
            "report", "Morning", "edition", "Stories", "from", "Kitchen", "garden", "Travel", "notes" };
        std::mt19937 random(1234);
        std::vector<pf::String> texts;
        for (int i = 0; i < documentCount; ++i) {
            std::string text;
            int count = 4 + static_cast<int>(random() % 5);
            for (int w = 0; w < count; ++w) {
                if (w)
                    text += ' ';
                text += words[random() % std::size(words)];
            }
            text += " " + std::to_string(i);
            texts.push_back(pf::String(text));
        }
        return texts;
    }();
    return texts;
}

std::shared_ptr<GVTextIndex> indexWithRule(int32_t rule)
{
    auto index = GVTextIndex::create(rule);
    int i = 0;
    for (auto& text : documents())
        index->indexTextUnit(text, pf::String::number(i++), true);
    return index;
}

const pf::String query("Science weekly");

void BM_TextIndexQuery(benchmark::State& state)
{
    auto index = indexWithRule(static_cast<int32_t>(state.range(0)));
    size_t candidates = 0;
    for (auto _ : state) {
        auto found = index->candidateIdentifiersForStringQuery(query);
        candidates = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["candidates"] = static_cast<double>(candidates);
}

void BM_LinearScanQuery(benchmark::State& state)
{
    auto rule = static_cast<int32_t>(state.range(0));
    std::vector<pf::String> texts = documents();
    if (rule == 1) {
        for (auto& text : texts)
            text = text.lowercase();
    }
    size_t matches = 0;
    for (auto _ : state) {
        std::vector<pf::String> forms;
        if (rule == 0)
            forms = { query };
        else if (rule == 1)
            forms = { query.lowercase() };
        else
            forms = { query.lowercase(), query.uppercase(), query.capitalized(), query };
        GVIdentifierSet found;
        for (size_t i = 0; i < texts.size(); ++i) {
            for (auto& form : forms) {
                if (texts[i].contains(form)) {
                    found.insert(pf::String::number(static_cast<long long>(i)));
                    break;
                }
            }
        }
        matches = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(matches);
}

constexpr int keyCount = 100000;

const std::vector<pf::String>& keys()
{
    static std::vector<pf::String> all = [] {
        std::vector<pf::String> keys;
        for (int i = 0; i < 2 * keyCount; ++i)
            keys.push_back(pf::String("episode-" + std::to_string(i * 7919)));
        return keys;
    }();
    return all;
}

// Half of the probes were added, half were not.
void BM_BloomFilterMembership(benchmark::State& state)
{
    GVBloomFilter filter({ keyCount, 10.0, 7 }, GVBloomFilterStringHashProvider());
    for (int i = 0; i < keyCount; ++i)
        filter.addKey(&keys()[i]);
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (auto& key : keys())
            hits += filter.mightContainKey(&key);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys().size()));
}

void BM_UnorderedSetMembership(benchmark::State& state)
{
    std::unordered_set<pf::String> set(keys().begin(), keys().begin() + keyCount);
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (auto& key : keys())
            hits += set.count(key);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys().size()));
}

} // namespace

BENCHMARK(BM_TextIndexQuery)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScanQuery)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BloomFilterMembership)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSetMembership)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
