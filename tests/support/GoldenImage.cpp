/*
 * A render is encoded to PNG first, and those bytes serve every outcome: they become the golden
 * when updating, are decoded again for the comparison, and are saved as the actual image on
 * failure. The comparison has three ways to fail, a missing or unreadable golden, a different
 * size, or pixels beyond the tolerance, and all of them meet in one reporting path at the end. A
 * difference image is added there when the sizes agree.
 */
#include "tests/support/GoldenImage.h"

#include "platform/foundation/Data.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"

#include <cairo.h>
#include <cstdlib>
#include <sstream>

namespace voxlet::testing {

namespace {

    bool updating()
    {
        const char* value = std::getenv("VOXLET_UPDATE_GOLDENS");
        // Exactly "1" turns updating on; "0", "true" or an empty value leaves the goldens alone.
        return value && std::string(value) == "1";
    }

    std::string failureFolder()
    {
#ifdef VOXLET_BINARY_DIR
        return std::string(VOXLET_BINARY_DIR) + "/golden-failures";
#else
        return "golden-failures";
#endif
    }

    std::string baseName(const std::string& path)
    {
        // "a/goldens/button.png" gives "button", to which the failure files add their own endings.
        auto slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        auto dot = name.rfind(".png");
        return dot == std::string::npos ? name : name.substr(0, dot);
    }

    int channelDistance(uint32_t a, uint32_t b)
    {
        // The largest difference of the four 8-bit channels, not their sum: 0xFF102030 against
        // 0xFF122131 gives 2, which a tolerance of 2 still accepts.
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
            worst = std::max(worst, d);
        }
        return worst;
    }

} // namespace

std::string goldenFolder(const std::string& relativeTestFolder)
{
#ifdef VOXLET_SOURCE_DIR
    return std::string(VOXLET_SOURCE_DIR) + "/tests/" + relativeTestFolder + "/goldens";
#else
    return "tests/" + relativeTestFolder + "/goldens";
#endif
}

::testing::AssertionResult matchesGolden(const pf::BitmapImage& render, const std::string& goldenPath, int tolerance)
{
    auto& files = pf::FileManager::defaultManager();
    pf::Data encoded = pf::ImageCodecs::encodePNG(render);
    if (encoded.isNull())
        return ::testing::AssertionFailure() << "the render cannot be encoded as PNG";
    // Updating returns before the golden is read, so it can create one that does not exist yet.
    if (updating()) {
        files.createDirectory(pf::String(goldenPath).deletingLastPathComponent(), true);
        if (!files.writeFile(goldenPath, encoded))
            return ::testing::AssertionFailure() << "cannot write the golden " << goldenPath;
        return ::testing::AssertionSuccess() << "golden rewritten";
    }
    // The render as the golden would hold it, so that premultiplication round trips do not count.
    auto actual = pf::ImageCodecs::decodePNG(encoded);
    pf::Data goldenData = files.contentsOfFile(goldenPath);
    // A missing file and one that does not decode both end as null and are reported alike.
    auto golden = goldenData.isNull() ? nullptr : pf::ImageCodecs::decodePNG(goldenData);

    std::ostringstream problem;
    int64_t mismatches = 0;
    if (!golden) {
        problem << "no readable golden at " << goldenPath << " (VOXLET_UPDATE_GOLDENS=1 writes it)";
    } else if (golden->width() != actual->width() || golden->height() != actual->height()) {
        problem << "the render is " << actual->width() << " x " << actual->height() << " pixels, the golden "
                << golden->width() << " x " << golden->height();
    } else {
        // Each comparison adds 0 or 1, so this counts pixels, however many of their channels are
        // off. It relies on the size check above, as both images are read at the same coordinates.
        for (int64_t y = 0; y < actual->height(); ++y)
            for (int64_t x = 0; x < actual->width(); ++x)
                mismatches += channelDistance(actual->pixel(x, y), golden->pixel(x, y)) > tolerance;
        if (mismatches == 0)
            return ::testing::AssertionSuccess();
        problem << mismatches << " pixels differ by more than " << tolerance << " from " << goldenPath;
    }

    // Only failures get here; a match has already returned.
    std::string folder = failureFolder();
    files.createDirectory(folder, true);
    std::string name = baseName(goldenPath);
    files.writeFile(folder + "/" + name + ".actual.png", encoded);
    // Tested again because this point is also reached without a golden or with one of another
    // size, where no pixel by pixel picture can be drawn.
    if (golden && golden->width() == actual->width() && golden->height() == actual->height()) {
        auto diff = pf::BitmapImage::create(actual->width(), actual->height(), pf::BitmapImage::Format::ARGB32);
        uint8_t* pixels = cairo_image_surface_get_data(diff->surface());
        int stride = cairo_image_surface_get_stride(diff->surface());
        for (int64_t y = 0; y < actual->height(); ++y) {
            // The stride is in bytes and may be larger than four times the width, so the row is
            // found in bytes before the cast to 32-bit pixels.
            auto* row = reinterpret_cast<uint32_t*>(pixels + stride * y);
            for (int64_t x = 0; x < actual->width(); ++x) {
                uint32_t a = actual->pixel(x, y);
                if (channelDistance(a, golden->pixel(x, y)) > tolerance) {
                    row[x] = 0xFFFF0000u;
                } else {
                    // Matching pixels become a pale grey, so that the red ones stand out: the
                    // average is squeezed into 192 to 255, with black giving 192, an average of
                    // 100 giving 217 and white 255.
                    uint32_t grey = (((a >> 16) & 0xFF) + ((a >> 8) & 0xFF) + (a & 0xFF)) / 3;
                    uint32_t faded = 0xC0 + grey / 4;
                    row[x] = 0xFF000000u | faded << 16 | faded << 8 | faded;
                }
            }
        }
        // The pixels were written behind cairo's back, so it has to be told before the surface is
        // used again.
        cairo_surface_mark_dirty(diff->surface());
        files.writeFile(folder + "/" + name + ".diff.png", pf::ImageCodecs::encodePNG(*diff));
    }
    return ::testing::AssertionFailure() << problem.str() << "; render written to " << folder << "/" << name
                                         << ".actual.png";
}

} // namespace voxlet::testing
