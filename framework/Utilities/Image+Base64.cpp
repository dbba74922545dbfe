/*
 * Looks up a named image, encodes it as PNG and then as Base64 text, with a null string when
 * either of the first two steps gives nothing.
 */
#include "framework/Utilities/Data+Base64.h"
#include "framework/Utilities/Image+Base64.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Image.h"

namespace Image_Base64 {

pf::String base64ImageNamed(const pf::String& name)
{
    auto image = pf::Image::named(name);
    if (!image)
        return pf::String();
    pf::Data png = image->pngData();
    if (png.isEmpty())
        return pf::String();
    return pf::format("data:image/png;base64,%@", Data_Base64::base64Encoding(png));
}

} // namespace Image_Base64
