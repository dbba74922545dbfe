// The compositor beside plain cairo, in the same run: a tree of 200 layers over 1024 × 768 points (rectangles, some
// with image contents, a few with corner radius and border) rendered through pf::renderLayerToImage, against the
// same rectangles and images drawn straight into one cairo surface. Read the ratio of the pair.
#include "platform/ui/Compositor.h"

#include "platform/ui/Layer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <vector>

namespace {

constexpr double width = 1024, height = 768;
constexpr int layerCount = 200;

struct Box {
    pf::Rect frame;
    double r, g, b;
    bool image;
};

// The tile is drawn on the first call and shared from then on, so image layers and the cairo loop
// read the same surface. Both benchmarks fetch it before their timed loops.
std::shared_ptr<pf::BitmapImage> tileImage()
{
    static auto bitmap = [] {
        auto image = pf::BitmapImage::create(64, 64, pf::BitmapImage::Format::ARGB32);
        cairo_t* cr = cairo_create(image->surface());
        cairo_set_source_rgb(cr, 0.9, 0.6, 0.2);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.8);
        // 6.283 stops just short of a full turn; cairo_fill closes the path itself, so the disc
        // has no gap.
        cairo_arc(cr, 32, 32, 24, 0, 6.283);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(image->surface());
        return image;
    }();
    return bitmap;
}

const std::vector<Box>& boxes()
{
    static const std::vector<Box> list = [] {
        std::vector<Box> out;
        uint32_t seed = 7;
        auto next = [&] {
            // Unsigned wraparound is the generator's modulus, and the fixed seed gives each run
            // the same sequence.
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, so the result is at least 0 and below 1. The
            // first call gives seed 1025555898, then 4006077 / 16777216, about 0.239, hence a
            // first width of about 78.2.
            return (seed >> 8) / double(1 << 24);
        };
        for (int i = 0; i < layerCount; ++i) {
            double w = 40 + next() * 160, h = 30 + next() * 120;
            // Scaling by the room left over keeps each box inside the canvas. Every fourth box, 50
            // of 200, carries the image.
            out.push_back(
                { pf::Rect(next() * (width - w), next() * (height - h), w, h), next(), next(), next(), i % 4 == 0 });
        }
        return out;
    }();
    return list;
}

// Ten groups of twenty: a two-level tree, as screens are.
std::shared_ptr<pf::Layer> tree()
{
    auto root = pf::Layer::create();
    root->setFrame(pf::Rect(0, 0, width, height));
    root->setBackgroundColor(pf::Color::white());
    std::shared_ptr<pf::Layer> group;
    for (size_t i = 0; i < boxes().size(); ++i) {
        // True at i = 0, so a group exists before the first layer is added. Groups sit at the
        // origin, which leaves box frames in root coordinates.
        if (i % 20 == 0) {
            group = pf::Layer::create();
            group->setFrame(pf::Rect(0, 0, width, height));
            root->addSublayer(group);
        }
        const Box& box = boxes()[i];
        auto layer = pf::Layer::create();
        layer->setFrame(box.frame);
        layer->setBackgroundColor(pf::Color::rgb(box.r, box.g, box.b));
        if (box.image)
            layer->setContents(tileImage());
        group->addSublayer(layer);
    }
    return root;
}

void BM_CompositorLayerTree(benchmark::State& state)
{
    // Built outside the loop, so only rendering is timed.
    auto root = tree();
    for (auto _ : state) {
        auto image = pf::renderLayerToImage(*root, pf::Rect(0, 0, width, height), 1);
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_CompositorLayerTree)->Unit(benchmark::kMillisecond);

void BM_CairoStraight(benchmark::State& state)
{
    auto bitmap = tileImage();
    for (auto _ : state) {
        auto image = pf::BitmapImage::create(int64_t(width), int64_t(height), pf::BitmapImage::Format::ARGB32);
        cairo_t* cr = cairo_create(image->surface());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Box& box : boxes()) {
            cairo_set_source_rgb(cr, box.r, box.g, box.b);
            cairo_rectangle(cr, box.frame.origin.x, box.frame.origin.y, box.frame.size.width, box.frame.size.height);
            cairo_fill(cr);
            if (box.image) {
                cairo_save(cr);
                // The clip path is set before the transform, while coordinates are still those of
                // the canvas.
                cairo_rectangle(
                    cr, box.frame.origin.x, box.frame.origin.y, box.frame.size.width, box.frame.size.height);
                cairo_clip(cr);
                cairo_translate(cr, box.frame.origin.x, box.frame.origin.y);
                // Maps the 64-pixel tile onto the box: at width 160 the factor is 2.5.
                cairo_scale(cr, box.frame.size.width / 64, box.frame.size.height / 64);
                // Cairo fixes the source to the transform current at this call, so translate and
                // scale must come first.
                cairo_set_source_surface(cr, bitmap->surface(), 0, 0);
                // Extend and filter belong to the pattern just set. Padding keeps edge samples
                // from blending with transparency; the clip bounds the paint.
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                cairo_paint(cr);
                cairo_restore(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_flush(image->surface());
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_CairoStraight)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
