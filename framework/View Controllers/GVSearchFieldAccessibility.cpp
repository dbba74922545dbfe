/*
 * Makes GVSearchField report the search-field trait, by registering a category whose
 * accessibilityTraits handler adds that bit to the answer of the super call.
 */
#include "framework/View Controllers/GVAccessibilityDecorations.h"

namespace {

constexpr const char* name = "GVSearchFieldAccessibility";

// The framework's search field is announced as one.
class GVSearchFieldAccessibility : public GVAccessibilitySafeCategory { };

void describe(pf::ClassBuilder<GVSearchFieldAccessibility>& builder)
{
    builder.anyReceiverMethod("accessibilityTraits", "Q@:", [](pf::Object* receiver, const pf::Arguments& arguments) {
        // The earlier answer is the starting point, since returning the new trait alone would drop
        // the bits already set.
        uint64_t traits = GVAXPerformSuper(name, "accessibilityTraits", receiver, arguments).uint64Value();
        return GVAXTraitsValue(traits | pf::AccessibilityTraitSearchField);
    });
}

} // namespace

void registerGVSearchFieldAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVSearchFieldAccessibility>(
        registry, name, "GVSearchField", &describe);
}
