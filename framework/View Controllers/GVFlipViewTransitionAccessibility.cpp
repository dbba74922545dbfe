#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"

namespace {

constexpr const char* name = "GVFlipViewTransitionAccessibility";

// The flipped-open view keeps the screen reader to itself; the escape gesture flips it closed.
class GVFlipViewTransitionAccessibility : public GVAccessibilitySafeCategory { };

void describe(pf::ClassBuilder<GVFlipViewTransitionAccessibility>& builder)
{
    builder
        .anyReceiverMethod(
            "accessibilityViewIsModal", "B@:", [](pf::Object*, const pf::Arguments&) { return pf::Value(true); })
        .anyReceiverMethod("accessibilityPerformEscape", "B@:", [](pf::Object* receiver, const pf::Arguments&) {
            // Reading the key runs the transition's flipClosed.
            Object_GVAccessibilitySafeCategory::gvaxValueForKey(*receiver, "flipClosed");
            GVAXPostScreenChanged();
            return pf::Value(true);
        });
}

} // namespace

void registerGVFlipViewTransitionAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVFlipViewTransitionAccessibility>(
        registry, name, "GVFlipViewTransition", &describe);
}
