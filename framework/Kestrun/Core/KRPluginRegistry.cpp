/*
 * Keeps plug-ins in tables by extension, scheme and asset type, and finds them again for a URL. A
 * plug-in is stored directly while it is alone under an extension or scheme, and an aggregation
 * takes its place once a second one arrives. The mutex covers the shared pointer, not the tables.
 */
#include "framework/Kestrun/Core/KRPluginRegistry.h"

#include "framework/Kestrun/Core/KRAggregationPlugin.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"

#include <mutex>

namespace {

std::mutex sharedLock;
std::shared_ptr<KRPluginRegistry> sharedRegistry;

std::shared_ptr<KRPlugin> lookUp(
    const std::unordered_map<pf::String, std::shared_ptr<KRPlugin>>& table, const pf::String& key)
{
    auto found = table.find(key);
    return found == table.end() ? nullptr : found->second;
}

} // namespace

std::shared_ptr<KRPluginRegistry> KRPluginRegistry::sharedInstance()
{
    // The reset hook is registered once per process, however often the shared instance is rebuilt.
    // It drops only the shared reference: holders of the old registry keep it alive, and the next
    // call creates an empty one.
    static std::once_flag resetRegistered;
    std::call_once(resetRegistered, [] {
        pf::testing::registerSharedInstanceReset("KRPluginRegistry", [] {
            std::lock_guard guard(sharedLock);
            sharedRegistry.reset();
        });
    });
    std::lock_guard guard(sharedLock);
    if (!sharedRegistry)
        sharedRegistry = std::make_shared<KRPluginRegistry>();
    return sharedRegistry;
}

void KRPluginRegistry::registerAssetEnginePlugin(const std::shared_ptr<KRPlugin>& plugin, const pf::String& extension)
{
    PF_ASSERT_PARAM(plugin);
    pf::String assetType = plugin->associatedAssetType();
    PF_ASSERT_PARAM(assetType.length());
    // A later plug-in with the same asset type replaces the earlier one here; only extensions and
    // schemes aggregate.
    m_assetTypes[assetType] = plugin;

    pf::String key = extension.lowercase();
    auto existing = lookUp(m_extensions, key);
    if (!existing) {
        m_extensions[key] = plugin;
        return;
    }
    // An aggregation already there becomes one member of the new one, so the order of arrival is kept.
    auto aggregation = KRAggregationPlugin::initWithFileExtension(key);
    // Three plug-ins registered in turn for one extension end up nested: the first two in one
    // aggregation, which is then the first member of another.
    aggregation->addPlugin(existing);
    aggregation->addPlugin(plugin);
    m_extensions[key] = aggregation;
}

void KRPluginRegistry::registerScheme(const std::shared_ptr<KRPlugin>& plugin, const pf::String& scheme)
{
    auto existing = lookUp(m_schemes, scheme);
    if (!existing) {
        m_schemes[scheme] = plugin;
        return;
    }
    // An aggregation already in the table is extended in place, so three plug-ins for one scheme
    // share a flat list.
    auto aggregation = std::dynamic_pointer_cast<KRAggregationPlugin>(existing);
    if (!aggregation) {
        aggregation = KRAggregationPlugin::initWithUrlScheme(scheme);
        aggregation->addPlugin(existing);
        m_schemes[scheme] = aggregation;
    }
    aggregation->addPlugin(plugin);
}

void KRPluginRegistry::registerAssetEnginePlugin(const std::shared_ptr<KRPlugin>& plugin)
{
    PF_ASSERT_PARAM(plugin);
    for (const auto& extension : plugin->supportedFileExtensions())
        registerAssetEnginePlugin(plugin, extension);
    for (const auto& scheme : plugin->supportedUrlSchemes())
        registerScheme(plugin, scheme);
}

std::shared_ptr<KRPlugin> KRPluginRegistry::pluginForExtension(const pf::String& extension) const
{
    if (m_extensions.empty() || extension.isEmpty())
        return nullptr;
    // Keys are stored lower-cased, so the query must be too: "EPUB" finds what was registered as
    // "epub". Schemes get no such folding.
    return lookUp(m_extensions, extension.lowercase());
}

std::shared_ptr<KRPlugin> KRPluginRegistry::pluginForURL(const pf::URL& url) const
{
    if (auto plugin = pluginForExtension(url.pathExtension()))
        return plugin;
    if (m_schemes.empty() || url.scheme().isEmpty())
        return nullptr;
    return lookUp(m_schemes, url.scheme());
}

std::shared_ptr<KRPlugin> KRPluginRegistry::pluginForAssetType(const pf::String& assetType) const
{
    return lookUp(m_assetTypes, assetType);
}
