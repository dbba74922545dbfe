/*
 * Creates the one MTLibrary on first use and forwards context requests and the URL check to MTDB.
 * Under one lock, sharedInstance registers the defaults, constructs the object and then runs init,
 * so callers only get a finished instance. init subscribes to defaults changes, and the destructor
 * ends that subscription.
 */
#include "podcasts/Classes/Database/MTLibrary.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Testing.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTPreferences.h"

#include <mutex>

namespace {

// Guards shared. It is not recursive, so nothing that runs during creation may call sharedInstance
// again, or the thread would deadlock.
std::mutex sharedLock;
std::shared_ptr<MTLibrary> shared;

} // namespace

void MTLibrary::initialize()
{
    MTPreferences::registerDefaults();
}

std::shared_ptr<MTLibrary> MTLibrary::sharedInstance()
{
    static std::once_flag classInitialization;
    std::call_once(classInitialization, [] {
        pf::testing::registerSharedInstanceReset("MTLibrary", [] {
            // Declared before the guard, so it is destroyed after the lock is released, and a
            // destructor run from here doesn't hold sharedLock.
            std::shared_ptr<MTLibrary> dropped;
            std::lock_guard guard(sharedLock);
            dropped.swap(shared);
        });
    });
    std::lock_guard guard(sharedLock);
    if (!shared) {
        // Also after a test reset, which may have dropped the registered defaults with the shared suite.
        initialize();
        shared = std::shared_ptr<MTLibrary>(new MTLibrary);
        // A separate step because weak_from_this yields nothing until a shared_ptr owns the
        // object, which is not yet so in the constructor.
        shared->init();
    }
    return shared;
}

void MTLibrary::init()
{
    // A strong capture would let the observer keep the library alive, and the destructor that
    // removes the observer would not run.
    std::weak_ptr<pf::Object> weakSelf = weak_from_this();
    m_defaultsObserver = pf::NotificationCenter::defaultCenter()->addObserver(
        pf::UserDefaults::didChangeNotification, nullptr, nullptr, [weakSelf](const pf::Notification& notification) {
            if (auto self = std::static_pointer_cast<MTLibrary>(weakSelf.lock()))
                self->_userDefaultsDidChange(notification);
        });
}

MTLibrary::~MTLibrary()
{
    if (m_defaultsObserver)
        pf::NotificationCenter::defaultCenter()->removeObserver(m_defaultsObserver);
}

bool MTLibrary::isSupportedUrlString(const pf::String& string)
{
    return MTDB::isSupportedUrlString(string);
}

MTManagedObjectContextRef MTLibrary::mainOrPrivateContext() const
{
    return MTDB::sharedInstance()->mainOrPrivateContext();
}

MTManagedObjectContextRef MTLibrary::mainQueueContext() const
{
    return MTDB::sharedInstance()->mainQueueContext();
}

MTManagedObjectContextRef MTLibrary::privateQueueContext() const
{
    return MTDB::sharedInstance()->privateQueueContext();
}

MTManagedObjectContextRef MTLibrary::importContext() const
{
    return MTDB::sharedInstance()->importContext();
}

MTManagedObjectContextRef MTLibrary::resetableImportContext() const
{
    return MTDB::sharedInstance()->resetableImportContext();
}

MTManagedObjectContextRef MTLibrary::drivloContext() const
{
    return MTDB::sharedInstance()->drivloContext();
}

MTManagedObjectContextRef MTLibrary::storeContext() const
{
    return MTDB::sharedInstance()->storeContext();
}
