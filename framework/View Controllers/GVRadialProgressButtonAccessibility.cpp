/*
 * Adds spoken accessibility answers to GVRadialProgressButton by registering a category class
 * under that name. describe installs the handlers for label, traits, hint and value, and those
 * that depend on the button's state read it by key when they are asked. Nothing is cached here, so
 * a change of progress or selection shows up at the next query.
 */
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"

namespace {

constexpr const char* name = "GVRadialProgressButtonAccessibility";

// The download button speaks what it does and how far the download is.
class GVRadialProgressButtonAccessibility : public GVAccessibilitySafeCategory { };

void describe(pf::ClassBuilder<GVRadialProgressButtonAccessibility>& builder)
{
    namespace ax = Object_GVAccessibilitySafeCategory;
    builder
        .anyReceiverMethod("accessibilityLabel", "@@:",
            [](pf::Object*, const pf::Arguments&) { return GVAXTextValue(GVAXLocString("download.progress.label")); })
        .anyReceiverMethod("accessibilityTraits", "Q@:",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                // The answer from the super call is fetched first and the new bit is OR-ed into
                // it, so traits the button already reports are kept.
                uint64_t traits = GVAXPerformSuper(name, "accessibilityTraits", receiver, arguments).uint64Value();
                return GVAXTraitsValue(traits | pf::AccessibilityTraitUpdatesFrequently);
            })
        .anyReceiverMethod("accessibilityHint", "@@:",
            [](pf::Object* receiver, const pf::Arguments&) {
                bool selected = ax::gvaxBoolForKey(*receiver, "selected");
                return GVAXTextValue(GVAXLocString(selected ? "tap.to.resume.hint" : "tap.to.resume.pause"));
            })
        .anyReceiverMethod("accessibilityValue", "@@:", [](pf::Object* receiver, const pf::Arguments&) {
            // A button without a superview answers an empty value, so no percentage is spoken for
            // one that is outside a view hierarchy.
            if (!ax::gvaxValueForKey(*receiver, "superview").isObject())
                return pf::Value();
            float progress = static_cast<float>(ax::gvaxValueForKey(*receiver, "_progress").doubleValue());
            return GVAXTextValue(GVAXFormatPercentage(0, progress));
        });
}

} // namespace

void registerGVRadialProgressButtonAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVRadialProgressButtonAccessibility>(
        registry, name, "GVRadialProgressButton", &describe);
}
