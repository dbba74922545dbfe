/*
 * Keeps two sync switches in the standard user defaults and tells observers about each write made
 * through the setters. Getters and setters go through defaults(), which first makes sure both
 * switches are registered as true. A setter calls the observers before and after the write, on its
 * own thread, with the property's name rather than the defaults key.
 */
#include "framework/CloudSync/GVSyncUserDefaults.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/Dictionary.h"

#include <map>
#include <mutex>
#include <vector>

const char* const GVAltoskEnabledForAnnotations = "ZBAltoskEnabled";
const char* const GVAltoskEnabledForCollections = "ZBAltoskEnabled.Collections";

namespace {

struct Observers {
    std::mutex lock;
    uint64_t next { 1 };
    std::map<uint64_t, GVSyncUserDefaults::ChangeObserver> byToken;
};

Observers& observers()
{
    static Observers instance;
    return instance;
}

void notify(const pf::String& key, bool prior)
{
    // Observers are copied under the lock and called after it is released, so an observer may add
    // or remove observers without deadlock. One removed during a notification can still be called
    // from the copy.
    std::vector<GVSyncUserDefaults::ChangeObserver> copy;
    {
        auto& o = observers();
        std::lock_guard guard(o.lock);
        for (auto& [token, observer] : o.byToken)
            copy.push_back(observer);
    }
    for (auto& observer : copy)
        observer(key, prior);
}

std::shared_ptr<pf::UserDefaults> defaults()
{
    GVSyncUserDefaults::initialize();
    return pf::UserDefaults::standard();
}

void setSwitch(const char* defaultsKey, const char* property, bool value)
{
    auto store = defaults();
    // The new value is not compared with the old one, so writing the same value notifies too.
    notify(property, true);
    store->setBool(value, defaultsKey);
    notify(property, false);
}

} // namespace

void GVSyncUserDefaults::initialize()
{
    // Once per standard defaults object: tests (and a reset of the defaults) may replace it.
    static std::mutex lock;
    // A weak pointer does not keep a replaced defaults object alive, and unlike a raw address it
    // cannot match a new object placed at the old address.
    static std::weak_ptr<pf::UserDefaults> registeredIn;
    auto standard = pf::UserDefaults::standard();
    std::lock_guard guard(lock);
    if (registeredIn.lock() == standard)
        return;
    standard->registerDefaults(
        pf::Dictionary { { GVAltoskEnabledForAnnotations, true }, { GVAltoskEnabledForCollections, true } });
    registeredIn = standard;
}

bool GVSyncUserDefaults::isAnnotationSyncEnabled()
{
    return defaults()->boolForKey(GVAltoskEnabledForAnnotations);
}

void GVSyncUserDefaults::setAnnotationSyncEnabled(bool value)
{
    setSwitch(GVAltoskEnabledForAnnotations, "isAnnotationSyncEnabled", value);
}

bool GVSyncUserDefaults::isCollectionSyncEnabled()
{
    return defaults()->boolForKey(GVAltoskEnabledForCollections);
}

void GVSyncUserDefaults::setCollectionSyncEnabled(bool value)
{
    setSwitch(GVAltoskEnabledForCollections, "isCollectionSyncEnabled", value);
}

uint64_t GVSyncUserDefaults::addChangeObserver(ChangeObserver observer)
{
    auto& o = observers();
    std::lock_guard guard(o.lock);
    // Tokens count up from 1 and order the map, so observers are called in the order they were
    // added.
    uint64_t token = o.next++;
    o.byToken[token] = std::move(observer);
    return token;
}

void GVSyncUserDefaults::removeChangeObserver(uint64_t token)
{
    auto& o = observers();
    std::lock_guard guard(o.lock);
    o.byToken.erase(token);
}
