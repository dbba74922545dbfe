// The streaming digest of a 64 MB file (64 KiB reads through an I/O channel, each fed to the digester) beside one
// OpenSSL digest call over the same file mapped into memory, in the same run. The file is written once per process
// and read once before timing, so both sides read from the page cache. Read the ratio of each pair.
#include "framework/Utilities/QXTStreamingHash.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t fileSize = 64 * 1024 * 1024;

// The benchmarks' input file, in a folder of its own that goes with the program's statics at exit.
struct TestFile {
    std::string folder;
    std::string path;
    TestFile()
    {
        std::string pattern = (fs::temp_directory_path() / "voxlet-hash-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        path = folder + "/data";
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 20, '\0');
        uint64_t state = 88172645463325252ull;
        for (size_t written = 0; written < fileSize; written += block.size()) {
            for (auto& byte : block) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                byte = static_cast<char>(state);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ~TestFile()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const std::string& testFile()
{
    static const TestFile file;
    return file.path;
}

void streamingHash(benchmark::State& state, QXTStreamingHashType kind)
{
    pf::String path(testFile());
    QXTStreamingHashWithFilePathSync(path, kind);
    for (auto _ : state) {
        auto digest = QXTStreamingHashWithFilePathSync(path, kind);
        if (digest.isNull())
            state.SkipWithError("digest failed");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
}

void mappedDigest(benchmark::State& state, const EVP_MD* kind)
{
    for (auto _ : state) {
        int fd = open(testFile().c_str(), O_RDONLY);
        struct stat status;
        fstat(fd, &status);
        void* mapped = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_Digest(mapped, static_cast<size_t>(status.st_size), digest, &length, kind, nullptr);
        benchmark::DoNotOptimize(digest);
        munmap(mapped, static_cast<size_t>(status.st_size));
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
}

void BM_StreamingHashMD5(benchmark::State& state)
{
    streamingHash(state, QXTStreamingHashTypeMD5);
}
void BM_MappedOpenSSLMD5(benchmark::State& state)
{
    mappedDigest(state, EVP_md5());
}
void BM_StreamingHashSHA1(benchmark::State& state)
{
    streamingHash(state, QXTStreamingHashTypeSHA1);
}
void BM_MappedOpenSSLSHA1(benchmark::State& state)
{
    mappedDigest(state, EVP_sha1());
}

} // namespace

BENCHMARK(BM_StreamingHashMD5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MappedOpenSSLMD5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamingHashSHA1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MappedOpenSSLSHA1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
