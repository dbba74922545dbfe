#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <mutex>
#include <utility>

namespace pf {
class AssistantDomainObject;
}

// A show or station of the podcast library snapshot. The subclasses say which assistant domain object it becomes
// and the scheme of that object's identifier.
class POPodcastModelObject : public pf::Object {
public:
    POPodcastModelObject() = default;
    POPodcastModelObject(pf::String uuid, pf::String title);

    pf::String uuid() const { return load(m_uuid); }
    void setUuid(pf::String uuid) { store(m_uuid, std::move(uuid)); }
    pf::String title() const { return load(m_title); }
    void setTitle(pf::String title) { store(m_title, std::move(title)); }
    pf::IndexPath indexPath() const { return load(m_indexPath); }
    void setIndexPath(pf::IndexPath indexPath) { store(m_indexPath, std::move(indexPath)); }

    // A new, empty domain object of the kind this class turns into; null for the base class.
    virtual std::shared_ptr<pf::AssistantDomainObject> newSAMPObject() const;
    // Null for the base class.
    virtual pf::String uriScheme() const;

    // The domain object with identifier "<scheme>://device/<uuid>" and the title; null for the base class.
    std::shared_ptr<pf::AssistantDomainObject> SAMPCollection() const;

    pf::String description() const override;
    pf::String className() const override { return "POPodcastModelObject"; }

private:
    template <typename T> T load(const T& field) const
    {
        std::lock_guard lock(m_lock);
        return field;
    }
    template <typename T> void store(T& field, T value)
    {
        std::unique_lock lock(m_lock);
        std::swap(field, value);
        lock.unlock(); // the old value is released outside the lock
    }

    // Each property is read and written whole from any thread; one lock serves the three, as a snapshot holds tens of
    // thousands of these objects.
    mutable std::mutex m_lock;
    pf::String m_uuid;
    pf::String m_title;
    pf::IndexPath m_indexPath;
};
