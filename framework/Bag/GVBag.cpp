/*
 * Serves configuration values from memory and refreshes them from a URL in the background. Lookups
 * answer at once from the current values and, if these are due, queue an update on m_queue; a
 * timer, a return to the foreground and a reachability change lead to the same update. A fetched
 * body is written to the cache file, parsed, and then replaces the values. Since callers and the
 * queue share the state, m_lock guards the values, fetch date, interval, version, cache path and
 * timer.
 */
#include "framework/Bag/GVBag.h"

#include "framework/Networking/QXTReachability.h"
#include "framework/Utilities/Data+GVAdditions.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/log/Log.h"
#include "platform/net/URLSession.h"
#include "platform/notifications/ApplicationNotifications.h"
#include "platform/plist/PropertyList.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Server answers and URLs may carry user data: they are logged as private arguments.
const pf::Log& bagLog()
{
    static const pf::Log log = pf::Log::create("com.vornel.podcasts.gvframeworks", "Podcasts");
    return log;
}

constexpr double requestTimeout = 30;

} // namespace

std::shared_ptr<GVBag> GVBag::initWithBagURL(const pf::URL& url, double refreshInterval)
{
    // The bag must be owned by a shared_ptr before the steps below, because scheduleBagUpdates
    // calls shared_from_this.
    auto bag = std::make_shared<GVBag>(url, refreshInterval);
    // The observer blocks hold the bag weakly; a strong reference would keep it alive and its
    // destructor, which removes them, would not run.
    std::weak_ptr<GVBag> weakBag = bag;
    auto update = [weakBag](const pf::Notification&) {
        if (auto strong = weakBag.lock())
            strong->dispatchUpdateBagIfNecessary();
    };
    auto center = pf::NotificationCenter::defaultCenter();
    bag->m_foregroundObserver
        = center->addObserver(pf::ApplicationWillEnterForegroundNotification, nullptr, nullptr, update);
    bag->m_reachabilityObserver = center->addObserver(kReachabilityChangedNotification, nullptr, nullptr, update);
    // The cache comes before the timer, whose first tick is immediate: with the cached date in
    // place, a recent cache spares the fetch.
    bag->loadBagFromCache();
    bag->scheduleBagUpdates();
    return bag;
}

GVBag::GVBag(const pf::URL& url, double refreshInterval)
    : m_bagURL(url)
    , m_refreshInterval(refreshInterval)
{
    char label[64];
    std::snprintf(label, sizeof(label), "com.vornel.MelvikMobile.GVBag.%p", static_cast<void*>(this));
    m_queue = pf::dispatch::Queue::create(label);
    m_appVersion = pf::Bundle::mainBundle()->infoDictionary()[pf::Bundle::ShortVersionKey].stringValue();
}

// Blocks queued by dispatchUpdateBagIfNecessary hold the bag, so the last reference may be dropped
// on m_queue and this may run there.
GVBag::~GVBag()
{
    if (m_timer)
        m_timer->cancel();
    auto center = pf::NotificationCenter::defaultCenter();
    if (m_foregroundObserver)
        center->removeObserver(m_foregroundObserver);
    if (m_reachabilityObserver)
        center->removeObserver(m_reachabilityObserver);
}

double GVBag::refreshInterval() const
{
    std::lock_guard guard(m_lock);
    return m_refreshInterval;
}

// Staleness follows the new interval at once, but the timer keeps the period it was given in
// scheduleBagUpdates.
void GVBag::setRefreshInterval(double interval)
{
    std::lock_guard guard(m_lock);
    m_refreshInterval = interval;
}

std::optional<pf::Dictionary> GVBag::values() const
{
    std::lock_guard guard(m_lock);
    return m_values;
}

void GVBag::setValues(std::optional<pf::Dictionary> values)
{
    std::lock_guard guard(m_lock);
    m_values = std::move(values);
}

pf::String GVBag::appVersion() const
{
    std::lock_guard guard(m_lock);
    return m_appVersion;
}

// The values already parsed stay as they are; the new version counts from the next parse.
void GVBag::setAppVersion(const pf::String& version)
{
    std::lock_guard guard(m_lock);
    m_appVersion = version;
}

std::optional<pf::Date> GVBag::lastFetchDate() const
{
    std::lock_guard guard(m_lock);
    return m_lastFetchDate;
}

// The update runs later on the queue, so this call still answers from the old values, or with none
// if no bag has been loaded.
pf::Value GVBag::valueForKey(const pf::String& key)
{
    dispatchUpdateBagIfNecessary();
    auto current = values();
    return current ? (*current)[key] : pf::Value();
}

pf::Value GVBag::valueForKeyPath(const pf::String& keyPath)
{
    dispatchUpdateBagIfNecessary();
    auto current = values();
    if (!current)
        return pf::Value();
    // A key path walks nested dictionaries; anything else on the way answers nothing.
    pf::Value value(*current);
    for (auto& key : keyPath.components(".")) {
        if (!value.isDictionary())
            return pf::Value();
        // The entry is taken out before value is replaced, because value holds the dictionary
        // being read.
        pf::Value next = value.dictionaryValue()[key];
        value = std::move(next);
    }
    return value;
}

pf::Value GVBag::valueForKey(const pf::String& key, const pf::Value& defaultValue)
{
    pf::Value value = valueForKey(key);
    return value.isNone() ? defaultValue : value;
}

pf::Value GVBag::valueForKeyPath(const pf::String& keyPath, const pf::Value& defaultValue)
{
    pf::Value value = valueForKeyPath(keyPath);
    return value.isNone() ? defaultValue : value;
}

bool GVBag::bagNeedsUpdating() const
{
    std::lock_guard guard(m_lock);
    if (!m_lastFetchDate)
        return true;
    double age = pf::Date::now().timeIntervalSinceReferenceDate() - m_lastFetchDate->timeIntervalSinceReferenceDate();
    // With an interval of 3600 s the bag is due after 3240 s. The timer checks every 360 s, so a
    // refresh normally starts before the full interval has passed.
    return age > 0.9 * m_refreshInterval;
}

void GVBag::dispatchUpdateBagIfNecessary()
{
    if (!bagNeedsUpdating())
        return;
    // The block holds the bag strongly so that it lives through the fetch.
    auto self = std::static_pointer_cast<GVBag>(shared_from_this());
    m_queue->async([self] { self->updateBagIfNecessary(); });
}

void GVBag::updateBagIfNecessary()
{
    // Checked again because several lookups can queue updates before the first has run; once a
    // fetch succeeds, those that run after it return here.
    if (!bagNeedsUpdating())
        return;
    auto reachability = QXTReachability::reachabilityWithHostName(m_bagURL.host());
    // The fetch date is left alone, so the bag stays due and a later reachability change can start
    // the fetch.
    if (!reachability || reachability->currentReachabilityStatus() == NotReachable)
        return;
    pf::net::URLRequest request;
    request.url = m_bagURL;
    // A locally cached response would be recorded as a new fetch although its content could be
    // old.
    request.cachePolicy = pf::net::URLRequestReloadIgnoringLocalCacheData;
    request.timeoutInterval = requestTimeout;
    pf::net::HTTPURLResponse response;
    pf::ErrorRef error;
    // The call blocks m_queue until the answer or an error arrives, which is why lookups do not
    // wait for it.
    pf::Data body = pf::net::URLSession::sendSynchronousRequest(request, &response, &error);
    // On failure the values, cache file and fetch date stay as they were, so the next check tries
    // again.
    if (error || body.isNull() || body.length() == 0) {
        bagLog().error("Failed to fetch bag at URL %@ with error %@", pf::Private(m_bagURL.absoluteString()),
            pf::Private(error ? error->description() : pf::String("(null)")));
        return;
    }
    {
        // The lock covers only the date. cacheFilePath, appVersion and setValues below each take
        // it themselves.
        std::lock_guard guard(m_lock);
        m_lastFetchDate = pf::Date::now();
    }
    // Written whole or not at all, so a reader of the cache never finds half a document.
    pf::FileManager::defaultManager().writeFile(cacheFilePath(), body, true);
    // A body that does not parse leaves the earlier values in place.
    if (auto parsed = parseBagValuesFromData(body))
        setValues(std::move(parsed));
}

void GVBag::scheduleBagUpdates()
{
    std::weak_ptr<GVBag> weakBag = std::static_pointer_cast<GVBag>(shared_from_this());
    auto timer = pf::dispatch::TimerSource::create(m_queue);
    timer->setTimer(0, refreshInterval() / 10, 0);
    // The timer does not keep the bag: a bag its owner lets go of stops checking.
    timer->setEventHandler([weakBag] {
        if (auto bag = weakBag.lock())
            bag->updateBagIfNecessary();
    });
    {
        std::lock_guard guard(m_lock);
        // A second call replaces the timer, and without the cancel both could go on checking.
        if (m_timer)
            m_timer->cancel();
        m_timer = timer;
    }
    timer->resume();
}

void GVBag::loadBagFromCache()
{
    pf::String path = cacheFilePath();
    auto& files = pf::FileManager::defaultManager();
    pf::Data data = files.contentsOfFile(path);
    // Without a cache file the fetch date stays unset, so the first timer tick finds the bag due.
    if (data.isNull())
        return;
    auto parsed = parseBagValuesFromData(data);
    auto attributes = files.attributesOfItem(path);
    std::lock_guard guard(m_lock);
    m_values = std::move(parsed);
    // The cache is written right after a fetch, so the file's modification date serves as the
    // fetch date across launches.
    if (attributes)
        m_lastFetchDate = attributes->modificationDate;
}

std::optional<pf::Dictionary> GVBag::parseBagValuesFromData(const pf::Data& data) const
{
    return parseBagDocument(data, appVersion());
}

// Entries under the app version are laid over those under BASE: with BASE {a: 1, b: 2} and {b: 3,
// c: 4} for the version, the result is {a: 1, b: 3, c: 4}. A document without a BASE dictionary
// gives nothing, even if it has entries for the version.
std::optional<pf::Dictionary> GVBag::parseBagDocument(const pf::Data& data, const pf::String& version)
{
    if (data.isNull() || data.length() == 0)
        return std::nullopt;
    pf::ErrorRef error;
    pf::Value root = pf::PropertyList::valueFromData(data, &error);
    if (error || !root.isDictionary())
        return std::nullopt;
    const pf::Dictionary& document = root.dictionaryValue();
    const pf::Value& base = document["BASE"];
    if (!base.isDictionary())
        return std::nullopt;
    pf::Dictionary result = base.dictionaryValue();
    if (!version.isEmpty()) {
        const pf::Value& overrides = document[version];
        // Only a dictionary overrides; any other value under the version is not a bag entry.
        if (overrides.isDictionary())
            result.addEntries(overrides.dictionaryValue());
    }
    return result;
}

pf::String GVBag::cacheFilePath()
{
    std::lock_guard guard(m_lock);
    if (!m_cacheFilePath.isNull())
        return m_cacheFilePath;
    std::string url = m_bagURL.absoluteString().utf8();
    // The digest turns the URL into a folder name of fixed length, so bags with different URLs
    // keep separate caches.
    pf::String digest = Data_GVAdditions::md5(pf::Data(url.data(), url.size()));
    pf::String folder = pf::StandardFolders::caches() + "/GVBag/" + digest;
    pf::ErrorRef error;
    if (!pf::FileManager::defaultManager().createDirectory(folder, true, &error)) {
        // Raised before the path is stored, so a later call tries again. The first call comes from
        // loadBagFromCache, so a failure shows up while the bag is being created.
        pf::Exception::raise(pf::InternalInconsistencyException,
            pf::format("Could not create cache [path: %@] %@", folder, error ? error->description() : pf::String()));
    }
    m_cacheFilePath = folder + "/bag.plist";
    return m_cacheFilePath;
}
