#pragma once

#include "platform/foundation/Set.h"
#include "platform/persistence/ManagedObjectContext.h"

// Told by MTLibraryChangeMonitor what a save of a library context did. Each set holds the saved managed objects;
// an operation a notifier does not need is left as it is.
class MTLibraryChangeNotifier {
public:
    virtual ~MTLibraryChangeNotifier() = default;
    virtual void contextDidDeleteObjects(pf::ManagedObjectContext&, const pf::Set&) { }
    virtual void contextDidUpdateObjects(pf::ManagedObjectContext&, const pf::Set&) { }
    virtual void contextDidInsertObjects(pf::ManagedObjectContext&, const pf::Set&) { }
};
