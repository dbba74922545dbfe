#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <mutex>

namespace pf {
class AssistantDomainObject;
}

// A show or station of the podcast library snapshot. The subclasses say which assistant domain object it becomes
// and the scheme of that object's identifier.
class POPodcastModelObject : public pf::Object {
public:
    pf::String uuid() const;
    void setUuid(const pf::String&);
    pf::String title() const;
    void setTitle(const pf::String&);
    pf::IndexPath indexPath() const;
    void setIndexPath(const pf::IndexPath&);

    // A new, empty domain object of the kind this class turns into; null for the base class.
    virtual std::shared_ptr<pf::AssistantDomainObject> newSAMPObject() const;
    // Null for the base class.
    virtual pf::String uriScheme() const;

    // The domain object with identifier "<scheme>://device/<uuid>" and the title; null for the base class.
    std::shared_ptr<pf::AssistantDomainObject> SAMPCollection() const;

    pf::String description() const override;
    pf::String className() const override { return "POPodcastModelObject"; }

private:
    mutable std::mutex m_lock; // the fields are read and written whole from any thread
    pf::String m_uuid;
    pf::String m_title;
    pf::IndexPath m_indexPath;
};
