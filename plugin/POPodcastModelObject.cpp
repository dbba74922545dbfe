#include "plugin/POPodcastModelObject.h"

#include "platform/assistant/AssistantDomainObject.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/URL.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POConstants.h"

pf::String POPodcastModelObject::uuid() const
{
    std::lock_guard lock(m_lock);
    return m_uuid;
}

void POPodcastModelObject::setUuid(const pf::String& uuid)
{
    std::lock_guard lock(m_lock);
    m_uuid = uuid;
}

pf::String POPodcastModelObject::title() const
{
    std::lock_guard lock(m_lock);
    return m_title;
}

void POPodcastModelObject::setTitle(const pf::String& title)
{
    std::lock_guard lock(m_lock);
    m_title = title;
}

pf::IndexPath POPodcastModelObject::indexPath() const
{
    std::lock_guard lock(m_lock);
    return m_indexPath;
}

void POPodcastModelObject::setIndexPath(const pf::IndexPath& indexPath)
{
    std::lock_guard lock(m_lock);
    m_indexPath = indexPath;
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
    return pf::format("%@ (%p) title: %@, index path: %@, uuid, %@", className(), static_cast<const void*>(this),
        title(), indexPath().description(), uuid());
}

PF_REGISTER_CLASS(POPodcastModelObject, "")
{
}
