/*
 * Holds a script of cloud container folders, item states and download failures, and answers
 * queries from it without starting a transfer. Setters fill the maps, queries return copies, and
 * download requests are appended to a log in call order. One mutex guards all of it, so each call
 * sees a consistent script.
 */
#include "platform/fs/CloudContainer.h"

namespace pf {

CloudContainer& CloudContainer::shared()
{
    static CloudContainer container;
    return container;
}

URL CloudContainer::URLForUbiquityContainerIdentifier(const String& identifier) const
{
    std::lock_guard guard(m_lock);
    auto found = m_containers.find(identifier);
    return found == m_containers.end() ? URL() : found->second;
}

void CloudContainer::setContainerURL(const String& identifier, const URL& url)
{
    std::lock_guard guard(m_lock);
    // A null URL removes the entry, so the identifier goes back to having no container.
    if (url.isNull())
        m_containers.erase(identifier);
    else
        m_containers[identifier] = url;
}

UbiquitousItemValues CloudContainer::valuesForItem(const String& path) const
{
    std::lock_guard guard(m_lock);
    auto found = m_items.find(path);
    return found == m_items.end() ? UbiquitousItemValues() : found->second;
}

bool CloudContainer::hasValuesForItem(const String& path) const
{
    std::lock_guard guard(m_lock);
    // Tells an item scripted with all values false from one never scripted; valuesForItem()
    // answers both alike.
    return m_items.count(path) > 0;
}

void CloudContainer::setValuesForItem(const String& path, const UbiquitousItemValues& values)
{
    std::lock_guard guard(m_lock);
    m_items[path] = values;
}

bool CloudContainer::startDownloadingUbiquitousItem(const String& path, ErrorRef* error)
{
    std::lock_guard guard(m_lock);
    // Logged before the error lookup, so failed requests appear in downloadRequests() too, and
    // repeated ones appear once per call.
    m_downloadRequests.push_back(path);
    auto found = m_downloadErrors.find(path);
    if (found == m_downloadErrors.end())
        return true;
    setError(error, found->second);
    return false;
}

void CloudContainer::setDownloadError(const String& path, ErrorRef error)
{
    std::lock_guard guard(m_lock);
    m_downloadErrors[path] = std::move(error);
}

std::vector<String> CloudContainer::downloadRequests() const
{
    std::lock_guard guard(m_lock);
    return m_downloadRequests;
}

String CloudContainer::sharedMediaRoot() const
{
    std::lock_guard guard(m_lock);
    return m_sharedMediaRoot.isNull() ? String("/var/mobile/Media") : m_sharedMediaRoot;
}

void CloudContainer::setSharedMediaRoot(const String& root)
{
    std::lock_guard guard(m_lock);
    m_sharedMediaRoot = root;
}

void CloudContainer::reset()
{
    // Held over all the clearing, so no other thread sees a half-emptied script.
    std::lock_guard guard(m_lock);
    m_containers.clear();
    m_items.clear();
    m_downloadErrors.clear();
    m_downloadRequests.clear();
    m_sharedMediaRoot = String();
}

} // namespace pf
