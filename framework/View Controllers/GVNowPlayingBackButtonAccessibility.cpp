/*
 * Wraps the class-side factory method of the now-playing back button and tags the button it
 * returns with a fixed identification.
 */
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"

namespace {

constexpr const char* name = "GVNowPlayingBackButtonAccessibility";

// Marks each now-playing back button, so that the screen reader's code can tell it apart.
class GVNowPlayingBackButtonAccessibility : public GVAccessibilitySafeCategory { };

void describe(pf::ClassBuilder<GVNowPlayingBackButtonAccessibility>& builder)
{
    builder.classMethod("button", "@#:", [](const pf::Arguments& arguments) {
        // The factory belongs to the class, so there is no instance to pass as receiver and the
        // lookup is told to use the class side.
        pf::Value button = GVAXPerformSuper(name, "button", nullptr, arguments, pf::MethodSide::Class);
        // A result that is not an object is passed back untagged.
        if (button.isObject())
            Object_GVAccessibilitySafeCategory::gvaxSetIdentification(*button.objectValue(), "NowPlayingBackButton");
        return button;
    });
}

} // namespace

void registerGVNowPlayingBackButtonAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVNowPlayingBackButtonAccessibility>(
        registry, name, "GVNowPlayingBackButton", &describe);
}
