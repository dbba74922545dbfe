/*
 * Picks an orientation that a controller supports, prints the containment tree, names a backdrop
 * group per controller and answers size-class questions. The preferred orientation is found by
 * testing candidates with isSupportedInterfaceOrientation, one of them taken from
 * GVDeviceOrientation. The description reaches children through the gv_ containment functions, so
 * it shows whichever containment is in use. The only state kept is the group name, an associated
 * value of the controller.
 */
#include "framework/View Controllers/ViewController+GVAdditions.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/device/Device.h"
#include "platform/foundation/Format.h"
#include "platform/runtime/AssociatedObjects.h"

#include <vector>

namespace ViewController_GVAdditions {

namespace {

    // The association key is this constant's address, so the lookup and the store must both use
    // this object and not a copy.
    const pf::String kBackdropGroupName = "backdropGroupName";

    bool isInterfaceOrientation(int64_t value)
    {
        return value >= 1 && value <= 4;
    }

    // Serves here only to tell blank text from text with content; the lines that are kept keep
    // their own leading tabs.
    pf::String trimmed(const pf::String& text)
    {
        std::string bytes = text.utf8();
        size_t start = bytes.find_first_not_of(" \t\r\n");
        if (start == std::string::npos)
            return pf::String("");
        size_t end = bytes.find_last_not_of(" \t\r\n");
        return pf::String(bytes.substr(start, end - start + 1));
    }

} // namespace

pf::InterfaceOrientation GVDeviceOrientation(const pf::ViewController& controller)
{
    auto device = static_cast<int64_t>(pf::Device::current().orientation());
    if (isInterfaceOrientation(device))
        return static_cast<pf::InterfaceOrientation>(device);
    return controller.interfaceOrientation();
}

bool isSupportedInterfaceOrientation(pf::ViewController& controller, pf::InterfaceOrientation orientation)
{
    return controller.shouldAutorotateToInterfaceOrientation(orientation);
}

pf::InterfaceOrientation preferredInterfaceOrientationGivenOrientation(
    pf::ViewController& controller, pf::InterfaceOrientation orientation)
{
    if (isSupportedInterfaceOrientation(controller, orientation))
        return orientation;
    auto device = GVDeviceOrientation(controller);
    if (isSupportedInterfaceOrientation(controller, device))
        return device;
    // Reached when neither the given nor the device's orientation is supported. The last return
    // gives Portrait even when the controller refused it in this loop, so the result alone does
    // not prove support.
    for (auto candidate : { pf::InterfaceOrientation::Portrait, pf::InterfaceOrientation::LandscapeLeft,
             pf::InterfaceOrientation::LandscapeRight, pf::InterfaceOrientation::PortraitUpsideDown }) {
        if (isSupportedInterfaceOrientation(controller, candidate))
            return candidate;
    }
    return pf::InterfaceOrientation::Portrait;
}

// Each level indents the whole text of its children, so depth adds up without a level counter.
// With A holding B and B holding C, B returns B and, below it, one tab and C; A then puts a tab
// before both lines, which leaves C two tabs deep.
pf::String recursiveDescription(pf::ViewController& controller)
{
    std::string description = controller.description().utf8();
    auto children = ViewController_gv_ViewControllerContaining::gv_childViewControllers(controller);
    std::string joined;
    for (size_t i = 0; i < children.size(); ++i) {
        joined += recursiveDescription(*children[i]).utf8();
        if (i + 1 < children.size())
            joined += "\n";
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // The bound includes the size itself: with no children the text is empty, one pass sees an
    // empty line and drops it, and start becomes 1, which ends the loop.
    while (start <= joined.size()) {
        size_t end = joined.find('\n', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string line = joined.substr(start, end - start);
        if (!trimmed(pf::String(line)).isEmpty())
            lines.push_back(line);
        start = end + 1;
    }
    std::string collected;
    for (size_t i = 0; i < lines.size(); ++i) {
        collected += "\t" + lines[i];
        if (i + 1 < lines.size())
            collected += "\n";
    }
    if (!trimmed(pf::String(collected)).isEmpty())
        description += "\n" + collected;
    return pf::String(description);
}

pf::String _backdropBarGroupName(const pf::ViewController& controller)
{
    return pf::format("<%@:%p> Backdrop Group", controller.className(), static_cast<const void*>(&controller));
}

pf::String backdropGroupName(const pf::ViewController& controller)
{
    pf::Value stored = pf::associatedObject(controller, &kBackdropGroupName);
    // The made-up name contains the controller's address and is stored on first use, so later
    // calls return the same text.
    if (stored.isString())
        return stored.stringValue();
    pf::String name = _backdropBarGroupName(controller);
    pf::setAssociatedObject(controller, &kBackdropGroupName, pf::Value(name), pf::AssociationPolicy::RetainNonatomic);
    return name;
}

namespace {

    pf::UserInterfaceSizeClass horizontal(const pf::ViewController& controller)
    {
        return controller.traitCollection().horizontalSizeClass;
    }

    pf::UserInterfaceSizeClass vertical(const pf::ViewController& controller)
    {
        return controller.traitCollection().verticalSizeClass;
    }

} // namespace

// While the size class is Unspecified, both the compact and the regular test answer false, so a
// false from one does not imply the other.
bool isHorizontallySpecified(const pf::ViewController& c)
{
    return horizontal(c) != pf::UserInterfaceSizeClass::Unspecified;
}

bool isHorizontallyCompact(const pf::ViewController& c)
{
    return horizontal(c) == pf::UserInterfaceSizeClass::Compact;
}

bool isHorizontallyRegular(const pf::ViewController& c)
{
    return horizontal(c) == pf::UserInterfaceSizeClass::Regular;
}

bool isVerticallySpecified(const pf::ViewController& c)
{
    return vertical(c) != pf::UserInterfaceSizeClass::Unspecified;
}

bool isVerticallyCompact(const pf::ViewController& c)
{
    return vertical(c) == pf::UserInterfaceSizeClass::Compact;
}

bool isVerticallyRegular(const pf::ViewController& c)
{
    return vertical(c) == pf::UserInterfaceSizeClass::Regular;
}

} // namespace ViewController_GVAdditions
