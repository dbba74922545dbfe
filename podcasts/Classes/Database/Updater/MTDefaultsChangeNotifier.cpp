#include "podcasts/Classes/Database/Updater/MTDefaultsChangeNotifier.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"

#include <mutex>

std::shared_ptr<MTDefaultsChangeNotifier> MTDefaultsChangeNotifier::create()
{
    std::shared_ptr<MTDefaultsChangeNotifier> notifier(new MTDefaultsChangeNotifier);
    notifier->start();
    return notifier;
}

MTDefaultsChangeNotifier::~MTDefaultsChangeNotifier()
{
    stop();
}

void MTDefaultsChangeNotifier::start()
{
    {
        std::lock_guard<pf::RecursiveLock> locked(m_lock);
        if (m_running)
            return;
        // Filed under this object, so that stop() and the destructor remove exactly these registrations.
        pf::NotificationCenter::defaultCenter()->addObserver(
            this, [this](const pf::Notification&) { _defaultsChanged(); }, pf::UserDefaults::didChangeNotification,
            nullptr);
        m_running = true;
        // What changed while stopped is not reported: the current preferences are the new starting point. (The
        // first start compares, but no keys are set yet then.)
        if (dictionary()) {
            storeDictionary(pf::UserDefaults::standard()->dictionaryRepresentation());
            return;
        }
    }
    _defaultsChanged();
}

void MTDefaultsChangeNotifier::stop()
{
    std::lock_guard<pf::RecursiveLock> locked(m_lock);
    if (!m_running)
        return;
    pf::NotificationCenter::defaultCenter()->removeObserver(this);
    m_running = false;
}

void MTDefaultsChangeNotifier::_defaultsChanged()
{
    std::lock_guard<pf::RecursiveLock> locked(m_lock);
    setDictionary(pf::UserDefaults::standard()->dictionaryRepresentation());
}

void MTDefaultsChangeNotifier::setProperties(const pf::Set& properties)
{
    std::lock_guard<pf::RecursiveLock> locked(m_lock);
    MTDictionaryDiff::setProperties(properties);
}

void MTDefaultsChangeNotifier::addCallback(Callback callback)
{
    std::lock_guard<pf::RecursiveLock> locked(m_lock);
    MTDictionaryDiff::addCallback(std::move(callback));
}
