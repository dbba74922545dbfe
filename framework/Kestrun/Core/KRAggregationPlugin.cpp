/*
 * Presents several plug-ins as one, for a single file extension or URL scheme. Helper requests get
 * an aggregate helper over the whole list, while deletion walks the list directly.
 */
#include "framework/Kestrun/Core/KRAggregationPlugin.h"

#include "framework/Kestrun/Core/KRAggregationhelper.h"

std::shared_ptr<KRAggregationPlugin> KRAggregationPlugin::initWithFileExtension(const pf::String& extension)
{
    auto plugin = std::make_shared<KRAggregationPlugin>();
    plugin->m_extension = extension;
    return plugin;
}

std::shared_ptr<KRAggregationPlugin> KRAggregationPlugin::initWithUrlScheme(const pf::String& scheme)
{
    auto plugin = std::make_shared<KRAggregationPlugin>();
    plugin->m_scheme = scheme;
    return plugin;
}

void KRAggregationPlugin::addPlugin(const std::shared_ptr<KRPlugin>& plugin)
{
    m_plugins.push_back(plugin);
}

std::vector<pf::String> KRAggregationPlugin::supportedFileExtensions()
{
    // The factories set either the extension or the scheme, so the other list comes back empty.
    if (m_extension.isEmpty())
        return {};
    return { m_extension };
}

std::vector<pf::String> KRAggregationPlugin::supportedUrlSchemes()
{
    if (m_scheme.isEmpty())
        return {};
    return { m_scheme };
}

std::shared_ptr<KRHelper> KRAggregationPlugin::helperForURL(const pf::URL& url, const pf::Dictionary& options)
{
    // The list is passed by value, so plug-ins added later do not reach helpers already made.
    return KRAggregationhelper::initWithPlugins(m_plugins, url, options);
}

std::optional<bool> KRAggregationPlugin::deleteAssetAtURL(const pf::URL& url)
{
    for (auto& plugin : m_plugins) {
        // No answer counts as a refusal: with answers none, false, true, all three plug-ins are
        // asked and the result is true.
        if (plugin->deleteAssetAtURL(url).value_or(false))
            return true;
    }
    return false;
}
