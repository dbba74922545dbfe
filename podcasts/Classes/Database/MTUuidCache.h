#pragma once

#include "platform/foundation/Object.h"
#include "platform/persistence/ManagedObjectID.h"

#include <mutex>
#include <unordered_map>

// A context's cache of uuid strings to permanent object ids. It stands for an evicting memory cache: callers treat
// a miss as "ask the store", never as "no such object".
class MTUuidCache : public pf::Object {
public:
    pf::ManagedObjectIDRef objectForKey(const pf::String& uuid) const;
    void setObject(const pf::ManagedObjectIDRef&, const pf::String& uuid);
    void removeObjectForKey(const pf::String& uuid);
    void removeAllObjects();
    size_t count() const;

    pf::String className() const override { return "MTUuidCache"; }

private:
    mutable std::mutex m_lock;
    std::unordered_map<pf::String, pf::ManagedObjectIDRef> m_objects;
};
