#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Image.h"

#include <memory>
#include <mutex>

// One shelf image file to write. It holds its own reference to the image until it has written it, so a set may
// release its images while writes are pending. Write failures are ignored: a later launch finds the file missing
// and renders again.
class _GVBookshelfImageGeneratorWriteOperation : public pf::dispatch::Operation {
public:
    static std::shared_ptr<_GVBookshelfImageGeneratorWriteOperation> operationWithPath(
        const pf::String& path, const pf::String& type, std::shared_ptr<pf::Image> image);

    const pf::String& path() const { return m_path; }
    const pf::String& type() const { return m_type; }
    std::shared_ptr<pf::Image> image() const;

    // Writes the image, then drops it; nothing without one.
    void main() override;

private:
    pf::String m_path;
    pf::String m_type;
    mutable std::mutex m_lock;
    std::shared_ptr<pf::Image> m_image;
};
