#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRMarginNotesController.h"
#include "platform/foundation/Object.h"

#include <optional>

// Answers, for the screen reader, the container the margin-note layers of a controller belong to. Optional: a
// delegate that does not answer (nullopt) leaves the layers without a container.
class KRMarginNotesControllerAccessibilityDelegate {
public:
    virtual ~KRMarginNotesControllerAccessibilityDelegate() = default;
    virtual std::optional<pf::ObjectRef> accessibilityContainerForMarginNoteLayersInMarginNotesController(
        KRMarginNotesController&)
    {
        return std::nullopt;
    }
};

// The controller's accessibility delegate: an object that also adopts the protocol above, held weakly as an
// associated value of the controller. Main thread only.
namespace KRMarginNotesController_GVAccessibilityExtensions {

pf::ObjectRef gvaxAccessibilityDelegate(const KRMarginNotesController&);
void gvaxSetAccessibilityDelegate(const KRMarginNotesController&, const pf::ObjectRef& delegate);

// The screen-reader container of a margin note's layer, held weakly by the layer (the container usually owns the
// tree the layer is in). The layer's other accessibility settings are values of its free keys.
pf::ObjectRef gvaxAccessibilityContainerOfNoteLayer(const pf::Layer&);
void gvaxSetAccessibilityContainerOfNoteLayer(const pf::Layer&, const pf::ObjectRef& container);

} // namespace KRMarginNotesController_GVAccessibilityExtensions
