/*
 * Turns a snapshot entry into the assistant's object: SAMPCollection asks the subclass for an
 * empty object and a scheme, then adds identifier and title.
 */
#include "plugin/POPodcastModelObject.h"

#include "platform/assistant/AssistantDomainObject.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/URL.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POConstants.h"

POPodcastModelObject::POPodcastModelObject(pf::String uuid, pf::String title)
    : m_uuid(std::move(uuid))
    , m_title(std::move(title))
{
}

std::shared_ptr<pf::AssistantDomainObject> POPodcastModelObject::newSAMPObject() const
{
    return nullptr;
}

pf::String POPodcastModelObject::uriScheme() const
{
    return pf::String();
}

std::shared_ptr<pf::AssistantDomainObject> POPodcastModelObject::SAMPCollection() const
{
    auto object = newSAMPObject();
    // The base class stops here, before its null scheme could get into an identifier.
    if (!object)
        return nullptr;
    object->setIdentifier(pf::URL::fromString(pf::format("%@://device/%@", uriScheme(), uuid())));
    object->setTitle(title());
    POLogInitIfNeeded();
    POLogContextCommand.info("Returning SAMPCollection %@", pf::Private(object));
    return object;
}

pf::String POPodcastModelObject::description() const
{
    // The getters take the non-recursive m_lock one at a time, so this must not run with the lock
    // held, and the values may stem from different moments.
    return pf::format("%@ (%p) title: %@, index path: %@, uuid, %@", className(), static_cast<const void*>(this),
        title(), indexPath().description(), uuid());
}

PF_REGISTER_CLASS(POPodcastModelObject, "")
{
}
