/*
 * Registers the identifier and title keys for domain objects; the show and station classes name
 * this one as their superclass and add no keys.
 */
#include "platform/assistant/AssistantDomainObject.h"

#include "platform/runtime/ClassRegistry.h"

namespace pf {

PF_REGISTER_CLASS(AssistantDomainObject, "AssistantObject")
{
    builder.property("identifier", &AssistantDomainObject::identifier, &AssistantDomainObject::setIdentifier)
        .property("title", &AssistantDomainObject::title, &AssistantDomainObject::setTitle);
}

} // namespace pf
