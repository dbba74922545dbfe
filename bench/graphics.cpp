// The drawing layer beside the bare libraries, in the same run and on the same bytes: JPEG and PNG decoding of a
// 2000 × 2000 picture through pf::ImageCodecs against libjpeg and libpng reading into a plain buffer, and
// imageWithSize:preserveAspectRatio: down to 600 × 600 against one cairo scale of the same surface. Read the ratio
// of each pair.
#include "bench/PhotoPicture.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/device/Device.h"
#include "platform/graphics/ImageCodecs.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace {

// Edge of the square picture in pixels. The bare decoders size their buffers from this constant
// and not from the decoded header, so the encoded picture must have exactly this size: 2000 × 2000
// × 3 is 12,000,000 bytes.
constexpr int side = 2000;

std::shared_ptr<pf::BitmapImage> picture()
{
    // Made on the first call and kept, so the encoders and both scaling benchmarks work on the
    // same pixels.
    static std::shared_ptr<pf::BitmapImage> bitmap = benchsupport::photoPicture(side);
    return bitmap;
}

const pf::Data& jpegBytes()
{
    // Encoded once, on first use. The benchmarks fetch it before their loops, which keeps the
    // encoding out of the measured time.
    static const pf::Data data = pf::ImageCodecs::encodeJPEG(*picture(), 0.85);
    return data;
}

const pf::Data& pngBytes()
{
    static const pf::Data data = pf::ImageCodecs::encodePNG(*picture());
    return data;
}

void JPEGDecodePlatform(benchmark::State& state)
{
    const pf::Data& data = jpegBytes();
    for (auto _ : state) {
        auto image = pf::ImageCodecs::decodeJPEG(data);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel(std::to_string(data.size()) + " bytes");
}

// The bare decoders write into a new buffer on every pass, as every decode through the drawing layer makes a new
// image.
void JPEGDecodeLibjpeg(benchmark::State& state)
{
    const pf::Data& data = jpegBytes();
    for (auto _ : state) {
        std::vector<uint8_t> buffer(static_cast<size_t>(side) * side * 3);
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error manager must be in place before the create call, which may already report
        // through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data.bytes(), data.size());
        jpeg_read_header(&info, TRUE);
        // Reading the header sets a default output colour space, so this choice has to come after
        // it and before the start of decompression. RGB gives the three bytes per pixel the buffer
        // is sized for.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            // libjpeg advances output_scanline itself as rows are read, so it serves as both loop
            // condition and row index: row 10 starts at byte 10 × 2000 × 3 = 60,000.
            JSAMPROW row = buffer.data() + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// A read position over PNG bytes held elsewhere; it does not own them, so the data must outlive
// the decode.
struct Reader {
    const uint8_t* bytes;
    size_t size;
    size_t offset;
};

void readBytes(png_structp png, png_bytep out, png_size_t count)
{
    // libpng hands back the pointer given to png_set_read_fn. Moving the offset on lets each
    // request continue where the last one ended.
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    std::memcpy(out, reader->bytes + reader->offset, count);
    reader->offset += count;
}

void PNGDecodePlatform(benchmark::State& state)
{
    const pf::Data& data = pngBytes();
    for (auto _ : state) {
        auto image = pf::ImageCodecs::decodePNG(data);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel(std::to_string(data.size()) + " bytes");
}

void PNGDecodeLibpng(benchmark::State& state)
{
    const pf::Data& data = pngBytes();
    for (auto _ : state) {
        // No transformation is requested below, so rows arrive as the file stores them; three
        // bytes per pixel fits 8-bit RGB without alpha.
        std::vector<uint8_t> buffer(static_cast<size_t>(side) * side * 3);
        std::vector<png_bytep> rows(side);
        for (int y = 0; y < side; ++y)
            rows[y] = buffer.data() + static_cast<size_t>(y) * side * 3;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        Reader reader { data.bytes(), data.size(), 0 };
        png_set_read_fn(png, &reader, readBytes);
        png_read_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void ScalePlatform(benchmark::State& state)
{
    auto source = pf::Image::create(picture(), 1);
    for (auto _ : state) {
        auto scaled = Image_GVAdditions::imageWithSizePreserveAspectRatio(source, { 600, 600 }, true);
        benchmark::DoNotOptimize(scaled);
    }
}

void ScaleCairo(benchmark::State& state)
{
    cairo_surface_t* source = picture()->surface();
    for (auto _ : state) {
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 600);
        cairo_t* cr = cairo_create(target);
        // The factor is 600 / 2000 = 0.3. It must be set before the source, because cairo fixes a
        // pattern to the transformation in force when it becomes the source.
        cairo_scale(cr, 600.0 / side, 600.0 / side);
        cairo_set_source_surface(cr, source, 0, 0);
        // The filter belongs to the pattern that the line above has just created, so it cannot be
        // set earlier.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
        cairo_paint(cr);
        cairo_destroy(cr);
        // cairo requires a flush before a surface's pixels are read directly.
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
        cairo_surface_destroy(target);
    }
}

} // namespace

BENCHMARK(JPEGDecodePlatform)->Unit(benchmark::kMillisecond);
BENCHMARK(JPEGDecodeLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGDecodePlatform)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGDecodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(ScalePlatform)->Unit(benchmark::kMillisecond);
BENCHMARK(ScaleCairo)->Unit(benchmark::kMillisecond);

// Written out in place of BENCHMARK_MAIN because the screen's scale has to be set before any
// benchmark runs.
int main(int argc, char** argv)
{
    // One point is one pixel, so both scaling sides produce 600 × 600 pixels.
    pf::ScreenFacts screen = pf::Device::current().mainScreen();
    screen.scale = 1;
    pf::Device::current().setMainScreen(screen);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
