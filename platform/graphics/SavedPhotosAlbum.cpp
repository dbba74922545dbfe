/*
 * Collects written images in one process-wide list behind a mutex and hands out copies of that
 * list, so callers can walk it without the lock.
 */
#include "platform/graphics/SavedPhotosAlbum.h"

#include "platform/dispatch/Testing.h"

namespace pf {

SavedPhotosAlbum& SavedPhotosAlbum::shared()
{
    static SavedPhotosAlbum album;
    static std::once_flag once;
    // Registered on first use, and once only, however many threads call.
    std::call_once(once, [] { testing::registerSharedInstanceReset("pf::SavedPhotosAlbum", [] { album.reset(); }); });
    return album;
}

void SavedPhotosAlbum::writeImage(std::shared_ptr<const Image> image)
{
    if (!image)
        return;
    std::lock_guard guard(m_lock);
    m_images.push_back(std::move(image));
}

std::vector<std::shared_ptr<const Image>> SavedPhotosAlbum::savedImages() const
{
    std::lock_guard guard(m_lock);
    return m_images;
}

void SavedPhotosAlbum::reset()
{
    std::lock_guard guard(m_lock);
    m_images.clear();
}

} // namespace pf
