#pragma once

#include "platform/graphics/Image.h"

#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// The user's saved-photos album, a recorded stand-in: every image written is kept in order for tests and the host
// to read. Thread-safe.
class SavedPhotosAlbum {
public:
    static SavedPhotosAlbum& shared();

    void writeImage(std::shared_ptr<const Image>);
    std::vector<std::shared_ptr<const Image>> savedImages() const;
    void reset();

private:
    SavedPhotosAlbum() = default;

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<const Image>> m_images;
};

} // namespace pf
