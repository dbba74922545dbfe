#include "framework/Bookshelf/GVBookshelfImageGenerator.h"

#include "framework/Utilities/GVPlatform.h"
#include "platform/foundation/URL.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"

bool GVBookshelfImageGenerator::writeCgImageRef(
    const std::shared_ptr<const pf::BitmapImage>& image, const pf::String& path, const pf::String& type)
{
    if (!image)
        return false;
    pf::FileManager files;
    // The item itself, not what a link points to: a dangling link must be replaced too, not written through.
    auto existing = files.attributesOfItem(path);
    if (existing && !existing->isDirectory())
        files.removeItem(path);
    existing = files.attributesOfItem(path);
    if (existing && existing->type == pf::FileType::SymbolicLink)
        return false;
    pf::URL url = pf::URL::fileURL(path);
    if (isRel0400OrLater()) {
        auto destination = pf::ImageDestination::create(url, type, 1);
        if (!destination)
            return false;
        destination->addImage(image, static_cast<double>(0.8f));
        return destination->finalize();
    }
    auto wrapped = pf::Image::create(image);
    pf::Data data = type == pf::String("public.jpeg") ? wrapped->jpegData(0.7) : wrapped->pngData();
    if (data.isNull())
        return false;
    return files.writeFile(url.path(), data, true);
}
