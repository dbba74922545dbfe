#pragma once

#include "platform/dispatch/AtomicValue.h"
#include "platform/foundation/IndexPath.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

namespace pf {
class AssistantDomainObject;
}

// A show or station of the podcast library snapshot. The subclasses say which assistant domain object it becomes
// and the scheme of that object's identifier.
class POPodcastModelObject : public pf::Object {
public:
    pf::String uuid() const { return m_uuid.load(); }
    void setUuid(const pf::String& uuid) { m_uuid.store(uuid); }
    pf::String title() const { return m_title.load(); }
    void setTitle(const pf::String& title) { m_title.store(title); }
    pf::IndexPath indexPath() const { return m_indexPath.load(); }
    void setIndexPath(const pf::IndexPath& indexPath) { m_indexPath.store(indexPath); }

    // A new, empty domain object of the kind this class turns into; null for the base class.
    virtual std::shared_ptr<pf::AssistantDomainObject> newSAMPObject() const;
    // Null for the base class.
    virtual pf::String uriScheme() const;

    // The domain object with identifier "<scheme>://device/<uuid>" and the title; null for the base class.
    std::shared_ptr<pf::AssistantDomainObject> SAMPCollection() const;

    pf::String description() const override;
    pf::String className() const override { return "POPodcastModelObject"; }

private:
    // Read and written whole from any thread.
    pf::AtomicValue<pf::String> m_uuid;
    pf::AtomicValue<pf::String> m_title;
    pf::AtomicValue<pf::IndexPath> m_indexPath;
};
