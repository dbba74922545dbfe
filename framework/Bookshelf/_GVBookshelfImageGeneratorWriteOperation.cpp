/*
 * Writes one image to a file as a queued operation. The factory fills in path, type and image
 * before anyone else sees the object, and main() passes the bitmap to the generator's writer and
 * then drops it. The lock guards only the image pointer, the one field that changes later.
 */
#include "framework/Bookshelf/_GVBookshelfImageGeneratorWriteOperation.h"

#include "framework/Bookshelf/GVBookshelfImageGenerator.h"

std::shared_ptr<_GVBookshelfImageGeneratorWriteOperation> _GVBookshelfImageGeneratorWriteOperation::operationWithPath(
    const pf::String& path, const pf::String& type, std::shared_ptr<pf::Image> image)
{
    auto operation = std::make_shared<_GVBookshelfImageGeneratorWriteOperation>();
    operation->m_path = path;
    operation->m_type = type;
    operation->m_image = std::move(image);
    return operation;
}

std::shared_ptr<pf::Image> _GVBookshelfImageGeneratorWriteOperation::image() const
{
    std::lock_guard guard(m_lock);
    return m_image;
}

void _GVBookshelfImageGeneratorWriteOperation::main()
{
    std::shared_ptr<pf::Image> image;
    {
        // The pointer is copied under the lock and the file written outside it, so a caller of
        // image() does not wait for the write.
        std::lock_guard guard(m_lock);
        image = m_image;
    }
    if (!image)
        return;
    GVBookshelfImageGenerator::writeCgImageRef(image->bitmap(), m_path, m_type);
    std::lock_guard guard(m_lock);
    m_image = nullptr;
}
