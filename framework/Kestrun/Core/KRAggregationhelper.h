#pragma once

#include "framework/Kestrun/Core/KRPlugin.h"

#include <memory>
#include <vector>

// The helper of an aggregation: every operation asks, in the plug-ins' order, a helper that plug-in makes afresh for
// this URL and these options.
class KRAggregationhelper : public KRHelper {
public:
    static std::shared_ptr<KRAggregationhelper> initWithPlugins(
        std::vector<std::shared_ptr<KRPlugin>> plugins, const pf::URL& url, const pf::Dictionary& options);

    const std::vector<std::shared_ptr<KRPlugin>>& plugins() const { return m_plugins; }
    const pf::URL& url() const { return m_url; }
    const pf::Dictionary& options() const { return m_options; }

    // The first answer that is not null / none.
    std::shared_ptr<pf::Image> helperCoverImage() override;
    pf::Value helperMetadataForKey(const pf::String& key) override;
    // Passed to every helper.
    void setMetadata(const pf::Value& value, const pf::String& key) override;
    void helperDeletePersistentCache() override;
    std::shared_ptr<KRAnnotationProvider> annotationProvider() override;
    // False as soon as a helper that answers says false; true otherwise.
    std::optional<bool> acknowledgeAnnotationProvider(const std::shared_ptr<KRAnnotationProvider>&,
        bool willMergeAnnotationsWithAssertVersionMismatch, const pf::String& assetID,
        const pf::URL& assetURL) override;

    // viewControllerFromPluginIndex(0, completion).
    void helperViewControllerWithCompletion(KRViewControllerCompletion) override;
    // Asks plug-in `index`'s helper; on an AssetEngineErrorDomain 1005 without a view controller moves on to the next
    // plug-in while there is one. What comes last, or 1006 when no plug-in is left, reaches the completion
    // asynchronously on the main queue, whatever thread the helpers answered on.
    void viewControllerFromPluginIndex(size_t index, KRViewControllerCompletion);

    pf::String className() const override { return "KRAggregationhelper"; }

private:
    std::shared_ptr<KRHelper> helperAt(size_t index) const;

    std::vector<std::shared_ptr<KRPlugin>> m_plugins;
    pf::URL m_url;
    pf::Dictionary m_options;
};
