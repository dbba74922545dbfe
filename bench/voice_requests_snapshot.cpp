// The snapshot side of the voice path, on libraries written by podcast-library: the data source's first access on
// 10,000 shows beside libplist reading the same two files raw, and the first search and the vocabulary sync after
// the snapshot changed, at 1,000 and 10,000 shows. Read the ratio of the first pair (DataSourceFirstAccessBesideRaw
// reports it as "ratio", both timed in turns) and the growth of the others.
#include "platform/assistant/AssistantSyncBeginInfo.h"
#include "platform/assistant/AssistantSyncChangeInfo.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Date.h"
#include "platform/fs/Applications.h"
#include "platform/fs/FileManager.h"
#include "platform/plist/PropertyList.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POBasicPodcastAppSearch.h"
#include "plugin/POClassRegistration.h"
#include "plugin/POConstants.h"
#include "plugin/PODataSource.h"
#include "plugin/POPodcastSyncHandler.h"
#include "tools/podcast-library/ContainerWriter.h"
#include "tools/podcast-library/LibrarySnapshotWriter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <plist/plist.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A container root holding a library of the given size (one episode a show: the snapshot lists only shows and
// stations, so episodes would only slow the generator).
struct SnapshotLibrary {
    fs::path root;
    fs::path snapshotFile;
    fs::path changesFile;
    double stamp { 800000000 };

    SnapshotLibrary(const fs::path& folder, int64_t shows)
    {
        root = folder / "Containers";
        fs::create_directories(folder);
        LibraryOptions options;
        options.outputPath = root.string();
        options.shows = shows;
        options.episodesPerShow = 1;
        ContainerWriter writer(options);
        std::string error;
        if (!writer.write(&error)) {
            std::cerr << "voice_requests: cannot write the library: " << error << '\n';
            std::abort();
        }
        pf::Applications::setContainerRoot(pf::String(root.string()));
        fs::path documents = fs::path(pf::Applications::dataContainerPath(PODCASTS_BUNDLE_ID).utf8()) / "Documents";
        pf::Applications::setContainerRoot(pf::String());
        snapshotFile = documents / LibrarySnapshotWriter::snapshotFileName;
        changesFile = documents / LibrarySnapshotWriter::changesFileName;
    }

    // Both files get a new modification date, as when the podcast app writes them again.
    void touch()
    {
        stamp += 1;
        auto& files = pf::FileManager::defaultManager();
        for (auto& file : { snapshotFile, changesFile })
            files.setModificationDate(pf::String(file.string()), pf::Date(stamp));
    }
};

struct Fixture {
    fs::path folder;
    std::map<int64_t, std::unique_ptr<SnapshotLibrary>> libraries;
    const SnapshotLibrary* active { nullptr };

    Fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "voice-requests-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        PORegisterSnapshotClasses();
    }
    // Only the files go: the platform's own state may already be gone when the program exits.
    ~Fixture()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    SnapshotLibrary& library(int64_t shows)
    {
        auto& slot = libraries[shows];
        if (!slot)
            slot = std::make_unique<SnapshotLibrary>(folder / std::to_string(shows), shows);
        activate(slot.get());
        return *slot;
    }

    // Points the plug-in at one container; a switch drops the shared instances so nothing of the other stays. The
    // program's other sources point the platform at their own containers, so the root is checked every time.
    void activate(const SnapshotLibrary* library)
    {
        pf::String root = library ? pf::String(library->root.string()) : pf::String();
        if (active == library && pf::Applications::containerRoot() == root)
            return;
        pf::testing::resetSharedInstances();
        pf::Applications::setContainerRoot(root);
        active = library;
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

std::string contentsOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes(fs::file_size(path), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Both files read and parsed by libplist, and its trees freed; false when libplist could not read one.
bool parseBothFilesRaw(const SnapshotLibrary& library)
{
    for (auto& file : { library.snapshotFile, library.changesFile }) {
        std::string bytes = contentsOf(file);
        plist_t root = nullptr;
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        if (!root)
            return false;
        plist_free(root);
    }
    return true;
}

// Baseline: both files read and parsed by libplist, and its trees freed.
void RawLibplistBothFiles(benchmark::State& state)
{
    auto& library = fixture().library(state.range(0));
    for (auto _ : state) {
        if (!parseBothFilesRaw(library)) {
            state.SkipWithError("libplist could not read a snapshot file");
            return;
        }
    }
}

// The platform's property-list reader on the same files: the libplist parse and its conversion into values, the
// part of a first access that lies below the data source.
void PlatformPropertyListBothFiles(benchmark::State& state)
{
    auto& library = fixture().library(state.range(0));
    for (auto _ : state) {
        for (auto& file : { library.snapshotFile, library.changesFile }) {
            std::string bytes = contentsOf(file);
            auto value = pf::PropertyList::valueFromData(pf::Data(bytes.data(), bytes.size()));
            if (value.isNone()) {
                state.SkipWithError("the platform could not read a snapshot file");
                return;
            }
            benchmark::DoNotOptimize(value);
        }
    }
}

// A new data source (its one rebuild) and its first table read.
void DataSourceFirstAccess(benchmark::State& state)
{
    fixture().library(state.range(0));
    size_t shows = 0;
    std::shared_ptr<PODataSource> dataSource;
    for (auto _ : state) {
        // The process keeps its data source; letting go of the last one is not part of a first access.
        state.PauseTiming();
        dataSource.reset();
        state.ResumeTiming();
        dataSource = PODataSource::create();
        shows = dataSource->podcastCollections().size();
        benchmark::DoNotOptimize(shows);
    }
    state.counters["shows"] = double(shows);
}

// The two above taken in turns within every iteration, so that each ratio compares them under the same load of the
// machine: the iteration time is the first access's, "ratio" the median of the iterations' ratios to the raw parse.
void DataSourceFirstAccessBesideRaw(benchmark::State& state)
{
    auto& library = fixture().library(state.range(0));
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    std::shared_ptr<PODataSource> dataSource;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!parseBothFilesRaw(library)) {
            state.SkipWithError("libplist could not read a snapshot file");
            return;
        }
        auto parsed = Clock::now();
        dataSource.reset();
        auto released = Clock::now();
        dataSource = PODataSource::create();
        benchmark::DoNotOptimize(dataSource->podcastCollections().size());
        std::chrono::duration<double> access = Clock::now() - released;
        std::chrono::duration<double> raw = parsed - start;
        state.SetIterationTime(access.count());
        ratios.push_back(access / raw);
    }
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

// The host's search command for a word most titles lack, right after the snapshot changed.
void FirstSearchAfterChange(benchmark::State& state)
{
    auto& library = fixture().library(state.range(0));
    auto& registry = pf::ClassRegistry::shared();
    size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        library.touch();
        auto object = registry.createInstance("POBasicPodcastAppSearch");
        registry.setValueForKey(*object, pf::Value(pf::String("the")), "query");
        registry.setValueForKey(*object, pf::Value(int64_t(0)), "maxResults");
        registry.setValueForKey(*object, pf::Value(true), "acceptPodcastCollections");
        registry.setValueForKey(*object, pf::Value(true), "acceptPodcastStations");
        auto* command = dynamic_cast<pf::AssistantServiceCommand*>(object.get());
        state.ResumeTiming();
        command->performWithCompletion(
            [&](pf::Dictionary result) { found = result["podcastCollections"].arrayValue().size(); });
    }
    state.counters["found"] = double(found);
}

// A whole vocabulary sync from nothing (reset, then every change pulled one anchor after another), right after the
// snapshot changed.
void SyncAfterChange(benchmark::State& state)
{
    auto& library = fixture().library(state.range(0));
    size_t changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        library.touch();
        state.ResumeTiming();
        POPodcastSyncHandler handler;
        auto beginInfo = std::make_shared<pf::AssistantSyncBeginInfo>();
        handler.beginSyncWithAnchor(pf::String(), pf::String(), 0, POPodcastSyncHandler::syncKey, beginInfo);
        pf::String anchor;
        changes = 0;
        for (;;) {
            auto changeInfo = std::make_shared<pf::AssistantSyncChangeInfo>();
            handler.getChangeAfterAnchor(anchor, changeInfo);
            if (changeInfo->postAnchor().isNull())
                break;
            anchor = changeInfo->postAnchor();
            ++changes;
        }
        handler.syncDidEnd();
    }
    state.counters["changes"] = double(changes);
}

BENCHMARK(RawLibplistBothFiles)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlatformPropertyListBothFiles)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(DataSourceFirstAccess)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(DataSourceFirstAccessBesideRaw)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstSearchAfterChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SyncAfterChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
