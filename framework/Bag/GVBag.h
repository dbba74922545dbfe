#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/notifications/NotificationCenter.h"

#include <memory>
#include <mutex>
#include <optional>

// The framework's remote configuration: a property list fetched from a URL, cached on disk as downloaded, read by
// key. Its "BASE" dictionary holds the settings; a dictionary under the running application's version overrides
// entries of it. The bag refreshes itself in the background when its copy is older than nine tenths of the
// refresh interval and its host is reachable: checked by a timer ten times per interval, on every read, on the
// return to the foreground and on reachability changes. Fetches, parsing and cache writes run on the bag's serial
// queue; values are replaced whole, so readers on any thread see the old or the new settings.
class GVBag : public pf::Object {
public:
    static constexpr double defaultRefreshInterval = 21600; // 6 hours

    // Reads the cached copy on the calling thread and starts the refresh timer, which runs as long as the bag lives.
    static std::shared_ptr<GVBag> initWithBagURL(const pf::URL&, double refreshInterval = defaultRefreshInterval);
    ~GVBag() override;

    pf::String className() const override { return "GVBag"; }

    // Each read first asks for an update when the copy is stale.
    pf::Value valueForKey(const pf::String& key);
    pf::Value valueForKeyPath(const pf::String& keyPath);
    pf::Value valueForKey(const pf::String& key, const pf::Value& defaultValue);
    pf::Value valueForKeyPath(const pf::String& keyPath, const pf::Value& defaultValue);

    bool bagNeedsUpdating() const;
    void dispatchUpdateBagIfNecessary();
    // Runs on the bag's queue.
    void updateBagIfNecessary();
    void scheduleBagUpdates();
    void loadBagFromCache();
    // The effective settings of a document; nothing when it is not a bag document.
    std::optional<pf::Dictionary> parseBagValuesFromData(const pf::Data&) const;
    // The same for a given application version: the root and "BASE" must be dictionaries, and only a dictionary
    // under the version overrides.
    static std::optional<pf::Dictionary> parseBagDocument(const pf::Data&, const pf::String& appVersion);
    // "<caches>/GVBag/<MD5 of the URL>/bag.plist"; the folder is made on first use (InternalInconsistencyException
    // when it cannot be).
    pf::String cacheFilePath();

    const pf::URL& bagURL() const { return m_bagURL; }
    double refreshInterval() const;
    void setRefreshInterval(double);
    std::optional<pf::Dictionary> values() const;
    void setValues(std::optional<pf::Dictionary>);
    pf::String appVersion() const;
    void setAppVersion(const pf::String&);
    std::optional<pf::Date> lastFetchDate() const;
    const pf::dispatch::QueueRef& queue() const { return m_queue; }

    // Use initWithBagURL(); public only for make_shared.
    GVBag(const pf::URL&, double refreshInterval);

private:
    pf::URL m_bagURL;
    pf::dispatch::QueueRef m_queue;
    mutable std::mutex m_lock; // the fields below
    double m_refreshInterval;
    std::optional<pf::Dictionary> m_values;
    pf::String m_appVersion;
    std::optional<pf::Date> m_lastFetchDate;
    pf::String m_cacheFilePath;
    std::shared_ptr<pf::dispatch::TimerSource> m_timer;
    pf::NotificationCenter::Token m_foregroundObserver;
    pf::NotificationCenter::Token m_reachabilityObserver;
};
