#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"

namespace {

constexpr const char* name = "GVAccessibilityLabelAccessibility";

// The platform's label: a text shown as characters with blanks between them is spoken as one word again.
class GVAccessibilityLabelAccessibility : public GVAccessibilitySafeCategory { };

// A single blank between two characters goes; the second blank of a pair stays.
pf::String joinSeparatedCharacters(const pf::String& label)
{
    std::u16string joined;
    const std::u16string& chars = label.characters();
    for (size_t k = 0; k < chars.size(); ++k) {
        if (k == 0 || chars[k] != u' ' || chars[k - 1] == u' ')
            joined.push_back(chars[k]);
    }
    return pf::String(joined);
}

void describe(pf::ClassBuilder<GVAccessibilityLabelAccessibility>& builder)
{
    builder.anyReceiverMethod("accessibilityLabel", "@@:", [](pf::Object* receiver, const pf::Arguments& arguments) {
        pf::Value label = GVAXPerformSuper(name, "accessibilityLabel", receiver, arguments);
        if (Object_GVAccessibilitySafeCategory::gvaxIdentification(*receiver) != pf::String("LabelWithSeparatedChars"))
            return label;
        return pf::Value(joinSeparatedCharacters(label.isString() ? label.stringValue() : pf::String("")));
    });
}

} // namespace

void registerGVAccessibilityLabelAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVAccessibilityLabelAccessibility>(
        registry, name, "Label", &describe);
}
