/*
 * Produces bookshelf background artwork for one size, scale and device variant: a top image and a
 * set of shelf strips. A request for the top image tries memory, then the output directory, and
 * finally draws, which also fills the shelf slots. A request for the strips loads files when the
 * first slot is empty but doesn't draw, so on an empty directory the top image has to be requested
 * first. The same naming functions serve writing, testing, loading and removal. Slots are held
 * rotated by one against the file numbers, whether drawn or loaded.
 */
#include "framework/Bookshelf/GVTopShelf.h"

#include "framework/Bookshelf/_GVBookshelfImageGeneratorWriteOperation.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVGeometry.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/URL.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <set>

namespace {

constexpr const char* jpegType = "public.jpeg";
constexpr const char* pngType = "public.png";

// The classic layout, in points.
struct Layout {
    double top; // the area above the first shelf
    // The cuts in createClassic move down by this much, so the upper part of a board stays with
    // the image above it.
    double lip; // added to the top image
    // Points by which the logo is raised from the middle of the top area.
    double logoLift;
    // Used by _create when the shelf count is zero.
    uint64_t defaultShelves;
};
constexpr Layout tabletLayout { 576, 24, 0, 8 };
constexpr Layout phoneLayout { 341, 18, 20, 6 };
// Points by which a board starts above the line of its row, so it covers the end of the row
// before.
constexpr double boardOverlap = 14;

const Layout& layoutFor(bool isPad)
{
    return isPad ? tabletLayout : phoneLayout;
}

// base, device, orientation and variant words, the part of the look or index, scale suffix and extension.
pf::String fileName(const pf::String& base, const pf::String& part, bool isPad, bool isPortrait, double scale,
    const pf::String& type, bool alternate)
{
    return pf::format("%@%s%s%s%@%s.%s", base, isPad ? "-tabrel" : "-handra", isPortrait ? "" : "-landscape",
        alternate ? "-alt" : "", part, std::floor(static_cast<float>(scale)) == 2.0f ? "@2x" : "",
        type == pf::String(pngType) ? "png" : "jpg");
}

// Doesn't return, so callers use the checked value afterwards without another test.
[[noreturn]] void assertionFailure(const char* message)
{
    pf::Exception::raise(pf::InternalInconsistencyException, message);
}

} // namespace

GVTopShelf::GVTopShelf(pf::Size size, double scale, double shelfHeight, uint64_t numberOfShelves, bool isPad,
    bool isPortrait, bool isAlternate, bool useSynchronousWrites, const pf::String& outputDirectory,
    std::shared_ptr<GVBookshelfImageConfiguration> configuration)
    : m_size(size)
    , m_scale(scale)
    , m_shelfHeight(shelfHeight)
    , m_numberOfShelves(numberOfShelves)
    , m_isPad(isPad)
    , m_isPortrait(isPortrait)
    , m_isAlternate(isAlternate)
    , m_useSynchronousWrites(useSynchronousWrites)
    , m_outputDirectory(outputDirectory)
    , m_configuration(std::move(configuration))
{
    // The slot table is the limit.
    if (m_numberOfShelves > maximumNumberOfShelves) {
        GVLogCategoryDefault.error("A shelf set of %llu shelves keeps only %llu",
            static_cast<unsigned long long>(m_numberOfShelves),
            static_cast<unsigned long long>(maximumNumberOfShelves));
        // The loops over shelves index m_shelves by this count without a bounds check of their
        // own.
        m_numberOfShelves = maximumNumberOfShelves;
    }
}

const std::shared_ptr<pf::dispatch::OperationQueue>& GVTopShelf::writeQueue()
{
    // One queue for all instances, made on first use; the limit of one keeps queued writes from
    // running at the same time.
    static const std::shared_ptr<pf::dispatch::OperationQueue> queue = [] {
        auto made = pf::dispatch::OperationQueue::create("GVTopShelf.writeQueue");
        made->setMaxConcurrentOperationCount(1);
        return made;
    }();
    return queue;
}

pf::String GVTopShelf::_fileNameWithBaseName(const pf::String& base, bool isPad, bool isPortrait, double scale,
    const pf::String& type, bool alternate, bool modernUI) const
{
    return fileName(base, modernUI ? pf::String("-02-m") : pf::String(""), isPad, isPortrait, scale, type, alternate);
}

pf::String GVTopShelf::_fileNameAtIndex(int64_t index, bool isPad, bool isPortrait, double scale,
    const pf::String& type, bool alternate, bool modernUI) const
{
    // The modern look has one shelf image: every index names it.
    pf::String part = modernUI ? pf::String("-02-m-") : pf::format("-%02lld", static_cast<long long>(index));
    return fileName("shelf-v0", part, isPad, isPortrait, scale, type, alternate);
}

// True only when each shelf file and the top image are listed. The check is by name alone, so a
// listed file may still fail to decode. An unreadable directory is logged and counts as no images.
bool GVTopShelf::_testImagesExist(bool isPad, bool isPortrait, double scale, bool alternate)
{
    pf::ErrorRef error;
    auto listing = pf::FileManager::defaultManager().contentsOfDirectory(m_outputDirectory, &error);
    if (!listing) {
        GVLogger::sharedLogger()->logFile("GVBookshelfImageGenerator", __LINE__,
            "Could not read contentsOfDirectoryAtPath:%@ -- Error: %@", m_outputDirectory,
            error ? error->description() : pf::String());
        return false;
    }
    // The directory is read once and the names are looked up in the set, instead of asking the
    // file system for each shelf.
    std::set<pf::String> names(listing->begin(), listing->end());
    bool modern = modernUI();
    for (uint64_t index = 0; index < m_numberOfShelves; ++index) {
        if (!names.count(
                _fileNameAtIndex(static_cast<int64_t>(index), isPad, isPortrait, scale, jpegType, alternate, modern)))
            return false;
    }
    return names.count(_fileNameWithBaseName("topShelf-v0", isPad, isPortrait, scale, jpegType, alternate, modern));
}

// Fills the slots from files numbered in drawn order, then rotates them as the drawing methods do,
// so both sources give the same slot order. The scale only selects the file names.
void GVTopShelf::_loadImages(bool isPad, bool isPortrait, double scale, bool alternate)
{
    if (m_numberOfShelves == 0)
        return;
    bool modern = modernUI();
    for (uint64_t index = 0; index < m_numberOfShelves; ++index)
        m_shelves[index] = copyImageAtPath(m_outputDirectory.appendingPathComponent(
            _fileNameAtIndex(static_cast<int64_t>(index), isPad, isPortrait, scale, jpegType, alternate, modern)));
    _reorderShelves();
}

// Deletes the files of one variant; images already held in memory stay.
void GVTopShelf::_removeImages(bool isPad, bool isPortrait, double scale, bool alternate)
{
    bool modern = modernUI();
    std::vector<pf::String> paths;
    for (uint64_t index = 0; index < m_numberOfShelves; ++index)
        paths.push_back(m_outputDirectory.appendingPathComponent(
            _fileNameAtIndex(static_cast<int64_t>(index), isPad, isPortrait, scale, jpegType, alternate, modern)));
    paths.push_back(m_outputDirectory.appendingPathComponent(
        _fileNameWithBaseName("topShelf-v0", isPad, isPortrait, scale, jpegType, alternate, modern)));
    auto& files = pf::FileManager::defaultManager();
    for (const auto& path : paths) {
        // In the modern look the shelf paths are all the same, so after the first removal this
        // test skips the repeats.
        if (files.fileExists(path))
            files.removeItem(path);
    }
}

GVTopShelf::BitmapRef GVTopShelf::copyImageAtPath(const pf::String& path)
{
    return GVImageCreateWithURL(pf::URL::fileURL(path));
}

// Rotates the slots right by one: A, B, C becomes C, A, B. It must run exactly once after each
// fill, since a second call would rotate again. With one shelf nothing changes.
void GVTopShelf::_reorderShelves()
{
    if (m_numberOfShelves < 1)
        return;
    BitmapRef last = m_shelves[m_numberOfShelves - 1];
    // Goes from the high slot down so that each bitmap is copied before its slot is overwritten.
    for (uint64_t slot = m_numberOfShelves - 1; slot > 0; --slot)
        m_shelves[slot] = m_shelves[slot - 1];
    m_shelves[0] = last;
}

std::shared_ptr<pf::Image> GVTopShelf::_copyFromCGImage(const BitmapRef& bitmap, double scale)
{
    if (!bitmap)
        return nullptr;
    // The scale reaches the image only when isRel0400OrLater() holds; otherwise the image is made
    // from the bitmap alone.
    return isRel0400OrLater() ? pf::Image::create(bitmap, scale, pf::ImageOrientation::Up) : pf::Image::create(bitmap);
}

// Returns the cached image, else the stored file, else a fresh drawing. The result is null when
// drawing is refused, for example for a shelf height of zero. Taking the stored file leaves the
// shelf slots unfilled; imageArray loads them when asked.
std::shared_ptr<pf::Image> GVTopShelf::image()
{
    if (m_image)
        return m_image;
    pf::String topName
        = _fileNameWithBaseName("topShelf-v0", m_isPad, m_isPortrait, m_scale, jpegType, m_isAlternate, modernUI());
    if (_testImagesExist(m_isPad, m_isPortrait, m_scale, m_isAlternate)) {
        m_image = _copyFromCGImage(copyImageAtPath(m_outputDirectory.appendingPathComponent(topName)), m_scale);
        // A file that is listed but can't be decoded leaves this null, and control falls through
        // to drawing.
        if (m_image)
            return m_image;
    }
    _create(m_size, m_scale, m_isPad, m_isPortrait, m_isAlternate, false, modernUI());
    return m_image;
}

std::optional<std::vector<std::shared_ptr<pf::Image>>> GVTopShelf::imageArray()
{
    // The first slot stands for the whole set: after the rotation it holds the last shelf, so it
    // is empty until a fill has reached the end.
    if (!m_shelves[0])
        _loadImages(m_isPad, m_isPortrait, pf::Screen::mainScreen()->scale(), m_isAlternate);
    if (!m_shelves[0])
        return std::nullopt;
    std::vector<std::shared_ptr<pf::Image>> images;
    // Covers the whole slot table, so slots beyond the shelf count are empty and get skipped.
    for (const auto& slot : m_shelves) {
        if (slot)
            images.push_back(pf::Image::create(slot));
    }
    return images;
}

// Empties the memory cache only; the next request goes back to the files or draws again.
void GVTopShelf::releaseImages()
{
    for (auto& slot : m_shelves)
        slot = nullptr;
    m_image = nullptr;
}

void GVTopShelf::write(const BitmapRef& bitmap, const pf::String& name)
{
    auto operation = _GVBookshelfImageGeneratorWriteOperation::operationWithPath(
        m_outputDirectory.appendingPathComponent(name), jpegType, pf::Image::create(bitmap));
    // Synchronous mode starts the operation directly and bypasses the shared queue.
    if (m_useSynchronousWrites)
        operation->start();
    else
        writeQueue()->addOperation(operation);
}

void GVTopShelf::_create(
    pf::Size size, double scale, bool isPad, bool isPortrait, bool isAlternate, bool imagesExist, bool modernUI)
{
    const Layout& layout = layoutFor(isPad);
    // The default is stored in the member, so later file tests, loads and removals use the same
    // count.
    if (m_numberOfShelves == 0)
        m_numberOfShelves = layout.defaultShelves;
    if (imagesExist) {
        _loadImages(isPad, isPortrait, scale, isAlternate);
        return;
    }
    // Checked after the load branch, because only drawing needs the configuration; both drawing
    // methods dereference it without a test.
    if (!m_configuration)
        assertionFailure("GVBookshelfImageConfiguration must be provided!");
    // The negated comparison also catches NaN. A height of zero would keep the row loop in
    // createClassic from ever advancing.
    if (!(m_shelfHeight > 0) || !std::isfinite(m_shelfHeight)) {
        GVLogCategoryDefault.error("A shelf set cannot be drawn with a shelf height of %f", m_shelfHeight);
        return;
    }
    Variant variant { isPad, isPortrait, isAlternate };
    if (modernUI)
        createModern(variant, size.width, scale, layout.top, layout.lip);
    else
        createClassic(variant, size.width, scale, layout.top, layout.lip, layout.logoLift);
}

void GVTopShelf::createModern(const Variant& variant, double width, double scale, double top, double lip)
{
    const GVBookshelfImageConfiguration& configuration = *m_configuration;
    pf::Color topColor = configuration.shelfGradientTopColor().value_or(pf::Color::clear());
    // The top image spans the view's width in points; the scale is the context's.
    // A refused size opens nothing, and current() would then be an outer context that is not ours.
    if (GVGraphicsBeginImageContextWithOptions(pf::Size(width, top + lip), false, scale)) {
        auto* context = pf::ImageContext::current();
        context->setFillColor(topColor);
        context->fillRect(pf::Rect(0, 0, width, top + lip));
        m_image = pf::ImageContext::image();
        pf::ImageContext::end();
    }

    if (!GVGraphicsBeginImageContextWithOptions(pf::Size(width, m_shelfHeight), false, scale))
        return;
    auto* context = pf::ImageContext::current();
    pf::Color bottomColor = configuration.shelfGradientBottomColor().value_or(pf::Color::clear());
    std::vector<pf::Color> colors { topColor };
    // Runs parallel to colors, one location per color; a middle color at 0.4 gives 0, 0.4, 1.
    std::vector<double> locations { 0 };
    if (auto mid = configuration.shelfGradientMidColor()) {
        colors.push_back(*mid);
        locations.push_back(configuration.shelfGradientMidY());
    }
    colors.push_back(bottomColor);
    locations.push_back(1.0);
    context->drawLinearGradient(
        pf::Gradient(colors, locations), pf::Point(width / 2, 0), pf::Point(width / 2, m_shelfHeight), 0);
    auto gradient = pf::ImageContext::image();
    pf::ImageContext::end();
    if (!gradient)
        return;
    // All slots share one bitmap, since each shelf looks the same.
    for (uint64_t slot = 0; slot < m_numberOfShelves; ++slot)
        m_shelves[slot] = gradient->bitmap();
    // One write is enough, as every index maps to this file name in the modern look.
    write(gradient->bitmap(),
        _fileNameAtIndex(0, variant.isPad, variant.isPortrait, scale, jpegType, variant.isAlternate, true));
    _reorderShelves();
}

void GVTopShelf::createClassic(
    const Variant& variant, double width, double scale, double top, double lip, double logoLift)
{
    const GVBookshelfImageConfiguration& configuration = *m_configuration;
    double shelf = m_shelfHeight;
    // Room for the top area, one row more than the shelf count, and a margin that takes up the lip
    // shift of the cuts. On a tablet with 8 shelves of 200 at scale 1 this is 576 + 1800 + 100 =
    // 2476, and the last cut ends at 2400.
    double height = top + shelf * static_cast<double>(m_numberOfShelves + 1) + 100 * scale;
    if (!GVGraphicsBeginImageContextWithOptions(pf::Size(width, height), true, scale))
        return;
    if (auto wood = configuration.shelfBackgroundImage())
        wood->drawAsPattern(pf::Rect(0, 0, width, height));
    if (auto shading = configuration.topShelfShadingImage()) {
        if (auto mirrored = Image_GVAdditions::stretchableMirroredImage(shading))
            mirrored->drawInRect(pf::Rect(0, 0, width, top + shelf));
    }
    // Centred across the width; the vertical value places the logo's top edge, not its middle.
    if (auto logo = configuration.vornelLogoImage())
        logo->drawAtPoint(pf::Point((width - logo->size().width) / 2, (top + shelf) / 2 - logoLift));
    // Portrait is tested first, so the alternate flag changes the board only in landscape.
    auto board = variant.isPortrait ? configuration.shelfImage()
        : variant.isAlternate       ? configuration.alternateLandscapeShelfImage()
                                    : configuration.landscapeShelfImage();
    auto shelfShading = configuration.shelfShadingImage()
        ? Image_GVAdditions::stretchableMirroredImage(configuration.shelfShadingImage())
        : nullptr;
    double boardHeight = board ? board->size().height : 0;
    // Rows start where the top area ends and run on into the margin, so the lowest cut also has a
    // board at its lower edge.
    for (double y = top + shelf; y < height; y += shelf) {
        if (shelfShading)
            shelfShading->drawInRect(pf::Rect(0, y, width, shelf));
        if (board)
            board->drawInRect(pf::Rect(0, y - boardOverlap, width, boardHeight));
    }
    auto canvas = pf::ImageContext::image();
    pf::ImageContext::end();
    if (!canvas)
        return;
    const BitmapRef& pixels = canvas->bitmap();

    // Drawing is in points but cropping is in pixels, hence the factor. The cut ends lip points
    // below the first row line, so it includes the start of the first board.
    BitmapRef topImage = pixels->crop(pf::Rect(0, 0, width * scale, (lip + top + shelf) * scale));
    if (topImage) {
        write(topImage,
            _fileNameWithBaseName(
                "topShelf-v0", variant.isPad, variant.isPortrait, scale, jpegType, variant.isAlternate, false));
        m_image = _copyFromCGImage(topImage, scale);
    }
    for (uint64_t k = 0; k < m_numberOfShelves; ++k) {
        // Each strip begins where the one before ended, the first directly below the top image.
        // With a top of 576, a lip of 24 and shelves of 200 at scale 1, strips start at 800, 1000,
        // 1200.
        pf::Rect slice(0, (lip + top + shelf + shelf * static_cast<double>(k)) * scale, width * scale, shelf * scale);
        // Stops before a strip that would reach past the canvas, so a crop isn't asked for pixels
        // that were not drawn.
        if (slice.maxY() > height * scale)
            break;
        BitmapRef cut = pixels->crop(slice);
        if (!cut)
            assertionFailure("could not create image");
        m_shelves[k] = cut;
        // Files are numbered in drawn order, before the rotation below; _loadImages relies on this
        // when it rotates after reading.
        write(cut,
            _fileNameAtIndex(static_cast<int64_t>(k), variant.isPad, variant.isPortrait, scale, jpegType,
                variant.isAlternate, false));
    }
    _reorderShelves();
}
