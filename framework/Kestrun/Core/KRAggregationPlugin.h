#pragma once

#include "framework/Kestrun/Core/KRPlugin.h"

#include <memory>
#include <vector>

// Several plug-ins registered for one extension or one scheme, asked in the order they were added.
class KRAggregationPlugin : public KRPlugin {
public:
    static std::shared_ptr<KRAggregationPlugin> initWithFileExtension(const pf::String& extension);
    static std::shared_ptr<KRAggregationPlugin> initWithUrlScheme(const pf::String& scheme);

    void addPlugin(const std::shared_ptr<KRPlugin>&);
    const std::vector<std::shared_ptr<KRPlugin>>& plugins() const { return m_plugins; }

    // None of its own.
    pf::String associatedAssetType() override { return pf::String(); }
    // The one extension or scheme, or empty.
    std::vector<pf::String> supportedFileExtensions() override;
    std::vector<pf::String> supportedUrlSchemes() override;
    // A new KRAggregationhelper over the plug-ins in their order.
    std::shared_ptr<KRHelper> helperForURL(const pf::URL&, const pf::Dictionary& options) override;
    pf::ObjectRef proofingHelperForMetadata(const pf::Value&) override { return nullptr; }
    // True as soon as one plug-in, in order, deletes the asset.
    std::optional<bool> deleteAssetAtURL(const pf::URL&) override;

    const pf::String& extension() const { return m_extension; }
    const pf::String& scheme() const { return m_scheme; }

    pf::String className() const override { return "KRAggregationPlugin"; }

private:
    std::vector<std::shared_ptr<KRPlugin>> m_plugins;
    pf::String m_extension;
    pf::String m_scheme;
};
