#include "framework/AV/Views/GVVideoImages.h"

#include "platform/fs/Bundle.h"
#include "platform/graphics/ImageManifest.h"

#include <dlfcn.h>

namespace {

// The bundle of the module this code was loaded from: the folder of the plug-in, or of the executable that links
// the framework in.
const char moduleAnchor = 0;

std::shared_ptr<pf::Bundle> classBundle()
{
    Dl_info info {};
    if (dladdr(&moduleAnchor, &info) && info.dli_fname) {
        if (auto bundle
            = pf::Bundle::bundleWithPath(pf::String::fromUTF8Lossy(info.dli_fname).deletingLastPathComponent()))
            return bundle;
    }
    return pf::Bundle::mainBundle();
}

} // namespace

std::shared_ptr<pf::Image> GVVideoImageNamed(const pf::String& name)
{
    auto bundle = classBundle();
    pf::String path = bundle->pathForResource(name, "png");
    if (path.isNull())
        path = bundle->pathForResource(name + "@2x", "png");
    if (!path.isNull()) {
        if (auto image = pf::Image::contentsOfFile(path))
            return image->withName(name);
    }
    return pf::ImageManifest::placeholder(name);
}
