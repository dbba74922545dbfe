#pragma once

#include "platform/foundation/Object.h"
#include "platform/notifications/Notification.h"
#include "podcasts/Classes/Database/MTLibraryChangeNotifier.h"

#include <memory>
#include <mutex>
#include <vector>

// Hands every save of a library context to the registered change notifiers, which it holds weakly.
class MTLibraryChangeMonitor : public pf::Object {
public:
    using NotifierTable = std::vector<std::weak_ptr<MTLibraryChangeNotifier>>;

    static std::shared_ptr<MTLibraryChangeMonitor> sharedInstance();
    std::shared_ptr<MTLibraryChangeMonitor> copy() { return sharedInstance(); }

    void addChangeNotifier(const std::shared_ptr<MTLibraryChangeNotifier>&);
    void removeChangeNotifier(const std::shared_ptr<MTLibraryChangeNotifier>&);
    // A did-save notification; the notifiers are called on the calling thread, outside the table's lock.
    void notify(const pf::Notification&);

    NotifierTable notifiers() const;
    void setNotifiers(NotifierTable);

    pf::String className() const override { return "MTLibraryChangeMonitor"; }

private:
    MTLibraryChangeMonitor() = default;

    mutable std::mutex m_lock;
    NotifierTable m_notifiers;
};
