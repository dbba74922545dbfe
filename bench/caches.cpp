// The framework's caches beside their baselines, in the same run: the persistent cache's byte insert, hit, repeated
// miss and first miss against raw SQLite on a file of the same schema and pragmas, a memory-cache hit against
// std::unordered_map, and an image disk cache hit against a bare libjpeg decode of the same file. Read the ratio of
// each pair; for the first miss, the "ratio" of the pair taken in turns, which holds under a changing load of the
// machine. Each measured path is one function, so that more pairs can join.
#include "bench/PhotoPicture.h"
#include "framework/Cache/GVImageDiskCache.h"
#include "framework/Cache/GVMemoryCache.h"
#include "framework/Cache/GVPersistentCache.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int storedRows = 2000;
constexpr size_t rowBytes = 2048;

std::filesystem::path makeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "caches-bench-XXXXXX").string();
    return mkdtemp(pattern.data());
}

pf::Data payload()
{
    return pf::Data(std::vector<uint8_t>(rowBytes, 0x5C));
}

std::string keyFor(int index)
{
    return "http%3A%2F%2Fexample.com%2Fimages%2F" + std::to_string(index) + ".jpg";
}

// A cache file opened through the framework, filled with storedRows rows.
struct CacheFile {
    std::filesystem::path folder = makeFolder();
    std::shared_ptr<GVPersistentCache> cache;

    CacheFile()
    {
        cache = GVPersistentCache::initWithPath(pf::String((folder / "user@example.com").string()), 0);
        if (!cache || !cache->hasDatabase())
            std::abort();
        pf::Data bytes = payload();
        for (int index = 0; index < storedRows; ++index)
            cache->insertData(bytes, pf::String(keyFor(index)), "application/octet-stream");
    }
    ~CacheFile()
    {
        cache = nullptr;
        std::filesystem::remove_all(folder);
    }
};

// The same schema, pragmas and rows, written and read with prepared statements and nothing else.
struct RawFile {
    std::filesystem::path folder = makeFolder();
    sqlite3* database { nullptr };
    sqlite3_stmt* insert { nullptr };
    sqlite3_stmt* select { nullptr };

    void run(const char* sql)
    {
        if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }

    RawFile()
    {
        sqlite3_open_v2(
            (folder / "raw.sqlite").c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        run("pragma page_size=32768");
        run("create table if not exists admin (pk integer primary key, domain text, key text, stringValue text, "
            "intValue integer, blobValue blob)");
        run("create table if not exists items (pk integer primary key, key text, accessDate date, width integer, "
            "height integer, bpc integer, bpp integer, bpr integer, scale float, mimeType text, resourceSize integer, "
            "resourceData blob)");
        run("create index if not exists items_key_index on items (key)");
        run("pragma journal_mode=WAL");
        run("pragma synchronous=normal");
        run("pragma locking_mode=exclusive");
        sqlite3_prepare_v2(database,
            "insert into items (key, accessDate, mimeType, resourceSize, resourceData) values (?,?,?,?,?)", -1, &insert,
            nullptr);
        sqlite3_prepare_v2(database, "select pk, resourcedata from items where key = ? limit 1", -1, &select, nullptr);
        pf::Data bytes = payload();
        for (int index = 0; index < storedRows; ++index)
            insertRow(keyFor(index), bytes);
    }
    ~RawFile()
    {
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        sqlite3_close_v2(database);
        std::filesystem::remove_all(folder);
    }

    void insertRow(const std::string& key, const pf::Data& bytes)
    {
        sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, 820000000.0);
        sqlite3_bind_text(insert, 3, "application/octet-stream", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, static_cast<int64_t>(bytes.size()));
        sqlite3_bind_blob(insert, 5, bytes.bytes(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(insert);
    }

    // The row's bytes copied out, as the cache answers them; empty for a miss.
    std::vector<uint8_t> read(const std::string& key)
    {
        std::vector<uint8_t> bytes;
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(select) == SQLITE_ROW) {
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(select, 1));
            bytes.assign(blob, blob + sqlite3_column_bytes(select, 1));
        }
        sqlite3_reset(select);
        return bytes;
    }
};

void BM_InsertData_PersistentCache(benchmark::State& state)
{
    CacheFile file;
    pf::Data bytes = payload();
    int index = storedRows;
    for (auto _ : state)
        file.cache->insertData(bytes, pf::String(keyFor(index++)), "application/octet-stream");
}
BENCHMARK(BM_InsertData_PersistentCache);

void BM_InsertData_RawSQLite(benchmark::State& state)
{
    RawFile file;
    pf::Data bytes = payload();
    int index = storedRows;
    for (auto _ : state)
        file.insertRow(keyFor(index++), bytes);
}
BENCHMARK(BM_InsertData_RawSQLite);

void BM_DataForKey_PersistentCache(benchmark::State& state)
{
    CacheFile file;
    std::vector<pf::String> keys;
    for (int index = 0; index < storedRows; ++index)
        keys.push_back(pf::String(keyFor(index)));
    size_t next = 0;
    for (auto _ : state) {
        pf::Data bytes = file.cache->dataForKey(keys[next++ % keys.size()]);
        benchmark::DoNotOptimize(bytes.bytes());
    }
}
BENCHMARK(BM_DataForKey_PersistentCache);

void BM_DataForKey_RawSQLite(benchmark::State& state)
{
    RawFile file;
    std::vector<std::string> keys;
    for (int index = 0; index < storedRows; ++index)
        keys.push_back(keyFor(index));
    size_t next = 0;
    for (auto _ : state) {
        auto bytes = file.read(keys[next++ % keys.size()]);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_DataForKey_RawSQLite);

std::vector<std::string> absentKeys()
{
    std::vector<std::string> keys;
    for (int index = 0; index < storedRows; ++index)
        keys.push_back(keyFor(storedRows + index));
    return keys;
}

// Keys that are not stored, asked for again and again: the cache answers from the misses it remembers.
void BM_Miss_PersistentCache(benchmark::State& state)
{
    CacheFile file;
    std::vector<pf::String> keys;
    for (const std::string& key : absentKeys())
        keys.push_back(pf::String(key));
    size_t next = 0;
    for (auto _ : state) {
        pf::Data bytes = file.cache->dataForKey(keys[next++ % keys.size()]);
        benchmark::DoNotOptimize(bytes.isNull());
    }
}
BENCHMARK(BM_Miss_PersistentCache);

void BM_Miss_RawSQLite(benchmark::State& state)
{
    RawFile file;
    auto keys = absentKeys();
    size_t next = 0;
    for (auto _ : state) {
        auto bytes = file.read(keys[next++ % keys.size()]);
        benchmark::DoNotOptimize(bytes.empty());
    }
}
BENCHMARK(BM_Miss_RawSQLite);

// A key asked for the first time and not stored: the cache queries the file, then remembers the miss. A fixed number
// of iterations keeps the set of remembered misses to the size a process meets, not millions.
constexpr int firstMisses = 20000;

void BM_FirstMiss_PersistentCache(benchmark::State& state)
{
    CacheFile file;
    std::vector<pf::String> keys;
    for (int index = 0; index < firstMisses; ++index)
        keys.push_back(pf::String(keyFor(2 * storedRows + index)));
    size_t next = 0;
    for (auto _ : state) {
        pf::Data bytes = file.cache->dataForKey(keys[next++ % keys.size()]);
        benchmark::DoNotOptimize(bytes.isNull());
    }
}
BENCHMARK(BM_FirstMiss_PersistentCache)->Iterations(firstMisses);

void BM_FirstMiss_RawSQLite(benchmark::State& state)
{
    RawFile file;
    std::vector<std::string> keys;
    for (int index = 0; index < firstMisses; ++index)
        keys.push_back(keyFor(2 * storedRows + index));
    size_t next = 0;
    for (auto _ : state) {
        auto bytes = file.read(keys[next++ % keys.size()]);
        benchmark::DoNotOptimize(bytes.empty());
    }
}
BENCHMARK(BM_FirstMiss_RawSQLite)->Iterations(firstMisses);

// The two first-miss paths above taken in turns, a block of keys at a time on files made the same way, so that each
// block's ratio compares them under the same load of the machine (which swings either of them apart by as much as
// twice within seconds). Both sides ask for the same keys in the same order; which of them goes first alternates
// from block to block. The iteration time is the cache's block; "ratio" is the median of the blocks' ratios of the
// cache to raw SQLite, "cache ns" and "raw ns" the median times of one miss.
constexpr int firstMissBlock = 100;

void BM_FirstMiss_PersistentCacheBesideRaw(benchmark::State& state)
{
    CacheFile cacheFile;
    RawFile rawFile;
    std::vector<pf::String> cacheKeys;
    std::vector<std::string> rawKeys;
    for (int index = 0; index < firstMisses; ++index) {
        rawKeys.push_back(keyFor(2 * storedRows + index));
        cacheKeys.push_back(pf::String(rawKeys.back()));
    }
    using Clock = std::chrono::steady_clock;
    auto timeCache = [&](size_t first) {
        auto start = Clock::now();
        for (size_t index = first; index < first + firstMissBlock; ++index) {
            pf::Data bytes = cacheFile.cache->dataForKey(cacheKeys[index]);
            benchmark::DoNotOptimize(bytes.isNull());
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto timeRaw = [&](size_t first) {
        auto start = Clock::now();
        for (size_t index = first; index < first + firstMissBlock; ++index) {
            auto bytes = rawFile.read(rawKeys[index]);
            benchmark::DoNotOptimize(bytes.empty());
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratios, cacheTimes, rawTimes;
    size_t next = 0;
    for (auto _ : state) {
        if (next + firstMissBlock > cacheKeys.size()) {
            state.SkipWithError("out of keys never asked for");
            break;
        }
        bool cacheFirst = (next / firstMissBlock) % 2 == 1;
        double cacheTime = 0;
        double rawTime = 0;
        if (cacheFirst) {
            cacheTime = timeCache(next);
            rawTime = timeRaw(next);
        } else {
            rawTime = timeRaw(next);
            cacheTime = timeCache(next);
        }
        next += firstMissBlock;
        state.SetIterationTime(cacheTime);
        ratios.push_back(cacheTime / rawTime);
        cacheTimes.push_back(cacheTime);
        rawTimes.push_back(rawTime);
    }
    if (ratios.empty())
        return;
    auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["cache ns"] = median(cacheTimes) * 1e9 / firstMissBlock;
    state.counters["raw ns"] = median(rawTimes) * 1e9 / firstMissBlock;
}
BENCHMARK(BM_FirstMiss_PersistentCacheBesideRaw)->Iterations(firstMisses / firstMissBlock)->UseManualTime();

struct Entry {
    int payload;
};

constexpr int memoryEntries = 1000;

std::vector<pf::String> memoryKeys()
{
    std::vector<pf::String> keys;
    for (int index = 0; index < memoryEntries; ++index)
        keys.push_back(pf::String(keyFor(index)));
    return keys;
}

void BM_MemoryCacheHit_GVMemoryCache(benchmark::State& state)
{
    GVMemoryCache cache;
    auto keys = memoryKeys();
    for (const pf::String& key : keys)
        cache.setObject(std::make_shared<Entry>(Entry { 1 }), key, 100);
    size_t next = 0;
    for (auto _ : state) {
        auto entry = cache.objectForKey<Entry>(keys[next++ % keys.size()]);
        benchmark::DoNotOptimize(entry.get());
    }
}
BENCHMARK(BM_MemoryCacheHit_GVMemoryCache);

void BM_MemoryCacheHit_UnorderedMap(benchmark::State& state)
{
    std::unordered_map<pf::String, std::shared_ptr<Entry>> map;
    auto keys = memoryKeys();
    for (const pf::String& key : keys)
        map.emplace(key, std::make_shared<Entry>(Entry { 1 }));
    size_t next = 0;
    for (auto _ : state) {
        auto found = map.find(keys[next++ % keys.size()]);
        std::shared_ptr<Entry> entry = found == map.end() ? nullptr : found->second;
        benchmark::DoNotOptimize(entry.get());
    }
}
BENCHMARK(BM_MemoryCacheHit_UnorderedMap);

// A disk image hit: the image disk cache's imageForKey: (presence check, file read, header, decode into an image)
// against fopen, fread and libjpeg decoding the same file into a plain buffer.
constexpr int photoSide = 1024;

pf::Data photoJPEG()
{
    return pf::ImageCodecs::encodeJPEG(*benchsupport::photoPicture(photoSide), 0.9);
}

struct DiskImageFixture {
    std::string folder;
    std::shared_ptr<GVImageDiskCache> cache;
    std::string file;

    DiskImageFixture()
    {
        folder = makeFolder().string();
        cache = GVImageDiskCache::create(pf::String(folder + "/cache"));
        std::string source = folder + "/photo.jpg";
        pf::FileManager::defaultManager().writeFile(pf::String(source), photoJPEG());
        cache->addImage(pf::URL::fileURL(pf::String(source)), "photo", false, nullptr);
        cache->workQueue()->sync([] {});
        file = cache->pathForKey("photo").utf8();
    }
    ~DiskImageFixture() { std::filesystem::remove_all(folder); }
};

DiskImageFixture& diskImageFixture()
{
    static DiskImageFixture shared;
    return shared;
}

void BM_DiskImageHit_GVImageDiskCache(benchmark::State& state)
{
    auto& f = diskImageFixture();
    for (auto _ : state) {
        auto image = f.cache->imageForKey("photo");
        if (!image)
            state.SkipWithError("no image");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DiskImageHit_GVImageDiskCache)->Unit(benchmark::kMillisecond);

void BM_DiskImageHit_BareLibjpeg(benchmark::State& state)
{
    auto& f = diskImageFixture();
    for (auto _ : state) {
        FILE* in = std::fopen(f.file.c_str(), "rb");
        if (!in) {
            state.SkipWithError("no file");
            break;
        }
        std::vector<unsigned char> bytes;
        std::fseek(in, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(in)));
        std::fseek(in, 0, SEEK_SET);
        size_t read = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(read));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        std::vector<unsigned char> pixels(static_cast<size_t>(info.output_width) * info.output_height * 4);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + static_cast<size_t>(info.output_scanline) * info.output_width * 4;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_DiskImageHit_BareLibjpeg)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
