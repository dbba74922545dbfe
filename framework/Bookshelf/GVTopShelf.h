#pragma once

#include "framework/Bookshelf/GVBookshelfImageConfiguration.h"
#include "platform/dispatch/Operation.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One set of shelf images for a device kind, orientation and size variant: the top shelf image (the area above and
// including the first shelf) and up to ten images of one shelf each. It renders them once, writes them as JPEG files
// into the output folder and later reads the files instead. Main thread only, except the file writes, which run one
// at a time on writeQueue() unless writes are synchronous.
//
// In memory the slots are rotated by one after every render or load: slot 0 holds the image of file index n - 1 and
// slot k (k >= 1) that of file index k - 1, so that the column below the top image continues without a seam.
class GVTopShelf : public pf::Object {
public:
    static constexpr uint64_t maximumNumberOfShelves = 10;
    using BitmapRef = std::shared_ptr<const pf::BitmapImage>;

    // A count above 10 is clamped to 10 with a log line; 0 lets the first render choose (8 on a tablet, 6 on a
    // phone). Draws nothing.
    GVTopShelf(pf::Size, double scale, double shelfHeight, uint64_t numberOfShelves, bool isPad, bool isPortrait,
        bool isAlternate, bool useSynchronousWrites, const pf::String& outputDirectory,
        std::shared_ptr<GVBookshelfImageConfiguration>);
    pf::String className() const override { return "GVTopShelf"; }

    // Every asynchronous write of every set, one at a time.
    static const std::shared_ptr<pf::dispatch::OperationQueue>& writeQueue();

    // The top shelf image: read from its file when every file of the set exists, else rendered (null when the set
    // cannot render).
    std::shared_ptr<pf::Image> image();
    // One image (scale 1) per filled slot, in slot order, read from the files at the main screen's scale when slot
    // 0 is empty; nullopt while slot 0 stays empty.
    std::optional<std::vector<std::shared_ptr<pf::Image>>> imageArray();
    // Empties every slot and the top image; the files stay.
    void releaseImages();

    pf::String _fileNameWithBaseName(const pf::String& base, bool isPad, bool isPortrait, double scale,
        const pf::String& type, bool alternate, bool modernUI) const;
    pf::String _fileNameAtIndex(int64_t index, bool isPad, bool isPortrait, double scale, const pf::String& type,
        bool alternate, bool modernUI) const;
    bool _testImagesExist(bool isPad, bool isPortrait, double scale, bool alternate);
    void _loadImages(bool isPad, bool isPortrait, double scale, bool alternate);
    void _removeImages(bool isPad, bool isPortrait, double scale, bool alternate);
    static BitmapRef copyImageAtPath(const pf::String& path);
    void _reorderShelves();
    static std::shared_ptr<pf::Image> _copyFromCGImage(const BitmapRef&, double scale);
    // The renderer. A configuration is required (an assertion failure otherwise), and so is a shelf height above 0
    // (refused with a log line: the classic loop would never end).
    void _create(
        pf::Size, double scale, bool isPad, bool isPortrait, bool isAlternate, bool imagesExist, bool modernUI);

    pf::Size size() const { return m_size; }
    double scale() const { return m_scale; }
    double shelfHeight() const { return m_shelfHeight; }
    uint64_t numberOfShelves() const { return m_numberOfShelves; }
    bool isPad() const { return m_isPad; }
    bool isPortrait() const { return m_isPortrait; }
    bool isAlternate() const { return m_isAlternate; }
    bool useSynchronousWrites() const { return m_useSynchronousWrites; }
    const pf::String& outputDirectory() const { return m_outputDirectory; }
    const std::shared_ptr<GVBookshelfImageConfiguration>& configuration() const { return m_configuration; }
    const std::array<BitmapRef, maximumNumberOfShelves>& shelves() const { return m_shelves; }

private:
    bool modernUI() const { return m_configuration && m_configuration->usesModernUI(); }
    void write(const BitmapRef&, const pf::String& name);
    struct Variant {
        bool isPad;
        bool isPortrait;
        bool isAlternate;
    };
    void createModern(const Variant&, double width, double scale, double top, double lip);
    void createClassic(const Variant&, double width, double scale, double top, double lip, double logoLift);

    pf::Size m_size;
    double m_scale;
    double m_shelfHeight;
    uint64_t m_numberOfShelves;
    bool m_isPad;
    bool m_isPortrait;
    bool m_isAlternate;
    bool m_useSynchronousWrites;
    pf::String m_outputDirectory;
    std::shared_ptr<GVBookshelfImageConfiguration> m_configuration;
    std::array<BitmapRef, maximumNumberOfShelves> m_shelves;
    std::shared_ptr<pf::Image> m_image;
};
