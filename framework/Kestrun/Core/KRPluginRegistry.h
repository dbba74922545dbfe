#pragma once

#include "framework/Kestrun/Core/KRPlugin.h"

#include <memory>
#include <unordered_map>

// The process's plug-ins by file extension (lower-cased), URL scheme (as written) and asset type. Several plug-ins
// for one extension or scheme are gathered in a KRAggregationPlugin that asks them in the order they came.
// The tables are not locked: the host registers its plug-ins on one thread before it looks any up.
class KRPluginRegistry : public pf::Object {
public:
    static std::shared_ptr<KRPluginRegistry> sharedInstance();

    // The plug-in must name an asset type (a contract violation otherwise).
    void registerAssetEnginePlugin(const std::shared_ptr<KRPlugin>&, const pf::String& forExtension);
    // For each of its extensions, then for each of its schemes.
    void registerAssetEnginePlugin(const std::shared_ptr<KRPlugin>&);
    // Registrations last for the process.
    void unregisterAssetEnginePlugin(const std::shared_ptr<KRPlugin>&) { }

    std::shared_ptr<KRPlugin> pluginForExtension(const pf::String& extension) const;
    // The extension's plug-in first, else the scheme's.
    std::shared_ptr<KRPlugin> pluginForURL(const pf::URL&) const;
    std::shared_ptr<KRPlugin> pluginForAssetType(const pf::String& assetType) const;

    pf::String className() const override { return "KRPluginRegistry"; }

private:
    void registerScheme(const std::shared_ptr<KRPlugin>&, const pf::String& scheme);

    using Table = std::unordered_map<pf::String, std::shared_ptr<KRPlugin>>;
    Table m_extensions;
    Table m_schemes;
    Table m_assetTypes;
};
