#pragma once

#include "platform/foundation/String.h"

namespace pf {

// The uniform type identifiers the platform knows: MIME types to identifiers, and which identifiers conform to
// which (an identifier conforms to itself and to every ancestor). Fixed tables; safe for concurrent use.
namespace TypeRegistry {

    // The preferred identifier of a MIME type (letter case ignored, parameters after ";" ignored); a "dyn." identifier
    // that conforms to nothing for an unregistered type; null for a null or empty type.
    String preferredIdentifierForMIMEType(const String& mimeType);
    bool conformsTo(const String& identifier, const String& parentIdentifier);

} // namespace TypeRegistry

} // namespace pf
