/*
 * Keeps two unowned references as associated values, one on the controller and one on a note
 * layer, so neither class needs a field for them.
 */
#include "framework/View Controllers/KRMarginNotesController+GVAccessibilityExtensions.h"
#include "platform/runtime/AssociatedObjects.h"

namespace KRMarginNotesController_GVAccessibilityExtensions {

namespace {

    // Only the addresses of these two serve as keys; their values are equal and play no part, so
    // they must stay separate objects.
    const char delegateKey = 0;
    const char containerKey = 0;

} // namespace

pf::ObjectRef gvaxAccessibilityDelegate(const KRMarginNotesController& controller)
{
    return pf::associatedObject(controller, &delegateKey).objectValue();
}

void gvaxSetAccessibilityDelegate(const KRMarginNotesController& controller, const pf::ObjectRef& delegate)
{
    // Assign takes no ownership, so the delegate has to be kept alive elsewhere.
    pf::setAssociatedObject(controller, &delegateKey, pf::Value(delegate), pf::AssociationPolicy::Assign);
}

pf::ObjectRef gvaxAccessibilityContainerOfNoteLayer(const pf::Layer& layer)
{
    return pf::associatedObject(layer, &containerKey).objectValue();
}

void gvaxSetAccessibilityContainerOfNoteLayer(const pf::Layer& layer, const pf::ObjectRef& container)
{
    pf::setAssociatedObject(layer, &containerKey, pf::Value(container), pf::AssociationPolicy::Assign);
}

} // namespace KRMarginNotesController_GVAccessibilityExtensions
