#pragma once

#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObjectModel.h"

#include <functional>
#include <map>
#include <mutex>

namespace pf {

// Models are declared in code, so a model "resource" is a name registered with a function that builds the model.
// Each name builds its model once; later look-ups answer the same model. Any thread may use the registry.
class ManagedObjectModelRegistry {
public:
    using Factory = std::function<ManagedObjectModelRef()>;

    static ManagedObjectModelRegistry& shared();

    // Replaces an earlier registration of the name (and forgets the model it built).
    void registerModel(const String& name, Factory);
    void unregisterModel(const String& name);
    bool hasModel(const String& name) const;
    // Null for a name nobody registered.
    ManagedObjectModelRef modelNamed(const String& name);

private:
    struct Entry {
        Factory factory;
        ManagedObjectModelRef model;
    };
    mutable std::mutex m_lock;
    std::map<String, Entry> m_entries;
};

} // namespace pf
