// A disk image hit of the image caches beside a bare libjpeg decode of the same file, in the same run: the image
// disk cache's imageForKey: (presence check, file read, header, decode into an image) against fopen, fread and
// libjpeg decoding into a plain buffer. Read the ratio of the pair; the goal is within 1.2x.
#include "bench/PhotoPicture.h"
#include "framework/Cache/GVImageDiskCache.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cstdio>
#include <filesystem>
#include <jpeglib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both benchmarks decode one JPEG that a shared Fixture puts into an image disk cache on first
// use. One asks the cache for the image by key; the other opens the cache's own file at the path
// the fixture recorded. Neither writes to the fixture's fields, so they can run in either order.
constexpr int side = 1024;

pf::Data photoJPEG()
{
    return pf::ImageCodecs::encodeJPEG(*benchsupport::photoPicture(side), 0.9);
}

struct Fixture {
    std::string folder;
    std::shared_ptr<GVImageDiskCache> cache;
    std::string file;

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-image-cache-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        cache = GVImageDiskCache::create(pf::String(folder + "/cache"));
        std::string source = folder + "/photo.jpg";
        pf::FileManager::defaultManager().writeFile(pf::String(source), photoJPEG());
        cache->addImage(pf::URL::fileURL(pf::String(source)), "photo", false, nullptr);
        // The empty block goes through the cache's work queue so that work queued ahead of it is
        // done before the stored file is used.
        cache->workQueue()->sync([] {});
        file = cache->pathForKey("photo").utf8();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture()
{
    // Made by whichever benchmark runs first and destroyed at process exit, which removes the
    // folder.
    static Fixture shared;
    return shared;
}

void DiskImageHit(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto image = f.cache->imageForKey("photo");
        if (!image)
            state.SkipWithError("no image");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(DiskImageHit)->Unit(benchmark::kMillisecond);

void BareLibjpegDecode(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        FILE* in = std::fopen(f.file.c_str(), "rb");
        if (!in) {
            state.SkipWithError("no file");
            break;
        }
        std::vector<unsigned char> bytes;
        // Seeking to the end gives the file's size, so the buffer is allocated once and filled by
        // a single read.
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
        // The colour space must be set after the header is read, which fills in the defaults, and
        // before decompression starts. BGRX takes four bytes a pixel, hence the factor of 4 below:
        // 1024 x 1024 pixels need 4,194,304 bytes.
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        std::vector<unsigned char> pixels(static_cast<size_t>(info.output_width) * info.output_height * 4);
        while (info.output_scanline < info.output_height) {
            // jpeg_read_scanlines advances output_scanline, which both moves this row pointer on
            // and ends the loop.
            JSAMPROW row = pixels.data() + static_cast<size_t>(info.output_scanline) * info.output_width * 4;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BareLibjpegDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
