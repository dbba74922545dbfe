#include "framework/Kestrun/KRCore/Annotations/KRHighlightedTextLabel.h"
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/ui/TableView.h"

namespace {

constexpr const char* name = "KRHighlightedTextLabelAccessibility";

// The label speaks its annotation's selected text, and is no element of its own inside a table cell, whose own
// element speaks for the row.
class KRHighlightedTextLabelAccessibility : public GVAccessibilitySafeCategory { };

pf::String spokenLabel(pf::Object* receiver)
{
    namespace ax = Object_GVAccessibilitySafeCategory;
    pf::Value annotation = ax::gvaxValueForKey(*receiver, "annotation");
    if (!annotation.isObject())
        return pf::String();
    pf::Value selected = ax::gvaxValueForKey(*annotation.objectValue(), "annotationSelectedText");
    return selected.isString() ? selected.stringValue() : pf::String();
}

// Table cells are views of the platform's table, found up the superview chain: views name no accessibility
// container of their own, so the container chain would not reach the cell.
bool isInsideTableCell(pf::Object* receiver)
{
    auto* view = dynamic_cast<pf::View*>(receiver);
    for (auto up = view ? view->superview() : nullptr; up; up = up->superview()) {
        if (dynamic_cast<pf::TableViewCell*>(up.get()))
            return true;
    }
    return false;
}

void describe(pf::ClassBuilder<KRHighlightedTextLabelAccessibility>& builder)
{
    builder
        .anyReceiverMethod("accessibilityLabel",
            "@@:", [](pf::Object* receiver, const pf::Arguments&) { return GVAXTextValue(spokenLabel(receiver)); })
        .anyReceiverMethod("isAccessibilityElement", "B@:", [](pf::Object* receiver, const pf::Arguments&) {
            if (isInsideTableCell(receiver))
                return pf::Value(false);
            auto* view = dynamic_cast<pf::View*>(receiver);
            pf::String label = view ? view->accessibilityLabel() : spokenLabel(receiver);
            return pf::Value(label.length() != 0);
        });
}

} // namespace

void registerKRHighlightedTextLabelAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<KRHighlightedTextLabelAccessibility>(
        registry, name, KRHighlightedTextLabel::className_, &describe);
}
