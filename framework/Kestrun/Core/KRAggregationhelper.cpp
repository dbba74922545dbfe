/*
 * Spreads each helper operation over a list of plug-ins, making a new helper from the stored URL
 * and options every time one is needed. Lookups stop at the first usable answer, while writes and
 * cache deletion go to every helper. View controllers are requested asynchronously, one plug-in
 * after another, with the completion carried along the chain. A plug-in that makes no helper is
 * skipped throughout.
 */
#include "framework/Kestrun/Core/KRAggregationhelper.h"

#include "platform/dispatch/Queue.h"

std::shared_ptr<KRAggregationhelper> KRAggregationhelper::initWithPlugins(
    std::vector<std::shared_ptr<KRPlugin>> plugins, const pf::URL& url, const pf::Dictionary& options)
{
    auto helper = std::make_shared<KRAggregationhelper>();
    helper->m_plugins = std::move(plugins);
    helper->m_url = url;
    helper->m_options = options;
    return helper;
}

// The index must be below m_plugins.size(); it is not checked here. The result may be null, which
// callers have to test.
std::shared_ptr<KRHelper> KRAggregationhelper::helperAt(size_t index) const
{
    return m_plugins[index]->helperForURL(m_url, m_options);
}

std::shared_ptr<pf::Image> KRAggregationhelper::helperCoverImage()
{
    for (size_t index = 0; index < m_plugins.size(); ++index) {
        if (auto helper = helperAt(index)) {
            if (auto image = helper->helperCoverImage())
                return image;
        }
    }
    return nullptr;
}

pf::Value KRAggregationhelper::helperMetadataForKey(const pf::String& key)
{
    for (size_t index = 0; index < m_plugins.size(); ++index) {
        if (auto helper = helperAt(index)) {
            pf::Value value = helper->helperMetadataForKey(key);
            if (!value.isNone())
                return value;
        }
    }
    return pf::Value();
}

void KRAggregationhelper::setMetadata(const pf::Value& value, const pf::String& key)
{
    for (size_t index = 0; index < m_plugins.size(); ++index) {
        if (auto helper = helperAt(index))
            helper->setMetadata(value, key);
    }
}

void KRAggregationhelper::helperDeletePersistentCache()
{
    for (size_t index = 0; index < m_plugins.size(); ++index) {
        if (auto helper = helperAt(index))
            helper->helperDeletePersistentCache();
    }
}

std::shared_ptr<KRAnnotationProvider> KRAggregationhelper::annotationProvider()
{
    for (size_t index = 0; index < m_plugins.size(); ++index) {
        if (auto helper = helperAt(index)) {
            if (auto provider = helper->annotationProvider())
                return provider;
        }
    }
    return nullptr;
}

std::optional<bool> KRAggregationhelper::acknowledgeAnnotationProvider(
    const std::shared_ptr<KRAnnotationProvider>& provider, bool willMergeAnnotationsWithAssertVersionMismatch,
    const pf::String& assetID, const pf::URL& assetURL)
{
    for (size_t index = 0; index < m_plugins.size(); ++index) {
        auto helper = helperAt(index);
        if (!helper)
            continue;
        auto answer = helper->acknowledgeAnnotationProvider(
            provider, willMergeAnnotationsWithAssertVersionMismatch, assetID, assetURL);
        // Only an explicit false ends the loop. A missing answer is passed over, so with no
        // helpers, or none that answers, the result is true.
        if (answer && !*answer)
            return false;
    }
    return true;
}

void KRAggregationhelper::helperViewControllerWithCompletion(KRViewControllerCompletion completion)
{
    viewControllerFromPluginIndex(0, std::move(completion));
}

void KRAggregationhelper::viewControllerFromPluginIndex(size_t index, KRViewControllerCompletion completion)
{
    // Reached with an empty list, or when the plug-ins at the end make no helper. With two
    // plug-ins, where the first reports no view controller and the second has no helper, the index
    // goes 0, 1, 2 and ends here.
    if (index >= m_plugins.size()) {
        if (completion) {
            pf::dispatch::Queue::main()->async([completion] {
                completion(nullptr, pf::Error::make(AssetEngineErrorDomain, AssetEngineErrorNoPluginLeft));
            });
        }
        return;
    }
    auto helper = helperAt(index);
    if (!helper) {
        viewControllerFromPluginIndex(index + 1, std::move(completion));
        return;
    }
    // The aggregation keeps itself alive until the helper has answered: the caller may let it go at once.
    auto self = std::static_pointer_cast<KRAggregationhelper>(shared_from_this());
    helper->helperViewControllerWithCompletion([self, index, completion](
                                                   pf::ObjectRef viewController, pf::ErrorRef error) {
        // The last plug-in's own error fails the index test and is delivered as it is, rather than
        // being turned into AssetEngineErrorNoPluginLeft. Any other error ends the search at once,
        // as does an answer with neither view controller nor error.
        bool tryNext = !viewController && error && error->domain() == pf::String(AssetEngineErrorDomain)
            && error->code() == AssetEngineErrorNoViewControllerForURL && index + 1 < self->m_plugins.size();
        if (tryNext) {
            self->viewControllerFromPluginIndex(index + 1, completion);
            return;
        }
        // Tested only after the retry decision, so the search goes through the plug-ins even
        // without a completion.
        if (!completion)
            return;
        // A view controller counts as success, so an error that came with it is dropped.
        if (viewController)
            error = nullptr;
        pf::dispatch::Queue::main()->async([completion, viewController, error] { completion(viewController, error); });
    });
}
