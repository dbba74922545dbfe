/*
 * Decorates addMarginNote: so that, once the wrapped implementation has run, the layer kept for
 * the note is looked up and described. The element flag, label, value and traits are written onto
 * the layer by key. The controller's accessibility delegate is then asked for a container, which
 * is stored through the extension's association.
 */
#include "framework/Kestrun/KRCore/Annotations/KRMarginNotesController.h"
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/KRMarginNotesController+GVAccessibilityExtensions.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"

namespace {

constexpr const char* name = "KRMarginNotesControllerAccessibility";
constexpr const char* addSelector = "addMarginNote:";

// Each margin note's layer becomes a button the screen reader can find: the note's text, the annotation's label.
// A layer carries its accessibility settings as values of its free keys, under the names of the properties; its
// container, held weakly, apart.
class KRMarginNotesControllerAccessibility : public GVAccessibilitySafeCategory { };

void describeLayer(KRMarginNotesController& controller, const KRMarginNote& note, pf::Layer& layer)
{
    namespace ax = Object_GVAccessibilitySafeCategory;
    // Reading by key needs a platform object, so the annotation is cast to one; if the cast gives
    // null, the layer's value is left empty.
    auto annotation = std::dynamic_pointer_cast<pf::Object>(note.annotation());
    pf::String noteText = note.annotation() ? note.annotation()->annotationNote() : pf::String();
    pf::String label = GVAXStringForVariables(2, pf::Value(GVAXLocString("margin.note")), { pf::Value(noteText) });
    pf::Value value = annotation ? ax::gvaxValueForKey(*annotation, "accessibilityLabel") : pf::Value();
    layer.setValueForKey(pf::Value(true), "isAccessibilityElement");
    layer.setValueForKey(GVAXTextValue(label), "accessibilityLabel");
    // The annotation's own label becomes the layer's value, since the layer's label already
    // carries the note text. Anything but a string is stored as empty.
    layer.setValueForKey(value.isString() ? value : pf::Value(), "accessibilityValue");
    layer.setValueForKey(GVAXTraitsValue(pf::AccessibilityTraitButton), "accessibilityTraits");
    pf::ObjectRef delegateObject
        = KRMarginNotesController_GVAccessibilityExtensions::gvaxAccessibilityDelegate(controller);
    auto* delegate = dynamic_cast<KRMarginNotesControllerAccessibilityDelegate*>(delegateObject.get());
    auto container = delegate ? delegate->accessibilityContainerForMarginNoteLayersInMarginNotesController(controller)
                              : std::nullopt;
    // Without an answer, a container set earlier stays in place; an answer that holds a null
    // reference still replaces it.
    if (container)
        KRMarginNotesController_GVAccessibilityExtensions::gvaxSetAccessibilityContainerOfNoteLayer(layer, *container);
}

void describe(pf::ClassBuilder<KRMarginNotesControllerAccessibility>& builder)
{
    builder.anyReceiverMethod(addSelector, "v@:@", [](pf::Object* receiver, const pf::Arguments& arguments) {
        // The wrapped call comes first: the lookup below finds a layer only if one is already kept
        // for this note.
        GVAXPerformSuper(name, addSelector, receiver, arguments);
        // The layers are read typed; a receiver that keeps none gets no element.
        auto* controller = dynamic_cast<KRMarginNotesController*>(receiver);
        auto note = arguments.empty() ? nullptr : arguments[0].objectAs<KRMarginNote>();
        if (!controller || !note)
            return pf::Value();
        if (auto layer = controller->marginNoteLayers().objectForKey(note.get()))
            describeLayer(*controller, *note, *layer);
        return pf::Value();
    });
}

} // namespace

void registerKRMarginNotesControllerAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<KRMarginNotesControllerAccessibility>(
        registry, name, KRMarginNotesController::className_, &describe);
}
